#pragma once
// The experiment's options on the command line, from the one table of settings
// (workbench/experiment_settings.h): reading "--name value" words into settings, and their
// help lines. Shared by experiment and sweep.

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "workbench/experiment_settings.h"

// Reads argv: every option of the table ("--npca-hidden 45", "--npca-hidden=45", "--mirror"),
// and the command's own flags, each reported to `own`. UsageError for anything else, a value
// option without its value, or a flag given a value.
SettingValues ReadExperimentOptions(const std::vector<std::string>& argv, std::initializer_list<const char*> ownFlags,
                                    const std::function<void(const std::string&)>& own);

// One help line (or more) per option of the table, descriptions at column.
std::string ExperimentOptionsHelp(int column);
// The items of every list option, items at column.
std::string ExperimentItemsHelp(int column);

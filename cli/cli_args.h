#pragma once
// Shared helpers of the zarvik-cli subcommands: option parsing and a small JSON writer.
//
// Option parsing. A subcommand names its options up front:
//
//     ArgParser args(argv, {"--db", "--seed"}, {"--json", "--mirror"});   // value options, flags
//     std::string db = args.Required("--db");
//     unsigned seed = args.UInt("--seed", 1);
//     bool json = args.Flag("--json");
//
// "--key value" and "--key=value" are both accepted; a repeated option keeps its last value.
// Requires: option names begin with "--". Ensures: the constructor throws UsageError for an
// unknown option, a stray positional argument, a value option without its value or a flag
// given a value; every getter throws UsageError naming the option and the bad text.
//
// The parse functions (ParseInt, ParseFloat, FindItem, ...) and the JSON writer are the
// workbench's (workbench/option_text.h, workbench/json_text.h), shared with the Python module.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "workbench/json_text.h"
#include "workbench/option_text.h"

class ArgParser {
public:
    ArgParser(const std::vector<std::string>& args, std::initializer_list<std::string> valueOptions,
              std::initializer_list<std::string> flagOptions);

    bool Flag(const std::string& name) const;
    bool Has(const std::string& name) const { return values_.count(name) > 0; }
    std::optional<std::string> Value(const std::string& name) const;
    std::string Value(const std::string& name, const std::string& fallback) const;
    // The value; UsageError "missing option --name" when absent.
    std::string Required(const std::string& name) const;
    // Integer within [min, max]; fallback when absent.
    long long Int(const std::string& name, long long fallback, long long min, long long max) const;
    // Unsigned 32-bit integer (seeds): 0 .. 4294967295.
    unsigned int UInt(const std::string& name, unsigned int fallback) const;
    // Finite float within [min, max]; fallback when absent.
    float Float(const std::string& name, float fallback, float min, float max) const;
    // Index of an item given by its text or by its index (see FindItem); fallback when absent.
    int Item(const std::string& name, const char* const* items, int count, int fallback) const;
    // Index of an item given by its text only (FindItemText); fallback when absent.
    int TextItem(const std::string& name, const char* const* items, int count, int fallback) const;

private:
    std::map<std::string, std::string> values_;
    std::map<std::string, bool> flags_;
};

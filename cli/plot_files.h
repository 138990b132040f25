#pragma once
// zarvik-cli experiment --plots DIR: the pictures of a run as PNG and SVG files, drawn without
// a display by the package's plotting program (python/zarvik/plot.py beside the executable,
// the file zarvik.plot imports) run by Debian's python3. The program gets the run's result and
// its curves (workbench/plot_data.h) on its standard input and gives the pictures back on its
// standard output; each is then written here through a temporary file and a rename.
//
// Pictures: learning_curve, acceptance, det, roc, cmc, scores, confusion, each NAME.png and
// NAME.svg. A picture the run has no data for (no acceptance curve for "NPCA + Metric", no
// learning curve with --load-net) is not drawn, and a file of that name left in DIR by an
// earlier run is removed, so that DIR shows one run.

#include <string>

// Checks, before the run: DIR is a directory or can be made in an existing one, every picture's
// file in it can be written, and the plotting program and its interpreter are there.
// UsageError otherwise, naming the option.
void CheckPlotDirectory(const std::string& dir);

// Draws and writes the pictures (making DIR when missing); returns how many files were
// written. OutputFailure, with the program's words where it said why, when the pictures cannot
// be drawn or a file cannot be written (the files written before it stay).
int WritePlots(const std::string& dir, const std::string& resultJson, const std::string& plotJson);

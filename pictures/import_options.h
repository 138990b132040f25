#pragma once
// The options of an import as the command line, the window and the Python module give them:
// texts, read one way for all three, so that a bad value is refused with the same words.

#include <optional>
#include <string>

#include "pictures/import_run.h"

struct ImportOptionTexts {
    std::optional<std::string> List;      // FILE.csv of path,person (instead of a source tree)
    std::optional<std::string> Align;     // "box" (default), "eyes", "none"
    std::optional<std::string> NoFace;    // "crop" (default), "skip"
    std::optional<std::string> Size;      // "WxH" or "W" (a square), 8..1024 each; default 92x112
    std::optional<std::string> Ed;        // the eyes' distance in the output, pixels
    std::optional<std::string> LeftEye;   // "X,Y": the left eye's place in the output
    std::optional<std::string> Jobs;      // threads, 1..1024; default: the CPUs this process may use
    std::optional<std::string> Library;   // the normalization library's path
};

// The request of source (a tree; "" with a list) into destination. Throws OptionError naming
// the option and the text for a bad value, for both or neither of a source and a list, for a
// missing destination, and for the framing or --no-face given with --align none (nothing is
// aligned then). The eyes default to ORL's framing scaled to the size (DefaultFraming).
ImportRequest ReadImportRequest(const std::string& source, const std::string& destination,
                                const ImportOptionTexts& options);

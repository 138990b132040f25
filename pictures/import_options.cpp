/*
 * Turns the option texts of an import into a checked ImportRequest, throwing OptionError at the
 * first problem it finds itself. Conflicts over the source and destination are settled first, then
 * the alignment mode, since it decides whether the face options are allowed, and last the size and
 * the framing that depends on it.
 */
#include "pictures/import_options.h"

#include "facedb/limits.h"
#include "workbench/option_text.h"

namespace {

// The order matters: index 1, "skip", is what sets SkipWithoutFace.
constexpr const char* NoFaceItems[] = {"crop", "skip"};
// The sizes a database holds: the largest is what its loaders read.
constexpr int MinSide = 8, MaxSide = MaxPictureSide;

// "WxH", or "W" for a square.
void ReadSize(const std::string& text, int& width, int& height) {
    // "92x112" gives 92 and 112; without an x the whole text is the width, and the height copies
    // it.
    const std::size_t x = text.find('x');
    width = static_cast<int>(ParseInt(text.substr(0, x), "--size", MinSide, MaxSide));
    height = x == std::string::npos ? width : static_cast<int>(ParseInt(text.substr(x + 1), "--size", MinSide, MaxSide));
}

void ReadLeftEye(const std::string& text, float& x, float& y) {
    const std::size_t comma = text.find(',');
    if (comma == std::string::npos) throw OptionError{"option --left-eye: expected X,Y, got \"" + text + "\""};
    // The limits passed allow negative values, so the eye may be placed outside the output.
    x = ParseFloat(text.substr(0, comma), "--left-eye", -MaxSide, MaxSide);
    y = ParseFloat(text.substr(comma + 1), "--left-eye", -MaxSide, MaxSide);
}

}  // namespace

ImportRequest ReadImportRequest(const std::string& source, const std::string& destination,
                                const ImportOptionTexts& options) {
    ImportRequest r;
    if (options.List && !source.empty())
        throw OptionError{"give either the pictures' folder or --list FILE.csv, not both"};
    if (!options.List && source.empty()) throw OptionError{"missing the pictures' folder (or --list FILE.csv)"};
    // An option given with an empty text differs from one not given, and is refused here.
    if (options.List && options.List->empty()) throw OptionError{"option --list: expected a file, got \"\""};
    if (destination.empty()) throw OptionError{"missing the destination folder"};
    r.Source = source;
    r.List = options.List.value_or("");
    r.Destination = destination;
    // The index found is cast to the enum, so AlignModeItems must keep the enum's order and the 3
    // its length.
    if (options.Align)
        r.Align = static_cast<AlignMode>(FindItemText(*options.Align, AlignModeItems, 3, "--align"));
    // The first of the three that was given is the one named. A size is still accepted with none.
    if (r.Align == AlignMode::None) {
        for (const auto& [given, name] : {std::pair{options.NoFace.has_value(), "--no-face"},
                                          std::pair{options.Ed.has_value(), "--ed"},
                                          std::pair{options.LeftEye.has_value(), "--left-eye"}})
            if (given) throw OptionError{std::string("option ") + name + ": means nothing with --align none (no face is looked for)"};
    }
    if (options.NoFace) r.SkipWithoutFace = FindItemText(*options.NoFace, NoFaceItems, 2, "--no-face") == 1;
    int width = 92, height = 112;
    if (options.Size) ReadSize(*options.Size, width, height);
    // Must come before the next two options, which replace single values of this scaled framing.
    r.Frame = DefaultFraming(width, height);
    // The upper limit grows with the width: 368 at the default 92.
    if (options.Ed) r.Frame.EyeDistance = ParseFloat(*options.Ed, "--ed", 1.0f, 4.0f * static_cast<float>(width));
    if (options.LeftEye) ReadLeftEye(*options.LeftEye, r.Frame.LeftEyeX, r.Frame.LeftEyeY);
    if (options.Jobs) r.Jobs = static_cast<int>(ParseInt(*options.Jobs, "--jobs", 1, 1024));
    if (options.Library) r.Library = *options.Library;
    return r;
}

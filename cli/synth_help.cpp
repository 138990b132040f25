// "zarvik-cli synth --help".
#include <string>

#include "cli/commands.h"
#include "cli/exit_codes.h"

namespace {

std::string SynthHelp() {
    // The literal is wrapped in std::string because the text added at the end is a const char*,
    // and two pointers cannot be joined with +.
    return std::string(
               "usage: zarvik-cli synth --out DIR [--persons N] [--images N] [--format pgm|bmp|faces_4] [--seed N]\n"
               "Writes a synthetic face database: one sub-directory per person (s1, s2, ...) with its images.\n"
               "\n"
               "  --out DIR       directory to write (created when missing)\n"
               "  --persons N     persons, 1..1000 (default 40; the loader reads the first 50)\n"
               "  --images N      images per person, 1..1000 (default 10; the loader reads the first 30)\n"
               "  --format F      pgm (default): 92 x 112 PGM files for the kind \"orl_faces\";\n"
               "                  bmp: 92 x 112 bitmap files for the kind \"BMP\";\n"
               "                  faces_4: 32 x 30 PGM files named s<p>_straight_..._4.pgm for the\n"
               "                  \"faces_4\" kinds\n"
               "  --seed N        seed of the faces' own generator (default 1)\n"
               "\n"
               "items:\n"
               "  --format  \"pgm\", \"bmp\", \"faces_4\"\n") +
           ExitStatusHelp();
}

// Constructed during static initialisation; nothing here reads the object afterwards. It receives
// the function, not its result, so the text is built only when SynthHelp is called. The name has
// to match the word typed on the command line.
const HelpRegistration helpText({"synth", SynthHelp});

}  // namespace

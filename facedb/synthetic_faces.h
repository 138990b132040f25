#pragma once
// Synthetic face databases of our own making: the sample data the program ships (made on
// first run) and the fixtures of the tests. Each person has a face of its own (face shape,
// skin and hair, eye spacing and size, brows, nose, mouth, hair line); each image of a person
// varies it (shift, small rotation and scale, lighting gradient, expression, eyes closed or
// glasses now and then, sensor noise), so that recognising the persons is possible but not
// trivially perfect.
//
// Requires: nothing of the rest of the program; the drawing uses its own generator, never
// the program-wide one (random.h), so writing a fixture never changes a run's draws.
// Ensures: the same seed gives the same bytes; person p's images do not depend on how many
// persons or images are written.

#include <string>

enum class SynthFormat {
    Pgm,      // ORL style: binary PGM 92 x 112, files 1.pgm ... N.pgm
    Bmp,      // 24-bit BMP 92 x 112 (grey in all three channels), files 1.bmp ... N.bmp
    Faces4,   // binary PGM 32 x 30 with grey values 0..156, files s<p>_straight_<expression>_<eyes>_4.pgm
};

struct SynthOptions {
    int Persons = 40;
    int Images = 10;
    SynthFormat Format = SynthFormat::Pgm;
    unsigned int Seed = 1;
};

constexpr int SynthMaxPersons = 1000000;
constexpr int SynthMaxImages = 1000;

// "pgm", "bmp", "faces_4"; false when text names none of them.
bool ParseSynthFormat(const std::string& text, SynthFormat* format);

// Directory name of person p (0-based): "s1", "s2", ...
std::string SyntheticPersonName(int person);
// File name of image i (0-based) of person p in the given format.
std::string SyntheticFileName(SynthFormat format, int person, int image);

// Draws image `image` of person `person` into out (width*height grey bytes, rows top first),
// scaled so that the face fills the picture the way an ORL face does. Requires width, height > 0.
void RenderSyntheticFace(unsigned int seed, int person, int image, int width, int height, unsigned char* out);

// Writes options.Persons directories s1..sN under outDir (created when missing) with
// options.Images images each. Requires 1 <= Persons <= SynthMaxPersons, 1 <= Images <= SynthMaxImages.
// Each image goes through an OutputFile (output_file.h): written whole or not at all, a
// symbolic link written through, a FIFO, device or directory of its name refused.
// Returns true on success; otherwise false at the first image that could not be written
// (those before it stay), with a message naming the path and the reason in *error.
bool WriteSyntheticDatabase(const std::string& outDir, const SynthOptions& options, std::string* error);

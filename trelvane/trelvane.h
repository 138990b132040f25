#pragma once
// libtrelvane.so: normalizes face pictures for the workbench. Each picture is brought to one
// geometry (eyes level, a fixed distance apart, at a fixed place) and one brightness, and
// written as a grey 24-bit BMP beside its source.
//
// The parameter block (InitParams, 14 floats; P[i] below, defaults in brackets):
//
//   P[0]  brightness form [0]: 1 (truncated) selects "D", any other value "HB".
//   P[1]  "HB": histogram balance weight [0], clamped to 0..1. The output is
//         (1 - HB) * v + HB * e(v), where e is the histogram equalization of the output
//         picture itself; 0 keeps the grey values the geometry gave.
//   P[2]  "HB": smoothing S [0], truncated and clamped to 0..20: after the balance a Gaussian
//         blur with a (2S+1)-pixel kernel and sigma S/2; 0 means none.
//   P[3]  "D": deviations D [3], above 0: the output's mean becomes 128 and D standard
//         deviations either side of it span 0..255 (values beyond are clipped); a flat
//         picture becomes 128 everywhere.
//   P[4]  gamma [0]: applied to the source before everything else, v' = 255 (v/255)^gamma;
//         0 or 1 means none.
//   P[5]  fallback eye row [0.32]: when no eyes are found, the eye line lies this share of
//         the face box's height below its top.
//   P[6]  eye band [0.5]: eyes are looked for in this upper share of the face box.
//   P[7]  fallback eye distance [0.4]: the share of the face box's width between the eyes
//         when they are not found (centred on the box).
//   P[8]  reserved [0], ignored.
//   P[9]  ed [40]: the distance between the eye centres in the output, in pixels.
//   P[10] P[11]  sz [100 x 100]: the output's width and height, truncated, 8..2048 each.
//   P[12] P[13]  le [30, 30]: the left eye's centre (the eye on the picture's left) in the
//         output; the right one lies ed pixels to its right on the same row.
//
// The output's name is the source path without its last four characters, the suffix of the
// block (e.g. "HB0_00S0ed40sz_100le30_30") and ".bmp".
//
// Detection: OpenCV's Haar cascades (frontal face, eyes) from the files Debian's opencv-data
// installs; the directory is found at build time, and TRELVANE_CASCADE_DIR overrides it at
// run time. Small pictures are enlarged first so that eyes of ORL faces (about 15 pixels
// wide) reach the eye detector's working size.

#ifdef __cplusplus
extern "C" {
#endif

// Copies the 14-float block. Requires: params points at 14 floats (a null pointer is ignored).
void InitParams(float* params);

// Normalizes the picture at path (BMP of 8 or 24 bits, PGM, PNG and the other formats
// stb_image reads) and writes its output. mode: 1 (other values act as 1).
// Returns 0 when both eyes were found; 1 when only the face was found and the output is
// aligned on the face box; 2 when no face was found and a centred crop is used; below 0
// when nothing was written: -1 not a readable picture (garbage, truncated, too large, not a
// regular file), -2 the output could not be written, -3 the detector files could not be
// loaded, -4 the block describes no output, -5 the path is too short to name an output.
// Ensures: the output is written to a temporary file in the source's directory and renamed
// to its final name, so no half-written file ever carries that name; the source is never
// written.
int GetNormFace(const char* path, int mode);

// Finds the eyes in the picture at path without writing anything; eyes receives the left
// eye's x, y and the right eye's x, y in the picture's pixel coordinates (pixel centres at
// whole numbers). Returns 0 when both were found, 1 or 2 when they are only the fallback
// positions of the face box or the centred crop, below 0 as GetNormFace.
int TrelvaneFindEyes(const char* path, float* eyes);

#ifdef __cplusplus
}
#endif

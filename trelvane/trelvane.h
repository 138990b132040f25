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
//         the face's height below its top. The share is read against a face of the classic
//         proportions (eye row 0.32, eye distance 0.4 of the width): on a box of the face
//         detector, whose boxes hold the eyes lower, it is scaled by 0.390 / 0.32 (the median
//         eye row of those boxes, measured on ORL), so the default lands on that median. On
//         the centred square used when no face is found it is taken as it is.
//   P[6]  eye band [0.5]: eyes are looked for in this upper share of the face box.
//   P[7]  fallback eye distance [0.4]: the share of the face's width between the eyes when
//         they are not found (centred on the box); scaled by 0.392 / 0.4 on a detector box,
//         as P[5].
//   P[8]  scale [0]: 1 takes the scale from the face box instead of the eyes: the length
//         that becomes ed is the box's width times 0.392 (the median eye distance of this
//         detector's boxes), so the eyes lie about, not exactly, ed apart; their line is
//         level and their middle lies at (le.x + ed / 2, le.y). A face turned aside keeps
//         its size so, where the eyes' distance would enlarge it. Any other value scales by
//         the eyes. A centred crop is always scaled by its fallback eyes. The output's name
//         ends in "bx" with 1.
//   P[9]  ed [40]: the distance between the eye centres in the output, in pixels.
//   P[10] P[11]  sz [100 x 100]: the output's width and height, truncated, 8..2048 each.
//   P[12] P[13]  le [30, 30]: the left eye's centre (the eye on the picture's left) in the
//         output; the right one lies ed pixels to its right on the same row.
//
// The output's name is the source path without its last four characters, the suffix of the
// block (e.g. "HB0_00S0ed40sz_100le30_30") and ".bmp".
//
// Pictures read: Windows bitmaps (BMP), uncompressed, of 1, 4 or 8 bits with a palette or of
// 16, 24 or 32 bits (bit fields allowed), rows stored bottom-up or top-down (a negative
// height), at least 8 x 8 pixels and at most 40 Mi pixels. Everything else, RLE-compressed
// bitmaps and other formats (PGM, PNG, JPEG, ...) included, is refused as unreadable.
//
// Detection: OpenCV's Haar cascades (frontal face, eyes) from the files Debian's opencv-data
// installs; the directory is found at build time, and TRELVANE_CASCADE_DIR overrides it at
// run time. Faces are looked for from 24 pixels wide up to the picture's short side, upright
// and turned by 8 and 16 degrees either way: the largest box of the first turn that gives one,
// or a box at least 1.6 times as wide, at any turn, that holds its centre. The eyes are then
// looked for in the face alone, turned upright and enlarged or shrunk to one working size (its
// box 360 pixels wide), so that a small face in a large picture is searched as well as a large
// one; a pair is taken only where each eye lies within a fifth of the box's width of where the
// box puts it.

#ifdef __cplusplus
extern "C" {
#endif

// Copies the 14-float block. Requires: params points at 14 floats (a null pointer is ignored).
void InitParams(float* params);

// Normalizes the picture at path (a BMP, see above) and writes its output. mode: 1 (other
// values act as 1).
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

// What the eye search saw in the picture at path, without writing anything: found receives 13
// floats: the eyes as TrelvaneFindEyes gives them (4); the face box the eyes were looked for in,
// as its centre x, y, its width and height (pixel edges: the picture's top left corner is 0, 0)
// and the angle in degrees by which the picture was turned about that centre to make the box
// upright (counter-clockwise as seen; 0 for an upright face) (5); and the left eye's x, y and
// the right eye's x, y where the fallback of that box puts them (4). Returns as
// TrelvaneFindEyes; found is written only when the result is 0 or above.
int TrelvaneLocate(const char* path, float* found);

// Normalizes a grey picture held in memory, as GetNormFace normalizes a file, with the
// parameter block params (14 floats, read as InitParams' block is; the block InitParams set is
// neither used nor changed) and without writing any file. Where the framing shrinks the face,
// the picture is first shrunk by area (each output pixel the mean of the source pixels it
// covers) and then turned and placed, so that a large photograph gives a smooth face.
// Requires: pixels holds height rows of width bytes, each row stride bytes after the one
// before (stride >= width), 0 = black; 8 <= width, height and width * height <= 128 Mi; out
// holds outWidth * outHeight bytes, and outWidth, outHeight are the block's size (P[10],
// P[11] truncated). found is null or holds 13 floats.
// Ensures: returns as GetNormFace (0 eyes, 1 face box, 2 centred crop; -1 for pixels it cannot
// take, -3 without the detector files, -4 for a block that describes no output or another
// size than outWidth x outHeight); on 0 and above, out holds the face rows top first and found
// (when given) what TrelvaneLocate gives. pixels is never written. Calls may run at once on
// several threads: each takes detectors of its own.
int TrelvaneNormalizeGrey(const unsigned char* pixels, int width, int height, int stride, const float* params,
                          unsigned char* out, int outWidth, int outHeight, float* found);

#ifdef __cplusplus
}
#endif

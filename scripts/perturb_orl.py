#!/usr/bin/python3
"""Makes a perturbed copy of a face database of PGM images (such as ORL) as BMP pictures.

Every face is pasted into a uniform grey square picture at a random position, scaled by a
random factor and turned by a random angle, so that a normalization has something to undo.
The draws come from one seeded generator in the database's order (persons and files sorted by
name), so a seed always gives the same pictures.

    scripts/perturb_orl.py --db ORL_DIR --out OUT_DIR [--seed 1] [--size 200]
        [--scale 0.7-1.3] [--angle 10] [--grey 128] [--half HALF_DIR]
    scripts/perturb_orl.py --db ORL_DIR --out OUT_DIR --unchanged

OUT_DIR receives one directory per person with N.bmp for every N.pgm, and perturbations.csv:
one row per picture with the draws and the affine map from the source face (x, y) to the
picture, x' = a x + b y + c, y' = d x + e y + f (pixel centres at whole numbers). With --half,
HALF_DIR receives the same pictures shrunk to half their side: the loader of the workbench
takes pictures of at most 10,304 pixels, so a 200 x 200 copy is run "as it is" at 100 x 100.
With --unchanged the faces are written as they are (the same database as BMP, for comparison).
The output directories must not exist yet; the source database is only read.

Needs python3-opencv and python3-numpy (Debian).
"""

import argparse
import csv
import math
import os
import sys
import tempfile

import cv2
import numpy as np


def parse_range(text):
    low, _, high = text.partition("-")
    low, high = float(low), float(high or low)
    if not (0 < low <= high):
        raise argparse.ArgumentTypeError("a range A-B with 0 < A <= B is expected, not " + repr(text))
    return low, high


def read_pgm(path):
    face = cv2.imread(path, cv2.IMREAD_GRAYSCALE)
    if face is None:
        raise SystemExit("cannot read " + path)
    return face


def write_picture(path, picture):
    # A unique temporary name beside the target, then a rename: no half-written picture keeps
    # the name.
    fd, temp = tempfile.mkstemp(dir=os.path.dirname(path), prefix=".perturb-", suffix=".bmp")
    os.close(fd)
    if not cv2.imwrite(temp, picture):
        os.unlink(temp)
        raise SystemExit("cannot write " + path)
    os.replace(temp, path)


def paste(face, size, grey, scale, angle, cx, cy):
    """The picture and the affine map (2 x 3) from face coordinates to picture coordinates."""
    h, w = face.shape
    # Rotate by angle (degrees, counter-clockwise on screen) and scale about the face's centre,
    # then move that centre to (cx, cy).
    m = cv2.getRotationMatrix2D(((w - 1) / 2.0, (h - 1) / 2.0), angle, scale)
    m[0, 2] += cx - (w - 1) / 2.0
    m[1, 2] += cy - (h - 1) / 2.0
    warped = cv2.warpAffine(face.astype(np.float32), m, (size, size), flags=cv2.INTER_LINEAR,
                            borderMode=cv2.BORDER_CONSTANT, borderValue=0)
    cover = cv2.warpAffine(np.ones((h, w), np.float32), m, (size, size), flags=cv2.INTER_LINEAR,
                           borderMode=cv2.BORDER_CONSTANT, borderValue=0)
    picture = warped + (1.0 - cover) * grey
    return np.clip(np.rint(picture), 0, 255).astype(np.uint8), m


def placement_range(w, h, scale, angle, size):
    """The centres (x and y ranges) that keep the turned and scaled face inside the picture."""
    c, s = abs(math.cos(math.radians(angle))), abs(math.sin(math.radians(angle)))
    half_w = scale * (w * c + h * s) / 2.0
    half_h = scale * (w * s + h * c) / 2.0
    return (half_w, size - 1 - half_w), (half_h, size - 1 - half_h)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--db", required=True, help="database of PGM images (one directory per person)")
    parser.add_argument("--out", required=True, help="directory to create for the perturbed copy")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--size", type=int, default=200, help="side of the square pictures")
    parser.add_argument("--scale", type=parse_range, default=(0.7, 1.3), help="scale range A-B")
    parser.add_argument("--angle", type=float, default=10.0, help="largest turn either way, degrees")
    parser.add_argument("--grey", type=int, default=128, help="grey value of the background")
    parser.add_argument("--half", help="directory to create for the same pictures at half size")
    parser.add_argument("--unchanged", action="store_true", help="write the faces as they are")
    args = parser.parse_args()

    if not 0 <= args.grey <= 255 or not 0 <= args.angle <= 45 or args.size < 16:
        parser.error("--grey is 0..255, --angle 0..45 and --size at least 16")
    if args.unchanged and args.half:
        parser.error("--half makes no sense with --unchanged")
    for target in [args.out] + ([args.half] if args.half else []):
        if os.path.lexists(target):
            parser.error(target + " exists already; give a new directory")
    persons = sorted(d for d in os.listdir(args.db)
                     if not d.startswith(".") and os.path.isdir(os.path.join(args.db, d)))
    if not persons:
        parser.error("no person directories in " + args.db)

    rng = np.random.default_rng(args.seed)
    os.makedirs(args.out)
    if args.half:
        os.makedirs(args.half)
    rows = []
    for person in persons:
        names = sorted(f for f in os.listdir(os.path.join(args.db, person)) if f.lower().endswith(".pgm"))
        os.makedirs(os.path.join(args.out, person))
        if args.half:
            os.makedirs(os.path.join(args.half, person))
        for name in names:
            face = read_pgm(os.path.join(args.db, person, name))
            out_name = os.path.splitext(name)[0] + ".bmp"
            if args.unchanged:
                write_picture(os.path.join(args.out, person, out_name), face)
                continue
            h, w = face.shape
            scale = float(rng.uniform(*args.scale))
            angle = float(rng.uniform(-args.angle, args.angle))
            (x0, x1), (y0, y1) = placement_range(w, h, scale, angle, args.size)
            if x0 > x1 or y0 > y1:
                raise SystemExit("a face of %d x %d scaled by %.2f does not fit %d x %d pictures"
                                 % (w, h, scale, args.size, args.size))
            cx, cy = float(rng.uniform(x0, x1)), float(rng.uniform(y0, y1))
            picture, m = paste(face, args.size, args.grey, scale, angle, cx, cy)
            write_picture(os.path.join(args.out, person, out_name), picture)
            if args.half:
                half = cv2.resize(picture, (args.size // 2, args.size // 2), interpolation=cv2.INTER_AREA)
                write_picture(os.path.join(args.half, person, out_name), half)
            rows.append([person, out_name, "%.6f" % scale, "%.6f" % angle, "%.4f" % cx, "%.4f" % cy]
                        + ["%.8f" % v for v in m.reshape(-1)])
    if args.unchanged:
        print("wrote the faces of %d persons unchanged to %s" % (len(persons), args.out))
        return 0
    fd, temp = tempfile.mkstemp(dir=args.out, prefix=".perturb-", suffix=".csv")
    with os.fdopen(fd, "w", newline="") as f:
        writer = csv.writer(f)
        writer.writerow(["person", "file", "scale", "angle", "centre_x", "centre_y", "a", "b", "c", "d", "e", "f"])
        writer.writerows(rows)
    os.replace(temp, os.path.join(args.out, "perturbations.csv"))
    print("wrote %d pictures of %d persons to %s (seed %d)" % (len(rows), len(persons), args.out, args.seed))
    return 0


if __name__ == "__main__":
    sys.exit(main())

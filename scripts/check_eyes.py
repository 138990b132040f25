#!/usr/bin/python3
"""Checks where the eyes lie in normalized faces, with a detector of its own.

Finds the eyes in every normalized picture of a database tree (files whose names hold
"HB0_0", as the normalization writes them) with OpenCV's eye cascade, independently of the
normalization library, and reports how many lie within a distance of their targets.

    scripts/check_eyes.py --db DIR [--left-eye 30,30] [--eye-distance 40] [--within 3]
        [--csv FILE]

The targets are the left eye's position in the output and the right one eye-distance pixels
to its right (the defaults are those of the workbench's parameter block). For each picture the
eye cascade runs on the band of rows within half an eye distance of the targets' row, enlarged
four times and equalized; on each side of the targets' middle the candidate with the most
detector votes is that side's eye. A picture
counts as "within" when both eyes are found and both lie within --within pixels of their
targets. --csv writes one row per picture. Only reads the tree.

Needs python3-opencv and opencv-data (Debian).
"""

import argparse
import csv
import math
import os
import statistics
import sys
import tempfile

import cv2

CASCADE_DIRS = ["/usr/share/opencv4/haarcascades", "/usr/share/opencv/haarcascades"]
ENLARGE = 4


def load_cascade(name):
    for directory in CASCADE_DIRS:
        path = os.path.join(directory, name)
        if os.path.exists(path):
            cascade = cv2.CascadeClassifier(path)
            if not cascade.empty():
                return cascade
    raise SystemExit("cannot load " + name + " (Debian package opencv-data)")


def find_eyes(cascade, grey, middle_x, row, eye_distance):
    """The left and right eye centres (pixel centres at whole numbers), None where not found."""
    first = max(0, int(row - 0.5 * eye_distance))
    band = grey[first: max(first + 1, int(row + 0.5 * eye_distance) + 1)]
    big = cv2.equalizeHist(cv2.resize(band, None, fx=ENLARGE, fy=ENLARGE, interpolation=cv2.INTER_CUBIC))
    smallest = max(8, int(0.25 * eye_distance * ENLARGE))
    boxes, votes = cascade.detectMultiScale2(big, scaleFactor=1.05, minNeighbors=3, minSize=(smallest, smallest))
    best = [None, None]
    for (x, y, w, h), v in zip(boxes, votes):
        cx = (x + w / 2.0) / ENLARGE - 0.5
        cy = first + (y + h / 2.0) / ENLARGE - 0.5
        side = 0 if cx < middle_x else 1
        if best[side] is None or v > best[side][0]:
            best[side] = (v, cx, cy)
    return [None if b is None else (b[1], b[2]) for b in best]


def check_output(path):
    """The regular file (or new name) that path names, symlinks followed; exits for anything else."""
    target = os.path.realpath(path)
    if os.path.exists(target) and not os.path.isfile(target):
        raise SystemExit("not a regular file: " + path)
    if not os.path.isdir(os.path.dirname(target)):
        raise SystemExit("no such directory for " + path)
    return target


def write_csv(target, rows):
    # A unique temporary name beside the target, then a rename.
    fd, temp = tempfile.mkstemp(dir=os.path.dirname(target), prefix=".check_eyes-", suffix=".csv")
    with os.fdopen(fd, "w", newline="") as f:
        writer = csv.writer(f)
        writer.writerow(["person", "file", "left_error", "right_error"])
        writer.writerows(rows)
        f.flush()
        os.fsync(f.fileno())
    os.replace(temp, target)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--db", required=True)
    parser.add_argument("--left-eye", default="30,30")
    parser.add_argument("--eye-distance", type=float, default=40.0)
    parser.add_argument("--within", type=float, default=3.0)
    parser.add_argument("--csv")
    args = parser.parse_args()
    lx, ly = (float(v) for v in args.left_eye.split(","))
    targets = [(lx, ly), (lx + args.eye_distance, ly)]
    csv_target = check_output(args.csv) if args.csv else None
    cascade = load_cascade("haarcascade_eye.xml")

    rows, errors, within, both = [], [], 0, 0
    for person in sorted(os.listdir(args.db)):
        directory = os.path.join(args.db, person)
        if person.startswith(".") or not os.path.isdir(directory):
            continue
        for name in sorted(os.listdir(directory)):
            if "HB0_0" not in name or not name.lower().endswith(".bmp"):
                continue
            grey = cv2.imread(os.path.join(directory, name), cv2.IMREAD_GRAYSCALE)
            if grey is None:
                continue
            eyes = find_eyes(cascade, grey, lx + args.eye_distance / 2.0, ly, args.eye_distance)
            dists = [None if e is None else math.hypot(e[0] - t[0], e[1] - t[1]) for e, t in zip(eyes, targets)]
            if None not in dists:
                both += 1
                errors.extend(dists)
                within += max(dists) <= args.within
            rows.append([person, name] + ["" if d is None else "%.2f" % d for d in dists])
    if not rows:
        raise SystemExit("no normalized pictures (names holding HB0_0) in " + args.db)
    if csv_target:
        write_csv(csv_target, rows)
    print("%d pictures; both eyes found in %d; both within %g px of their targets in %d (%.1f%%)"
          % (len(rows), both, args.within, within, 100.0 * within / len(rows)))
    if errors:
        errors.sort()
        print("per-eye distance to the target where both were found: median %.2f px, upper quartile %.2f px"
              % (statistics.median(errors), errors[(3 * len(errors)) // 4]))
    return 0


if __name__ == "__main__":
    sys.exit(main())

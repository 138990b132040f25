#pragma once
// Verification pairs in the format of LFW's pairs.txt, which face-verification papers share:
//
//     10\t300                      folds, pairs of each kind a fold
//     Abel\t1\t4                   a genuine pair: images 1 and 4 of one person
//     Abel\t2\tBaker\t3            an impostor pair: image 2 of one, image 3 of another
//
// Fold after fold, each fold's 2 x 300 lines (LFW gives its genuine pairs first). Image i of
// a person is its i-th image, from 1, in the database's own order (its file names in byte
// order, as the face tree lists them; mirrored copies do not count). Fields are separated by
// blanks or tabs; a carriage return before a line break and blank lines at the end are dropped.
//
// Pairs made here deal the persons into the folds by the seed, so that no person of a fold
// appears in another fold's pairs (train on the other folds, verify persons never seen), and
// draw each fold's pairs uniformly without repeating one while unused ones remain.

#include <cstdint>
#include <string>
#include <vector>

struct ImagePairEntry {
    std::string Person1, Person2;   // equal for a genuine pair
    int Image1 = 0, Image2 = 0;     // from 1
    int Fold = 0;                   // from 0
    int Line = 0;                   // in the file, from 1
    bool Genuine = false;
};

struct PairsList {
    int Folds = 0;
    int PerFold = 0;   // pairs of each kind a fold
    std::vector<ImagePairEntry> Pairs;
};

// Reads the text. False with why ("line 1: expected \"folds pairs-per-fold\"", "line 7:
// expected \"name i j\" or \"name1 i name2 j\"", "the header promises 6000 pairs, the file holds
// 5998", "line 12: image 0: images count from 1"), pairs untouched.
bool ParsePairs(const std::string& text, PairsList* pairs, std::string* why);
// The same from a file (a regular file of at most 256 MB); why names the path.
bool ReadPairsFile(const std::string& path, PairsList* pairs, std::string* why);
// The text ParsePairs reads back: tabs between the fields, one line each.
std::string PairsText(const PairsList& pairs);

// One person of a database, as pairs are made from it.
struct PersonImages {
    std::string Name;
    int Images = 0;   // original images
};

struct MadePairs {
    PairsList Pairs;
    // Pairs drawn again because a fold holds fewer distinct ones than asked for (each distinct
    // pair then appears about equally often).
    std::int64_t RepeatedGenuine = 0, RepeatedImpostor = 0;
};

// Makes folds x perFold genuine and as many impostor pairs from the persons, drawing from the
// program's generator (seed it first). Persons with two images or more are dealt first, so
// that every fold gets one while there are enough. False with why when a fold could hold no
// pair of a kind (fewer persons with two images than folds, fewer than two persons a fold), a
// name holds a blank (the format could not hold it), or the counts are out of range
// (folds >= 1, perFold >= 1, folds x perFold x 2 at most 100 million lines).
bool MakePairs(const std::vector<PersonImages>& persons, int folds, int perFold, MadePairs* made, std::string* why);

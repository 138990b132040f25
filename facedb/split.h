#pragma once
// The training/test split of a face database and the hand edits of its marks in the face
// tree. Marks: Training of every sample, Authorized and Negative of every class (face_db.h).
// After a split every class that is not Authorized has no training image; the hand edits
// keep it so. All random choices go through the generator (random.h), so the
// same seed before the same split gives the same marks.

#include <string>

#include "facedb/face_db.h"
#include "facedb/face_tree.h"

// One item of the TrainingPercent box. Shares are in 1024ths; -1 where a fixed rule or the
// kept marks decide instead.
struct TrainingPercentOption {
    const char* Item;
    int ClassShare;
    int SampleShare;
    int HandShare;   // sample share when a class is switched on by hand in the tree
};

constexpr int TrainingPercentCount = 8;
constexpr int TrainingPercentFixedRule = 6;   // "1-5,5-10"
constexpr int TrainingPercentCustom = 7;      // "custom": marks kept
extern const TrainingPercentOption TrainingPercentOptions[TrainingPercentCount];
// The item texts alone, for lookups by text ("100/100" ... "custom").
extern const char* const TrainingPercentNames[TrainingPercentCount];

// Number of items chosen out of n with share q/1024: floor(n*q/1024), plus one when n is odd
// and fewer than n were chosen. Requires n >= 0, 0 <= q <= 1024.
int ShareCount(int n, int share);

// Texts of the tree: class Name + " #" when Negative, else + " *" when Authorized;
// sample Name + " *" when Training.
std::string ClassLabel(const ClassRecord& cls);
std::string SampleLabel(const SampleRecord& sample);

// Marks the database by option (0..7) and rebuilds the tree: option 0 lists the classes at
// top level; the others under the group nodes "all", "training", "test" and "match".
// mirrorImages is the state of the Mirror box (training images are taken with their
// mirrored partners). An option outside 0..7 is taken as "custom": the marks are kept.
// Ensures: TreeUpdating is back at its value on entry; no selection; UnknownNode = nullptr.
void SplitTrainingTest(CFaceDB& db, FaceTree& tree, int option, bool mirrorImages);

// Hand edit of the selected node: Ctrl toggles the class's Negative mark (NegativeToggle);
// otherwise, when Shift is held or the edit has no sender (Space), a class node toggles
// Authorized (drawing new training images with the option's hand share) and a sample node
// toggles Training. A plain click (sender, no modifier) changes nothing.
// Nothing for group nodes, nodes with data -1, or while TreeUpdating > 0; nothing either for
// class or sample indexes outside the database.
void FaceTreeClick(CFaceDB& db, FaceTree& tree, int option, bool mirrorImages, bool shift, bool ctrl,
                   bool hasSender);

// Toggles Negative of the selected class node; Authorized and every sample's Training follow it.
void NegativeToggle(CFaceDB& db, FaceTree& tree);

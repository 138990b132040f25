#pragma once
// The training/test protocols a paper names, beside the TrainingPercent rules (split.h):
//
//   k-fold cross-validation   each person's images are dealt into k folds; fold i is tested,
//                             the others train. Over i = 1..k every image is tested once.
//   leave-one-out             k-fold with one image of each person a fold: k is the largest
//                             number of images a person has.
//   n per person              n images of each person train, the rest are tested.
//   lists                     the images named "person/file" in a training list and a test
//                             list; a list not given is every image the other does not name.
//
// Each is a function of the program's generator (random.h) and nothing else: the same seed
// right before the same protocol gives the same marks, and the folds of one seed are one
// dealing (fold i and fold j of a seed never test the same image). Persons' images are dealt
// in a seeded order; the dealing goes on from one person to the next, so that the folds stay
// equal in size when persons have fewer images than folds. Mirrored copies follow their
// originals (a copy trains when its original does) and are never dealt themselves. Every
// person with a training image is taught (Authorized); a person left without one is not, and
// its tested images count as a stranger's. Negative marks are kept.

#include <optional>
#include <string>
#include <vector>

#include "facedb/face_db.h"

enum class ProtocolRule {
    Shares,          // the TrainingPercent item decides (split.h)
    Folds,           // k-fold cross-validation
    LeaveOneOut,     // k-fold with k = the largest person's image count
    PerPerson,       // n images of each person train
    Lists,           // named images
};

struct SplitProtocol {
    ProtocolRule Rule = ProtocolRule::Shares;
    int Folds = 0;            // Folds: k >= 2
    int Fold = 0;             // Folds, LeaveOneOut: the fold tested, 1-based
    int TrainPerPerson = 0;   // PerPerson: n >= 1
    // Lists: "person/file" of the original images; nullopt: every image the other list leaves.
    std::optional<std::vector<std::string>> TrainList, TestList;

    bool UsesShares() const { return Rule == ProtocolRule::Shares; }
    // What a result names the protocol by: "5-fold cross-validation, fold 2", "leave-one-out,
    // fold 3", "5 images per person for training", "lists (train 200, test 200)".
    std::string Describe() const;
};

// The number of folds of leave-one-out: the most original images one person has (0 for a
// database without images).
int LeaveOneOutFolds(const CFaceDB& db);

// "person/file" of image (c, s) as lists name it: a mirrored copy is named by its original.
std::string ImageKey(const CFaceDB& db, int c, int s);

// Why the database cannot follow the protocol ("" when it can): a fold of leave-one-out beyond
// the largest person's images, a list naming an image the database does not hold, an image in
// both lists. Changes nothing.
std::string ProtocolProblem(const CFaceDB& db, const SplitProtocol& protocol);

// Sets the Training and Authorized marks of every image by protocol (a rule other than
// Shares), drawing from the program's generator where the rule is seeded. Requires the
// protocol's numbers in range (Folds >= 2, 1 <= Fold <= Folds, TrainPerPerson >= 1).
// Ensures: "" when marked; otherwise why not (a fold of leave-one-out beyond the largest
// person's images, a list naming an image the database does not hold, an image in both lists),
// with every mark as it was.
std::string MarkByProtocol(CFaceDB& db, const SplitProtocol& protocol);

// Reads an image list: one "person/file" a line; blank lines and lines beginning with '#' are
// skipped, blanks around a name and a carriage return before the line break are dropped.
// False with why ("line 3: \"s1\" is not person/file", "line 7: \"s2/3.pgm\" is listed twice").
bool ParseImageList(const std::string& text, std::vector<std::string>* names, std::string* why);
// The same from a file (a regular file of at most 64 MB); why names the path.
bool ReadImageList(const std::string& path, std::vector<std::string>* names, std::string* why);

// The list of the database's original images whose Training mark is `training`, in class and
// sample order, one "person/file" a line: what ParseImageList reads back.
std::string ImageListText(const CFaceDB& db, bool training);

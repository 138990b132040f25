/*
 * Marks which images of a face database train and which classes are authorized, and shows those
 * marks in a tree. SplitTrainingTest clears the marks and sets them by random shares or a fixed
 * rule, or keeps them for the custom option, then rebuilds the tree through BuildTree.
 * FaceTreeClick and NegativeToggle later change one class or sample by hand and rewrite labels in
 * place. Node Data links the two sides: a class index on class nodes, a sample index below them,
 * -1 on the group nodes. Random choices come from RandomIndex, so the generator's state decides
 * them.
 */
#include "facedb/split.h"

#include <cstring>

#include "facedb/random.h"

// Shares are in 1024ths, so 512 is a half. The option number indexes this table, and the names
// below repeat its order.
const TrainingPercentOption TrainingPercentOptions[TrainingPercentCount] = {
    {"100/100", 1024, 1024, 1024}, {"50/100", 512, 1024, 1024}, {"100/50", 1024, 512, 512},
    {"50/50", 512, 512, 512},      {"100/30", 1024, 337, 337},  {"100/70", 1024, 747, 747},
    {"1-5,5-10", -1, -1, 512},     {"custom", -1, -1, 512},
};

const char* const TrainingPercentNames[TrainingPercentCount] = {
    "100/100", "50/100", "100/50", "50/50", "100/30", "100/70", "1-5,5-10", "custom",
};

// An odd n gets one more unless all are already taken: 5 images at 512 give 2 + 1 = 3, 10 at 337
// give 3, and 5 at 1024 stay 5.
int ShareCount(int n, int share) {
    // k = floor(n*q/1024) + (n odd and k < n)
    int k = static_cast<int>((static_cast<long long>(n) * share) / 1024);
    if ((n & 1) != 0 && k < n) ++k;
    return k;
}

// Negative is tested first because NegativeToggle sets both flags. strnlen lets a name fill its
// whole field without a terminating zero.
std::string ClassLabel(const ClassRecord& cls) {
    std::string label(cls.Name, strnlen(cls.Name, sizeof(cls.Name)));
    if (cls.Negative)
        label += " #";
    else if (cls.Authorized)
        label += " *";
    return label;
}

std::string SampleLabel(const SampleRecord& sample) {
    std::string label(sample.Name, strnlen(sample.Name, sizeof(sample.Name)));
    if (sample.Training) label += " *";
    return label;
}

namespace {

bool AllTraining(const ClassRecord& cls) {
    for (int s = 0; s < cls.SampleCount; ++s)
        if (!cls.Samples[s].Training) return false;
    return true;
}

// Marks the partner of sample s (its mirrored copy, or the original it copies) as training
// when it exists and is not yet; true when it was marked.
bool MarkPartner(ClassRecord& cls, int s) {
    // Relies on a mirrored copy standing right after its original: the copy at 3 pairs with 2, and
    // 2 with 3.
    const int partner = cls.Samples[s].Mirrored ? s - 1 : s + 1;
    if (partner < 0 || partner >= cls.SampleCount || cls.Samples[partner].Training) return false;
    cls.Samples[partner].Training = 1;
    return true;
}

// Draws nS training images of class cls (with their partners when mirroring), fewer when
// every image is already a training image.
void ChooseTrainingSamples(ClassRecord& cls, int nS, bool mirrorImages) {
    // m counts partners too, so pairs can overshoot nS by one: for 3 it goes 0, 2, 4.
    int m = 0;
    while (m < nS) {
        // Without this the redraw below would never end once no free image is left; it also stops
        // a class without images before Samples is read.
        if (AllTraining(cls)) break;
        int s;
        do s = RandomIndex(cls.SampleCount);
        while (cls.Samples[s].Training);
        cls.Samples[s].Training = 1;
        if (mirrorImages && MarkPartner(cls, s)) ++m;
        ++m;
    }
}

void MarkByShares(CFaceDB& db, const TrainingPercentOption& opt, bool mirrorImages) {
    const int nC = ShareCount(db.ClassCount, opt.ClassShare);
    for (int k = 0; k < nC; ++k) {
        int c;
        // Redraws until an unmarked class turns up. This ends because SplitTrainingTest cleared
        // Authorized beforehand and nC is at most ClassCount.
        do c = RandomIndex(db.ClassCount);
        while (db.Classes[c].Authorized);
        ClassRecord& cls = db.Classes[c];
        cls.Authorized = 1;
        ChooseTrainingSamples(cls, ShareCount(cls.SampleCount, opt.SampleShare), mirrorImages);
    }
}

// "1-5,5-10": the first half of each class's list (plus one, plus one more with mirrored
// copies) trains, except names beginning with "10".
void MarkByFixedRule(CFaceDB& db, bool mirrorImages) {
    const int m = mirrorImages ? 1 : 0;
    for (int c = 0; c < db.ClassCount; ++c) {
        ClassRecord& cls = db.Classes[c];
        cls.Authorized = 1;
        cls.Negative = 0;
        const int n = cls.SampleCount;
        for (int s = 0; s < n; ++s) {
            const bool nameIs10 = std::strncmp(cls.Samples[s].Name, "10", 2) == 0;
            // With 10 images and no copies, 0 to 5 train; with 20 including copies the bound is 10
            // + 1 + 1 = 12, six whole pairs.
            cls.Samples[s].Training = (s < (n >> 1) + m + 1 && !nameIs10) ? 1 : 0;
        }
    }
}

void BuildTree(CFaceDB& db, FaceTree& tree) {
    for (int c = 0; c < db.ClassCount; ++c) {
        ClassRecord& cls = db.Classes[c];
        FaceTreeNode* allClass = tree.Add(tree.AllNode, ClassLabel(cls), c);
        for (int s = 0; s < cls.SampleCount; ++s) tree.Add(allClass, SampleLabel(cls.Samples[s]), s);
        if (tree.TrainingNode == nullptr || tree.TestNode == nullptr) continue;

        FaceTreeNode* trainingClass = tree.Add(tree.TrainingNode, ClassLabel(cls), c);
        FaceTreeNode* testClass = tree.Add(tree.TestNode, ClassLabel(cls), c);
        for (int s = 0; s < cls.SampleCount; ++s) {
            const SampleRecord& sample = cls.Samples[s];
            // A mirrored copy that is not training goes under neither branch, so the test branch
            // lists originals only.
            if (sample.Training)
                tree.Add(trainingClass, SampleLabel(sample), s);
            else if (!sample.Mirrored)
                tree.Add(testClass, SampleLabel(sample), s);
        }
        // Authorized follows the images here: a class with nothing to train loses its training
        // node and the flag.
        if (!trainingClass->HasChildren()) {
            tree.Delete(trainingClass);
            cls.Authorized = 0;
        }
        if (!testClass->HasChildren()) {
            tree.Delete(testClass);
            cls.Authorized = 1;
        }
    }
}

bool ValidClass(const CFaceDB& db, int c) { return c >= 0 && c < db.ClassCount; }

// Relabels node (a class node of class c) and its children (sample nodes of c).
void RelabelClassNode(const CFaceDB& db, FaceTree& tree, FaceTreeNode* node, int c) {
    const ClassRecord& cls = db.Classes[c];
    for (const auto& child : node->Children)
        if (child->Data >= 0 && child->Data < cls.SampleCount)
            tree.SetText(child.get(), SampleLabel(cls.Samples[child->Data]));
    tree.SetText(node, ClassLabel(cls));
}

}  // namespace

void SplitTrainingTest(CFaceDB& db, FaceTree& tree, int option, bool mirrorImages) {
    if (option < 0 || option >= TrainingPercentCount) option = TrainingPercentCustom;
    // While TreeUpdating is above 0 the two click handlers return at once, so a selection change
    // during the rebuild cannot alter the marks.
    tree.TreeUpdating++;
    tree.BeginUpdate();
    tree.Clear();

    const TrainingPercentOption& opt = TrainingPercentOptions[option];
    if (option != 0) {
        tree.AllNode = tree.Add(nullptr, "all", -1);
        tree.TrainingNode = tree.Add(nullptr, "training", -1);
        tree.TestNode = tree.Add(nullptr, "test", -1);
        tree.MatchNode = tree.Add(nullptr, "match", -1);
    }
    if (option != TrainingPercentCustom) {
        for (int c = 0; c < db.ClassCount; ++c) {
            db.Classes[c].Authorized = 0;
            for (int s = 0; s < db.Classes[c].SampleCount; ++s) db.Classes[c].Samples[s].Training = 0;
        }
        if (option == TrainingPercentFixedRule)
            MarkByFixedRule(db, mirrorImages);
        else
            MarkByShares(db, opt, mirrorImages);
    }
    BuildTree(db, tree);

    tree.TreeUpdating--;
    tree.EndUpdate();
}

void NegativeToggle(CFaceDB& db, FaceTree& tree) {
    FaceTreeNode* node = tree.Selected();
    if (node == nullptr || node->Data == -1 || tree.TreeUpdating > 0) return;
    // Lets only class nodes through: their children are leaves, while a sample has no children and
    // a filled group has grandchildren.
    if (!node->HasChildren() || node->FirstChild()->HasChildren()) return;
    const int c = node->Data;
    if (!ValidClass(db, c)) return;
    ClassRecord& cls = db.Classes[c];
    cls.Negative = !cls.Negative;
    cls.Authorized = cls.Negative;
    // A negative class trains on all its images; switching it back leaves none training and the
    // class unauthorized.
    for (int s = 0; s < cls.SampleCount; ++s) cls.Samples[s].Training = cls.Authorized;
    RelabelClassNode(db, tree, node, c);
}

void FaceTreeClick(CFaceDB& db, FaceTree& tree, int option, bool mirrorImages, bool shift, bool ctrl,
                   bool hasSender) {
    FaceTreeNode* node = tree.Selected();
    if (node == nullptr || node->Data == -1 || tree.TreeUpdating > 0) return;
    if (ctrl) {
        NegativeToggle(db, tree);
        return;
    }
    // A plain click only selects; a call without a sender acts as if shift were held.
    if (!shift && hasSender) return;

    if (node->HasChildren()) {
        if (node->FirstChild()->HasChildren()) return;   // not a class node
        const int c = node->Data;
        if (!ValidClass(db, c)) return;
        ClassRecord& cls = db.Classes[c];
        cls.Authorized = !cls.Authorized;
        cls.Negative = 0;
        if (cls.Authorized) {
            if (option < 0 || option >= TrainingPercentCount) option = TrainingPercentCustom;
            const int nS = ShareCount(cls.SampleCount, TrainingPercentOptions[option].HandShare);
            ChooseTrainingSamples(cls, nS, mirrorImages);
        } else {
            for (int s = 0; s < cls.SampleCount; ++s) cls.Samples[s].Training = 0;
        }
        RelabelClassNode(db, tree, node, c);
        return;
    }

    FaceTreeNode* parent = node->Parent;
    if (parent == nullptr) return;
    const int c = parent->Data;
    const int s = node->Data;
    if (!ValidClass(db, c) || s < 0 || s >= db.Classes[c].SampleCount) return;
    ClassRecord& cls = db.Classes[c];
    cls.Samples[s].Training = !cls.Samples[s].Training;
    tree.SetText(node, SampleLabel(cls.Samples[s]));
    // Recomputed from all samples: the class is authorized exactly while one of its images trains,
    // and a training image ends its negative state.
    cls.Authorized = 0;
    for (int k = 0; k < cls.SampleCount; ++k)
        if (cls.Samples[k].Training) {
            cls.Authorized = 1;
            cls.Negative = 0;
            break;
        }
    tree.SetText(parent, ClassLabel(cls));
}

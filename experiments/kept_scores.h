#pragma once
// What a recognition run keeps of its comparisons for the reports that follow it: for every
// image it recognised, the score of that image against each taught person (experiments/
// run_scores.h defines them), in the order the reports use, and for the classifier methods
// its decision. The scores come from the values the run computed for its own ranking, so the
// reports need no distance or network output a second time.
//
// The scores hold only while everything they were computed from is as it was: the ScoreBasis
// of the run (method, metric, thresholds, the components or inputs by their generation, the
// weights of the network that scored, the marks and flags of the database). The reports take a
// kept row only when the basis of the moment equals the run's, and compute the rest afresh.
//
// Requires: Begin before the first row; rows only between Begin and End.
// Ensures: memory for the rows is taken at Begin (none while the run recognises), and only
// where the memory holds them and the reports' own copy of the scores beside them; otherwise
// nothing is kept and the reports compute every score as without a run.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "facedb/face_db.h"

// Everything a score depends on besides the image and the person.
struct ScoreBasis {
    int Method = -1, Metric = -1;
    std::uint32_t L0ThresholdBits = 0, RejectThresholdBits = 0;
    const void* Components = nullptr;            // the set the scores read, and its generation
    unsigned long long ComponentsGeneration = 0;
    int ComponentLength = 0;
    // The network that gave the scores (the classifier, or the metric network): its layers,
    // weights row by row and decision settings; empty for a plain metric.
    std::vector<int> NetworkShape;
    std::vector<std::uint32_t> NetworkBits;
    // ClassCount, then per class SampleCount, Authorized, Negative and per sample Training, Mirrored.
    std::vector<int> Marks;
    bool operator==(const ScoreBasis&) const = default;
};

class KeptScores {
public:
    // Starts keeping the rows of a run whose scores rest on basis: the taught persons in class
    // order and room for `rows` images of db (classes 0..ClassCount, the last one the outside
    // image). Forgets the rows of the run before.
    void Begin(ScoreBasis basis, std::vector<int> enrolled, const CFaceDB& db, std::size_t rows);
    // Stops adding rows; what was kept stays.
    void End() { open_ = false; }
    // Forgets everything.
    void Clear();
    bool Open() const { return open_; }

    const std::vector<int>& Enrolled() const { return enrolled_; }
    // The index of class c among the taught persons, -1 for others.
    int PersonOf(int c) const { return c >= 0 && static_cast<std::size_t>(c) < personOf_.size() ? personOf_[c] : -1; }
    // The training marks of class c's samples (1 for a training image), Samples(c) of them;
    // requires Samples(c) > 0.
    const unsigned char* TrainingMarks(int c) const { return training_.data() + firstSlot_[c]; }
    int Samples(int c) const {
        return c >= 0 && static_cast<std::size_t>(c) + 1 < firstSlot_.size() ? static_cast<int>(firstSlot_[c + 1] - firstSlot_[c]) : 0;
    }

    // A new row for image (c, s), Enrolled().size() scores to fill; nullptr when the run keeps
    // no more (not open, no room, (c, s) outside the table). A second row of the same image
    // replaces the first.
    float* NewRow(int c, int s);
    // The classifier's decision for the image of the last NewRow.
    void SetDecision(bool accepted, bool identified);
    // Forgets the row of the last NewRow: its image's scores are the reports' to compute.
    void DropLastRow();

    struct Row {
        const float* Scores = nullptr;   // Enrolled().size() values
        bool Accepted = false, Identified = false;
    };
    // Whether the kept rows hold now: the scores rest on `now`.
    bool Holds(const ScoreBasis& now) const { return rows_ > 0 && now == basis_; }
    // The kept row of image (c, s); Scores null when there is none. Requires Holds of the moment.
    Row Find(int c, int s) const;

    // The outside image's vectors in `set` were (re)written, moving its generation from before
    // to after, and nothing else of the set: the kept rows still hold, the outside image's own
    // row does not.
    void OutsideImageRewritten(const void* set, unsigned long long before, unsigned long long after);

    // Where the taught persons' training images stand in the run's fixed list of candidates
    // (RunDistances): person p's at Entries[Start[p] .. Start[p + 1]), ascending. Made by the
    // first image of a run that uses it; Begin forgets it.
    struct CandidatePlan {
        bool Ready = false;
        std::vector<std::size_t> Start;
        std::vector<int> Entries;
    };
    CandidatePlan Plan;

private:
    // Slot of image (c, s) in rowOf_, or -1 outside the table.
    std::ptrdiff_t SlotOf(int c, int s) const;

    bool open_ = false;
    ScoreBasis basis_;
    std::vector<int> enrolled_;
    std::vector<int> personOf_;                // per class
    std::vector<std::size_t> firstSlot_;        // per class, and one past the last
    std::vector<unsigned char> training_;       // per slot
    std::vector<std::int32_t> rowOf_;           // per slot: index of its row, or -1
    std::vector<float> scores_;                 // rows of enrolled_.size()
    std::vector<unsigned char> decisions_;      // per row: accepted | identified << 1
    std::size_t rows_ = 0, capacity_ = 0;
    std::int32_t lastRow_ = -1;
};

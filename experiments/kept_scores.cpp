/*
 * Keeps the score rows of one recognition run in flat arrays sized once by Begin. An image (c, s)
 * maps through firstSlot_ to a slot, rowOf_ turns the slot into a row number, and that number
 * indexes both scores_ and decisions_. A writer takes a row from NewRow, fills it, and may then
 * call SetDecision or DropLastRow, which act on lastRow_. Find follows the same path for readers.
 */
#include "experiments/kept_scores.h"

#include <new>
#include <utility>

#include "facedb/memory_budget.h"

void KeptScores::Clear() {
    open_ = false;
    basis_ = ScoreBasis{};
    enrolled_.clear();
    personOf_.clear();
    firstSlot_.clear();
    training_.clear();
    rowOf_.clear();
    scores_.clear();
    decisions_.clear();
    rows_ = capacity_ = 0;
    lastRow_ = -1;
    Plan = CandidatePlan{};
}

void KeptScores::Begin(ScoreBasis basis, std::vector<int> enrolled, const CFaceDB& db, std::size_t rows) {
    Clear();
    const int classes = db.ClassCount > 0 ? db.ClassCount : 0;
    // The reports take as much again for their own copy of the scores (to sort them): the run
    // keeps its scores only where both fit, so that keeping them never costs a report a figure.
    // (A small run is not worth asking the system about.)
    const std::uint64_t bytes = static_cast<std::uint64_t>(rows) * (enrolled.size() * sizeof(float) + 1) +
                                static_cast<std::uint64_t>(db.ImageCount > 0 ? db.ImageCount : 0) * 5;
    // The estimate takes a float per score and a decision byte per row, plus five bytes per image:
    // its training mark and its four-byte row index. Returning here leaves the store closed, so
    // NewRow gives nullptr.
    if (bytes >= (1u << 20) && !MemoryShortage(2 * bytes, "").empty()) return;
    try {
        // Classes 0..ClassCount-1 of the database, then the outside image's class of one sample.
        personOf_.assign(static_cast<std::size_t>(classes) + 1, -1);
        firstSlot_.assign(static_cast<std::size_t>(classes) + 2, 0);
        // Running sums: classes of 3 and 2 samples give 0, 3, 5, and the outside image's slot then
        // ends the table at 6.
        for (int c = 0; c < classes; ++c)
            firstSlot_[c + 1] = firstSlot_[c] + static_cast<std::size_t>(db.Classes[c].SampleCount);
        firstSlot_[classes + 1] = firstSlot_[classes] + 1;
        training_.assign(firstSlot_.back(), 0);
        for (int c = 0; c < classes; ++c)
            for (int s = 0; s < db.Classes[c].SampleCount; ++s) training_[firstSlot_[c] + s] = db.Classes[c].Samples[s].Training;
        rowOf_.assign(firstSlot_.back(), -1);
        scores_.resize(rows * enrolled.size());
        decisions_.assign(rows, 0);
    } catch (const std::bad_alloc&) {
        Clear();   // the reports compute their scores themselves
        return;
    }
    for (std::size_t k = 0; k < enrolled.size(); ++k)
        if (enrolled[k] >= 0 && enrolled[k] < classes) personOf_[enrolled[k]] = static_cast<int>(k);
    enrolled_ = std::move(enrolled);
    basis_ = std::move(basis);
    capacity_ = rows;
    open_ = true;
}

std::ptrdiff_t KeptScores::SlotOf(int c, int s) const {
    if (c < 0 || s < 0 || static_cast<std::size_t>(c) + 1 >= firstSlot_.size()) return -1;
    const std::size_t slot = firstSlot_[c] + static_cast<std::size_t>(s);
    // The next class's start bounds s, so with starts 0, 3 image (0, 3) gives -1 rather than the
    // first slot of class 1.
    return slot < firstSlot_[c + 1] ? static_cast<std::ptrdiff_t>(slot) : -1;
}

float* KeptScores::NewRow(int c, int s) {
    // Reset first, so that after a refused row SetDecision and DropLastRow cannot touch the image
    // before.
    lastRow_ = -1;
    const std::ptrdiff_t slot = open_ ? SlotOf(c, s) : -1;
    if (slot < 0) return nullptr;
    std::int32_t row = rowOf_[slot];
    if (row < 0) {
        if (rows_ >= capacity_) return nullptr;
        row = static_cast<std::int32_t>(rows_++);
        rowOf_[slot] = row;
    }
    lastRow_ = row;
    decisions_[row] = 0;
    return scores_.data() + static_cast<std::size_t>(row) * enrolled_.size();
}

void KeptScores::SetDecision(bool accepted, bool identified) {
    if (lastRow_ >= 0) decisions_[lastRow_] = static_cast<unsigned char>((accepted ? 1 : 0) | (identified ? 2 : 0));
}

void KeptScores::DropLastRow() {
    if (lastRow_ < 0) return;
    // Only the link from slot to row goes; rows_ is not lowered, so a new row for this image uses
    // up further capacity.
    for (std::int32_t& row : rowOf_)
        if (row == lastRow_) row = -1;
    lastRow_ = -1;
}

KeptScores::Row KeptScores::Find(int c, int s) const {
    Row r;
    const std::ptrdiff_t slot = SlotOf(c, s);
    if (slot < 0 || rowOf_[slot] < 0) return r;
    const std::size_t row = static_cast<std::size_t>(rowOf_[slot]);
    r.Scores = scores_.data() + row * enrolled_.size();
    r.Accepted = (decisions_[row] & 1) != 0;
    r.Identified = (decisions_[row] & 2) != 0;
    return r;
}

void KeptScores::OutsideImageRewritten(const void* set, unsigned long long before, unsigned long long after) {
    if (basis_.Components != set || basis_.ComponentsGeneration != before || firstSlot_.size() < 2) return;
    basis_.ComponentsGeneration = after;
    // The last but one entry of firstSlot_ is where the outside image's class starts, which is its
    // only slot.
    rowOf_[firstSlot_[firstSlot_.size() - 2]] = -1;
}

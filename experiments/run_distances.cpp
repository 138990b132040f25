/*
 * Measures the distances from a run's probes to its candidates in blocks and hands them out one
 * row at a time. Begin fixes the candidate and probe lists, Row answers from the block in memory
 * or measures a new one, and End stops the answers. Only a pointer to the components is kept, so
 * they must outlive the run.
 */
#include "experiments/run_distances.h"

#include <algorithm>
#include <utility>

void RunDistances::Begin(const CClassSet<float>& components, const CFaceDB& db, const MetricRow& metric,
                         float l0Threshold, bool trainingOnly, std::vector<ImageRef> probes) {
    // Ending first means that the early return below also leaves an earlier run inactive.
    End();
    if (metric.BlockDistances == nullptr || components.Empty) return;
    kernel_ = metric.BlockDistances;
    l0Threshold_ = l0Threshold;
    trainingOnly_ = trainingOnly;
    components_ = &components;
    probes_ = std::move(probes);
    candidates_.clear();
    std::vector<const float*> vectors;
    for (int i = 0; i < db.ClassCount; ++i)
        for (int j = 0; j < db.Classes[i].SampleCount; ++j) {
            if (trainingOnly && !db.Classes[i].Samples[j].Training) continue;
            // Both lists grow together, so column k of a row belongs to candidates_[k]. An image
            // without components keeps its place too.
            candidates_.push_back(ImageRef{i, j});
            vectors.push_back(components.At(i, j));
        }
    block_.Assign(vectors.data(), static_cast<int>(vectors.size()), components.VectorLength);
    rows_.resize(static_cast<std::size_t>(BlockProbes) * static_cast<std::size_t>(block_.PaddedCount()));
    zeros_.assign(static_cast<std::size_t>(components.VectorLength), 0.0f);
    blockFirst_ = blockCount_ = next_ = 0;
    active_ = true;
}

void RunDistances::End() {
    served_ = nullptr;
    active_ = false;
    components_ = nullptr;
    blockFirst_ = blockCount_ = next_ = 0;
}

void RunDistances::MeasureBlock(std::size_t first) {
    // Requires first < probes_.size(), since the unsigned subtraction would wrap otherwise. With
    // 20 probes and first = 16 the block holds 4.
    const std::size_t count = std::min<std::size_t>(BlockProbes, probes_.size() - first);
    const std::size_t stride = static_cast<std::size_t>(block_.PaddedCount());
    // A probe without components stands in as zeros for the kernel and is 0 from every
    // candidate afterwards, as is every probe from a candidate without components.
    const float* x[BlockProbes];
    for (std::size_t p = 0; p < count; ++p) {
        const ImageRef& probe = probes_[first + p];
        x[p] = components_->At(probe.Class, probe.Sample);
    }
    for (std::size_t p = 0; p < count; ++p)
        if (x[p] == nullptr) x[p] = zeros_.data();
    kernel_(BlockArgs{x, static_cast<int>(count), block_, l0Threshold_, rows_.data(), stride});
    for (std::size_t p = 0; p < count; ++p) {
        float* row = rows_.data() + p * stride;
        // The pointer itself marks a probe without components, so a real vector of zeros keeps its
        // measured distances.
        if (x[p] == zeros_.data()) std::fill_n(row, stride, 0.0f);
        for (int k : block_.Missing()) row[k] = 0.0f;
    }
    blockFirst_ = first;
    blockCount_ = count;
}

// The returned pointer leads into rows_, so a later call that measures another block overwrites
// what it points to.
const float* RunDistances::Row(int c, int s, bool trainingOnly) {
    served_ = nullptr;
    // The candidates were chosen for one trainingOnly setting, and a row for the other would have
    // different columns.
    if (!active_ || trainingOnly != trainingOnly_) return nullptr;
    const ImageRef wanted{c, s};
    const std::size_t stride = static_cast<std::size_t>(block_.PaddedCount());
    const float* row = nullptr;
    for (std::size_t p = 0; p < blockCount_ && row == nullptr; ++p)
        if (probes_[blockFirst_ + p] == wanted) row = rows_.data() + p * stride;
    if (row == nullptr) {
        // The run goes through its probes in order: the next one is expected where the last ended.
        std::size_t at = next_;
        // With 20 probes asked for in order, blocks start at 0, 8 and 16. A probe out of order is
        // searched for, starts a block at its own place, and next_ follows from there.
        if (at >= probes_.size() || !(probes_[at] == wanted)) {
            const auto found = std::find(probes_.begin(), probes_.end(), wanted);
            if (found == probes_.end()) return nullptr;
            at = static_cast<std::size_t>(found - probes_.begin());
        }
        MeasureBlock(at);
        next_ = at + blockCount_;
        row = rows_.data();
    }
    // The candidates ascend by class and sample: the probe's own place by halving.
    const auto self = std::lower_bound(candidates_.begin(), candidates_.end(), wanted, [](const ImageRef& a, const ImageRef& b) {
        return a.Class < b.Class || (a.Class == b.Class && a.Sample < b.Sample);
    });
    servedSelf_ = self != candidates_.end() && *self == wanted ? static_cast<int>(self - candidates_.begin()) : -1;
    servedProbe_ = wanted;
    served_ = row;
    return row;
}

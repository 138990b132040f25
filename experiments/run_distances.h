#pragma once
// The distances of one recognition run of "NPCA + Metric" under a plain metric, measured a
// block of probe images at a time against every candidate image (distance_kernels.h), so that
// the candidates' components are read once for a whole block of probes instead of once for
// each. A run names its probe images in the order it recognises them; the method's candidates
// for a probe then come from the row measured for it.
//
// Requires: nothing changes the components, the marks or the metric between Begin and End
// (a recognition run changes none of them).
// Ensures: Row(c, s) holds, for each candidate k in Candidates() order, exactly the value the
// method's pair-by-pair loop gives for (c, s) and k: the metric's Distance of the two component
// vectors, 0 where either image has none.

#include <cstddef>
#include <vector>

#include "experiments/distance_kernels.h"
#include "experiments/image_ref.h"
#include "experiments/metrics.h"
#include "facedb/class_set.h"
#include "facedb/face_db.h"

class RunDistances {
public:
    // Probe images measured together.
    static constexpr int BlockProbes = 8;

    // Starts measuring for a run: probes in the order the run recognises them; the candidates
    // every image of db in ascending class and sample order (only training images with
    // trainingOnly). Does nothing (Active() stays false) for a metric without a lane form.
    void Begin(const CClassSet<float>& components, const CFaceDB& db, const MetricRow& metric, float l0Threshold,
               bool trainingOnly, std::vector<ImageRef> probes);
    // Ends the run; Row answers nullptr until the next Begin. Keeps the buffers for the next run.
    void End();
    bool Active() const { return active_; }

    // The distances of probe (c, s) to Candidates(), measured with the block of probes it
    // starts (or belongs to); nullptr when no run measures them (not active, another
    // trainingOnly, or (c, s) is not among the run's probes).
    const float* Row(int c, int s, bool trainingOnly);
    const std::vector<ImageRef>& Candidates() const { return candidates_; }

    // Whether the last row Row gave since Forget was (c, s)'s; then ServedRow is that row and
    // ServedSelf the probe's own index among the candidates (-1 when it is not one).
    bool Served(int c, int s) const { return served_ != nullptr && servedProbe_ == ImageRef{c, s}; }
    const float* ServedRow() const { return served_; }
    int ServedSelf() const { return servedSelf_; }
    void Forget() { served_ = nullptr; }

private:
    void MeasureBlock(std::size_t first);

    bool active_ = false;
    bool trainingOnly_ = false;
    const CClassSet<float>* components_ = nullptr;
    BlockDistanceFunction kernel_ = nullptr;
    float l0Threshold_ = 0.0f;
    std::vector<ImageRef> candidates_;
    std::vector<ImageRef> probes_;
    ComponentBlock block_;
    std::vector<float> rows_;             // BlockProbes rows of block_.PaddedCount()
    std::vector<float> zeros_;            // stands in for a probe without components
    std::size_t blockFirst_ = 0, blockCount_ = 0;   // probes_[blockFirst_ ..) are in rows_
    std::size_t next_ = 0;                // where the run's next probe is expected
    const float* served_ = nullptr;       // the row Row last gave, for servedProbe_
    ImageRef servedProbe_;
    int servedSelf_ = -1;
};

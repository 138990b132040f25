#pragma once
// SweepHelper: a second thread that sweeps part of a layer's lanes while the calling thread
// sweeps the rest. Each lane's sums keep their own order whichever thread runs them, so a
// split sweep gives the same bits as one thread; it pays where a sweep is long enough to
// carry the two hand-offs (posting the part, waiting for its end).
//
// Requires: one calling thread at a time; the two parts in separate blocks of memory (see
//           CMLP's panels), so that the threads share no cache line.
// Ensures:  SweepSplit returns only when both parts are done, everything they wrote visible
//           to the caller. The helper's part goes to whichever thread claims it first: when the
//           helper is not running (a busy machine), the caller sweeps both parts itself, so a
//           split sweep is never much slower than one thread. Between jobs the helper spins
//           briefly, then sleeps until the next one; the destructor ends and joins it.

#include <atomic>
#include <thread>

#include "nn/sweep.h"

class SweepHelper {
public:
    SweepHelper();
    ~SweepHelper();
    SweepHelper(const SweepHelper&) = delete;
    SweepHelper& operator=(const SweepHelper&) = delete;

    // SweepNeurons(mode, mine, 0, mineLanes) on the calling thread and SweepNeurons(mode,
    // theirs, 0, theirLanes) on the helper thread (or on the calling one, see above). The two
    // write no common memory; only `mine` may carry the sums beside the lanes.
    void SweepSplit(int mode, const SweepArgs& mine, int mineLanes, const SweepArgs& theirs, int theirLanes);

private:
    void Run();

    // Each thread writes its own cache lines: the caller the job and Posted, either one
    // Claimed, the helper Finished. A line written by one and watched by the other moves once
    // a job, not at every write of its neighbours.
    // The job, written by the caller before it bumps Posted.
    alignas(64) int Mode = 0;
    SweepArgs Args;
    int Lanes = 0;
    std::atomic<bool> Stop{false};       // read by the helper whatever it claims
    std::atomic<unsigned> Posted{0};     // number of jobs posted
    alignas(64) std::atomic<unsigned> Claimed{0};    // the last job whose part a thread has claimed
    alignas(64) std::atomic<unsigned> Finished{0};   // the last job whose part the helper has done
    alignas(64) std::thread Thread;
};

#include "nn/sweep_helper.h"

namespace {

// A hand-off is waited for by spinning this many rounds (each a pause instruction, tens to
// about a hundred and fifty cycles) before sleeping: long enough to span a training step, so
// that a helper in a training never sleeps, short enough not to burn a core after it.
constexpr int SpinRounds = 1 << 12;

inline void Relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Waits until `value` holds something other than `old` and returns it.
unsigned AwaitChange(const std::atomic<unsigned>& value, unsigned old) {
    for (int i = 0; i < SpinRounds; ++i) {
        const unsigned now = value.load(std::memory_order_acquire);
        if (now != old) return now;
        Relax();
    }
    for (;;) {
        value.wait(old, std::memory_order_acquire);
        const unsigned now = value.load(std::memory_order_acquire);
        if (now != old) return now;
    }
}

}  // namespace

SweepHelper::SweepHelper() : Thread([this] { Run(); }) {}

SweepHelper::~SweepHelper() {
    Stop.store(true, std::memory_order_relaxed);
    Posted.fetch_add(1, std::memory_order_release);
    Posted.notify_one();
    Thread.join();
}

void SweepHelper::SweepSplit(int mode, const SweepArgs& mine, int mineLanes, const SweepArgs& theirs, int theirLanes) {
    Mode = mode;
    Args = theirs;
    Lanes = theirLanes;
    const unsigned job = Posted.load(std::memory_order_relaxed) + 1;
    Posted.store(job, std::memory_order_release);
    Posted.notify_one();
    SweepNeurons(mode, mine, 0, mineLanes);
    unsigned unclaimed = job - 1;
    if (Claimed.compare_exchange_strong(unclaimed, job, std::memory_order_acq_rel)) {
        SweepNeurons(mode, theirs, 0, theirLanes);   // the helper has not started it: do it here
        return;
    }
    unsigned done = Finished.load(std::memory_order_acquire);
    while (done != job) done = AwaitChange(Finished, done);
}

void SweepHelper::Run() {
    unsigned seen = 0;
    for (;;) {
        seen = AwaitChange(Posted, seen);
        if (Stop.load(std::memory_order_relaxed)) return;
        // The job's fields are read only by the thread that claims its part.
        unsigned unclaimed = seen - 1;
        if (!Claimed.compare_exchange_strong(unclaimed, seen, std::memory_order_acq_rel)) continue;
        SweepNeurons(Mode, Args, 0, Lanes);
        Finished.store(seen, std::memory_order_release);
        Finished.notify_one();
    }
}

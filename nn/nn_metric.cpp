/*
 * Builds, feeds and trains a one-output network that scores whether two sample vectors come from
 * the same class. SetSecondInput parks the second vector behind the first one's place in
 * Outputs[0]; SetInput then copies the first and combines the two as PairMode asks. Learn checks
 * that pairs can be drawn, then draws them at random, and its UpdateWeights reaches OutputError,
 * which compares SecondClass with CurClass to pick the target. PairMode thus has to stay the same
 * from Init through both input calls.
 */
#include "nn/nn_metric.h"

#include <cmath>
#include <cstring>

#include "facedb/face_db.h"
#include "facedb/random.h"

namespace {

// Copies vector (c, s) of set to dest (n floats), zeros when the vector is missing.
void CopyVector(const CClassSet<float>* set, int c, int s, float* dest, int n) {
    // A null set and a missing vector take the same path, so the zeros replace whatever the
    // previous pair left at dest.
    const float* v = set != nullptr ? set->At(c, s) : nullptr;
    if (v != nullptr)
        std::memcpy(dest, v, static_cast<std::size_t>(n) * sizeof(float));
    else
        std::memset(dest, 0, static_cast<std::size_t>(n) * sizeof(float));
}

}  // namespace

CNNMetric::CNNMetric() {
    NetName = "NNMetric";
    LayerCount = 2;
    PairMode = 0;
}

// Mode 3 has an input layer of n but still needs 2n positions, because the second vector waits
// behind it. For n = 10 this gives 30 in modes 1 and 2, and 20 in the others.
int CNNMetric::PairSpan(int n) const { return (PairMode == 1 || PairMode == 2) ? 3 * n : 2 * n; }

std::string CNNMetric::LayoutRefusal(int pairMode, int n) {
    if (pairMode < 0 || pairMode > 3) return "";
    // Computed in long long so that a huge n cannot overflow before the comparison with
    // MaxNeurons.
    const long long span = static_cast<long long>(pairMode == 1 || pairMode == 2 ? 3 : 2) * n;
    if (span <= MaxNeurons) return "";
    return "Cannot initialize NNMetric: a pair of " + std::to_string(n) + "-value vectors needs " +
           std::to_string(span) + " input positions, at most " + std::to_string(MaxNeurons) + " allowed";
}

void CNNMetric::Init() {
    Refusal.clear();
    Status("Initializing NNMetric...");
    if (LayerCount >= 2 && LayerCount <= MaxLayers) {
        const int n = Inputs != nullptr ? Inputs->VectorLength : 0;
        const std::string why = LayoutRefusal(PairMode, n);
        if (!why.empty()) {
            // Weights of an earlier layout are dropped first, and the return skips the core Init,
            // so the refusal stays the last word.
            FreeWeights();
            Refuse(why);
            return;
        }
        switch (PairMode) {
            case 0: PendingSizes[0] = 2 * n; break;
            case 1:
            case 2: PendingSizes[0] = 3 * n; break;
            case 3: PendingSizes[0] = n; break;
            default: break;
        }
        PendingSizes[LayerCount - 1] = 1;
    }
    // Calls CMLP directly: CMLP1::Init would replace the sizes just stored with VectorLength and
    // the class count.
    CMLP::Init();
    if (Ready) Status("NNMetric Init Done");
}

void CNNMetric::SetSecondInput(int classIndex, int sample) {
    SecondClass = classIndex;
    SecondSample = sample;
    int n = Inputs != nullptr ? Inputs->VectorLength : 0;
    if (n < 0) n = 0;
    // The copies stop where the layout would leave the input array.
    if (PairSpan(n) > MaxNeurons) n = MaxNeurons / (PairSpan(1));
    CopyVector(Inputs, classIndex, sample, Outputs[0] + n, n);
}

void CNNMetric::SetInput(int classIndex, int sample) {
    CurClass = classIndex;
    CurSample = sample;
    int n = Inputs != nullptr ? Inputs->VectorLength : 0;
    if (n < 0) n = 0;
    // The same cut as in SetSecondInput, so both agree on where the second vector starts. Were the
    // limit 1000, mode 1 with n = 400 would need 1200 positions; n becomes 1000 / 3 = 333 and the
    // layout ends at 999.
    if (PairSpan(n) > MaxNeurons) n = MaxNeurons / (PairSpan(1));
    float* in = Outputs[0];
    CopyVector(Inputs, classIndex, sample, in, n);
    switch (PairMode) {
        case 1:
            // in[2n + i] = x_i - y_i
            for (int i = 0; i < n; ++i) in[2 * n + i] = in[i] - in[n + i];
            break;
        case 2:
            // in[2n + i] = |x_i - y_i|
            for (int i = 0; i < n; ++i) in[2 * n + i] = std::fabs(in[i] - in[n + i]);
            break;
        // Works in place: the first vector is lost but positions n..2n-1 stay, so another SetInput
        // can compare a new image with the same second one. Swapping the two images gives the same
        // input.
        case 3:
            // in[i] = |x_i - y_i|
            for (int i = 0; i < n; ++i) in[i] = std::fabs(in[i] - in[n + i]);
            break;
        default: break;
    }
}

void CNNMetric::OutputError() {
    if (Sizes[LastLayer] <= 0) return;
    // Delta = y - t, t = +1 for the same person, -1 otherwise
    const float target = SecondClass == CurClass ? 1.0f : -1.0f;
    // An output of 0.25 gives -0.75 for a pair of one class and 1.25 for a pair of two.
    Delta[LastLayer][0] = Outputs[LastLayer][0] - target;
}

bool CNNMetric::Learn(int loops) {
    const CFaceDB* db = TheFaceDB;
    StoppedAfterLoop = 0;
    if (loops <= 0) return true;
    // Refuse a database from which no pair can be drawn, instead of drawing for ever.
    if (db == nullptr || db->ClassCount <= 0) {
        Refuse("Cannot learn NNMetric: no class is authorized");
        return false;
    }
    const int classCount = db->ClassCount;
    bool anyAuthorized = false;
    int images = 0;
    for (int c = 0; c < classCount; ++c) {
        const ClassRecord& cls = db->Classes[c];
        const int samples = cls.SampleCount;
        // Counts images of every class, authorized or not, training or test. It only sets how many
        // pairs a loop draws: 10 classes of 5 images give 50 pairs even if two classes are
        // authorized.
        images += samples > 0 ? samples : 0;
        if (!cls.Authorized) continue;
        anyAuthorized = true;
        bool hasTraining = false;
        for (int s = 0; s < samples && !hasTraining; ++s) hasTraining = cls.Samples[s].Training != 0;
        if (!hasTraining) {
            Refuse(std::string("Cannot learn NNMetric: authorized class ") + cls.Name + " has no training image");
            return false;
        }
    }
    if (!anyAuthorized) {
        Refuse("Cannot learn NNMetric: no class is authorized");
        return false;
    }
    // Built once no refusal above can occur, and destroyed on every return below.
    DeferUpdates deferUpdates(*this);
    for (int k = 1; k <= loops; ++k) {
        if (AnyHook()) SyncRows();
        Status("Learning all loop " + std::to_string(k) + " ...");
        // The first loop runs without asking. A stop seen at the start of loop 4 records 3 and
        // still returns true.
        if (k > 1 && StopAsked()) {
            StoppedAfterLoop = k - 1;
            return true;
        }
        for (int i = 0; i < images; ++i) {
            int c1, s1, c2, s2;
            // Each draw repeats until the mark fits, which ends because of the checks above. The
            // class is drawn before the image, so a class's chance does not depend on its image
            // count. Both halves are drawn independently and may even be the same image.
            do c1 = RandomIndex(classCount);
            while (!db->Classes[c1].Authorized);
            do s1 = RandomIndex(db->Classes[c1].SampleCount);
            while (!db->Classes[c1].Samples[s1].Training);
            do c2 = RandomIndex(classCount);
            while (!db->Classes[c2].Authorized);
            do s2 = RandomIndex(db->Classes[c2].SampleCount);
            while (!db->Classes[c2].Samples[s2].Training);
            // In the other order SetInput would combine the new first image with the previous
            // pair's second one, while the target came from the new SecondClass.
            SetSecondInput(c2, s2);
            SetInput(c1, s1);
            Forward();
            if (NeedsInit()) return false;   // Init refused: its status text stays
            UpdateWeights();
        }
    }
    return true;
}

std::string CNNMetric::DataMismatch() const {
    if (PairMode < 0 || PairMode > 3) return "no metric network item is chosen in \"Metric\"";
    const int n = InputLength();
    const int width = PairMode == 3 ? n : PairSpan(n);
    if (Sizes[0] == width && Sizes[LastLayer] == 1) return "";
    return "it has " + std::to_string(Sizes[0]) + " inputs, the pair layout of " + std::to_string(n) +
           "-value vectors needs " + std::to_string(width);
}

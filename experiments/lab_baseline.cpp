// The classical baselines: training through the registered engine, whether the baseline in
// hand serves the data, and the distances and candidates of an image.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "experiments/lab.h"
#include "facedb/text_format.h"

namespace {

// Ascending by distance, NaN last; equal distances keep their order.
bool Nearer(double a, double b) { return a < b || (!std::isnan(a) && std::isnan(b)); }

}  // namespace

// Trains in two stages: it gathers the pictures and calls the engine using local variables, then
// replaces the members only once a model has come back. Each early exit reports its reason through
// Refuse and returns false, leaving the previous model, its picture list and its kept distances
// usable.
bool Lab::TrainBaseline() {
    const MethodRow& method = Method();
    const std::string refused = std::string("Cannot train ") + method.Text + ": ";
    const BaselineEngine* engine = RegisteredBaselineEngine();
    if (engine == nullptr) {
        Refuse(refused + BaselineUnavailableText());
        return false;
    }
    // The raw table must hold vectors of exactly the database's sample size, because the engine
    // gets bare pixel pointers and takes the dimensions from FaceDB.
    if (FaceDB.ClassCount <= 0 || FaceDB.SampleSize <= 0 || RawImages.VectorLength != FaceDB.SampleSize) {
        Refuse(refused + "no face database is loaded");
        return false;
    }
    BaselinePictures pictures;
    pictures.Width = FaceDB.Width;
    pictures.Height = FaceDB.Height;
    // Runs parallel to pictures.Pixels and pictures.Labels: entry k of all three is the same
    // picture. The distance methods later rely on this order to turn position k back into a class
    // and sample.
    std::vector<TrainedPicture> trained;
    int persons = 0;
    for (int c = 0; c < FaceDB.ClassCount; ++c) {
        const ClassRecord& cls = FaceDB.Classes[c];
        // Classes that are not authorized, or are marked negative, add no pictures, so a baseline
        // can never name them as a match.
        if (!cls.Authorized || cls.Negative) continue;
        const std::size_t before = trained.size();
        for (int s = 0; s < cls.SampleCount; ++s) {
            const SampleRecord& sample = cls.Samples[s];
            const unsigned char* pixels = RawImages.At(c, s);
            if (!sample.Training || pixels == nullptr) continue;
            // Mirrored samples follow the MLP's switch here too, so that setting also changes what
            // a baseline learns.
            if (sample.Mirrored && !MLP.UseMirrorImages) continue;
            pictures.Pixels.push_back(pixels);
            pictures.Labels.push_back(c);
            trained.push_back(TrainedPicture{c, s});
        }
        // A class counts as a person only if at least one of its samples passed the filters.
        if (trained.size() > before) ++persons;
    }
    if (trained.empty()) {
        Refuse(refused + "the split marks no training picture of a taught person");
        return false;
    }

    Status(Format("Training %s on %d pictures of %d persons ...", method.Text, static_cast<int>(trained.size()),
                  persons));
    const long long t0 = Io.CalendarSeconds();
    // The steady clock gives the fractional duration and is unaffected by clock adjustments; the
    // calendar clock gives the whole seconds shown in the status line.
    const auto wall0 = std::chrono::steady_clock::now();
    std::string why;
    std::unique_ptr<BaselineModel> model = engine->Train(method.Baseline, Baseline, pictures, &why);
    if (model == nullptr) {
        // What was trained before stays as it was.
        Refuse(refused + (why.empty() ? std::string("the recogniser failed") : why));
        return false;
    }
    TrainingWallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    TrainingSeconds = static_cast<int>(Io.CalendarSeconds() - t0);

    BaselineModelInHand = std::move(model);
    BaselineTrainedFor = method.Baseline;
    // The method, parameters and picture generation are recorded together with the model;
    // BaselineNotReadyText compares all three with the current state to tell whether the model
    // still applies.
    BaselineTrainedWith = Baseline;
    BaselineTrainedGeneration = RawImages.Generation;
    TrainedPictures = std::move(trained);
    // Distances kept for the previous model mean nothing for the new one, so each slot starts
    // empty and unmarked, and the byte count returns to zero with them.
    KeptDistances.assign(RawImages.SlotCount(), std::vector<double>());
    DistancesKept.assign(RawImages.SlotCount(), 0);
    KeptDistanceBytes = 0;
    BaselineOrder.reserve(TrainedPictures.size());
    Status(Format("Done in %d sec: %s trained on %d pictures of %d persons, %s", TrainingSeconds, method.Text,
                  static_cast<int>(TrainedPictures.size()), persons, BaselineModelInHand->Summary().c_str()));
    // The next selection gives the baseline's verdict.
    ShownImage = nullptr;
    Io.RepaintFaceView();
    return true;
}

// Drops the model along with everything indexed by its picture list. The recorded parameters and
// generation may stay, since they are consulted only while a model is in hand.
void Lab::ForgetBaseline() {
    BaselineModelInHand.reset();
    BaselineTrainedFor = NoBaseline;
    TrainedPictures.clear();
    KeptDistances.clear();
    DistancesKept.clear();
    KeptDistanceBytes = 0;
    ShownImage = nullptr;
}

// An empty result means there is no objection, which includes the case where the selected method
// is not a baseline at all. The checks run from the most basic obstacle to the most specific, so
// only the first one is reported.
std::string Lab::BaselineNotReadyText(const std::string& action) const {
    const MethodRow& method = Method();
    if (!IsBaseline(method)) return "";
    // Stays null only when no engine is registered; the final line then uses the general
    // unavailable text and leaves out the advice to press Learn All, which could not help.
    const char* why = nullptr;
    if (RegisteredBaselineEngine() == nullptr)
        why = nullptr;
    else if (BaselineModelInHand == nullptr || BaselineTrainedFor != method.Baseline)
        why = "it is not trained";
    else if (BaselineTrainedGeneration != RawImages.Generation)
        why = "the pictures changed since it was trained";
    else if (!Baseline.TrainsLike(BaselineTrainedWith, method.Baseline))
        why = "its parameters changed since it was trained";
    else
        return "";
    const std::string cannot = "Cannot " + action + " with " + method.Text + ": ";
    return why == nullptr ? cannot + BaselineUnavailableText() : cannot + why + "; press Learn All";
}

bool Lab::BaselineReadyFor(const std::string& action) {
    const std::string why = BaselineNotReadyText(action);
    if (why.empty()) return true;
    Refuse(why);
    return false;
}

// Expects the generation to have advanced already for this replacement. With a model trained at
// generation 7 and the table now at 8, the model is carried forward to 8; at 9 something else
// changed as well, so the model stays out of date.
void Lab::OutsideImageReplaced(int c) {
    if (RawImages.At(c, 0) == nullptr) return;
    const std::size_t slot = RawImages.SlotIndex(c, 0);
    if (slot < DistancesKept.size() && DistancesKept[slot]) {
        DistancesKept[slot] = 0;
        // Gives back exactly what was added when the slot was kept, since a vector is kept only if
        // it has one double per trained picture.
        KeptDistanceBytes -= KeptDistances[slot].size() * sizeof(double);
    }
    // Only the slot past the database's classes changed: what the baseline learned is intact.
    if (BaselineModelInHand != nullptr && BaselineTrainedGeneration + 1 == RawImages.Generation)
        BaselineTrainedGeneration = RawImages.Generation;
}

// Returns one distance per trained picture, in TrainedPictures order, or null with the reason in
// why if that is given. Use the result before the next call: it may point to the shared scratch
// vector, which is overwritten, or into a table that a later resize can move.
const std::vector<double>* Lab::BaselineDistances(int c, int s, std::string* why) {
    auto fail = [why](const std::string& text) -> const std::vector<double>* {
        if (why) *why = text;
        return nullptr;
    };
    if (BaselineModelInHand == nullptr) return fail("no baseline is trained");
    if (!ValidImage(c, s)) return fail("no such image");
    // The table grows by the outside image's slot after the training; the database's slots keep
    // their numbers.
    const std::size_t slot = RawImages.SlotIndex(c, s);
    if (slot >= DistancesKept.size()) {
        KeptDistances.resize(RawImages.SlotCount());
        DistancesKept.resize(RawImages.SlotCount(), 0);
    }
    if (DistancesKept[slot]) return &KeptDistances[slot];
    // Kept while they take little; beyond the budget each image's are computed again.
    const std::size_t bytes = TrainedPictures.size() * sizeof(double);
    // For example, 1000 trained pictures need 8000 bytes per image where a double takes 8. An
    // image that would exceed the budget goes to the scratch vector, and its slot stays unmarked.
    const bool keep = KeptDistanceBytes + bytes <= BaselineDistanceBudget;
    std::vector<double>& distances = keep ? KeptDistances[slot] : DistanceScratch;
    std::string failure;
    if (!BaselineModelInHand->Distances(RawImages.At(c, s), distances, &failure) ||
        distances.size() != TrainedPictures.size())
        return fail(failure.empty() ? "the recogniser gave no distance for every trained picture" : failure);
    // The slot is marked only after the size check, so a failed computation is never served as a
    // kept result.
    if (keep) {
        DistancesKept[slot] = 1;
        KeptDistanceBytes += bytes;
    }
    return &distances;
}

// Compares pictures directly with each other, so neither the trained list nor the kept distances
// are involved. One invalid reference rejects the whole batch before the model is asked.
bool Lab::BaselinePairDistances(const std::vector<ImagePairRef>& pairs, std::vector<double>& distances,
                                std::string* why) {
    if (BaselineModelInHand == nullptr) {
        if (why) *why = "no baseline is trained";
        return false;
    }
    std::vector<BaselineModel::PicturePair> pictures;
    pictures.reserve(pairs.size());
    for (const ImagePairRef& p : pairs) {
        if (!ValidImage(p.Class1, p.Sample1) || !ValidImage(p.Class2, p.Sample2)) {
            if (why) *why = "no such image";
            return false;
        }
        pictures.emplace_back(RawImages.At(p.Class1, p.Sample1), RawImages.At(p.Class2, p.Sample2));
    }
    return BaselineModelInHand->PairDistances(pictures, distances, why) && distances.size() == pairs.size();
}

// Returns a position in TrainedPictures, not a class number, or -1 if the distances fail or no
// other picture remains.
int Lab::NearestBaselinePicture(int c, int s) {
    const std::vector<double>* distances = BaselineDistances(c, s);
    if (distances == nullptr) return -1;
    int best = -1;
    for (std::size_t k = 0; k < distances->size(); ++k) {
        // A trained picture would otherwise be compared with itself, so it is left out of its own
        // search.
        if (TrainedPictures[k].Class == c && TrainedPictures[k].Sample == s) continue;
        if (best < 0 || Nearer((*distances)[k], (*distances)[static_cast<std::size_t>(best)]))
            best = static_cast<int>(k);
    }
    return best;
}

// Fills CandidateList from nearest to farthest and returns the number of entries, 0 on failure.
// Unlike NearestBaselinePicture, it keeps the image itself in the list if it was trained on.
int Lab::FillBaselineCandidates(int c, int s) {
    const std::vector<double>* distances = BaselineDistances(c, s);
    if (distances == nullptr) return 0;
    // Ordered by the distances themselves: two distances that round to one float keep the
    // order OpenCV's own comparison gives them, and the run's sort of the floats, which keeps
    // equal values in list order, leaves it so.
    const int n = static_cast<int>(distances->size());
    MakeCandidateRoom(distances->size() + 1);
    BaselineOrder.resize(static_cast<std::size_t>(n));
    // Positions are sorted instead of the distances, which may be the kept copy and must stay in
    // TrainedPictures order.
    for (int k = 0; k < n; ++k) BaselineOrder[static_cast<std::size_t>(k)] = k;
    std::stable_sort(BaselineOrder.begin(), BaselineOrder.end(), [distances](int a, int b) {
        return Nearer((*distances)[static_cast<std::size_t>(a)], (*distances)[static_cast<std::size_t>(b)]);
    });
    const double threshold = Baseline.Threshold;
    for (int k = 0; k < n; ++k) {
        const int index = BaselineOrder[static_cast<std::size_t>(k)];
        const double d = (*distances)[static_cast<std::size_t>(index)];
        const TrainedPicture& picture = TrainedPictures[static_cast<std::size_t>(index)];
        // A double beyond the float range, such as 1e39, becomes infinity explicitly, because
        // converting it directly is undefined. NaN fails the comparison and passes through the
        // cast as NaN.
        const float value = d > std::numeric_limits<float>::max() ? std::numeric_limits<float>::infinity()
                                                                  : static_cast<float>(d);
        // The flag is decided on the unrounded double and the limit is exclusive: with a threshold
        // of 50, 49.9 gives 0 while 50 gives 1. NaN also gives 1.
        CandidateList[k] = Candidate{value, picture.Class, picture.Sample, static_cast<unsigned char>(d < threshold ? 0 : 1)};
    }
    return n;
}

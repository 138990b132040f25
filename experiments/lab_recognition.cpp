// Recognition runs: the candidates of every image of a tree node, its counting, and the
// results listed under "match".
#include "experiments/lab.h"

#include <algorithm>
#include <cstdint>

#include "experiments/run_scores.h"
#include "facedb/text_format.h"

// Ranks the candidates for each image of the selected tree node, counts the outcomes and, with
// Shift held, lists them under "match". RecognizeSelection prepares components and networks,
// resets the counters and passes images to RecognizeImage, which fills and sorts the shared
// CandidateList before counting; ListResult then reads that same list, so it must run before the
// next image. Smaller values are better throughout: distances are stored as they are and
// classifier outputs negated, so one ascending sort serves both kinds of method.
int Lab::CompareCandidates(const Candidate& a, const Candidate& b) {
    const float d = a.Value - b.Value;
    if (d > 0.0f) return 1;
    if (d < 0.0f) return -1;
    return 0;
}

std::string Lab::MethodLabel() const {
    std::string label = Method().Label;
    if (const std::size_t at = label.find("%s"); at != std::string::npos) {
        const MetricRow* metric = FindMetric(MetricIndex);
        label.replace(at, 2, metric != nullptr ? metric->Text : "");
    }
    return label;
}

CMLP* Lab::RecognitionNetwork() {
    const std::vector<NetworkRole> roles = MethodNetworks(Method(), MetricIndex);
    if (roles.empty() || roles.back() == RoleRecirculation) return nullptr;
    return &NetworkOf(roles.back());
}

float Lab::MetricDistance(int c1, int s1, int c2, int s2) {
    const float* x = NetInput.At(c1, s1);
    const float* y = NetInput.At(c2, s2);
    if (x == nullptr || y == nullptr) return 0.0f;
    const MetricRow* metric = FindMetric(MetricIndex);
    if (metric == nullptr) return 0.0f;
    if (metric->Kind == MetricKind::Network) {
        // A metric network that is not ready for these components gives 0 rather than
        // initialising itself in the middle of a run; the runs refuse before asking it.
        if (!NotReadyText(NNMetric, "measure distances").empty()) return 0.0f;
        NNMetric.SetSecondInput(c2, s2);
        NNMetric.SetInput(c1, s1);
        NNMetric.Forward();
        return -NNMetric.Outputs[NNMetric.LastLayer][0];
    }
    return metric->Distance(x, y, NetInput.VectorLength, L0Threshold);
}

void Lab::MakeCandidateRoom(std::size_t n) {
    if (CandidateList.size() < n) {
        CandidateList.resize(n);
        SortKeys.resize(n);
        SortOrder[0].resize(n);
        SortOrder[1].resize(n);
        SortScratch.resize(n);
    }
    if (Records.capacity() < n) Records.reserve(n);
}

void Lab::SortCandidates(int n) {
    // Ascending by value, with equal values in list order (the lower class and sample first)
    // and NaN last. Each value becomes an unsigned key that orders like the value; a stable
    // radix sort on its four bytes sorts the list without a comparison that the processor
    // would mispredict, and without allocating.
    for (int k = 0; k < n; ++k) {
        SortKeys[k] = CandidateKey(CandidateList[k].Value);
        SortOrder[0][k] = static_cast<std::uint32_t>(k);
    }
    int from = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        int count[257] = {};
        for (int k = 0; k < n; ++k) ++count[((SortKeys[SortOrder[from][k]] >> shift) & 0xFFu) + 1];
        for (int b = 0; b < 256; ++b) count[b + 1] += count[b];
        for (int k = 0; k < n; ++k) {
            const std::uint32_t index = SortOrder[from][k];
            SortOrder[1 - from][count[(SortKeys[index] >> shift) & 0xFFu]++] = index;
        }
        from = 1 - from;
    }
    for (int k = 0; k < n; ++k) SortScratch[k] = CandidateList[SortOrder[from][k]];
    std::copy(SortScratch.begin(), SortScratch.begin() + n, CandidateList.begin());
}

int Lab::BestCandidate(int n, bool images, int c, int s) const {
    // The stable sort puts first the first entry of the smallest key. With a method of images,
    // the image itself sorted first is passed over for the entry after it, which is then the
    // first of the smallest keys among the others; so is the first entry when the image itself
    // does not sort first. So: min over k of (key, k), the image itself out of the running.
    std::uint64_t least = ~std::uint64_t{0};
    for (int k = 0; k < n; ++k) {
        const Candidate& e = CandidateList[k];
        const bool itself = images && e.Class == c && e.Sample == s;
        const std::uint64_t entry = itself ? ~std::uint64_t{0} : std::uint64_t{CandidateKey(e.Value)} << 32 | static_cast<std::uint32_t>(k);
        least = std::min(least, entry);
    }
    return least == ~std::uint64_t{0} ? n : static_cast<int>(least & 0xFFFFFFFFu);
}

void Lab::RecognizeImage(int c, int s, bool trainingOnly) {
    if (!ValidImage(c, s)) return;
    const SampleRecord& image = FaceDB.Classes[c].Samples[s];
    if (!image.Training && image.Mirrored) return;

    // Without a ready network (the runs refuse before they start) the image is left out.
    const CMLP* net = RunInProgress ? nullptr : RecognitionNetwork();
    if ((net != nullptr && !NotReadyText(*net, "recognize").empty()) ||
        (!RunInProgress && !BaselineNotReadyText("").empty())) {
        CandidateCount = 0;
        return;
    }
    // Every image (or class) may be a candidate; the records take one more, the outside image.
    MakeCandidateRoom(static_cast<std::size_t>(std::max(FaceDB.ImageCount, FaceDB.ClassCount)) + 1);
    const MethodRow& method = Method();
    Distances.Forget();
    const int n = method.FillCandidates(*this, c, s, trainingOnly);
    CandidateCount = n;
    KeepComparisons(*this, c, s, n);

    const bool images = ComparesImages(method);
    int best = 0, ownFirst = -1, otherFirst = -1;
    // Inside a run that lists nothing the method may have left its entries in the run's row.
    const bool inRow = Distances.Served(c, s) && !CandidateListWanted();
    if (RunInProgress && !ReportToTree) {
        // Counting needs the best entry alone; sorting every list would cost more than the
        // distances. The run sorts the last list when it ends.
        best = Distances.Served(c, s) ? FirstOfSmallest(Distances.ServedRow(), n, Distances.ServedSelf())
                                      : BestCandidate(n, images, c, s);
        CandidatesUnsorted = true;
        CandidatesInRow = inRow;
    } else {
        SortCandidates(n);
        CandidatesUnsorted = CandidatesInRow = false;
        if (images && n > 0 && CandidateList[0].Class == c && CandidateList[0].Sample == s) best = 1;
        for (int k = best; k < n && (ownFirst < 0 || otherFirst < 0); ++k) {
            if (CandidateList[k].Class == c) {
                if (ownFirst < 0) ownFirst = k;
            } else if (otherFirst < 0) {
                otherFirst = k;
            }
        }
    }
    const ClassRecord& cls = FaceDB.Classes[c];
    if (cls.Negative) return;
    if (best >= n) {
        ++NoCandidateCount;
        return;
    }

    const Candidate b = inRow ? RowEntry(best) : CandidateList[best];
    ++TestedCount;
    if (cls.Authorized) ++AuthorizedTestedCount;
    if (b.Rejected) ++RejectedCount;
    if (cls.Authorized && b.Class != c) {
        if (b.Rejected)
            ++MisclassifiedRejectedCount;
        else
            ++MisclassifiedCount;
    }
    if (cls.Authorized && b.Rejected) ++AuthorizedRejectedCount;
    if (!cls.Authorized && !b.Rejected) ++UnauthorizedAcceptedCount;
    if (Records.size() < Records.capacity()) {
        RecognitionRecord r;
        r.Class = c;
        r.Sample = s;
        r.Winner = b.Class;
        r.WinnerSample = b.Sample;
        r.Rejected = b.Rejected != 0;
        r.Authorized = cls.Authorized != 0;
        r.Classifier = !images;
        if (r.Classifier) {
            r.MaxResponse = -b.Value;
            r.Uncertainty = MLP.Uncertainty;
        } else {
            r.Distance = b.Value;
        }
        Records.push_back(r);
    }

    if (ReportToTree)
        ListResult(c, s, best, ownFirst, otherFirst);
    else
        LastResultNode = nullptr;
}

// Adds one entry under "match" for the image just recognised, with its winner, the nearest
// candidates overall and those of its own class. The match node must exist, and CandidateList must
// still be this image's.
void Lab::ListResult(int c, int s, int best, int ownFirst, int otherFirst) {
    auto className = [this](int i) { return std::string(FaceDB.Classes[i].Name); };
    auto sampleName = [this](int i, int j) { return std::string(FaceDB.Classes[i].Samples[j].Name); };
    auto training = [this](int i, int j) { return FaceDB.Classes[i].Samples[j].Training != 0; };
    const Candidate& b = CandidateList[best];

    std::string prefix;
    if (b.Class == c)
        prefix = b.Rejected ? "# " : "";
    else
        prefix = b.Rejected ? "#! " : "! ";
    std::string margin = " n/a";
    // The margin is positive when the own class is nearer: own 0.2 and other 0.5 give +0.3000. It
    // stays "n/a" when either side has no candidate.
    if (ownFirst >= 0 && otherFirst >= 0)
        margin = Format("%+6.4f", static_cast<double>(CandidateList[otherFirst].Value - CandidateList[ownFirst].Value));
    std::string text = prefix + className(c) + "/" + sampleName(c, s) + " ~ " + className(b.Class) + "/" +
                       sampleName(b.Class, b.Sample) + Format(" = %6.4f / ", static_cast<double>(b.Value)) + margin;
    if (training(c, s)) text += " *";
    FaceTreeNode* imageNode = Tree.Add(Tree.MatchNode, text, -1);

    // Class nodes carry the class number and their children the sample number, while text nodes
    // carry -1; RecognizeSelection tells them apart by this when one is selected.
    FaceTreeNode* classNode = Tree.Add(imageNode, className(c), c);
    Tree.Add(classNode, sampleName(c, s), s);

    FaceTreeNode* all = Tree.Add(imageNode, "best from all", -1);
    // The limit is on positions in the list, so when the image itself is among the first ten, nine
    // others are shown.
    for (int k = 0; k < 10 && k < CandidateCount; ++k) {
        const Candidate& e = CandidateList[k];
        if (e.Class == c && e.Sample == s) continue;
        std::string entry = e.Class != c ? "!" : "";
        entry += className(e.Class) + "/" + sampleName(e.Class, e.Sample) + Format(" = %6.4f", static_cast<double>(e.Value));
        if (training(e.Class, e.Sample)) entry += " *";
        FaceTreeNode* node = Tree.Add(all, entry, e.Class);
        Tree.Add(node, sampleName(e.Class, e.Sample), e.Sample);
    }

    FaceTreeNode* own = Tree.Add(imageNode, "best from " + className(c), c);
    // Unlike the list above, this one has no limit of ten.
    for (int k = 0; k < CandidateCount; ++k) {
        const Candidate& e = CandidateList[k];
        if (e.Class != c || e.Sample == s) continue;
        std::string entry = sampleName(c, e.Sample) + Format(" = %6.4f", static_cast<double>(e.Value));
        if (training(c, e.Sample)) entry += " *";
        Tree.Add(own, entry, e.Sample);
    }
    if (!own->HasChildren()) Tree.Delete(own);
    LastResultNode = imageNode;
}

// Tells whether ComputeMainComponents may be tried, without computing or reporting a refusal. A
// network never initialised counts as computable, since the computation initialises it, unless an
// earlier Init was refused.
bool Lab::ComponentsComputable() const {
    const CClassSet<float>* source = ChosenInput();
    if (source == nullptr || source->Empty) return false;
    if (!NPCA.Ready) return NPCA.Refusal.empty();
    return NPCA.Inputs == source && NotReadyText(NPCA, "").empty();
}

bool Lab::RecognizeSelection(bool trainingOnly) {
    FaceTreeNode* node = Tree.Selected();
    if (node == nullptr) return true;
    // Everything the method reads must be ready before anything changes. A method without
    // NPCA needs no components; they are still refreshed when they can be.
    if (!Method().TrainsNpca) {
        if (ComponentsPending && ComponentsComputable()) ComputeMainComponents();
    } else if (!ComputeMainComponents()) {
        return false;
    }
    if (CMLP* net = RecognitionNetwork(); net != nullptr && !ReadyFor(*net, "recognize")) return false;
    if (const std::string why = BaselineNotReadyText("recognize"); !why.empty()) {
        Refuse(why);
        return false;
    }

    ReportToTree = Io.ShiftHeld();
    LastResultNode = nullptr;
    ++Tree.TreeUpdating;
    Tree.BeginUpdate();
    if (Tree.MatchNode == nullptr) Tree.MatchNode = Tree.Add(nullptr, "match", -1);
    TestedCount = AuthorizedTestedCount = MisclassifiedCount = RejectedCount = 0;
    AuthorizedRejectedCount = MisclassifiedRejectedCount = UnauthorizedAcceptedCount = 0;
    NoCandidateCount = 0;
    Records.clear();
    MakeCandidateRoom(static_cast<std::size_t>(std::max(FaceDB.ImageCount, FaceDB.ClassCount)) + 1);
    const std::string label = MethodLabel();
    Status("Recognizing...   " + label);

    const int classCount = FaceDB.ClassCount;
    // The node decides the images, in ascending class and sample order; every image goes
    // through RecognizeImage, which skips what it must (mirrored test images) by itself.
    std::vector<ImageRef> images;
    bool progress = true;
    auto each = [&](auto wanted) {
        for (int c = 0; c < classCount; ++c)
            for (int s = 0; s < FaceDB.Classes[c].SampleCount; ++s)
                if (wanted(c, s)) images.push_back(ImageRef{c, s});
    };
    const int data = node->Data;
    if (data != -1 && node->HasChildren()) {
        if (data >= 0 && data < classCount) {
            each([data](int c, int) { return c == data; });
        } else if (data == classCount && UnknownLoaded) {
            // The node "unknown": the outside image is its class's one image.
            images.push_back(ImageRef{data, 0});
        }
    } else if (data != -1) {
        images.push_back(ImageRef{CurrentClass, CurrentSample});
        progress = false;
    } else if (node == Tree.AllNode) {
        each([](int, int) { return true; });
    } else if (node == Tree.TrainingNode) {
        each([this](int c, int s) { return FaceDB.Classes[c].Samples[s].Training && FaceDB.Classes[c].Authorized; });
    } else if (node == Tree.TestNode) {
        each([this](int c, int s) { return !FaceDB.Classes[c].Samples[s].Training; });
    }
    BeginRecognitionRun(images, trainingOnly);
    const int total = static_cast<int>(images.size());
    for (int k = 0; k < total; ++k) {
        RecognizeImage(images[k].Class, images[k].Sample, trainingOnly);
        if (progress) Io.BatchProgress(k + 1, total);
    }
    EndRecognitionRun();

    --Tree.TreeUpdating;
    Tree.EndUpdate();
    if (LastResultNode != nullptr) {
        Io.ExpandTreeNode(Tree.MatchNode);
        Tree.Select(LastResultNode);
    }
    Io.RepaintTree();
    std::string summary = RecognitionSummary(label, Counts());
    if (NoCandidateCount > 0) summary += Format("; %d not recognized (no candidate left)", NoCandidateCount);
    LastSummary = summary;
    Status(summary);
    if (RecognitionRunDone) RecognitionRunDone();
    return true;
}

void Lab::BeginRecognitionRun(const std::vector<ImageRef>& images, bool trainingOnly) {
    RunInProgress = true;
    CandidatesUnsorted = CandidatesInRow = false;
    BeginKeepingScores(*this, images.size());
    // A method of images on the main components measures them by the chosen metric.
    const MethodRow& method = Method();
    const MetricRow* metric = FindMetric(MetricIndex);
    if (method.Candidates != CandidateKind::Images || !method.TrainsNpca || metric == nullptr ||
        metric->BlockDistances == nullptr)
        return;
    // The probes are the images RecognizeImage compares: loaded, and not mirrored test images.
    std::vector<ImageRef> probes;
    probes.reserve(images.size());
    for (const ImageRef& image : images) {
        if (!ValidImage(image.Class, image.Sample)) continue;
        const SampleRecord& sample = FaceDB.Classes[image.Class].Samples[image.Sample];
        if (!sample.Training && sample.Mirrored) continue;
        probes.push_back(image);
    }
    Distances.Begin(NetInput, FaceDB, *metric, L0Threshold, trainingOnly, std::move(probes));
}

Candidate Lab::RowEntry(int k) const {
    const ImageRef& image = Distances.Candidates()[static_cast<std::size_t>(k)];
    return Candidate{Distances.ServedRow()[k], image.Class, image.Sample, 0};
}

void Lab::EndRecognitionRun() {
    // The last image's list, as RecognizeImage alone would have left it.
    if (CandidatesInRow)
        for (int k = 0; k < CandidateCount; ++k) CandidateList[k] = RowEntry(k);
    if (CandidatesUnsorted) SortCandidates(CandidateCount);
    CandidatesUnsorted = CandidatesInRow = false;
    Distances.End();
    Kept.End();
    RunInProgress = false;
}

// Empties "match" but keeps the node itself for the next run; counts and records stay.
// LastResultNode is reset because it may point to one of the deleted children.
void Lab::ClearButtonClick() {
    ++Tree.TreeUpdating;
    Tree.BeginUpdate();
    if (Tree.MatchNode != nullptr) Tree.DeleteChildren(Tree.MatchNode);
    LastResultNode = nullptr;
    --Tree.TreeUpdating;
    Tree.EndUpdate();
}

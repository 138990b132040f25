// The Lab's set-up and hooks, and whether a network is ready for the data. The commands
// live in the lab_*.cpp files beside it, one family each (see lab.h).
#include "experiments/lab.h"

#include "facedb/granted_cpus.h"

Lab::Lab(LabIo& io) : Io(io), FaceDB(&RawImages), NetInput(100), CurrentNet(&NPCA) {
    TheFaceDB = &FaceDB;
    MLP.Inputs = &NetInput;
    NNMetric.Inputs = &NetInput;
    FaceDB.StatusHook = [this](const std::string& text) { Io.SetImageStatus(text); };
    WireNetworkHooks(NPCA);
    WireNetworkHooks(MLP);
    WireNetworkHooks(NNMetric);
    // A process granted a single CPU trains on one thread.
    SetTrainingThreads(GrantedCpus() >= 2 ? 2 : 1);
    AppTitle = Io.Title();
}

// Clamps to one or two: 8 gives 2, and 0 or a negative number gives 1. The three networks must
// stay equal, because TrainingThreads reads NPCA's value alone.
void Lab::SetTrainingThreads(int threads) {
    const int n = threads >= 2 ? 2 : 1;
    NPCA.Threads = n;
    MLP.Threads = n;
    NNMetric.Threads = n;
}

Lab::~Lab() {
    // The global is cleared only while it still points at this database, so a pointer since set to
    // another one survives.
    if (TheFaceDB == &FaceDB) TheFaceDB = nullptr;
}

void Lab::WireNetworkHooks(CMLP& net) {
    net.StatusHook = [this](const std::string& text) { Status(text); };
    // AppTitle is read when the hook runs, not when it is wired, so the constructor may fill it
    // after wiring.
    net.TitleHook = [this](const std::string& text) { Io.SetTitle(text + " - " + AppTitle); };
    net.TrainingProgressHook = [this](int n, int loops) { Io.LearningLoopStarted(n, loops); };
    net.StopHook = [this] { return Io.StopRequested(); };
}

RecognitionCounts Lab::Counts() const {
    RecognitionCounts k;
    k.Tested = TestedCount;
    k.AuthorizedTested = AuthorizedTestedCount;
    k.Misclassified = MisclassifiedCount;
    k.Rejected = RejectedCount;
    k.AuthorizedRejected = AuthorizedRejectedCount;
    k.MisclassifiedRejected = MisclassifiedRejectedCount;
    k.UnauthorizedAccepted = UnauthorizedAcceptedCount;
    return k;
}

bool Lab::ValidImage(int c, int s) const {
    if (c < 0 || s < 0) return false;
    // The upper bound on c is tested before Classes is indexed; c == ClassCount falls through to
    // the outside image, which has sample 0 alone.
    if (c < FaceDB.ClassCount) return s < FaceDB.Classes[c].SampleCount && RawImages.At(c, s) != nullptr;
    return UnknownLoaded && c == FaceDB.ClassCount && s == 0 && RawImages.At(c, s) != nullptr;
}

// The first cause that applies is the one named, and DataMismatch is asked only of a ready network
// whose layer count agrees. With LastLayer 2 and LayerCount 4 the text says it has 3 layers and
// the panel asks for 4.
std::string Lab::NotReadyText(const CMLP& net, const std::string& action) const {
    std::string why;
    if (!net.Ready && !net.Refusal.empty())
        why = "its initialization was refused (" + net.Refusal + ")";
    else if (!net.Ready)
        why = "it is not initialized";
    else if (net.NeedsInit())
        why = "it has " + std::to_string(net.LastLayer + 1) + " layers, the panel asks for " +
              std::to_string(net.LayerCount);
    else
        why = net.DataMismatch();
    if (why.empty()) return "";
    return "Cannot " + action + " with " + net.NetName + ": " + why + "; press Init NN";
}

bool Lab::ReadyFor(CMLP& net, const std::string& action) {
    // Pending components are refreshed before the readiness check, and only for a network that
    // reads NetInput. A failure there has already been shown and counted, so returning without
    // Refuse avoids counting it twice.
    if (net.Inputs == &NetInput && ComponentsPending && !ComputeMainComponents()) return false;
    const std::string why = NotReadyText(net, action);
    if (why.empty()) return true;
    Refuse(why);
    return false;
}

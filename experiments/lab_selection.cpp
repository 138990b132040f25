// The selected image: the tree's selection, the verdict on it, and the views that follow the
// weights.
#include "experiments/lab.h"

#include <filesystem>

#include "facedb/text_format.h"

bool Lab::IsClassNode(const FaceTreeNode* node) {
    return node != nullptr && node->HasChildren() && !node->FirstChild()->HasChildren();
}

void Lab::FaceTreeChange(FaceTreeNode* node) {
    if (node == nullptr || node->Data == -1 || Tree.TreeUpdating > 0) return;
    int c = CurrentClass, s = CurrentSample;
    if (node->HasChildren()) {
        if (!node->FirstChild()->HasChildren()) {
            c = node->Data;
            s = node->FirstChild()->Data;
        }
    } else if (node->Parent != nullptr) {
        c = node->Parent->Data;
        s = node->Data;
    }
    if (!ValidImage(c, s)) return;
    CurrentClass = c;
    CurrentSample = s;
    CurrentImage = RawImages.Vectors[c][s];
    if (CurrentImage == ShownImage) return;

    if (IsBaseline(Method())) {
        BaselineVerdict(c, s);
        return;
    }
    // The verdict's network must be ready: the classifier's, or with a method of nearest
    // images (no verdict) the network in use. After a refusal Init NN makes the image recognised again
    // when it is next selected.
    const bool classifier = RanksClasses(Method());
    if (!ReadyFor(classifier ? MLP : *CurrentNet, "recognize")) {
        // The image itself is still shown; the views of a network draw only what it computed
        // for this very image, so nothing stale appears beside it.
        Io.RepaintFaceView();
        return;
    }
    // The network in use runs for the views when it is ready for the data.
    RunSelection();

    if (classifier) {
        // The verdict is the classifier's: run it on this image when it is not the network in use.
        if (CurrentNet != &MLP) {
            MLP.SetInput(c, s);
            MLP.Forward();
            MLP.Decide();
        }
        const int classCount = FaceDB.ClassCount;
        const float* out = MLP.Outputs[MLP.LastLayer];
        OutputWinner = 0;
        for (int i = 1; i < classCount; ++i)
            if (out[i] > out[OutputWinner]) OutputWinner = i;
        const char* winnerName = FaceDB.Classes[OutputWinner].Name;
        const double response = static_cast<double>(out[OutputWinner]);
        if (c == classCount) {
            Status(Format("Unknown sample recognized as %s, max response %4.2f, %s", winnerName, response,
                          MLP.Rejected ? "REJECTED" : "ACCEPTED"));
        } else {
            Status(Format("Sample %s/%s recognized as %s, maximum response %4.2f, %s, %s, uncertainty = %4.2f",
                          FaceDB.Classes[c].Name, FaceDB.Classes[c].Samples[s].Name, winnerName, response,
                          OutputWinner == c ? "CORRECT" : "WRONG", MLP.Rejected ? "REJECTED" : "ACCEPTED",
                          static_cast<double>(MLP.Uncertainty)));
        }
    }
    Io.RepaintFaceView();
    ShownImage = CurrentImage;
}

void Lab::BaselineVerdict(int c, int s) {
    if (!BaselineReadyFor("recognize")) {
        Io.RepaintFaceView();
        return;
    }
    // The network in use still runs for the views, when it can.
    RunSelection();
    const MethodRow& method = Method();
    const ClassRecord& cls = FaceDB.Classes[c];
    const std::string sample = std::string(cls.Name) + "/" + cls.Samples[s].Name;
    std::string why;
    const int nearest = NearestBaselinePicture(c, s);
    const std::vector<double>* distances = BaselineDistances(c, s, &why);
    if (distances == nullptr || nearest < 0) {
        Refuse(std::string("Cannot recognize ") + (c == FaceDB.ClassCount ? "the outside image" : sample) + " with " +
               method.Text + ": " + (distances == nullptr ? why : "no training picture but itself to compare with"));
        Io.RepaintFaceView();
        return;
    }
    const TrainedPicture& picture = BaselineTrainedPictures()[static_cast<std::size_t>(nearest)];
    const double distance = (*distances)[static_cast<std::size_t>(nearest)];
    const ClassRecord& winner = FaceDB.Classes[picture.Class];
    OutputWinner = picture.Class;
    const char* decision = distance < Baseline.Threshold ? "ACCEPTED" : "REJECTED";
    if (c == FaceDB.ClassCount)
        Status(Format("Unknown sample recognized as %s (nearest %s/%s), distance %.2f, %s", winner.Name, winner.Name,
                      winner.Samples[picture.Sample].Name, distance, decision));
    else
        Status(Format("Sample %s recognized as %s (nearest %s/%s), distance %.2f, %s, %s", sample.c_str(), winner.Name,
                      winner.Name, winner.Samples[picture.Sample].Name, distance,
                      picture.Class == c ? "CORRECT" : "WRONG", decision));
    Io.RepaintFaceView();
    ShownImage = CurrentImage;
}

bool Lab::RunSelection() {
    if (CurrentImage == nullptr || !ValidImage(CurrentClass, CurrentSample)) return false;
    if ((CurrentNet->Inputs == &NetInput && ComponentsPending) || !NotReadyText(*CurrentNet, "recognize").empty())
        return false;
    CurrentNet->SetInput(CurrentClass, CurrentSample);
    CurrentNet->Forward();
    CurrentNet->Backward();
    CurrentNet->Decide();
    OutputWinner = CurrentNet->Winner;
    return true;
}

void Lab::ForgetOutputs(CMLP& net) {
    net.CurClass = -1;
    net.CurSample = -1;
}

void Lab::ForgetAllOutputs() {
    for (CMLP* net : {static_cast<CMLP*>(&NPCA), static_cast<CMLP*>(&MLP), static_cast<CMLP*>(&NNMetric)})
        ForgetOutputs(*net);
    ShownImage = nullptr;
    RedrawAll = true;
    Io.RepaintFaceView();
}

void Lab::RedrawFaceView() {
    for (CMLP* net : {static_cast<CMLP*>(&NPCA), static_cast<CMLP*>(&MLP), static_cast<CMLP*>(&NNMetric)})
        if (net != CurrentNet) ForgetOutputs(*net);
    // Without a selection the last image learned stays in the network in use, with outputs
    // of the weights before its last update.
    if (!RunSelection()) ForgetOutputs(*CurrentNet);
    ShownImage = nullptr;
    RedrawAll = true;
    Io.RepaintFaceView();
}

std::string Lab::MetricF2Click() {
    if (CurrentImage == nullptr) return "";
    NNMetric.SetSecondInput(CurrentClass, CurrentSample);
    // Its output was for the pair before.
    ForgetOutputs(NNMetric);
    RedrawAll = true;
    Io.RepaintFaceView();
    // The outside image's sample name is its whole path: its file name is what tells it.
    const std::string sample = FaceDB.Classes[CurrentClass].Samples[CurrentSample].Name;
    const std::string shown =
        CurrentClass == FaceDB.ClassCount ? std::filesystem::path(sample).filename().string() : sample;
    return std::string(FaceDB.Classes[CurrentClass].Name) + "/" + shown;
}

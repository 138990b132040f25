// Saving and loading the trained networks of the current method.
#include <string>
#include <vector>

#include "experiments/lab.h"

namespace {

// Net is borrowed from the Lab and not owned here, so a list of members must not outlive the lab
// it was made from.
struct Member {
    CMLP* Net;
    NetworkRole Role;
};

}  // namespace

// Saving stores this record in the file and loading compares the stored one with a fresh one, so a
// field set here takes part in both.
NetworkFileContext Lab::NetworkContext() const {
    NetworkFileContext c;
    c.MethodIndex = MethodIndex;
    c.MetricIndex = MetricIndex;
    c.Input = LastInputSettings;
    // The copied settings are those of the vectors last computed; the type is then replaced by the
    // index that ChosenInput also goes by.
    c.Input.InputType = Input.InputTypeIndex;
    c.DbKind = FaceDB.ImageType;
    c.ScaleShift = FaceDB.ScaleShift;
    c.Width = FaceDB.Width;
    c.Height = FaceDB.Height;
    c.ClassCount = FaceDB.ClassCount;
    return c;
}

// The networks the current method recognises with, in the order they are trained.
static std::vector<Member> MethodMembers(Lab& lab) {
    std::vector<Member> members;
    for (NetworkRole role : MethodNetworks(lab.Method(), lab.MetricIndex))
        members.push_back({&lab.NetworkOf(role), role});
    return members;
}

// Every check comes before SaveNetworkFile, the one step given the path, so a refusal by these
// checks writes nothing. The optional why is filled only on refusal.
bool Lab::SaveNetworks(const std::string& path, std::string* why) {
    auto refuse = [&](const std::string& text) {
        Status(text);
        if (why) *why = text;
        return false;
    };
    if (FaceDB.ClassCount <= 0) return refuse("Cannot save network: no database is loaded");
    NetworkFile file;
    file.Context = NetworkContext();
    const std::vector<Member> members = MethodMembers(*this);
    if (members.empty()) return refuse(std::string("Cannot save network: the method \"") + Method().Text + "\" trains none");
    for (const Member& m : members) {
        if (m.Net->NeedsInit())
            return refuse(std::string("Cannot save network: ") + NetworkRoleName(m.Role) +
                          " is not initialized, press Init NN");
        // The one number kept beside the weights depends on the role: the hidden count for NPCA,
        // the pair mode for NNMetric, 0 for the classifier. LoadNetworks checks it and puts it
        // back into the same field.
        const int extra = m.Role == RoleRecirculation ? NPCA.HiddenCount : m.Role == RoleMetric ? NNMetric.PairMode : 0;
        file.Networks.push_back(SavedNetwork::From(*m.Net, m.Role, extra));
    }
    std::string error;
    if (!SaveNetworkFile(path, file, &error)) return refuse("Cannot save network: " + error);
    Status("Saved network to \"" + path + "\"");
    return true;
}

// Works in two phases: everything is read and checked first, and only then are networks
// overwritten. A refused file therefore leaves the current networks as they were, and a new check
// belongs before the second phase.
bool Lab::LoadNetworks(const std::string& path, std::string* whyNot) {
    auto refuse = [&](const std::string& why) {
        const std::string text = "Cannot load network \"" + path + "\": " + why;
        Status(text);
        if (whyNot) *whyNot = text;
        return false;
    };
    NetworkFile file;
    std::string error;
    if (!ReadNetworkFile(path, file, &error)) return refuse(error);
    if (FaceDB.ClassCount <= 0) return refuse("no database is loaded");
    const std::string mismatch = NetworkFileMismatch(file.Context, NetworkContext());
    if (!mismatch.empty()) return refuse(mismatch);

    // Every network the method needs, each of the width it will be fed.
    const std::vector<Member> needed = MethodMembers(*this);
    // These point into file.Networks, which must not change size until the last loop is done.
    std::vector<const SavedNetwork*> chosen;
    for (const Member& m : needed) {
        const SavedNetwork* found = nullptr;
        // There is no early exit, so if a role occurs twice the later entry is taken.
        for (const SavedNetwork& n : file.Networks)
            if (n.Role == m.Role) found = &n;
        if (found == nullptr) return refuse(std::string("it holds no ") + NetworkRoleName(m.Role));
        chosen.push_back(found);
    }
    const CClassSet<float>* input = ChosenInput();
    const int inputLength = input != nullptr ? input->VectorLength : 0;
    // The classifier and the metric network are checked against the NPCA they will work with: the
    // one from the file if the method needs one, otherwise the current one. Hence this is settled
    // before the checking loop.
    int components = NPCA.HiddenCount;
    for (const SavedNetwork* n : chosen)
        if (n->Role == RoleRecirculation) components = n->Sizes[1];
    for (const SavedNetwork* n : chosen) {
        const int last = n->Sizes[n->LayerCount - 1];
        std::string why;
        if (n->Role == RoleRecirculation) {
            // With inputs of 400 and 50 components, only 400-50-400 with an extra of 50 passes.
            if (n->LayerCount != 3 || n->Sizes[0] != inputLength || last != inputLength || n->Extra != n->Sizes[1])
                why = "NPCA " + std::to_string(n->Sizes[0]) + "-" + std::to_string(n->Sizes[1]) + "-" +
                      std::to_string(last) + " does not fit inputs of " + std::to_string(inputLength);
        } else if (n->Role == RoleClassifier) {
            const int width = Method().TrainsNpca ? components : inputLength;
            if (n->Sizes[0] != width || last != FaceDB.ClassCount)
                why = "MLP " + std::to_string(n->Sizes[0]) + " inputs and " + std::to_string(last) +
                      " outputs, " + std::to_string(width) + " and " + std::to_string(FaceDB.ClassCount) + " needed";
        } else {
            // With 50 components, pair mode 3 needs 50 inputs, mode 0 needs 100, and modes 1 and 2
            // need 150. Other modes also get a width here, but the range test below refuses them.
            const int width = n->Extra == 3 ? components : n->Extra == 0 ? 2 * components : 3 * components;
            if (n->Extra < 0 || n->Extra > 3 || n->Sizes[0] != width || last != 1)
                why = "NNMetric does not fit " + std::to_string(components) + " main components";
        }
        if (!why.empty()) return refuse(why);
    }

    for (const SavedNetwork* n : chosen) {
        if (n->Role == RoleRecirculation) {
            n->Into(NPCA);
            NPCA.HiddenCount = n->Extra;
            // ComputeMainComponents returns at once unless this is set.
            ComponentsPending = true;
        } else if (n->Role == RoleClassifier) {
            n->Into(MLP);
            // Read after Into, so that the limit is the last index of the loaded layer 1: 40 units
            // give 39.
            if (ClassifiesInputs(Method())) WScrollBarMax = MLP.Sizes[1] - 1;
        } else {
            NNMetric.PairMode = n->Extra;
            n->Into(NNMetric);
        }
    }
    // The classifier and the metric network read the components: bring them up to date now, so
    // that no measurement answers from the components of the networks replaced.
    ComputeMainComponents();
    Status("Loaded network from \"" + path + "\"");
    RedrawFaceView();
    return true;
}

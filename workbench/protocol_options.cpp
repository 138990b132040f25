/*
 * Reads the options that decide which images train and which are tested, and turns them into one
 * split protocol plus optional inner folds. Conflicts between options are refused first, so the
 * later blocks can each set the rule without overwriting one another. Values are then parsed with
 * their ranges, and list files are read on the spot. What depends on the images, such as whether a
 * fold exists for a person, cannot be checked here. Problems are thrown as OptionError.
 */
#include "workbench/protocol_options.h"

#include <vector>

#include "workbench/option_text.h"

namespace {

using SettingValues = std::map<std::string, std::string>;

std::optional<std::string> Value(const SettingValues& v, const char* name) {
    const auto it = v.find(name);
    if (it == v.end()) return std::nullopt;
    return it->second;
}

// The option must be present, since the optional is dereferenced unchecked; callers test for it
// first. The cast is harmless because no caller passes a maximum above MaxFolds, which fits an
// int.
int IntOf(const SettingValues& v, const char* name, long long min, long long max) {
    return static_cast<int>(ParseInt(*Value(v, name), std::string("--") + name, min, max));
}

std::vector<std::string> ListOf(const std::string& option, const std::string& path) {
    std::vector<std::string> names;
    std::string why;
    if (path.empty()) throw OptionError{"option --" + option + ": no file named"};
    if (!ReadImageList(path, &names, &why)) throw OptionError{"option --" + option + ": " + why};
    return names;
}

// The most folds a person's images can be dealt into: one image a fold.
constexpr long long MaxFolds = 1000000;

}  // namespace

// A single list puts the unnamed images on the other side, so they must be loaded and no filter is
// returned. With both lists the result is their union: training a/1, a/2 and test a/2, b/1 keep
// three images.
std::optional<std::set<std::string>> ProtocolOptions::LoadOnly() const {
    if (Protocol.Rule != ProtocolRule::Lists || !Protocol.TrainList || !Protocol.TestList) return std::nullopt;
    std::set<std::string> keep(Protocol.TrainList->begin(), Protocol.TrainList->end());
    keep.insert(Protocol.TestList->begin(), Protocol.TestList->end());
    return keep;
}

std::string ProtocolOptions::OptionName() const {
    switch (Protocol.Rule) {
        case ProtocolRule::Folds: return "--folds";
        // Leave-one-out takes no number of its own; the value that can miss the database is the
        // fold's.
        case ProtocolRule::LeaveOneOut: return "--fold";
        case ProtocolRule::PerPerson: return "--train-per-person";
        case ProtocolRule::Lists: return Protocol.TrainList ? "--train-list" : "--test-list";
        case ProtocolRule::Shares: break;
    }
    return "--split";
}

ProtocolOptions ReadProtocolOptions(const SettingValues& v) {
    ProtocolOptions o;
    std::vector<std::string> given;
    auto has = [&](const char* name) { return v.count(name) > 0; };
    if (has("folds")) given.push_back("--folds");
    if (has("leave-one-out")) given.push_back("--leave-one-out");
    if (has("train-per-person")) given.push_back("--train-per-person");
    // The two lists make one entry between them, because together they form a single protocol. Two
    // entries would make the check below refuse a legal pair.
    if (has("train-list") || has("test-list")) given.push_back(has("train-list") ? "--train-list" : "--test-list");
    if (has("pairs")) given.push_back("--pairs");
    if (given.size() > 1)
        throw OptionError{"options " + given[0] + " and " + given[1] +
                          " are two protocols: give one (each decides the training images alone)"};
    if (!given.empty() && has("split"))
        throw OptionError{"options --split and " + given[0] +
                          ": the protocol decides the training images, give one of them"};

    SplitProtocol& p = o.Protocol;
    if (has("folds") || has("leave-one-out")) {
        const char* which = has("folds") ? "--folds K" : "--leave-one-out";
        if (!has("fold"))
            throw OptionError{std::string("option ") + which +
                              ": give --fold I too (the fold tested, from 1), or run every fold with sweep"};
        if (has("folds")) {
            p.Rule = ProtocolRule::Folds;
            p.Folds = IntOf(v, "folds", 2, MaxFolds);
            p.Fold = IntOf(v, "fold", 1, p.Folds);
        } else {
            p.Rule = ProtocolRule::LeaveOneOut;
            // The number of folds depends on how many images the persons have, which is not known
            // before loading, so only the general limit applies here.
            p.Fold = IntOf(v, "fold", 1, MaxFolds);
        }
    } else if (has("fold")) {
        throw OptionError{"option --fold: give --folds K or --leave-one-out too"};
    }
    if (has("train-per-person")) {
        p.Rule = ProtocolRule::PerPerson;
        p.TrainPerPerson = IntOf(v, "train-per-person", 1, MaxFolds);
    }
    if (has("train-list") || has("test-list")) {
        p.Rule = ProtocolRule::Lists;
        // A list that was not given stays unset, which differs from one that is given but empty:
        // LoadOnly and OptionName test for presence, not for content.
        if (const auto path = Value(v, "train-list")) p.TrainList = ListOf("train-list", *path);
        if (const auto path = Value(v, "test-list")) p.TestList = ListOf("test-list", *path);
        if (p.TrainList && p.TestList && p.TrainList->empty())
            throw OptionError{"option --train-list: the list names no image: nothing would be taught"};
    }
    // The inequality holds when exactly one of the two is given, and the message names the one
    // that is there.
    if (has("inner-folds") != has("inner-fold"))
        throw OptionError{has("inner-folds") ? "option --inner-folds: give --inner-fold J too (the inner fold tested)"
                                             : "option --inner-fold: give --inner-folds K too"};
    if (has("inner-folds")) {
        if (has("pairs"))
            throw OptionError{"option --inner-folds: the pairs protocol chooses its threshold on its own folds"};
        // Nothing above forbids these beside --split, folds or lists: they divide the training
        // images such a protocol leaves. Both numbers stay 0 when no validation is asked for.
        o.InnerFolds = IntOf(v, "inner-folds", 2, MaxFolds);
        o.InnerFold = IntOf(v, "inner-fold", 1, o.InnerFolds);
    }
    return o;
}

// Meaningful only when InnerFolds is above 0; without the inner options this would give a protocol
// of 0 folds. The outer rule is deliberately not carried over, as the inner folds are dealt over
// the images already loaded.
SplitProtocol InnerProtocol(const ProtocolOptions& options) {
    SplitProtocol p;
    p.Rule = ProtocolRule::Folds;
    p.Folds = options.InnerFolds;
    p.Fold = options.InnerFold;
    return p;
}

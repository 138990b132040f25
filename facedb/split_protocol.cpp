/*
 * Turns a protocol into Training and Authorized marks: MarkByProtocol first asks ProtocolProblem,
 * then lets one of the Mark functions set Training, and lets AuthorizeByMarks derive Authorized
 * last, since it reads the finished marks. The fold and per-person rules draw from the program's
 * shared generator through SeededOrder, class by class, so the number and order of draws are part
 * of the result. The list rule matches images by the text ImageKey builds, the same form that
 * ImageListText writes and ParseImageList accepts.
 */
#include "facedb/split_protocol.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "facedb/random.h"
#include "facedb/text_file.h"

namespace {

// strnlen stops at the field's size, so a name that fills its array without a terminating zero is
// still read within bounds.
std::string NameOf(const char* field, std::size_t size) { return std::string(field, strnlen(field, size)); }

// The originals of class cls, in sample order.
std::vector<int> Originals(const ClassRecord& cls) {
    std::vector<int> originals;
    for (int s = 0; s < cls.SampleCount; ++s)
        if (!cls.Samples[s].Mirrored) originals.push_back(s);
    return originals;
}

// A seeded order of the originals: Fisher-Yates from the last place down, one RandomIndex
// draw a place, so that the draws are the same for every fold of a seed.
std::vector<int> SeededOrder(const ClassRecord& cls) {
    std::vector<int> order = Originals(cls);
    // Four originals draw from 4, 3 and 2 places; none or one draws nothing. An added or dropped
    // draw would shift the orders of the classes that follow.
    for (std::size_t j = order.size(); j > 1; --j) {
        const std::size_t k = static_cast<std::size_t>(RandomIndex(static_cast<int>(j)));
        std::swap(order[j - 1], order[k]);
    }
    return order;
}

// Marks original s of cls and its mirrored copy (the sample right after it) as training or not.
void MarkOriginal(ClassRecord& cls, int s, bool training) {
    cls.Samples[s].Training = training ? 1 : 0;
    // Relies on a mirrored copy standing directly behind its original; the bound covers an
    // original that is the last sample.
    if (s + 1 < cls.SampleCount && cls.Samples[s + 1].Mirrored) cls.Samples[s + 1].Training = training ? 1 : 0;
}

// Every class with a training image is taught; the others are not.
void AuthorizeByMarks(CFaceDB& db) {
    for (int c = 0; c < db.ClassCount; ++c) {
        ClassRecord& cls = db.Classes[c];
        // Cleared first, so a class that lost its last training image also loses the mark.
        cls.Authorized = 0;
        for (int s = 0; s < cls.SampleCount; ++s)
            if (cls.Samples[s].Training) cls.Authorized = 1;
    }
}

// fold(image) = (images dealt before + its place in the seeded order) mod k, 1-based; train
// where the fold is not `fold`.
void MarkFolds(CFaceDB& db, int folds, int fold) {
    // Runs on across classes. With 5 folds and two classes of 3 originals, the first gets folds 1,
    // 2, 3 and the second 4, 5, 1; restarting at 0 would crowd the low folds.
    long long dealt = 0;
    for (int c = 0; c < db.ClassCount; ++c) {
        ClassRecord& cls = db.Classes[c];
        const std::vector<int> order = SeededOrder(cls);
        for (std::size_t p = 0; p < order.size(); ++p)
            MarkOriginal(cls, order[p], static_cast<int>((dealt + static_cast<long long>(p)) % folds) + 1 != fold);
        dealt += static_cast<long long>(order.size());
    }
}

// A class with no more than perPerson originals trains whole: with 5 asked and 3 present, nothing
// of it is left to test.
void MarkPerPerson(CFaceDB& db, int perPerson) {
    for (int c = 0; c < db.ClassCount; ++c) {
        ClassRecord& cls = db.Classes[c];
        const std::vector<int> order = SeededOrder(cls);
        for (std::size_t p = 0; p < order.size(); ++p)
            MarkOriginal(cls, order[p], static_cast<int>(p) < perPerson);
    }
}

// The originals of the database by key.
std::map<std::string, std::pair<int, int>> KeysOf(const CFaceDB& db) {
    // The value is (class, sample). Mirrored copies have no entry; MarkOriginal reaches them
    // through their originals.
    std::map<std::string, std::pair<int, int>> keys;
    for (int c = 0; c < db.ClassCount; ++c)
        for (int s : Originals(db.Classes[c])) keys.emplace(ImageKey(db, c, s), std::make_pair(c, s));
    return keys;
}

std::string ListsProblem(const std::map<std::string, std::pair<int, int>>& keys, const SplitProtocol& p) {
    std::set<std::string> train;
    for (const auto& [list, name] : {std::make_pair(&p.TrainList, "training"), std::make_pair(&p.TestList, "test")}) {
        if (!*list) continue;
        for (const std::string& key : **list)
            if (keys.count(key) == 0)
                return std::string("the ") + name + " list names \"" + key + "\", which the database does not hold";
    }
    // An overlap is possible only when both lists are given, as a missing one is the complement of
    // the other.
    if (p.TrainList && p.TestList) {
        train.insert(p.TrainList->begin(), p.TrainList->end());
        for (const std::string& key : *p.TestList)
            if (train.count(key) > 0) return "\"" + key + "\" is in both the training and the test list";
    }
    return "";
}

void MarkByLists(CFaceDB& db, const SplitProtocol& p) {
    const auto keys = KeysOf(db);
    std::set<std::string> train, test;
    if (p.TrainList) train.insert(p.TrainList->begin(), p.TrainList->end());
    if (p.TestList) test.insert(p.TestList->begin(), p.TestList->end());
    for (const auto& [key, image] : keys) {
        // A given training list decides alone, so an image in neither list is marked as not
        // training. Without it, whatever the test list leaves out trains.
        const bool training = p.TrainList ? train.count(key) > 0 : test.count(key) == 0;
        MarkOriginal(db.Classes[image.first], image.second, training);
    }
}

std::string Trimmed(const std::string& line) {
    const std::size_t begin = line.find_first_not_of(" \t\r");
    if (begin == std::string::npos) return "";
    // Cannot be npos here, because a character to keep was found above.
    const std::size_t end = line.find_last_not_of(" \t\r");
    return line.substr(begin, end - begin + 1);
}

}  // namespace

std::string SplitProtocol::Describe() const {
    switch (Rule) {
        case ProtocolRule::Shares: return "split";
        case ProtocolRule::Folds:
            return std::to_string(Folds) + "-fold cross-validation, fold " + std::to_string(Fold);
        case ProtocolRule::LeaveOneOut: return "leave-one-out, fold " + std::to_string(Fold);
        case ProtocolRule::PerPerson: return std::to_string(TrainPerPerson) + " images per person for training";
        case ProtocolRule::Lists: {
            // A list of 200 training images with no test list reads "lists (training 200, test the
            // rest)".
            auto count = [](const std::optional<std::vector<std::string>>& list) {
                return list ? std::to_string(list->size()) : std::string("the rest");
            };
            return "lists (training " + count(TrainList) + ", test " + count(TestList) + ")";
        }
    }
    return "";
}

// With k at the largest class's count, a class's consecutive places fall into different folds, so
// a fold tests at most one original of it. Classes of 3 and 2 give k = 3, and fold 3 tests nothing
// of the second.
int LeaveOneOutFolds(const CFaceDB& db) {
    int most = 0;
    for (int c = 0; c < db.ClassCount; ++c) {
        const int n = static_cast<int>(Originals(db.Classes[c]).size());
        if (n > most) most = n;
    }
    return most;
}

std::string ImageKey(const CFaceDB& db, int c, int s) {
    const ClassRecord& cls = db.Classes[c];
    // Steps back to the sample before a mirrored copy, the same neighbour rule as in MarkOriginal.
    // The indexes are not checked.
    const int original = cls.Samples[s].Mirrored && s > 0 ? s - 1 : s;
    return NameOf(cls.Name, sizeof cls.Name) + "/" +
           NameOf(cls.Samples[original].Name, sizeof cls.Samples[original].Name);
}

std::string ProtocolProblem(const CFaceDB& db, const SplitProtocol& p) {
    switch (p.Rule) {
        case ProtocolRule::Shares: return "no protocol to mark by";
        case ProtocolRule::LeaveOneOut: {
            const int folds = LeaveOneOutFolds(db);
            // Only the upper bound is tested; the other number ranges are the caller's duty. A
            // database without originals has 0 folds, so fold 1 is refused.
            if (p.Fold > folds)
                return "leave-one-out has " + std::to_string(folds) + " folds here (the most images a person has), not " +
                       std::to_string(p.Fold);
            return "";
        }
        case ProtocolRule::Lists: return ListsProblem(KeysOf(db), p);
        case ProtocolRule::Folds:
        case ProtocolRule::PerPerson: return "";
    }
    return "";
}

std::string MarkByProtocol(CFaceDB& db, const SplitProtocol& p) {
    // Comes before any mark or random draw, so a refusal leaves both the database and the
    // generator as they were. It also turns Shares away, which is why that case below does
    // nothing.
    if (std::string why = ProtocolProblem(db, p); !why.empty()) return why;
    switch (p.Rule) {
        case ProtocolRule::Shares: break;
        case ProtocolRule::Folds: MarkFolds(db, p.Folds, p.Fold); break;
        case ProtocolRule::LeaveOneOut: MarkFolds(db, LeaveOneOutFolds(db), p.Fold); break;
        case ProtocolRule::PerPerson: MarkPerPerson(db, p.TrainPerPerson); break;
        case ProtocolRule::Lists: MarkByLists(db, p); break;
    }
    AuthorizeByMarks(db);
    return "";
}

// Collects into a local list and hands it over only at the end, so *names is unchanged on failure.
bool ParseImageList(const std::string& text, std::vector<std::string>* names, std::string* why) {
    std::vector<std::string> read;
    std::set<std::string> seen;
    std::size_t at = 0;
    // Skipped lines count too, so the number in a message matches the line in the text.
    for (int line = 1; at < text.size(); ++line) {
        // A last line without a break ends at the text's size; at then passes the size and the
        // loop stops.
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string name = Trimmed(text.substr(at, end - at));
        at = end + 1;
        if (name.empty() || name[0] == '#') continue;
        // Exactly one slash with text on both sides: "s1/3.pgm" passes, while "/3.pgm", "s1/" and
        // "s1/a/3.pgm" fail.
        const std::size_t slash = name.find('/');
        if (slash == 0 || slash == std::string::npos || slash + 1 == name.size() ||
            name.find('/', slash + 1) != std::string::npos) {
            *why = "line " + std::to_string(line) + ": \"" + name + "\" is not person/file";
            return false;
        }
        // Compared after trimming, so differing blanks around a name do not hide a repeat.
        if (!seen.insert(name).second) {
            *why = "line " + std::to_string(line) + ": \"" + name + "\" is listed twice";
            return false;
        }
        read.push_back(name);
    }
    *names = std::move(read);
    return true;
}

bool ReadImageList(const std::string& path, std::vector<std::string>* names, std::string* why) {
    std::string text, problem;
    // Parsing runs only if the reading succeeded, so problem holds the message of whichever step
    // failed.
    if (!ReadTextFile(path, 64u * 1024 * 1024, &text, &problem) || !ParseImageList(text, names, &problem)) {
        *why = "cannot read \"" + path + "\": " + problem;
        return false;
    }
    return true;
}

std::string ImageListText(const CFaceDB& db, bool training) {
    std::string text;
    // Walks originals only; mirrored copies would repeat their original's key, which
    // ParseImageList rejects as listed twice.
    for (int c = 0; c < db.ClassCount; ++c)
        for (int s : Originals(db.Classes[c]))
            if ((db.Classes[c].Samples[s].Training != 0) == training) text += ImageKey(db, c, s) + "\n";
    return text;
}

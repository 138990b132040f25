/*
 * Reads, writes and draws lists of genuine and impostor image pairs, split into folds. Reading
 * splits the text into lines, checks the header against the line count and then gives each pair
 * its fold by position. Making deals shuffled persons out to folds, so no person is in two, counts
 * the possible pairs of each kind with prefix sums, draws ranks among them and decodes each rank
 * into a pair; no table of all pairs is built. A result is built in a local and moved to the
 * caller only on success, so a failure sets the reason and leaves the caller's list as it was.
 */
#include "facedb/pairs_file.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <set>
#include <utility>

#include "facedb/random.h"
#include "facedb/text_file.h"

namespace {

// Limit on pair lines, for reading and making alike. Both kinds count, so folds * perFold is held
// to half of it, which also keeps the fold, pair and line numbers within int.
constexpr long long MaxLines = 100000000;

// Splits at runs of blanks and tabs, so leading, trailing and doubled separators make no empty
// fields, and a blank line gives none.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t begin = line.find_first_not_of(" \t", at);
        if (begin == std::string::npos) break;
        const std::size_t end = std::min(line.find_first_of(" \t", begin), line.size());
        fields.push_back(line.substr(begin, end - begin));
        at = end;
    }
    return fields;
}

// A whole decimal number from 1 to max, or -1.
long long Count(const std::string& text, long long max) {
    // Eighteen digits stay below 10^18, so the sum cannot overflow a long long. Signs and inner
    // blanks are refused; leading zeros are accepted.
    if (text.empty() || text.size() > 18) return -1;
    long long value = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9') return -1;
        value = value * 10 + (ch - '0');
    }
    return value >= 1 && value <= max ? value : -1;
}

// ---- Drawing ----

// Uniform in [0, n) for n >= 1: one draw where n fits the generator's range, two otherwise.
std::uint64_t RandomBelow(std::uint64_t n) {
    if (n <= static_cast<std::uint64_t>(INT_MAX)) return static_cast<std::uint64_t>(RandomIndex(static_cast<int>(n)));
    // Two separate statements fix the order of the draws; inside one expression the compiler could
    // choose which comes first, and the same generator state could give other pairs.
    const std::uint64_t high = static_cast<std::uint64_t>(Random31());
    const std::uint64_t low = static_cast<std::uint64_t>(Random31());
    return ((high << 31) | low) % n;
}

// `count` distinct numbers of [0, total), ascending (Floyd's sampling: `count` draws, whatever
// the total). Requires count <= total.
std::vector<std::uint64_t> Distinct(std::uint64_t total, std::uint64_t count) {
    std::set<std::uint64_t> chosen;
    for (std::uint64_t j = total - count; j < total; ++j) {
        const std::uint64_t t = RandomBelow(j + 1);
        // When t is taken, j goes in instead; it is surely free, since all earlier entries are
        // below j. So each turn adds exactly one number. With total 5 and count 2, j runs over 3
        // and 4: if 3 is drawn both times, the result is 3 and 4.
        if (!chosen.insert(t).second) chosen.insert(j);
    }
    return {chosen.begin(), chosen.end()};
}

// `wanted` numbers of [0, total): all distinct while they last, then again from the start.
std::vector<std::uint64_t> Draw(std::uint64_t total, std::uint64_t wanted, std::int64_t* repeated) {
    std::vector<std::uint64_t> ranks;
    // Without this return a total of 0 would loop for ever, as each round would take nothing.
    // MakePairs notices the missing pairs by its final size check.
    if (total == 0) return ranks;
    for (bool first = true; wanted > 0; first = false) {
        const std::uint64_t take = std::min(total, wanted);
        const std::vector<std::uint64_t> round = Distinct(total, take);
        ranks.insert(ranks.end(), round.begin(), round.end());
        // Rounds after the first repeat earlier ranks. Total 3 and wanted 7 give rounds of 3, 3
        // and 1, so 4 is added. The counter is added to, not set, so one counter can sum over all
        // folds.
        if (!first) *repeated += static_cast<std::int64_t>(take);
        wanted -= take;
    }
    return ranks;
}

// The persons of one fold with their images numbered one after another (person-major).
struct Fold {
    // Borrowed pointers into the caller's list of persons, which must outlive the fold and not be
    // reallocated meanwhile.
    std::vector<const PersonImages*> Persons;
    std::vector<std::uint64_t> Start;   // first image of each person; Start.back() = all images

    // Must run once Persons is complete and before Images, PersonOf or ImpostorBefore, which read
    // Start. Persons with 2, 3 and 1 images give Start 0, 2, 5, 6.
    void Close() {
        Start.assign(1, 0);
        for (const PersonImages* p : Persons) Start.push_back(Start.back() + static_cast<std::uint64_t>(p->Images));
    }
    std::uint64_t Images() const { return Start.back(); }
    std::size_t PersonOf(std::uint64_t image) const {
        // The first start above image belongs to the next person, hence the - 1. With starts 0, 2,
        // 5, 6, image 4 finds the 5 at index 2 and so belongs to person 1.
        return static_cast<std::size_t>(std::upper_bound(Start.begin(), Start.end(), image) - Start.begin()) - 1;
    }
};

// Genuine pair by rank: persons in order, within a person (i, j) with i < j in row order.
ImagePairEntry Genuine(const Fold& fold, const std::vector<std::uint64_t>& before, std::uint64_t rank) {
    // upper_bound steps past equal entries, so a person with one image, who adds no pairs, is
    // never picked. The rank must be below before.back().
    const std::size_t k = static_cast<std::size_t>(std::upper_bound(before.begin(), before.end(), rank) - before.begin()) - 1;
    std::uint64_t q = rank - before[k];
    const std::uint64_t n = static_cast<std::uint64_t>(fold.Persons[k]->Images);
    // Image i starts n - 1 - i pairs, and whole rows are taken off q until it falls inside one.
    // With n = 4 and q = 4, row 0 takes 3, leaving q = 1 in row 1: images 1 and 3 from zero,
    // written as 2 and 4.
    std::uint64_t i = 0;
    while (q >= n - 1 - i) q -= n - 1 - i++;
    ImagePairEntry e;
    e.Person1 = e.Person2 = fold.Persons[k]->Name;
    e.Image1 = static_cast<int>(i) + 1;
    e.Image2 = static_cast<int>(i + 1 + q) + 1;
    e.Genuine = true;
    return e;
}

// Impostor pair by rank: image a of person k with every image b of the persons after k.
ImagePairEntry Impostor(const Fold& fold, const std::vector<std::uint64_t>& before, std::uint64_t rank) {
    const std::size_t k = static_cast<std::size_t>(std::upper_bound(before.begin(), before.end(), rank) - before.begin()) - 1;
    const std::uint64_t q = rank - before[k];
    // Never 0 here: only the last person has no images after it, and that person adds no pairs, so
    // no valid rank leads to it.
    const std::uint64_t after = fold.Images() - fold.Start[k + 1];
    // The pairs form a grid with one row per image of person k. With 2, 3 and 1 images, rank 6
    // gives k = 0 and after = 4, so a = 1 and b = 2 + 2 = 4: image 2 of the first person with
    // image 3 of the second.
    const std::uint64_t a = q / after, b = fold.Start[k + 1] + q % after;
    const std::size_t other = fold.PersonOf(b);
    ImagePairEntry e;
    e.Person1 = fold.Persons[k]->Name;
    e.Image1 = static_cast<int>(a) + 1;
    e.Person2 = fold.Persons[other]->Name;
    e.Image2 = static_cast<int>(b - fold.Start[other]) + 1;
    return e;
}

// before[k] = the pairs of the persons before k; before.back() = all pairs.
std::vector<std::uint64_t> GenuineBefore(const Fold& fold) {
    std::vector<std::uint64_t> before(1, 0);
    for (const PersonImages* p : fold.Persons) {
        const std::uint64_t n = static_cast<std::uint64_t>(p->Images);
        before.push_back(before.back() + n * (n - 1) / 2);
    }
    return before;
}
// Needs a closed fold. Each person is paired only with those after it, so no two persons are
// counted twice. Images 2, 3 and 1 give 0, 8, 11, 11.
std::vector<std::uint64_t> ImpostorBefore(const Fold& fold) {
    std::vector<std::uint64_t> before(1, 0);
    for (std::size_t k = 0; k < fold.Persons.size(); ++k)
        before.push_back(before.back() +
                         static_cast<std::uint64_t>(fold.Persons[k]->Images) * (fold.Images() - fold.Start[k + 1]));
    return before;
}

// Fisher-Yates from the back: each place gets one of the persons not yet placed, itself included.
// Lists of none or one draw no random number.
void Shuffle(std::vector<const PersonImages*>& persons) {
    for (std::size_t j = persons.size(); j > 1; --j)
        std::swap(persons[j - 1], persons[static_cast<std::size_t>(RandomBelow(j))]);
}

}  // namespace

bool ParsePairs(const std::string& text, PairsList* pairs, std::string* why) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        // Steps over the newline; after a last line without one, at passes the end and the loop
        // stops.
        at = end + 1;
    }
    while (!lines.empty() && Fields(lines.back()).empty()) lines.pop_back();
    if (lines.empty()) {
        *why = "the file is empty";
        return false;
    }
    const std::vector<std::string> header = Fields(lines[0]);
    PairsList read;
    // LFW's development lists give one number: one fold of that many pairs of each kind.
    const long long folds = header.size() == 2 ? Count(header[0], MaxLines) : header.size() == 1 ? 1 : -1;
    const long long perFold = header.empty() || header.size() > 2 ? -1 : Count(header.back(), MaxLines);
    // Both factors are at most MaxLines, so their product, at most 10^16, cannot overflow before
    // it is compared.
    if (folds < 1 || perFold < 1 || folds * perFold > MaxLines / 2) {
        *why = "line 1: expected \"folds pairs-per-fold\" (whole numbers from 1, at most " + std::to_string(MaxLines) +
               " pairs), got \"" + lines[0] + "\"";
        return false;
    }
    read.Folds = static_cast<int>(folds);
    read.PerFold = static_cast<int>(perFold);
    const long long expected = folds * perFold * 2;
    if (static_cast<long long>(lines.size()) - 1 != expected) {
        *why = "the header promises " + std::to_string(expected) + " pairs (" + std::to_string(folds) + " folds of " +
               std::to_string(perFold) + " genuine and " + std::to_string(perFold) + " impostor pairs), the file holds " +
               std::to_string(lines.size() - 1);
        return false;
    }
    read.Pairs.reserve(static_cast<std::size_t>(expected));
    for (std::size_t k = 1; k < lines.size(); ++k) {
        const std::vector<std::string> f = Fields(lines[k]);
        const std::string where = "line " + std::to_string(k + 1) + ": ";
        if (f.size() != 3 && f.size() != 4) {
            *why = where + "expected \"name i j\" or \"name1 i name2 j\", got \"" + lines[k] + "\"";
            return false;
        }
        ImagePairEntry e;
        // The field count alone decides the kind: three fields are two images of one person, four
        // name two persons.
        e.Genuine = f.size() == 3;
        e.Person1 = f[0];
        e.Person2 = e.Genuine ? f[0] : f[2];
        const long long i = Count(f[1], INT_MAX), j = Count(f.back(), INT_MAX);
        if (i < 1 || j < 1) {
            *why = where + "image \"" + (i < 1 ? f[1] : f.back()) + "\": images are whole numbers counted from 1";
            return false;
        }
        e.Image1 = static_cast<int>(i);
        e.Image2 = static_cast<int>(j);
        // Each fold covers 2 * perFold lines in a row. With 300 pairs of each kind, k = 1 to 600
        // is fold 0 and k = 601 starts fold 1.
        e.Fold = static_cast<int>(static_cast<long long>(k - 1) / (2 * perFold));
        e.Line = static_cast<int>(k + 1);
        read.Pairs.push_back(std::move(e));
    }
    *pairs = std::move(read);
    return true;
}

bool ReadPairsFile(const std::string& path, PairsList* pairs, std::string* why) {
    std::string text, problem;
    if (!ReadTextFile(path, 256u * 1024 * 1024, &text, &problem) || !ParsePairs(text, pairs, &problem)) {
        *why = "cannot read \"" + path + "\": " + problem;
        return false;
    }
    return true;
}

// Fold numbers are not written, so Pairs must already be in fold order for ParsePairs to give the
// same folds back.
std::string PairsText(const PairsList& pairs) {
    std::string text = std::to_string(pairs.Folds) + "\t" + std::to_string(pairs.PerFold) + "\n";
    for (const ImagePairEntry& e : pairs.Pairs) {
        text += e.Person1 + "\t" + std::to_string(e.Image1) + "\t";
        if (!e.Genuine) text += e.Person2 + "\t";
        text += std::to_string(e.Image2) + "\n";
    }
    return text;
}

bool MakePairs(const std::vector<PersonImages>& persons, int folds, int perFold, MadePairs* made, std::string* why) {
    if (folds < 1 || perFold < 1 || static_cast<long long>(folds) * perFold > MaxLines / 2) {
        *why = "expected 1 fold or more and 1 pair a fold or more, at most " + std::to_string(MaxLines) + " lines";
        return false;
    }
    std::vector<const PersonImages*> several, single;
    for (const PersonImages& p : persons) {
        if (p.Name.find_first_of(" \t\r\n") != std::string::npos) {
            *why = "the person \"" + p.Name + "\" has a blank in its name, which the pairs format cannot hold";
            return false;
        }
        // Persons without images are dropped here, so every person dealt has at least one.
        if (p.Images >= 2) several.push_back(&p);
        else if (p.Images == 1) single.push_back(&p);
    }
    if (static_cast<int>(several.size()) < folds || static_cast<int>(several.size() + single.size()) < 2 * folds) {
        *why = std::to_string(folds) + " folds need " + std::to_string(folds) +
               " persons with two images or more and " + std::to_string(2 * folds) +
               " persons in all (genuine and impostor pairs in every fold, no person in two folds); the database has " +
               std::to_string(several.size()) + " and " + std::to_string(several.size() + single.size());
        return false;
    }
    // The shuffles and the later draws share one random sequence; changing their order changes the
    // pairs that a given generator state yields.
    Shuffle(several);
    Shuffle(single);
    std::vector<Fold> dealt(static_cast<std::size_t>(folds));
    std::size_t next = 0;
    // Those with several images go first, so every fold gets one and can form a genuine pair. The
    // counter runs on into the single ones, keeping fold sizes within one of each other: 4 and 3
    // persons over 3 folds go to 0, 1, 2, 0 and then 1, 2, 0.
    for (const auto* group : {&several, &single})
        for (const PersonImages* p : *group) dealt[next++ % dealt.size()].Persons.push_back(p);

    MadePairs out;
    out.Pairs.Folds = folds;
    out.Pairs.PerFold = perFold;
    for (std::size_t f = 0; f < dealt.size(); ++f) {
        Fold& fold = dealt[f];
        fold.Close();
        const std::vector<std::uint64_t> genuine = GenuineBefore(fold), impostor = ImpostorBefore(fold);
        for (std::uint64_t rank : Draw(genuine.back(), static_cast<std::uint64_t>(perFold), &out.RepeatedGenuine)) {
            out.Pairs.Pairs.push_back(Genuine(fold, genuine, rank));
            out.Pairs.Pairs.back().Fold = static_cast<int>(f);
        }
        for (std::uint64_t rank : Draw(impostor.back(), static_cast<std::uint64_t>(perFold), &out.RepeatedImpostor)) {
            out.Pairs.Pairs.push_back(Impostor(fold, impostor, rank));
            out.Pairs.Pairs.back().Fold = static_cast<int>(f);
        }
    }
    if (out.Pairs.Pairs.size() != static_cast<std::size_t>(folds) * static_cast<std::size_t>(perFold) * 2) {
        *why = "a fold holds no pair of a kind";
        return false;
    }
    for (std::size_t k = 0; k < out.Pairs.Pairs.size(); ++k) out.Pairs.Pairs[k].Line = static_cast<int>(k) + 2;
    *made = std::move(out);
    return true;
}

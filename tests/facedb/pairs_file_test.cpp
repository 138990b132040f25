// Verification pairs: the LFW text read and written, and pairs made from a database's persons
// by the seed, person-disjoint across folds.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "case_names.h"
#include "facedb/pairs_file.h"
#include "facedb/random.h"
#include "test_support.h"

using namespace zarvik_test;

namespace {

struct ParseCase {
    const char* Name;
    const char* Text;
    const char* Error;   // null: read
};

class PairsTextCases : public ::testing::TestWithParam<ParseCase> {};

TEST_P(PairsTextCases, ReadsTheFormatOrSaysWhatIsWrong) {
    const ParseCase& c = GetParam();
    PairsList pairs;
    // The 99 is a marker that no case's text would give. A refused text must leave the caller's
    // list as it was, which the last check of this test proves by finding the 99 again.
    pairs.Folds = 99;
    std::string why;
    const bool read = ParsePairs(c.Text, &pairs, &why);
    if (c.Error == nullptr) {
        EXPECT_TRUE(read) << why;
        return;
    }
    EXPECT_FALSE(read);
    EXPECT_EQ(why, c.Error);
    EXPECT_EQ(pairs.Folds, 99);
}

// A header of folds and pairs per fold asks for 2 * folds * pairs lines, half genuine and half
// impostor. "2 1" therefore needs 4 lines and "short" with 3 is refused, while a lone "1" is one
// fold of 1 + 1 and needs 2.
INSTANTIATE_TEST_SUITE_P(
    Pairs, PairsTextCases,
    ::testing::Values(
        ParseCase{"lfw_tabs", "2\t1\nAbel\t1\t2\nAbel\t1\tBaker\t2\nCarl\t2\t3\nCarl\t1\tDora\t1\n", nullptr},
        ParseCase{"blanks_crlf_and_trailing_lines", "2 1\r\nAbel 1 2\r\nAbel 1 Baker 2\r\nCarl 2  3\r\nCarl 1 Dora 1\r\n\n\n", nullptr},
        ParseCase{"one_number_header_is_one_fold", "1\nAbel\t1\t2\nAbel\t1\tBaker\t2\n", nullptr},
        ParseCase{"empty", "", "the file is empty"},
        ParseCase{"bad_header", "ten 300\n",
                  "line 1: expected \"folds pairs-per-fold\" (whole numbers from 1, at most 100000000 pairs), got \"ten 300\""},
        ParseCase{"zero_folds", "0 3\n",
                  "line 1: expected \"folds pairs-per-fold\" (whole numbers from 1, at most 100000000 pairs), got \"0 3\""},
        ParseCase{"short", "2\t1\nAbel\t1\t2\nAbel\t1\tBaker\t2\nCarl\t2\t3\n",
                  "the header promises 4 pairs (2 folds of 1 genuine and 1 impostor pairs), the file holds 3"},
        ParseCase{"five_fields", "1 1\nAbel 1 2\nAbel 1 Baker 2 7\n",
                  "line 3: expected \"name i j\" or \"name1 i name2 j\", got \"Abel 1 Baker 2 7\""},
        ParseCase{"image_zero", "1 1\nAbel 0 2\nAbel 1 Baker 2\n",
                  "line 2: image \"0\": images are whole numbers counted from 1"},
        ParseCase{"image_not_a_number", "1 1\nAbel 1 2\nAbel 1 Baker x\n",
                  "line 3: image \"x\": images are whole numbers counted from 1"}),
    ByName());

// The file holds no fold numbers. With 1 genuine and 1 impostor pair a fold, entries 0 and 1
// belong to fold 0 and entries 2 and 3 to fold 1, the genuine pair first in each.
TEST(Pairs, FoldsComeFromThePlaceInTheFileAndTheTextReadsBack) {
    const std::string text = "2\t1\nAbel\t1\t2\nAbel\t1\tBaker\t2\nCarl\t2\t3\nCarl\t1\tDora\t1\n";
    PairsList pairs;
    std::string why;
    ASSERT_TRUE(ParsePairs(text, &pairs, &why)) << why;
    ASSERT_EQ(pairs.Pairs.size(), 4u);
    EXPECT_EQ(pairs.Pairs[1].Fold, 0);
    EXPECT_EQ(pairs.Pairs[2].Fold, 1);
    EXPECT_TRUE(pairs.Pairs[2].Genuine);
    EXPECT_EQ(pairs.Pairs[3].Person2, "Dora");
    EXPECT_FALSE(pairs.Pairs[3].Genuine);
    EXPECT_EQ(pairs.Pairs[3].Line, 5);
    // This compares byte for byte, so the sample text must use tabs and end with a line break, as
    // the writer does.
    EXPECT_EQ(PairsText(pairs), text);
}

// Builds persons p1, p2, ... from image counts alone; no pictures are needed, as pairs are made
// from names and counts. Persons({2, 1}) is p1 with 2 images and p2 with 1.
std::vector<PersonImages> Persons(const std::vector<int>& images) {
    std::vector<PersonImages> persons;
    for (std::size_t p = 0; p < images.size(); ++p) persons.push_back({"p" + std::to_string(p + 1), images[p]});
    return persons;
}

struct MakeCase {
    const char* Name;
    std::vector<int> Images;
    int Folds, PerFold;
    bool Repeats;   // fewer distinct pairs of some kind than asked for
};

class MadeFolds : public ::testing::TestWithParam<MakeCase> {};

// Every fold gets its pairs of both kinds, no person appears in two folds, images stay within
// their person's, and no pair repeats while distinct ones remain.
TEST_P(MadeFolds, AreDisjointInPersonsAndRepeatOnlyWhenTheyMust) {
    const MakeCase& c = GetParam();
    const auto persons = Persons(c.Images);
    std::map<std::string, int> images;
    for (const auto& p : persons) images[p.Name] = p.Images;
    // A fixed seed makes the draw the same in each run, so a failure can be repeated.
    SeedRandom(3);
    MadePairs made;
    std::string why;
    ASSERT_TRUE(MakePairs(persons, c.Folds, c.PerFold, &made, &why)) << why;
    ASSERT_EQ(made.Pairs.Pairs.size(), static_cast<std::size_t>(2 * c.Folds * c.PerFold));
    // Keeps the fold in which a person was first met. A later emplace for the same person changes
    // nothing and returns that first entry, so a person met again in another fold fails the
    // comparison.
    std::map<std::string, int> foldOf;
    std::map<int, std::pair<int, int>> kinds;
    std::set<std::tuple<std::string, int, std::string, int>> seen;
    int repeats = 0;
    for (const ImagePairEntry& e : made.Pairs.Pairs) {
        (e.Genuine ? kinds[e.Fold].first : kinds[e.Fold].second)++;
        EXPECT_EQ(e.Genuine, e.Person1 == e.Person2);
        if (e.Genuine) {
            // The strict order rules out an image paired with itself and gives each genuine pair a
            // single spelling, without which the set below could miss a repeat written the other
            // way round.
            EXPECT_LT(e.Image1, e.Image2);
        }
        for (const auto& [person, image] : {std::make_pair(e.Person1, e.Image1), std::make_pair(e.Person2, e.Image2)}) {
            EXPECT_GE(image, 1);
            EXPECT_LE(image, images[person]);
            const auto [it, inserted] = foldOf.emplace(person, e.Fold);
            EXPECT_EQ(it->second, e.Fold) << person << " is in two folds";
        }
        // Each entry already in the set adds one: a pair that occurs three times counts as 2
        // repeats, which must agree with the counts MakePairs reports.
        repeats += seen.emplace(e.Person1, e.Image1, e.Person2, e.Image2).second ? 0 : 1;
    }
    // Looking up a fold that got no pairs creates a 0, 0 entry, so an empty fold fails here
    // instead of being passed over.
    for (int f = 0; f < c.Folds; ++f) EXPECT_EQ(kinds[f], std::make_pair(c.PerFold, c.PerFold)) << "fold " << f;
    EXPECT_EQ(repeats, made.RepeatedGenuine + made.RepeatedImpostor);
    EXPECT_EQ(repeats > 0, c.Repeats);
    // The text reads back as the same pairs and folds.
    PairsList back;
    ASSERT_TRUE(ParsePairs(PairsText(made.Pairs), &back, &why)) << why;
    ASSERT_EQ(back.Pairs.size(), made.Pairs.Pairs.size());
    for (std::size_t k = 0; k < back.Pairs.size(); ++k) EXPECT_EQ(back.Pairs[k].Fold, made.Pairs.Pairs[k].Fold);
}

// Forty persons of 10 images have 40 * 45 = 1800 distinct genuine pairs, so 10 folds of 300 must
// repeat some. In "one_fold", two persons of 2 images give 2 genuine and 4 impostor pairs where 5
// of each are asked. A person of 2 images has one genuine pair, too few for a fold of 2 that has
// no other person to draw on.
INSTANTIATE_TEST_SUITE_P(Pairs, MadeFolds,
                         ::testing::Values(MakeCase{"orl_like", std::vector<int>(40, 10), 10, 30, false},
                                           MakeCase{"orl_like_300_a_fold", std::vector<int>(40, 10), 10, 300, true},
                                           MakeCase{"uneven_with_single_images", {1, 7, 4, 1, 3, 1, 5, 3}, 3, 2, false},
                                           MakeCase{"a_fold_of_one_genuine_pair", {1, 7, 2, 1, 3, 1, 5, 2}, 3, 2, true},
                                           MakeCase{"one_fold", {2, 2}, 1, 5, true}),
                         ByName());

TEST(Pairs, TheSeedDecidesThePairs) {
    const auto persons = Persons(std::vector<int>(12, 6));
    auto made = [&](unsigned seed) {
        // Seeding inside the lambda starts each call from the same state; otherwise the second
        // made(5) would go on from where the first one left the generator.
        SeedRandom(seed);
        MadePairs m;
        std::string why;
        EXPECT_TRUE(MakePairs(persons, 3, 10, &m, &why)) << why;
        return PairsText(m.Pairs);
    };
    EXPECT_EQ(made(5), made(5));
    EXPECT_NE(made(5), made(6));
}

struct RefusalCase {
    const char* Name;
    std::vector<PersonImages> Persons;
    int Folds;
    const char* Says;
};

class PairsRefused : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(PairsRefused, SaysWhy) {
    const RefusalCase& c = GetParam();
    MadePairs made;
    std::string why;
    SeedRandom(1);
    EXPECT_FALSE(MakePairs(c.Persons, c.Folds, 5, &made, &why));
    EXPECT_NE(why.find(c.Says), std::string::npos) << why;
}

// A genuine pair needs a person with two images, and an impostor pair needs two persons. The first
// case has 6 persons but only 2 with a second image for 3 folds; the second has 3 such persons but
// 3 in all, where 2 folds need 4. A blank in a name is refused because blanks also separate the
// fields of the pairs text.
INSTANTIATE_TEST_SUITE_P(
    Pairs, PairsRefused,
    ::testing::Values(RefusalCase{"too_few_persons_with_two_images", Persons({2, 1, 1, 1, 2, 1}), 3,
                                  "3 folds need 3 persons with two images or more and 6 persons in all"},
                      RefusalCase{"one_person_a_fold", Persons({4, 4, 4}), 2, "the database has 3 and 3"},
                      RefusalCase{"blank_in_a_name", {{"a b", 3}, {"c", 3}}, 1, "\"a b\" has a blank"},
                      RefusalCase{"no_folds", Persons({4, 4}), 0, "expected 1 fold or more"}),
    ByName());

}  // namespace

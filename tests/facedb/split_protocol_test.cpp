// The named protocols on small trees: folds that test every image once per seed, leave-one-out,
// n images per person, lists, and the load that keeps only the pictures a protocol names.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "case_names.h"
#include "facedb/face_db.h"
#include "facedb/random.h"
#include "facedb/split_protocol.h"
#include "facedb/synthetic_faces.h"
#include "test_support.h"

using namespace zarvik_test;

namespace {

// Persons of uneven sizes: s1 has 7 images, s2 5, s3 4, s4 1 (a person of one image is what
// breaks a dealing that forgets the persons before it).
const std::string& UnevenDatabase() {
    // Static, so the directory lives on after the first call and the tests share one database.
    // They may load it but must not change its files, since other tests count on the same 17
    // images.
    static TempDir dir("zarvik-protocol");
    // The lambda runs once, on the first call. It uses dir, which therefore has to be declared
    // before it.
    static const std::string path = [] {
        const std::string p = (dir / "db").string();
        SynthOptions options;
        options.Persons = 4;
        options.Images = 7;
        std::string error;
        if (!WriteSyntheticDatabase(p, options, &error)) ADD_FAILURE() << error;
        // Each person is written with 7 images, then those from index keep[person] on are removed.
        // File names count from 1, so s2 with 5 keeps 1.pgm to 5.pgm.
        const int keep[] = {7, 5, 4, 1};
        for (int person = 0; person < 4; ++person)
            for (int image = keep[person]; image < 7; ++image)
                fs::remove(fs::path(p) / SyntheticPersonName(person) / SyntheticFileName(SynthFormat::Pgm, person, image));
        return p;
    }();
    return path;
}

// A database loaded on construction, with helpers to mark it and to read the marks back. Raw is
// declared before Db because Db is built from its pointer; members are destroyed in reverse order,
// so Raw also outlives Db.
struct Loaded {
    std::unique_ptr<CClassSet<unsigned char>> Raw = std::make_unique<CClassSet<unsigned char>>();
    std::unique_ptr<CFaceDB> Db = std::make_unique<CFaceDB>(Raw.get());
    explicit Loaded(bool mirror, const std::string& path = UnevenDatabase(),
                    std::function<bool(const std::string&, const std::string&)> selects = {}) {
        // These settings must be in place before LoadDatabase, since mirroring and the choice of
        // pictures take effect during the load. An empty selects leaves the whole database in.
        Db->ImageType = KindOrlFaces;
        Db->ScaleShift = 3;
        Db->MirrorImages = mirror;
        Db->Selects = std::move(selects);
        Db->LoadDatabase(path);
    }
    // Seeds the program's generator before marking, so the result depends on the protocol and the
    // seed and not on what ran earlier. Returns an empty string when the marks were set, else the
    // reason for the refusal.
    std::string Mark(const SplitProtocol& p, unsigned seed = 1) {
        SeedRandom(seed);
        return MarkByProtocol(*Db, p);
    }
    // The keys of the originals with Training == 0.
    std::vector<std::string> Tested() const {
        // The keys come in database order, person by person, so an expected list has to be written
        // in that order too.
        std::vector<std::string> keys;
        for (int c = 0; c < Db->ClassCount; ++c)
            for (int s = 0; s < Db->Classes[c].SampleCount; ++s)
                if (!Db->Classes[c].Samples[s].Mirrored && !Db->Classes[c].Samples[s].Training)
                    keys.push_back(ImageKey(*Db, c, s));
        return keys;
    }
    // A flat snapshot of the marks: each person's Authorized, followed by Training of each of that
    // person's samples, mirrored copies included. Two snapshots can be compared only when they
    // come from the same load.
    std::vector<int> Marks() const {
        std::vector<int> marks;
        for (int c = 0; c < Db->ClassCount; ++c) {
            marks.push_back(Db->Classes[c].Authorized);
            for (int s = 0; s < Db->Classes[c].SampleCount; ++s) marks.push_back(Db->Classes[c].Samples[s].Training);
        }
        return marks;
    }
    int Originals() const {
        int n = 0;
        for (int c = 0; c < Db->ClassCount; ++c)
            for (int s = 0; s < Db->Classes[c].SampleCount; ++s) n += Db->Classes[c].Samples[s].Mirrored ? 0 : 1;
        return n;
    }
};

// Fold i of k, with i counted from 1.
SplitProtocol Folds(int k, int i) {
    SplitProtocol p;
    p.Rule = ProtocolRule::Folds;
    p.Folds = k;
    p.Fold = i;
    return p;
}

// Folds is left alone, because the number of folds follows from the person with the most images.
SplitProtocol LeaveOneOut(int i) {
    SplitProtocol p;
    p.Rule = ProtocolRule::LeaveOneOut;
    p.Fold = i;
    return p;
}

struct FoldCase {
    const char* Name;
    bool LeaveOut;   // leave-one-out instead of k folds
    // Zero in the leave-one-out cases, where the count is taken from the database instead.
    int K;
    bool Mirror;
    unsigned Seed;
};

class EveryFold : public ::testing::TestWithParam<FoldCase> {};

// Over the folds of one seed every original is tested exactly once, the folds are equal in
// size within one image, and a mirrored copy trains exactly when its original does.
TEST_P(EveryFold, TestsEachImageOnceAndKeepsCopiesWithTheirOriginals) {
    const FoldCase& c = GetParam();
    Loaded db(c.Mirror);
    const int folds = c.LeaveOut ? LeaveOneOutFolds(*db.Db) : c.K;
    // The largest person, s1, has 7 images, hence 7 folds whether or not mirrored copies are
    // loaded.
    ASSERT_EQ(LeaveOneOutFolds(*db.Db), 7);
    std::map<std::string, int> times;
    int smallest = 1 << 30, largest = 0;
    for (int i = 1; i <= folds; ++i) {
        // Each fold is marked with the same seed, so all of them are cut from one dealing. With a
        // new seed each time an image could be tested twice or not at all.
        ASSERT_EQ(db.Mark(c.LeaveOut ? LeaveOneOut(i) : Folds(folds, i), c.Seed), "");
        const auto tested = db.Tested();
        for (const std::string& key : tested) ++times[key];
        smallest = std::min<int>(smallest, static_cast<int>(tested.size()));
        largest = std::max<int>(largest, static_cast<int>(tested.size()));
        for (int cl = 0; cl < db.Db->ClassCount; ++cl) {
            const ClassRecord& cls = db.Db->Classes[cl];
            bool anyTraining = false;
            for (int s = 0; s < cls.SampleCount; ++s) {
                anyTraining = anyTraining || cls.Samples[s].Training;
                if (cls.Samples[s].Mirrored) {
                    // A copy directly follows its original in the samples, so s - 1 is the
                    // original.
                    EXPECT_EQ(cls.Samples[s].Training, cls.Samples[s - 1].Training);
                }
            }
            // A person is authorized only with at least one training image. In the fold that tests
            // the single image of s4 nothing is left to train on, so s4 must not be authorized
            // there.
            EXPECT_EQ(cls.Authorized != 0, anyTraining) << cls.Name;
        }
        if (!c.LeaveOut) continue;
        // One image of each person that has an i-th one.
        for (int cl = 0; cl < db.Db->ClassCount; ++cl) {
            int personTested = 0;
            // rfind with position 0 tests whether the key starts with the name. The slash is part
            // of the prefix so that s1 would not also match a person s10.
            for (const std::string& key : tested) personTested += key.rfind(db.Db->Classes[cl].Name + std::string("/"), 0) == 0;
            EXPECT_LE(personTested, 1) << db.Db->Classes[cl].Name << " fold " << i;
        }
    }
    // An image that was never tested has no entry in the map, so the size shows that none was
    // missed and the loop below shows that none came twice.
    EXPECT_EQ(static_cast<int>(times.size()), db.Originals());
    for (const auto& [key, n] : times) EXPECT_EQ(n, 1) << key;
    // The 17 images in 5 folds give sizes 4, 4, 3, 3, 3. Leave-one-out is exempt: its first fold
    // tests an image of all four persons, its seventh only one of s1.
    if (!c.LeaveOut) {
        EXPECT_LE(largest - smallest, 1);
    }
}

// Nine folds are more than the 7 images of the largest person, so each person is absent from the
// test images of some folds.
INSTANTIATE_TEST_SUITE_P(Protocols, EveryFold,
                         ::testing::Values(FoldCase{"folds2", false, 2, false, 1}, FoldCase{"folds5", false, 5, false, 3},
                                           FoldCase{"folds5_mirrored", false, 5, true, 3},
                                           FoldCase{"folds9_more_than_a_person_has", false, 9, false, 7},
                                           FoldCase{"leave_one_out", true, 0, false, 2},
                                           FoldCase{"leave_one_out_mirrored", true, 0, true, 2}),
                         ByName());

TEST(Protocols, LeaveOneOutOnEqualPersonsTestsOneImageOfEachPersonAFold) {
    TempDir dir("zarvik-loo");
    SynthOptions options;
    options.Persons = 3;
    options.Images = 4;
    std::string error;
    ASSERT_TRUE(WriteSyntheticDatabase((dir / "db").string(), options, &error)) << error;
    Loaded db(false, (dir / "db").string());
    ASSERT_EQ(LeaveOneOutFolds(*db.Db), 4);
    for (int i = 1; i <= 4; ++i) {
        ASSERT_EQ(db.Mark(LeaveOneOut(i), 5), "");
        const auto tested = db.Tested();
        // With 4 images for each of 3 persons no fold lacks anyone, unlike in the uneven database.
        // The keys come in person order, so each position can be checked for its person.
        ASSERT_EQ(tested.size(), 3u);
        EXPECT_EQ(tested[0].substr(0, 3), "s1/");
        EXPECT_EQ(tested[1].substr(0, 3), "s2/");
        EXPECT_EQ(tested[2].substr(0, 3), "s3/");
    }
}

TEST(Protocols, TheSeedDecidesTheDealing) {
    Loaded db(false);
    ASSERT_EQ(db.Mark(Folds(3, 1), 11), "");
    const auto first = db.Marks();
    ASSERT_EQ(db.Mark(Folds(3, 1), 11), "");
    EXPECT_EQ(db.Marks(), first);
    // Another seed may by chance give the same marks, so up to eight are tried and the first
    // difference ends the search.
    bool differs = false;
    for (unsigned seed = 12; seed < 20 && !differs; ++seed) {
        ASSERT_EQ(db.Mark(Folds(3, 1), seed), "");
        differs = db.Marks() != first;
    }
    EXPECT_TRUE(differs) << "eight seeds dealt the same folds";
}

TEST(Protocols, LeaveOneOutRefusesAFoldBeyondTheLargestPersonAndKeepsTheMarks) {
    Loaded db(false);
    // Marks by a valid protocol first, so that there is a known state for the refused call to
    // preserve.
    ASSERT_EQ(db.Mark(Folds(2, 1)), "");
    const auto before = db.Marks();
    // Fold 8 lies just beyond the last valid one, and the refusal has to name the 7 folds there
    // are.
    EXPECT_NE(db.Mark(LeaveOneOut(8)).find("7 folds"), std::string::npos);
    EXPECT_EQ(db.Marks(), before);
}

struct PerPersonCase {
    const char* Name;
    int N;
    bool Mirror;
    std::vector<int> Training;   // per person s1..s4 (7, 5, 4 and 1 images)
};

class PerPerson : public ::testing::TestWithParam<PerPersonCase> {};

TEST_P(PerPerson, TrainsNOfEachPersonAndTestsTheRest) {
    const PerPersonCase& c = GetParam();
    Loaded db(c.Mirror);
    SplitProtocol p;
    p.Rule = ProtocolRule::PerPerson;
    p.TrainPerPerson = c.N;
    ASSERT_EQ(db.Mark(p), "");
    for (int cl = 0; cl < db.Db->ClassCount; ++cl) {
        int training = 0;
        // Only originals are counted; with mirroring on, the copies would double the number.
        for (int s = 0; s < db.Db->Classes[cl].SampleCount; ++s)
            training += !db.Db->Classes[cl].Samples[s].Mirrored && db.Db->Classes[cl].Samples[s].Training;
        // The expected count is the smaller of N and the person's images: N = 4 gives 4, 4, 4, 1.
        // The only image of s4 trains and none is left to test.
        EXPECT_EQ(training, c.Training[static_cast<std::size_t>(cl)]) << db.Db->Classes[cl].Name;
        // N is at least 1 in these cases, so each person has a training image and is authorized.
        EXPECT_EQ(db.Db->Classes[cl].Authorized, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Protocols, PerPerson,
                         ::testing::Values(PerPersonCase{"one", 1, false, {1, 1, 1, 1}},
                                           PerPersonCase{"four", 4, false, {4, 4, 4, 1}},
                                           PerPersonCase{"four_mirrored", 4, true, {4, 4, 4, 1}},
                                           PerPersonCase{"more_than_anyone_has", 9, false, {7, 5, 4, 1}}),
                         ByName());

struct ListCase {
    const char* Name;
    // An absent list differs from an empty one: nullopt means that the list was not given, and the
    // images are then divided by the other list alone.
    std::optional<std::vector<std::string>> Train, Test;
    // In database order, not in the order of the list: "test_list_alone" names s2/3.pgm first but
    // expects s1/6.pgm first.
    std::vector<std::string> Tested;   // when marked
    const char* Refusal;               // a part of the refusal, or null
};

class Lists : public ::testing::TestWithParam<ListCase> {};

TEST_P(Lists, MarkAsTheListsSayOrRefuseKeepingTheMarks) {
    const ListCase& c = GetParam();
    Loaded db(true);
    // Starts from the marks of a fold, so a refusal has something to keep and an accepted list has
    // to replace marks that are already there.
    ASSERT_EQ(db.Mark(Folds(2, 2)), "");
    const auto before = db.Marks();
    SplitProtocol p;
    p.Rule = ProtocolRule::Lists;
    p.TrainList = c.Train;
    p.TestList = c.Test;
    const std::string why = db.Mark(p);
    if (c.Refusal != nullptr) {
        EXPECT_NE(why.find(c.Refusal), std::string::npos) << why;
        EXPECT_EQ(db.Marks(), before);
        return;
    }
    ASSERT_EQ(why, "");
    EXPECT_EQ(db.Tested(), c.Tested);
    // Class 3 is s4, whose one image is s4/1.pgm: it is authorized exactly when that image is not
    // among the tested ones.
    EXPECT_EQ(db.Db->Classes[3].Authorized, std::find(c.Tested.begin(), c.Tested.end(), "s4/1.pgm") == c.Tested.end());
}

// Fifteen of the 17 images; s1/6.pgm and s4/1.pgm are left out and must therefore be tested.
const std::vector<std::string> AllButTwo = {"s1/1.pgm", "s1/2.pgm", "s1/3.pgm", "s1/4.pgm", "s1/5.pgm", "s1/7.pgm",
                                            "s2/1.pgm", "s2/2.pgm", "s2/3.pgm", "s2/4.pgm", "s2/5.pgm", "s3/1.pgm",
                                            "s3/2.pgm", "s3/3.pgm", "s3/4.pgm"};

// With a test list alone the other images train, and with a training list alone the others are
// tested. With both, an image in neither list is tested as well: "both" trains s1/1.pgm and tests
// the other 16, not just s3/2.pgm.
INSTANTIATE_TEST_SUITE_P(
    Protocols, Lists,
    ::testing::Values(ListCase{"test_list_alone", std::nullopt, std::vector<std::string>{"s2/3.pgm", "s1/6.pgm"},
                               {"s1/6.pgm", "s2/3.pgm"}, nullptr},
                      ListCase{"training_list_alone", AllButTwo, std::nullopt, {"s1/6.pgm", "s4/1.pgm"}, nullptr},
                      ListCase{"both", std::vector<std::string>{"s1/1.pgm"}, std::vector<std::string>{"s3/2.pgm"},
                               {"s1/2.pgm", "s1/3.pgm", "s1/4.pgm", "s1/5.pgm", "s1/6.pgm", "s1/7.pgm", "s2/1.pgm",
                                "s2/2.pgm", "s2/3.pgm", "s2/4.pgm", "s2/5.pgm", "s3/1.pgm", "s3/2.pgm", "s3/3.pgm",
                                "s3/4.pgm", "s4/1.pgm"},
                               nullptr},
                      ListCase{"unknown_image", std::vector<std::string>{"s1/1.pgm", "s9/1.pgm"}, std::nullopt, {},
                               "\"s9/1.pgm\", which the database does not hold"},
                      ListCase{"a_mirrored_copy_is_no_original",
                               std::vector<std::string>{"s1/1.pgm mirrored"}, std::nullopt, {}, "does not hold"},
                      ListCase{"in_both", std::vector<std::string>{"s1/1.pgm"},
                               std::vector<std::string>{"s2/1.pgm", "s1/1.pgm"}, {}, "in both"}),
    ByName());

TEST(Protocols, WrittenListsReadBackIntoTheSameMarks) {
    Loaded db(true);
    ASSERT_EQ(db.Mark(Folds(3, 2), 9), "");
    const auto marks = db.Marks();
    SplitProtocol p;
    p.Rule = ProtocolRule::Lists;
    std::vector<std::string> train, test;
    std::string why;
    ASSERT_TRUE(ParseImageList(ImageListText(*db.Db, true), &train, &why)) << why;
    ASSERT_TRUE(ParseImageList(ImageListText(*db.Db, false), &test, &why)) << why;
    // The lists hold originals only: 7 + 5 + 4 + 1 = 17, although this database is loaded with
    // mirrored copies.
    EXPECT_EQ(train.size() + test.size(), 17u);
    p.TrainList = train;
    p.TestList = test;
    // Moves the marks to another fold first. Without this step the final comparison would pass
    // even if the lists marked nothing.
    ASSERT_EQ(db.Mark(Folds(3, 1), 9), "");
    ASSERT_NE(db.Marks(), marks);
    ASSERT_EQ(db.Mark(p), "");
    EXPECT_EQ(db.Marks(), marks);
}

struct ListTextCase {
    const char* Name;
    const char* Text;
    // Compared only when Error is null; the refused cases leave it empty.
    std::vector<std::string> Names;
    const char* Error;
};

class ListText : public ::testing::TestWithParam<ListTextCase> {};

TEST_P(ListText, ReadsNamesOrSaysTheLine) {
    const ListTextCase& c = GetParam();
    // The marker shows both outcomes: a list that is read replaces the old content instead of
    // adding to it, and a refused one leaves it untouched.
    std::vector<std::string> names = {"kept"};
    std::string why;
    const bool read = ParseImageList(c.Text, &names, &why);
    if (c.Error == nullptr) {
        ASSERT_TRUE(read) << why;
        EXPECT_EQ(names, c.Names);
    } else {
        EXPECT_FALSE(read);
        EXPECT_EQ(why, c.Error);
        EXPECT_EQ(names, std::vector<std::string>{"kept"});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Protocols, ListText,
    ::testing::Values(ListTextCase{"plain", "s1/1.pgm\ns2/10.pgm\n", {"s1/1.pgm", "s2/10.pgm"}, nullptr},
                      ListTextCase{"crlf_blanks_comments", "# from elsewhere\r\n  s1/1.pgm \r\n\r\n\ts2/a b.pgm\r\n",
                                   {"s1/1.pgm", "s2/a b.pgm"}, nullptr},
                      ListTextCase{"no_final_line_break", "s1/1.pgm", {"s1/1.pgm"}, nullptr},
                      ListTextCase{"empty", "", {}, nullptr},
                      ListTextCase{"no_slash", "s1/1.pgm\ns1\n", {}, "line 2: \"s1\" is not person/file"},
                      ListTextCase{"two_slashes", "db/s1/1.pgm\n", {}, "line 1: \"db/s1/1.pgm\" is not person/file"},
                      ListTextCase{"no_file", "s1/\n", {}, "line 1: \"s1/\" is not person/file"},
                      ListTextCase{"twice", "s1/1.pgm\n\ns1/1.pgm\n", {}, "line 3: \"s1/1.pgm\" is listed twice"}),
    ByName());

TEST(Protocols, ListFilesMustBeRegularFiles) {
    TempDir dir("zarvik-list-file");
    std::vector<std::string> names;
    std::string why;
    EXPECT_FALSE(ReadImageList(dir.Str(), &names, &why));
    EXPECT_NE(why.find("it is a directory, not a regular file"), std::string::npos) << why;
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    // Nothing writes to this FIFO, so an ordinary blocking open for reading would wait forever;
    // the call has to refuse it by its type to return at all.
    EXPECT_FALSE(ReadImageList((dir / "fifo").string(), &names, &why));
    EXPECT_NE(why.find("FIFO"), std::string::npos) << why;
    WriteText(dir / "list.txt", "s1/1.pgm\n");
    EXPECT_TRUE(ReadImageList((dir / "list.txt").string(), &names, &why)) << why;
    EXPECT_EQ(names, std::vector<std::string>{"s1/1.pgm"});
}

TEST(Protocols, ALoadTakesOnlyThePicturesItSelects) {
    // Declared before db because the selecting lambda holds it by reference and db keeps that
    // lambda; in this order the set outlives it.
    const std::set<std::string> keep = {"s1/2.pgm", "s1/5.pgm", "s3/1.pgm"};
    Loaded db(true, UnevenDatabase(),
              [&](const std::string& person, const std::string& file) { return keep.count(person + "/" + file) > 0; });
    ASSERT_EQ(db.Db->ClassCount, 2);   // s2 and s4 have no picture left: no class
    EXPECT_STREQ(db.Db->Classes[0].Name, "s1");
    EXPECT_STREQ(db.Db->Classes[1].Name, "s3");
    EXPECT_EQ(db.Db->Classes[0].SampleCount, 4);   // two originals and their copies
    // Three pictures are selected and each has a mirrored copy, so the count of 6 includes the
    // copies.
    EXPECT_EQ(db.Db->ImageCount, 6);
    // The samples of s1 are 2.pgm, its copy, 5.pgm, its copy. Index 3 is thus a copy, and its key
    // is that of its original.
    EXPECT_EQ(ImageKey(*db.Db, 0, 3), "s1/5.pgm");
}

}  // namespace

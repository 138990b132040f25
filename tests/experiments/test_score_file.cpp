// Score files: names that need escaping and scores that must read back to the same float, the
// lines a reader must refuse (with the loaded records left as they were), and a write that is
// refused before it touches the target.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "experiments/score_file.h"
#include "test_support.h"

namespace {

using zarvik_test::TempDir;

const float NaN = std::numeric_limits<float>::quiet_NaN();
const float Inf = std::numeric_limits<float>::infinity();

// Compares bits, because == would call -0.0f and 0.0f equal and would fail for NaN against NaN.
// Two NaNs match whatever their payload bits are.
bool SameFloat(float a, float b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Binary mode keeps line breaks as they are on disk. A file that cannot be opened gives an empty
// string, so a comparison with expected content fails.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Text is the raw name and Field its escaped form. Each pair is checked in both directions.
struct NameCase {
    const char* Name;
    std::string Text;
    std::string Field;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.Name; }

// A byte that would split or confuse a line becomes "%" and two upper-case hex digits: the percent
// sign itself is byte 0x25, so "50%" turns into "50%25". Bytes from 0x80 up stay as they are,
// which keeps UTF-8 names readable.
const NameCase NameCases[] = {
    {"plain", "s12", "s12"},
    {"space", "s 1", "s%201"},
    {"percent", "50%", "50%25"},
    {"tab_and_line_break", "a\tb\nc\r", "a%09b%0Ac%0D"},
    {"mirrored_copy", "3.pgm mirrored", "3.pgm%20mirrored"},
    {"utf8_kept", "J\xC3\xB6rg", "J\xC3\xB6rg"},
    {"delete_byte", "x\x7F", "x%7F"},
    {"path", "/data/my faces/x.pgm", "/data/my%20faces/x.pgm"},
};

class ScoreNameTest : public ::testing::TestWithParam<NameCase> {};

// Decoding starts from the expected field and not from the encoder's output, so matching mistakes
// in the two functions cannot cancel out.
TEST_P(ScoreNameTest, EncodedAsOneFieldAndDecodedBack) {
    const NameCase& c = GetParam();
    EXPECT_EQ(EncodeScoreName(c.Text), c.Field);
    std::string back;
    ASSERT_TRUE(DecodeScoreName(c.Field, &back));
    EXPECT_EQ(back, c.Text);
}

INSTANTIATE_TEST_SUITE_P(Names, ScoreNameTest, ::testing::ValuesIn(NameCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(ScoreFile, WritesTheFourColumnLines) {
    const ScoreRecords records = {{"s1", "s 2", "1.pgm", 0.5f}, {"s1", "s1", "10.pgm", -1.5e-05f}};
    std::string text, error;
    ASSERT_TRUE(ScoreFileText(records, &text, &error));
    EXPECT_EQ(text, "s1 s%202 1.pgm 0.5\ns1 s1 10.pgm -1.5e-05\n");
}

// The file is written and read back through the public functions alone. Its 11 scores run through
// the 8 names, so the ninth record uses "plain" again.
TEST(ScoreFile, EveryNameAndScoreReadsBackTheSame) {
    TempDir dir("zarvik-scores");
    const std::string path = (dir / "scores.txt").string();
    // Values at the edges of the format: the sign of zero, the non-finite values, the largest, the
    // smallest normal and the smallest denormal. 123456789 has no exact float and is held as
    // 123456792, which is what must come back.
    const float scores[] = {0.1f, 1.0f / 3.0f, -0.0f, NaN, Inf, -Inf, FLT_MAX, -FLT_MIN,
                            std::numeric_limits<float>::denorm_min(), -0.73412f, 123456789.0f};
    ScoreRecords records;
    int k = 0;
    for (float s : scores) {
        const NameCase& name = NameCases[k++ % std::size(NameCases)];
        // k is already incremented here, so the numbering starts at 1. If the percent were written
        // unescaped, "sample%10" would come back as "sample" and the byte 0x10.
        records.push_back({name.Text, "real " + std::to_string(k), "sample%" + std::to_string(k), s});
    }
    std::string error;
    ASSERT_TRUE(WriteScoreFile(path, records, &error)) << error;
    ScoreRecords back;
    ASSERT_TRUE(ReadScoreFile(path, &back, &error)) << error;
    ASSERT_EQ(back.size(), records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(back[i].ClaimedId, records[i].ClaimedId);
        EXPECT_EQ(back[i].RealId, records[i].RealId);
        EXPECT_EQ(back[i].SampleName, records[i].SampleName);
        EXPECT_TRUE(SameFloat(back[i].Score, records[i].Score)) << i << ": " << back[i].Score;
    }
}

TEST(ScoreFile, ReadsTabsCarriageReturnsBlankLinesAndALastLineWithoutBreak) {
    TempDir dir("zarvik-scores");
    const std::string path = (dir / "scores.txt").string();
    // Tabs and double spaces both separate fields, the carriage return is not part of the score,
    // and the two blank lines make no record. The last line counts although no break ends it.
    zarvik_test::WriteText(path, "a\tb  c 1\r\n\n   \nx%20y b c -2");
    ScoreRecords records;
    std::string error;
    ASSERT_TRUE(ReadScoreFile(path, &records, &error)) << error;
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].SampleName, "c");
    EXPECT_EQ(records[0].Score, 1.0f);
    EXPECT_EQ(records[1].ClaimedId, "x y");
    EXPECT_EQ(records[1].Score, -2.0f);
}

struct BadFileCase {
    const char* Name;
    std::string Text;
    std::string Error;   // the text after "cannot read \"PATH\": "
};

void PrintTo(const BadFileCase& c, std::ostream* os) { *os << c.Name; }

const BadFileCase BadFileCases[] = {
    {"three_fields", "a b 0.5\n", "line 1: expected 4 fields (claimed_id real_id sample_name score), found 3"},
    {"five_fields", "a b c 0.5 x\n", "line 1: expected 4 fields (claimed_id real_id sample_name score), found 5"},
    {"bad_line_after_good_ones", "a b c 1\n\nx y\n",
     "line 3: expected 4 fields (claimed_id real_id sample_name score), found 2"},
    {"short_escape", "a%2 b c 0.5\n", "line 1: claimed_id \"a%2\" has a \"%\" not followed by two hex digits"},
    {"escape_not_hex", "a b%zz c 0.5\n", "line 1: real_id \"b%zz\" has a \"%\" not followed by two hex digits"},
    {"score_with_trailing_text", "a b c 0.5x\n", "line 1: score \"0.5x\" is not a number"},
    {"score_empty_sign", "a b c -\n", "line 1: score \"-\" is not a number"},
    {"score_beyond_float", "a b c 1e39\n", "line 1: score \"1e39\" is beyond the range of a float"},
    {"long_line", std::string(70000, 'a') + " b c 1\n", "line 1: longer than 65536 bytes"},
    {"long_last_line", "a b c 1\n" + std::string(70000, 'a'), "line 2: longer than 65536 bytes"},
};

class BadScoreFileTest : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(BadScoreFileTest, RefusedWithTheLineAndTheRecordsKept) {
    TempDir dir("zarvik-scores");
    const std::string path = (dir / "scores.txt").string();
    zarvik_test::WriteText(path, GetParam().Text);
    // The record put in beforehand must survive. In the cases with a good first line, that line's
    // record must not show up in the caller's list either.
    ScoreRecords records = {{"kept", "kept", "kept", 1.0f}};
    std::string error;
    EXPECT_FALSE(ReadScoreFile(path, &records, &error));
    EXPECT_EQ(error, "cannot read \"" + path + "\": " + GetParam().Error);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].ClaimedId, "kept");
}

INSTANTIATE_TEST_SUITE_P(Files, BadScoreFileTest, ::testing::ValuesIn(BadFileCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(ScoreFile, OnlyARegularFileIsRead) {
    TempDir dir("zarvik-scores");
    const std::string fifo = (dir / "fifo").string();
    // The mode lets the owner read the pipe, so the refusal comes from the file type and not from
    // permissions.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ScoreRecords records;
    std::string error;
    // A FIFO with no writer would block a plain open for ever.
    EXPECT_FALSE(ReadScoreFile(fifo, &records, &error));
    EXPECT_EQ(error, "cannot read \"" + fifo + "\": it is not a regular file");
    EXPECT_FALSE(ReadScoreFile(dir.Str(), &records, &error));
    EXPECT_FALSE(ReadScoreFile((dir / "missing.txt").string(), &records, &error));
    EXPECT_NE(error.find("missing.txt"), std::string::npos) << error;
}

TEST(ScoreFile, AnEmptyNameIsRefusedAndTheOldFileKept) {
    TempDir dir("zarvik-scores");
    const std::string path = (dir / "scores.txt").string();
    zarvik_test::WriteText(path, "old\n");
    // The good first record must not reach the file either. With an empty real id the second line
    // would split into three fields, which the reader refuses. The message counts records from 1.
    const ScoreRecords records = {{"s1", "s1", "1.pgm", 0.5f}, {"s1", "", "2.pgm", 0.25f}};
    std::string error;
    EXPECT_FALSE(WriteScoreFile(path, records, &error));
    EXPECT_EQ(error, "cannot write \"" + path + "\": score record 2 has an empty real id: its line would lack a field");
    EXPECT_EQ(ReadAll(path), "old\n");
    // No temporary is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()), 1);
}

}  // namespace

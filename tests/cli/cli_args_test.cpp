/*
 * Checks the command line's parsing layer without starting the program: option lookup, number and
 * item parsing, and the JSON writer. Good input is compared with exact values. Bad input goes
 * through a table of argument lists, where UsageMessage turns the thrown UsageError into text and
 * a fragment of that text is searched for. Items is the shared list of choices, so its order fixes
 * the indexes the tests expect.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "case_names.h"
#include "cli/cli_args.h"

namespace {

// Returns a visible placeholder when nothing was thrown, so a missing error fails the caller's
// search with a readable text. Exceptions of other types pass through.
std::string UsageMessage(const std::function<void()>& f) {
    try {
        f();
    } catch (const UsageError& e) {
        return e.Message;
    }
    return "(no error)";
}

const char* const Items[] = {"orl_faces", "faces_4 straight", "BMP"};

}  // namespace

TEST(ArgParser, ReadsValuesFlagsAndEqualsForms) {
    // The first list names options that take a value, the second the flags. --seed appears in both
    // spellings, "--seed=7" and "--seed 8", to mix them in one line.
    const ArgParser args({"--db", "/x y", "--json", "--seed=7", "--kind", "BMP", "--seed", "8"}, {"--db", "--seed", "--kind"},
                         {"--json", "--mirror"});
    EXPECT_EQ(args.Required("--db"), "/x y");
    EXPECT_TRUE(args.Flag("--json"));
    EXPECT_FALSE(args.Flag("--mirror"));
    EXPECT_EQ(args.UInt("--seed", 1), 8u);   // the last one wins
    EXPECT_EQ(args.Item("--kind", Items, 3, 0), 2);
    // --persons and --scale are neither given nor in the lists above, so these two calls return
    // their fallbacks.
    EXPECT_EQ(args.Int("--persons", 40, 1, 100), 40);
    EXPECT_EQ(args.Value("--scale", "1/4"), "1/4");
}

struct BadArgs {
    std::vector<std::string> Args;
    const char* Expected;   // part of the message
};

class ArgParserErrors : public ::testing::TestWithParam<BadArgs> {};

// The readers run in a fixed order and the first error ends them, so a row aimed at --rate needs a
// valid --db and a valid or absent --seed.
TEST_P(ArgParserErrors, NameTheOptionAndTheBadText) {
    const BadArgs tc = GetParam();
    const std::string message = UsageMessage([&] {
        const ArgParser args(tc.Args, {"--db", "--seed", "--rate", "--kind"}, {"--json"});
        args.Required("--db");
        args.UInt("--seed", 1);
        args.Float("--rate", 0.5f, 0.0f, 1.0f);
        args.Item("--kind", Items, 3, 0);
    });
    EXPECT_NE(message.find(tc.Expected), std::string::npos) << message;
}

// The integer rows separate text that is no integer ("12x", " 3", "+-1") from integers outside the
// range: 4294967296 is one above the 32-bit maximum, and the 23-digit value exceeds 64 bits as
// well. Item "3" is the first index past Items, whose indexes are 0..2. ArgsName keeps the sign
// rows apart, as in "db_d_seed_plusminus1" and "db_d_seed_minusplus1".
INSTANTIATE_TEST_SUITE_P(
    Table, ArgParserErrors,
    ::testing::Values(BadArgs{{"--seed", "1"}, "missing option --db"},
                      BadArgs{{"--db"}, "option --db needs a value"},
                      BadArgs{{"--db", "d", "--colour", "red"}, "unknown option \"--colour\""},
                      BadArgs{{"--db", "d", "stray"}, "unexpected argument \"stray\""},
                      BadArgs{{"--db", "d", "--json=1"}, "option --json takes no value"},
                      BadArgs{{"--db", "d", "--seed", "12x"}, "option --seed: expected an integer, got \"12x\""},
                      BadArgs{{"--db", "d", "--seed", ""}, "option --seed: expected an integer, got \"\""},
                      BadArgs{{"--db", "d", "--seed", " 3"}, "expected an integer, got \" 3\""},
                      BadArgs{{"--db", "d", "--seed", "-1"}, "\"-1\" is out of range 0..4294967295"},
                      BadArgs{{"--db", "d", "--seed", "4294967296"}, "out of range"},
                      BadArgs{{"--db", "d", "--seed", "99999999999999999999999"}, "out of range"},
                      BadArgs{{"--db", "d", "--seed", "+-1"}, "expected an integer, got \"+-1\""},
                      BadArgs{{"--db", "d", "--seed", "++1"}, "expected an integer, got \"++1\""},
                      BadArgs{{"--db", "d", "--seed", "-+1"}, "expected an integer, got \"-+1\""},
                      BadArgs{{"--db", "d", "--seed", "+"}, "expected an integer, got \"+\""},
                      BadArgs{{"--db", "d", "--rate", "+-0.5"}, "expected a number, got \"+-0.5\""},
                      BadArgs{{"--db", "d", "--rate", "++0.5"}, "expected a number, got \"++0.5\""},
                      BadArgs{{"--db", "d", "--rate", "-+0.5"}, "expected a number, got \"-+0.5\""},
                      BadArgs{{"--db", "d", "--rate", "nan"}, "option --rate: expected a number, got \"nan\""},
                      BadArgs{{"--db", "d", "--rate", "0.5x"}, "expected a number"},
                      BadArgs{{"--db", "d", "--rate", "1.5"}, "\"1.5\" is out of range 0..1"},
                      BadArgs{{"--db", "d", "--kind", "3"}, "option --kind: unknown item \"3\""},
                      BadArgs{{"--db", "d", "--kind", "bmp"}, "expected one of \"orl_faces\", \"faces_4 straight\", \"BMP\""}),
    [](const auto& info) { return zarvik_test::ArgsName(info.param.Args); });

TEST(ParseNumbers, AcceptWholeTexts) {
    EXPECT_EQ(ParseInt("+42", "--n", 0, 100), 42);
    EXPECT_EQ(ParseInt("-5", "--n", -10, 0), -5);
    // 0.25 is exact in binary, so comparing floats with EXPECT_EQ is sound here.
    EXPECT_EQ(ParseFloat("2.5e-1", "--f", 0.0f, 1.0f), 0.25f);
    // An item is found by its index written as text or by its full name; both forms give 1 here.
    EXPECT_EQ(FindItem("1", Items, 3, "--kind"), 1);
    EXPECT_EQ(FindItem("faces_4 straight", Items, 3, "--kind"), 1);
}

TEST(Json, EscapesStringsAndWritesNumbers) {
    EXPECT_EQ(JsonString("a\"b\\c\n\t\x01"), "\"a\\\"b\\\\c\\n\\t\\u0001\"");
    EXPECT_EQ(JsonString("caf\xC3\xA9"), "\"caf\xC3\xA9\"");
    // FF never occurs in UTF-8 and C3 lacks its continuation byte, so each becomes U+FFFD, the
    // bytes EF BF BD. The valid pair C3 A9 above passes unchanged.
    EXPECT_EQ(JsonString("bad\xFF\xC3"), "\"bad\xEF\xBF\xBD\xEF\xBF\xBD\"");
    EXPECT_EQ(JsonString("\xED\xA0\x80"), "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"");   // a surrogate
    JsonObject o;
    // JSON has no infinity, so it is written as null. The float must print as 0.1, not with the
    // extra digits it shows when widened to double.
    o.Add("s", "40 faces").Add("i", -3).Add("f", 0.1f).Add("d", std::numeric_limits<double>::infinity()).Add("b", true).Add("n", nullptr);
    // AddRaw inserts finished JSON, so the text element has to be quoted by JsonString first.
    o.AddRaw("a", JsonArray({"1", JsonString("x")}));
    EXPECT_EQ(o.Str(), "{\"s\":\"40 faces\",\"i\":-3,\"f\":0.1,\"d\":null,\"b\":true,\"n\":null,\"a\":[1,\"x\"]}");
}

// The texts the "Messages" log keeps: times, the learning-loop runs folded to their last
// text, and the capacity.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "workbench/status_history.h"

namespace {

// Drops the times, so that a test can compare the kept texts as one list in their order, oldest
// first.
std::vector<std::string> Texts(const StatusHistory& history) {
    std::vector<std::string> texts;
    for (const StatusEntry& e : history.Entries()) texts.push_back(e.Text);
    return texts;
}

// Shown is what goes into the log one after another, Kept what must remain of it.
struct FoldCase {
    const char* Name;
    std::vector<std::string> Shown;
    std::vector<std::string> Kept;
};
// gtest finds this by its name and prints the case's name instead of the raw bytes of the struct.
void PrintTo(const FoldCase& c, std::ostream* os) { *os << c.Name; }

// Folding joins only neighbouring loop texts. In "TwoRunsStayTwo" the text between the runs keeps
// loop 5 from being replaced by the next run's loop 1, and "EqualTextsAreKept" shows that
// repetition alone folds nothing.
const FoldCase FoldCases[] = {
    {"LoopRunKeepsItsLast",
     {"MLP Init Done", "Learning all loop 1 ...", "Learning all loop 2 ...", "Learning all loop 3 ...", "Done in 0 sec"},
     {"MLP Init Done", "Learning all loop 3 ...", "Done in 0 sec"}},
    {"SelectedLoopsFoldToo",
     {"Learning selected loop 1 ...", "Learning selected loop 2 ...", "Done"},
     {"Learning selected loop 2 ...", "Done"}},
    {"TwoRunsStayTwo",
     {"Learning all loop 5 ...", "Stopped after loop 5 of 9", "Learning all loop 1 ...", "Learning all loop 2 ..."},
     {"Learning all loop 5 ...", "Stopped after loop 5 of 9", "Learning all loop 2 ..."}},
    {"EqualTextsAreKept", {"40 faces", "40 faces"}, {"40 faces", "40 faces"}},
};

class StatusHistoryFold : public ::testing::TestWithParam<FoldCase> {};

TEST_P(StatusHistoryFold, KeepsWhatAReaderNeeds) {
    // The capacity is far above any case's length, so only folding can remove a text here.
    StatusHistory history(100);
    for (const std::string& text : GetParam().Shown) history.Add(text, "10:00:00");
    EXPECT_EQ(Texts(history), GetParam().Kept);
}

INSTANTIATE_TEST_SUITE_P(Runs, StatusHistoryFold, ::testing::ValuesIn(FoldCases),
                         [](const ::testing::TestParamInfo<FoldCase>& info) { return std::string(info.param.Name); });

TEST(StatusHistory, AFoldedTextTakesTheTimeOfTheLastOne) {
    StatusHistory history(10);
    EXPECT_EQ(history.Add("Learning all loop 1 ...", "10:00:00"), StatusHistory::Added::Appended);
    // The result tells a caller whether to add a line or to rewrite its last one.
    EXPECT_EQ(history.Add("Learning all loop 2 ...", "10:00:09"), StatusHistory::Added::ReplacedLast);
    ASSERT_EQ(history.Entries().size(), 1u);
    EXPECT_EQ(StatusHistory::Line(history.Entries().back()), "10:00:09  Learning all loop 2 ...");
}

TEST(StatusHistory, TheOldestGoBeyondTheCapacity) {
    StatusHistory history(3);
    // Five texts into a capacity of 3: "text 0" and "text 1" must go.
    for (int i = 0; i < 5; ++i) history.Add("text " + std::to_string(i), "10:00:00");
    EXPECT_EQ(Texts(history), (std::vector<std::string>{"text 2", "text 3", "text 4"}));
}

}  // namespace

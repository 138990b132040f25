/*
 * Adds texts to the status log, where a learning-loop text overwrites one directly before it and
 * other texts push out the oldest entries past the limit.
 */
#include "workbench/status_history.h"

namespace {
bool LearningLoopText(const std::string& text) { return text.rfind("Learning ", 0) == 0; }
}  // namespace

StatusHistory::Added StatusHistory::Add(const std::string& text, const std::string& time) {
    // Only the newest entry is compared, so "Learning 1", "Saved", "Learning 2" stay three
    // entries.
    if (LearningLoopText(text) && !List.empty() && LearningLoopText(List.back().Text)) {
        List.back() = StatusEntry{time, text};
        return Added::ReplacedLast;
    }
    List.push_back(StatusEntry{time, text});
    while (List.size() > Limit) List.pop_front();
    return Added::Appended;
}

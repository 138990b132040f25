#pragma once
// StatusHistory: the texts the status line showed, oldest first, each with the time it was
// shown, for the window's "Messages" log. A run of learning-loop texts ("Learning all loop
// 7 ...") keeps only its last one, so a long Learn All leaves one line, not thousands.
//
// Requires: nothing. Ensures: never more than Capacity entries (the oldest go first).

#include <cstddef>
#include <deque>
#include <string>

struct StatusEntry {
    std::string Time;   // as the caller gives it, e.g. "14:03:27"
    std::string Text;
};

class StatusHistory {
public:
    explicit StatusHistory(std::size_t capacity) : Limit(capacity > 0 ? capacity : 1) {}

    // How Add took the text.
    enum class Added { Appended, ReplacedLast };
    // Adds text shown at time: replaces the last entry when both are learning-loop texts,
    // else appends (dropping the oldest beyond the capacity).
    Added Add(const std::string& text, const std::string& time);
    void Clear() { List.clear(); }

    const std::deque<StatusEntry>& Entries() const { return List; }
    std::size_t Capacity() const { return Limit; }
    // One line of the log: the time, two blanks, the text.
    static std::string Line(const StatusEntry& entry) { return entry.Time + "  " + entry.Text; }

private:
    std::size_t Limit;
    std::deque<StatusEntry> List;
};

#pragma once
// Work of the core run without the interpreter's lock, so that other Python threads (another
// run among them) go on meanwhile, and stoppable with Ctrl+C.
//
// Python's handler for SIGINT only notes the signal; the interpreter raises KeyboardInterrupt
// when it next runs Python code on the main thread. A run in C++ asks between two learning
// loops (RunRequest::StopRequested): on the main thread, at most every few milliseconds, it
// takes the lock for a moment and lets the interpreter run the handlers. When one raises, the
// training stops at that loop and, the lock taken back, the exception goes on to the caller.
// Runs on other threads are not asked: Python delivers no signal there.

#include <pybind11/pybind11.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "workbench/option_text.h"

namespace zarvik_python {

namespace py = pybind11;

class InterruptWatch {
public:
    // Requires the interpreter's lock.
    InterruptWatch();
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;
    // The question a run asks between loops; called without the lock.
    bool StopRequested();
    // Requires the lock: raises what a handler raised during the run, if anything, with
    // `where` (the run's "stopped after loop n of N") added as a note.
    void RaiseIfInterrupted(const std::string& where = "");

private:
    bool mainThread_ = false;
    std::optional<py::error_already_set> raised_;
    std::chrono::steady_clock::time_point lastAsked_;
};

// work(stop) without the lock; OptionError becomes ValueError with the command line's text,
// and an interrupted run raises the handler's exception (KeyboardInterrupt) with the note
// where(result) says where the run stopped.
template <class Work, class Where>
auto Unlocked(Work work, Where where) {
    InterruptWatch watch;
    const std::function<bool()> stop = [&watch] { return watch.StopRequested(); };
    try {
        auto result = [&] {
            py::gil_scoped_release release;
            return work(stop);
        }();
        watch.RaiseIfInterrupted(where(result));
        return result;
    } catch (const OptionError& e) {
        watch.RaiseIfInterrupted();
        throw py::value_error(e.Message);
    }
}

template <class Work>
auto Unlocked(Work work) {
    return Unlocked(work, [](const auto&) { return std::string(); });
}

// The bindings of the estimators' arrays (zarvik_rows.cpp).
void BindRows(py::module_& m);

}  // namespace zarvik_python

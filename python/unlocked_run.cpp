#include "unlocked_run.h"

#include <pythread.h>

namespace zarvik_python {

namespace {
// How often a run asks: short beside the half second a user waits for Ctrl+C to take, long
// beside the moment it takes the lock for.
constexpr std::chrono::milliseconds AskEvery{20};
}  // namespace

InterruptWatch::InterruptWatch() : lastAsked_(std::chrono::steady_clock::now()) {
    const py::object mainThread = py::module_::import("threading").attr("main_thread")();
    mainThread_ = mainThread.attr("ident").cast<unsigned long>() == PyThread_get_thread_ident();
}

bool InterruptWatch::StopRequested() {
    if (!mainThread_) return false;
    if (raised_) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastAsked_ < AskEvery) return false;
    lastAsked_ = now;
    py::gil_scoped_acquire hold;
    if (PyErr_CheckSignals() == 0) return false;
    raised_.emplace();   // takes the exception the handler raised
    return true;
}

void InterruptWatch::RaiseIfInterrupted(const std::string& where) {
    if (!raised_) return;
    py::error_already_set raised = std::move(*raised_);
    raised_.reset();
    if (!where.empty() && py::hasattr(raised.value(), "add_note")) raised.value().attr("add_note")(where);
    throw raised;
}

}  // namespace zarvik_python

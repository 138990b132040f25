#pragma once
// FakeLabIo: a recording LabIo for tests of the experiments. Keeps every status text and
// title in order, answers Shift from a field, and runs a fake clock that advances by Tick
// seconds on every reading (0 by default), so texts with seconds are predictable.
//
// Requires: nothing. Ensures: no display is needed.

#include <string>
#include <vector>

#include "experiments/lab_io.h"

template <class Base>
class RecordingIo : public Base {
public:
    std::vector<std::string> Statuses;       // every status text, per-image ones included
    std::vector<std::string> ImageStatuses;  // the per-image ones alone
    std::vector<std::string> Logged;         // texts for the message log alone
    std::vector<std::string> Titles;
    bool Shift = false;
    long long Now = 1000000;
    long long Tick = 0;
    int FaceViewRepaints = 0, TreeRepaints = 0, LearningLoops = 0;

    void SetStatus(const std::string& text) override { Statuses.push_back(text); }
    void SetImageStatus(const std::string& text) override {
        ImageStatuses.push_back(text);
        Statuses.push_back(text);
    }
    void LogText(const std::string& text) override { Logged.push_back(text); }
    void SetTitle(const std::string& title) override { Titles.push_back(title); }
    std::string Title() override { return "Zarvik"; }
    bool ShiftHeld() override { return Shift; }
    long long CalendarSeconds() override {
        const long long t = Now;
        Now += Tick;
        return t;
    }
    void RepaintFaceView() override { ++FaceViewRepaints; }
    void RepaintTree() override { ++TreeRepaints; }
    void LearningLoopStarted(int, int) override { ++LearningLoops; }

    std::string LastStatus() const { return Statuses.empty() ? std::string() : Statuses.back(); }
};

using FakeLabIo = RecordingIo<LabIo>;

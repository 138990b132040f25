#pragma once
// FakeHost: a recording Host for tests of the workbench (see fake_lab_io.h for what it
// records); the Ctrl key and the mouse buttons come from fields the test sets.

#include "fake_lab_io.h"
#include "workbench/host.h"

class FakeHost : public RecordingIo<Host> {
public:
    bool Ctrl = false, LeftButton = false, RightButton = false;
    int GridRefreshes = 0;

    bool CtrlHeld() override { return Ctrl; }
    bool LeftButtonHeld() override { return LeftButton; }
    bool RightButtonHeld() override { return RightButton; }
    void RefreshGrids() override { ++GridRefreshes; }
};

#pragma once
// Host: what the workbench needs from the window system. TMainForm implements it with Qt
// (status bar, window title, QGuiApplication's key and button state, update() calls); the
// command-line tool prints the status texts; tests record everything (tests/fake_host.h).
//
// The status line, title, Shift key, clock, repaint requests and the learning-loop hook
// come from LabIo (experiments/lab_io.h); Host adds the Ctrl key, the mouse buttons and the
// loader's bitmap display.
//
// Requires: as for LabIo, the hooks change no workbench data.

#include "experiments/lab_io.h"

class Host : public LabIo {
public:
    // Ctrl held at this moment.
    virtual bool CtrlHeld() { return false; }
    // Mouse buttons held at this moment.
    virtual bool LeftButtonHeld() { return false; }
    virtual bool RightButtonHeld() { return false; }
    // The loader decoded a bitmap file (RGB, 3 bytes a pixel, rows top first): the face view
    // shows it stretched while a bitmap database loads.
    virtual void ShowLoadedBitmap(const unsigned char* /*rgb*/, int /*width*/, int /*height*/) {}
    // The numeric grids must show the network in use again (after NNList changed).
    virtual void RefreshGrids() {}
};

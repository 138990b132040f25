#pragma once
// DemoMainWindow: what the demonstration window needs of the main window. A demonstration
// works through the main window (its workbench, its commands, its face view), so that the
// main window shows the same state afterwards. The main window implements this; the
// demonstration never sees the main window's class.
//
// Requires: the main window outlives the demonstration window.

#include <functional>

class Workbench;
struct PictureBitmap;

class DemoMainWindow {
public:
    // The main window's workbench: its data, settings and operations.
    virtual Workbench& Bench() = 0;
    // Runs command as the main window runs its own: controls in, the command, widgets out.
    // Ensures: false, and nothing run, while a long command of the main window is busy.
    virtual bool RunCommand(const std::function<void()>& command) = 0;
    // Selects tab `tab` of the face view and paints it now for the current selection.
    // Ensures: the picture the face view shows, at the size it shows it.
    virtual const PictureBitmap& ShowFaceView(int tab) = 0;

protected:
    ~DemoMainWindow() = default;
};

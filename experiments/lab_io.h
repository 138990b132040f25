#pragma once
// LabIo: the little that the training commands and recognition runs need from the window
// system — the status line, the application title, the Shift key at this moment, the clock,
// repaint requests and a hook at the start of every learning loop. The workbench's Host
// extends it; tests use a recording fake, so every experiment runs without a display.
//
// Requires: implementations return at once and change no data of the workbench, so that
// results never depend on whether (or how often) a hook runs.

#include <ctime>
#include <string>

struct FaceTreeNode;

class LabIo {
public:
    virtual ~LabIo() = default;

    // The one-panel status line.
    virtual void SetStatus(const std::string& text) = 0;
    // A status text shown once per image of a batch (loading a database: "s1 - 1.pgm";
    // transforms: "Calculating Fourier input for s1 - 1.pgm..."). Goes to the status line
    // unless the host wants those only on request (the command line's --verbose).
    virtual void SetImageStatus(const std::string& text) { SetStatus(text); }
    // A text for the message log alone, never the status line (the window's View > Messages,
    // the command line's --verbose): one for each picture a load left out, say.
    virtual void LogText(const std::string& /*text*/) {}
    // The application title (the task-bar caption); learning loops show their progress there.
    virtual void SetTitle(const std::string& title) = 0;
    // The application's title as the platform set it at start.
    virtual std::string Title() { return "Zarvik"; }
    // Shift held at this moment (not from the triggering event).
    virtual bool ShiftHeld() { return false; }
    // Calendar time in whole seconds (seeding, "Done in N sec").
    virtual long long CalendarSeconds() { return static_cast<long long>(std::time(nullptr)); }
    // The face view must be painted again for the current selection.
    virtual void RepaintFaceView() {}
    // The face tree must be repainted (after a batch of node changes).
    virtual void RepaintTree() {}
    // The view shows node's children (one level), as after a recognition run lists results.
    virtual void ExpandTreeNode(FaceTreeNode* /*node*/) {}
    // Start of learning loop `cycle` (from 0) of `total` in Learn All of a layered network:
    // the demonstration's progress line, a progress bar, or a chance to repaint.
    virtual void LearningLoopStarted(int /*cycle*/, int /*total*/) {}
    // One image of a long batch (the transforms of the input computation, a recognition
    // run) is done: a chance to repaint or show a progress bar. done counts from 1 up to
    // total (each transform pass over the database counts again from 1). Loading a database
    // reports its images through SetImageStatus only, since their number is not known before.
    virtual void BatchProgress(int /*done*/, int /*total*/) {}
    // Asked between two learning loops of Learn All: true stops the command there, keeping
    // the weights learned so far (the window answers true after Esc). It may let the window
    // handle its pending events, but must not run another command.
    virtual bool StopRequested() { return false; }
};

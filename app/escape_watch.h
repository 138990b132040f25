#pragma once
// TEscapeWatch: lets a long command that runs on the window's thread be stopped with Esc
// between two of its steps.
//
// While the object lives, it watches every event of the application: Esc marks the command
// as stopped; other keys, mouse clicks, shortcuts and close requests are swallowed, so that
// no second command starts (and the window does not close) in the middle of the first.
// StopRequested() lets pending events through and says whether Esc was pressed.
//
// Requires: a QApplication; one watch at a time.

#include <QObject>

class TEscapeWatch : public QObject {
public:
    TEscapeWatch();
    ~TEscapeWatch() override;
    // Delivers the events waiting now, then returns whether Esc has been pressed.
    bool StopRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Pressed = false;
};

#pragma once
// TStartDemoForm: the Start Demo dialog. The user picks one of the four demonstrations and
// its options; the demonstration window reads the controls whenever it needs them, so the
// dialog keeps no copy of its own and the values last for the run.
//
// Requires: a QApplication.
// Ensures: Settings() reports the controls as they are at the moment of the call.

#include <QDialog>

#include "demo/demo_engine.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TStartDemoForm : public QDialog {
    Q_OBJECT
public:
    explicit TStartDemoForm(QWidget* parent = nullptr);

    DemoSettings Settings() const;

    QGroupBox* ChooseDemoRG = nullptr;
    QButtonGroup* ChooseDemoGroup = nullptr;   // the four items, ids 0..3
    QCheckBox* ManualDatabase = nullptr;
    QCheckBox* NoTraining = nullptr;
    QCheckBox* SlideShow = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* SlidePeriod = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Ticks = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
};

// The note of the dialog: where the face database must lie.
extern const char* const DemoDatabaseNote;

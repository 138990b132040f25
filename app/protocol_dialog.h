#pragma once
// TProtocolDialog: "Split Protocol" (File menu), the protocol the split follows instead of the
// TrainingPercent item: k-fold cross-validation (folds, the fold tested), leave-one-out (the
// fold tested), n images per person, or a training and a test list. It only edits the
// Controls' texts; the workbench reads the lists and splits (Workbench::ProtocolChange).
//
// Requires: a QApplication. Ensures: Store writes exactly what the widgets show.

#include <QDialog>

#include "workbench/controls.h"

class QComboBox;
class QLineEdit;
class QPushButton;

class TProtocolDialog : public QDialog {
    Q_OBJECT
public:
    explicit TProtocolDialog(QWidget* parent = nullptr);

    // The widgets from the controls, and back.
    void Load(const Controls& ctl);
    void Store(Controls& ctl) const;

    QComboBox* ProtocolRule = nullptr;
    QLineEdit* ProtocolFolds = nullptr;
    QLineEdit* ProtocolFold = nullptr;
    QLineEdit* ProtocolPerPerson = nullptr;
    QLineEdit* ProtocolTrainList = nullptr;
    QLineEdit* ProtocolTestList = nullptr;
    QPushButton* OKButton = nullptr;

private:
    // Only the edits the chosen rule reads are enabled.
    void RuleChange();
    QPushButton* TrainBrowse = nullptr;
    QPushButton* TestBrowse = nullptr;
};

#pragma once
// TImportDialog: File > Import Pictures... The user names the folder of the pictures (one
// sub-folder per person), the folder of the database to make, and the options of
// "zarvik-cli import": the alignment, what becomes of a picture without a face, the output's
// size and the pictures done at once. The dialog only gathers the texts; the import reads
// and checks them (pictures/import_options.h) as the command line's.
//
// Requires: a QApplication. Ensures: nothing is read or written here.

#include <QDialog>
#include <QString>

#include "pictures/import_options.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;

class TImportDialog : public QDialog {
    Q_OBJECT
public:
    explicit TImportDialog(QWidget* parent = nullptr);

    QString Source() const;
    QString Destination() const;
    // The options as the command line would give them.
    ImportOptionTexts Options() const;

    QLineEdit* SourceEdit = nullptr;
    QLineEdit* DestinationEdit = nullptr;
    QToolButton* SourceButton = nullptr;
    QToolButton* DestinationButton = nullptr;
    QComboBox* AlignBox = nullptr;     // the items of --align, in their order
    QComboBox* NoFaceBox = nullptr;    // "crop", "skip"
    QLineEdit* SizeEdit = nullptr;     // "WxH"
    QSpinBox* JobsBox = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

private:
    void Browse(QLineEdit* edit, const QString& caption);
    void AlignChanged(int index);
};

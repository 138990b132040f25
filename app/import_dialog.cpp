/*
 * Builds the import form and turns its fields into texts. The constructor makes and connects the
 * widgets, Browse fills either folder field from a dialog, and AlignChanged keeps the no-face
 * choice in step with the alignment. Source, Destination and Options read the widgets afresh at
 * each call. OK accepts whatever was typed, so a caller has to expect empty or malformed texts.
 */
#include "app/import_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

#include "app/file_dialogs.h"
#include "facedb/granted_cpus.h"

#include "pictures/import_run.h"

TImportDialog::TImportDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("ImportDialog");
    setWindowTitle("Import Pictures");
    setModal(true);
    auto* form = new QFormLayout(this);
    // edit and button refer to the members passed in, so each call also sets those pointers.
    auto folderRow = [&](QLineEdit*& edit, QToolButton*& button, const char* name, const QString& label,
                         const QString& caption, const QString& tip) {
        edit = new QLineEdit(this);
        edit->setObjectName(name);
        edit->setMinimumWidth(320);
        edit->setToolTip(tip);
        button = new QToolButton(this);
        button->setText("...");
        // The pointer and the caption are captured by copy, because the slot runs long after
        // folderRow has returned.
        connect(button, &QToolButton::clicked, this, [this, e = edit, caption] { Browse(e, caption); });
        auto* row = new QHBoxLayout;
        row->addWidget(edit);
        row->addWidget(button);
        form->addRow(label, row);
    };
    folderRow(SourceEdit, SourceButton, "SourceEdit", "Pictures:", "Folder of the pictures",
              "One sub-folder per person; PGM, PPM, BMP, PNG, JPEG, GIF, TIFF or WebP pictures");
    folderRow(DestinationEdit, DestinationButton, "DestinationEdit", "Database:", "Folder of the database",
              "Made when missing; it may not lie among the pictures");

    // Each item has a text to show and a data word. AlignChanged and Options go by the word, so
    // the text can be reworded without touching them.
    AlignBox = new QComboBox(this);
    AlignBox->setObjectName("AlignBox");
    AlignBox->addItem("box: placed and turned by the eyes, sized by the face box", "box");
    AlignBox->addItem("eyes: placed, turned and sized by the eyes", "eyes");
    AlignBox->addItem("none: the whole picture resized", "none");
    form->addRow("Align:", AlignBox);
    NoFaceBox = new QComboBox(this);
    NoFaceBox->setObjectName("NoFaceBox");
    NoFaceBox->addItem("crop its centre", "crop");
    NoFaceBox->addItem("skip it", "skip");
    form->addRow("Without a face:", NoFaceBox);
    SizeEdit = new QLineEdit("92x112", this);
    SizeEdit->setObjectName("SizeEdit");
    SizeEdit->setToolTip("Width x height of every face, 8..1024 each; 92x112 opens as \"orl_faces\", another size as \"PGM\"");
    form->addRow("Size:", SizeEdit);
    JobsBox = new QSpinBox(this);
    JobsBox->setObjectName("JobsBox");
    // The range comes before the value: a spin box starts with 0..99 and would cut 128 to 99.
    JobsBox->setRange(1, 1024);
    JobsBox->setValue(GrantedCpus());
    form->addRow("Pictures at once:", JobsBox);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    OKButton = buttons->button(QDialogButtonBox::Ok);
    CancelButton = buttons->button(QDialogButtonBox::Cancel);
    OKButton->setObjectName("OKButton");
    CancelButton->setObjectName("CancelButton");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
    // Connected last, because adding the first item already changes the index from -1 to 0, and
    // AlignChanged needs NoFaceBox to exist. The initial "box" matches the enabled NoFaceBox, so
    // no first call is needed.
    connect(AlignBox, &QComboBox::currentIndexChanged, this, &TImportDialog::AlignChanged);
}

// The dialog opens at the folder now in the field; cancelling leaves the field as it was.
void TImportDialog::Browse(QLineEdit* edit, const QString& caption) {
    FileDialogRequest request;
    request.Title = caption;
    request.Folder = true;
    request.DefaultName = edit->text();
    const QStringList chosen = AskForFiles(this, request);
    const QString dir = chosen.isEmpty() ? QString() : chosen.front();
    if (!dir.isEmpty()) edit->setText(QDir::toNativeSeparators(dir));
}

// Disabling keeps the chosen item, so it is back in force when the alignment is no longer "none".
void TImportDialog::AlignChanged(int index) {
    // Without alignment no face is looked for.
    NoFaceBox->setEnabled(AlignBox->itemData(index).toString() != "none");
}

QString TImportDialog::Source() const { return SourceEdit->text().trimmed(); }
QString TImportDialog::Destination() const { return DestinationEdit->text().trimmed(); }

// An untouched dialog gives Align "box", NoFace "crop" and Size "92x112", with the number in
// JobsBox as Jobs.
ImportOptionTexts TImportDialog::Options() const {
    ImportOptionTexts t;
    t.Align = AlignBox->currentData().toString().toStdString();
    // Under "none" NoFace stays unset, although the disabled box still holds a choice. Align must
    // be filled before this test reads it.
    if (*t.Align != "none") t.NoFace = NoFaceBox->currentData().toString().toStdString();
    t.Size = SizeEdit->text().trimmed().toStdString();
    t.Jobs = std::to_string(JobsBox->value());
    return t;
}

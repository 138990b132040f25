/*
 * Builds the dialog with fixed pixel geometry in one of two shapes: with the kind and scale
 * groups, or with the directory lists alone. The radio buttons' ids are their indexes in the name
 * arrays, so a group's checked id is directly the index returned. The drive list and the tree are
 * handed to a TDirectoryBrowser, which holds the chosen directory, and the directory accessors
 * only forward to it.
 */
#include "app/face_db_open.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTreeView>

#include "app/directory_browser.h"
#include "facedb/face_db.h"

TFaceDBOpen::TFaceDBOpen(QWidget* parent, Use use, const QString& title) : QDialog(parent) {
    const bool open = use == OpenDatabase;
    setObjectName(open ? "FaceDBOpen" : "DirectoryDialog");
    setWindowTitle(open ? "Open Face DB" : title);
    setModal(true);
    QFont small = font();
    small.setPointSize(8);
    setFont(small);

    if (open) {
        auto* typeBox = new QGroupBox("db type", this);
        typeBox->setObjectName("dbType");
        typeBox->setGeometry(8, 8, 169, 161);
        auto* typeLayout = new QVBoxLayout(typeBox);
        typeLayout->setContentsMargins(8, 4, 4, 4);
        typeLayout->setSpacing(0);
        dbType = new QButtonGroup(this);
        for (int i = 0; i < DbKindCount; ++i) {
            auto* item = new QRadioButton(DbKindNames[i], typeBox);
            typeLayout->addWidget(item);
            dbType->addButton(item, i);
        }
        dbType->button(0)->setChecked(true);

        auto* scaleBox = new QGroupBox("db scale", this);
        scaleBox->setObjectName("dbScale");
        scaleBox->setGeometry(8, 176, 169, 40);
        auto* scaleLayout = new QGridLayout(scaleBox);
        scaleLayout->setContentsMargins(6, 2, 2, 2);
        scaleLayout->setHorizontalSpacing(2);
        dbScale = new QButtonGroup(this);
        for (int i = 0; i < DbScaleCount; ++i) {
            auto* item = new QRadioButton(DbScaleNames[i], scaleBox);
            scaleLayout->addWidget(item, 0, i);   // four columns
            dbScale->addButton(item, i);
        }
        dbScale->button(1)->setChecked(true);
    }

    // Without the kind and scale the directory lists take the dialog's left part.
    const int listLeft = open ? 194 : 8, listWidth = open ? 193 : 241;
    // The lists end at 194 + 193 = 387 of 397 pixels in the full dialog and at 8 + 241 = 249 of
    // 257 in the small one; a change of width must keep to the fixed sizes set below.
    DriveComboBox = new QComboBox(this);
    DriveComboBox->setObjectName("DriveComboBox");
    DriveComboBox->setGeometry(listLeft, open ? 16 : 8, listWidth, 23);
    DirectoryListBox = new QTreeView(this);
    DirectoryListBox->setObjectName("DirectoryListBox");
    DirectoryListBox->setGeometry(listLeft, open ? 40 : 34, listWidth, open ? 209 : 186);
    // Needs both widgets to exist, as its constructor fills the drive list and connects to the
    // tree.
    Browser = new TDirectoryBrowser(DriveComboBox, DirectoryListBox, this);

    OKButton = new QPushButton("OK", this);
    OKButton->setObjectName("OKButton");
    OKButton->setGeometry(open ? 16 : 92, open ? 224 : 228, 75, 25);
    OKButton->setDefault(true);
    CancelButton = new QPushButton("Cancel", this);
    CancelButton->setObjectName("CancelButton");
    CancelButton->setGeometry(open ? 96 : 174, open ? 224 : 228, 75, 25);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    // Gives Directory() an absolute path before the user has chosen anything.
    SetDirectory(QDir::currentPath());

    if (open)
        setFixedSize(397, 257);
    else
        setFixedSize(257, 261);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

int TFaceDBOpen::KindIndex() const { return dbType == nullptr || dbType->checkedId() < 0 ? 0 : dbType->checkedId(); }
int TFaceDBOpen::ScaleIndex() const {
    // Falls back to 1, the scale the constructor checks, when there is no group or no checked
    // button (id -1).
    return dbScale == nullptr || dbScale->checkedId() < 0 ? 1 : dbScale->checkedId();
}
QString TFaceDBOpen::Directory() const { return Browser->Directory(); }

void TFaceDBOpen::SetKindIndex(int index) {
    // An index without a button gives null here, so the current choice stays; without the group
    // the call does nothing.
    if (QAbstractButton* item = dbType != nullptr ? dbType->button(index) : nullptr) item->setChecked(true);
}

void TFaceDBOpen::SetScaleIndex(int index) {
    if (QAbstractButton* item = dbScale != nullptr ? dbScale->button(index) : nullptr) item->setChecked(true);
}

void TFaceDBOpen::SetDirectory(const QString& dir) { Browser->SetDirectory(dir); }


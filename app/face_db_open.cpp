/*
 * Lays the dialog out at fixed coordinates and holds the chosen directory in CurrentDir, which
 * Directory() returns. SetDirectory() is the common path for the constructor, for callers and for
 * a drive picked from the list: it moves the tree and the drive list together. A move inside the
 * tree reaches CurrentDir through the selection model and leaves the drive list alone. Directories
 * are read in the background, so ScrollPending has the scrolling repeated as they arrive.
 */
#include "app/face_db_open.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStorageInfo>
#include <QTreeView>

#include "facedb/face_db.h"

TFaceDBOpen::TFaceDBOpen(QWidget* parent) : QDialog(parent) {
    setObjectName("FaceDBOpen");
    setWindowTitle("Open Face DB");
    setModal(true);
    QFont small = font();
    small.setPointSize(8);
    setFont(small);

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
        // The button's id is its index in DbKindNames, so checkedId() gives the kind index
        // directly.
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
    // Scale 1 is the starting choice and also what ScaleIndex() falls back to.
    dbScale->button(1)->setChecked(true);

    DriveComboBox = new QComboBox(this);
    DriveComboBox->setObjectName("DriveComboBox");
    DriveComboBox->setGeometry(194, 16, 193, 23);

    DirModel = new QFileSystemModel(this);
    DirModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    DirModel->setRootPath(QDir::rootPath());
    DirectoryListBox = new QTreeView(this);
    DirectoryListBox->setObjectName("DirectoryListBox");
    DirectoryListBox->setGeometry(194, 40, 193, 209);
    DirectoryListBox->setModel(DirModel);
    DirectoryListBox->setRootIndex(DirModel->index(QDir::rootPath()));
    DirectoryListBox->header()->hide();
    // Column 0 holds the name; the model's further columns of file details are hidden.
    for (int column = 1; column < DirModel->columnCount(); ++column) DirectoryListBox->hideColumn(column);
    DirectoryListBox->setSelectionMode(QAbstractItemView::SingleSelection);
    // The model lists directories in the background: show the current one once it is there.
    connect(DirModel, &QFileSystemModel::directoryLoaded, this, [this] {
        if (ScrollPending) DirectoryListBox->scrollTo(DirectoryListBox->currentIndex(), QAbstractItemView::PositionAtCenter);
    });
    // Once the user presses in the tree, later background loads must not scroll it away from under
    // the mouse.
    connect(DirectoryListBox, &QTreeView::pressed, this, [this] { ScrollPending = false; });
    connect(DirectoryListBox->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid()) CurrentDir = DirModel->filePath(current);
            });

    OKButton = new QPushButton("OK", this);
    OKButton->setObjectName("OKButton");
    OKButton->setGeometry(16, 224, 75, 25);
    OKButton->setDefault(true);
    CancelButton = new QPushButton("Cancel", this);
    CancelButton->setObjectName("CancelButton");
    CancelButton->setGeometry(96, 224, 75, 25);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    // The drive list must be filled before SetDirectory(), which searches it for the drive of the
    // path.
    FillDrives();
    // The activated signal comes only from the user's choice, so the setCurrentIndex() in
    // SetDirectory() does not lead back into DriveComboBoxChange().
    connect(DriveComboBox, &QComboBox::activated, this, &TFaceDBOpen::DriveComboBoxChange);
    SetDirectory(QDir::currentPath());

    setFixedSize(397, 257);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// checkedId() is -1 when no button is checked; the fallback keeps the result a valid index.
int TFaceDBOpen::KindIndex() const { return dbType->checkedId() < 0 ? 0 : dbType->checkedId(); }
int TFaceDBOpen::ScaleIndex() const { return dbScale->checkedId() < 0 ? 1 : dbScale->checkedId(); }
QString TFaceDBOpen::Directory() const { return CurrentDir; }

void TFaceDBOpen::SetKindIndex(int index) {
    // An index without a button gives nullptr and leaves the present choice as it was.
    if (QAbstractButton* item = dbType->button(index)) item->setChecked(true);
}

void TFaceDBOpen::SetScaleIndex(int index) {
    if (QAbstractButton* item = dbScale->button(index)) item->setChecked(true);
}

void TFaceDBOpen::SetDirectory(const QString& dir) {
    const QString path = QDir(dir).absolutePath();
    // Set before the model is asked, so Directory() returns the path even when the tree has no
    // entry for it.
    CurrentDir = path;
    const QModelIndex index = DirModel->index(path);
    if (index.isValid()) {
        DirectoryListBox->setCurrentIndex(index);
        DirectoryListBox->expand(index);
        DirectoryListBox->scrollTo(index, QAbstractItemView::PositionAtCenter);
        ScrollPending = true;
    }
    // The drive of a path is the longest mount point that holds it.
    int best = -1;
    qsizetype bestLength = -1;
    for (int i = 0; i < DriveComboBox->count(); ++i) {
        const QString root = DriveComboBox->itemData(i).toString();
        // The slash at the end keeps whole directory names apart: with the root /data, the path
        // /data/faces matches but /data2/faces does not. For /data/faces the roots / and /data
        // both match, and /data wins with length 5 against 1.
        const QString prefix = root.endsWith('/') ? root : root + '/';
        if ((path == root || path.startsWith(prefix)) && root.size() > bestLength) {
            best = i;
            bestLength = root.size();
        }
    }
    if (best >= 0) DriveComboBox->setCurrentIndex(best);
}

QStringList TFaceDBOpen::DriveRoots() {
    QStringList roots;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
        if (volume.isValid() && volume.isReady()) roots << volume.rootPath();
    // The root and the home directory are added whether or not they are mount points;
    // removeDuplicates() drops the second entry when they are.
    roots << QDir::rootPath() << QDir::homePath();
    roots.removeDuplicates();
    roots.sort();
    return roots;
}

void TFaceDBOpen::FillDrives() {
    for (const QString& root : DriveRoots()) DriveComboBox->addItem(root, root);
}

void TFaceDBOpen::DriveComboBoxChange(int index) {
    const QString root = DriveComboBox->itemData(index).toString();
    // A root that is no longer a directory, such as a volume unmounted since the list was filled,
    // leaves CurrentDir and the tree unchanged.
    if (QFileInfo(root).isDir()) SetDirectory(root);
}

/*
 * Builds the dialog in its constructor, placing the controls at fixed pixel positions, and turns
 * their current state into a DemoSettings on request. The button group ties each demonstration to
 * its index, and the same index comes back as DemoIndex. OK and Cancel only end the dialog;
 * neither copies or restores values, so edits made before Cancel still show in a later Settings()
 * call.
 */
#include "demo/start_demo_form.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

const char* const DemoDatabaseNote =
    "Note:\n"
    "ORL base (http://www.cl.cam.ac.uk/research/dtg/attarchive/facedatabase.html) must be placed in directory "
    "'/orl_faces' in same directory with this program ('zarvik')\n";

TStartDemoForm::TStartDemoForm(QWidget* parent) : QDialog(parent) {
    setObjectName("StartDemoForm");
    setWindowTitle("Start Demo");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    QFont small = font();
    small.setPointSize(8);
    setFont(small);
    // The children have absolute geometry and no layout, so the size is fixed to match.
    setFixedSize(705, 361);

    ChooseDemoRG = new QGroupBox("Choose Demo", this);
    ChooseDemoRG->setObjectName("ChooseDemoRG");
    ChooseDemoRG->setGeometry(16, 8, 681, 193);
    // The pixel size replaces the 8 points inherited from the dialog, and the radio buttons
    // inherit this font from the group box.
    QFont big = font();
    big.setPixelSize(20);
    ChooseDemoRG->setFont(big);
    ChooseDemoGroup = new QButtonGroup(this);
    // The id given to each button is its index in DemoNames. Rows are 40 pixels apart: item 3
    // starts at 150 and ends at 182, inside the box's 193.
    for (int i = 0; i < 4; ++i) {
        auto* item = new QRadioButton(DemoNames[i], ChooseDemoRG);
        item->setGeometry(10, 30 + 40 * i, 665, 32);
        ChooseDemoGroup->addButton(item, i);
    }
    // The group is exclusive, so once an item is checked one stays checked and checkedId() never
    // returns -1.
    ChooseDemoGroup->button(2)->setChecked(true);

    ManualDatabase = new QCheckBox("Use manually loaded face database", this);
    ManualDatabase->setObjectName("ManualDatabase");
    ManualDatabase->setGeometry(16, 208, 233, 17);
    NoTraining = new QCheckBox("No Neural Network training (use from previous demo)", this);
    NoTraining->setObjectName("NoTraining");
    NoTraining->setGeometry(16, 232, 289, 17);
    NoTraining->setEnabled(false);
    SlideShow = new QCheckBox("Start slide show immediatly", this);
    SlideShow->setObjectName("SlideShow");
    SlideShow->setGeometry(16, 256, 241, 17);
    Label1 = new QLabel("Pause between slides, sec:", this);
    Label1->setGeometry(16, 280, 140, 21);
    SlidePeriod = new QLineEdit("3", this);
    SlidePeriod->setObjectName("SlidePeriod");
    SlidePeriod->setGeometry(160, 280, 41, 21);
    Label2 = new QLabel("Number of slides for new neural network training:", this);
    Label2->setGeometry(16, 304, 236, 21);
    Ticks = new QLineEdit("20", this);
    Ticks->setObjectName("Ticks");
    Ticks->setGeometry(256, 304, 41, 21);
    OKButton = new QPushButton("OK", this);
    OKButton->setObjectName("OKButton");
    OKButton->setGeometry(16, 328, 75, 25);
    OKButton->setDefault(true);
    CancelButton = new QPushButton("Cancel", this);
    CancelButton->setObjectName("CancelButton");
    CancelButton->setGeometry(112, 328, 75, 25);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    Memo1->setGeometry(328, 216, 369, 81);
    Memo1->setReadOnly(true);
    Memo1->setFocusPolicy(Qt::NoFocus);
    Memo1->setPlainText(DemoDatabaseNote);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    // The chain starts at the item checked above; each call continues from the previous call's
    // second widget, so keep the order.
    setTabOrder(ChooseDemoGroup->button(2), ManualDatabase);
    setTabOrder(ManualDatabase, SlideShow);
    setTabOrder(SlideShow, SlidePeriod);
    setTabOrder(SlidePeriod, Ticks);
    setTabOrder(Ticks, OKButton);
    setTabOrder(OKButton, CancelButton);
}

DemoSettings TStartDemoForm::Settings() const {
    DemoSettings s;
    s.DemoIndex = ChooseDemoGroup->checkedId();
    s.ManualDatabase = ManualDatabase->isChecked();
    s.SlideShow = SlideShow->isChecked();
    // Both numbers are passed on as typed, even when empty or not numeric.
    s.SlidePeriod = SlidePeriod->text().toStdString();
    s.Ticks = Ticks->text().toStdString();
    return s;
}

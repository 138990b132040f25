// Copying between the widgets and the workbench's Controls. Widgets are refreshed with their
// signals blocked, so that showing a value never counts as the user changing it.
#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QToolButton>

#include "app/main_form.h"
#include "workbench/controls.h"
#include "workbench/workbench.h"

namespace {

std::string Text(const QLineEdit* edit) { return edit->text().toStdString(); }

void Show(QLineEdit* edit, const std::string& value) {
    const QString text = QString::fromStdString(value);
    if (edit->text() != text) {
        const QSignalBlocker blocker(edit);
        edit->setText(text);
    }
}

void Show(QCheckBox* box, bool value) {
    if (box->isChecked() != value) {
        const QSignalBlocker blocker(box);
        box->setChecked(value);
    }
}

void Show(QComboBox* box, int index) {
    if (box->currentIndex() != index) {
        const QSignalBlocker blocker(box);
        box->setCurrentIndex(index < box->count() ? index : -1);
    }
}

void Show(QButtonGroup* group, int index) {
    QAbstractButton* item = group->button(index);
    if (item == nullptr) {
        // No item: a radio group shows nothing chosen.
        const bool exclusive = group->exclusive();
        group->setExclusive(false);
        for (QAbstractButton* button : group->buttons()) {
            const QSignalBlocker blocker(button);
            button->setChecked(false);
        }
        group->setExclusive(exclusive);
        return;
    }
    if (!item->isChecked()) {
        const QSignalBlocker blocker(item);
        item->setChecked(true);
    }
}

}  // namespace

void TMainForm::ReadWidgets() {
    Controls& c = Ctl();
    c.NNMethod = NNMethod->checkedId();
    c.NPCANeurons = Text(NPCANeurons);
    c.ConstantFirst = ConstantFirst->isChecked();
    c.ConstantLast = ConstantLast->isChecked();
    c.GaussNoise = GaussNoise->isChecked();
    c.WeightRange = Text(WeightRange);
    c.WeightWidth = Text(WeightWidth);
    c.SpeedFrom = Text(SpeedFrom);
    c.SpeedTo = Text(SpeedTo);
    c.ConstantStep = ConstantStep->isChecked();
    c.AdaptiveStep = AdaptiveStep->isChecked();
    c.LayersCount = Text(LayersCount);
    c.Layer2Size = Text(Layer2Size);
    c.Layer3Size = Text(Layer3Size);
    c.SymmetricNPCA = SymmetricNPCA->isChecked();
    c.InputScale = Text(InputScale);
    c.Normalize = Normalize->isChecked();
    c.L0Edit = Text(L0Edit);
    c.Metric = Metric->currentIndex();
    c.NNRejectRateEdit = Text(NNRejectRateEdit);
    c.UseMirrors = UseMirrors->isChecked();
    c.UseNegative = UseNegative->isChecked();
    c.BlockEdit = Text(BlockEdit);
    c.BeginEdit = Text(BeginEdit);
    c.EndEdit = Text(EndEdit);
    c.ct_scaleCB = ct_scaleCB->isChecked();
    c.SRand = Text(SRand);
    c.MirrorImages = MirrorImages->isChecked();
    c.NNList = NNList->currentIndex();
    c.dbDrawScale = dbDrawScale->currentIndex();
    c.LearnLoops = LearnLoops->currentText().toStdString();
    c.TrainingPercent = TrainingPercent->currentIndex();
    c.InputType = InputType->currentIndex();
    c.WScrollBarPosition = WScrollBar->value();
}

void TMainForm::RefreshWidgets() {
    ++Refreshing;
    const Controls& c = Ctl();
    Show(NNMethod, c.NNMethod);
    Show(NPCANeurons, c.NPCANeurons);
    Show(ConstantFirst, c.ConstantFirst);
    Show(ConstantLast, c.ConstantLast);
    Show(GaussNoise, c.GaussNoise);
    Show(WeightRange, c.WeightRange);
    Show(WeightWidth, c.WeightWidth);
    Show(SpeedFrom, c.SpeedFrom);
    Show(SpeedTo, c.SpeedTo);
    Show(ConstantStep, c.ConstantStep);
    Show(AdaptiveStep, c.AdaptiveStep);
    Show(LayersCount, c.LayersCount);
    Show(Layer2Size, c.Layer2Size);
    Show(Layer3Size, c.Layer3Size);
    Show(SymmetricNPCA, c.SymmetricNPCA);
    Show(InputScale, c.InputScale);
    Show(Normalize, c.Normalize);
    Show(L0Edit, c.L0Edit);
    Show(Metric, c.Metric);
    Show(NNRejectRateEdit, c.NNRejectRateEdit);
    Show(UseMirrors, c.UseMirrors);
    Show(UseNegative, c.UseNegative);
    Show(BlockEdit, c.BlockEdit);
    Show(BeginEdit, c.BeginEdit);
    Show(EndEdit, c.EndEdit);
    Show(ct_scaleCB, c.ct_scaleCB);
    Show(SRand, c.SRand);
    Show(MirrorImages, c.MirrorImages);
    Show(NNList, c.NNList);
    Show(dbDrawScale, c.dbDrawScale);
    if (LearnLoops->currentText().toStdString() != c.LearnLoops) {
        const QSignalBlocker blocker(LearnLoops);
        const int item = LearnLoops->findText(QString::fromStdString(c.LearnLoops));
        if (item >= 0) LearnLoops->setCurrentIndex(item);
        LearnLoops->setEditText(QString::fromStdString(c.LearnLoops));
    }
    Show(TrainingPercent, c.TrainingPercent);
    Show(InputType, c.InputType);
    {
        const QSignalBlocker blocker(WScrollBar);
        WScrollBar->setRange(0, Work->WScrollBarMax > 0 ? Work->WScrollBarMax : 0);
        WScrollBar->setValue(c.WScrollBarPosition);
    }
    if (MetricF2->text().toStdString() != c.MetricF2Caption)
        MetricF2->setText(QString::fromStdString(c.MetricF2Caption));
    --Refreshing;
}

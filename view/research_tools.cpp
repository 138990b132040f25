/*
 * Turns what the workbench recorded about learning and recognition into the charts, captions and
 * tables of a tabbed dock. The constructor builds the pages, hooks two callbacks into the
 * workbench and then draws whatever is already recorded: one callback appends a point to the
 * learning curve, the other redraws the acceptance and confusion pages after a run. The reports
 * cost a network pass, so ReportsStale holds them back until the dock is visible. Both error axes
 * exist as long as the dock does, and the log scale box decides which one the curve chart carries.
 */
#include "view/research_tools.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QHBoxLayout>
#include <QPainter>
#include <QScatterSeries>
#include <QTabWidget>
#include <QValueAxis>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "view/axis_scale.h"
#include "view/confusion_view.h"
#include "view/report_pages.h"
#include "workbench/workbench.h"

// Shows as ½Σ(t−y)² per image. The axis titles decode it with QString::fromUtf8, so the narrow
// literal has to be encoded as UTF-8 for the symbols to appear.
const char* const CurveErrorTitle = "\u00bd\u03a3(t\u2212y)\u00b2 per image";

std::string AcceptanceCaption(const AcceptanceCurve& curve, const AcceptancePoint& current) {
    if (curve.Points.empty()) return "No classifier run yet: select a node and press Recognize all";
    // The acceptance curve's own equal-error rate, not the verification EER of the scores
    // (the DET page): two figures, two names.
    char eer[80] = "Acceptance EER n/a (no taught person tested)";
    if (curve.HasEer)
        std::snprintf(eer, sizeof eer, "Acceptance EER %4.1f%% at threshold %.3g", curve.Eer * 100.0,
                      static_cast<double>(curve.EerThreshold));
    // Without an authorized person among the tested there is nothing to take a share of, so the
    // rate stays "n/a" instead of showing as 0 %.
    char frr[32] = "n/a";
    if (curve.AuthorizedTested > 0) std::snprintf(frr, sizeof frr, "%4.1f%%", current.FalseRejectRate * 100.0);
    char text[200];
    std::snprintf(text, sizeof text, "%s; threshold %g: FAR %4.1f%%, FRR %s", eer,
                  static_cast<double>(current.Threshold), current.FalseAcceptRate * 100.0, frr);
    return text;
}

namespace {

// The view takes ownership of the chart; the view itself gets its parent when the caller puts it
// into a layout.
QChartView* ChartView(QChart* chart) {
    auto* view = new QChartView(chart);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumSize(280, 200);
    return view;
}

// The chart owns the axis once it is added. A series can be attached to the axis only after both
// belong to the same chart, which is why the callers add their series to the chart before
// attachAxis.
QValueAxis* Axis(QChart* chart, Qt::Alignment where, const QString& title) {
    auto* axis = new QValueAxis;
    axis->setTitleText(title);
    chart->addAxis(axis, where);
    return axis;
}

}  // namespace

// The hooks set here replace whatever the workbench held in those two places, and they capture
// this. RefreshAll comes last because it writes to widgets and series from all the pages.
TResearchDock::TResearchDock(Workbench& work, QWidget* parent) : QDockWidget("Research", parent), Work(work) {
    setObjectName("ResearchDock");
    Tabs = new QTabWidget;
    Tabs->setObjectName("ResearchPages");

    // Learning curve.
    auto* curvePage = new QWidget;
    auto* curveLayout = new QVBoxLayout(curvePage);
    auto* curveOptions = new QHBoxLayout;
    Record = new QCheckBox("Record during Learn All");
    Record->setObjectName("RecordCurve");
    LogScale = new QCheckBox("log scale");
    LogScale->setObjectName("CurveLogScale");
    LogScale->setToolTip("The error axis in decades: the late, small errors stay readable");
    curveOptions->addWidget(Record);
    curveOptions->addStretch(1);
    curveOptions->addWidget(LogScale);
    curveLayout->addLayout(curveOptions);
    CurveChart = new QChart;
    CurveChart->setTitle("learning curve: the error \"rmse\" shows, by loop");
    Training = new QLineSeries;
    Training->setName("training images");
    Test = new QLineSeries;
    Test->setName("test images");
    CurveChart->addSeries(Training);
    CurveChart->addSeries(Test);
    CurveX = Axis(CurveChart, Qt::AlignBottom, "loops learned");
    CurveX->setLabelFormat("%.0f");
    CurveY = Axis(CurveChart, Qt::AlignLeft, QString::fromUtf8(CurveErrorTitle));
    // The dock is the parent because this axis starts outside the chart: the box starts unticked,
    // so CurveY is the one added and attached first.
    CurveLogY = new QLogValueAxis(this);
    CurveLogY->setTitleText(QString::fromUtf8(CurveErrorTitle));
    CurveLogY->setBase(10);
    CurveLogY->setLabelFormat("%g");
    CurveLogY->setMinorTickCount(8);
    for (QLineSeries* s : {Training, Test}) {
        s->attachAxis(CurveX);
        s->attachAxis(CurveY);
    }
    curveLayout->addWidget(ChartView(CurveChart), 1);
    Tabs->addTab(curvePage, "curves");

    // Acceptance curve.
    auto* acceptancePage = new QWidget;
    auto* acceptanceLayout = new QVBoxLayout(acceptancePage);
    AcceptanceChart = new QChart;
    AcceptanceChart->setTitle("acceptance");
    Far = new QLineSeries;
    Far->setName("false accepts");
    Frr = new QLineSeries;
    Frr->setName("false rejects");
    Current = new QScatterSeries;
    Current->setName("current threshold");
    Current->setMarkerSize(9);
    // The list type is spelled out because the pointers have different types (line and scatter
    // series), from which the compiler could not deduce a common one.
    for (QXYSeries* s : std::initializer_list<QXYSeries*>{Far, Frr, Current}) AcceptanceChart->addSeries(s);
    QValueAxis* threshold = Axis(AcceptanceChart, Qt::AlignBottom, "rejection threshold");
    QValueAxis* rate = Axis(AcceptanceChart, Qt::AlignLeft, "rate");
    threshold->setRange(0, 1);
    rate->setRange(0, 1);
    for (QXYSeries* s : std::initializer_list<QXYSeries*>{Far, Frr, Current}) {
        s->attachAxis(threshold);
        s->attachAxis(rate);
    }
    acceptanceLayout->addWidget(ChartView(AcceptanceChart), 1);
    AcceptanceLabel = new QLabel;
    AcceptanceLabel->setObjectName("AcceptanceText");
    AcceptanceLabel->setWordWrap(true);
    acceptanceLayout->addWidget(AcceptanceLabel);
    Tabs->addTab(acceptancePage, "acceptance");

    // Confusion matrix.
    auto* confusionPage = new QWidget;
    auto* confusionLayout = new QVBoxLayout(confusionPage);
    ConfusionCaption = new QLabel("rows: the person shown; columns: the person recognised, then rejected");
    ConfusionCaption->setWordWrap(true);
    confusionLayout->addWidget(ConfusionCaption);
    Confusion = new TConfusionView;
    confusionLayout->addWidget(Confusion, 1);
    ConfusionPointed = new QLabel;
    ConfusionPointed->setObjectName("ConfusionPointed");
    confusionLayout->addWidget(ConfusionPointed);
    connect(Confusion, &TConfusionView::Hovered, ConfusionPointed, &QLabel::setText);
    Tabs->addTab(confusionPage, "confusion");

    ReportPages = new TReportPages(Tabs);

    setWidget(Tabs);

    // Capturing the reference parameter binds to the workbench itself, so the lambda remains valid
    // after the constructor has returned.
    connect(Record, &QCheckBox::toggled, this, [&work](bool on) { work.RecordCurve = on; });
    // The lines are rebuilt after the axis is swapped, since points with an error of 0 are missing
    // on the log scale and have to come back on the linear one.
    connect(LogScale, &QCheckBox::toggled, this, [this](bool on) {
        ChooseErrorAxis(on);
        RefreshCurve();
    });
    work.CurvePointAdded = [this](const CurvePoint& p) { AddCurvePoint(p); };
    work.RecognitionRunDone = [this] {
        RefreshAcceptance();
        RefreshConfusion();
        // The scores cover the images of the node the run recognised (the test images for a
        // class or image node); they take a pass of the network, made only for a reader.
        ReportImages = ScoredImagesOf(Work.Tree, Work.Tree.Selected());
        ReportsStale = true;
        // While the dock is hidden the flag stays set, and showEvent catches up later.
        if (isVisible()) RefreshReports();
    };
    RefreshAll();
}

// ReportImages is left alone here: the reports are computed again for the same kind of images as
// after the last run.
void TResearchDock::RefreshAll() {
    RefreshCurve();
    RefreshAcceptance();
    RefreshConfusion();
    ReportsStale = true;
    if (isVisible()) RefreshReports();
}

void TResearchDock::showEvent(QShowEvent* event) {
    QDockWidget::showEvent(event);
    if (ReportsStale) RefreshReports();
}

// The flag is cleared before anything can fail, so a report that cannot be computed shows its
// reason once and is not tried again at each showing; a new run or RefreshAll sets the flag again.
void TResearchDock::RefreshReports() {
    ReportsStale = false;
    Workbench& work = Work;
    const bool classifier = RanksClasses(work.Method());
    if (work.Records.empty()) {
        ReportPages->Show(nullptr, "No recognition run yet: select a node and press Recognize all",
                          work.MLP.RejectThreshold, classifier);
        return;
    }
    RunReport report;
    std::string why;
    if (!ComputeRunReport(work, ScoreOptions{ReportImages, true}, &report, &why)) {
        ReportPages->Show(nullptr, QString::fromStdString(why), work.MLP.RejectThreshold, classifier);
        return;
    }
    // The report is a local variable, so the pointer given to the pages is good only until Show
    // returns.
    ReportPages->Show(&report, QString(), work.MLP.RejectThreshold, classifier);
}

// Rebuilds both lines from the stored curve under the scale now chosen, and fits the axes once at
// the end instead of after each point.
void TResearchDock::RefreshCurve() {
    Training->clear();
    Test->clear();
    for (const CurvePoint& p : Work.LastCurve.Points) AppendCurvePoint(p);
    FitCurveAxes();
}

void TResearchDock::AppendCurvePoint(const CurvePoint& p) {
    // A log axis has no place for an error of 0: that point is left out, not moved.
    const bool log = LogScale->isChecked();
    if (p.HasTraining && (!log || p.RmseTraining > 0.0f)) Training->append(p.Loop, p.RmseTraining);
    if (p.HasTest && (!log || p.RmseTest > 0.0f)) Test->append(p.Loop, p.RmseTest);
}

// The live path while learning. A point for loop 0 begins a new curve, so the lines of the
// previous one are emptied first.
void TResearchDock::AddCurvePoint(const CurvePoint& p) {
    if (p.Loop == 0) {
        Training->clear();
        Test->clear();
    }
    AppendCurvePoint(p);
    FitCurveAxes();
    // Learn All holds the event loop: let the chart paint the new point, nothing else.
    if (isVisible()) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Ticking the box goes from CurveY to CurveLogY, unticking goes back. If the axis to be replaced
// is not in the chart, the wanted one is already in place and nothing is done. The order matters:
// the series let go of the old axis before it is removed, and the new axis joins the chart before
// they attach to it.
void TResearchDock::ChooseErrorAxis(bool log) {
    QAbstractAxis* from = log ? static_cast<QAbstractAxis*>(CurveY) : CurveLogY;
    QAbstractAxis* to = log ? static_cast<QAbstractAxis*>(CurveLogY) : CurveY;
    if (!CurveChart->axes(Qt::Vertical).contains(from)) return;
    for (QLineSeries* s : {Training, Test}) s->detachAxis(from);
    CurveChart->removeAxis(from);
    from->setParent(this);   // the chart gives it back; the dock keeps it for the next switch
    CurveChart->addAxis(to, Qt::AlignLeft);
    for (QLineSeries* s : {Training, Test}) s->attachAxis(to);
}

// The starting values cover empty lines: the loop axis still spans 0 to 1, and a minPositive of 0
// means that no error above 0 was found. Errors of 0.5, 0 and 0.02 give maxError 0.5 and
// minPositive 0.02.
void TResearchDock::FitCurveAxes() {
    double maxLoop = 1, maxError = 0, minPositive = 0;
    for (QLineSeries* s : {Training, Test})
        for (const QPointF& p : s->points()) {
            maxLoop = std::max(maxLoop, p.x());
            maxError = std::max(maxError, p.y());
            if (p.y() > 0 && (minPositive == 0 || p.y() < minPositive)) minPositive = p.y();
        }
    const AxisScale loops = NiceScale(0, maxLoop, 5, true);
    CurveX->setRange(loops.Min, loops.Max);
    CurveX->setTickCount(loops.Ticks);
    // The linear axis is not in the chart now and keeps its old range; unticking the box runs
    // RefreshCurve, which fits it again.
    if (LogScale->isChecked()) {
        const DecadeScale decades = Decades(minPositive, maxError);
        CurveLogY->setRange(decades.Min, decades.Max);
        return;
    }
    const AxisScale error = NiceScale(0, maxError > 0 ? maxError : 1, 5);
    CurveY->setRange(error.Min, error.Max);
    CurveY->setTickCount(error.Ticks);
    // Only %1 is a place marker for arg, so 2 decimals turn this into the format "%.2f".
    CurveY->setLabelFormat(QString("%.%1f").arg(error.Decimals));
}

void TResearchDock::RefreshAcceptance() {
    const Workbench& work = Work;
    const AcceptanceCurve curve = ComputeAcceptanceCurve(work.Records);
    Far->clear();
    Frr->clear();
    Current->clear();
    // A step curve: each rate holds from its threshold up to the next one.
    for (std::size_t i = 0; i < curve.Points.size(); ++i) {
        const AcceptancePoint& p = curve.Points[i];
        // With points at thresholds 0.2 and 0.5, the first pair of rates is drawn from 0.2 to 0.5
        // and the second from 0.5 to 1. A threshold below 0 is drawn from the axis's left end.
        const qreal from = std::max<qreal>(0, p.Threshold);
        const qreal to = i + 1 < curve.Points.size() ? curve.Points[i + 1].Threshold : 1.0;
        Far->append(from, p.FalseAcceptRate);
        Far->append(to, p.FalseAcceptRate);
        Frr->append(from, p.FalseRejectRate);
        Frr->append(to, p.FalseRejectRate);
    }
    const AcceptancePoint now = AcceptanceAt(work.Records, work.MLP.RejectThreshold);
    if (!curve.Points.empty()) {
        // Only the marker's position is clamped to the axis: for a threshold of 1.5 it sits at 1,
        // while its rates and the caption still belong to 1.5.
        const qreal x = std::clamp<qreal>(work.MLP.RejectThreshold, 0, 1);
        Current->append(x, now.FalseAcceptRate);
        Current->append(x, now.FalseRejectRate);
    }
    AcceptanceLabel->setText(QString::fromStdString(AcceptanceCaption(curve, now)));
}

void TResearchDock::RefreshConfusion() {
    const Workbench& work = Work;
    const int persons = work.FaceDB.ClassCount;
    // A database of exactly MaxConfusionPersons is still drawn. Above that the function leaves
    // before it counts a matrix whose size grows with the square of the persons.
    if (persons > MaxConfusionPersons) {
        // A cell a person would be less than a pixel: the matrix is not worth its memory here.
        Confusion->SetNote(QString("%1 persons: the picture shows up to %2.\n--confusion of zarvik-cli experiment "
                                   "writes the whole matrix.")
                               .arg(persons)
                               .arg(MaxConfusionPersons));
        return;
    }
    QStringList names;
    for (int c = 0; c < persons; ++c) names << QString::fromUtf8(work.FaceDB.Classes[c].Name);
    // Before the first run an empty matrix goes out with the names, which replaces any picture or
    // note from before.
    Confusion->SetMatrix(work.Records.empty() ? ConfusionMatrix{} : ComputeConfusion(work.Records, work.FaceDB.ClassCount),
                         names);
}

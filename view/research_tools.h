#pragma once
// The dock "Research" of the main window, with three pages:
//   "curves"      the learning curve of Learn All: the error the panel's "rmse" shows (half
//                 the summed squared output error, averaged over the images) on the training
//                 and the test images by loop, drawn live while learning when "Record during
//                 Learn All" is ticked; round ticks, and a log scale for the error on demand;
//   "acceptance"  false-accept and false-reject rates of the last classifier run for every
//                 rejection threshold, the equal-error point and the current threshold marked;
//   "confusion"   the confusion matrix of the last run as a picture with the persons' names
//                 and a colour scale; pointing at a cell tells its count (for a database of
//                 up to MaxConfusionPersons persons; with more, a note says so);
//   "verification", "scores", "identification", "persons"
//                 the reports of the last run (view/report_pages.h), computed from the
//                 comparison scores of the images of the node it recognised when a run ends
//                 while the dock is shown, or when the dock is shown after a run.
// Without these used, nothing the window computes or shows changes.

#include <QDockWidget>

#include "experiments/acceptance.h"
#include "experiments/learning_curve.h"
#include "experiments/result_table.h"
#include "experiments/run_scores.h"

class QCheckBox;
class QChart;
class QLabel;
class QLineSeries;
class QLogValueAxis;
class QScatterSeries;
class QTabWidget;
class QValueAxis;
class TConfusionView;
class TReportPages;
class Workbench;

// The most persons the confusion picture is drawn for: a few hundred cells fill the dock.
constexpr int MaxConfusionPersons = 400;

// The title of the learning curve's error axis.
extern const char* const CurveErrorTitle;

// The text under the acceptance chart, e.g.
// "EER  3.0% at threshold 0.138; threshold 1: FAR  4.5%, FRR  0.0%".
std::string AcceptanceCaption(const AcceptanceCurve& curve, const AcceptancePoint& current);

class TResearchDock : public QDockWidget {
    Q_OBJECT
public:
    // Shows what work records; sets work's curve and recognition hooks.
    // Requires: work outlives the dock.
    TResearchDock(Workbench& work, QWidget* parent);

    // Redraws the three pages from the workbench's last curve and records.
    void RefreshAll();
    void AddCurvePoint(const CurvePoint& point);

    QTabWidget* Pages() const { return Tabs; }
    QCheckBox* RecordBox() const { return Record; }
    QCheckBox* LogScaleBox() const { return LogScale; }
    QValueAxis* CurveLoopAxis() const { return CurveX; }
    QValueAxis* CurveErrorAxis() const { return CurveY; }
    QLogValueAxis* CurveLogErrorAxis() const { return CurveLogY; }
    QLineSeries* TrainingSeries() const { return Training; }
    QLineSeries* TestSeries() const { return Test; }
    QLineSeries* FarSeries() const { return Far; }
    QLineSeries* FrrSeries() const { return Frr; }
    QScatterSeries* CurrentMarker() const { return Current; }
    QLabel* AcceptanceText() const { return AcceptanceLabel; }
    TConfusionView* ConfusionPicture() const { return Confusion; }
    QLabel* ConfusionHover() const { return ConfusionPointed; }
    TReportPages* Reports() const { return ReportPages; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void RefreshCurve();
    // Computes and shows the reports of the last run now (ReportsStale cleared).
    void RefreshReports();
    void RefreshAcceptance();
    void RefreshConfusion();
    void FitCurveAxes();
    // Appends p to the two lines (on the log scale only errors above 0 have a place).
    void AppendCurvePoint(const CurvePoint& p);
    // The error axis in use: linear, or log when ticked.
    void ChooseErrorAxis(bool log);

    Workbench& Work;
    QTabWidget* Tabs;
    QCheckBox* Record;
    QCheckBox* LogScale;
    QChart* CurveChart;
    QLineSeries *Training, *Test;
    QValueAxis *CurveX, *CurveY;
    QLogValueAxis* CurveLogY;
    QChart* AcceptanceChart;
    QLineSeries *Far, *Frr;
    QScatterSeries* Current;
    QLabel* AcceptanceLabel;
    TConfusionView* Confusion;
    QLabel* ConfusionCaption;
    QLabel* ConfusionPointed;
    TReportPages* ReportPages;
    bool ReportsStale = true;
    ScoredImages ReportImages = ScoredImages::Test;
};

#pragma once
// The dock "Research" of the main window, with three pages:
//   "curves"      the learning curve of Learn All (rmse on training and test images by loop),
//                 drawn live while learning when "Record during Learn All" is ticked;
//   "acceptance"  false-accept and false-reject rates of the last classifier run for every
//                 rejection threshold, the equal-error point and the current threshold marked;
//   "confusion"   the confusion matrix of the last run as a picture (classes x classes, the
//                 last column the rejected images; darker is more images).
// Without these used, nothing the window computes or shows changes.

#include <QDockWidget>
#include <QImage>

#include "experiments/acceptance.h"
#include "experiments/learning_curve.h"
#include "experiments/result_table.h"

class QCheckBox;
class QChart;
class QLabel;
class QLineSeries;
class QScatterSeries;
class QTabWidget;
class QValueAxis;
class Workbench;

// The confusion matrix as grey cells of `cell` pixels: white for 0, black for the largest
// count; ClassCount rows, ClassCount + 1 columns (the last: rejected). Empty for no classes.
QImage ConfusionImage(const ConfusionMatrix& matrix, int cell);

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
    QLineSeries* TrainingSeries() const { return Training; }
    QLineSeries* TestSeries() const { return Test; }
    QLineSeries* FarSeries() const { return Far; }
    QLineSeries* FrrSeries() const { return Frr; }
    QScatterSeries* CurrentMarker() const { return Current; }
    QLabel* AcceptanceText() const { return AcceptanceLabel; }
    QLabel* ConfusionPicture() const { return Confusion; }

private:
    void RefreshCurve();
    void RefreshAcceptance();
    void RefreshConfusion();
    void FitCurveAxes();

    Workbench& Work;
    QTabWidget* Tabs;
    QCheckBox* Record;
    QChart* CurveChart;
    QLineSeries *Training, *Test;
    QValueAxis *CurveX, *CurveY;
    QChart* AcceptanceChart;
    QLineSeries *Far, *Frr;
    QScatterSeries* Current;
    QLabel* AcceptanceLabel;
    QLabel* Confusion;
    QLabel* ConfusionCaption;
};

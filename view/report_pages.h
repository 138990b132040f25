#pragma once
// The pages of the research dock that show a run's reports (experiments/run_reports.h):
//   "verification"    the DET curve on normal-deviate axes (ticks labelled as rates) with the
//                     equal-error point marked, beside the ROC curve (TAR against FAR on a log
//                     axis);
//   "scores"          genuine and impostor score histograms, each as its share of its own
//                     comparisons per bin, with the equal-error threshold as a vertical line
//                     and d' below;
//   "identification"  the CMC curve, and below it the open-set figures (DIR at 1 % and 10 %
//                     false alarms, HTER at the rejection threshold in force);
//   "persons"         a table of every taught person's error, rejection and most-confused-with,
//                     sorted by a click on a column's header.
// Only figures the report holds are drawn or written; a figure without a value reads "n/a".

#include <QObject>
#include <QString>
#include <memory>
#include <string>

#include "experiments/run_reports.h"

class QChart;
class QChartView;
class QLabel;
class QLineSeries;
class QScatterSeries;
class QSortFilterProxyModel;
class QTabWidget;
class QTableView;
class TPersonTableModel;

// The rate a DET tick shows, e.g. "0.1%", "5%", "99.9%".
QString RateTickText(double rate);

// The texts under the charts; "n/a" stands for a figure without a value.
std::string VerificationCaption(const RunReport& report);
std::string ScoresCaption(const RunReport& report);
std::string IdentificationCaption(const RunReport& report, float rejectThreshold, bool classifier);

class TReportPages : public QObject {
    Q_OBJECT
public:
    // Adds the four pages to tabs (which owns them afterwards).
    explicit TReportPages(QTabWidget* tabs);
    ~TReportPages() override;

    // Draws report; without one, empties every page and shows why (e.g. "No recognition run
    // yet"). rejectThreshold and classifier name the threshold the open-set HTER was read at.
    void Show(const RunReport* report, const QString& why, float rejectThreshold, bool classifier);

    QChartView* DetView() const { return DetChartView; }
    QChartView* RocView() const { return RocChartView; }
    QChartView* ScoresView() const { return ScoresChartView; }
    QChartView* CmcView() const { return CmcChartView; }
    QLineSeries* DetSeries() const { return Det; }
    QScatterSeries* DetEerMarker() const { return EerMarker; }
    QLineSeries* RocSeries() const { return Roc; }
    QLineSeries* GenuineSeries() const { return Genuine; }
    QLineSeries* ImpostorSeries() const { return Impostor; }
    QLineSeries* ThresholdLine() const { return Threshold; }
    QLineSeries* CmcSeries() const { return CmcLine; }
    QLabel* VerificationText() const { return VerificationLabel; }
    QLabel* ScoresText() const { return ScoresLabel; }
    QLabel* IdentificationText() const { return IdentificationLabel; }
    QTableView* PersonTable() const { return Persons; }

private:
    void ShowVerification(const RunReport& report);
    void ShowScores(const RunReport& report);
    void ShowIdentification(const RunReport& report);
    void Clear();

    QChart *DetChart, *RocChart, *ScoresChart, *CmcChart;
    QChartView *DetChartView, *RocChartView, *ScoresChartView, *CmcChartView;
    QLineSeries *Det, *Roc, *Genuine, *Impostor, *Threshold, *CmcLine;
    QScatterSeries* EerMarker;
    QLabel *VerificationLabel, *ScoresLabel, *IdentificationLabel;
    QTableView* Persons;
    TPersonTableModel* PersonModel;
    QSortFilterProxyModel* PersonSort;
};

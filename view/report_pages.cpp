/*
 * Draws the figures of a finished recognition run as charts, captions and a table inside a tab
 * widget. The TReportPages constructor builds the charts, axes and labels once; Show then refills
 * them from a RunReport, so the widgets outlive the single run and data flows one way, from report
 * to screen. The private drawing methods append points first and fit the axis ranges to what was
 * drawn, while the caption functions turn the same report into text without touching a widget.
 * Given no report, Show leaves the charts empty and writes the reason into the captions.
 */
#include "view/report_pages.h"

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QPainter>
#include <QScatterSeries>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTableView>
#include <QValueAxis>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "view/axis_scale.h"
#include "view/person_table_model.h"

namespace {

// The rates a DET axis may label, ascending: few enough that every label fits beside the next.
constexpr double DetTickRates[] = {0.0001, 0.001, 0.01, 0.05, 0.2, 0.5, 0.8, 0.95, 0.99};
const QColor GenuineColor(0, 130, 0);
const QColor ImpostorColor(200, 0, 0);
const QColor MarkColor(0, 0, 0);

// Writes a fraction as a percentage with one decimal: 0.0312 becomes 3.12 and reads "3.1%". A
// missing value gives "n/a", so the captions need no test of their own.
std::string Rate(const std::optional<double>& v) {
    if (!v) return "n/a";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f%%", *v * 100.0);
    return text;
}

// The view takes ownership of the chart, so deleting the page that holds the view deletes the
// chart and its series too.
QChartView* ChartView(QChart* chart) {
    auto* view = new QChartView(chart);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumSize(240, 200);
    return view;
}

// Adds the new series to the chart, which then owns it, before returning it: a series can be
// attached to an axis only within the same chart, so Attach relies on this step.
QLineSeries* Line(QChart* chart, const QString& name, const QColor& color, qreal width = 2) {
    auto* s = new QLineSeries;
    s->setName(name);
    QPen pen(color);
    pen.setWidthF(width);
    s->setPen(pen);
    chart->addSeries(s);
    return s;
}

// Adds an axis to the chart at its first use, so that several series can share one pair: the
// second call for the DET chart finds both axes present and just attaches the marker. The series
// must already be in the chart.
void Attach(QChart* chart, QAbstractSeries* s, QAbstractAxis* x, QAbstractAxis* y) {
    if (!chart->axes(Qt::Horizontal).contains(x)) chart->addAxis(x, Qt::AlignBottom);
    if (!chart->axes(Qt::Vertical).contains(y)) chart->addAxis(y, Qt::AlignLeft);
    s->attachAxis(x);
    s->attachAxis(y);
}

// A page with its charts side by side above a caption; returns the caption.
QLabel* AddChartPage(QTabWidget* tabs, const QString& name, std::initializer_list<QChartView*> views,
                     const char* captionName) {
    // The widgets are made without a parent: the layouts hand the views and the caption to the
    // page, and addTab hands the page to the tab widget, which thereby owns them all.
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* charts = new QHBoxLayout;
    for (QChartView* v : views) charts->addWidget(v, 1);
    layout->addLayout(charts, 1);
    auto* caption = new QLabel;
    caption->setObjectName(captionName);
    caption->setWordWrap(true);
    caption->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(caption);
    tabs->addTab(page, name);
    return caption;
}

QValueAxis* TitledAxis(const QString& title) {
    auto* axis = new QValueAxis;
    axis->setTitleText(title);
    return axis;
}

// Labels the DET axis with the tick rates between lo and hi (deviates), and sets its range.
void SetDetAxis(QCategoryAxis* axis, double lo, double hi) {
    // The old labels go first because a category axis ignores a label it already has. It also
    // ignores a value that is not above the last one, so the rates must be appended in ascending
    // order, as DetTickRates holds them.
    for (const QString& label : axis->categoriesLabels()) axis->remove(label);
    axis->setStartValue(lo);
    for (double rate : DetTickRates) {
        const double at = Probit(rate);
        // The tolerance keeps the label of a tick that lies exactly on an end of the range, should
        // rounding move either value slightly.
        if (at >= lo - 1e-9 && at <= hi + 1e-9) axis->append(RateTickText(rate), at);
    }
    axis->setRange(lo, hi);
}

// Decimals goes into the printf format of the labels: 2 decimals give "%.2f". Range, tick count
// and format must come from the same scale, or the labels would not match the places of the ticks.
void ApplyScale(QValueAxis* axis, const AxisScale& s) {
    axis->setRange(s.Min, s.Max);
    axis->setTickCount(s.Ticks);
    axis->setLabelFormat(QString("%.%1f").arg(s.Decimals));
}

}  // namespace

// %g drops trailing zeros, which keeps the labels short: 0.0001 gives "0.01%" and 0.05 gives "5%".
QString RateTickText(double rate) {
    char text[32];
    std::snprintf(text, sizeof text, "%g%%", rate * 100.0);
    return text;
}

// Built in pieces because the AUC may be missing while the equal-error figures exist. Without an
// equal-error rate or threshold it returns early with the sizes of both sets, which shows whether
// one of them is empty.
std::string VerificationCaption(const RunReport& r) {
    const auto eer = EqualErrorIndex(r.Det, [](const DetPoint& p) { return std::make_pair(p.Far, p.Frr); });
    // ShowVerification uses the same test to decide whether the marker is drawn. The two must stay
    // in step, or the caption would excuse a marker that is there. An equal-error point with FAR 0
    // and FRR 0, for instance, exists but is not marked.
    const bool unmarked = eer && (r.Det[*eer].Far <= 0.0 || r.Det[*eer].Far >= 1.0 || r.Det[*eer].Frr <= 0.0 ||
                                  r.Det[*eer].Frr >= 1.0);
    char text[300];
    const std::optional<double> auc = Auc(r.Split.Genuine, r.Split.Impostor);
    if (!r.Eer || !r.EerThreshold)
        return "No curve: it needs genuine and impostor comparisons (" + std::to_string(r.Split.Genuine.size()) +
               " genuine, " + std::to_string(r.Split.Impostor.size()) + " impostor)";
    std::snprintf(text, sizeof text, "EER %s at score %.4g; AUC ", Rate(r.Eer).c_str(),
                  static_cast<double>(*r.EerThreshold));
    std::string caption = text;
    if (auc) {
        std::snprintf(text, sizeof text, "%.4f", *auc);
        caption += text;
    } else {
        caption += "n/a";
    }
    caption += "; " + std::to_string(r.Split.Genuine.size()) + " genuine, " + std::to_string(r.Split.Impostor.size()) +
               " impostor comparisons";
    if (unmarked) caption += "; the equal-error point has a rate of 0 or 1, which the DET axes cannot show";
    return caption;
}

std::string ScoresCaption(const RunReport& r) {
    char text[300];
    std::string dprime = "n/a";
    if (r.DPrime) {
        std::snprintf(text, sizeof text, "%.2f", *r.DPrime);
        dprime = text;
    }
    std::string line = "no threshold line (no equal-error point)";
    if (r.EerThreshold) {
        std::snprintf(text, sizeof text, "line: the equal-error threshold %.4g", static_cast<double>(*r.EerThreshold));
        line = text;
    }
    std::string caption = "d' " + dprime + "; " + line + "; bars: share of each set's comparisons";
    if (r.Histogram.Unplotted > 0)
        caption += "; " + std::to_string(r.Histogram.Unplotted) + " scores not finite, not drawn";
    return caption;
}

// Writes two lines, the CMC figures and the open-set figures. The second appears even without a
// CMC, as its rates fall back to "n/a" one by one.
std::string IdentificationCaption(const RunReport& r, float rejectThreshold, bool classifier) {
    std::string text;
    if (r.Cmc.empty()) {
        text = "No image of a taught person: no CMC";
    } else {
        text = "identified at rank 1: " + Rate(r.Cmc[0]);
        // Cmc[k] is the rate at rank k + 1, so the last reported rank sits at index ReportCmcRanks
        // - 1. A shorter curve has no such entry, and the text stops after rank 1.
        if (r.Cmc.size() >= static_cast<std::size_t>(ReportCmcRanks))
            text += ", by rank " + std::to_string(ReportCmcRanks) + ": " + Rate(r.Cmc[ReportCmcRanks - 1]);
    }
    text += "\nopen set (" + std::to_string(r.AtThreshold.Strangers) + " strangers): ";
    // DirAtFar runs parallel to ReportFars: entry k is the rate at false-alarm level k. "DIR"
    // stands before the first entry alone, giving for example "DIR 80.0% at FAR 1%, 91.5% at FAR
    // 10%".
    for (std::size_t k = 0; k < ReportFars.size(); ++k)
        text += (k ? ", " : "DIR ") + Rate(r.DirAtFar[k]) + " at FAR " + RateTickText(ReportFars[k]).toStdString();
    char at[80];
    if (classifier)
        std::snprintf(at, sizeof at, "at rejection threshold %g", static_cast<double>(rejectThreshold));
    else
        std::snprintf(at, sizeof at, "(the metric rejects nothing)");
    text += "; HTER " + std::string(at) + ": " + Rate(r.AtThreshold.Hter) + " (FAR " + Rate(r.AtThreshold.Far) +
            ", FRR " + Rate(r.AtThreshold.Frr) + ")";
    return text;
}

// Creates the pages in the order the tabs show them. As a child of the tab widget, this object is
// deleted along with it.
TReportPages::TReportPages(QTabWidget* tabs) : QObject(tabs) {
    // Verification: DET beside ROC.
    DetChart = new QChart;
    DetChart->setTitle("DET");
    Det = Line(DetChart, "DET", QColor(0, 70, 200));
    EerMarker = new QScatterSeries;
    EerMarker->setName("EER");
    EerMarker->setMarkerSize(11);
    EerMarker->setColor(MarkColor);
    EerMarker->setBorderColor(MarkColor);
    DetChart->addSeries(EerMarker);
    auto* detX = new QCategoryAxis;
    auto* detY = new QCategoryAxis;
    // A category axis normally centres a label within its category's span. Here the label belongs
    // to the rate at the category's end value, so it is placed at that value.
    for (QCategoryAxis* a : {detX, detY}) a->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    detX->setLabelsAngle(-90);   // the deviates crowd the small rates together
    detX->setTitleText("false accepts (FAR)");
    detY->setTitleText("false rejects (FRR)");
    Attach(DetChart, Det, detX, detY);
    Attach(DetChart, EerMarker, detX, detY);
    DetChart->legend()->hide();
    RocChart = new QChart;
    RocChart->setTitle("ROC");
    Roc = Line(RocChart, "ROC", QColor(0, 70, 200));
    auto* rocX = new QLogValueAxis;
    rocX->setBase(10);
    rocX->setLabelFormat("%g");
    rocX->setMinorTickCount(8);
    rocX->setTitleText("FAR (log)");
    Attach(RocChart, Roc, rocX, TitledAxis("TAR"));
    RocChart->legend()->hide();
    DetChartView = ChartView(DetChart);
    RocChartView = ChartView(RocChart);
    VerificationLabel = AddChartPage(tabs, "verification", {DetChartView, RocChartView}, "VerificationText");

    // Score histograms.
    ScoresChart = new QChart;
    ScoresChart->setTitle("scores: higher = more likely the same person");
    Genuine = Line(ScoresChart, "genuine", GenuineColor);
    Impostor = Line(ScoresChart, "impostor", ImpostorColor);
    Threshold = Line(ScoresChart, "equal-error threshold", MarkColor, 3);
    QValueAxis* scoreX = TitledAxis("score");
    QValueAxis* share = TitledAxis("share per bin");
    // The threshold line shares the score axis with the histograms, so it stands at its own score;
    // its height is a value on the share axis, chosen in ShowScores.
    for (QLineSeries* s : {Genuine, Impostor, Threshold}) Attach(ScoresChart, s, scoreX, share);
    ScoresChartView = ChartView(ScoresChart);
    ScoresLabel = AddChartPage(tabs, "scores", {ScoresChartView}, "ScoresText");

    // Identification.
    CmcChart = new QChart;
    CmcChart->setTitle("CMC: identified within the first ranks");
    CmcLine = Line(CmcChart, "CMC", QColor(0, 70, 200));
    CmcLine->setPointsVisible(true);
    Attach(CmcChart, CmcLine, TitledAxis("rank"), TitledAxis("identification rate"));
    CmcChart->legend()->hide();
    CmcChartView = ChartView(CmcChart);
    IdentificationLabel = AddChartPage(tabs, "identification", {CmcChartView}, "IdentificationText");

    // Persons.
    PersonModel = new TPersonTableModel(this);
    PersonSort = new QSortFilterProxyModel(this);
    PersonSort->setSourceModel(PersonModel);
    // The table sorts through the proxy, by the model's SortRole and not by the displayed text. A
    // row of the view is therefore not the same row of PersonModel: an index must first be mapped
    // through PersonSort.
    PersonSort->setSortRole(TPersonTableModel::SortRole);
    Persons = new QTableView;
    Persons->setObjectName("PersonTable");
    Persons->setModel(PersonSort);
    Persons->setSortingEnabled(true);
    // Turning sorting on sorts at once by the header's current column; this call then makes the
    // person column the starting order.
    Persons->sortByColumn(TPersonTableModel::PersonColumn, Qt::AscendingOrder);
    Persons->verticalHeader()->hide();
    Persons->horizontalHeader()->setStretchLastSection(true);
    Persons->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Persons->setToolTip("error: images not accepted as their own person (named wrongly or rejected); "
                        "a click on a column's header sorts by it");
    tabs->addTab(Persons, "persons");
    // Comes last, since Clear reaches into the series and the person model, which must exist by
    // then.
    Clear();
}

// Nothing to delete by hand: the widgets belong to the tab pages, the charts to their views and
// the two models to this object.
TReportPages::~TReportPages() = default;

// QXYSeries is the common base that lets the scatter marker be cleared along with the lines. Axis
// ranges and captions are left as they are; Show writes the captions in both of its cases.
void TReportPages::Clear() {
    for (QXYSeries* s : std::initializer_list<QXYSeries*>{Det, EerMarker, Roc, Genuine, Impostor, Threshold, CmcLine})
        s->clear();
    PersonModel->SetRows({});
}

// Clears first because the drawing methods append to whatever the series hold. With a null report
// the axes keep their earlier ranges; with a report, why is not used.
void TReportPages::Show(const RunReport* report, const QString& why, float rejectThreshold, bool classifier) {
    Clear();
    if (report == nullptr) {
        for (QLabel* l : {VerificationLabel, ScoresLabel, IdentificationLabel}) l->setText(why);
        return;
    }
    ShowVerification(*report);
    ShowScores(*report);
    ShowIdentification(*report);
    // Set here and not in ShowIdentification, because the text needs the threshold and the
    // classifier flag, which that method is not given.
    IdentificationLabel->setText(QString::fromStdString(IdentificationCaption(*report, rejectThreshold, classifier)));
    PersonModel->SetRows(report->PerPerson);
}

void TReportPages::ShowVerification(const RunReport& r) {
    // The axes hold the curve where both rates are off 0 and 1, and the equal-error point.
    double lo = Probit(0.001), hi = Probit(0.5);
    // Until a rate strictly between 0 and 1 turns up, lo and hi keep their defaults, the deviates
    // of 0.1% and 50%. The first such rate replaces both, so the defaults do not stretch the range
    // of real data. FAR and FRR feed the same limits, which gives both axes one range.
    bool any = false;
    for (const DetPoint& p : r.Det) {
        Det->append(p.FarProbit, p.FrrProbit);
        for (double rate : {p.Far, p.Frr}) {
            if (rate <= 0.0 || rate >= 1.0) continue;
            const double d = Probit(rate);
            if (!any || d < lo) lo = d;
            if (!any || d > hi) hi = d;
            any = true;
        }
    }
    const auto eer = EqualErrorIndex(r.Det, [](const DetPoint& p) { return std::make_pair(p.Far, p.Frr); });
    // A rate of 0 or 1 has no place on normal-deviate axes: such a point is not marked (the
    // caption gives the rate).
    const auto inside = [](double rate) { return rate > 0.0 && rate < 1.0; };
    if (eer && inside(r.Det[*eer].Far) && inside(r.Det[*eer].Frr))
        EerMarker->append(r.Det[*eer].FarProbit, r.Det[*eer].FrrProbit);
    // Widen to the nearest labelled rates.
    double from = Probit(DetTickRates[0]), to = Probit(DetTickRates[std::size(DetTickRates) - 1]);
    // The table ascends, so the last hit is the highest tick at or below lo; the next loop runs
    // downwards and ends on the lowest tick at or above hi. Rates from 0.003 to 0.3 thus give an
    // axis from 0.1% to 50%. Rates beyond the table leave the limit at its end, 0.01% or 99%.
    for (double rate : DetTickRates)
        if (Probit(rate) <= lo + 1e-9) from = Probit(rate);
    for (auto it = std::rbegin(DetTickRates); it != std::rend(DetTickRates); ++it)
        if (Probit(*it) >= hi - 1e-9) to = Probit(*it);
    // The cast holds because the constructor gives this chart two category axes; an axis of
    // another type added there would break it.
    for (QAbstractAxis* a : DetChart->axes()) SetDetAxis(static_cast<QCategoryAxis*>(a), from, to);

    // ROC: a FAR of 0 has no place on the log axis.
    double minFar = 1.0, minTar = 1.0;
    // The limits come from the drawn points alone, so the TAR at a FAR of 0 does not stretch the
    // vertical axis. If no point is drawn, both minima stay at 1.
    for (const RocPoint& p : r.Roc) {
        if (p.Far <= 0.0) continue;
        Roc->append(p.Far, p.Tar);
        minFar = std::min(minFar, p.Far);
        minTar = std::min(minTar, p.Tar);
    }
    const DecadeScale decades = Decades(minFar, 1.0);
    static_cast<QLogValueAxis*>(RocChart->axes(Qt::Horizontal).first())->setRange(decades.Min, decades.Max);
    ApplyScale(static_cast<QValueAxis*>(RocChart->axes(Qt::Vertical).first()), NiceScale(minTar, 1.0, 5));
    VerificationLabel->setText(QString::fromStdString(VerificationCaption(r)));
}

// The order matters: the histograms find top, the share axis follows from top, the threshold line
// is drawn up to the end of that axis, and the score axis is fitted once the line's position is
// known.
void TReportPages::ShowScores(const RunReport& r) {
    const ScoreHistogram& h = r.Histogram;
    const double width = h.BinWidth();
    double top = 0.0;
    // Each bin as a step: share = count / the set's comparisons.
    auto steps = [&](QLineSeries* s, const std::vector<int>& counts, std::size_t total) {
        // Leaves the line empty for a set without comparisons, and avoids a division by zero
        // below.
        if (total == 0) return;
        s->append(h.Low, 0.0);
        // A bin adds two points at its share, one per edge, and the jump to the next bin draws the
        // vertical side. With Low 0, width 0.1 and counts 2 and 6 of 8 comparisons: (0, 0.25),
        // (0.1, 0.25), (0.1, 0.75), (0.2, 0.75), enclosed by the points at height 0.
        for (std::size_t b = 0; b < counts.size(); ++b) {
            const double share = static_cast<double>(counts[b]) / static_cast<double>(total);
            s->append(h.Low + static_cast<double>(b) * width, share);
            s->append(h.Low + static_cast<double>(b + 1) * width, share);
            top = std::max(top, share);
        }
        s->append(h.High, 0.0);
    };
    steps(Genuine, h.Genuine, r.Split.Genuine.size());
    steps(Impostor, h.Impostor, r.Split.Impostor.size());
    const AxisScale y = NiceScale(0.0, top > 0.0 ? top : 1.0, 5);
    if (r.EerThreshold && std::isfinite(*r.EerThreshold)) {
        Threshold->append(static_cast<double>(*r.EerThreshold), 0.0);
        Threshold->append(static_cast<double>(*r.EerThreshold), y.Max);
    }
    double lo = h.Low, hi = h.High;
    // The threshold may lie outside the histogram, so the range is widened to keep it in view:
    // bins from 0 to 1 and a threshold of 1.2 ask for a scale from 0 to 1.2.
    if (!Threshold->points().isEmpty()) {
        lo = std::min(lo, Threshold->at(0).x());
        hi = std::max(hi, Threshold->at(0).x());
    }
    ApplyScale(static_cast<QValueAxis*>(ScoresChart->axes(Qt::Horizontal).first()), NiceScale(lo, hi, 6));
    ApplyScale(static_cast<QValueAxis*>(ScoresChart->axes(Qt::Vertical).first()), y);
    ScoresLabel->setText(QString::fromStdString(ScoresCaption(r)));
}

// The rate axis is fitted from the lowest plotted rate, not from 0, so that differences between
// high rates stay visible. An empty CMC asks for scales from 1 to 1, so NiceScale has to cope with
// a range of no width.
void TReportPages::ShowIdentification(const RunReport& r) {
    double lowest = 1.0;
    for (std::size_t k = 0; k < r.Cmc.size(); ++k) {
        CmcLine->append(static_cast<double>(k + 1), r.Cmc[k]);
        lowest = std::min(lowest, r.Cmc[k]);
    }
    const double ranks = r.Cmc.empty() ? 1.0 : static_cast<double>(r.Cmc.size());
    ApplyScale(static_cast<QValueAxis*>(CmcChart->axes(Qt::Horizontal).first()), NiceScale(1.0, ranks, 5, true));
    ApplyScale(static_cast<QValueAxis*>(CmcChart->axes(Qt::Vertical).first()), NiceScale(lowest, 1.0, 5));
}

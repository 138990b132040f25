#include "view/research_tools.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineSeries>
#include <QPainter>
#include <QScatterSeries>
#include <QScrollArea>
#include <QTabWidget>
#include <QValueAxis>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "workbench/workbench.h"

QImage ConfusionImage(const ConfusionMatrix& m, int cell) {
    if (m.ClassCount <= 0 || cell <= 0) return QImage();
    QImage image((m.ClassCount + 1) * cell, m.ClassCount * cell, QImage::Format_RGB32);
    image.fill(Qt::white);
    const int largest = m.Largest();
    QPainter p(&image);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < m.ClassCount; ++i)
        for (int j = 0; j <= m.ClassCount; ++j) {
            const int n = j < m.ClassCount ? m.Counts[i][j] : m.Rejected[i];
            const int grey = largest > 0 ? 255 - (255 * n + largest / 2) / largest : 255;
            p.fillRect(j * cell, i * cell, cell, cell, QColor(grey, grey, grey));
        }
    // The rejected column stands apart from the classes.
    p.setPen(QColor(200, 0, 0));
    p.drawLine(m.ClassCount * cell, 0, m.ClassCount * cell, image.height() - 1);
    return image;
}

std::string AcceptanceCaption(const AcceptanceCurve& curve, const AcceptancePoint& current) {
    if (curve.Points.empty()) return "No classifier run yet: select a node and press Recognize all";
    char text[200];
    std::snprintf(text, sizeof text, "EER %4.1f%% at threshold %.3g; threshold %g: FAR %4.1f%%, FRR %4.1f%%",
                  curve.Eer * 100.0, static_cast<double>(curve.EerThreshold), static_cast<double>(current.Threshold),
                  current.FalseAcceptRate * 100.0, current.FalseRejectRate * 100.0);
    return text;
}

namespace {

QChartView* ChartView(QChart* chart) {
    auto* view = new QChartView(chart);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumSize(280, 200);
    return view;
}

QValueAxis* Axis(QChart* chart, Qt::Alignment where, const QString& title) {
    auto* axis = new QValueAxis;
    axis->setTitleText(title);
    chart->addAxis(axis, where);
    return axis;
}

}  // namespace

TResearchDock::TResearchDock(Workbench& work, QWidget* parent) : QDockWidget("Research", parent), Work(work) {
    setObjectName("ResearchDock");
    Tabs = new QTabWidget;
    Tabs->setObjectName("ResearchPages");

    // Learning curve.
    auto* curvePage = new QWidget;
    auto* curveLayout = new QVBoxLayout(curvePage);
    Record = new QCheckBox("Record during Learn All");
    Record->setObjectName("RecordCurve");
    curveLayout->addWidget(Record);
    CurveChart = new QChart;
    CurveChart->setTitle("learning curve");
    Training = new QLineSeries;
    Training->setName("rmse(training)");
    Test = new QLineSeries;
    Test->setName("rmse(test)");
    CurveChart->addSeries(Training);
    CurveChart->addSeries(Test);
    CurveX = Axis(CurveChart, Qt::AlignBottom, "loop");
    CurveY = Axis(CurveChart, Qt::AlignLeft, "rmse");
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
    auto* scroll = new QScrollArea;
    Confusion = new QLabel;
    Confusion->setObjectName("ConfusionPicture");
    scroll->setWidget(Confusion);
    scroll->setWidgetResizable(true);
    confusionLayout->addWidget(scroll, 1);
    Tabs->addTab(confusionPage, "confusion");

    setWidget(Tabs);

    connect(Record, &QCheckBox::toggled, this, [&work](bool on) { work.RecordCurve = on; });
    work.CurvePointAdded = [this](const CurvePoint& p) { AddCurvePoint(p); };
    work.RecognitionRunDone = [this] {
        RefreshAcceptance();
        RefreshConfusion();
    };
    RefreshAll();
}

void TResearchDock::RefreshAll() {
    RefreshCurve();
    RefreshAcceptance();
    RefreshConfusion();
}

void TResearchDock::RefreshCurve() {
    Training->clear();
    Test->clear();
    for (const CurvePoint& p : Work.LastCurve.Points) {
        if (p.HasTraining) Training->append(p.Loop, p.RmseTraining);
        if (p.HasTest) Test->append(p.Loop, p.RmseTest);
    }
    FitCurveAxes();
}

void TResearchDock::AddCurvePoint(const CurvePoint& p) {
    if (p.Loop == 0) {
        Training->clear();
        Test->clear();
    }
    if (p.HasTraining) Training->append(p.Loop, p.RmseTraining);
    if (p.HasTest) Test->append(p.Loop, p.RmseTest);
    FitCurveAxes();
    // Learn All holds the event loop: let the chart paint the new point, nothing else.
    if (isVisible()) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TResearchDock::FitCurveAxes() {
    qreal maxLoop = 1, maxRmse = 0;
    for (QLineSeries* s : {Training, Test})
        for (const QPointF& p : s->points()) {
            maxLoop = std::max(maxLoop, p.x());
            maxRmse = std::max(maxRmse, p.y());
        }
    CurveX->setRange(0, maxLoop);
    CurveY->setRange(0, maxRmse > 0 ? maxRmse * 1.05 : 1);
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
        const qreal from = std::max<qreal>(0, p.Threshold);
        const qreal to = i + 1 < curve.Points.size() ? curve.Points[i + 1].Threshold : 1.0;
        Far->append(from, p.FalseAcceptRate);
        Far->append(to, p.FalseAcceptRate);
        Frr->append(from, p.FalseRejectRate);
        Frr->append(to, p.FalseRejectRate);
    }
    const AcceptancePoint now = AcceptanceAt(work.Records, work.MLP.RejectThreshold);
    if (!curve.Points.empty()) {
        const qreal x = std::clamp<qreal>(work.MLP.RejectThreshold, 0, 1);
        Current->append(x, now.FalseAcceptRate);
        Current->append(x, now.FalseRejectRate);
    }
    AcceptanceLabel->setText(QString::fromStdString(AcceptanceCaption(curve, now)));
}

void TResearchDock::RefreshConfusion() {
    const Workbench& work = Work;
    const ConfusionMatrix m = ComputeConfusion(work.Records, work.FaceDB.ClassCount);
    const int cell = m.ClassCount > 0 ? std::max(4, 400 / (m.ClassCount + 1)) : 0;
    const QImage image = work.Records.empty() ? QImage() : ConfusionImage(m, cell);
    Confusion->setPixmap(QPixmap::fromImage(image));
    if (image.isNull()) Confusion->setText("No recognition run yet");
}

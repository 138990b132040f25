// The report pages of the research dock after a recognition run, as a reader sees them: the
// DET curve on normal-deviate axes with its equal-error point, the ROC on a log FAR axis, the
// score histograms with their threshold line, the CMC, the captions' figures and the sortable
// per-person table; computed when the dock is shown, not before.
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QPushButton>
#include <QScatterSeries>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTableView>
#include <cmath>
#include <memory>

#include "gui_support.h"
#include "view/person_table_model.h"
#include "view/report_pages.h"
#include "view/research_tools.h"

using namespace gui_test;

namespace {

class ReportPagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        Form = ShownWindow();
        OpenSmallDatabase(*Form, Db, 6, 6);
        Dock = Form->Research;
        Pages = Dock->Reports();
    }
    void TearDown() override { Form.reset(); }

    // Trains the classifier for `loops` loops and recognises the test images. After 5 loops
    // every genuine score is above every impostor score; after 1 the sets overlap.
    void Run(const char* loops) {
        Form->InitNN->click();
        Form->LearnLoops->setEditText(loops);
        Form->LearnAll->click();
        ClickNode(*Form, Form->Bench().Tree.TestNode);
        Form->RecognizeAllButton->click();
        ASSERT_TRUE(Form->StatusText().startsWith("(MLP) total err")) << Form->StatusText().toStdString();
    }

    // Shows the dock on page `name` and gives the page time to lay out and paint.
    void ShowPage(const QString& name) {
        if (!Dock->isVisible()) Form->MenuResearchTools->trigger();
        for (int i = 0; i < Dock->Pages()->count(); ++i)
            if (Dock->Pages()->tabText(i) == name) Dock->Pages()->setCurrentIndex(i);
        Pump(10);
    }

    // The colour a user sees at the chart position of (x, y) of series s.
    static QColor Seen(QChartView* view, QAbstractSeries* s, QPointF value) {
        const QPointF scene = view->chart()->mapToPosition(value, s);
        const QPoint at = view->mapFromScene(scene);
        return view->grab().toImage().pixelColor(at);
    }

    zarvik_test::TempDir Db{"zarvik-gui-reports"};
    std::unique_ptr<TMainForm> Form;
    TResearchDock* Dock = nullptr;
    TReportPages* Pages = nullptr;
};

TEST_F(ReportPagesTest, ComputedWhenTheDockIsShownAndSaysWhatItCannotDraw) {
    Run("5");
    EXPECT_EQ(Pages->DetSeries()->count(), 0);   // the dock was hidden during the run
    ShowPage("verification");
    EXPECT_GT(Pages->DetSeries()->count(), 2);
    EXPECT_TRUE(Pages->VerificationText()->text().startsWith("EER 0.0% at score "))
        << Pages->VerificationText()->text().toStdString();
    // Genuine and impostor scores apart: the equal-error point (FAR = FRR = 0) has no place on
    // normal-deviate axes, so it is not marked, and the caption says why.
    EXPECT_EQ(Pages->DetEerMarker()->count(), 0);
    EXPECT_TRUE(Pages->VerificationText()->text().contains("which the DET axes cannot show"));
}

// The scores are those of the node recognised: 18 test images, or all 36 images of 6 persons.
TEST_F(ReportPagesTest, ScoresCoverTheNodeRecognised) {
    Run("1");
    ShowPage("verification");
    EXPECT_TRUE(Pages->VerificationText()->text().contains("; 18 genuine, 90 impostor comparisons"))
        << Pages->VerificationText()->text().toStdString();
    ClickNode(*Form, Form->Bench().Tree.AllNode);
    Form->RecognizeAllButton->click();
    EXPECT_TRUE(Pages->VerificationText()->text().contains("; 36 genuine, 180 impostor comparisons"))
        << Pages->VerificationText()->text().toStdString();
}

TEST_F(ReportPagesTest, DetOnNormalDeviatesWithTheEqualErrorPointMarked) {
    Run("1");
    ShowPage("verification");
    QLineSeries* det = Pages->DetSeries();
    ASSERT_GT(det->count(), 2);
    // The points are deviates: a rate of r sits at Probit(r), ticks labelled with the rate.
    auto* x = qobject_cast<QCategoryAxis*>(det->attachedAxes().at(0));
    ASSERT_NE(x, nullptr);
    EXPECT_TRUE(x->categoriesLabels().contains("20%")) << x->categoriesLabels().join(" ").toStdString();
    EXPECT_DOUBLE_EQ(x->endValue("20%"), Probit(0.2));
    // The same run's report, point by point: FAR and FRR as normal deviates.
    RunReport report;
    std::string why;
    ASSERT_TRUE(ComputeRunReport(Form->Bench(), ScoreOptions{}, &report, &why)) << why;
    ASSERT_EQ(det->count(), static_cast<int>(report.Det.size()));
    for (int i = 0; i < det->count(); ++i) {
        EXPECT_EQ(det->at(i).x(), Probit(report.Det[static_cast<std::size_t>(i)].Far)) << i;
        EXPECT_EQ(det->at(i).y(), Probit(report.Det[static_cast<std::size_t>(i)].Frr)) << i;
    }
    ASSERT_EQ(Pages->DetEerMarker()->count(), 1);
    const QPointF eer = Pages->DetEerMarker()->at(0);
    // Marked where |FAR - FRR| is smallest, at the report's equal-error rate.
    const auto at = EqualErrorIndex(report.Det, [](const DetPoint& p) { return std::make_pair(p.Far, p.Frr); });
    ASSERT_TRUE(at.has_value());
    EXPECT_EQ(eer, det->at(static_cast<int>(*at)));
    EXPECT_EQ(EqualErrorRate(report.Det[*at].Far, report.Det[*at].Frr), report.Eer);
    // The mark is drawn: black at its centre on the screen.
    EXPECT_EQ(Seen(Pages->DetView(), Pages->DetEerMarker(), eer), QColor(0, 0, 0));
    // The ROC beside it: FAR on a log axis, no point at a FAR of 0.
    QLineSeries* roc = Pages->RocSeries();
    ASSERT_GT(roc->count(), 1);
    ASSERT_NE(qobject_cast<QLogValueAxis*>(roc->attachedAxes().at(0)), nullptr);
    for (const QPointF& p : roc->points()) EXPECT_GT(p.x(), 0.0);
}

TEST_F(ReportPagesTest, HistogramsWithTheThresholdLine) {
    Run("1");
    ShowPage("scores");
    ASSERT_GT(Pages->GenuineSeries()->count(), 2);
    ASSERT_GT(Pages->ImpostorSeries()->count(), 2);
    // Each set's shares add up to 1: every finite comparison is in one bin.
    for (QLineSeries* s : {Pages->GenuineSeries(), Pages->ImpostorSeries()}) {
        double sum = 0;
        for (int i = 1; i + 1 < s->count(); i += 2) sum += s->at(i).y();
        EXPECT_NEAR(sum, 1.0, 1e-9);
    }
    ASSERT_EQ(Pages->ThresholdLine()->count(), 2);
    const QPointF low = Pages->ThresholdLine()->at(0), high = Pages->ThresholdLine()->at(1);
    EXPECT_EQ(low.x(), high.x());
    EXPECT_TRUE(Pages->ScoresText()->text().contains(QString("threshold %1").arg(low.x(), 0, 'g', 4)))
        << Pages->ScoresText()->text().toStdString();
    EXPECT_TRUE(Pages->ScoresText()->text().startsWith("d' ")) << Pages->ScoresText()->text().toStdString();
    // The line is drawn: black a little above the axis, where no bar reaches.
    const double above = (low.y() + high.y()) * 0.9;
    EXPECT_EQ(Seen(Pages->ScoresView(), Pages->ThresholdLine(), QPointF(low.x(), above)), QColor(0, 0, 0));
}

TEST_F(ReportPagesTest, CmcAndOpenSetFiguresAreTheRunsOwn) {
    Run("1");
    ShowPage("identification");
    const RecognitionCounts k = Form->Bench().Counts();
    ASSERT_EQ(k.Rejected, 0);
    QLineSeries* cmc = Pages->CmcSeries();
    ASSERT_EQ(cmc->count(), 6);   // one point per taught person
    EXPECT_DOUBLE_EQ(cmc->at(0).y(), 1.0 - static_cast<double>(k.Misclassified) / k.AuthorizedTested);
    EXPECT_EQ(cmc->at(5).y(), 1.0);
    const QString text = Pages->IdentificationText()->text();
    char rank1[32];
    std::snprintf(rank1, sizeof rank1, "rank 1: %.1f%%", cmc->at(0).y() * 100.0);
    EXPECT_TRUE(text.contains(rank1)) << text.toStdString();
    // Every person is taught here: no strangers, so no open-set figure is made up.
    EXPECT_TRUE(text.contains("open set (0 strangers): DIR n/a at FAR 1%, n/a at FAR 10%; HTER at rejection threshold 1: n/a"))
        << text.toStdString();
}

TEST_F(ReportPagesTest, PersonTableSortsByTheNumbers) {
    Run("1");
    ShowPage("persons");
    QTableView* table = Pages->PersonTable();
    QAbstractItemModel* m = table->model();
    ASSERT_EQ(m->rowCount(), 6);
    EXPECT_EQ(m->headerData(TPersonTableModel::ErrorColumn, Qt::Horizontal).toString(), "error");
    // A click on the header of "tested" sorts by it; a second reverses the order.
    auto column = [&](int c) {
        std::vector<double> v;
        for (int r = 0; r < m->rowCount(); ++r) v.push_back(m->index(r, c).data(TPersonTableModel::SortRole).toDouble());
        return v;
    };
    table->sortByColumn(TPersonTableModel::ErrorColumn, Qt::DescendingOrder);
    const std::vector<double> errors = column(TPersonTableModel::ErrorColumn);
    EXPECT_TRUE(std::is_sorted(errors.rbegin(), errors.rend()));
    // The shown text is the row's: a person's error as a percentage of its images.
    const QString shown = m->index(0, TPersonTableModel::ErrorColumn).data().toString();
    char expected[32];
    std::snprintf(expected, sizeof expected, "%.1f%%", errors[0]);
    EXPECT_EQ(shown, QString(expected));
}

TEST(PersonTableModel, SortsNinePercentBeforeTenAndNoValueFirst) {
    TPersonTableModel model;
    std::vector<PersonResult> rows(3);
    rows[0].Name = "a";
    rows[0].ErrorPercent = 10.0;
    rows[1].Name = "b";
    rows[1].ErrorPercent = 9.0;
    rows[2].Name = "c";   // nothing tested
    model.SetRows(rows);
    QSortFilterProxyModel sorted;
    sorted.setSourceModel(&model);
    sorted.setSortRole(TPersonTableModel::SortRole);
    sorted.sort(TPersonTableModel::ErrorColumn, Qt::AscendingOrder);
    QStringList order, texts;
    for (int r = 0; r < 3; ++r) {
        order << sorted.index(r, TPersonTableModel::PersonColumn).data().toString();
        texts << sorted.index(r, TPersonTableModel::ErrorColumn).data().toString();
    }
    EXPECT_EQ(order, QStringList({"c", "b", "a"}));
    EXPECT_EQ(texts, QStringList({"n/a", "9.0%", "10.0%"}));
}

}  // namespace

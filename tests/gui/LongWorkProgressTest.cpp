// The site checks and the earth allocation under the progress box: the box comes for each, and
// its cancel leaves the project and the window as they were (before calculating, a cancel
// calculates nothing). The box shows at once here, on a site of a million points whose every
// point has a finding, so that the cancel reaches the work while it runs.

#include "ModalDriver.h"
#include "RealInput.h"
#include "ResultProjects.h"

#include "allocation/EarthAllocationUnit.h"
#include "analysis/EarthAllocation.h"
#include "app/DataForm.h"
#include "controls/ImageButton.h"
#include "controls/ProgressRun.h"
#include "model/DataUnit.h"
#include "sitemap/SiteMapForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace results_test;

namespace {

bool IsProgressBox(QWidget* W) {
    return qobject_cast<QProgressDialog*>(W) != nullptr;
}

// The next progress box: Label gets what it says; Cancel: its button is clicked, as the user
// would, else it is left to finish.
void OnProgressBox(QString* Label, bool Cancel) {
    WhenModal(
        [Label, Cancel](QWidget* W) {
            auto* box = static_cast<QProgressDialog*>(W);
            *Label = box->labelText();
            if (Cancel)
                QTest::mouseClick(box->findChild<QPushButton*>(), Qt::LeftButton);
        },
        IsProgressBox);
}

// Side × Side points planned above and below the ground by turns; Faulty: each with a negative
// second layer (a serious finding at every point).
void BigSite(TInputData& d, int Side, bool Faulty) {
    d.SetLayer(Faulty ? 2 : 1);
    d.SetMeshSpan(1.0);
    d.SetPhase(TPhase::BaseData, true);
    d.ReserveMeshes(static_cast<size_t>(Side) * Side);
    for (int y = 0; y < Side; ++y)
        for (int x = 0; x < Side; ++x)
            AddPoint(d, x, y, 10.0 + 0.01 * ((x * 7 + y * 13) % 300), 11.0, Faulty ? -0.5 : 0.0);
}

// The texts of a table's cells, row by row.
QString GridText(const QTableWidget* Grid) {
    QStringList cells;
    for (int r = 0; r < Grid->rowCount(); ++r)
        for (int c = 0; c < Grid->columnCount(); ++c)
            cells << (Grid->item(r, c) ? Grid->item(r, c)->text() : QString());
    return cells.join(QLatin1Char('|'));
}

struct LongWork : testing::Test {
    void SetUp() override { SetProgressBoxDelay(0); }
    void TearDown() override { SetProgressBoxDelay(400); }
};

} // namespace

// 計算 checks the data first: cancelled, nothing is calculated and no question comes.
TEST_F(LongWork, CancelledChecksCalculateNothing) {
    TInputForm nav;
    TInputData& d = nav.InputData();
    BigSite(d, 1000, true);
    const std::string before = d.SaveToBytes();
    ASSERT_TRUE(nav.CalcButton->isEnabled());

    // Any other window (the question about the findings) is named and closed.
    QStringList others;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&]() {
        QWidget* w = QApplication::activeModalWidget();
        if (w && w->isVisible() && !IsProgressBox(w)) {
            others << QString::fromLatin1(w->metaObject()->className());
            static_cast<QDialog*>(w)->reject();
        }
    });
    watch.start();
    QString label;
    OnProgressBox(&label, true);
    QTest::mouseClick(nav.CalcButton, Qt::LeftButton);
    watch.stop();
    EXPECT_EQ(label, QStringLiteral("データを調べています..."));
    EXPECT_EQ(others, QStringList());
    EXPECT_FALSE(d.GetPhase(TPhase::Calculated));
    EXPECT_EQ(d.SaveToBytes(), before);
}

// The map window checks the data and solves the stored allocation when it takes a project:
// cancelled, it keeps the project, map, findings and arrows it showed.
TEST_F(LongWork, CancelledMapChecksKeepTheWindow) {
    TInputData small;
    small.SetLayer(2);
    small.SetMeshSpan(10.0);
    small.SetPhase(TPhase::BaseData, true);
    for (int x = 0; x < 3; ++x)
        AddPoint(small, x, 0, 10, 11);
    AddPoint(small, 3, 0, 10, 11, -1.0);
    TSiteMapForm map;
    ASSERT_TRUE(map.SetInputData(small));
    ASSERT_EQ(map.Findings().size(), 1u);
    const TCheckFinding* findings = map.Findings().data();
    const TCutFillMap* shown = &map.Map();
    const QString said = map.FindingsLabel->text();

    TInputData big;
    BigSite(big, 1000, true);
    ASSERT_TRUE(big.Calcrate());
    TAllocOptions places;
    places.Block = 0;
    places.Places = {{TAllocPlaceKind::Borrow, -50, 0}, {TAllocPlaceKind::Spoil, 1050, 0}};
    big.SetTag(kAllocTag, AllocOptionsBytes(places));
    const std::string before = big.SaveToBytes();
    QString label;
    OnProgressBox(&label, true);
    EXPECT_FALSE(map.SetInputData(big));
    EXPECT_EQ(label, QStringLiteral("データを調べています..."));
    EXPECT_EQ(&map.Map(), shown);
    EXPECT_EQ(map.Findings().data(), findings);
    EXPECT_EQ(map.FindingsLabel->text(), said);
    EXPECT_FALSE(map.AllocationCheck->isEnabled());
    EXPECT_EQ(big.SaveToBytes(), before);

    // Left to finish, the box goes and the window shows the large project.
    OnProgressBox(&label, false);
    EXPECT_TRUE(map.SetInputData(big));
    EXPECT_GE(map.Findings().size(), size_t(1000 * 1000));
    EXPECT_TRUE(map.AllocationCheck->isEnabled()) << "the stored plan solved";
}

// The allocation window's 計算 on a large site: a cancel leaves the window (empty, or the plan
// it showed) and the options the project keeps; left to finish, the plan is shown.
TEST_F(LongWork, CancelledAllocationKeepsTheWindow) {
    TInputData d;
    BigSite(d, 1000, false);
    ASSERT_TRUE(d.Calcrate());
    TEarthAllocationForm form;
    form.SetInputData(d);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QTest::mouseClick(form.AddSpoilButton, Qt::LeftButton);
    QTest::mouseClick(form.AddBorrowButton, Qt::LeftButton);
    const std::string before = d.SaveToBytes();

    QString label;
    OnProgressBox(&label, true);
    QTest::mouseClick(form.CalcButton, Qt::LeftButton);
    EXPECT_EQ(label, QStringLiteral("配分を求めています..."));
    EXPECT_EQ(form.ResultGrid->rowCount(), 0);
    EXPECT_FALSE(form.CsvButton->isEnabled());
    EXPECT_EQ(d.SaveToBytes(), before) << "the options are kept only with a plan";

    OnProgressBox(&label, false);
    QTest::mouseClick(form.CalcButton, Qt::LeftButton);
    ASSERT_TRUE(form.Allocation().Solved) << form.Allocation().Message;
    ASSERT_GT(form.ResultGrid->rowCount(), 0);
    const QString rows = GridText(form.ResultGrid), totals = form.TotalsLabel->text();

    form.BlockEdit->setValue(form.Allocation().Block + 1);
    OnProgressBox(&label, true);
    QTest::mouseClick(form.CalcButton, Qt::LeftButton);
    EXPECT_EQ(GridText(form.ResultGrid), rows);
    EXPECT_EQ(form.TotalsLabel->text(), totals);
    EXPECT_TRUE(form.CsvButton->isEnabled());
    form.hide();
}

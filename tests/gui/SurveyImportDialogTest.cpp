// The 取込 dialog names north and east swapped before 取込, and still lets it through.

#include "input/SurveyImportDialog.h"
#include "model/DataUnit.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

} // namespace

TEST(SurveyImportDialog, WarnsOfNorthAndEastSwappedBeforeTheImport) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A site at N -35200, E 12400 written east first.
    QByteArray points;
    for (int n = 0; n <= 100; n += 20)
        for (int e = 0; e <= 100; e += 20)
            points +=
                QByteArray::number(12400 + e) + ',' + QByteArray::number(-35200 + n) + ",10\n";
    const QString path = WriteFile(dir, QStringLiteral("en.csv"), points);

    TInputData data;
    data.SetPhase(TPhase::BaseData, true);
    TSurveyImportForm form(data);
    form.show();
    QTest::keyClicks(form.Ground.Path, path);
    QTest::keyClicks(form.OriginN, QStringLiteral("-35200"));
    QTest::keyClicks(form.OriginE, QStringLiteral("12400"));
    QTest::mouseClick(form.PreviewButton, Qt::LeftButton);
    EXPECT_TRUE(form.Warning->isVisible());
    EXPECT_TRUE(form.Warning->text().startsWith(QStringLiteral("注意: 地盤の点は北と東")))
        << form.Warning->text().toStdString();
    EXPECT_TRUE(form.Summary->toPlainText().contains(form.Warning->text()));
    EXPECT_TRUE(form.OkButton->isEnabled()); // named, not refused

    // Told the order, the preview runs again without it.
    form.Order->setCurrentIndex(1);
    EXPECT_FALSE(form.Warning->isVisible());
    QTest::mouseClick(form.PreviewButton, Qt::LeftButton);
    EXPECT_FALSE(form.Warning->isVisible());
    EXPECT_FALSE(form.Summary->toPlainText().contains(QStringLiteral("注意")));
    EXPECT_TRUE(form.OkButton->isEnabled());
}

// The system chosen among the zones, or typed, reaches the import, and what was stored comes
// back as the choice next time.
TEST(SurveyImportDialog, CoordinateSystemByZoneOrTyped) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QByteArray points;
    for (int n = 0; n <= 40; n += 20)
        for (int e = 0; e <= 40; e += 20)
            points +=
                QByteArray::number(-35200 + n) + ',' + QByteArray::number(12400 + e) + ",10\n";
    const QString path = WriteFile(dir, QStringLiteral("site.csv"), points);

    TInputData data;
    data.SetPhase(TPhase::BaseData, true);
    TSurveyImportForm form(data);
    form.show();
    EXPECT_EQ(form.Crs->count(), 20);
    QTest::keyClicks(form.Ground.Path, path);
    QTest::keyClicks(form.OriginN, QStringLiteral("-35200"));
    QTest::keyClicks(form.OriginE, QStringLiteral("12400"));
    form.Crs->setCurrentIndex(9); // zone IX
    QTest::mouseClick(form.PreviewButton, Qt::LeftButton);
    ASSERT_TRUE(form.Import());
    EXPECT_TRUE(form.Summary->toPlainText().startsWith(
        QStringLiteral("座標系: EPSG:6677（JGD2011 / Japan Plane Rectangular CS IX）")))
        << form.Summary->toPlainText().toStdString();
    form.Import()->Apply(data);

    // A system typed asks for a new preview.
    form.Crs->setEditText(QStringLiteral("EPSG:2451"));
    EXPECT_FALSE(form.OkButton->isEnabled());
    const TSurveyImportForm again(data);
    EXPECT_EQ(again.Crs->currentData().toString(), QStringLiteral("EPSG:6677"));
}

// The site boundary has a file line of its own: the preview keeps to it and says so, and the
// dialog brings the last import's boundary back.
TEST(SurveyImportDialog, TakesTheSiteBoundary) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto write = [&](const char* name, const QByteArray& bytes) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    };
    QByteArray points;
    for (int n = 0; n <= 40; n += 10)
        for (int e = 0; e <= 40; e += 10)
            points += QByteArray::number(n) + ',' + QByteArray::number(e) + ",10\n";
    const QString ground = write("g.csv", points);
    const QString area = write("area.csv", "0,0\n0,20\n20,20\n20,0\n");

    TInputData data;
    data.SetPhase(TPhase::BaseData, true);
    data.SetMeshSpan(10);
    TSurveyImportForm form(data);
    form.show();
    QTest::keyClicks(form.Ground.Path, ground);
    QTest::keyClicks(form.Area.Path, area);
    QTest::keyClicks(form.OriginN, QStringLiteral("0"));
    QTest::keyClicks(form.OriginE, QStringLiteral("0"));
    QTest::mouseClick(form.PreviewButton, Qt::LeftButton);
    ASSERT_TRUE(form.OkButton->isEnabled()) << form.Summary->toPlainText().toStdString();
    EXPECT_TRUE(form.Summary->toPlainText().contains(QStringLiteral("area.csv  頂点 4")))
        << form.Summary->toPlainText().toStdString();
    ASSERT_TRUE(form.Import());
    EXPECT_EQ(form.Import()->Summary().NewMeshes, 9);
    EXPECT_EQ(form.Import()->Summary().OutsideArea, 16);
    form.Import()->Apply(data);
    form.hide();

    TSurveyImportForm again(data);
    EXPECT_EQ(again.Area.Path->text(), area);
}

// LandXML files as engineers have them: lengths in other units, Japanese code pages, and a
// surface beside the chosen one that cannot be read.

#include "survey/SurveyImport.h"
#include "survey/SurveyReader.h"

#include "model/DataUnit.h"
#include "platform/CodePage.h"
#include "platform/Failure.h"

#include "FailureText.h"
#include "TempFolderTest.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iconv.h>
#include <string>
#include <vector>

namespace {

// A TIN surface over a square of side·cells, heights from z(n, e); ids from 1, row by row.
std::string Surface(const std::string& name, double side, int cells,
                    const std::function<double(double, double)>& z,
                    const std::string& faults = "") {
    std::string s = "<Surface name=\"" + name + "\"><Definition surfType=\"TIN\"><Pnts>\n";
    const int k = cells + 1;
    char buf[160];
    for (int r = 0; r < k; ++r)
        for (int c = 0; c < k; ++c) {
            const double n = r * side, e = c * side;
            std::snprintf(buf, sizeof buf, "<P id=\"%d\">%.17g %.17g %.17g</P>\n", r * k + c + 1, n,
                          e, z(n, e));
            s += buf;
        }
    s += "</Pnts><Faces>\n";
    for (int r = 0; r < cells; ++r)
        for (int c = 0; c < cells; ++c) {
            const int a = r * k + c + 1, b = a + 1, d = a + k, e = d + 1;
            std::snprintf(buf, sizeof buf, "<F>%d %d %d</F><F>%d %d %d</F>\n", a, b, e, a, e, d);
            s += buf;
        }
    return s + faults + "</Faces></Definition></Surface>\n";
}

std::string Document(const std::string& body, const std::string& units = "",
                     const char* encoding = "UTF-8") {
    return std::string("<?xml version=\"1.0\" encoding=\"") + encoding +
           "\"?>\n<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\" version=\"1.2\">\n" +
           units + "<Surfaces>\n" + body + "</Surfaces></LandXML>\n";
}

class SurveyLandXml : public TTempFolderTest {
protected:
    std::string Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(Path(name), std::ios::binary) << bytes;
        return Path(name);
    }
    TSurveyImport Import(const std::string& path, const char* ground, const char* plan) const {
        const auto source = [&](const char* surface) {
            TSurveySource s;
            s.Path = path;
            s.Kind = TSurveyFileKind::LandXml;
            s.Surface = surface;
            return s;
        };
        TSurveyImportOptions o;
        o.Ground = source(ground);
        o.HasPlan = plan != nullptr;
        if (plan)
            o.Plan = source(plan);
        o.Frame = {0, 0, 0, 300};
        return TSurveyImport(TInputData(), o);
    }
};

} // namespace

// A ground and a plan in US survey feet land on the mesh as the same surfaces in metres do;
// the summary says what was converted. Positions are whole multiples of 3937 ft (1200 m), so
// the mesh points covered cannot differ by a rounding.
TEST_F(SurveyLandXml, UnitsAreConvertedToMetres) {
    constexpr double ftPerM = 3937.0 / 1200.0;
    const auto ground = [](double n, double e) { return 100.0 + 0.002 * n - 0.001 * e; };
    const auto plan = [](double n, double e) { return 98.5 + 0.0005 * (n + e); };
    const std::string metres = Write(
        "m.xml", Document(Surface("Ground", 1200, 3, ground) + Surface("Design", 1200, 3, plan),
                          "<Units><Metric linearUnit=\"meter\"/></Units>"));
    const std::string feet = Write(
        "ft.xml",
        Document(
            Surface("Ground", 3937, 3,
                    [&](double n, double e) { return ground(n / ftPerM, e / ftPerM) * ftPerM; }) +
                Surface("Design", 3937, 3,
                        [&](double n, double e) { return plan(n / ftPerM, e / ftPerM) * ftPerM; }),
            "<Units><Imperial areaUnit=\"squareFoot\" linearUnit=\"USSurveyFoot\"/></Units>"));
    const TSurveyImport a = Import(metres, "Ground", "Design"),
                        b = Import(feet, "Ground", "Design");
    EXPECT_EQ(SurveyImportSummaryText(a.Summary()).find("単位"), std::string::npos);
    EXPECT_NE(SurveyImportSummaryText(b.Summary()).find("  単位: 米国測量フィート → m\n"),
              std::string::npos)
        << SurveyImportSummaryText(b.Summary());
    TInputData da, db;
    a.Apply(da);
    b.Apply(db);
    ASSERT_EQ(da.GridList().size(), 169u); // 3600 m square, 300 m mesh
    ASSERT_EQ(db.GridList().size(), da.GridList().size());
    for (size_t i = 0; i < da.GridList().size(); ++i) {
        const TGridData &x = da.GridList()[i], &y = db.GridList()[i];
        EXPECT_EQ(x.X, y.X);
        EXPECT_EQ(x.Y, y.Y);
        EXPECT_NEAR(x.GH, y.GH, 1e-9);
        EXPECT_NEAR(x.FH, y.FH, 1e-9);
    }
}

TEST(SurveyLandXmlUnits, EachUnitAndAnUnknownOne) {
    const struct {
        std::string units;
        double factor;     // metres per unit; 0: refused
        std::string shown; // the summary's name, or a part of the refusal
    } cases[] = {
        {"", 1, ""},
        {"<Units><Metric linearUnit=\"millimeter\"/></Units>", 0.001, "mm"},
        {"<Units><Metric linearUnit=\"centimeter\"/></Units>", 0.01, "cm"},
        {"<Units><Metric linearUnit=\"kilometer\"/></Units>", 1000, "km"},
        {"<Units><Imperial linearUnit=\"foot\"/></Units>", 0.3048, "フィート"},
        {"<Units><Imperial linearUnit=\"USSurveyFoot\"/></Units>", 1200.0 / 3937.0,
         "米国測量フィート"},
        {"<Units><Metric linearUnit=\"furlong\"/></Units>", 0,
         "f の 3 行目: 長さの単位 「furlong」 は読めません"},
    };
    for (const auto& c : cases) {
        const std::string xml =
            Document(Surface("s", 10, 1, [](double, double) { return 7.0; }), c.units);
        TSurveyFile f;
        const std::string m = FailureOf([&] { f = ReadLandXmlBytes(xml, "f"); });
        if (c.factor == 0) {
            EXPECT_NE(m.find(c.shown), std::string::npos) << m;
            continue;
        }
        ASSERT_EQ(m, "") << c.units;
        EXPECT_EQ(f.Unit, c.shown);
        const TSurveyPoint& p = f.Surfaces.at(0).Points.at(3); // 10 10 7 in the file's unit
        EXPECT_NEAR(p.N, 10 * c.factor, 1e-12 * c.factor);
        EXPECT_NEAR(p.E, 10 * c.factor, 1e-12 * c.factor);
        EXPECT_NEAR(p.Z, 7 * c.factor, 1e-12 * c.factor);
    }
}

namespace {

std::string EucJp(const std::string& utf8) {
    iconv_t cd = iconv_open("EUC-JP", "UTF-8");
    std::string out(utf8.size() * 2, '\0');
    char* in = const_cast<char*>(utf8.data());
    char* to = out.data();
    size_t left = utf8.size(), room = out.size();
    iconv(cd, &in, &left, &to, &room);
    iconv_close(cd);
    out.resize(out.size() - room);
    return out;
}

} // namespace

// Japanese design files in their usual code pages read as the same file in UTF-8 does: names
// (vendor characters of code page 932, half-width kana, a JIS X 0212 kanji in EUC-JP) and points.
TEST(SurveyLandXmlEncodings, JapaneseCodePagesReadAsUtf8) {
    const auto flat = [](double, double) { return 12.5; };
    const auto doc = [&](const std::string& name, const char* encoding) {
        return Document(Surface(name, 5, 2, flat) + "<!-- 設計面 -->\n" +
                            Surface("現況", 5, 1, flat),
                        "", encoding);
    };
    const std::string cp932Name = "計画①ｹｲｶｸ", eucName = "計画ｹｲｶｸ丂"; // 丂: JIS X 0212
    const struct {
        std::string bytes, name;
    } cases[] = {
        {Utf8ToCp932(doc(cp932Name, "Shift_JIS")), cp932Name},
        {Utf8ToCp932(doc(cp932Name, "Windows-31J")), cp932Name},
        {Utf8ToCp932(doc(cp932Name, "cp932")), cp932Name},
        {EucJp(doc(eucName, "EUC-JP")), eucName},
    };
    for (const auto& c : cases) {
        const TSurveyFile want = ReadLandXmlBytes(doc(c.name, "UTF-8"), "u");
        TSurveyFile got;
        ASSERT_EQ(FailureOf([&] { got = ReadLandXmlBytes(c.bytes, "f"); }), "")
            << c.bytes.substr(0, 60);
        ASSERT_EQ(got.Surfaces.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(got.Surfaces[i].Name, want.Surfaces[i].Name);
            ASSERT_EQ(got.Surfaces[i].Points.size(), want.Surfaces[i].Points.size());
            EXPECT_EQ(got.Surfaces[i].Triangles, want.Surfaces[i].Triangles);
        }
        EXPECT_EQ(got.Surfaces[0].Name, c.name);
    }

    const struct {
        std::string bytes, message;
    } refused[] = {
        {Document("", "", "Big5"), "f の 1 行目: 文字コード 「Big5」 の XML は読めません"},
        {Document(Surface("\x82\xA0\x82", 1, 1, flat), "", "Shift_JIS"),
         "XML として正しくありません"},
        {Document(Surface("\xFE\xFE", 1, 1, flat), "", "EUC-JP"), "XML として正しくありません"},
    };
    for (const auto& c : refused) {
        const std::string m = FailureOf([&] { ReadLandXmlBytes(c.bytes, "f"); });
        EXPECT_NE(m.find(c.message), std::string::npos) << m;
    }
}

// A surface that cannot be read does not stand in the way of a sound one beside it: it is named
// in the summary, and refused only when it is the one chosen. A file of nothing else is refused.
TEST_F(SurveyLandXml, OneBrokenSurfaceLeavesTheOthersUsable) {
    const auto flat = [](double, double) { return 5.0; };
    const std::string body = Surface("Existing Ground", 10, 2, flat, "<F>1 2 99</F>\n") +
                             Surface("Design", 10, 2, flat) +
                             "<Surface name=\"Old\"><Definition surfType=\"TIN\"><Pnts>"
                             "<P id=\"1\">0 0</P></Pnts></Definition></Surface>\n";
    const std::string path = Write("two.xml", Document(body));
    const TSurveyImport imp = Import(path, "Design", nullptr);
    EXPECT_EQ(imp.Summary().NewMeshes, 1);
    const std::string text = SurveyImportSummaryText(imp.Summary());
    EXPECT_NE(text.find("  読めない面「Existing Ground」（19 行目: 面（F）が存在しない点 「99」 を"
                        "指しています）は使いません。\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("読めない面「Old」（"), std::string::npos) << text;

    const struct {
        std::string bytes, surface, message;
    } refused[] = {
        {Document(body), "Existing Ground",
         "two.xml の 19 行目（面「Existing Ground」）: 面（F）が存在しない点 「99」 "
         "を指しています。"},
        {Document(body), "Old", "（面「Old」）: 点（P）には北 東 標高の 3 つの値が必要です。"},
        {Document(Surface("Existing Ground", 10, 2, flat, "<F>1 2 99</F>\n")), "",
         "two.xml の 19 行目: 面（F）が存在しない点 「99」"},
    };
    for (const auto& c : refused) {
        Write("two.xml", c.bytes);
        const std::string m = FailureOf([&] { Import(path, c.surface.c_str(), nullptr); });
        EXPECT_NE(m.find(c.message), std::string::npos) << m;
    }
}

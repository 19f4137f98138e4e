// Coordinate systems of the import: the names a user or a file gives, the transformation into
// the project's system (checked against PROJ's own cs2cs), and what the project keeps.

#include "survey/SurveyCrs.h"
#include "survey/SurveyImport.h"

#include "model/DataUnit.h"
#include "platform/Failure.h"

#include "FailureText.h"
#include "TempFolderTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

namespace {

void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The ESRI dialect GIS tools write into .prj files.
const char* const kEsriJgd2011 =
    "GEOGCS[\"GCS_JGD_2011\",DATUM[\"D_JGD_2011\",SPHEROID[\"GRS_1980\",6378137.0,"
    "298.257222101]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]";
const char* const kEsriZone9 =
    "PROJCS[\"JGD_2011_Japan_Zone_9\",GEOGCS[\"GCS_JGD_2011\",DATUM[\"D_JGD_2011\","
    "SPHEROID[\"GRS_1980\",6378137.0,298.257222101]],PRIMEM[\"Greenwich\",0.0],"
    "UNIT[\"Degree\",0.0174532925199433]],PROJECTION[\"Transverse_Mercator\"],"
    "PARAMETER[\"False_Easting\",0.0],PARAMETER[\"False_Northing\",0.0],"
    "PARAMETER[\"Central_Meridian\",139.8333333333333],PARAMETER[\"Scale_Factor\",0.9999],"
    "PARAMETER[\"Latitude_Of_Origin\",36.0],UNIT[\"Meter\",1.0]]";

} // namespace

TEST(SurveyCrs, NamesAreReadAsPROJKnowsThem) {
    struct {
        const char* Given;
        const char* Definition; // "" to check only that it is no code
        bool Geographic;
    } const cases[] = {
        {"EPSG:6677", "EPSG:6677", false}, {" 6669 ", "EPSG:6669", false},
        {"epsg:6668", "EPSG:6668", true},  {kEsriZone9, "", false},
        {kEsriJgd2011, "", true},
    };
    for (const auto& c : cases) {
        const TSurveyCrs crs = ParseSurveyCrs(c.Given);
        EXPECT_EQ(crs.Geographic, c.Geographic) << c.Given;
        if (*c.Definition)
            EXPECT_EQ(crs.Definition, c.Definition);
        else
            EXPECT_NE(crs.Definition.find('['), std::string::npos) << crs.Definition;
        EXPECT_EQ(crs.Definition.find('\n'), std::string::npos);
        // What is stored reads back as the same system.
        EXPECT_EQ(ParseSurveyCrs(crs.Definition).Definition, crs.Definition);
    }
    EXPECT_NE(SurveyCrsText(ParseSurveyCrs("EPSG:6677")).find("Japan Plane Rectangular CS IX"),
              std::string::npos);
    for (const char* bad : {"", "EPSG:1", "no such system", "EPSG:5773" /* a height system */})
        EXPECT_THROW(ParseSurveyCrs(bad), EFailure) << bad;
    EXPECT_NE(FailureOf([] { ParseSurveyCrs("EPSG:1"); }).find("EPSG:1"), std::string::npos);

    // The nineteen zones are the codes PROJ gives their names.
    for (const TJapanPlaneZone& z : JapanPlaneZones) {
        const TSurveyCrs crs = ParseSurveyCrs("EPSG:" + std::to_string(z.Epsg));
        const std::string end = std::string(" CS ") + z.Roman;
        EXPECT_EQ(crs.Name.substr(crs.Name.size() - std::min(crs.Name.size(), end.size())), end)
            << crs.Name;
    }
}

TEST(SurveyCrs, LandXmlNamesTheirSystemInThreeWays) {
    struct {
        const char *Epsg, *Wkt, *Zone, *Datum, *Expected;
    } const cases[] = {
        {"6677", nullptr, nullptr, nullptr, "EPSG:6677"},
        {"6677", "PROJCS[...]", "8(X,Y)", nullptr, "EPSG:6677"},
        {nullptr, "PROJCS[\"x\"]", nullptr, nullptr, "PROJCS[\"x\"]"},
        {nullptr, nullptr, "9(X,Y)", "JGD2011", "EPSG:6677"},
        {nullptr, nullptr, "9(X,Y)", nullptr, "EPSG:6677"},
        {nullptr, nullptr, "1(X,Y)", "JGD2000", "EPSG:2443"},
        {nullptr, nullptr, "19(X,Y)", "TD", "EPSG:30179"},
        {nullptr, nullptr, "20(X,Y)", "JGD2011", ""},
        {nullptr, nullptr, "9", "JGD2011", ""},
        {nullptr, nullptr, "9(X,Y)", "WGS84", ""},
        {"", "", "", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LandXmlCrsText(c.Epsg, c.Wkt, c.Zone, c.Datum), c.Expected)
            << (c.Zone ? c.Zone : "");
}

namespace {

class SurveyCrsImport : public TTempFolderTest {
protected:
    // Points of a smooth hill in zone IX on a 10 m mesh whose origin is not on a whole metre.
    static double Height(double n, double e) {
        return 50.0 + 0.01 * (n + 31000.0) - 0.02 * (e + 12000.0) + 3.0 * std::sin((n + e) / 40.0);
    }
    TMeshFrame Frame() const {
        TMeshFrame f;
        f.N0 = -31000.25;
        f.E0 = -12000.75;
        f.Angle = 15.0;
        f.Span = 10.0;
        return f;
    }
    std::vector<std::array<double, 3>> ZonePoints() const {
        std::vector<std::array<double, 3>> pts;
        for (int a = -3; a <= 15; ++a)
            for (int b = -3; b <= 15; ++b) {
                const double n = -31000.25 + a * 7.3 + (b % 3) * 0.4,
                             e = -12000.75 + b * 7.9 - (a % 4) * 0.3;
                pts.push_back({n, e, Height(n, e)});
            }
        return pts;
    }
    using TPoints = std::vector<std::array<double, 3>>;
    // PROJ's command line tool over the points (both systems here take north or latitude
    // first).
    TPoints Cs2cs(const std::string& from, const std::string& to, const TPoints& points) {
        std::string lines;
        char line[160];
        for (const auto& p : points) {
            std::snprintf(line, sizeof line, "%.17g %.17g %.17g\n", p[0], p[1], p[2]);
            lines += line;
        }
        Write(Path("cs2cs-in.txt"), lines);
        const std::string cmd = "cs2cs -f %.12f " + from + " " + to + " < " + Path("cs2cs-in.txt");
        std::string out;
        if (FILE* f = popen(cmd.c_str(), "r")) {
            char buf[4096];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
                out.append(buf, n);
            pclose(f);
        }
        TPoints r;
        std::istringstream in(out);
        double a, b, z;
        while (in >> a >> b >> z)
            r.push_back({a, b, z});
        EXPECT_EQ(r.size(), points.size()) << "cs2cs (Debian's proj-bin) is needed";
        return r;
    }
    // A point file: north and east (or latitude and longitude) with Decimals, and heights.
    std::string Csv(const std::string& name, const TPoints& points, int decimals,
                    bool heights = true) {
        std::string text;
        char line[160];
        for (const auto& p : points) {
            std::snprintf(line, sizeof line, "%.*f,%.*f", decimals, p[0], decimals, p[1]);
            text += line;
            if (heights) {
                std::snprintf(line, sizeof line, ",%.17g", p[2]);
                text += line;
            }
            text += "\n";
        }
        Write(Path(name), text);
        return Path(name);
    }
    std::map<std::pair<int, int>, double> Import(const std::string& ground, const std::string& crs,
                                                 std::string* summary = nullptr,
                                                 TInputData* project = nullptr) {
        TInputData d;
        TSurveyImportOptions o;
        o.Ground = {ground, TSurveyFileKind::Points, ""};
        o.Frame = Frame();
        o.Crs = crs;
        const TSurveyImport import(d, o);
        import.Apply(d);
        if (summary)
            *summary = SurveyImportSummaryText(import.Summary());
        std::map<std::pair<int, int>, double> heights;
        for (const TGridData& g : d.GridList())
            heights[{g.X, g.Y}] = g.GH;
        if (project)
            *project = d;
        return heights;
    }
};

} // namespace

// Latitude and longitude beside a .prj, imported with --crs, against the same points that
// cs2cs put into zone IX, imported without a system.
TEST_F(SurveyCrsImport, GeographicPointsMeetCs2csToAMillimetre) {
    const TPoints geo = Cs2cs("EPSG:6677", "EPSG:6668", ZonePoints());
    ASSERT_FALSE(geo.empty());
    Csv("latlon.csv", geo, 12);
    Write(Path("latlon.prj"), kEsriJgd2011);
    // cs2cs once more, the other way, as a user would convert the file (to a tenth of a mm).
    Csv("zone9.csv", Cs2cs("EPSG:6668", "EPSG:6677", geo), 4);

    std::string summary;
    TInputData project;
    const auto viaPrj = Import(Path("latlon.csv"), "EPSG:6677", &summary, &project);
    const auto viaCs2cs = Import(Path("zone9.csv"), "");
    ASSERT_GT(viaCs2cs.size(), 100u);
    ASSERT_EQ(viaPrj.size(), viaCs2cs.size());
    for (const auto& [at, h] : viaCs2cs) {
        const auto it = viaPrj.find(at);
        ASSERT_NE(it, viaPrj.end()) << at.first << "," << at.second;
        EXPECT_NEAR(it->second, h, 1e-3) << at.first << "," << at.second;
    }
    EXPECT_NE(summary.find("座標系: EPSG:6677（JGD2011 / Japan Plane Rectangular CS IX）"),
              std::string::npos)
        << summary;
    EXPECT_NE(summary.find("座標変換: JGD2011、latlon.prj → EPSG:6677"), std::string::npos)
        << summary;
    TSurveyGeoreference stored;
    ASSERT_TRUE(DecodeSurveyGeoreference(project.GetTag(SurveyTagName), stored));
    EXPECT_EQ(stored.Crs, "EPSG:6677");

    // Latitude and longitude say what they need; so does a geographic system for the project.
    EXPECT_NE(FailureOf([&] { Import(Path("latlon.csv"), ""); }).find("緯度経度"),
              std::string::npos);
    EXPECT_NE(FailureOf([&] { Import(Path("zone9.csv"), "EPSG:6668"); }).find("緯度経度"),
              std::string::npos);
}

TEST_F(SurveyCrsImport, TheProjectKeepsItsSystem) {
    Csv("zone9.csv", ZonePoints(), 6);
    // A .prj in ESRI's words for the project's own zone: no transformation to speak of.
    Write(Path("zone9.csv.prj"), kEsriZone9);
    std::string summary;
    TInputData project;
    const auto plain = Import(Path("zone9.csv"), "EPSG:6677", &summary, &project);
    EXPECT_NE(summary.find(
                  "座標変換: JGD2011 / Japan Plane Rectangular CS IX、zone9.csv.prj → EPSG:6677"),
              std::string::npos)
        << summary;
    std::filesystem::remove(Path("zone9.csv.prj"));
    const auto none = Import(Path("zone9.csv"), "EPSG:6677", &summary);
    EXPECT_NE(summary.find("座標系の指定なし"), std::string::npos) << summary;
    ASSERT_EQ(plain.size(), none.size());
    for (const auto& [at, h] : none)
        EXPECT_NEAR(plain.at(at), h, 1e-6);

    // Without --crs, the stored system is the project's: a file in zone VIII is transformed.
    Csv("zone8.csv", Cs2cs("EPSG:6677", "EPSG:6676", ZonePoints()), 6);
    Write(Path("zone8.prj"), "EPSG:6676");
    TSurveyImportOptions o;
    o.Ground = {Path("zone8.csv"), TSurveyFileKind::Points, ""};
    o.Frame = Frame();
    const TSurveyImport again(project, o);
    EXPECT_NE(SurveyImportSummaryText(again.Summary()).find("→ EPSG:6677"), std::string::npos);
    EXPECT_EQ(again.Summary().UpdatedMeshes, static_cast<int64_t>(plain.size()));
    EXPECT_EQ(again.Summary().NewMeshes, 0);
    // Another system for a project that has mesh points is refused, naming the project's.
    o.Crs = "EPSG:6676";
    EXPECT_NE(FailureOf([&] { TSurveyImport(project, o); }).find("EPSG:6677"), std::string::npos);
}

// A LandXML file's own system becomes a new project's; with a system named, north and east are
// in its units and only the heights follow the file's length unit.
TEST_F(SurveyCrsImport, LandXmlSystemIsAdoptedAndItsUnitsKept) {
    std::string pnts;
    int id = 0;
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            pnts += "<P id=\"" + std::to_string(++id) + "\">" + std::to_string(-31000 + 20 * a) +
                    " " + std::to_string(-12000 + 20 * b) + " 100</P>\n";
    const std::string xml =
        "<?xml version=\"1.0\"?>\n<LandXML version=\"1.2\">\n"
        "<Units><Imperial linearUnit=\"foot\"/></Units>\n"
        "<CoordinateSystem horizontalDatum=\"JGD2011\" "
        "horizontalCoordinateSystemName=\"9(X,Y)\"/>\n"
        "<Surfaces><Surface name=\"G\"><Definition surfType=\"TIN\"><Pnts>\n" +
        pnts +
        "</Pnts><Faces><F>1 2 5</F><F>1 5 4</F><F>2 3 6</F><F>2 6 5</F>"
        "<F>4 5 8</F><F>4 8 7</F><F>5 6 9</F><F>5 9 8</F></Faces></Definition></Surface>"
        "</Surfaces></LandXML>\n";
    Write(Path("site.xml"), xml);
    TInputData d;
    TSurveyImportOptions o;
    o.Ground = {Path("site.xml"), TSurveyFileKind::LandXml, ""};
    o.Frame.N0 = -31000;
    o.Frame.E0 = -12000;
    o.Frame.Span = 10;
    const TSurveyImport import(d, o);
    import.Apply(d);
    const std::string summary = SurveyImportSummaryText(import.Summary());
    EXPECT_NE(summary.find("座標系: EPSG:6677（JGD2011 / Japan Plane Rectangular CS IX）（プロジェ"
                           "クトの座標系にしました）"),
              std::string::npos)
        << summary;
    EXPECT_EQ(d.GetInputMeshCount(), 25); // 40 m by 40 m in metres, not in feet
    for (const TGridData& g : d.GridList())
        EXPECT_NEAR(g.GH, 30.48, 1e-9);
    TSurveyGeoreference stored;
    ASSERT_TRUE(DecodeSurveyGeoreference(d.GetTag(SurveyTagName), stored));
    EXPECT_EQ(stored.Crs, "EPSG:6677");
    // The stored system survives encoding next to names that need escaping.
    stored.Sources.push_back(SurveySourceLine({"ground", "points", "", "a%b\tc.csv"}));
    TSurveyGeoreference back;
    ASSERT_TRUE(DecodeSurveyGeoreference(EncodeSurveyGeoreference(stored), back));
    EXPECT_EQ(back.Crs, "EPSG:6677");
    EXPECT_EQ(back.Sources, stored.Sources);
}

// A site boundary that names its own system is transformed like the surfaces.
TEST_F(SurveyCrsImport, SiteBoundaryIsTransformedToo) {
    Csv("zone9.csv", ZonePoints(), 6);
    // A quadrilateral over part of the site, in zone IX and in latitude and longitude.
    const TPoints ring = {
        {-30990, -11990, 0}, {-30930, -11995, 0}, {-30925, -11930, 0}, {-30985, -11935, 0}};
    Csv("area9.csv", ring, 3, false);
    Csv("area-geo.csv", Cs2cs("EPSG:6677", "EPSG:6668", ring), 12, false);
    Write(Path("area-geo.prj"), kEsriJgd2011);
    std::map<std::string, TSurveyImportSummary> summaries;
    for (const char* area : {"area9.csv", "area-geo.csv"}) {
        TInputData d;
        TSurveyImportOptions o;
        o.Ground = {Path("zone9.csv"), TSurveyFileKind::Points, ""};
        o.Frame = Frame();
        o.Crs = "EPSG:6677";
        o.HasArea = true;
        o.Area = {Path(area), TSurveyFileKind::Points, ""};
        summaries[area] = TSurveyImport(d, o).Summary();
    }
    const TSurveyImportSummary &plane = summaries["area9.csv"],
                               &geographic = summaries["area-geo.csv"];
    EXPECT_GT(plane.OutsideArea, 0);
    EXPECT_GT(plane.NewMeshes, 0);
    EXPECT_EQ(geographic.OutsideArea, plane.OutsideArea);
    EXPECT_EQ(geographic.NewMeshes, plane.NewMeshes);
    EXPECT_NE(geographic.AreaCrs.find("座標変換: JGD2011、area-geo.prj → EPSG:6677"),
              std::string::npos)
        << geographic.AreaCrs;
}

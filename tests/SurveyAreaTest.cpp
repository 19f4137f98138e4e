// The site boundary (施工範囲) and the surfaces' own boundaries: which grid points a polygon
// keeps (edges included, any frame), the files an area is read from, the polygons refused, and
// the import that leaves out what lies outside.

#include "survey/SurveyImport.h"
#include "survey/SurveyReader.h"
#include "survey/SurveyTin.h"

#include "model/DataUnit.h"
#include "platform/Failure.h"

#include "FailureText.h"
#include "TempFolderTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using TRing = std::vector<TSurveyPoint>;

TSurveyBoundaryRing Ring(TSurveyRingKind kind, const TRing& points) {
    TSurveyBoundaryRing r;
    r.Kind = kind;
    r.Points = points;
    return r;
}

// The survey position of mesh point (i, j), as the import places it.
TSurveyPoint MeshPoint(const TMeshFrame& f, double i, double j) {
    const double r = f.Angle * M_PI / 180.0;
    return {f.N0 + f.Span * (i * std::sin(r) + j * std::cos(r)),
            f.E0 + f.Span * (i * std::cos(r) - j * std::sin(r)), 0.0};
}

double SegmentDistance(const TSurveyPoint& p, const TSurveyPoint& a, const TSurveyPoint& b) {
    const double dn = b.N - a.N, de = b.E - a.E, len2 = dn * dn + de * de;
    double t = len2 > 0 ? ((p.N - a.N) * dn + (p.E - a.E) * de) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.N - (a.N + t * dn), p.E - (a.E + t * de));
}

// The rule stated plainly, point by point and vertex by vertex: even-odd over all rings (inside
// from the start without an outer ring), and anything within tolerance of a side is inside.
bool Inside(const std::vector<TSurveyBoundaryRing>& rings, const TSurveyPoint& p, double tol) {
    bool inside = true;
    for (const auto& r : rings)
        inside = inside && r.Kind != TSurveyRingKind::Outer;
    for (const auto& r : rings)
        for (size_t k = 0; k < r.Points.size(); ++k) {
            const TSurveyPoint &a = r.Points[k], &b = r.Points[(k + 1) % r.Points.size()];
            if (SegmentDistance(p, a, b) <= tol)
                return true;
            // Crossing a ray to the east.
            if ((a.N > p.N) != (b.N > p.N) && p.E < a.E + (p.N - a.N) * (b.E - a.E) / (b.N - a.N))
                inside = !inside;
        }
    return inside;
}

// The grid points the clip keeps, as "i,j" lines, on a block of heights 1.
std::string Kept(const std::vector<TSurveyBoundaryRing>& rings, const TMeshFrame& f, int64_t i0,
                 int64_t j0, int64_t n, int64_t* cleared = nullptr) {
    TSurveyGrid g;
    g.I0 = i0, g.J0 = j0, g.NI = n, g.NJ = n;
    g.Z.assign(static_cast<size_t>(n * n), 1.0);
    const int64_t c = ClipSurveyGrid(g, rings, f);
    if (cleared)
        *cleared = c;
    std::string s;
    for (int64_t j = j0; j < j0 + n; ++j)
        for (int64_t i = i0; i < i0 + n; ++i)
            if (!std::isnan(g.At(i, j)))
                s += std::to_string(i) + "," + std::to_string(j) + "\n";
    return s;
}

std::string Expected(const std::vector<TSurveyBoundaryRing>& rings, const TMeshFrame& f, int64_t i0,
                     int64_t j0, int64_t n) {
    std::string s;
    for (int64_t j = j0; j < j0 + n; ++j)
        for (int64_t i = i0; i < i0 + n; ++i)
            if (Inside(rings, MeshPoint(f, double(i), double(j)), 1e-7 * f.Span))
                s += std::to_string(i) + "," + std::to_string(j) + "\n";
    return s;
}

class SurveyArea : public TTempFolderTest {
protected:
    std::string Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(Path(name), std::ios::binary) << bytes;
        return Path(name);
    }
    // A ground of scattered points over N, E in [0, 40], a plane of height 10 + N/10.
    std::string Ground() const {
        std::string s;
        for (int n = 0; n <= 40; n += 10)
            for (int e = 0; e <= 40; e += 10)
                s += std::to_string(n) + "," + std::to_string(e) + "," +
                     std::to_string(10 + n / 10.0) + "\n";
        return Write("ground.csv", s);
    }
    TSurveyImportOptions Options(const std::string& area, TSurveyFileKind kind) const {
        TSurveyImportOptions o;
        o.Ground = {Ground(), TSurveyFileKind::Points, ""};
        o.HasArea = true;
        o.Area = {area, kind, ""};
        o.Frame = {0, 0, 0, 10};
        return o;
    }
};

const char* const kLandXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\">\n";

// A TIN over N, E in [0, 40] (two triangles), with what is given inside the surface.
std::string SquareSurface(const std::string& name, const std::string& inside) {
    return "<Surface name=\"" + name + "\">" + inside +
           "<Definition surfType=\"TIN\"><Pnts><P id=\"1\">0 0 1</P><P id=\"2\">0 40 1</P>"
           "<P id=\"3\">40 40 1</P><P id=\"4\">40 0 1</P></Pnts>"
           "<Faces><F>1 2 3</F><F>1 3 4</F></Faces></Definition></Surface>\n";
}

} // namespace

// Squares, a concave outline, holes and islands, in frames turned and shifted: the row-by-row
// clip keeps exactly the grid points the plain rule keeps, the sides included.
TEST(SurveyAreaClip, KeepsWhatThePlainRuleKeeps) {
    using K = TSurveyRingKind;
    const TRing square{{0, 0}, {0, 50}, {50, 50}, {50, 0}};
    const TRing hole{{10, 10}, {10, 40}, {40, 40}, {40, 10}};
    const TRing island{{20, 20}, {20, 30}, {30, 30}, {30, 20}};
    const TRing concave{{0, 0}, {45, 5}, {12, 22}, {47, 48}, {3, 41}, {25, 25}};
    const struct {
        const char* Name;
        std::vector<TSurveyBoundaryRing> Rings;
    } cases[] = {
        {"square", {Ring(K::Outer, square)}},
        {"concave", {Ring(K::Outer, concave)}},
        {"outer, void, island",
         {Ring(K::Outer, square), Ring(K::Void, hole), Ring(K::Island, island)}},
        {"void only", {Ring(K::Void, hole)}},
    };
    const TMeshFrame frames[] = {{0, 0, 0, 5}, {-3.25, 1.5, 30, 4}, {7, -2, 123.4, 3.3}};
    for (const auto& c : cases)
        for (const TMeshFrame& f : frames) {
            SCOPED_TRACE(std::string(c.Name) + " at angle " + std::to_string(f.Angle));
            EXPECT_EQ(Kept(c.Rings, f, -25, -25, 50), Expected(c.Rings, f, -25, -25, 50));
        }
    // The same with a random outline over many rows, where crossings meet at vertices.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> at(-40.0, 40.0);
    TRing random;
    for (int k = 0; k < 40; ++k)
        random.push_back({at(rng), at(rng), 0.0});
    const std::vector<TSurveyBoundaryRing> r{Ring(K::Outer, random)};
    for (const TMeshFrame& f : frames)
        EXPECT_EQ(Kept(r, f, -30, -30, 60), Expected(r, f, -30, -30, 60));
}

// A mesh point on a side, or off it by far less than a millionth of the span, is inside; one
// off it by more is not. The square's sides run along grid rows and columns, and across them.
TEST(SurveyAreaClip, EdgePointsAreInside) {
    const TMeshFrame f{0, 0, 0, 10};
    for (const double off : {0.0, 1e-8, -1e-8, 2e-5}) {
        SCOPED_TRACE(off);
        // Mesh points 0..2 along each side; the far sides lie off by `off` (in metres).
        const double s = 20.0 - off;
        const std::vector<TSurveyBoundaryRing> square{
            Ring(TSurveyRingKind::Outer, {{0, 0}, {s, 0}, {s, s}, {0, s}})};
        int64_t cleared = 0;
        const std::string kept = Kept(square, f, -1, -1, 5, &cleared);
        EXPECT_EQ(cleared, off > 1e-5 ? 25 - 4 : 25 - 9) << kept;
        // A diamond whose sides pass through grid points across the rows.
        const std::vector<TSurveyBoundaryRing> diamond{
            Ring(TSurveyRingKind::Outer, {{0, 10 - off}, {10 - off, 0}, {0, -10 + off}, {-10, 0}})};
        Kept(diamond, f, -2, -2, 5, &cleared);
        EXPECT_EQ(cleared, off > 1e-5 ? 25 - 2 : 25 - 5);
    }
}

// Point files and SIMA files give their points in order (no height needed); LandXML its first
// parcel, chained from each line's and curve's start, in metres.
TEST_F(SurveyArea, FilesGiveTheirPolygon) {
    const TRing square{{0, 0, 0}, {0, 20, 0}, {20, 20, 0}, {20, 0, 0}};
    const auto ring = [](const std::string& path, TSurveyFileKind kind, TSurveyOrder order) {
        const TSurveyFile f = ReadSurveyAreaFile(path, kind, order);
        TRing r = SurveyAreaRing(f, {path, kind, ""});
        for (auto& p : r)
            p.Z = 0;
        return r;
    };
    const auto same = [&](const TRing& got) {
        ASSERT_EQ(got.size(), square.size());
        for (size_t k = 0; k < got.size(); ++k) {
            EXPECT_NEAR(got[k].N, square[k].N, 1e-9);
            EXPECT_NEAR(got[k].E, square[k].E, 1e-9);
        }
    };
    const struct {
        const char* Name;
        std::string Text;
        TSurveyFileKind Kind;
        TSurveyOrder Order;
    } files[] = {
        {"xy.csv", "X,Y\n0,0\n0,20\n20,20\n20,0\n", TSurveyFileKind::Points,
         TSurveyOrder::NorthEast},
        {"named.csv", "K1,0,0\nK2,0,20\nK3,20,20\nK4,20,0\nK1,0,0\n", TSurveyFileKind::Points,
         TSurveyOrder::NorthEast},
        {"xyz.txt", "0 0 5\n20 0 5\n20 20 5\n0 20 5\n", TSurveyFileKind::Points,
         TSurveyOrder::EastNorth},
        {"a.sim",
         "G00,01,site,\nA01,1,K1,0,0,\nA01,2,K2,0,20,\nA01,3,K3,20,20,3.5,\n"
         "A01,4,K4,20,0,\nZ00,end\n",
         TSurveyFileKind::Sima, TSurveyOrder::NorthEast},
        {"parcel.xml",
         std::string(kLandXmlHead) +
             "<Units><Metric linearUnit=\"centimeter\"/></Units>"
             "<Parcels><Parcel name=\"A\"><CoordGeom>"
             "<Line><Start>0 0</Start><End>0 2000</End></Line>"
             "<Curve rot=\"cw\"><Start>0 2000</Start><Center>1000 2000</Center>"
             "<End>2000 2000</End></Curve>"
             "<Line><Start>2000 2000</Start><End>2000 0</End></Line>"
             "</CoordGeom></Parcel><Parcel name=\"B\"><CoordGeom><Line><Start>0 0</Start>"
             "<End>1 1</End></Line></CoordGeom></Parcel></Parcels></LandXML>\n",
         TSurveyFileKind::LandXml, TSurveyOrder::NorthEast},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.Name);
        same(ring(Write(f.Name, f.Text), f.Kind, f.Order));
    }
    // Without a parcel: the chosen surface's outer boundary.
    const std::string outer = Write(
        "outer.xml",
        std::string(kLandXmlHead) + "<Surfaces>" + SquareSurface("A", "") +
            SquareSurface("B", "<SourceData><Boundaries><Boundary bndType=\"void\"><PntList2D>1 "
                               "1 1 2 2 2</PntList2D></Boundary><Boundary bndType=\"outer\">"
                               "<PntList3D>0 0 9 0 20 9 20 20 9 20 0 9</PntList3D></Boundary>"
                               "</Boundaries></SourceData>") +
            "</Surfaces></LandXML>\n");
    const TSurveyFile f = ReadSurveyAreaFile(outer, TSurveyFileKind::LandXml, {});
    same(SurveyAreaRing(f, {outer, TSurveyFileKind::LandXml, "B"}));
    EXPECT_NE(FailureOf([&] {
                  SurveyAreaRing(f, {outer, TSurveyFileKind::LandXml, "A"});
              }).find("外周の境界"),
              std::string::npos);
}

// What bounds no area is named with the file; so is a parcel that cannot be read, which does not
// stop the same file from serving as the ground.
TEST_F(SurveyArea, PolygonsWithoutAreaAreRefused) {
    const struct {
        const char* Text;
        const char* Says;
    } cases[] = {
        {"0,0\n10,10\n", "頂点は 2 点しかありません"},
        {"0,0\n10,10\n10,10\n0,0\n", "頂点は 2 点しかありません"},
        {"0,0\n10,10\n20,20\n30,30.0000000000001\n", "一直線"},
        {"0,0\n", "頂点は 1 点しかありません"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        const std::string path = Write("bad.csv", c.Text);
        const TSurveyFile f = ReadSurveyAreaFile(path, TSurveyFileKind::Points, {});
        const std::string why = FailureOf([&] {
            SurveyAreaRing(f, {path, TSurveyFileKind::Points, ""});
        });
        EXPECT_NE(why.find("bad.csv の施工範囲"), std::string::npos) << why;
        EXPECT_NE(why.find(c.Says), std::string::npos) << why;
    }
    const std::string broken =
        Write("broken.xml", std::string(kLandXmlHead) + "<Surfaces>" + SquareSurface("G", "") +
                                "</Surfaces><Parcels><Parcel><CoordGeom><Line><Start>0 x</Start>"
                                "</Line></CoordGeom></Parcel></Parcels></LandXML>\n");
    const TSurveyFile f = ReadSurveyFile(broken, TSurveyFileKind::LandXml, {});
    ASSERT_EQ(f.Surfaces.size(), 1u);
    EXPECT_EQ(f.Surfaces[0].Points.size(), 4u);
    const std::string why = FailureOf([&] {
        SurveyAreaRing(f, {broken, TSurveyFileKind::LandXml, ""});
    });
    EXPECT_NE(why.find("broken.xml の 4 行目（区画 Parcel）"), std::string::npos) << why;
    EXPECT_NE(why.find("「x」"), std::string::npos) << why;
}

// The area leaves the mesh points outside it neither made nor changed, counts them and goes
// with the georeference; existing points outside keep their heights.
TEST_F(SurveyArea, ImportLeavesOutWhatLiesOutside) {
    TInputData d;
    d.SetMeshSpan(10.0);
    TGridData outside;
    outside.X = 4, outside.Y = 4, outside.GH = 3, outside.FH = 3;
    d.SetMeshData(outside);
    // A triangle over mesh points (0..2, 0..2) with i + j <= 2 (the hypotenuse through three).
    const std::string area = Write("area.csv", "0,0\n0,20\n20,0\n");
    const TSurveyImport imp(d, Options(area, TSurveyFileKind::Points));
    const TSurveyImportSummary& m = imp.Summary();
    EXPECT_EQ(m.NewMeshes, 6);
    EXPECT_EQ(m.OutsideArea, 25 - 6);
    EXPECT_EQ(m.AreaVertices, 3);
    EXPECT_EQ(m.OutsideMeshes, 1);
    const std::string text = SurveyImportSummaryText(m);
    EXPECT_NE(text.find("area.csv  頂点 3"), std::string::npos) << text;
    EXPECT_NE(text.find("施工範囲の外で地盤面が覆うメッシュ点 19 点は、作りも変えもしません。"),
              std::string::npos)
        << text;
    imp.Apply(d);
    EXPECT_EQ(d.GetInputMeshCount(), 7);
    EXPECT_EQ(d.GetXYToData(4, 4).GH, 3.0);
    EXPECT_DOUBLE_EQ(d.GetXYToData(0, 2).GH, 12.0);
    TSurveyGeoreference geo;
    ASSERT_TRUE(DecodeSurveyGeoreference(d.GetTag(SurveyTagName), geo));
    ASSERT_EQ(geo.Area.size(), 3u);
    EXPECT_EQ(geo.Area[1].E, 20.0);
    EXPECT_EQ(SurveySourceFields(geo.Sources.back()),
              (std::vector<std::string>{"area", "points", "", area}));

    // An area the ground does not reach says so.
    const std::string far = Write("far.csv", "100,100\n100,120\n120,120\n");
    const std::string why =
        FailureOf([&] { const TSurveyImport no(d, Options(far, TSurveyFileKind::Points)); });
    EXPECT_NE(why.find("far.csv の施工範囲の中に、地盤面の覆うメッシュ点が 1 つもありません"),
              std::string::npos)
        << why;
}

// A surface exists only inside its outer boundary and out of its voids (again in an island):
// the ground makes no point outside it, and a plan leaves such points as it leaves those
// outside its triangles.
TEST_F(SurveyArea, SurfaceBoundariesLimitTheSurface) {
    const std::string rings =
        "<SourceData><Boundaries>"
        "<Boundary bndType=\"outer\"><PntList2D>0 0 0 30 30 30 30 0</PntList2D></Boundary>"
        "<Boundary bndType=\"void\"><PntList2D>5 5 5 25 25 25 25 5</PntList2D></Boundary>"
        "<Boundary bndType=\"island\"><PntList2D>8 8 8 12 12 12 12 8</PntList2D></Boundary>"
        "</Boundaries></SourceData>";
    const std::string path =
        Write("b.xml", std::string(kLandXmlHead) + "<Surfaces>" + SquareSurface("G", rings) +
                           SquareSurface("P", rings) + "</Surfaces></LandXML>\n");
    TSurveyImportOptions o;
    o.Ground = {path, TSurveyFileKind::LandXml, "G"};
    o.HasPlan = true;
    o.Plan = {path, TSurveyFileKind::LandXml, "P"};
    o.Frame = {0, 0, 0, 10};
    const TSurveyImport imp(TInputData(), o);
    const TSurveyImportSummary& m = imp.Summary();
    // Of the 5 × 5 points over the TIN, the 4 × 4 within the outer ring, less the four of mesh
    // numbers 1 and 2 in the void, with (1, 1) back in the island.
    EXPECT_EQ(m.NewMeshes, 13);
    EXPECT_EQ(m.Ground.Rings, 3);
    EXPECT_EQ(m.Ground.OutsideRings, 12);
    EXPECT_EQ(m.PlanNotCovered, 0);
    EXPECT_NE(SurveyImportSummaryText(m).find("面の境界（外周・穴）の外のメッシュ点 12 点"),
              std::string::npos);
    TInputData d;
    imp.Apply(d);
    EXPECT_EQ(d.GetInputMeshCount(), 13);
    EXPECT_EQ(d.GetXYToData(1, 1).GH, 1.0);
}

// A boundary's point list is read as it streams in, however long and wherever the parser cuts
// it; a list that is wrong makes its surface unusable, by name and reason, and only it.
TEST(SurveyLandXmlBoundaries, LongListsAndFaults) {
    std::string list;
    constexpr int kPoints = 150000; // about 3 MB of text: several chunks
    for (int k = 0; k < kPoints; ++k)
        list += std::to_string(k) + ".125 -" + std::to_string(k) + ".5 \n";
    const TSurveyFile f = ReadLandXmlBytes(
        std::string(kLandXmlHead) + "<Surfaces>" +
            SquareSurface("L", "<Boundaries><Boundary bndType=\"outer\"><PntList2D>" + list +
                                   "</PntList2D></Boundary></Boundaries>") +
            "</Surfaces></LandXML>",
        "long.xml");
    ASSERT_EQ(f.Surfaces.size(), 1u);
    ASSERT_EQ(f.Surfaces[0].Boundaries.size(), 1u);
    const TRing& r = f.Surfaces[0].Boundaries[0].Points;
    ASSERT_EQ(r.size(), size_t(kPoints));
    for (const int k : {0, 1, 4095, 77777, kPoints - 1}) {
        EXPECT_EQ(r[size_t(k)].N, k + 0.125) << k;
        EXPECT_EQ(r[size_t(k)].E, -(k + 0.5)) << k;
    }

    const struct {
        const char* Boundary;
        const char* Says;
    } bad[] = {
        {"<PntList2D>0 0 0 10 10</PntList2D>", "2 の倍数ではありません"},
        {"<PntList3D>0 0 1 0 10</PntList3D>", "3 の倍数ではありません"},
        {"<PntList2D>0 0 0 x 10 10</PntList2D>", "数値ではありません（「x」）"},
        {"<PntList2D>0 0 0 １０ 10 10</PntList2D>", "全角の数字です"},
        {"<PntList2D>0 0 0 1e300 10 10</PntList2D>", "大きすぎます"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.Boundary);
        const TSurveyFile g = ReadLandXmlBytes(
            std::string(kLandXmlHead) + "<Surfaces>" + SquareSurface("good", "") +
                SquareSurface("bad", std::string("<Boundaries><Boundary bndType=\"void\">") +
                                         c.Boundary + "</Boundary></Boundaries>") +
                "</Surfaces></LandXML>",
            "b.xml");
        ASSERT_EQ(g.Surfaces.size(), 2u);
        EXPECT_TRUE(g.Surfaces[0].Fault.empty());
        EXPECT_NE(g.Surfaces[1].Fault.find(c.Says), std::string::npos) << g.Surfaces[1].Fault;
        EXPECT_NE(g.Surfaces[1].Fault.find("境界（Boundary）"), std::string::npos);
        EXPECT_TRUE(g.Surfaces[1].Boundaries.empty());
    }
}

// Rules of the survey import that change what lands on the mesh: which LandXML faces are
// visible, which triangles the edge limit leaves out, and what a ground-only import keeps.

#include "survey/SurveyImport.h"
#include "survey/SurveyReader.h"
#include "survey/SurveyTin.h"

#include "model/DataUnit.h"
#include "platform/Failure.h"

#include "TempFolderTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

namespace {

// Four points of a square of side 10 and two faces, the second with the attribute given.
std::string TwoFaces(const std::string& secondFaceAttribute) {
    return "<?xml version=\"1.0\"?>\n<LandXML version=\"1.2\"><Surfaces>"
           "<Surface name=\"S\"><Definition surfType=\"TIN\"><Pnts>"
           "<P id=\"1\">0 0 1</P><P id=\"2\">0 10 2</P><P id=\"3\">10 10 3</P>"
           "<P id=\"4\">10 0 4</P></Pnts><Faces><F>1 2 3</F><F" +
           secondFaceAttribute + ">1 3 4</F></Faces></Definition></Surface></Surfaces></LandXML>";
}

} // namespace

// Only i="1" hides a face; any other value of i leaves it visible.
TEST(SurveyLandXmlFaces, OnlyIOfOneIsInvisible) {
    const struct {
        const char* Attribute;
        size_t Faces;
        int64_t Skipped;
    } cases[] = {
        {"", 2, 0},        {" i=\"0\"", 2, 0},    {" i=\"1\"", 1, 1}, {" i=\"2\"", 2, 0},
        {" i=\"\"", 2, 0}, {" i=\"true\"", 2, 0}, {" n=\"1\"", 2, 0}, // another attribute of the
                                                                      // face
    };
    for (const auto& c : cases) {
        const TSurveyFile f = ReadLandXmlBytes(TwoFaces(c.Attribute), "faces.xml");
        ASSERT_EQ(f.Surfaces.size(), 1u) << c.Attribute;
        EXPECT_EQ(f.Surfaces[0].Triangles.size(), c.Faces) << c.Attribute;
        EXPECT_EQ(f.Surfaces[0].SkippedFaces, c.Skipped) << c.Attribute;
    }
}

// A triangle with one edge over the limit is left out whichever of its three edges that is, in
// a TIN as in a triangulation of points.
TEST(SurveyMaxEdge, EveryEdgeOfEveryTriangleCounts) {
    // A triangle with sides 30, 40 and 50 (a right angle at the first point), then a second
    // one that keeps the surface from being empty.
    const TSurveyPoint corner{0, 0, 1}, north{30, 0, 2}, east{0, 40, 3};
    const TSurveyPoint far1{100, 100, 0}, far2{100, 110, 0}, far3{110, 100, 0};
    const std::array<int32_t, 3> rotations[] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1},
                                                {0, 2, 1}, {2, 1, 0}, {1, 0, 2}};
    for (const auto& r : rotations) {
        TSurveySurface s;
        s.IsTin = true;
        s.Points = {corner, north, east, far1, far2, far3};
        s.Triangles = {r, {3, 4, 5}};
        for (const double limit : {35.0, 45.0}) {
            const TSurveyTin tin = BuildSurveyTin(s, limit, "edges");
            EXPECT_EQ(tin.DroppedLongEdges, 1) << limit << " " << r[0] << r[1] << r[2];
            EXPECT_EQ(tin.Triangles.size(), 1u);
        }
        EXPECT_EQ(BuildSurveyTin(s, 50.0, "edges").DroppedLongEdges, 0); // 50 is not longer
    }
    // Scattered points: three far apart on one side, the long edge found among the Delaunay
    // triangles whatever its place.
    TSurveySurface points;
    points.Points = {{0, 0, 0}, {0, 10, 0}, {10, 0, 0}, {10, 10, 0}, {70, 5, 0}};
    const TSurveyTin all = BuildSurveyTin(points, 0.0, "points");
    const TSurveyTin cut = BuildSurveyTin(points, 50.0, "points");
    EXPECT_EQ(cut.Triangles.size() + static_cast<size_t>(cut.DroppedLongEdges),
              all.Triangles.size());
    EXPECT_EQ(cut.Triangles.size(), 2u); // the square; every triangle to the far point is long
}

namespace {

class SurveyGroundOnly : public TTempFolderTest {};

} // namespace

// A ground-only import into a project changes the ground of the points it covers and keeps
// their planned heights; a new point takes its ground as its plan (no work there).
TEST_F(SurveyGroundOnly, KeepsThePlanOfExistingPoints) {
    TInputData d;
    d.SetMeshSpan(10);
    for (int x = 0; x < 2; ++x) {
        TGridData g = d.GetXYToData(x, 0);
        g.Index = 0;
        g.X = x;
        g.Y = 0;
        g.GH = 5;
        g.FH = 15 + x;
        d.SetMeshData(g);
    }
    std::ofstream(Path("ground.csv")) << "0,0,10\n0,30,10\n10,0,10\n10,30,10\n";
    TSurveyImportOptions o;
    o.Ground = {Path("ground.csv"), TSurveyFileKind::Points, ""};
    o.Frame.Span = 10;
    const TSurveyImport import(d, o);
    EXPECT_EQ(import.Summary().UpdatedMeshes, 2);
    EXPECT_EQ(import.Summary().NewMeshes, 6);
    import.Apply(d);
    int checked = 0;
    for (const TGridData& g : d.GridList()) {
        EXPECT_DOUBLE_EQ(g.GH, 10) << g.X << "," << g.Y;
        if (g.Y == 0 && g.X < 2) {
            EXPECT_DOUBLE_EQ(g.FH, 15 + g.X) << g.X;
            ++checked;
        } else {
            EXPECT_DOUBLE_EQ(g.FH, 10) << g.X << "," << g.Y;
        }
    }
    EXPECT_EQ(checked, 2);
}

// Points on a lattice triangulated without qhull: the result is a Delaunay triangulation of the
// points (empty circles, the hull covered once) with the documented diagonal in every full
// cell, in turned and stretched lattices, with holes and ragged outlines; anything that is not
// a lattice to a millionth of its spacing goes to the general triangulation.

#include "survey/SurveyLattice.h"
#include "survey/SurveyTin.h"

#include "platform/Failure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <random>
#include <set>
#include <string>

namespace {

using TTriangle = std::array<int32_t, 3>;

constexpr double kN0 = -35000.0, kE0 = 12000.0;
constexpr double kDeg = 3.14159265358979323846 / 180.0;

struct TLatticeCase {
    std::string Name;
    double Angle = 0.0;        // degrees counter-clockwise from east, of the axis of r
    double Sa = 1.0, Sb = 1.0; // spacings along r and k
    int NR = 12, NK = 9;
    std::function<bool(int, int)> Keep = [](int, int) { return true; };
};

struct TLatticePoints {
    std::vector<TSurveyPoint> Points;
    std::vector<std::array<int, 2>> Node; // (r, k) of each point
    double AE, AN, BE, BN;                // unit axes of r and k (E, N)
};

double Bumpy(double n, double e) {
    return 10.0 + 0.3 * std::sin(0.7 * n) + 0.2 * std::cos(1.3 * e) + 0.01 * n * e;
}

TLatticePoints MakeLattice(const TLatticeCase& c) {
    TLatticePoints l;
    l.AE = std::cos(c.Angle * kDeg);
    l.AN = std::sin(c.Angle * kDeg);
    l.BE = -l.AN;
    l.BN = l.AE;
    for (int k = 0; k < c.NK; ++k)
        for (int r = 0; r < c.NR; ++r)
            if (c.Keep(r, k)) {
                const double e = kE0 + r * c.Sa * l.AE + k * c.Sb * l.BE;
                const double n = kN0 + r * c.Sa * l.AN + k * c.Sb * l.BN;
                l.Points.push_back({n, e, Bumpy(n - kN0, e - kE0)});
                l.Node.push_back({r, k});
            }
    return l;
}

// Twice the signed area in lattice numbers (exact).
int64_t Area2(const std::array<int, 2>& a, const std::array<int, 2>& b,
              const std::array<int, 2>& c) {
    return int64_t{b[0] - a[0]} * (c[1] - a[1]) - int64_t{b[1] - a[1]} * (c[0] - a[0]);
}

// Twice the hull's area and the points on its boundary (corners and points along its sides).
void Hull(std::vector<std::array<int, 2>> p, int64_t& area2, int64_t& boundary) {
    std::sort(p.begin(), p.end());
    std::vector<std::array<int, 2>> h(2 * p.size());
    size_t m = 0;
    for (int pass = 0; pass < 2; ++pass) {
        const size_t start = m;
        for (size_t i = 0; i < p.size(); ++i) {
            const auto& q = pass == 0 ? p[i] : p[p.size() - 1 - i];
            while (m >= start + 2 && Area2(h[m - 2], h[m - 1], q) <= 0)
                --m;
            h[m++] = q;
        }
        --m;
    }
    h.resize(m);
    area2 = 0;
    for (size_t i = 0; i < m; ++i)
        area2 += Area2({0, 0}, h[i], h[(i + 1) % m]);
    boundary = 0;
    for (const auto& q : p)
        for (size_t i = 0; i < m; ++i) {
            const auto &a = h[i], &b = h[(i + 1) % m];
            if (Area2(a, b, q) == 0 && std::min(a[0], b[0]) <= q[0] &&
                q[0] <= std::max(a[0], b[0]) && std::min(a[1], b[1]) <= q[1] &&
                q[1] <= std::max(a[1], b[1]) && q != b) {
                ++boundary;
                break;
            }
        }
}

// The triangles are a Delaunay triangulation of the points: each has an empty circle, and
// together they cover the hull once with every point a corner (2n - b - 2 triangles).
// Flat: qhull's triangles of cells on circles may hold some without area (passed over here
// as in the sampling), and then the count is not checked.
void ExpectDelaunay(const TLatticePoints& l, const std::vector<TTriangle>& tris,
                    bool flat = false) {
    const auto& P = l.Points;
    int64_t area2 = 0, flats = 0;
    for (const TTriangle& t : tris) {
        const int64_t a = Area2(l.Node[t[0]], l.Node[t[1]], l.Node[t[2]]);
        if (a == 0 && flat) {
            ++flats;
            continue;
        }
        ASSERT_NE(a, 0) << "a triangle without area";
        area2 += std::llabs(a);
        // The circle, relative to the first corner.
        const double ax = P[t[1]].E - P[t[0]].E, ay = P[t[1]].N - P[t[0]].N;
        const double bx = P[t[2]].E - P[t[0]].E, by = P[t[2]].N - P[t[0]].N;
        const double d = 2 * (ax * by - ay * bx);
        const double ux = (by * (ax * ax + ay * ay) - ay * (bx * bx + by * by)) / d;
        const double uy = (ax * (bx * bx + by * by) - bx * (ax * ax + ay * ay)) / d;
        const double r2 = ux * ux + uy * uy;
        for (size_t k = 0; k < P.size(); ++k) {
            const double x = P[k].E - P[t[0]].E - ux, y = P[k].N - P[t[0]].N - uy;
            ASSERT_GE(x * x + y * y, r2 * (1 - 1e-9))
                << "point " << k << " inside the circle of " << t[0] << " " << t[1] << " " << t[2];
        }
    }
    int64_t hull2 = 0, boundary = 0;
    Hull(l.Node, hull2, boundary);
    EXPECT_EQ(area2, hull2);
    if (flats == 0) {
        EXPECT_EQ(static_cast<int64_t>(tris.size()),
                  2 * static_cast<int64_t>(P.size()) - boundary - 2);
    }
}

// Every triangle that is half of a full cell is split along the documented diagonal: in the
// lattice's axes nearest east (i) and north (j), from (i, j) to (i + 1, j + 1).
void ExpectDiagonal(const TLatticePoints& l, const std::vector<TTriangle>& tris) {
    // The axes turned by quarter turns until the first lies within 45 degrees of east.
    double ie = l.AE, in = l.AN;
    while (!(ie > 0 && in > -ie && in <= ie)) {
        const double t = ie;
        ie = -in;
        in = t;
    }
    const double je = -in, jn = ie;
    std::set<std::array<int, 2>> nodes(l.Node.begin(), l.Node.end());
    int halves = 0;
    for (const TTriangle& t : tris)
        for (int k = 0; k < 3; ++k) {
            // The corner with the right angle: its two sides one step along each axis.
            const auto &a = l.Node[t[k]], &b = l.Node[t[(k + 1) % 3]], &c = l.Node[t[(k + 2) % 3]];
            const int db = std::abs(b[0] - a[0]) + std::abs(b[1] - a[1]),
                      dc = std::abs(c[0] - a[0]) + std::abs(c[1] - a[1]);
            if (db != 1 || dc != 1 || std::abs(Area2(a, b, c)) != 1)
                continue;
            const std::array<int, 2> fourth{b[0] + c[0] - a[0], b[1] + c[1] - a[1]};
            if (!nodes.count(fourth))
                continue; // a cell without four points: no choice was made there
            ++halves;
            const auto& p = l.Points;
            const double he = p[t[(k + 2) % 3]].E - p[t[(k + 1) % 3]].E,
                         hn = p[t[(k + 2) % 3]].N - p[t[(k + 1) % 3]].N;
            const double along = he * ie + hn * in, across = he * je + hn * jn;
            EXPECT_GT(along * across, 0) << "the other diagonal at node " << a[0] << "," << a[1];
        }
    EXPECT_GT(halves, 0);
}

std::vector<TLatticeCase> Cases() {
    std::vector<TLatticeCase> c;
    c.push_back({"full", 0.0, 1.0, 1.0, 12, 9});
    c.push_back({"stretched", 0.0, 2.0, 0.5, 10, 14});
    c.push_back({"turned 30", 30.0, 1.0, 1.0, 11, 11});
    c.push_back({"turned 60", 60.0, 1.5, 1.0, 9, 13});
    c.push_back({"turned -130", -130.0, 1.0, 2.5, 8, 10});
    c.push_back({"holes", 0.0, 1.0, 1.0, 14, 12, [](int r, int k) {
                     return !(r == 5 && k == 5) && !(r >= 8 && r <= 10 && k >= 2 && k <= 3) &&
                            !(r == 2 && k == 9) && !(r == 3 && k == 8);
                 }});
    c.push_back({"ragged outline", 20.0, 1.0, 1.0, 16, 16, [](int r, int k) {
                     const double dr = r - 7.3, dk = k - 8.1;
                     return dr * dr + 0.6 * dk * dk < 40.0 + 6 * std::sin(r * 1.7 + k);
                 }});
    c.push_back({"L and stairs", 0.0, 1.0, 1.0, 15, 15,
                 [](int r, int k) { return (r <= 6 || k <= 4) && r + k <= 20; }});
    c.push_back({"sparse rows", 0.0, 1.0, 1.0, 10, 10,
                 [](int r, int k) { return k % 3 != 2 || r % 4 == 0; }});
    return c;
}

TEST(SurveyLattice, IsADelaunayTriangulationWithTheDocumentedDiagonal) {
    for (const TLatticeCase& c : Cases()) {
        SCOPED_TRACE(c.Name);
        const TLatticePoints l = MakeLattice(c);
        std::vector<TTriangle> tris;
        ASSERT_TRUE(SurveyLatticeDelaunay(l.Points, tris));
        ExpectDelaunay(l, tris);
        ExpectDiagonal(l, tris);
    }
}

// A lattice and one point off it goes to qhull, cells on circles and all, and still comes out
// a Delaunay triangulation (qhull is tried without merging first, and must notice).
TEST(SurveyLattice, NearlyALatticeIsTriangulatedByQhull) {
    // Nodes a tenth apart, so that the point off the lattice has whole numbers too.
    const TLatticeCase c{"", 15.0, 0.1, 0.1, 81, 71, [](int r, int k) {
                             return (r % 10 == 0 && k % 10 == 0) || (r == 33 && k == 46);
                         }};
    const TLatticePoints l = MakeLattice(c);
    std::vector<TTriangle> tris;
    EXPECT_FALSE(SurveyLatticeDelaunay(l.Points, tris));
    ASSERT_TRUE(SurveyDelaunay(l.Points, tris, false));
    ExpectDelaunay(l, tris, true);
}

// Sampled heights, lattice path against qhull over the same points: where the cells are split
// the documented way the two differ only in the cells qhull split the other way; where no
// choice was made (cells with three points of the stairs and the L's corner) they are the same
// bits.
TEST(SurveyLattice, HeightsAsTheGeneralPathWhereTheTriangulationIsUnique) {
    const TLatticeCase c{"stairs", 0.0, 1.0, 1.0, 12, 12, [](int r, int k) { return r + k <= 14; }};
    const TLatticePoints l = MakeLattice(c);
    TSurveyTin lattice, general;
    lattice.Points = general.Points = l.Points;
    ASSERT_TRUE(SurveyLatticeDelaunay(l.Points, lattice.Triangles));
    ASSERT_TRUE(SurveyDelaunay(l.Points, general.Triangles, false));
    // Grid points a third of a step apart, so that cells' insides are sampled.
    const TMeshFrame frame{kN0, kE0, 0.0, 1.0 / 3.0};
    TSurveyGrid a = SurveyGridBox(lattice, frame), b = SurveyGridBox(general, frame);
    ASSERT_EQ(a.NI, b.NI);
    ASSERT_EQ(a.NJ, b.NJ);
    SampleSurveyTin(lattice, frame, a);
    SampleSurveyTin(general, frame, b);
    int same = 0;
    for (int64_t j = a.J0; j < a.J0 + a.NJ; ++j)
        for (int64_t i = a.I0; i < a.I0 + a.NI; ++i) {
            const double za = a.At(i, j), zb = b.At(i, j);
            ASSERT_EQ(std::isnan(za), std::isnan(zb)) << i << "," << j;
            // In the cells on the stairs' edge (r + k = 13: three points each).
            if (!std::isnan(za) && i / 3 + j / 3 == 13) {
                EXPECT_EQ(za, zb) << i << "," << j;
                ++same;
            }
        }
    EXPECT_GT(same, 20);

    // In a full cell the centre has the height of the documented diagonal's middle.
    const auto at = [&](int r, int k) {
        for (size_t p = 0; p < l.Node.size(); ++p)
            if (l.Node[p] == std::array<int, 2>{r, k})
                return l.Points[p].Z;
        return std::numeric_limits<double>::quiet_NaN();
    };
    const TMeshFrame half{kN0, kE0, 0.0, 0.5};
    TSurveyGrid g = SurveyGridBox(lattice, half);
    SampleSurveyTin(lattice, half, g);
    const std::pair<int, int> cells[] = {{0, 0}, {3, 4}, {7, 5}, {10, 2}};
    for (const auto& [r, k] : cells)
        EXPECT_NEAR(g.At(2 * r + 1, 2 * k + 1), (at(r, k) + at(r + 1, k + 1)) / 2, 1e-12)
            << r << "," << k;
}

// What is not a lattice within a millionth of its spacing is left to the general path.
TEST(SurveyLattice, LeavesOtherPointsToTheGeneralPath) {
    struct TCase {
        const char* Name;
        std::function<void(std::vector<TSurveyPoint>&)> Change;
        bool Lattice;
    };
    const TCase cases[] = {
        {"as made", [](std::vector<TSurveyPoint>&) {}, true},
        {"a point a ten-millionth off", [](std::vector<TSurveyPoint>& p) { p[40].E += 1e-7; },
         true},
        {"a point a ten-thousandth off", [](std::vector<TSurveyPoint>& p) { p[40].E += 1e-4; },
         false},
        {"a point between nodes", [](std::vector<TSurveyPoint>& p) { p[40].N += 0.5; }, false},
        {"two points at one node",
         [](std::vector<TSurveyPoint>& p) {
             p.push_back(p[7]);
             p.back().E += 1e-8;
         },
         false},
        {"a far point on the lattice",
         [](std::vector<TSurveyPoint>& p) {
             p.push_back({kN0 + 5000.0, kE0 + 5000.0, 1.0});
         },
         false},
        {"jittered",
         [](std::vector<TSurveyPoint>& p) {
             std::mt19937 rng(3);
             std::uniform_real_distribution<double> u(-0.3, 0.3);
             for (auto& q : p)
                 q.E += u(rng), q.N += u(rng);
         },
         false},
        {"skewed axes",
         [](std::vector<TSurveyPoint>& p) {
             for (auto& q : p)
                 q.E += 1e-3 * (q.N - kN0);
         },
         false},
        {"one row",
         [](std::vector<TSurveyPoint>& p) {
             for (auto& q : p)
                 q.N = kN0;
             std::sort(p.begin(), p.end(), [](auto& a, auto& b) { return a.E < b.E; });
             p.erase(std::unique(p.begin(), p.end(), [](auto& a, auto& b) { return a.E == b.E; }),
                     p.end());
         },
         false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<TSurveyPoint> p = MakeLattice({"", 0.0, 1.0, 1.0, 10, 8}).Points;
        c.Change(p);
        std::vector<TTriangle> tris{{0, 1, 2}};
        EXPECT_EQ(SurveyLatticeDelaunay(p, tris), c.Lattice);
        if (!c.Lattice) {
            EXPECT_EQ(tris.size(), 1u); // untouched
        }
    }
}

// Through BuildSurveyTin: a lattice file and the same points in another order give one
// surface; points on a line are still refused.
TEST(SurveyLattice, BuildSurveyTinTakesTheLatticePath) {
    TSurveySurface s;
    s.Points = MakeLattice({"", 25.0, 1.0, 2.0, 30, 20}).Points;
    const TSurveyTin a = BuildSurveyTin(s, 0.0, "a.csv");
    EXPECT_EQ(a.Triangles.size(), 2u * 29 * 19);
    std::reverse(s.Points.begin(), s.Points.end());
    const TSurveyTin b = BuildSurveyTin(s, 0.0, "b.csv");
    const TMeshFrame frame{kN0, kE0, 10.0, 0.7};
    TSurveyGrid ga = SurveyGridBox(a, frame), gb = SurveyGridBox(b, frame);
    SampleSurveyTin(a, frame, ga);
    SampleSurveyTin(b, frame, gb);
    ASSERT_EQ(ga.Z.size(), gb.Z.size());
    for (size_t k = 0; k < ga.Z.size(); ++k)
        if (!std::isnan(ga.Z[k]) || !std::isnan(gb.Z[k])) {
            ASSERT_NEAR(ga.Z[k], gb.Z[k], 1e-9) << k;
        }

    TSurveySurface line;
    for (int k = 0; k < 10; ++k)
        line.Points.push_back({kN0, kE0 + k, 1.0});
    EXPECT_THROW(BuildSurveyTin(line, 0.0, "line.csv"), EFailure);
}

} // namespace

#include "survey/SurveyLattice.h"

#include "survey/SurveyTin.h"

#include "platform/LargeMemory.h"

#include <algorithm>
#include <cmath>

namespace {

using TTriangle = std::array<int32_t, 3>;

// How far a point may be off its lattice position, and the axes off a right angle, as a share
// of the spacing: far below survey precision, far above the rounding of coordinates.
constexpr double kOffLattice = 1e-6;

// The lattice's box may hold this many nodes a point (and a few more), so that an outline far
// from a rectangle still goes here but two distant patches of points do not.
constexpr int64_t kNodesPerPoint = 8;

// Lattice numbers of the points: Nodes[k] = (i, j) of point k, from 0 up.
struct TLattice {
    std::vector<std::array<int32_t, 2>> Nodes;
    int64_t NI = 0, NJ = 0;
};

// Whether the points lie on one rectangular lattice; fills Lattice when they do. The axes come
// from the first point's nearest neighbour, the spacings from the nearest positions along them,
// and then the lattice is fitted to all points by least squares and every point checked
// against it.
bool FindLattice(const std::vector<TSurveyPoint>& pts, TLattice& lattice) {
    const size_t n = pts.size();
    const double oe = pts[0].E, on = pts[0].N;
    double nearest = INFINITY;
    size_t nn = 0;
    for (size_t k = 1; k < n; ++k) {
        const double de = pts[k].E - oe, dn = pts[k].N - on, d2 = de * de + dn * dn;
        if (d2 < nearest && d2 > 0) {
            nearest = d2;
            nn = k;
        }
    }
    if (!(nearest < INFINITY))
        return false;
    // The axis i numbers along: the neighbour's direction turned by quarter turns (exactly)
    // until it lies within 45 degrees of east; j along it turned counter-clockwise.
    double ae = pts[nn].E - oe, an = pts[nn].N - on;
    for (int q = 0; q < 4 && !(ae > 0 && an > -ae && an <= ae); ++q) {
        const double t = ae;
        ae = -an;
        an = t;
    }
    const double len = std::hypot(ae, an);
    ae /= len;
    an /= len;
    const double be = -an, bn = ae;

    // Rough numbers: the spacings are the shortest steps from the first point along each axis.
    const double apart = 0.1 * len;
    double sa = INFINITY, sb = INFINITY;
    for (size_t k = 0; k < n; ++k) {
        const double de = pts[k].E - oe, dn = pts[k].N - on;
        const double u = std::fabs(de * ae + dn * an), v = std::fabs(de * be + dn * bn);
        if (u > apart)
            sa = std::min(sa, u);
        if (v > apart)
            sb = std::min(sb, v);
    }
    if (!(sa < INFINITY && sb < INFINITY))
        return false; // on a line
    ReserveLarge(lattice.Nodes, n);
    lattice.Nodes.resize(n);
    double mi = 0, mj = 0, mx = 0, my = 0;
    for (size_t k = 0; k < n; ++k) {
        const double de = pts[k].E - oe, dn = pts[k].N - on;
        const double u = (de * ae + dn * an) / sa, v = (de * be + dn * bn) / sb;
        const double i = std::nearbyint(u), j = std::nearbyint(v);
        // Loose here: the axes are only as good as one neighbour gives them.
        if (!(std::fabs(u - i) <= 0.01 && std::fabs(v - j) <= 0.01) || std::fabs(i) > 1e9 ||
            std::fabs(j) > 1e9)
            return false;
        lattice.Nodes[k] = {static_cast<int32_t>(i), static_cast<int32_t>(j)};
        mi += i, mj += j, mx += de, my += dn;
    }
    mi /= static_cast<double>(n), mj /= static_cast<double>(n);
    mx /= static_cast<double>(n), my /= static_cast<double>(n);
    // Least squares: position = origin + i·A + j·B.
    double sii = 0, sij = 0, sjj = 0, six = 0, siy = 0, sjx = 0, sjy = 0;
    for (size_t k = 0; k < n; ++k) {
        const double i = lattice.Nodes[k][0] - mi, j = lattice.Nodes[k][1] - mj;
        const double x = pts[k].E - oe - mx, y = pts[k].N - on - my;
        sii += i * i, sij += i * j, sjj += j * j;
        six += i * x, siy += i * y, sjx += j * x, sjy += j * y;
    }
    const double det = sii * sjj - sij * sij;
    if (!(det > 0))
        return false;
    const double ax = (sjj * six - sij * sjx) / det, ay = (sjj * siy - sij * sjy) / det;
    const double bx = (sii * sjx - sij * six) / det, by = (sii * sjy - sij * siy) / det;
    const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
    if (!(la > 0 && lb > 0) || std::fabs(ax * bx + ay * by) > kOffLattice * la * lb)
        return false; // the axes are not at right angles: the cells are not on circles
    const double cx = mx - mi * ax - mj * bx, cy = my - mi * ay - mj * by;
    const double most = kOffLattice * std::min(la, lb);
    int32_t i0 = INT32_MAX, i1 = INT32_MIN, j0 = INT32_MAX, j1 = INT32_MIN;
    for (size_t k = 0; k < n; ++k) {
        const double i = lattice.Nodes[k][0], j = lattice.Nodes[k][1];
        const double rx = pts[k].E - oe - (cx + i * ax + j * bx);
        const double ry = pts[k].N - on - (cy + i * ay + j * by);
        if (!(rx * rx + ry * ry <= most * most))
            return false;
        i0 = std::min(i0, lattice.Nodes[k][0]), i1 = std::max(i1, lattice.Nodes[k][0]);
        j0 = std::min(j0, lattice.Nodes[k][1]), j1 = std::max(j1, lattice.Nodes[k][1]);
    }
    lattice.NI = int64_t{i1} - i0 + 1;
    lattice.NJ = int64_t{j1} - j0 + 1;
    if (lattice.NI < 2 || lattice.NJ < 2 ||
        lattice.NI > (kNodesPerPoint * static_cast<int64_t>(n) + 4096) / lattice.NJ)
        return false;
    for (auto& node : lattice.Nodes)
        node = {node[0] - i0, node[1] - j0};
    return true;
}

} // namespace

bool SurveyLatticeDelaunay(const std::vector<TSurveyPoint>& Points,
                           std::vector<TTriangle>& Triangles, const TSurveyProgress& Progress) {
    const size_t n = Points.size();
    if (n < 4 || n > static_cast<size_t>(INT32_MAX / 2))
        return false;
    TLattice lattice;
    if (!FindLattice(Points, lattice))
        return false;
    ReportProgress(Progress, 0.3);
    const int64_t ni = lattice.NI, nj = lattice.NJ;
    // The point at each node; two points at one node are not a lattice.
    std::vector<int32_t> at;
    ReserveLarge(at, static_cast<size_t>(ni * nj));
    at.assign(static_cast<size_t>(ni * nj), -1);
    for (size_t k = 0; k < n; ++k) {
        int32_t& a = at[static_cast<size_t>(lattice.Nodes[k][1] * ni + lattice.Nodes[k][0])];
        if (a >= 0)
            return false;
        a = static_cast<int32_t>(k);
    }
    const auto node = [&](int64_t i, int64_t j) { return at[static_cast<size_t>(j * ni + i)]; };

    // Cells with four corners: two triangles each. The corners of the others are kept aside.
    std::vector<TTriangle> out;
    ReserveLarge(out, 2 * n);
    std::vector<char> full(static_cast<size_t>((ni - 1) * (nj - 1)), 0);
    std::vector<char> border(static_cast<size_t>(ni * nj), 0);
    for (int64_t j = 0; j + 1 < nj; ++j)
        for (int64_t i = 0; i + 1 < ni; ++i) {
            const int32_t a = node(i, j), b = node(i + 1, j), c = node(i + 1, j + 1),
                          d = node(i, j + 1);
            if (a >= 0 && b >= 0 && c >= 0 && d >= 0) {
                full[static_cast<size_t>(j * (ni - 1) + i)] = 1;
                out.push_back({a, b, c});
                out.push_back({a, c, d});
                continue;
            }
            const int64_t around[4] = {j * ni + i, j * ni + i + 1, (j + 1) * ni + i + 1,
                                       (j + 1) * ni + i};
            for (const int64_t k : around)
                border[static_cast<size_t>(k)] = 1;
        }
    ReportProgress(Progress, 0.5);

    // The rest of the hull: every Delaunay triangle there has its corners on cells without
    // four, so it is a Delaunay triangle of those corners alone; of theirs, the ones outside
    // the full cells are the ones wanted (those inside lie wholly inside). Lattice numbers
    // as coordinates, so that the cells are exactly on circles there too.
    std::vector<TSurveyPoint> corners;
    std::vector<int32_t> ids;
    for (int64_t j = 0; j < nj; ++j)
        for (int64_t i = 0; i < ni; ++i)
            if (border[static_cast<size_t>(j * ni + i)] && node(i, j) >= 0) {
                corners.push_back({static_cast<double>(j), static_cast<double>(i), 0.0});
                ids.push_back(node(i, j));
            }
    border = {};
    std::vector<TTriangle> rest;
    if (corners.size() >= 3 &&
        SurveyDelaunay(corners, rest, true,
                       Progress ? TSurveyProgress([&](double d) { return Progress(0.5 + 0.5 * d); })
                                : TSurveyProgress()))
        for (const TTriangle& t : rest) {
            int64_t si = 0, sj = 0;
            for (const int32_t k : t) {
                si += static_cast<int64_t>(corners[static_cast<size_t>(k)].E);
                sj += static_cast<int64_t>(corners[static_cast<size_t>(k)].N);
            }
            // The centroid (si / 3, sj / 3) lies in a full cell, or on the side of one.
            bool inside = false;
            for (int64_t ci = si / 3 - (si % 3 == 0 ? 1 : 0); ci <= si / 3; ++ci)
                for (int64_t cj = sj / 3 - (sj % 3 == 0 ? 1 : 0); cj <= sj / 3; ++cj)
                    if (ci >= 0 && cj >= 0 && ci + 1 < ni && cj + 1 < nj &&
                        full[static_cast<size_t>(cj * (ni - 1) + ci)])
                        inside = true;
            if (!inside)
                out.push_back({ids[static_cast<size_t>(t[0])], ids[static_cast<size_t>(t[1])],
                               ids[static_cast<size_t>(t[2])]});
        }
    Triangles = std::move(out);
    ReportProgress(Progress, 1.0);
    return true;
}

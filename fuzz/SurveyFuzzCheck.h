#pragma once
// What every survey reader's fuzzer checks on a file it accepted: each surface triangulates or
// fails with a message, and the heights sampled onto a grid over it stay between its lowest and
// highest point (a linear interpolation can do nothing else); its boundaries only ever leave
// points out. An area file's polygon is taken or refused with a message, and clips a grid over
// it with a count that adds up.

#include "platform/Failure.h"
#include "survey/SurveyImport.h"
#include "survey/SurveyTin.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

inline void CheckSurveyFile(const TSurveyFile& File) {
    for (const TSurveySurface& s : File.Surfaces) {
        TSurveyTin tin;
        try {
            tin = BuildSurveyTin(s, 0.0, "fuzz");
        } catch (const EFailure&) {
            continue;
        }
        double n0 = INFINITY, n1 = -INFINITY, e0 = INFINITY, e1 = -INFINITY;
        double z0 = INFINITY, z1 = -INFINITY;
        for (const TSurveyPoint& p : tin.Points) {
            n0 = std::min(n0, p.N), n1 = std::max(n1, p.N);
            e0 = std::min(e0, p.E), e1 = std::max(e1, p.E);
            z0 = std::min(z0, p.Z), z1 = std::max(z1, p.Z);
        }
        const double extent = std::max(n1 - n0, e1 - e0);
        if (!(extent > 0) || !std::isfinite(extent))
            continue;
        const TMeshFrame frame{n0, e0, 17.0, extent / 40.0};
        TSurveyGrid g;
        try {
            g = SurveyGridBox(tin, frame);
        } catch (const EFailure&) {
            continue;
        }
        SampleSurveyTin(tin, frame, g);
        const std::vector<double> sampled = g.Z;
        const int64_t cleared = ClipSurveyGrid(g, s.Boundaries, frame);
        int64_t gone = 0;
        for (size_t k = 0; k < g.Z.size(); ++k) {
            if (!std::isnan(g.Z[k]) && !(g.Z[k] == sampled[k]))
                std::abort();
            gone += std::isnan(g.Z[k]) && !std::isnan(sampled[k]) ? 1 : 0;
        }
        if (gone != cleared)
            std::abort();
        const double slack = 1e-9 * (1.0 + std::max(std::fabs(z0), std::fabs(z1)));
        for (double z : g.Z)
            if (!std::isnan(z) && (z < z0 - slack || z > z1 + slack))
                std::abort();
    }
}

inline void CheckSurveyArea(const TSurveyFile& File) {
    std::vector<TSurveyPoint> ring;
    try {
        ring = SurveyAreaRing(File, {"fuzz", File.Kind, ""});
    } catch (const EFailure&) {
        return;
    }
    if (ring.size() < 3)
        std::abort();
    double n0 = INFINITY, n1 = -INFINITY, e0 = INFINITY, e1 = -INFINITY;
    for (const TSurveyPoint& p : ring) {
        n0 = std::min(n0, p.N), n1 = std::max(n1, p.N);
        e0 = std::min(e0, p.E), e1 = std::max(e1, p.E);
    }
    const double extent = std::max(n1 - n0, e1 - e0);
    if (!(extent > 0) || !std::isfinite(extent))
        std::abort(); // a polygon with area has an extent
    const TMeshFrame frame{n0, e0, 0.0, extent / 30.0};
    TSurveyGrid g;
    g.I0 = g.J0 = -1;
    g.NI = g.NJ = 33;
    g.Z.assign(33 * 33, 1.0);
    const int64_t cleared =
        ClipSurveyGrid(g, {TSurveyBoundaryRing{TSurveyRingKind::Outer, ring, {}, 0}}, frame);
    const auto kept = std::count(g.Z.begin(), g.Z.end(), 1.0);
    if (cleared < 0 || kept + cleared != 33 * 33)
        std::abort();
}

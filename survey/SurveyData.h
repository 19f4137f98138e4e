#pragma once
// Survey data as read from outside files, before it meets the mesh: points in the survey
// plane (northing, easting, elevation, as Japanese surveying writes them: X north, Y east) and
// surfaces, which are either scattered points or a triangulated network. No Qt here.

#include "platform/Progress.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The largest coordinate or elevation read (m): far beyond any survey, and small enough that
// sums and products over a site stay exact enough and finite.
constexpr double MaxSurveyCoordinate = 1e8;

struct TSurveyPoint {
    double N = 0.0; // northing (survey X)
    double E = 0.0; // easting (survey Y)
    double Z = 0.0; // elevation
};

// The kinds of file read. Detected from the name and the first bytes; the user may change it.
enum class TSurveyFileKind { Points, Sima, LandXml };

// Which column of a point file is the northing: Japanese surveying writes X (north) first;
// other software writes east first.
enum class TSurveyOrder { NorthEast, EastNorth };

// A closed polygon in the survey plane: its vertices in order, the last one joined to the first.
// A surface's boundaries say where it exists: inside its outer rings, out of its voids, and
// again inside an island within a void. A parcel's outline is an outer ring.
enum class TSurveyRingKind { Outer, Void, Island };
struct TSurveyBoundaryRing {
    TSurveyRingKind Kind = TSurveyRingKind::Outer;
    std::vector<TSurveyPoint> Points; // Z as read, 0 where the file gives none
    // A parcel that cannot be used, and the line (its surface's fault for a surface's ring).
    std::string Fault;
    int64_t FaultLine = 0;
};

// One surface of a file: a TIN (triangles over the points) or scattered points to triangulate.
struct TSurveySurface {
    std::string Name; // the LandXML surface name; the file name for other kinds
    bool IsTin = false;
    std::vector<TSurveyPoint> Points;
    std::vector<std::array<int32_t, 3>> Triangles; // indexes into Points (TIN only)
    int64_t SkippedFaces = 0;                      // invisible faces (i="1") left out
    std::vector<TSurveyBoundaryRing> Boundaries;   // LandXML: where the surface exists
    // Why the surface cannot be used and the line ("" when it can); it then holds no points.
    std::string Fault;
    int64_t FaultLine = 0;
};

// What was read from one file: its surfaces and what was passed over.
struct TSurveyFile {
    std::string Path;
    TSurveyFileKind Kind = TSurveyFileKind::Points;
    std::vector<TSurveySurface> Surfaces; // point files and SIMA: one
    // LandXML: the outline of each Parcel with a CoordGeom, in the file's order.
    std::vector<TSurveyBoundaryRing> Parcels;
    int64_t SkippedRecords = 0;  // SIMA records other than A01, points without a height
    int64_t SkippedHeadings = 0; // a point file's leading lines that hold no number
    std::string Encoding;        // text files: "UTF-8", "CP932", "UTF-16LE", "UTF-16BE"
    std::string Unit; // LandXML: the length unit converted to metres ("フィート"), "" for metres
    // The coordinate system the file names, as it names it ("EPSG:6668", WKT), "" for none;
    // with one, north and east stay in its own units (only heights follow Unit).
    std::string Crs;
    std::string CrsFrom; // where it was named: "" in the file itself, else the .prj's name
};

// Progress of a long read: the share done (0..1). Answers false to cancel, which ends the
// read with ESurveyCancelled.
using TSurveyProgress = TProgress;
using ESurveyCancelled = ECancelled;

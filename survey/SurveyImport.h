#pragma once
// Survey surfaces onto the project's mesh: the files are read, triangulated and sampled onto
// the grid and every change is worked out before the project is touched, so that a failure or
// a cancel leaves it as it was and the windows can show the summary before OK. Apply then
// registers the points as a hand registration does (phase 1 set, phase 2 cleared) and stores
// the georeference with the project (tag "survey").

#include "model/DataUnit.h"
#include "survey/SurveyData.h"
#include "survey/SurveyTin.h"

#include <string>
#include <vector>

struct TSurveySource {
    std::string Path;
    TSurveyFileKind Kind = TSurveyFileKind::Points;
    std::string Surface; // the surface of this file to use; "" for its only one
};

struct TSurveyImportOptions {
    TSurveySource Ground;
    bool HasPlan = false;
    TSurveySource Plan;
    std::vector<TSurveySource> Layers; // boundary elevations of layers 1.. (elevation mode)
    // The site boundary (施工範囲): mesh points outside it are neither made nor changed.
    bool HasArea = false;
    TSurveySource Area;
    // A surface named for every file at once, for a source without its own: used only in a file
    // that holds several, so that a one-surface file beside a two-surface one takes its own.
    std::string CommonSurface;
    TMeshFrame Frame; // Span: the project's mesh spacing
    TSurveyOrder Order = TSurveyOrder::NorthEast;
    double MaxEdge = 0.0; // 0: no limit
    // The project's coordinate system as the user names it ("EPSG:6677"); "" for the one the
    // project keeps, or else the first a file names.
    std::string Crs;
    // The memory the import may plan for (bytes); 0: half of what the machine has.
    uint64_t MemoryLimit = 0;
};

struct TSurveySurfaceSummary {
    std::string Path, Surface;
    int64_t Points = 0, Triangles = 0;
    int64_t Duplicates = 0, Conflicts = 0, LongEdges = 0, SkippedRecords = 0, InvisibleFaces = 0;
    int64_t SkippedHeadings = 0; // a point file's leading lines without numbers
    TSurveyPoint FirstConflict;
    double FirstConflictKept = 0.0;
    int64_t RepeatedFaces = 0; // TIN faces over the same three points as an earlier one
    int64_t Overlaps = 0;      // mesh points an overlapping face covered again (the first kept)
    std::string Unit;          // the file's length unit converted to metres ("" for metres)
    std::string Crs;   // what became of the file's coordinate system (a line), "" when nothing
    int64_t Rings = 0; // the surface's own boundaries (LandXML outer, void, island)
    int64_t OutsideRings = 0; // mesh points its triangles cover outside those boundaries
    // The file's other surfaces that cannot be used, as SurveySurfaceFault names them.
    std::vector<std::string> Unreadable;
};

// A layer boundary and the imported meshes it does not cover: new ones are left without an
// elevation (NaN, which the data check names), existing ones keep theirs.
struct TSurveyBoundarySummary {
    TSurveySurfaceSummary Surface;
    int64_t NotCovered = 0, Unset = 0;
};

struct TSurveyImportSummary {
    TSurveySurfaceSummary Ground, Plan;
    bool HasPlan = false;
    int64_t NewMeshes = 0, UpdatedMeshes = 0;
    int64_t OutsideMeshes = 0;  // meshes of the project the ground does not cover (unchanged)
    int64_t PlanNotCovered = 0; // imported meshes outside the plan (planned height kept/ground)
    bool HasArea = false;
    std::string AreaPath;     // the site boundary's file
    int64_t AreaVertices = 0; // its polygon's vertices
    std::string AreaCrs;      // what became of its coordinate system (a line), "" when nothing
    int64_t OutsideArea = 0;  // mesh points the ground covers outside it (neither made nor changed)
    int32_t MinX = 0, MaxX = 0, MinY = 0, MaxY = 0;
    std::vector<TSurveyBoundarySummary> Boundaries; // layer 2's top elevation onwards
    std::string Crs; // the project's coordinate system as shown, "" for none
    // What looks wrong but is not refused (north and east swapped, data far from the origin):
    // lines starting "注意:", shown before the import is applied.
    std::vector<std::string> Warnings;
};

// The same lines for the command line tool and the dialog.
std::string SurveyImportSummaryText(const TSurveyImportSummary& Summary);

// The names of the surfaces in a file ("" for point and SIMA files), for the dialog's choice.
std::vector<std::string> SurveySurfaceNames(const TSurveyFile& File);
// A surface that cannot be used, by name, line and reason: "「名前」（12 行目: 理由）".
std::string SurveySurfaceFault(const TSurveySurface& Surface);

// The site boundary an area file holds: the points of a point or SIMA file in order; in
// LandXML the first parcel's outline, else the outer boundary of the surface the source (or
// CommonSurface, as for the other files) picks. Throws EFailure naming the file when there is
// none or it is no polygon: fewer than three distinct vertices, no area.
std::vector<TSurveyPoint> SurveyAreaRing(const TSurveyFile& File, const TSurveySource& Source,
                                         const std::string& CommonSurface = {});

class TSurveyImport {
public:
    // Reads, triangulates and samples. Throws EFailure (or ESurveyCancelled).
    TSurveyImport(const TInputData& Data, const TSurveyImportOptions& Options,
                  const TSurveyProgress& Progress = {});
    const TSurveyImportSummary& Summary() const { return FSummary; }
    // The georeference stored with the project.
    const std::string& Georeference() const { return FGeoreference; }
    // Registers the records and the georeference.
    void Apply(TInputData& Data) const;

private:
    // The points to register, in rows of neighbours in the order they are set (Y, then X), and
    // a height a point from each surface (NaN where a surface other than the ground does not
    // cover it): a few bytes a point rather than a whole record until Apply.
    struct TRun {
        int32_t Y, X0, Count;
    };
    TSurveyImportSummary FSummary;
    std::vector<TRun> FRuns;
    std::vector<double> FGround, FPlan;       // FPlan empty without a plan
    std::vector<std::vector<double>> FLayers; // a boundary each
    // The points that exist in the project already: their number in the rows above and their
    // position in its list, in order.
    std::vector<std::pair<int64_t, int32_t>> FUpdates;
    std::string FGeoreference;
};

// The tag that holds the georeference, and its text ("doryou-survey 1" and key/value lines).
extern const char* const SurveyTagName;
struct TSurveyGeoreference {
    TMeshFrame Frame;
    double MaxEdge = 0.0;
    std::string Crs; // the project's coordinate system ("EPSG:6677" or WKT), "" for none
    // "ground\tkind\tsurface\tpath" lines, each field escaped by SurveySourceLine so that no
    // name can end the line or split a field.
    std::vector<std::string> Sources;
    // The site boundary's vertices in the survey plane (key "area": N E pairs); empty without.
    std::vector<TSurveyPoint> Area;
};
std::string EncodeSurveyGeoreference(const TSurveyGeoreference& Geo);
// False for text this version does not understand.
bool DecodeSurveyGeoreference(std::string_view Text, TSurveyGeoreference& Geo);
// A source line from its fields: control characters and "%" as "%XX". Version 1 of the text held
// the fields raw; it is still read, and written while no field needs escaping.
std::string SurveySourceLine(const std::vector<std::string>& Fields);
// The fields of a source line, as they were given.
std::vector<std::string> SurveySourceFields(std::string_view Line);

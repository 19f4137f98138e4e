#pragma once
// Coordinate systems of the project and of survey files, through PROJ. The project keeps one
// plane system (stored with the georeference as "EPSG:6677", or as WKT when the system has no
// code); a file that names its own is transformed into it, horizontally only: heights stay as
// read. No Qt here.

#include "survey/SurveyData.h"

#include <string>
#include <vector>

// The Japanese plane rectangular coordinate systems on JGD2011 (EPSG:6669 to 6687).
struct TJapanPlaneZone {
    int Number;
    int Epsg;
    const char* Roman; // "IX"
    const char* Area;  // the prefectures it serves
};
extern const TJapanPlaneZone JapanPlaneZones[19];

struct TSurveyCrs {
    std::string Definition; // "EPSG:6677", or WKT on one line for a system without a code
    std::string Name;       // PROJ's name of the system
    bool Geographic = false;
    bool Empty() const { return Definition.empty(); }
};

// What PROJ makes of a system named by the user or by a file: an authority code ("EPSG:6677";
// a bare number is taken as an EPSG code), a PROJ string, or WKT (ESRI's dialect of .prj files
// too). Throws EFailure naming Text when PROJ does not know it or it is no coordinate system.
TSurveyCrs ParseSurveyCrs(const std::string& Text);
// "EPSG:6677（JGD2011 / Japan Plane Rectangular CS IX）".
std::string SurveyCrsText(const TSurveyCrs& Crs);

// A system named in LandXML: epsgCode, ogcWktCode, or J-LandXML's horizontalCoordinateSystemName
// "9(X,Y)" with its horizontalDatum (JGD2011 when none is given). "" when none is named.
std::string LandXmlCrsText(const char* EpsgCode, const char* OgcWkt, const char* ZoneName,
                           const char* Datum);

// What a transformation did, for the summary.
struct TSurveyTransform {
    std::string Operation; // PROJ's name of the operation that ran
    bool Ballpark = false; // only an approximation was known (a datum shift without its grid)
};

// Transforms Points from From into To in place (north and east; heights kept). EFailure naming
// File for a point that cannot be transformed or lands beyond the coordinates the import takes.
TSurveyTransform TransformSurveyPoints(std::vector<TSurveyPoint>& Points, const TSurveyCrs& From,
                                       const TSurveyCrs& To, const std::string& File,
                                       const TProgress& Progress = {});
// The same over several lists at once (a surface's points and its boundaries): one
// transformation set up for all.
TSurveyTransform TransformSurveyPoints(const std::vector<std::vector<TSurveyPoint>*>& Lists,
                                       const TSurveyCrs& From, const TSurveyCrs& To,
                                       const std::string& File, const TProgress& Progress = {});

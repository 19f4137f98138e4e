// The survey LandXml reader on arbitrary bytes: a file is read whole or refused with a message,
// never a crash, hang or unbounded allocation; what it accepts triangulates and samples sanely.

#include "SurveyFuzzCheck.h"

#include "survey/SurveyCrs.h"
#include "survey/SurveyImport.h"
#include "survey/SurveyReader.h"

#include <algorithm>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    TSurveyFile file;
    try {
        file = ReadLandXmlBytes(bytes, "fuzz");
    } catch (const EFailure&) {
        return 0;
    }
    CheckSurveyFile(file);
    // A system the file names is parsed and its points transformed, or refused with a message.
    if (!file.Crs.empty() && !file.Surfaces.empty()) {
        try {
            const TSurveyCrs own = ParseSurveyCrs(file.Crs);
            std::vector<TSurveyPoint> points = file.Surfaces.front().Points;
            points.resize(std::min<size_t>(points.size(), 64));
            TransformSurveyPoints(points, own, ParseSurveyCrs("EPSG:6677"), "fuzz");
        } catch (const EFailure&) {
        }
    }
    // The same file as a site boundary: its first parcel or a surface's outer boundary.
    CheckSurveyArea(file);
    return 0;
}

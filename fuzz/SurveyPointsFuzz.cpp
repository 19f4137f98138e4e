// The survey Points reader on arbitrary bytes: a file is read whole or refused with a message,
// never a crash, hang or unbounded allocation; what it accepts triangulates and samples sanely,
// and as a site boundary gives a polygon or a message.

#include "SurveyFuzzCheck.h"

#include "survey/SurveyImport.h"
#include "survey/SurveyReader.h"

#include <string_view>

namespace {

// The same bytes as a site boundary, where heights are not needed.
void ReadAsArea(std::string_view bytes) {
    try {
        CheckSurveyArea(ReadPointAreaText(bytes, "fuzz", TSurveyOrder::NorthEast));
    } catch (const EFailure&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ReadAsArea(bytes);
    // The georeference kept with a project is text from a file too.
    TSurveyGeoreference geo;
    DecodeSurveyGeoreference(bytes, geo);
    TSurveyFile file;
    try {
        file = ReadPointText(bytes, "fuzz",
                             (size & 1) ? TSurveyOrder::EastNorth : TSurveyOrder::NorthEast);
    } catch (const EFailure&) {
        return 0;
    }
    CheckSurveyFile(file);
    return 0;
}

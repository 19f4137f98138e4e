// The LAS reader on arbitrary bytes: a cloud is read or refused with a message, never a crash,
// hang or an allocation beyond what the bytes hold; what it accepts triangulates and samples
// sanely.

#include "SurveyFuzzCheck.h"

#include "survey/SurveyLas.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    TSurveyFile file;
    TLasInfo info;
    try {
        file = ReadLasBytes(bytes, "fuzz", {}, info);
    } catch (const EFailure&) {
        return 0;
    }
    uint64_t byClass = 0;
    for (uint64_t n : info.ByClass)
        byClass += n;
    if (byClass != info.Points || file.Surfaces.size() != 1 ||
        file.Surfaces[0].Points.size() > info.Points)
        std::abort();
    CheckSurveyFile(file);
    return 0;
}

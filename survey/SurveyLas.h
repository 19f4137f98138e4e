#pragma once
// LAS 1.0–1.4 point clouds (the public ASPRS format): point data formats 0–10, scale and
// offset, legacy and extended point counts, classification (5 bits in formats 0–5, 8 in 6–10),
// and the coordinate system from the GeoKeyDirectory or the OGC WKT record. The file is read
// in chunks and never held whole; compressed LAZ is refused with a message that says how to
// decompress it. No Qt here.

#include "survey/SurveyData.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// What a LAS file holds besides its points, for the summary.
struct TLasInfo {
    int VersionMajor = 1, VersionMinor = 0;
    int PointFormat = 0;
    uint64_t Points = 0;                 // as the header counts them
    std::array<uint64_t, 256> ByClass{}; // points read, by classification
    std::string Crs;                     // "EPSG:6677", WKT, or "" when the file names none
};

// Which classes to keep: empty for the default (class 2, ground, when any point is classified
// 2; else every class but 7 and 18, noise).
using TLasClasses = std::vector<int>;

// Reads the file's points of the classes chosen into one surface of scattered points. Throws
// EFailure naming the file and the fault (ESurveyCancelled on a cancel).
TSurveyFile ReadLasFile(const std::string& Path, const TLasClasses& Classes, TLasInfo& Info,
                        const TSurveyProgress& Progress = {});
// The same from bytes in memory (the fuzzer, the tests); Path names the source in messages.
TSurveyFile ReadLasBytes(std::string_view Bytes, const std::string& Path,
                         const TLasClasses& Classes, TLasInfo& Info);

// Whether the first bytes are a LAS file's ("LASF").
bool IsLasSignature(std::string_view Head);

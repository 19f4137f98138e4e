// Which reader a file goes to, and the reading of whole text files with progress.

#include "survey/SurveyReader.h"

#include "platform/Failure.h"
#include "platform/FileUtil.h"
#include "platform/LargeMemory.h"

#include <algorithm>
#include <cctype>
#include <sys/stat.h>

TSurveyFile ReadLandXmlFile(const std::string& Path, const TSurveyProgress& Progress);

namespace {

std::string LowerExtension(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

std::string ReadWhole(const std::string& Path, const TSurveyProgress& Progress) {
    TFileReader in(Path);
    std::string bytes;
    constexpr size_t kChunk = 1 << 20;
    // Room for the last chunk too, so that the bytes are never moved; large pages, as a file
    // of millions of points is touched once a page.
    if (in.Size() > 0) {
        bytes.reserve(static_cast<size_t>(in.Size()) + kChunk);
        AdviseLargePages(bytes.data(), bytes.capacity());
    }
    for (;;) {
        const size_t at = bytes.size();
        bytes.resize(at + kChunk);
        const size_t n = in.Read(bytes.data() + at, kChunk);
        bytes.resize(at + n);
        if (n == 0)
            break;
        if (Progress && in.Size() > 0 &&
            !Progress(0.5 * static_cast<double>(bytes.size()) / static_cast<double>(in.Size())))
            throw ESurveyCancelled{};
    }
    return bytes;
}

// The .prj beside a point or SIMA file ("site.prj" or "site.csv.prj", as GIS tools write it):
// its text and name, or nothing.
void ReadPrjBeside(TSurveyFile& f) {
    const std::string& path = f.Path;
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    std::vector<std::string> names;
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        for (const char* ext : {".prj", ".PRJ"})
            names.push_back(path.substr(0, dot) + ext);
    for (const char* ext : {".prj", ".PRJ"})
        names.push_back(path + ext);
    for (const std::string& name : names) {
        struct stat st;
        if (stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        constexpr size_t kMaxPrj = 1 << 16; // a WKT is a few kB
        TFileReader in(name);
        if (in.Size() > kMaxPrj)
            throw EFailure(ShownFileName(name) + " が座標系の記述（.prj）として大きすぎます。");
        std::string text(kMaxPrj, '\0');
        text.resize(in.Read(text.data(), text.size()));
        f.Crs = text;
        f.CrsFrom = ShownFileName(name.substr(slash == std::string::npos ? 0 : slash + 1));
        return;
    }
}

} // namespace

TSurveyFileKind DetectSurveyFileKind(const std::string& Path, std::string_view Head) {
    const std::string ext = LowerExtension(Path);
    if (ext == "xml" || ext == "landxml")
        return TSurveyFileKind::LandXml;
    if (ext == "sim" || ext == "sima")
        return TSurveyFileKind::Sima;
    // Unknown names: by content; UTF-16 by its byte-order mark and then its low bytes.
    std::string narrow;
    if (Head.substr(0, 2) == "\xFF\xFE" || Head.substr(0, 2) == "\xFE\xFF") {
        for (size_t k = Head[0] == '\xFF' ? 2 : 3; k < Head.size(); k += 2)
            narrow += Head[k];
        Head = narrow;
    }
    size_t i = Head.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    while (i < Head.size() && std::isspace(static_cast<unsigned char>(Head[i])))
        ++i;
    Head.remove_prefix(std::min(i, Head.size()));
    if (Head.substr(0, 1) == "<")
        return TSurveyFileKind::LandXml;
    if (Head.substr(0, 4) == "G00," || Head.substr(0, 4) == "Z00," || Head.substr(0, 4) == "A00,")
        return TSurveyFileKind::Sima;
    return TSurveyFileKind::Points;
}

TSurveyFileKind DetectSurveyFileKind(const std::string& Path) {
    TFileReader in(Path);
    char head[256];
    const size_t n = in.Read(head, sizeof head);
    return DetectSurveyFileKind(Path, std::string_view(head, n));
}

const char* SurveyFileKindName(TSurveyFileKind Kind) {
    switch (Kind) {
    case TSurveyFileKind::Sima:
        return "sima";
    case TSurveyFileKind::LandXml:
        return "landxml";
    default:
        return "points";
    }
}

bool ParseSurveyFileKind(std::string_view Name, TSurveyFileKind& Kind) {
    for (TSurveyFileKind k :
         {TSurveyFileKind::Points, TSurveyFileKind::Sima, TSurveyFileKind::LandXml})
        if (Name == SurveyFileKindName(k)) {
            Kind = k;
            return true;
        }
    return false;
}

TSurveyFile ReadSurveyFile(const std::string& Path, TSurveyFileKind Kind, TSurveyOrder Order,
                           const TSurveyProgress& Progress) {
    switch (Kind) {
    case TSurveyFileKind::LandXml:
        return ReadLandXmlFile(Path, Progress);
    case TSurveyFileKind::Sima: {
        TSurveyFile f = ReadSimaText(ReadWhole(Path, Progress), Path);
        ReadPrjBeside(f);
        return f;
    }
    default: {
        TSurveyFile f = ReadPointText(ReadWhole(Path, Progress), Path, Order);
        ReadPrjBeside(f);
        return f;
    }
    }
}

TSurveyFile ReadSurveyAreaFile(const std::string& Path, TSurveyFileKind Kind, TSurveyOrder Order,
                               const TSurveyProgress& Progress) {
    if (Kind == TSurveyFileKind::LandXml)
        return ReadLandXmlFile(Path, Progress);
    TSurveyFile f = Kind == TSurveyFileKind::Sima
                        ? ReadSimaText(ReadWhole(Path, Progress), Path, true)
                        : ReadPointAreaText(ReadWhole(Path, Progress), Path, Order);
    ReadPrjBeside(f);
    return f;
}

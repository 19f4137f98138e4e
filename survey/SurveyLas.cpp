#include "survey/SurveyLas.h"

#include "survey/SurveyText.h"

#include "platform/Failure.h"
#include "platform/FileUtil.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The header's size in each version, and the smallest record of each point data format.
constexpr size_t kHeader12 = 227, kHeader13 = 235, kHeader14 = 375;
constexpr size_t kVlrHeader = 54;
constexpr uint16_t kMinRecord[11] = {20, 28, 26, 34, 57, 63, 30, 36, 38, 59, 67};
constexpr size_t kChunkRecords = 1 << 16;

template <typename T> T Get(const unsigned char* p) {
    T v;
    std::memcpy(&v, p, sizeof v); // LAS is little-endian, as is every machine we build for
    return v;
}

std::string Field(const unsigned char* p, size_t n) {
    size_t len = 0;
    while (len < n && p[len] != 0)
        ++len;
    return std::string(reinterpret_cast<const char*>(p), len);
}

class TLasParser {
public:
    using TRead = std::function<size_t(char*, size_t)>;
    TLasParser(TRead Read, uint64_t Size, std::string Path, const TSurveyProgress& Progress)
        : FRead(std::move(Read)), FSize(Size), FPath(std::move(Path)), FProgress(Progress) {}

    TSurveyFile Run(const TLasClasses& Classes, TLasInfo& Info) {
        unsigned char h[kHeader14] = {};
        Exactly(h, kHeader12, "ヘッダー");
        if (std::memcmp(h, "LASF", 4) != 0)
            Fail("LAS ファイルではありません（先頭が LASF ではありません）。");
        Info = {};
        Info.VersionMajor = h[24];
        Info.VersionMinor = h[25];
        if (Info.VersionMajor != 1 || Info.VersionMinor > 4)
            Fail(StrFormat("LAS %d.%d は読めません（1.0～1.4 が読めます）。", Info.VersionMajor,
                           Info.VersionMinor));
        const size_t headerSize = Get<uint16_t>(h + 94);
        const size_t needed = Info.VersionMinor >= 4   ? kHeader14
                              : Info.VersionMinor == 3 ? kHeader13
                                                       : kHeader12;
        if (headerSize < needed)
            Fail(StrFormat("ヘッダーの大きさ %zu バイトが LAS %d.%d に足りません。", headerSize,
                           Info.VersionMajor, Info.VersionMinor));
        Exactly(h + kHeader12, needed - kHeader12, "ヘッダー");
        Skip(headerSize - needed, "ヘッダー");
        const uint64_t pointStart = Get<uint32_t>(h + 96);
        const uint32_t vlrs = Get<uint32_t>(h + 100);
        const int format = h[104];
        // The compressed variant marks the format with its top bits.
        if ((format & 0xC0) != 0)
            Fail(LazMessage());
        Info.PointFormat = format;
        if (format > 10)
            Fail(StrFormat("点の形式 %d は読めません（0～10 が読めます）。", format));
        const size_t record = Get<uint16_t>(h + 105);
        if (record < kMinRecord[format])
            Fail(StrFormat("点の形式 %d のレコード長 %zu バイトが短すぎます（%u バイト以上）。",
                           format, record, kMinRecord[format]));
        uint64_t count = Get<uint32_t>(h + 107);
        if (Info.VersionMinor >= 4 && Get<uint64_t>(h + 247) != 0)
            count = Get<uint64_t>(h + 247);
        Info.Points = count;
        double scale[3], offset[3];
        for (int k = 0; k < 3; ++k) {
            scale[k] = Get<double>(h + 131 + 8 * k);
            offset[k] = Get<double>(h + 155 + 8 * k);
            if (!std::isfinite(scale[k]) || scale[k] == 0.0 || !std::isfinite(offset[k]))
                Fail("ヘッダーの縮尺かオフセットが数ではありません。");
        }
        if (pointStart < headerSize)
            Fail("点データの位置がヘッダーの中を指しています。");

        ReadRecords(vlrs, pointStart, Info);
        Skip(pointStart - FAt, "可変長レコード");
        if (FSize > 0 && count > (FSize - std::min(FSize, pointStart)) / record)
            Fail(StrFormat("点の数 %llu がファイルの大きさと合いません。",
                           static_cast<unsigned long long>(count)));

        // Every point with its class; the classes to keep are known only once all are read.
        std::vector<TSurveyPoint> points;
        std::vector<uint8_t> classes;
        // The count is held to the file's size when that is known; else room grows as read.
        points.reserve(static_cast<size_t>(FSize > 0 ? count : std::min<uint64_t>(count, 1 << 20)));
        classes.reserve(points.capacity());
        std::vector<unsigned char> chunk;
        const size_t classAt = format >= 6 ? 16 : 15;
        const uint8_t classMask = format >= 6 ? 0xFF : 0x1F;
        for (uint64_t done = 0; done < count;) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(kChunkRecords, count - done));
            chunk.resize(n * record);
            Exactly(chunk.data(), chunk.size(), "点データ");
            for (size_t i = 0; i < n; ++i) {
                const unsigned char* r = chunk.data() + i * record;
                TSurveyPoint p;
                const double x = Get<int32_t>(r) * scale[0] + offset[0];
                const double y = Get<int32_t>(r + 4) * scale[1] + offset[1];
                const double z = Get<int32_t>(r + 8) * scale[2] + offset[2];
                if (!(std::fabs(x) <= MaxSurveyCoordinate && std::fabs(y) <= MaxSurveyCoordinate &&
                      std::fabs(z) <= MaxSurveyCoordinate))
                    Fail(StrFormat("%llu 番目の点の座標が大きすぎます。",
                                   static_cast<unsigned long long>(done + i + 1)));
                p.E = x; // LAS writes easting as X
                p.N = y;
                p.Z = z;
                points.push_back(p);
                const uint8_t c = r[classAt] & classMask;
                classes.push_back(c);
                ++Info.ByClass[c];
            }
            done += n;
            if (FProgress &&
                !FProgress(0.95 * static_cast<double>(done) / static_cast<double>(count)))
                throw ESurveyCancelled{};
        }

        // The classes kept: those asked for, or ground when there is any, else all but noise.
        bool keep[256] = {};
        if (!Classes.empty()) {
            for (int c : Classes)
                if (c >= 0 && c < 256)
                    keep[c] = true;
        } else if (Info.ByClass[2] > 0) {
            keep[2] = true;
        } else {
            std::fill(std::begin(keep), std::end(keep), true);
            keep[7] = keep[18] = false;
        }
        size_t kept = 0;
        for (size_t i = 0; i < points.size(); ++i)
            if (keep[classes[i]])
                points[kept++] = points[i];
        points.resize(kept);
        points.shrink_to_fit();

        TSurveyFile f;
        f.Path = FPath;
        f.Kind = TSurveyFileKind::Points; // scattered points, as a point file gives them
        f.Crs = Info.Crs;
        TSurveySurface& s = f.Surfaces.emplace_back();
        s.Name = FPath;
        s.Points = std::move(points);
        return f;
    }

private:
    [[noreturn]] void Fail(const std::string& What) const {
        throw EFailure(ShownFileName(FPath) + ": " + What);
    }
    std::string LazMessage() const {
        return "圧縮された LAS（LAZ）は読めません。laszip（LAStools）か PDAL で展開して"
               "（例: laszip -i FILE.laz -o FILE.las）から取り込んでください。";
    }
    void Exactly(void* Buffer, size_t N, const char* What) {
        size_t got = 0;
        while (got < N) {
            const size_t n = FRead(static_cast<char*>(Buffer) + got, N - got);
            if (n == 0)
                Fail(std::string(What) + "の途中でファイルが終わっています。");
            got += n;
        }
        FAt += N;
    }
    void Skip(uint64_t N, const char* What) {
        char scratch[4096];
        while (N > 0) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(N, sizeof scratch));
            Exactly(scratch, n, What);
            N -= n;
        }
    }
    // The variable-length records between the header and the points: the coordinate system,
    // and the mark of a compressed file.
    void ReadRecords(uint32_t Count, uint64_t PointStart, TLasInfo& Info) {
        std::string geoKeys, wkt;
        for (uint32_t k = 0; k < Count; ++k) {
            if (FAt + kVlrHeader > PointStart)
                Fail(StrFormat("可変長レコード %u 個がヘッダーと点データの間に収まりません。",
                               Count));
            unsigned char v[kVlrHeader];
            Exactly(v, kVlrHeader, "可変長レコード");
            const std::string user = Field(v + 2, 16);
            const uint16_t id = Get<uint16_t>(v + 18);
            const uint16_t length = Get<uint16_t>(v + 20);
            if (FAt + length > PointStart)
                Fail("可変長レコードが点データに重なっています。");
            if (user == "laszip encoded")
                Fail(LazMessage());
            const bool projection = user == "LASF_Projection" && (id == 34735 || id == 2112);
            if (!projection) {
                Skip(length, "可変長レコード");
                continue;
            }
            std::string data(length, '\0');
            Exactly(data.data(), length, "可変長レコード");
            (id == 2112 ? wkt : geoKeys) = std::move(data);
        }
        if (!wkt.empty()) {
            Info.Crs = SurveyShortText(
                Field(reinterpret_cast<const unsigned char*>(wkt.data()), wkt.size()), wkt.size());
            return;
        }
        // GeoKeyDirectory: four numbers of head, then four a key; a code stands in the key.
        const size_t n = geoKeys.size() / 2;
        if (n < 4)
            return;
        const auto at = [&](size_t i) {
            return Get<uint16_t>(reinterpret_cast<const unsigned char*>(geoKeys.data()) + 2 * i);
        };
        int projected = 0, geographic = 0;
        for (size_t k = 0; k < at(3) && 4 + 4 * k + 3 < n; ++k) {
            const uint16_t key = at(4 + 4 * k), location = at(5 + 4 * k), value = at(7 + 4 * k);
            if (location != 0 || value == 0 || value == 32767) // user-defined: no code
                continue;
            if (key == 3072)
                projected = value;
            else if (key == 2048)
                geographic = value;
        }
        if (projected || geographic)
            Info.Crs = "EPSG:" + std::to_string(projected ? projected : geographic);
    }

    TRead FRead;
    uint64_t FSize = 0; // 0: not known
    std::string FPath;
    TSurveyProgress FProgress;
    uint64_t FAt = 0;
};

bool HasLazName(const std::string& Path) {
    if (Path.size() < 4)
        return false;
    std::string ext = Path.substr(Path.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".laz";
}

} // namespace

bool IsLasSignature(std::string_view Head) {
    return Head.substr(0, 4) == "LASF";
}

TSurveyFile ReadLasFile(const std::string& Path, const TLasClasses& Classes, TLasInfo& Info,
                        const TSurveyProgress& Progress) {
    TFileReader in(Path);
    const uint64_t size = in.Size();
    TLasParser parser([&](char* b, size_t n) { return in.Read(b, n); }, size, Path, Progress);
    try {
        return parser.Run(Classes, Info);
    } catch (const EFailure&) {
        if (HasLazName(Path))
            throw EFailure(ShownFileName(Path) +
                           ": 圧縮された LAS（LAZ）は読めません。laszip（LAStools）か PDAL で展開"
                           "して（例: laszip -i FILE.laz -o FILE.las）から取り込んでください。");
        throw;
    }
}

TSurveyFile ReadLasBytes(std::string_view Bytes, const std::string& Path,
                         const TLasClasses& Classes, TLasInfo& Info) {
    size_t at = 0;
    TLasParser parser(
        [&](char* b, size_t n) {
            n = std::min(n, Bytes.size() - at);
            std::memcpy(b, Bytes.data() + at, n);
            at += n;
            return n;
        },
        Bytes.size(), Path, {});
    return parser.Run(Classes, Info);
}

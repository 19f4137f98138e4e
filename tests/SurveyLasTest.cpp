// LAS point clouds written here byte by byte, as the public format lays them out: every point
// data format and version, classes kept and dropped, the coordinate system, and damaged files.

#include "survey/SurveyLas.h"

#include "platform/Failure.h"

#include "FailureText.h"
#include "TempFolderTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct TLasPoint {
    double X, Y, Z;
    int Class;
};

template <typename T> void Put(std::string& s, size_t at, T v) {
    if (s.size() < at + sizeof v)
        s.resize(at + sizeof v);
    std::memcpy(&s[at], &v, sizeof v);
}

// A LAS file of version 1.Minor and the point format given, scale 0.001 and offset 1000, with
// variable-length records appended after the header.
std::string Las(int Minor, int Format, const std::vector<TLasPoint>& Points,
                const std::vector<std::string>& Vlrs = {}) {
    static const uint16_t kRecord[11] = {20, 28, 26, 34, 57, 63, 30, 36, 38, 59, 67};
    const size_t header = Minor >= 4 ? 375 : Minor == 3 ? 235 : 227;
    std::string s(header, '\0');
    std::memcpy(&s[0], "LASF", 4);
    s[24] = 1;
    s[25] = static_cast<char>(Minor);
    Put<uint16_t>(s, 94, static_cast<uint16_t>(header));
    size_t vlrBytes = 0;
    for (const std::string& v : Vlrs)
        vlrBytes += v.size();
    Put<uint32_t>(s, 96, static_cast<uint32_t>(header + vlrBytes));
    Put<uint32_t>(s, 100, static_cast<uint32_t>(Vlrs.size()));
    s[104] = static_cast<char>(Format);
    Put<uint16_t>(s, 105, kRecord[Format]);
    // The 1.4 file counts in its extended field only, as large files must.
    Put<uint32_t>(s, 107, Minor >= 4 ? 0u : static_cast<uint32_t>(Points.size()));
    if (Minor >= 4)
        Put<uint64_t>(s, 247, Points.size());
    for (int k = 0; k < 3; ++k) {
        Put<double>(s, 131 + 8 * k, 0.001);
        Put<double>(s, 155 + 8 * k, 1000.0);
    }
    for (const std::string& v : Vlrs)
        s += v;
    for (const TLasPoint& p : Points) {
        std::string r(kRecord[Format], '\0');
        Put<int32_t>(r, 0, static_cast<int32_t>(std::lround((p.X - 1000) / 0.001)));
        Put<int32_t>(r, 4, static_cast<int32_t>(std::lround((p.Y - 1000) / 0.001)));
        Put<int32_t>(r, 8, static_cast<int32_t>(std::lround((p.Z - 1000) / 0.001)));
        // The class beside flags that must not be taken for it.
        if (Format >= 6) {
            r[15] = static_cast<char>(0xF0);
            r[16] = static_cast<char>(p.Class);
        } else {
            r[15] = static_cast<char>(0xE0 | (p.Class & 0x1F));
        }
        s += r;
    }
    return s;
}

std::string Vlr(const char* User, uint16_t Id, const std::string& Data) {
    std::string v(54, '\0');
    std::memcpy(&v[2], User, std::strlen(User));
    Put<uint16_t>(v, 18, Id);
    Put<uint16_t>(v, 20, static_cast<uint16_t>(Data.size()));
    return v + Data;
}

std::string GeoKeys(uint16_t Key, uint16_t Code) {
    std::string d;
    for (uint16_t v : {uint16_t{1}, uint16_t{1}, uint16_t{0}, uint16_t{2}, uint16_t{1024},
                       uint16_t{0}, uint16_t{1}, uint16_t{1}, Key, uint16_t{0}, uint16_t{1}, Code})
        d.append(reinterpret_cast<const char*>(&v), 2);
    return d;
}

// A plane with ground points, and vegetation and noise lifted 5 m above it.
std::vector<TLasPoint> Cloud() {
    std::vector<TLasPoint> pts;
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 5; ++j) {
            const double x = -12000.5 + 3.25 * i, y = -31000.25 + 2.5 * j;
            const double z = 20 + 0.01 * i - 0.02 * j;
            pts.push_back({x, y, z, (i + j) % 3 == 0 ? 5 : 2});
            if (i == 2 && j == 2)
                pts.push_back({x + 0.5, y, z + 5, 7});
        }
    return pts;
}

} // namespace

TEST(SurveyLas, EveryFormatAndVersionReadsTheSamePoints) {
    const std::vector<TLasPoint> cloud = Cloud();
    for (int minor = 0; minor <= 4; ++minor)
        for (int format = 0; format <= 10; ++format) {
            if ((minor < 3 && format > 3) || (minor == 3 && format > 5))
                continue; // formats came with the versions
            TLasInfo info;
            const TSurveyFile f = ReadLasBytes(Las(minor, format, cloud), "c.las", {}, info);
            SCOPED_TRACE(StrFormat("LAS 1.%d format %d", minor, format));
            EXPECT_EQ(info.Points, cloud.size());
            EXPECT_EQ(info.ByClass[2] + info.ByClass[5] + info.ByClass[7], cloud.size());
            EXPECT_EQ(info.ByClass[7], 1u);
            ASSERT_EQ(f.Surfaces.size(), 1u);
            // Ground only by default: the lifted points are dropped.
            const std::vector<TSurveyPoint>& p = f.Surfaces[0].Points;
            ASSERT_EQ(p.size(), info.ByClass[2]);
            size_t k = 0;
            for (const TLasPoint& c : cloud) {
                if (c.Class != 2)
                    continue;
                EXPECT_NEAR(p[k].E, c.X, 1e-9);
                EXPECT_NEAR(p[k].N, c.Y, 1e-9);
                EXPECT_NEAR(p[k].Z, c.Z, 1e-9);
                ++k;
            }
        }
}

TEST(SurveyLas, ClassesChosenOrByDefault) {
    std::vector<TLasPoint> cloud = Cloud();
    TLasInfo info;
    EXPECT_EQ(ReadLasBytes(Las(2, 1, cloud), "c.las", {2, 5}, info).Surfaces[0].Points.size(),
              cloud.size() - 1);
    EXPECT_EQ(ReadLasBytes(Las(2, 1, cloud), "c.las", {7}, info).Surfaces[0].Points.size(), 1u);
    // Without ground, every class but noise (7 and 18, the latter only in formats 6 and up).
    for (TLasPoint& p : cloud)
        p.Class = p.Class == 2 ? 1 : p.Class;
    cloud.push_back({-11990, -30990, 90, 18});
    EXPECT_EQ(ReadLasBytes(Las(4, 6, cloud), "c.las", {}, info).Surfaces[0].Points.size(),
              cloud.size() - 2);
}

TEST(SurveyLas, CoordinateSystemFromTheFile) {
    const std::vector<TLasPoint> cloud = Cloud();
    const struct {
        std::vector<std::string> Vlrs;
        const char* Crs;
    } cases[] = {
        {{}, ""},
        {{Vlr("LASF_Projection", 34735, GeoKeys(3072, 6677))}, "EPSG:6677"},
        {{Vlr("LASF_Projection", 34735, GeoKeys(2048, 6668))}, "EPSG:6668"},
        {{Vlr("LASF_Projection", 34735, GeoKeys(3072, 32767))}, ""},
        {{Vlr("other", 1, "abc"), Vlr("LASF_Projection", 2112, std::string("PROJCS[\"x\"]\0", 13))},
         "PROJCS[\"x\"]"},
    };
    for (const auto& c : cases) {
        TLasInfo info;
        const TSurveyFile f = ReadLasBytes(Las(2, 0, cloud, c.Vlrs), "c.las", {}, info);
        EXPECT_EQ(info.Crs, c.Crs);
        EXPECT_EQ(f.Crs, c.Crs);
        EXPECT_EQ(f.Surfaces[0].Points.size(), info.ByClass[2]);
    }
}

class SurveyLasFile : public TTempFolderTest {};

TEST_F(SurveyLasFile, DamagedAndCompressedFilesAreNamed) {
    const std::string good = Las(2, 1, Cloud());
    std::string laz = good, badFormat = good, shortRecord = good, manyPoints = good,
                badScale = good;
    laz[104] = static_cast<char>(0x81);
    badFormat[104] = 11;
    Put<uint16_t>(shortRecord, 105, 19);
    Put<uint32_t>(manyPoints, 107, 1000000);
    Put<double>(badScale, 131, 0.0);
    // A record that runs past where the points begin.
    std::string overlap = Las(2, 1, Cloud(), {Vlr("big", 1, std::string(300, 'v'))});
    Put<uint32_t>(overlap, 96, 227 + 54 + 200);
    const struct {
        std::string Bytes;
        const char* Said;
    } cases[] = {
        {"", "途中でファイルが終わっています"},
        {good.substr(0, 100), "途中でファイルが終わっています"},
        {"LASX" + good.substr(4), "LAS ファイルではありません"},
        {laz, "laszip"},
        {Las(2, 1, Cloud(), {Vlr("laszip encoded", 22204, "x")}), "laszip"},
        {badFormat, "点の形式 11"},
        {shortRecord, "レコード長"},
        {manyPoints, "ファイルの大きさと合いません"},
        {badScale, "縮尺"},
        {good.substr(0, good.size() - 3), "ファイルの大きさと合いません"},
        {overlap, "点データに重なっています"},
    };
    for (const auto& c : cases) {
        TLasInfo info;
        const std::string said = FailureOf([&] { ReadLasBytes(c.Bytes, "damaged.las", {}, info); });
        EXPECT_NE(said.find(c.Said), std::string::npos) << said;
        EXPECT_EQ(said.rfind("damaged.las: ", 0), 0u) << said;
    }
    // From a file alike, and a compressed one by its name whatever it holds.
    std::ofstream(Path("cloud.las"), std::ios::binary) << good;
    std::ofstream(Path("cloud.laz"), std::ios::binary) << laz.substr(0, 50);
    TLasInfo info;
    EXPECT_EQ(ReadLasFile(Path("cloud.las"), {}, info).Surfaces[0].Points.size(), info.ByClass[2]);
    EXPECT_NE(FailureOf([&] { ReadLasFile(Path("cloud.laz"), {}, info); }).find("laszip -i"),
              std::string::npos);
}

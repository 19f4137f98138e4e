#include "survey/SurveyImport.h"

#include "survey/SurveyCrs.h"
#include "survey/SurveyReader.h"
#include "survey/SurveyText.h"

#include "platform/Failure.h"
#include "platform/FileUtil.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <unistd.h>

const char* const SurveyTagName = "survey";

namespace {

// The first few names and how many more: a file may hold thousands of surfaces.
std::string Join(const std::vector<std::string>& names) {
    constexpr size_t kShown = 5;
    std::string s;
    for (size_t i = 0; i < names.size() && i < kShown; ++i)
        s += (s.empty() ? "「" : "、「") + names[i] + "」";
    if (names.size() > kShown)
        s += StrFormat("ほか %zu 面（全 %zu 面）", names.size() - kShown, names.size());
    return s;
}

TSurveySurface& PickSurface(TSurveyFile& f, const TSurveySource& src, const std::string& common) {
    if (f.Surfaces.empty())
        throw EFailure(ShownFileName(src.Path) + " に使える面（TIN の面か点）がありません。");
    // A name given for this file must be there; one given for every file only picks among
    // several.
    const std::string& name = !src.Surface.empty() || f.Surfaces.size() == 1 ? src.Surface : common;
    if (!name.empty()) {
        for (TSurveySurface& s : f.Surfaces)
            if (s.Name == name) {
                if (!s.Fault.empty())
                    throw EFailure(
                        StrFormat("%s の %lld 行目（面「%s」）: ", ShownFileName(src.Path).c_str(),
                                  static_cast<long long>(s.FaultLine), s.Name.c_str()) +
                        s.Fault);
                return s;
            }
        if (f.Kind == TSurveyFileKind::LandXml)
            throw EFailure(ShownFileName(src.Path) + " に面「" + SurveyShortText(name, 256) +
                           "」がありません（あるのは" + Join(SurveySurfaceNames(f)) + "）。");
    }
    if (f.Surfaces.size() > 1)
        throw EFailure(ShownFileName(src.Path) + " には面が" + Join(SurveySurfaceNames(f)) +
                       "とあります。使う面を指定してください。");
    return f.Surfaces.front();
}

// The same, only to read.
const TSurveySurface& PickSurface(const TSurveyFile& f, const TSurveySource& src,
                                  const std::string& common) {
    return PickSurface(const_cast<TSurveyFile&>(f), src, common);
}

// Progress of one step mapped onto its share of the whole.
TSurveyProgress Part(const TSurveyProgress& p, double from, double to) {
    if (!p)
        return {};
    return [p, from, to](double d) { return p(from + (to - from) * d); };
}

// A box in the survey plane; empty until a point is added.
struct TPlaneBox {
    double N0 = INFINITY, N1 = -INFINITY, E0 = INFINITY, E1 = -INFINITY;
    void Add(double n, double e) {
        N0 = std::min(N0, n);
        N1 = std::max(N1, n);
        E0 = std::min(E0, e);
        E1 = std::max(E1, e);
    }
    TPlaneBox Swapped() const { return {E0, E1, N0, N1}; }
};

double Distance(const TPlaneBox& a, const TPlaneBox& b) {
    const double dn = std::max({0.0, a.N0 - b.N1, b.N0 - a.N1});
    const double de = std::max({0.0, a.E0 - b.E1, b.E0 - a.E1});
    return std::hypot(dn, de);
}

// A file's points in the project's system; what was done, as the summary says it.
void ToProjectCrs(const TSurveyFile& f, const std::vector<std::vector<TSurveyPoint>*>& lists,
                  TSurveyCrs& project, std::string& line, std::vector<std::string>& warnings,
                  const TSurveyProgress& p) {
    const std::string file = ShownFileName(f.Path);
    if (f.Crs.empty()) {
        if (!project.Empty())
            line =
                "座標系の指定なし: プロジェクトの " + SurveyCrsText(project) + "として読みました。";
        return;
    }
    TSurveyCrs own;
    try {
        own = ParseSurveyCrs(f.Crs);
    } catch (const EFailure& e) {
        throw EFailure(file + (f.CrsFrom.empty() ? "" : "（" + f.CrsFrom + "）") + ": " + e.what());
    }
    const std::string named = SurveyCrsText(own) + (f.CrsFrom.empty() ? "" : "、" + f.CrsFrom);
    if (project.Empty()) {
        if (own.Geographic)
            throw EFailure(file + " の座標は緯度経度（" + named +
                           "）です。プロジェクトの平面の座標系（平面直角座標系など）を指定して"
                           "ください。");
        project = own;
        line = "座標系: " + named + "（プロジェクトの座標系にしました）";
        return;
    }
    if (own.Definition == project.Definition) {
        line = "座標系: " + named + "（プロジェクトと同じ）";
        return;
    }
    const TSurveyTransform t = TransformSurveyPoints(lists, own, project, f.Path, p);
    line = "座標変換: " + named + " → " + SurveyCrsText(project) +
           (t.Operation.empty() ? "" : "（" + t.Operation + "）");
    if (t.Ballpark)
        warnings.push_back("注意: " + file + " の座標変換は概略です（" + t.Operation +
                           "）。測地系の変換に必要な補正データがありません。");
}

struct TSampled {
    TSurveySurfaceSummary Summary;
    TSurveyTin Tin;
    std::string Surface; // the name that picked the surface, as the georeference keeps it
    TPlaneBox Box;       // of the points, as read
    std::vector<TSurveyBoundaryRing> Rings; // where the surface exists (none: all its triangles)
};

TSampled ReadSurface(const TSurveySource& src, const TSurveyImportOptions& o, TSurveyCrs& crs,
                     std::vector<std::string>& warnings, const TSurveyProgress& p) {
    TSurveyFile f = ReadSurveyFile(src.Path, src.Kind, o.Order, Part(p, 0.0, 0.65));
    TSurveySurface& s = PickSurface(f, src, o.CommonSurface);
    if (p && !p(0.65))
        throw ESurveyCancelled{};
    TSampled r;
    TSurveySurfaceSummary& m = r.Summary;
    std::vector<std::vector<TSurveyPoint>*> lists{&s.Points};
    for (TSurveyBoundaryRing& ring : s.Boundaries)
        lists.push_back(&ring.Points);
    ToProjectCrs(f, lists, crs, m.Crs, warnings, Part(p, 0.65, 0.7));
    r.Tin = BuildSurveyTin(s, o.MaxEdge, ShownFileName(src.Path), Part(p, 0.7, 1.0));
    m.Path = src.Path;
    m.Surface = f.Kind == TSurveyFileKind::LandXml ? s.Name : std::string();
    m.Points = r.Tin.InputPoints;
    m.Triangles = static_cast<int64_t>(r.Tin.Triangles.size());
    m.Duplicates = r.Tin.DuplicatePoints;
    m.Conflicts = r.Tin.ConflictingDuplicates;
    m.FirstConflict = r.Tin.FirstConflict;
    m.FirstConflictKept = r.Tin.FirstConflictKept;
    m.LongEdges = r.Tin.DroppedLongEdges;
    m.SkippedRecords = f.SkippedRecords;
    m.SkippedHeadings = f.SkippedHeadings;
    m.InvisibleFaces = s.SkippedFaces;
    m.RepeatedFaces = r.Tin.RepeatedFaces;
    m.Unit = f.Unit;
    r.Rings = s.Boundaries;
    m.Rings = static_cast<int64_t>(r.Rings.size());
    for (const TSurveySurface& u : f.Surfaces)
        if (!u.Fault.empty())
            m.Unreadable.push_back(SurveySurfaceFault(u));
    r.Surface = !src.Surface.empty() || f.Surfaces.size() == 1 ? src.Surface : o.CommonSurface;
    for (const TSurveyPoint& q : r.Tin.Points)
        r.Box.Add(q.N, q.E);
    return r;
}

// North and east read the wrong way round put a site tens of kilometres off, where the import
// makes it anyway. They count as swapped when the points swapped lie within kNearSpans spans of
// where the data belong (the project's mesh points, or the origin in a project without any)
// while as read they lie more than kFarSpans spans from it: "much nearer" is a factor of 30 at
// least. Points more than kFarFromOrigin from the origin are named in any order.
constexpr double kNearSpans = 3.0, kFarSpans = 100.0, kFarFromOrigin = 100e3;

void WarnOfPlace(std::vector<std::string>& warnings, const char* role, const TSampled& s,
                 const TPlaneBox& site, const TMeshFrame& frame, TSurveyFileKind kind) {
    if (s.Box.N0 > s.Box.N1)
        return;
    const double given = Distance(s.Box, site), swapped = Distance(s.Box.Swapped(), site);
    if (swapped <= kNearSpans * frame.Span && given > kFarSpans * frame.Span) {
        warnings.push_back(StrFormat(
            "注意: %sの点は北と東が入れ替わっているようです（このままでは約 %.1f km 離れた所に"
            "なり、入れ替えるとメッシュの所に来ます）。%s",
            role, given / 1e3,
            kind == TSurveyFileKind::Points
                ? "点ファイルの列の順序を「東, 北」（--order east-north）にしてください。"
                : "ファイルの座標を確かめてください。"));
        return;
    }
    TPlaneBox origin;
    origin.Add(frame.N0, frame.E0);
    const double far = Distance(s.Box, origin);
    if (far > kFarFromOrigin)
        warnings.push_back(StrFormat("注意: %sの点は原点から約 %.0f km 離れています。原点（北,東）"
                                     "と座標の順序を確かめてください。",
                                     role, far / 1e3));
}

// The memory of this machine, or of the control group the program runs in when that is less.
uint64_t MachineMemory() {
    const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGE_SIZE);
    uint64_t bytes = pages > 0 && size > 0 ? static_cast<uint64_t>(pages) * size : 0;
    std::ifstream limit("/sys/fs/cgroup/memory.max");
    uint64_t group = 0;
    if (limit >> group && group > 0 && (bytes == 0 || group < bytes))
        bytes = group;
    return bytes;
}

std::string Gigabytes(double bytes) {
    return bytes >= 1e9 ? StrFormat("%.1f GB", bytes / 1e9) : StrFormat("%.0f MB", bytes / 1e6);
}

// Each imported point is held as a height a surface until it is registered, then as a record
// of the project and of its file.
constexpr double kPointBytes = sizeof(TGridData) + 80.0;

// Refuses, before any sampling, an import whose block and points would not fit the memory: the
// block holds a height a grid point while a surface is sampled, and the ground's triangles can
// cover no more grid points than their area and half their perimeter (in grid units) and one
// each.
void CheckMemory(const TSurveyGrid& grid, const TSurveyTin& tin, const TSurveyImportOptions& o) {
    const double cells = static_cast<double>(grid.NI) * static_cast<double>(grid.NJ);
    double covered = 0.0;
    const auto& P = tin.Points;
    for (const auto& t : tin.Triangles) {
        const TSurveyPoint &a = P[static_cast<size_t>(t[0])], &b = P[static_cast<size_t>(t[1])],
                           &c = P[static_cast<size_t>(t[2])];
        const double area = std::fabs((b.E - a.E) * (c.N - a.N) - (b.N - a.N) * (c.E - a.E)) / 2.0;
        const double perimeter = std::hypot(a.N - b.N, a.E - b.E) +
                                 std::hypot(b.N - c.N, b.E - c.E) +
                                 std::hypot(c.N - a.N, c.E - a.E);
        covered += area / (o.Frame.Span * o.Frame.Span) + perimeter / o.Frame.Span / 2.0 + 1.0;
    }
    const double points = std::min(cells, covered);
    const double surfaces = 1.0 + (o.HasPlan ? 1.0 : 0.0) + static_cast<double>(o.Layers.size());
    const double need = cells * sizeof(double) + points * (surfaces * sizeof(double) + kPointBytes);
    const uint64_t machine = o.MemoryLimit > 0 ? 0 : MachineMemory();
    const double limit = o.MemoryLimit > 0 ? static_cast<double>(o.MemoryLimit) : machine / 2.0;
    if (limit <= 0.0 || need <= limit)
        return;
    const std::string whose =
        machine > 0 ? "（このコンピューターのメモリー " + Gigabytes(machine) + " の半分）" : "";
    throw EFailure(StrFormat("取り込む範囲のメッシュ点はおよそ %.0f 点で、取り込みにおよそ %s の"
                             "メモリーが要りますが、使えるのは %s までです%s。メッシュ間隔を"
                             "大きくするか、範囲を分けて取り込んでください。",
                             points, Gigabytes(need).c_str(), Gigabytes(limit).c_str(),
                             whose.c_str()));
}

// The boundaries as the data listing and the check name them: layer 2's top elevation onwards.
const char* const kBoundaryNames[] = {"２層標高", "３層標高", "４層標高", "５層標高"};

void SurfaceLines(std::string& out, const char* role, const TSurveySurfaceSummary& s) {
    out += StrFormat("%s: %s", role, ShownFileName(s.Path).c_str());
    if (!s.Surface.empty())
        out += "（面「" + s.Surface + "」）";
    out += StrFormat("  点 %lld、三角形 %lld\n", static_cast<long long>(s.Points),
                     static_cast<long long>(s.Triangles));
    if (!s.Unit.empty())
        out += "  単位: " + s.Unit + " → m\n";
    if (!s.Crs.empty())
        out += "  " + s.Crs + "\n";
    // A file may hold thousands of surfaces: the first few are named.
    for (size_t k = 0; k < s.Unreadable.size() && k < 5; ++k)
        out += "  読めない面" + s.Unreadable[k] + "は使いません。\n";
    if (s.Unreadable.size() > 5)
        out += StrFormat("  ほかに読めない面が %zu 面あります。\n", s.Unreadable.size() - 5);
    if (s.Duplicates > 0)
        out += StrFormat("  位置の重なる点 %lld 点を除きました（うち高さの違うもの %lld 点）。\n",
                         static_cast<long long>(s.Duplicates), static_cast<long long>(s.Conflicts));
    if (s.Conflicts > 0)
        out +=
            StrFormat("  高さの違う重なりはファイルで先の点の高さを使いました"
                      "（例: X %.3f, Y %.3f で %.3f を使い %.3f を除外）。\n",
                      s.FirstConflict.N, s.FirstConflict.E, s.FirstConflictKept, s.FirstConflict.Z);
    if (s.LongEdges > 0)
        out += StrFormat("  最大辺長を超える三角形 %lld を除きました。\n",
                         static_cast<long long>(s.LongEdges));
    if (s.InvisibleFaces > 0)
        out += StrFormat("  非表示の三角形 %lld を除きました。\n",
                         static_cast<long long>(s.InvisibleFaces));
    if (s.RepeatedFaces > 0)
        out += StrFormat("  同じ 3 点を結ぶ三角形の繰り返し %lld を除きました。\n",
                         static_cast<long long>(s.RepeatedFaces));
    if (s.OutsideRings > 0)
        out += StrFormat("  面の境界（外周・穴）の外のメッシュ点 %lld 点は、この面に含めません。\n",
                         static_cast<long long>(s.OutsideRings));
    if (s.Overlaps > 0)
        out += StrFormat("  三角形が重なり合う所のメッシュ点 %lld 点は、ファイルで先の三角形の高さ"
                         "を使いました。\n",
                         static_cast<long long>(s.Overlaps));
    if (s.SkippedRecords > 0)
        out += StrFormat("  読み飛ばしたレコード（点以外、高さのない点）%lld 件。\n",
                         static_cast<long long>(s.SkippedRecords));
    if (s.SkippedHeadings > 0)
        out += StrFormat("  先頭の数値のない見出し行 %lld 行を読み飛ばしました。\n",
                         static_cast<long long>(s.SkippedHeadings));
}

bool ParseDouble(std::string_view s, double& v) {
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(v);
}

// The vertices of a polygon without repeats of the one before (the first one again at the end
// closes it as it is); EFailure naming the file when they do not bound an area.
std::vector<TSurveyPoint> AreaPolygon(const std::vector<TSurveyPoint>& given,
                                      const std::string& path) {
    const std::string what = ShownFileName(path) + " の施工範囲";
    std::vector<TSurveyPoint> ring;
    for (const TSurveyPoint& p : given) {
        if (!std::isfinite(p.N) || !std::isfinite(p.E))
            throw EFailure(what + "に有限の数値でない座標があります。");
        if (ring.empty() || p.N != ring.back().N || p.E != ring.back().E)
            ring.push_back(p);
    }
    while (ring.size() > 1 && ring.back().N == ring.front().N && ring.back().E == ring.front().E)
        ring.pop_back();
    if (ring.size() < 3)
        throw EFailure(what + StrFormat("の頂点は %zu 点しかありません。施工範囲は 3 点以上の"
                                        "頂点を順に並べた閉じた多角形にしてください。",
                                        ring.size()));
    // All on one line (to rounding) bound no area: the farthest vertex from the first and the
    // largest distance of any from the line through the two.
    const TSurveyPoint& a = ring.front();
    size_t far = 0;
    double far2 = 0.0;
    for (size_t k = 1; k < ring.size(); ++k) {
        const double d2 =
            (ring[k].N - a.N) * (ring[k].N - a.N) + (ring[k].E - a.E) * (ring[k].E - a.E);
        if (d2 > far2) {
            far2 = d2;
            far = k;
        }
    }
    const TSurveyPoint& b = ring[far];
    double off = 0.0;
    for (const TSurveyPoint& p : ring)
        off = std::max(off, std::fabs((b.N - a.N) * (p.E - a.E) - (b.E - a.E) * (p.N - a.N)));
    if (!(off > 1e-9 * far2))
        throw EFailure(what + "の頂点は一直線に並んでいて、面積がありません。");
    return ring;
}

} // namespace

std::vector<TSurveyPoint> SurveyAreaRing(const TSurveyFile& File, const TSurveySource& Source,
                                         const std::string& CommonSurface) {
    if (File.Kind != TSurveyFileKind::LandXml)
        return AreaPolygon(File.Surfaces.empty() ? std::vector<TSurveyPoint>()
                                                 : File.Surfaces.front().Points,
                           Source.Path);
    if (!File.Parcels.empty()) {
        const TSurveyBoundaryRing& p = File.Parcels.front();
        if (!p.Fault.empty())
            throw EFailure(
                StrFormat("%s の %lld 行目（区画 Parcel）: ", ShownFileName(Source.Path).c_str(),
                          static_cast<long long>(p.FaultLine)) +
                p.Fault);
        return AreaPolygon(p.Points, Source.Path);
    }
    if (File.Surfaces.empty())
        throw EFailure(ShownFileName(Source.Path) +
                       " に施工範囲（区画 Parcel の CoordGeom か、面の外周の境界 Boundary）が"
                       "ありません。");
    const TSurveySurface& s = PickSurface(File, Source, CommonSurface);
    for (const TSurveyBoundaryRing& r : s.Boundaries)
        if (r.Kind == TSurveyRingKind::Outer)
            return AreaPolygon(r.Points, Source.Path);
    throw EFailure(ShownFileName(Source.Path) + " には区画（Parcel）がなく、面「" + s.Name +
                   "」には外周の境界（Boundary bndType=\"outer\"）がありません。施工範囲に"
                   "できる多角形がありません。");
}

std::string SurveySurfaceFault(const TSurveySurface& Surface) {
    std::string why = Surface.Fault;
    if (why.size() >= 3 && why.compare(why.size() - 3, 3, "。") == 0)
        why.resize(why.size() - 3);
    return "「" + Surface.Name + "」（" + std::to_string(Surface.FaultLine) + " 行目: " + why +
           "）";
}

std::vector<std::string> SurveySurfaceNames(const TSurveyFile& File) {
    std::vector<std::string> names;
    for (const TSurveySurface& s : File.Surfaces)
        names.push_back(File.Kind == TSurveyFileKind::LandXml ? s.Name : std::string());
    return names;
}

std::string SurveyImportSummaryText(const TSurveyImportSummary& m) {
    std::string out;
    if (!m.Crs.empty())
        out += "座標系: " + m.Crs + "\n";
    SurfaceLines(out, "地盤", m.Ground);
    if (m.HasPlan)
        SurfaceLines(out, "計画", m.Plan);
    for (size_t k = 0; k < m.Boundaries.size() && k < 4; ++k)
        SurfaceLines(out, kBoundaryNames[k], m.Boundaries[k].Surface);
    if (m.HasArea) {
        out += StrFormat("施工範囲: %s  頂点 %lld\n", ShownFileName(m.AreaPath).c_str(),
                         static_cast<long long>(m.AreaVertices));
        if (!m.AreaCrs.empty())
            out += "  " + m.AreaCrs + "\n";
    }
    out += StrFormat("メッシュ点: 新規 %lld、更新 %lld、範囲外の既存メッシュ %lld（変更なし）",
                     static_cast<long long>(m.NewMeshes), static_cast<long long>(m.UpdatedMeshes),
                     static_cast<long long>(m.OutsideMeshes));
    if (m.HasPlan)
        out += StrFormat("、計画面の範囲外 %lld", static_cast<long long>(m.PlanNotCovered));
    out += "\n";
    if (m.HasArea && m.OutsideArea > 0)
        out += StrFormat("施工範囲の外で地盤面が覆うメッシュ点 %lld 点は、作りも変えもしません。\n",
                         static_cast<long long>(m.OutsideArea));
    for (size_t k = 0; k < m.Boundaries.size() && k < 4; ++k) {
        const TSurveyBoundarySummary& b = m.Boundaries[k];
        if (b.NotCovered == 0)
            continue;
        out += StrFormat("%sの面の範囲外のメッシュ点 %lld: ", kBoundaryNames[k],
                         static_cast<long long>(b.NotCovered));
        if (b.Unset > 0)
            out += StrFormat("新しい %lld 点は標高なし（データチェックで示されます）",
                             static_cast<long long>(b.Unset));
        if (b.NotCovered > b.Unset)
            out += StrFormat("%s既存の %lld 点は元の値のまま", b.Unset > 0 ? "、" : "",
                             static_cast<long long>(b.NotCovered - b.Unset));
        out += "。\n";
    }
    if (m.NewMeshes + m.UpdatedMeshes > 0)
        out += StrFormat("範囲: X %d～%d、Y %d～%d\n", m.MinX, m.MaxX, m.MinY, m.MaxY);
    for (const std::string& w : m.Warnings)
        out += w + "\n";
    return out;
}

TSurveyImport::TSurveyImport(const TInputData& Data, const TSurveyImportOptions& o,
                             const TSurveyProgress& AllProgress) {
    const TMeshFrame& frame = o.Frame;
    if (!(frame.Span > 0.0) || !std::isfinite(frame.Span))
        throw EFailure("メッシュ間隔は正の数で指定してください。");
    if (!std::isfinite(frame.N0) || !std::isfinite(frame.E0) || !std::isfinite(frame.Angle))
        throw EFailure("原点と回転角は有限の数値で指定してください。");
    if (!(o.MaxEdge >= 0.0) || !std::isfinite(o.MaxEdge))
        throw EFailure("最大辺長は 0 以上の数値で指定してください（0 は制限なし）。");
    if (!o.Layers.empty() && Data.LayerInput() != TLayerInput::Elevation)
        throw EFailure("層の境界標高は、層データを標高で入力する設定のときだけ取り込めます。");
    // A boundary of a layer the project does not have would be neither calculated nor checked.
    const size_t boundaries = static_cast<size_t>(std::clamp(Data.Layer(), 1, 5) - 1);
    if (o.Layers.size() > boundaries)
        throw EFailure(
            boundaries == 0
                ? std::string("このプロジェクトは 1 層なので、層の境界標高は取り込めません。")
                : StrFormat("このプロジェクトは %d 層なので、層の境界標高は %zu 面までです。",
                            Data.Layer(), boundaries));

    // A project keeps one system: another given for it would misplace what it holds.
    // The project's system while the files are read: the one given, else the one the project
    // keeps, else the first a file names.
    TSurveyCrs crs;
    TSurveyGeoreference stored;
    const bool hasStored = DecodeSurveyGeoreference(Data.GetTag(SurveyTagName), stored) &&
                           !stored.Crs.empty() && Data.GetInputMeshCount() > 0;
    if (!o.Crs.empty()) {
        crs = ParseSurveyCrs(o.Crs);
        if (crs.Geographic)
            throw EFailure(SurveyCrsText(crs) +
                           " は緯度経度の座標系です。プロジェクトには平面の座標系（平面直角座標系"
                           " EPSG:6669～6687 など）を指定してください。");
        if (hasStored && stored.Crs != crs.Definition)
            throw EFailure("このプロジェクトの座標系は " +
                           SurveyCrsText(ParseSurveyCrs(stored.Crs)) +
                           " です。別の座標系では取り込めません。");
    } else if (hasStored) {
        crs = ParseSurveyCrs(stored.Crs);
    }
    // The site boundary first: a wrong one is named before any surface is read.
    std::vector<TSurveyPoint> area;
    if (o.HasArea) {
        const TSurveyFile f =
            ReadSurveyAreaFile(o.Area.Path, o.Area.Kind, o.Order, Part(AllProgress, 0.0, 0.07));
        area = SurveyAreaRing(f, o.Area, o.CommonSurface);
        ToProjectCrs(f, {&area}, crs, FSummary.AreaCrs, FSummary.Warnings,
                     Part(AllProgress, 0.07, 0.08));
        FSummary.HasArea = true;
        FSummary.AreaPath = o.Area.Path;
        FSummary.AreaVertices = static_cast<int64_t>(area.size());
    }
    const TSurveyProgress Progress = o.HasArea ? Part(AllProgress, 0.08, 1.0) : AllProgress;

    const int steps = 1 + (o.HasPlan ? 1 : 0) + static_cast<int>(o.Layers.size());
    const double share = 0.9 / steps;
    TSampled ground =
        ReadSurface(o.Ground, o, crs, FSummary.Warnings, Part(Progress, 0.0, share * 0.7));
    // Where the data belong: the project's mesh points in the survey plane, or the origin.
    TPlaneBox site;
    {
        int32_t x0 = INT32_MAX, x1 = INT32_MIN, y0 = INT32_MAX, y1 = INT32_MIN;
        for (const TGridData& g : Data.GridList())
            if (!g.DelFlg) {
                x0 = std::min(x0, g.X);
                x1 = std::max(x1, g.X);
                y0 = std::min(y0, g.Y);
                y1 = std::max(y1, g.Y);
            }
        const double rad = frame.Angle * (3.14159265358979323846 / 180.0);
        const double c = std::cos(rad), sn = std::sin(rad);
        site.Add(frame.N0, frame.E0);
        if (x0 <= x1) {
            site = {};
            for (const double i : {double(x0), double(x1)})
                for (const double j : {double(y0), double(y1)})
                    site.Add(frame.N0 + frame.Span * (i * sn + j * c),
                             frame.E0 + frame.Span * (i * c - j * sn));
        }
    }
    WarnOfPlace(FSummary.Warnings, "地盤", ground, site, frame, o.Ground.Kind);
    std::vector<std::string> surfaces{ground.Surface}; // as picked, for the georeference
    TSurveyGrid grid = SurveyGridBox(ground.Tin, frame);
    CheckMemory(grid, ground.Tin, o);
    FSummary.Ground = ground.Summary;
    FSummary.Ground.Overlaps =
        SampleSurveyTin(ground.Tin, frame, grid, Part(Progress, share * 0.7, share * 0.85),
                        ShownFileName(o.Ground.Path));
    ground.Tin = {};
    FSummary.Ground.OutsideRings =
        ClipSurveyGrid(grid, ground.Rings, frame, Part(Progress, share * 0.85, share * 0.87));
    if (o.HasArea)
        FSummary.OutsideArea =
            ClipSurveyGrid(grid, {TSurveyBoundaryRing{TSurveyRingKind::Outer, area, {}, 0}}, frame,
                           Part(Progress, share * 0.87, share * 0.9));

    // The live points of the project within the block, by place (the last one at a place counts).
    struct TExisting {
        int32_t Y, X, Index;
    };
    std::vector<TExisting> existing;
    int64_t live = 0;
    const std::vector<TGridData>& list = Data.GridList();
    for (size_t i = 0; i < list.size(); ++i) {
        const TGridData& g = list[i];
        if (g.DelFlg)
            continue;
        ++live;
        if (g.X >= grid.I0 && g.X < grid.I0 + grid.NI && g.Y >= grid.J0 && g.Y < grid.J0 + grid.NJ)
            existing.push_back({g.Y, g.X, static_cast<int32_t>(i)});
    }
    std::sort(existing.begin(), existing.end(), [](const TExisting& a, const TExisting& b) {
        return a.Y != b.Y ? a.Y < b.Y : a.X != b.X ? a.X < b.X : a.Index < b.Index;
    });

    // The points the ground covers, in rows of neighbours, with their ground heights.
    const TSurveyProgress collect = Part(Progress, share * 0.9, share);
    FGround.reserve(static_cast<size_t>(
        std::count_if(grid.Z.begin(), grid.Z.end(), [](double z) { return !std::isnan(z); })));
    FUpdates.reserve(existing.size());
    size_t next = 0;
    int64_t looked = 0;
    for (int64_t j = grid.J0; j < grid.J0 + grid.NJ; ++j) {
        const double* row = grid.Z.data() + (j - grid.J0) * grid.NI;
        for (int64_t i = grid.I0; i < grid.I0 + grid.NI; ++i) {
            if ((++looked & (SurveySampleStep - 1)) == 0)
                ReportProgress(collect, static_cast<double>(j - grid.J0) / grid.NJ);
            const double gh = row[i - grid.I0];
            if (std::isnan(gh))
                continue;
            const int32_t x = static_cast<int32_t>(i), y = static_cast<int32_t>(j);
            if (FRuns.empty() || FRuns.back().Y != y || FRuns.back().X0 + FRuns.back().Count != x)
                FRuns.push_back({y, x, 0});
            ++FRuns.back().Count;
            const int64_t at = static_cast<int64_t>(FGround.size());
            FGround.push_back(gh);
            while (next < existing.size() &&
                   (existing[next].Y < y || (existing[next].Y == y && existing[next].X < x)))
                ++next;
            int32_t index = -1;
            for (; next < existing.size() && existing[next].Y == y && existing[next].X == x; ++next)
                index = existing[next].Index;
            if (index >= 0)
                FUpdates.push_back({at, index});
        }
    }
    existing = {};
    if (FGround.empty() && FSummary.OutsideArea > 0)
        throw EFailure(ShownFileName(o.Area.Path) +
                       " の施工範囲の中に、地盤面の覆うメッシュ点が 1 つもありません。施工範囲の"
                       "ファイルと、原点、回転角、座標の順序を確かめてください。");
    if (FGround.empty())
        throw EFailure(ShownFileName(o.Ground.Path) +
                       " の地盤面はメッシュ点を 1 つも覆っていません。原点、回転角、"
                       "メッシュ間隔と座標の順序を確かめてください。");
    FSummary.UpdatedMeshes = static_cast<int64_t>(FUpdates.size());
    FSummary.NewMeshes = static_cast<int64_t>(FGround.size()) - FSummary.UpdatedMeshes;
    FSummary.OutsideMeshes = live - FSummary.UpdatedMeshes;
    FSummary.MinX = FSummary.MinY = INT32_MAX;
    FSummary.MaxX = FSummary.MaxY = INT32_MIN;
    for (const TRun& r : FRuns) {
        FSummary.MinX = std::min(FSummary.MinX, r.X0);
        FSummary.MaxX = std::max(FSummary.MaxX, r.X0 + r.Count - 1);
        FSummary.MinY = std::min(FSummary.MinY, r.Y);
        FSummary.MaxY = std::max(FSummary.MaxY, r.Y);
    }

    // The other surfaces on the ground's block, kept at the ground's points: NaN where one
    // does not cover a point. Counts the points each leaves, and of them the new ones.
    const auto sampleOn = [&](const TSurveySource& src, const char* role, int step,
                              TSurveySurfaceSummary& m, std::vector<double>& z, int64_t& outside,
                              int64_t& outsideNew) {
        const double from = share * step;
        TSampled s =
            ReadSurface(src, o, crs, FSummary.Warnings, Part(Progress, from, from + share * 0.7));
        WarnOfPlace(FSummary.Warnings, role, s, site, frame, src.Kind);
        surfaces.push_back(s.Surface);
        m = s.Summary;
        m.Overlaps = SampleSurveyTin(s.Tin, frame, grid,
                                     Part(Progress, from + share * 0.7, from + share * 0.97),
                                     ShownFileName(src.Path));
        m.OutsideRings =
            ClipSurveyGrid(grid, s.Rings, frame, Part(Progress, from + share * 0.97, from + share));
        z.resize(FGround.size());
        size_t k = 0, update = 0;
        for (const TRun& r : FRuns)
            for (int32_t x = r.X0; x < r.X0 + r.Count; ++x, ++k) {
                if ((k & (SurveySampleStep - 1)) == 0)
                    ReportProgress(Progress, from + share);
                z[k] = grid.At(x, r.Y);
                const bool updated =
                    update < FUpdates.size() && FUpdates[update].first == static_cast<int64_t>(k);
                update += updated ? 1 : 0;
                if (std::isnan(z[k])) {
                    ++outside;
                    outsideNew += updated ? 0 : 1;
                }
            }
    };
    if (o.HasPlan) {
        int64_t outsideNew = 0;
        sampleOn(o.Plan, "計画", 1, FSummary.Plan, FPlan, FSummary.PlanNotCovered, outsideNew);
        FSummary.HasPlan = true;
    }
    FLayers.resize(o.Layers.size());
    FSummary.Boundaries.resize(o.Layers.size());
    for (size_t k = 0; k < o.Layers.size(); ++k) {
        TSurveyBoundarySummary& b = FSummary.Boundaries[k];
        sampleOn(o.Layers[k], kBoundaryNames[std::min<size_t>(k, 3)],
                 1 + (o.HasPlan ? 1 : 0) + static_cast<int>(k), b.Surface, FLayers[k], b.NotCovered,
                 b.Unset);
    }
    grid = {};

    TSurveyGeoreference geo;
    geo.Frame = frame;
    geo.MaxEdge = o.MaxEdge;
    geo.Crs = crs.Definition;
    FSummary.Crs = crs.Empty() ? std::string() : SurveyCrsText(crs);
    size_t picked = 0;
    const auto source = [&](const char* role, const TSurveySource& s) {
        geo.Sources.push_back(
            SurveySourceLine({role, SurveyFileKindName(s.Kind), surfaces[picked++], s.Path}));
    };
    source("ground", o.Ground);
    if (o.HasPlan)
        source("plan", o.Plan);
    for (const TSurveySource& l : o.Layers)
        source("layer", l);
    if (o.HasArea) {
        geo.Sources.push_back(SurveySourceLine(
            {"area", SurveyFileKindName(o.Area.Kind), o.Area.Surface, o.Area.Path}));
        geo.Area = area;
    }
    FGeoreference = EncodeSurveyGeoreference(geo);
    if (AllProgress && !AllProgress(1.0))
        throw ESurveyCancelled{};
}

void TSurveyImport::Apply(TInputData& Data) const {
    // What can fail for memory comes before the first point changes.
    Data.ReserveMeshes(static_cast<size_t>(FSummary.NewMeshes));
    Data.SetTag(SurveyTagName, FGeoreference);
    size_t k = 0, update = 0;
    for (const TRun& r : FRuns)
        for (int32_t x = r.X0; x < r.X0 + r.Count; ++x, ++k) {
            const bool updated =
                update < FUpdates.size() && FUpdates[update].first == static_cast<int64_t>(k);
            TGridData d = Data.GetIndexToData(updated ? FUpdates[update++].second : -1);
            if (!updated)
                d.Index = 0;
            d.X = x;
            d.Y = r.Y;
            d.GH = FGround[k];
            const double fh = FPlan.empty() ? NAN : FPlan[k];
            if (!std::isnan(fh))
                d.FH = fh;
            else if (!updated)
                d.FH = d.GH; // no plan there yet: no work
            // A boundary that does not reach a new point leaves it without an elevation, which
            // the data check names, rather than the standard 0 m that would read as a level.
            for (size_t m = 0; m < FLayers.size(); ++m)
                if (!std::isnan(FLayers[m][k]) || !updated)
                    d.LAYER[m + 1] = FLayers[m][k];
            Data.SetMeshData(d);
        }
}

namespace {

bool NeedsEscape(unsigned char C) {
    return C < 0x20 || C == 0x7F || C == '%';
}

std::string EscapeField(std::string_view Field) {
    std::string out;
    out.reserve(Field.size());
    for (const char ch : Field) {
        const auto c = static_cast<unsigned char>(ch);
        if (NeedsEscape(c))
            out += StrFormat("%%%02X", c);
        else
            out += ch;
    }
    return out;
}

std::string UnescapeField(std::string_view Field) {
    const auto hex = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    std::string out;
    for (size_t i = 0; i < Field.size(); ++i) {
        if (Field[i] == '%' && i + 2 < Field.size() && hex(Field[i + 1]) >= 0 &&
            hex(Field[i + 2]) >= 0) {
            out += static_cast<char>(hex(Field[i + 1]) * 16 + hex(Field[i + 2]));
            i += 2;
        } else {
            out += Field[i];
        }
    }
    return out;
}

std::vector<std::string_view> SplitTabs(std::string_view Line) {
    std::vector<std::string_view> parts;
    size_t at = 0;
    for (;;) {
        const size_t tab = Line.find('\t', at);
        parts.push_back(Line.substr(at, tab == std::string_view::npos ? tab : tab - at));
        if (tab == std::string_view::npos)
            return parts;
        at = tab + 1;
    }
}

} // namespace

std::string SurveySourceLine(const std::vector<std::string>& Fields) {
    std::string line;
    for (size_t i = 0; i < Fields.size(); ++i)
        line += (i ? "\t" : "") + EscapeField(Fields[i]);
    return line;
}

std::vector<std::string> SurveySourceFields(std::string_view Line) {
    std::vector<std::string> fields;
    for (std::string_view part : SplitTabs(Line))
        fields.push_back(UnescapeField(part));
    return fields;
}

std::string EncodeSurveyGeoreference(const TSurveyGeoreference& g) {
    // Version 2 only when a field had to be escaped: other files stay as they always were.
    bool escaped = false;
    for (const std::string& src : g.Sources)
        escaped = escaped || src.find('%') != std::string::npos;
    std::string s = escaped ? "doryou-survey 2\n" : "doryou-survey 1\n";
    s += StrFormat("origin %.17g %.17g\n", g.Frame.N0, g.Frame.E0);
    s += StrFormat("angle %.17g\nspan %.17g\nmax-edge %.17g\n", g.Frame.Angle, g.Frame.Span,
                   g.MaxEdge);
    if (!g.Crs.empty())
        s += "crs " + g.Crs + "\n";
    for (const std::string& src : g.Sources)
        s += "source\t" + src + "\n";
    if (!g.Area.empty()) {
        s += "area";
        for (const TSurveyPoint& p : g.Area)
            s += StrFormat(" %.17g %.17g", p.N, p.E);
        s += "\n";
    }
    return s;
}

bool DecodeSurveyGeoreference(std::string_view t, TSurveyGeoreference& g) {
    TSurveyGeoreference r;
    size_t pos = 0;
    bool first = true, raw = false;
    while (pos < t.size()) {
        const size_t end = std::min(t.find('\n', pos), t.size());
        const std::string_view line = t.substr(pos, end - pos);
        pos = end + 1;
        if (first) {
            if (line != "doryou-survey 1" && line != "doryou-survey 2")
                return false;
            raw = line == "doryou-survey 1";
            first = false;
            continue;
        }
        const size_t sp = line.find_first_of(" \t");
        const std::string_view key = line.substr(0, sp);
        const std::string_view rest = sp == std::string_view::npos ? "" : line.substr(sp + 1);
        if (key == "source") {
            if (raw) {
                // Fields as they were: escaped now, so that a "%" in a name stays itself.
                std::vector<std::string> fields;
                for (std::string_view part : SplitTabs(rest)) {
                    if (fields.size() == 4) // the path is last and may hold tabs
                        fields.back() += "\t" + std::string(part);
                    else
                        fields.emplace_back(part);
                }
                r.Sources.push_back(SurveySourceLine(fields));
            } else {
                r.Sources.emplace_back(rest);
            }
            continue;
        }
        if (key == "crs") {
            r.Crs = std::string(rest);
            continue;
        }
        if (key == "area") {
            // N E pairs, any number of them.
            std::vector<double> v;
            for (size_t at = 0; at < rest.size();) {
                const size_t next = std::min(rest.find(' ', at), rest.size());
                double x;
                if (!ParseDouble(rest.substr(at, next - at), x))
                    return false;
                v.push_back(x);
                at = next + 1;
            }
            if (v.size() % 2 != 0)
                return false;
            r.Area.clear();
            for (size_t k = 0; k < v.size(); k += 2)
                r.Area.push_back({v[k], v[k + 1], 0.0});
            continue;
        }
        const size_t sp2 = rest.find(' ');
        const std::string_view a = rest.substr(0, sp2);
        const std::string_view b = sp2 == std::string_view::npos ? "" : rest.substr(sp2 + 1);
        bool ok = true;
        if (key == "origin")
            ok = ParseDouble(a, r.Frame.N0) && ParseDouble(b, r.Frame.E0);
        else if (key == "angle")
            ok = ParseDouble(a, r.Frame.Angle);
        else if (key == "span")
            ok = ParseDouble(a, r.Frame.Span);
        else if (key == "max-edge")
            ok = ParseDouble(a, r.MaxEdge);
        if (!ok)
            return false;
    }
    if (first)
        return false;
    g = std::move(r);
    return true;
}

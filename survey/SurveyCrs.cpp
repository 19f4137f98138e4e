#include "survey/SurveyCrs.h"

#include "survey/SurveyText.h"

#include "platform/Failure.h"
#include "platform/FileUtil.h"

#include <proj.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>

const TJapanPlaneZone JapanPlaneZones[19] = {
    {1, 6669, "I", "長崎県、鹿児島県の一部"},
    {2, 6670, "II", "福岡県、佐賀県、熊本県、大分県、宮崎県、鹿児島県の一部"},
    {3, 6671, "III", "山口県、島根県、広島県"},
    {4, 6672, "IV", "香川県、愛媛県、徳島県、高知県"},
    {5, 6673, "V", "兵庫県、鳥取県、岡山県"},
    {6, 6674, "VI", "京都府、大阪府、福井県、滋賀県、三重県、奈良県、和歌山県"},
    {7, 6675, "VII", "石川県、富山県、岐阜県、愛知県"},
    {8, 6676, "VIII", "新潟県、長野県、山梨県、静岡県"},
    {9, 6677, "IX",
     "東京都（一部を除く）、福島県、栃木県、茨城県、埼玉県、千葉県、群馬県、神奈川県"},
    {10, 6678, "X", "青森県、秋田県、山形県、岩手県、宮城県"},
    {11, 6679, "XI", "北海道の一部（小樽市、函館市など）"},
    {12, 6680, "XII", "北海道の一部（札幌市、旭川市など）"},
    {13, 6681, "XIII", "北海道の一部（網走市、釧路市など）"},
    {14, 6682, "XIV", "東京都の一部（小笠原村の一部）"},
    {15, 6683, "XV", "沖縄県の一部（沖縄本島など）"},
    {16, 6684, "XVI", "沖縄県の一部（石垣市など）"},
    {17, 6685, "XVII", "沖縄県の一部（大東諸島）"},
    {18, 6686, "XVIII", "東京都の一部（沖ノ鳥島）"},
    {19, 6687, "XIX", "東京都の一部（南鳥島）"},
};

namespace {

// A context of its own for every use: PROJ's objects are not shared between threads, and its
// messages go nowhere (the failure says what went wrong, in Japanese).
struct TContext {
    PJ_CONTEXT* C = proj_context_create();
    TContext() {
        if (!C)
            throw EFailure("座標系の処理（PROJ）を始められません。");
        proj_log_level(C, PJ_LOG_NONE);
    }
    ~TContext() { proj_context_destroy(C); }
    TContext(const TContext&) = delete;
    TContext& operator=(const TContext&) = delete;
    std::string Error() const {
        const int e = proj_context_errno(C);
        const char* s = e ? proj_context_errno_string(C, e) : nullptr;
        return s ? s : "";
    }
};

struct TPjDelete {
    void operator()(PJ* p) const { proj_destroy(p); }
};
using TPj = std::unique_ptr<PJ, TPjDelete>;

bool IsDigits(const std::string& s) {
    return !s.empty() && s.size() <= 9 &&
           std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

// WKT starts with a keyword and a bracket ("PROJCS[", "PROJCRS["); everything else goes to PROJ
// as it takes a user's text (codes, PROJ strings, PROJJSON).
bool LooksLikeWkt(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
        ++i;
    const size_t start = i;
    while (i < s.size() && (std::isalpha(static_cast<unsigned char>(s[i])) || s[i] == '_'))
        ++i;
    return i > start && i < s.size() && (s[i] == '[' || s[i] == '(');
}

std::string Trimmed(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
    if (a == std::string::npos)
        return {};
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

TPj Create(const TContext& c, const std::string& text, std::string& why) {
    PJ* p = nullptr;
    if (LooksLikeWkt(text)) {
        PROJ_STRING_LIST warnings = nullptr, errors = nullptr;
        p = proj_create_from_wkt(c.C, text.c_str(), nullptr, &warnings, &errors);
        if (!p && errors && errors[0])
            why = errors[0];
        proj_string_list_destroy(warnings);
        proj_string_list_destroy(errors);
    } else {
        p = proj_create(c.C, text.c_str());
    }
    if (!p && why.empty())
        why = c.Error();
    return TPj(p);
}

// The horizontal part of a system with heights (a compound system's first part).
TPj Horizontal(const TContext& c, TPj crs) {
    if (crs && proj_get_type(crs.get()) == PJ_TYPE_COMPOUND_CRS)
        return TPj(proj_crs_get_sub_crs(c.C, crs.get(), 0));
    return crs;
}

TPj CreateCrs(const TContext& c, const TSurveyCrs& crs) {
    std::string why;
    TPj p = Horizontal(c, Create(c, crs.Definition, why));
    if (!p)
        throw EFailure("座標系 " + SurveyShortText(crs.Definition, 200) + " が読めません。");
    return p;
}

} // namespace

TSurveyCrs ParseSurveyCrs(const std::string& Given) {
    std::string text = Trimmed(Given);
    if (IsDigits(text))
        text = "EPSG:" + text;
    const std::string shown = SurveyShortText(text, 200);
    if (text.empty())
        throw EFailure("座標系が空です。");
    const TContext c;
    std::string why;
    TPj p = Horizontal(c, Create(c, text, why));
    if (!p)
        throw EFailure("座標系「" + shown + "」を PROJ が知りません" +
                       (why.empty() ? std::string() : "（" + SurveyShortText(why, 200) + "）") +
                       "。");
    TSurveyCrs r;
    switch (proj_get_type(p.get())) {
    case PJ_TYPE_GEOGRAPHIC_2D_CRS:
    case PJ_TYPE_GEOGRAPHIC_3D_CRS:
        r.Geographic = true;
        break;
    case PJ_TYPE_PROJECTED_CRS:
        break;
    default:
        throw EFailure("「" + shown + "」は平面や緯度経度の座標系ではありません。");
    }
    const char* auth = proj_get_id_auth_name(p.get(), 0);
    const char* code = proj_get_id_code(p.get(), 0);
    if (auth && code) {
        r.Definition = std::string(auth) + ":" + code;
    } else {
        const char* const options[] = {"MULTILINE=NO", nullptr};
        const char* wkt = proj_as_wkt(c.C, p.get(), PJ_WKT2_2019, options);
        if (!wkt)
            throw EFailure("座標系「" + shown + "」を書き表せません。");
        r.Definition = wkt;
    }
    const char* name = proj_get_name(p.get());
    r.Name = name ? SurveyShortText(name, 200) : "";
    return r;
}

std::string SurveyCrsText(const TSurveyCrs& Crs) {
    const bool coded = Crs.Definition.size() < 32 && Crs.Definition.find('[') == std::string::npos;
    if (!coded)
        return Crs.Name.empty() ? std::string("（名前のない座標系）") : Crs.Name;
    return Crs.Name.empty() ? Crs.Definition : Crs.Definition + "（" + Crs.Name + "）";
}

std::string LandXmlCrsText(const char* EpsgCode, const char* OgcWkt, const char* ZoneName,
                           const char* Datum) {
    if (EpsgCode && *EpsgCode)
        return IsDigits(EpsgCode) ? std::string("EPSG:") + EpsgCode : std::string(EpsgCode);
    if (OgcWkt && *OgcWkt)
        return OgcWkt;
    // J-LandXML names the plane zone as "9(X,Y)" and the datum apart.
    if (ZoneName) {
        char* end = nullptr;
        const long zone = std::strtol(ZoneName, &end, 10);
        if (end != ZoneName && zone >= 1 && zone <= 19 && std::strncmp(end, "(X,Y)", 5) == 0) {
            const std::string datum = Datum ? Datum : "JGD2011";
            if (datum == "JGD2011")
                return "EPSG:" + std::to_string(6668 + zone);
            if (datum == "JGD2000")
                return "EPSG:" + std::to_string(2442 + zone);
            if (datum == "TD" || datum == "Tokyo" || datum == "TOKYO")
                return "EPSG:" + std::to_string(30160 + zone);
        }
    }
    return {};
}

TSurveyTransform TransformSurveyPoints(std::vector<TSurveyPoint>& Points, const TSurveyCrs& From,
                                       const TSurveyCrs& To, const std::string& File,
                                       const TProgress& Progress) {
    return TransformSurveyPoints(std::vector<std::vector<TSurveyPoint>*>{&Points}, From, To, File,
                                 Progress);
}

TSurveyTransform TransformSurveyPoints(const std::vector<std::vector<TSurveyPoint>*>& Lists,
                                       const TSurveyCrs& From, const TSurveyCrs& To,
                                       const std::string& File, const TProgress& Progress) {
    TSurveyTransform r;
    if (From.Definition == To.Definition)
        return r;
    const TContext c;
    const TPj from = CreateCrs(c, From), to = CreateCrs(c, To);
    TPj op(proj_create_crs_to_crs_from_pj(c.C, from.get(), to.get(), nullptr, nullptr));
    // East (or longitude) first, whatever order the systems' axes are defined in.
    TPj norm(op ? proj_normalize_for_visualization(c.C, op.get()) : nullptr);
    if (!norm)
        throw EFailure(ShownFileName(File) + " の座標を " + SurveyCrsText(From) + " から " +
                       SurveyCrsText(To) + " に変換する方法がありません。");
    constexpr size_t kChunk = 1 << 16;
    std::vector<double> x, y;
    size_t total = 0, done = 0;
    for (const std::vector<TSurveyPoint>* list : Lists)
        total += list->size();
    for (std::vector<TSurveyPoint>* list : Lists) {
        std::vector<TSurveyPoint>& Points = *list;
        for (size_t at = 0; at < Points.size(); at += kChunk) {
            ReportProgress(Progress, static_cast<double>(done + at) / static_cast<double>(total));
            const size_t n = std::min(kChunk, Points.size() - at);
            x.resize(n);
            y.resize(n);
            for (size_t k = 0; k < n; ++k) {
                x[k] = Points[at + k].E;
                y[k] = Points[at + k].N;
            }
            proj_trans_generic(norm.get(), PJ_FWD, x.data(), sizeof(double), n, y.data(),
                               sizeof(double), n, nullptr, 0, 0, nullptr, 0, 0);
            for (size_t k = 0; k < n; ++k) {
                TSurveyPoint& p = Points[at + k];
                if (!std::isfinite(x[k]) || !std::isfinite(y[k]) ||
                    std::fabs(x[k]) > MaxSurveyCoordinate || std::fabs(y[k]) > MaxSurveyCoordinate)
                    throw EFailure(ShownFileName(File) +
                                   StrFormat(" の点（北 %.10g、東 %.10g）は ", p.N, p.E) +
                                   SurveyCrsText(From) + " から " + SurveyCrsText(To) +
                                   " に変換できません。座標系を確かめてください。");
                p.E = x[k];
                p.N = y[k];
            }
        }
        done += Points.size();
    }
    // The operation PROJ chose among those it knows (it may pick by place).
    PJ* used = total == 0 ? nullptr : proj_trans_get_last_used_operation(norm.get());
    const TPj last(used);
    const PJ* shown = last ? last.get() : op.get();
    const char* name = proj_get_name(shown);
    r.Operation = name ? SurveyShortText(name, 200) : "";
    r.Ballpark = proj_coordoperation_has_ballpark_transformation(c.C, shown) == 1;
    return r;
}

// LandXML 1.2 / J-LandXML through expat, as a stream: the TIN surfaces (points, faces and
// boundaries), the CgPoints and the outlines of the parcels. Elements are matched by local name, so
// a namespace prefix does not matter. A document type declaration is refused outright: LandXML
// needs none, and without one no entity can be declared, so neither entity expansion nor external
// entities can happen. Nesting, markup and names have bounds far beyond any real file, so that a
// hostile file costs neither memory nor time out of proportion, and no message echoes megabytes
// back.

#include "survey/SurveyCrs.h"
#include "survey/SurveyReader.h"
#include "survey/SurveyText.h"

#include "platform/CodePage.h"
#include "platform/Failure.h"
#include "platform/FileUtil.h"

#include <expat.h>
#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <strings.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

constexpr size_t kMaxText = 4096;       // the text of one P, F or CgPoint
constexpr int kMaxDepth = 256;          // elements open at once (LandXML needs about 8)
constexpr size_t kMaxMarkup = 16 << 20; // one tag, comment or instruction, attributes and all
constexpr size_t kMaxName = 256;        // bytes of a surface name kept
constexpr size_t kMaxId = 256;          // bytes of a point id

enum class TElem {
    Other,
    Units,
    Metric,
    Imperial,
    CoordinateSystem,
    Surface,
    Definition,
    Pnts,
    P,
    Faces,
    F,
    CgPoints,
    CgPoint,
    Boundary,
    PntList2D,
    PntList3D,
    Parcel,
    CoordGeom,
    Start,
    End
};

TElem ElemOf(const char* name) {
    if (const char* colon = std::strrchr(name, ':'))
        name = colon + 1;
    static const struct {
        const char* Name;
        TElem Elem;
    } names[] = {{"Units", TElem::Units},
                 {"Metric", TElem::Metric},
                 {"Imperial", TElem::Imperial},
                 {"CoordinateSystem", TElem::CoordinateSystem},
                 {"Surface", TElem::Surface},
                 {"Definition", TElem::Definition},
                 {"Pnts", TElem::Pnts},
                 {"P", TElem::P},
                 {"Faces", TElem::Faces},
                 {"F", TElem::F},
                 {"CgPoints", TElem::CgPoints},
                 {"CgPoint", TElem::CgPoint},
                 {"Boundary", TElem::Boundary},
                 {"PntList2D", TElem::PntList2D},
                 {"PntList3D", TElem::PntList3D},
                 {"Parcel", TElem::Parcel},
                 {"CoordGeom", TElem::CoordGeom},
                 {"Start", TElem::Start},
                 {"End", TElem::End}};
    for (const auto& n : names)
        if (std::strcmp(name, n.Name) == 0)
            return n.Elem;
    return TElem::Other;
}

const char* Attr(const char** atts, const char* name) {
    for (int i = 0; atts[i]; i += 2)
        if (std::strcmp(atts[i], name) == 0)
            return atts[i + 1];
    return nullptr;
}

// The lengths of LandXML's linearUnit, as the ratio to a metre (num / den, so that a length
// given in whole units of a foot-based measure comes out exact), and how the summary names it.
struct TLinearUnit {
    const char* Name;
    double Num, Den;
    const char* Shown; // "" for the metre
};
const TLinearUnit kLinearUnits[] = {
    {"meter", 1, 1, ""},
    {"millimeter", 1, 1000, "mm"},
    {"centimeter", 1, 100, "cm"},
    {"kilometer", 1000, 1, "km"},
    {"foot", 3048, 10000, "フィート"},
    {"USSurveyFoot", 1200, 3937, "米国測量フィート"},
    {"inch", 254, 10000, "インチ"},
    {"mile", 1609344, 1000, "マイル"},
};

const TLinearUnit* FindLinearUnit(const char* name) {
    for (const TLinearUnit& u : kLinearUnits)
        if (strcasecmp(u.Name, name) == 0)
            return &u;
    return nullptr;
}

// The Japanese code pages expat does not know, as its multi-byte maps: a table of the
// characters each byte sequence stands for, built once from iconv. Code page 932 goes through
// the conversion the project files use, so that its vendor characters (①, ㈱) read too.
struct TMultiByteCode {
    int Map[256];                // expat's: the character, -1 invalid, -n the start of n bytes
    std::vector<int32_t> Double; // lead·256 + trail: the character or -1
    std::vector<int32_t> Triple; // EUC-JP's 0x8F + two bytes
};

// The one character a UTF-8 text holds, or -1.
int32_t OnlyCharacter(const std::string& u) {
    const auto c = [&](size_t i) { return static_cast<unsigned char>(u[i]); };
    if (u.size() == 1 && c(0) < 0x80)
        return c(0);
    if (u.size() == 2 && (c(0) & 0xE0) == 0xC0)
        return (c(0) & 0x1F) << 6 | (c(1) & 0x3F);
    if (u.size() == 3 && (c(0) & 0xF0) == 0xE0)
        return (c(0) & 0x0F) << 12 | (c(1) & 0x3F) << 6 | (c(2) & 0x3F);
    if (u.size() == 4 && (c(0) & 0xF8) == 0xF0)
        return (c(0) & 0x07) << 18 | (c(1) & 0x3F) << 12 | (c(2) & 0x3F) << 6 | (c(3) & 0x3F);
    return -1;
}

// A byte sequence's character through a conversion that writes '?' for what it cannot read.
int32_t CharacterOf(const std::function<std::string(std::string_view)>& toUtf8,
                    std::string_view bytes) {
    const int32_t c = OnlyCharacter(toUtf8(bytes));
    return c == '?' || c < 0x20 ? -1 : c;
}

const TMultiByteCode& Cp932Code() {
    static const TMultiByteCode code = [] {
        TMultiByteCode m;
        m.Double.assign(1 << 16, -1);
        for (int b = 0; b < 256; ++b) {
            const char one[1] = {static_cast<char>(b)};
            m.Map[b] = b < 0x80 ? b
                       : IsCp932LeadByte(static_cast<unsigned char>(b))
                           ? -2
                           : CharacterOf(Cp932ToUtf8, {one, 1});
            if (m.Map[b] != -2)
                continue;
            for (int t = 0x40; t <= 0xFC; ++t) {
                const char two[2] = {static_cast<char>(b), static_cast<char>(t)};
                m.Double[static_cast<size_t>(b << 8 | t)] = CharacterOf(Cp932ToUtf8, {two, 2});
            }
        }
        return m;
    }();
    return code;
}

// EUC-JP's table by iconv (the library's conversion has only code page 932): two bytes of
// JIS X 0208 or a half-width kana after 0x8E, three of JIS X 0212 after 0x8F.
const TMultiByteCode& EucJpCode() {
    static const TMultiByteCode code = [] {
        TMultiByteCode m;
        m.Double.assign(1 << 16, -1);
        m.Triple.assign(1 << 16, -1);
        for (int b = 0; b < 256; ++b)
            m.Map[b] = b < 0x80                                ? b
                       : b == 0x8E || (b >= 0xA1 && b <= 0xFE) ? -2
                       : b == 0x8F                             ? -3
                                                               : -1;
        const iconv_t cd = iconv_open("UTF-8", "EUC-JP");
        if (cd == reinterpret_cast<iconv_t>(-1))
            return m; // without it every sequence is refused, and the file with it
        const auto toUtf8 = [cd](std::string_view in) {
            char out[16];
            char* from = const_cast<char*>(in.data());
            char* to = out;
            size_t left = in.size(), room = sizeof out;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            if (iconv(cd, &from, &left, &to, &room) == static_cast<size_t>(-1) || left > 0)
                return std::string("?");
            return std::string(out, sizeof out - room);
        };
        for (int t = 0xA1; t <= 0xDF; ++t) {
            const char two[2] = {'\x8E', static_cast<char>(t)};
            m.Double[static_cast<size_t>(0x8E << 8 | t)] = CharacterOf(toUtf8, {two, 2});
        }
        for (int l = 0xA1; l <= 0xFE; ++l)
            for (int t = 0xA1; t <= 0xFE; ++t) {
                const char three[3] = {'\x8F', static_cast<char>(l), static_cast<char>(t)};
                const auto at = static_cast<size_t>(l << 8 | t);
                m.Double[at] = CharacterOf(toUtf8, {three + 1, 2});
                m.Triple[at] = CharacterOf(toUtf8, {three, 3});
            }
        iconv_close(cd);
        return m;
    }();
    return code;
}

int XMLCALL MultiByteCharacter(void* data, const char* s) {
    const auto& m = *static_cast<const TMultiByteCode*>(data);
    const auto b = [&](int i) { return static_cast<size_t>(static_cast<unsigned char>(s[i])); };
    if (m.Map[b(0)] == -3)
        return m.Triple[b(1) << 8 | b(2)];
    return m.Double[b(0) << 8 | b(1)];
}

// The code for an encoding's name in an XML declaration, as it is commonly spelt.
const TMultiByteCode* JapaneseCode(const char* name) {
    std::string key;
    for (const char* c = name; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c)))
            key += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    for (const char* n : {"SHIFTJIS", "SJIS", "XSJIS", "MSKANJI", "CSSHIFTJIS", "WINDOWS31J",
                          "CSWINDOWS31J", "CP932", "MS932", "IBM943", "XMSCP932"})
        if (key == n)
            return &Cp932Code();
    for (const char* n : {"EUCJP", "XEUCJP", "EUCJPMS", "CSEUCPKDFMTJAPANESE"})
        if (key == n)
            return &EucJpCode();
    return nullptr;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Whitespace-separated tokens of an element's text.
size_t Tokens(std::string_view s, std::string_view* out, size_t max) {
    size_t n = 0, i = 0;
    while (i < s.size()) {
        while (i < s.size() && IsSpace(s[i]))
            ++i;
        const size_t start = i;
        while (i < s.size() && !IsSpace(s[i]))
            ++i;
        if (i > start) {
            if (n == max)
                return max + 1;
            out[n++] = s.substr(start, i - start);
        }
    }
    return n;
}

class TLandXmlReader {
public:
    TLandXmlReader(const std::string& Path) : FPath(Path) {
        FParser = XML_ParserCreate(nullptr);
        if (!FParser)
            throw std::bad_alloc();
        XML_SetUserData(FParser, this);
        XML_SetElementHandler(FParser, &Start, &End);
        XML_SetCharacterDataHandler(FParser, &Text);
        XML_SetStartDoctypeDeclHandler(FParser, &Doctype);
        XML_SetEntityDeclHandler(FParser, &EntityDecl);
        XML_SetExternalEntityRefHandler(FParser, &ExternalEntity);
        XML_SetParamEntityParsing(FParser, XML_PARAM_ENTITY_PARSING_NEVER);
        XML_SetUnknownEncodingHandler(FParser, &UnknownEncoding, this);
        FFile.Path = Path;
        FFile.Kind = TSurveyFileKind::LandXml;
    }
    ~TLandXmlReader() { XML_ParserFree(FParser); }
    TLandXmlReader(const TLandXmlReader&) = delete;
    TLandXmlReader& operator=(const TLandXmlReader&) = delete;

    void Feed(const char* data, size_t size, bool last) {
        while (size > 0 || last) {
            // Chunks as a file is read, so that bytes in memory meet the same bounds.
            const int n = static_cast<int>(std::min<size_t>(size, 1 << 20));
            if (XML_Parse(FParser, data, n, last && static_cast<size_t>(n) == size) ==
                XML_STATUS_ERROR)
                Raise();
            data += n;
            size -= static_cast<size_t>(n);
            FFed += static_cast<uint64_t>(n);
            // Expat keeps an unfinished tag whole and scans it again with every chunk: one
            // without end would cost memory and time without bound.
            const XML_Index at = XML_GetCurrentByteIndex(FParser);
            if (at >= 0 && FFed - static_cast<uint64_t>(at) > kMaxMarkup)
                throw EFailure(
                    StrFormat("%s の %lld 行目: ", ShownFileName(FPath).c_str(),
                              static_cast<long long>(XML_GetCurrentLineNumber(FParser))) +
                    StrFormat("タグかコメントが長すぎます（%zu MB を超えています）。",
                              kMaxMarkup >> 20));
            if (size == 0)
                break;
        }
    }

    TSurveyFile Finish() {
        if (!FCg.Points.empty()) {
            FCg.Name = "CgPoints";
            FFile.Surfaces.push_back(std::move(FCg));
        }
        // Surfaces that cannot be used are named when one is asked for; a file of nothing else
        // is refused at once.
        if (!FFile.Surfaces.empty() &&
            std::all_of(FFile.Surfaces.begin(), FFile.Surfaces.end(),
                        [](const TSurveySurface& s) { return !s.Fault.empty(); }))
            throw EFailure(StrFormat("%s の %lld 行目: ", ShownFileName(FPath).c_str(),
                                     static_cast<long long>(FFile.Surfaces[0].FaultLine)) +
                           FFile.Surfaces[0].Fault);
        ToMetres();
        // A surface is chosen by its name: a repeated name gets its place among its namesakes.
        std::unordered_set<std::string> seen;
        std::unordered_map<std::string, int64_t> next; // the number a name's next repeat tries
        for (TSurveySurface& s : FFile.Surfaces) {
            if (seen.insert(s.Name).second)
                continue;
            int64_t& k = next.try_emplace(s.Name, 2).first->second;
            std::string name;
            do
                name = s.Name + " (" + std::to_string(k++) + ")";
            while (!seen.insert(name).second);
            s.Name = std::move(name);
        }
        return std::move(FFile);
    }

private:
    // Every length in metres, whichever unit the file declared (a declaration may in principle
    // follow the data, so this waits for the end).
    void ToMetres() {
        if (!FUnit || FUnit->Num == FUnit->Den)
            return;
        FFile.Unit = FUnit->Shown;
        const double num = FUnit->Num, den = FUnit->Den;
        // A named system has units of its own for north and east (its transformation
        // converts them); the heights are in the file's unit.
        const bool plane = FFile.Crs.empty();
        const auto convert = [&](std::vector<TSurveyPoint>& points) {
            for (TSurveyPoint& p : points)
                for (double* v : {&p.N, &p.E, &p.Z}) {
                    if (!plane && v != &p.Z)
                        continue;
                    *v = *v * num / den;
                    if (std::fabs(*v) > MaxSurveyCoordinate)
                        throw EFailure(ShownFileName(FPath) +
                                       StrFormat(" の座標が m にして大きすぎます（%.0f m）。", *v));
                }
        };
        for (TSurveySurface& s : FFile.Surfaces) {
            convert(s.Points);
            for (TSurveyBoundaryRing& r : s.Boundaries)
                convert(r.Points);
        }
        for (TSurveyBoundaryRing& r : FFile.Parcels)
            convert(r.Points);
    }

    [[noreturn]] void Raise() {
        const long long line = static_cast<long long>(XML_GetCurrentLineNumber(FParser));
        const std::string what = FError.empty()
                                     ? StrFormat("XML として正しくありません（%s）。",
                                                 XML_ErrorString(XML_GetErrorCode(FParser)))
                                     : FError;
        throw EFailure(StrFormat("%s の %lld 行目: ", ShownFileName(FPath).c_str(), line) + what);
    }
    void Stop(const std::string& what) {
        if (FError.empty())
            FError = what;
        XML_StopParser(FParser, XML_FALSE);
    }
    // A fault within a surface leaves that surface out (it is kept, empty, by name and reason,
    // so that a file whose other surfaces are sound can still be used); anywhere else it ends
    // the reading.
    void Fail(const std::string& what) {
        if (!FSurface)
            return Stop(what);
        if (!FSurface->Fault.empty())
            return;
        FSurface->Fault = what;
        FSurface->FaultLine = static_cast<int64_t>(XML_GetCurrentLineNumber(FParser));
        FSurface->Points = {};
        FSurface->Triangles = {};
        FSurface->Boundaries = {};
    }
    // A parcel's fault leaves that parcel out: it matters only where it is used as the area.
    void ParcelFail(const std::string& what) {
        if (!FParcel || !FParcel->Fault.empty())
            return;
        FParcel->Fault = what;
        FParcel->FaultLine = static_cast<int64_t>(XML_GetCurrentLineNumber(FParser));
        FParcel->Points = {};
    }
    bool ParcelBroken() const { return !FParcel || !FParcel->Fault.empty(); }

    // The numbers of a boundary's point list as its text arrives: a list may be far longer
    // than any other element, so only the token cut at a chunk's end is held. Last: the list
    // has ended.
    void ListNumbers(bool last) {
        size_t i = 0, keep = FText.size();
        while (!Broken()) {
            while (i < FText.size() && IsSpace(FText[i]))
                ++i;
            const size_t start = i;
            while (i < FText.size() && !IsSpace(FText[i]))
                ++i;
            if (i == start)
                break;
            if (i == FText.size() && !last) {
                keep = start; // may go on in the next chunk
                break;
            }
            const std::string_view t(FText.data() + start, i - start);
            double v = 0.0;
            const TSurveyNumber r = ParseSurveyNumber(t, true, v);
            if (r != TSurveyNumber::Ok || !std::isfinite(v) || std::fabs(v) > MaxSurveyCoordinate)
                Fail("境界（Boundary）の座標が" +
                     std::string(r == TSurveyNumber::WideDigits  ? "全角の数字です（"
                                 : r == TSurveyNumber::NotNumber ? "数値ではありません（"
                                                                 : "大きすぎます（") +
                     Quote(t) + "）。");
            else
                FNumbers.push_back(v);
        }
        if (Broken()) {
            FText.clear();
            FNumbers = {};
            return;
        }
        FText.erase(0, keep);
        if (FText.size() > kMaxText)
            Fail("境界（Boundary）の座標の数値が長すぎます。");
    }
    bool Broken() const { return FSurface && !FSurface->Fault.empty(); }

    std::string Quote(std::string_view s) const { return "「" + SurveyShortText(s, 40) + "」"; }

    bool ParseCoords(std::string_view text, double* v, size_t& n, const char* what,
                     void (TLandXmlReader::*fault)(const std::string&)) {
        std::string_view t[4];
        n = Tokens(text, t, 3);
        if (n > 3) {
            (this->*fault)(
                StrFormat("%s の座標が 4 つ以上あります（北 東 標高の 3 つです）。", what));
            return false;
        }
        for (size_t i = 0; i < n; ++i) {
            const TSurveyNumber r = ParseSurveyNumber(t[i], true, v[i]);
            if (r != TSurveyNumber::Ok) {
                (this->*fault)(
                    std::string(what) + " の座標が" +
                    (r == TSurveyNumber::WideDigits   ? "全角の数字です（"
                     : r == TSurveyNumber::OutOfRange ? "大きすぎます（"
                                                      : "数値ではありません（") +
                    Quote(t[i]) +
                    (r == TSurveyNumber::WideDigits ? "）。半角で書いてください。" : "）。"));
                return false;
            }
            if (!std::isfinite(v[i])) {
                (this->*fault)(std::string(what) + " の座標が有限の数値ではありません（" +
                               Quote(t[i]) + "）。");
                return false;
            }
            if (std::fabs(v[i]) > MaxSurveyCoordinate) {
                (this->*fault)(std::string(what) + " の座標が大きすぎます（" + Quote(t[i]) +
                               "）。");
                return false;
            }
        }
        return true;
    }

    int32_t* FindId(std::string_view id) {
        int64_t k;
        const auto r = std::from_chars(id.data(), id.data() + id.size(), k);
        if (r.ec == std::errc() && r.ptr == id.data() + id.size()) {
            const auto it = FIntIds.find(k);
            return it == FIntIds.end() ? nullptr : &it->second;
        }
        const auto it = FStrIds.find(std::string(id));
        return it == FStrIds.end() ? nullptr : &it->second;
    }
    bool AddId(std::string_view id, int32_t index) {
        int64_t k;
        const auto r = std::from_chars(id.data(), id.data() + id.size(), k);
        if (r.ec == std::errc() && r.ptr == id.data() + id.size())
            return FIntIds.emplace(k, index).second;
        return FStrIds.emplace(std::string(id), index).second;
    }

    void OnStart(const char* name, const char** atts) {
        if (++FDepth > kMaxDepth)
            return Stop(StrFormat("要素の入れ子が深すぎます（%d 段までです）。", kMaxDepth));
        const TElem e = ElemOf(name);
        FText.clear();
        FCollect = false;
        switch (e) {
        case TElem::Units:
            FInUnits = true;
            break;
        case TElem::Metric:
        case TElem::Imperial: {
            const char* u = Attr(atts, "linearUnit");
            if (!FInUnits || !u || FUnit)
                break;
            FUnit = FindLinearUnit(u);
            if (!FUnit)
                return Stop("長さの単位 " + Quote(u) +
                            " は読めません（meter、millimeter、centimeter、kilometer、foot、"
                            "USSurveyFoot、inch、mile が読めます）。");
            break;
        }
        case TElem::CoordinateSystem:
            if (FFile.Crs.empty())
                FFile.Crs =
                    SurveyShortText(LandXmlCrsText(Attr(atts, "epsgCode"), Attr(atts, "ogcWktCode"),
                                                   Attr(atts, "horizontalCoordinateSystemName"),
                                                   Attr(atts, "horizontalDatum")),
                                    kMaxMarkup);
            break;
        case TElem::Surface: {
            FSurface = std::make_unique<TSurveySurface>();
            const char* n = Attr(atts, "name");
            FSurface->Name = n ? SurveyShortText(n, kMaxName)
                               : StrFormat("Surface %zu", FFile.Surfaces.size() + 1);
            FIntIds.clear();
            FStrIds.clear();
            break;
        }
        case TElem::Definition: {
            const char* t = Attr(atts, "surfType");
            FInTin = FSurface && t && (std::strcmp(t, "TIN") == 0 || std::strcmp(t, "tin") == 0);
            if (FInTin)
                FSurface->IsTin = true;
            break;
        }
        case TElem::P:
            if (FInTin && !Broken()) {
                const char* id = Attr(atts, "id");
                if (!id || !*id)
                    return Fail("点（P）に id がありません。");
                if (std::strlen(id) > kMaxId)
                    return Fail(
                        StrFormat("点（P）の id が長すぎます（%zu バイトまでです）。", kMaxId));
                FId = id;
                FCollect = true;
            }
            break;
        case TElem::F:
            if (FInTin && !Broken()) {
                const char* inv = Attr(atts, "i");
                if (inv && std::strcmp(inv, "1") == 0)
                    ++FSurface->SkippedFaces;
                else
                    FCollect = true;
            }
            break;
        case TElem::CgPoint:
            FCollect = true;
            break;
        case TElem::Boundary:
            // Anywhere inside the surface (LandXML 1.2 puts them in its SourceData); other kinds
            // of boundary say nothing about where the surface exists.
            FRing.reset();
            if (FSurface && !Broken()) {
                const char* t = Attr(atts, "bndType");
                const std::string kind = t ? t : "";
                if (strcasecmp(kind.c_str(), "outer") == 0)
                    FRing = std::make_unique<TSurveyBoundaryRing>();
                else if (strcasecmp(kind.c_str(), "void") == 0)
                    FRing = std::make_unique<TSurveyBoundaryRing>(
                        TSurveyBoundaryRing{TSurveyRingKind::Void, {}, {}, 0});
                else if (strcasecmp(kind.c_str(), "island") == 0)
                    FRing = std::make_unique<TSurveyBoundaryRing>(
                        TSurveyBoundaryRing{TSurveyRingKind::Island, {}, {}, 0});
            }
            break;
        case TElem::PntList2D:
        case TElem::PntList3D:
            if (FRing && !Broken()) {
                FList = e == TElem::PntList2D ? 2 : 3;
                FNumbers.clear();
            }
            break;
        case TElem::Parcel:
            ++FInParcel;
            break;
        case TElem::CoordGeom:
            if (FInParcel > 0 && !FSurface && !FParcel) {
                FParcel = std::make_unique<TSurveyBoundaryRing>();
                FParcelEnd.reset();
            }
            break;
        case TElem::Start:
        case TElem::End:
            if (FParcel && !ParcelBroken())
                FCollect = true;
            break;
        default:
            break;
        }
    }

    void OnEnd(const char* name) {
        --FDepth;
        const TElem e = ElemOf(name);
        const bool collected = FCollect;
        FCollect = false;
        switch (e) {
        case TElem::Units:
            FInUnits = false;
            break;
        case TElem::Surface:
            if (FSurface && FSurface->IsTin)
                FFile.Surfaces.push_back(std::move(*FSurface));
            FSurface.reset();
            FInTin = false;
            break;
        case TElem::Definition:
            FInTin = false;
            break;
        case TElem::P: {
            if (!collected)
                break;
            double v[3];
            size_t n;
            if (!ParseCoords(FText, v, n, "点（P）", &TLandXmlReader::Fail))
                return;
            if (n != 3)
                return Fail("点（P）には北 東 標高の 3 つの値が必要です。");
            if (FSurface->Points.size() >= INT32_MAX)
                return Fail("点の数が多すぎます。");
            const auto index = static_cast<int32_t>(FSurface->Points.size());
            if (!AddId(FId, index))
                return Fail("点の id " + Quote(FId) + " が 2 度使われています。");
            FSurface->Points.push_back({v[0], v[1], v[2]});
            break;
        }
        case TElem::F: {
            if (!collected)
                break;
            std::string_view t[4];
            if (Tokens(FText, t, 3) != 3)
                return Fail("面（F）には 3 つの点の id が必要です。");
            std::array<int32_t, 3> f;
            for (int i = 0; i < 3; ++i) {
                const int32_t* at = FindId(t[i]);
                if (!at)
                    return Fail("面（F）が存在しない点 " + Quote(t[i]) + " を指しています。");
                f[static_cast<size_t>(i)] = *at;
            }
            FSurface->Triangles.push_back(f);
            break;
        }
        case TElem::CgPoint: {
            double v[3];
            size_t n;
            if (!ParseCoords(FText, v, n, "CgPoint", &TLandXmlReader::Stop))
                return;
            if (n == 3)
                FCg.Points.push_back({v[0], v[1], v[2]});
            else
                ++FFile.SkippedRecords; // a point in plan only
            break;
        }
        case TElem::PntList2D:
        case TElem::PntList3D: {
            if (FList == 0)
                break;
            const size_t dims = static_cast<size_t>(FList);
            FList = 0;
            ListNumbers(true);
            if (Broken() || !FRing)
                break;
            if (FNumbers.size() % dims != 0)
                return Fail(StrFormat("境界（Boundary）の座標の数が %zu の倍数ではありません"
                                      "（北 東%s の組です）。",
                                      dims, dims == 3 ? " 標高" : ""));
            for (size_t k = 0; k + dims <= FNumbers.size(); k += dims)
                FRing->Points.push_back(
                    {FNumbers[k], FNumbers[k + 1], dims == 3 ? FNumbers[k + 2] : 0.0});
            FNumbers = {};
            break;
        }
        case TElem::Boundary:
            if (FRing && FSurface && !Broken())
                FSurface->Boundaries.push_back(std::move(*FRing));
            FRing.reset();
            break;
        case TElem::Start:
        case TElem::End: {
            if (!collected || ParcelBroken())
                break;
            double v[3];
            size_t n;
            const char* what = e == TElem::Start ? "区画の始点（Start）" : "区画の終点（End）";
            if (!ParseCoords(FText, v, n, what, &TLandXmlReader::ParcelFail))
                break;
            if (n < 2) {
                ParcelFail(std::string(what) + "に北 東の座標がありません。");
                break;
            }
            // Each element of the outline (a line, a curve by its chord) from its start; the
            // last one's end closes the ring where it is not the first start.
            const TSurveyPoint p{v[0], v[1], n == 3 ? v[2] : 0.0};
            if (e == TElem::Start)
                FParcel->Points.push_back(p);
            else
                FParcelEnd = std::make_unique<TSurveyPoint>(p);
            break;
        }
        case TElem::CoordGeom:
            if (FParcel) {
                if (!ParcelBroken() && FParcelEnd && !FParcel->Points.empty() &&
                    (FParcelEnd->N != FParcel->Points.front().N ||
                     FParcelEnd->E != FParcel->Points.front().E))
                    FParcel->Points.push_back(*FParcelEnd);
                if (!FParcel->Fault.empty() || !FParcel->Points.empty())
                    FFile.Parcels.push_back(std::move(*FParcel));
                FParcel.reset();
                FParcelEnd.reset();
            }
            break;
        case TElem::Parcel:
            FInParcel = std::max(FInParcel - 1, 0);
            break;
        default:
            break;
        }
        FText.clear();
    }

    void OnText(const char* s, int len) {
        if (FList > 0) {
            FText.append(s, static_cast<size_t>(len));
            return ListNumbers(false);
        }
        if (!FCollect)
            return;
        if (FText.size() + static_cast<size_t>(len) > kMaxText)
            return Stop("要素の内容が長すぎます。");
        FText.append(s, static_cast<size_t>(len));
    }

    static void XMLCALL Start(void* u, const char* name, const char** atts) {
        static_cast<TLandXmlReader*>(u)->OnStart(name, atts);
    }
    static void XMLCALL End(void* u, const char* name) {
        static_cast<TLandXmlReader*>(u)->OnEnd(name);
    }
    static void XMLCALL Text(void* u, const char* s, int len) {
        static_cast<TLandXmlReader*>(u)->OnText(s, len);
    }
    static void XMLCALL Doctype(void* u, const char*, const char*, const char*, int) {
        static_cast<TLandXmlReader*>(u)->Stop(
            "文書型宣言（DOCTYPE）を含む XML は、安全のため読み込みません。");
    }
    static void XMLCALL EntityDecl(void* u, const char*, int, const char*, int, const char*,
                                   const char*, const char*, const char*) {
        static_cast<TLandXmlReader*>(u)->Stop("実体宣言を含む XML は、安全のため読み込みません。");
    }
    static int XMLCALL UnknownEncoding(void* u, const XML_Char* name, XML_Encoding* info) {
        const TMultiByteCode* code = JapaneseCode(name);
        if (!code) {
            auto* r = static_cast<TLandXmlReader*>(u);
            if (r->FError.empty())
                r->FError = "文字コード " + r->Quote(name) +
                            " の XML は読めません（読めるのは UTF-8、UTF-16、Shift_JIS、EUC-JP "
                            "です）。UTF-8 で保存し直してください。";
            return XML_STATUS_ERROR;
        }
        std::copy(std::begin(code->Map), std::end(code->Map), info->map);
        info->data = const_cast<TMultiByteCode*>(code);
        info->convert = &MultiByteCharacter;
        info->release = nullptr;
        return XML_STATUS_OK;
    }
    static int XMLCALL ExternalEntity(XML_Parser, const char*, const char*, const char*,
                                      const char*) {
        return XML_STATUS_ERROR;
    }

    std::string FPath;
    XML_Parser FParser;
    TSurveyFile FFile;
    std::unique_ptr<TSurveySurface> FSurface;
    TSurveySurface FCg;
    std::unordered_map<int64_t, int32_t> FIntIds;
    std::unordered_map<std::string, int32_t> FStrIds;
    std::string FText;
    std::string FId;
    std::string FError;
    uint64_t FFed = 0; // bytes given to the parser
    int FDepth = 0;    // elements open
    bool FInTin = false;
    bool FCollect = false;
    bool FInUnits = false;
    std::unique_ptr<TSurveyBoundaryRing> FRing;   // the surface's boundary being read
    int FList = 0;                                // in a boundary's PntList2D (2) or PntList3D (3)
    std::vector<double> FNumbers;                 // ... its numbers so far
    int FInParcel = 0;                            // Parcel elements open (a parcel may hold others)
    std::unique_ptr<TSurveyBoundaryRing> FParcel; // the parcel's CoordGeom being read
    std::unique_ptr<TSurveyPoint> FParcelEnd;     // ... and the last End in it
    const TLinearUnit* FUnit = nullptr;           // the file's first linearUnit (none: metres)
};

} // namespace

TSurveyFile ReadLandXmlBytes(std::string_view Bytes, const std::string& Path) {
    TLandXmlReader r(Path);
    r.Feed(Bytes.data(), Bytes.size(), true);
    return r.Finish();
}

TSurveyFile ReadLandXmlFile(const std::string& Path, const TSurveyProgress& Progress) {
    TFileReader in(Path);
    TLandXmlReader r(Path);
    std::vector<char> buf(1 << 20);
    uint64_t done = 0;
    for (;;) {
        const size_t n = in.Read(buf.data(), buf.size());
        done += n;
        r.Feed(buf.data(), n, n == 0);
        if (n == 0)
            break;
        if (Progress && in.Size() > 0 &&
            !Progress(static_cast<double>(done) / static_cast<double>(in.Size())))
            throw ESurveyCancelled{};
    }
    return r.Finish();
}

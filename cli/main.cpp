// doryou-cli: the project model, the calculation and the reports without a window, for scripts
// and for checking every number the windows show. The commands and their options are the table
// at the end of this file; the exit codes and how each failure reaches one are in CliCommand.h.

#include "CliCommand.h"
#include "CliImport.h"
#include "CliOutput.h"
#include "analysis/EarthAllocation.h"
#include "analysis/EarthAllocationTable.h"
#include "analysis/MethodComparison.h"
#include "analysis/PlanBalance.h"
#include "analysis/SiteCheck.h"
#ifdef DORYOU_CLI_REPORT
#include "CliReport.h"
#endif
#include "model/CalcDetail.h"
#include "model/CalcSummary.h"
#include "model/DataUnit.h"
#include "model/MeshCsv.h"
#include "model/RateCalc.h"
#include "platform/CodePage.h"
#include "platform/Failure.h"
#include "platform/FileUtil.h"
#include "platform/NumberFormat.h"

#include <cerrno>
#include <charconv>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const std::vector<TCliCommand>& Commands();

// Writes a UTF-8 text as code page 932 to a file, or to standard output for "-".
void WriteCp932Output(const std::string& path, const std::string& text) {
    const std::string bytes = Utf8ToCp932(text);
    const std::unique_ptr<TOutputSink> out = OpenOutput(path);
    out->Write(bytes.data(), bytes.size());
    out->Commit();
}

void WriteProject(const std::string& path, const TInputData& Data) {
    const std::string bytes = Data.SaveToBytes();
    const std::unique_ptr<TOutputSink> sink = OpenOutput(path);
    sink->Write(bytes.data(), bytes.size());
    sink->Commit();
}

int Export(const TCliArgs& args) {
    const std::string &file = args.Operands[0], &out = args.Operands[1];
    RefuseInputAsOutput(out, {file});
    TInputData data;
    std::string text;
    if (args.Name == "export-mesh") {
        LoadProject(data, file);
        text = MeshCsvText(data);
    } else if (args.Name == "export-summary") {
        LoadCalculated(data, file);
        text = CalcSummaryCsvText(data);
    } else {
        // A line a mesh: written as it is made, never held whole.
        LoadCalculated(data, file);
        const std::unique_ptr<TOutputSink> sink = OpenOutput(out);
        DetailCsvPieces(data, [&sink](const std::string& piece) {
            const std::string bytes = Utf8ToCp932(piece);
            if (!sink->Write(bytes.data(), bytes.size()))
                sink->Commit(); // stops here with the failure's message
        });
        sink->Commit();
        return kExitSuccess;
    }
    WriteCp932Output(out, text);
    return kExitSuccess;
}

int Calc(const TCliArgs& args) {
    TInputData data;
    LoadCalculated(data, args.Operands[0]);
    if (args.Has("--json"))
        PrintCalcJson(stdout, data);
    else
        PrintSummaryText(stdout, data);
    return kExitSuccess;
}

// Exit code 3 tells scripts that the project has findings.
int Check(const TCliArgs& args) {
    TInputData data;
    LoadProject(data, args.Operands[0]);
    const std::vector<TCheckFinding> findings = TSiteCheck().Run(data);
    if (args.Has("--json"))
        PrintFindingsJson(stdout, findings);
    else
        PrintFindingsText(stdout, findings);
    return findings.empty() ? kExitSuccess : kExitFindings;
}

int Compare(const TCliArgs& args) {
    TInputData data;
    LoadProject(data, args.Operands[0]);
    const TMethodComparison c = CompareMethods(data);
    if (args.Has("--json"))
        PrintComparisonJson(stdout, data, c);
    else
        PrintComparisonText(stdout, data, c);
    return kExitSuccess;
}

// A whole number of m³, with an optional sign.
// Far beyond any site, and every whole number up to it is exact in the double sums and texts.
constexpr int64_t kMostVolume = 1'000'000'000'000'000;

bool ParseVolume(const std::string& Text, int64_t& Value) {
    const char* first = Text.data() + (!Text.empty() && Text[0] == '+' ? 1 : 0);
    const char* last = Text.data() + Text.size();
    if (first == last || *first == '+')
        return false;
    int64_t v = 0;
    const auto r = std::from_chars(first, last, v);
    if (r.ec != std::errc() || r.ptr != last || v < -kMostVolume || v > kMostVolume)
        return false;
    Value = v;
    return true;
}

int Balance(const TCliArgs& args) {
    const std::string& file = args.Operands[0];
    const std::string out = args.Value("-o");
    int64_t surplus = 0;
    if (args.Has("--surplus") && !ParseVolume(args.Value("--surplus"), surplus))
        throw EUsage(
            StrFormat("目標残土量「%s」は m³ の整数（-%s 以上 %s 以下）で指定してください。",
                      ShownFileName(args.Value("--surplus")).c_str(),
                      FormatVolume(kMostVolume).c_str(), FormatVolume(kMostVolume).c_str()));
    TInputData data;
    LoadProject(data, file);
    const TPlanBalance b = FindPlanBalance(data, surplus);
    // With the project going to standard output, the figures go to standard error.
    std::FILE* report = out == "-" ? stderr : stdout;
    if (args.Has("--json"))
        PrintBalanceJson(report, data, b);
    else if (b.Found)
        PrintBalanceText(report, data, b);
    if (!b.Found)
        throw EFailure(b.Message);
    if (!out.empty()) {
        // The project as "適用" leaves it: shifted, then calculated.
        ShiftPlannedHeights(data, b.Shift());
        data.Calcrate();
        WriteProject(out, data);
    }
    return kExitSuccess;
}

// "1,3": layer numbers of the project, each once at most; false for anything else.
bool ParseLayers(const std::string& Text, int Layers, TLayerSelection& Selected) {
    Selected = {};
    size_t start = 0;
    for (;;) {
        const size_t comma = Text.find(',', start);
        const std::string field = Text.substr(start, comma - start);
        if (field.size() != 1 || field[0] < '1' || field[0] - '0' > Layers)
            return false;
        Selected[static_cast<size_t>(field[0] - '1')] = true;
        if (comma == std::string::npos)
            return true;
        start = comma + 1;
    }
}

// The change-rate simulator: the same figures, from the same calculation, as its window.
int Rates(const TCliArgs& args) {
    const std::string& file = args.Operands[0];
    const std::string out = args.Value("-o"), layers = args.Value("--layers");
    if (!out.empty())
        RefuseInputAsOutput(out, {file});
    TInputData data;
    LoadCalculated(data, file);
    const TCalcTotals sum = data.GetCalcTotals();
    TRateSimulation sim = StartRateSimulation(data, sum);
    if (!layers.empty()) {
        TLayerSelection selected;
        if (!sim.CutCorrection)
            throw EUsage("盛土補正のプロジェクトでは --layers は使えません。");
        if (!ParseLayers(layers, data.Layer(), selected))
            throw EUsage(StrFormat(
                "層の番号「%s」は 1 から %d までの整数をコンマで区切って指定してください。",
                ShownFileName(layers).c_str(), data.Layer()));
        sim.Amended = RecalcCutAmendment(data, sum, selected, sim);
    }
    // With the project going to standard output, the figures go to standard error.
    std::FILE* report = out == "-" ? stderr : stdout;
    if (args.Has("--json"))
        PrintRatesJson(report, data, sim);
    else
        PrintRatesText(report, data, sim);
    if (!sim.Amended)
        throw EFailure("変化率を変える層に切土がないか、ほかの層の切土だけで盛土を超えるため、"
                       "釣り合う変化率を求められません。");
    if (!out.empty()) {
        // The project as "適用後再計算" leaves it.
        ApplyRateSimulationAndRecalc(data, sim);
        WriteProject(out, data);
    }
    return kExitSuccess;
}

// "X,Y,CAP[,EXTRA]": numbers with a full stop; CAP "inf" for no limit. Values that are no
// numbers fail here; values the allocation cannot use (negative, not finite) fail there, with
// the place named.
bool ParsePlace(const std::string& Text, TAllocPlaceKind Kind, TAllocPlace& Place) {
    std::vector<double> v;
    size_t start = 0;
    for (;;) {
        const size_t comma = Text.find(',', start);
        const std::string field = Text.substr(start, comma - start);
        if (field.empty() || field.find_first_of(" \t") != std::string::npos)
            return false;
        char* end = nullptr;
        errno = 0;
        const double d = std::strtod(field.c_str(), &end);
        if (end != field.c_str() + field.size())
            return false;
        v.push_back(d);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    if (v.size() < 3 || v.size() > 4)
        return false;
    Place.Kind = Kind;
    Place.X = v[0];
    Place.Y = v[1];
    Place.Capacity = v[2];
    Place.Extra = v.size() == 4 ? v[3] : 0.0;
    return true;
}

int Allocate(const TCliArgs& args) {
    const std::string& file = args.Operands[0];
    const std::string out = args.Value("-o");
    // What is given replaces what the project keeps: the places as a whole, block, distance.
    TAllocOptions options;
    options.Block = 0; // chosen by the program
    bool blockGiven = false, distanceGiven = false;
    for (const auto& [a, value] : args.Given) {
        if (a == "--manhattan" || a == "--straight") {
            options.Manhattan = a == "--manhattan";
            distanceGiven = true;
        } else if (a == "--block") {
            char* end = nullptr;
            errno = 0;
            const long v = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || end != value.c_str() + value.size() || errno != 0 || v < 1 ||
                v > 1000000)
                throw EUsage(StrFormat(
                    "ブロックの大きさ「%s」は 1 以上 1000000 以下の整数で指定してください。",
                    value.c_str()));
            options.Block = static_cast<int>(v);
            blockGiven = true;
        } else if (a == "--borrow" || a == "--spoil") {
            TAllocPlace p;
            const bool borrow = a == "--borrow";
            if (!ParsePlace(value, borrow ? TAllocPlaceKind::Borrow : TAllocPlaceKind::Spoil, p))
                throw EUsage(StrFormat("%s「%s」は X,Y,容量[,場外距離] の数値で指定してください"
                                       "（容量は inf で無制限）。",
                                       borrow ? "土取場" : "土捨場", value.c_str()));
            options.Places.push_back(p);
        }
    }
    if (!out.empty())
        RefuseInputAsOutput(out, {file});
    // Options that cannot be used are refused before the project is read.
    const std::string bad = CheckAllocOptions(options);
    if (!bad.empty())
        throw EUsage(bad);
    TInputData data;
    LoadCalculated(data, file);
    TAllocOptions used = StoredAllocOptions(data);
    if (!options.Places.empty())
        used.Places = options.Places;
    if (blockGiven)
        used.Block = options.Block;
    if (distanceGiven)
        used.Manhattan = options.Manhattan;
    const TAllocation a = AllocateEarth(data, used);
    // With the table going to standard output, the figures go to standard error.
    std::FILE* report = out == "-" ? stderr : stdout;
    if (args.Has("--json"))
        PrintAllocationJson(report, data, a);
    else if (a.Solved)
        PrintAllocationText(report, data, a);
    if (!a.Solved)
        throw EFailure(a.Message);
    if (!out.empty())
        WriteCp932Output(out, AllocCsvText(a));
    return kExitSuccess;
}

int Help(const TCliArgs&) {
    std::fputs(CliUsage(Commands()).c_str(), stdout);
    return kExitSuccess;
}

// Every command, in the order of the usage.
const std::vector<TCliCommand>& Commands() {
    static const std::vector<TCliCommand> commands = {
        {{"calc"},
         nullptr,
         "FILE.msh",
         {{"--json", nullptr, kOptional}},
         "  calc    プロジェクトを読み込み、その設定で計算して集計表を出力します。\n"
         "          --json を付けると全計算メッシュと合計を JSON で出力します。\n",
         nullptr,
         nullptr,
         Calc},
        {{"export-mesh", "export-summary", "export-detail"},
         nullptr,
         "FILE.msh OUT.csv",
         {},
         "  export-mesh     メッシュデータを CSV に書き出します。\n"
         "  export-summary  土量集計表を CSV に書き出します。\n"
         "  export-detail   土量一覧表（計算の詳細）を CSV に書き出します。\n",
         nullptr,
         nullptr,
         Export},
        {{"check"},
         nullptr,
         "FILE.msh",
         {{"--json", nullptr, kOptional}},
         "  check   入力データを点検し、指摘を出力します。指摘がなければ 0、\n"
         "          あれば 3、ファイルを読めなければ 1 で終わります。\n",
         nullptr,
         nullptr,
         Check},
        {{"compare"},
         nullptr,
         "FILE.msh",
         {{"--json", nullptr, kOptional}},
         "  compare  ３つの計算方法で計算し、この工事の計算方法との差を出力します。\n",
         nullptr,
         nullptr,
         Compare},
        {{"balance"},
         nullptr,
         "FILE.msh",
         {{"--surplus", "M3", kOptional},
          {"--json", nullptr, kOptional},
          {"-o", "OUT.msh", kOptional}},
         "  balance  切土と盛土が釣り合う（残土量が M3 になる）計画高の調整量を求めます。\n"
         "           -o を付けると計画高を調整したプロジェクトを書き出します。\n",
         nullptr,
         nullptr,
         Balance},
        {{"import"},
         nullptr,
         "[BASE.msh]",
         {{"--ground", "FILE", kRequired},
          {"--plan", "FILE", kOptional},
          {"--surface", "NAME", kOptional},
          {"--ground-surface", "NAME", kOptional},
          {"--plan-surface", "NAME", kOptional},
          {"--origin", "N,E", kRequired},
          {"--angle", "DEG", kOptional},
          {"--span", "M", kOptional},
          {"--order", "north-east|east-north", kOptional},
          {"--max-edge", "M", kOptional},
          {"--crs", "EPSG:N", kOptional},
          {"--boundary", "FILE", kRepeated},
          {"--boundary-surface", "NAME", kRepeated},
          {"--area", "FILE", kOptional},
          {"--area-surface", "NAME", kOptional},
          {"-o", "OUT.msh", kRequired}},
         "  import   測量データ（点ファイル、SIMA、LandXML）の地盤面と計画面をメッシュに\n"
         "           取り込み、プロジェクトを書き出します。BASE.msh がなければ新しい\n"
         "           プロジェクトに取り込みます。面が複数あるファイルでは --surface の\n"
         "           名前の面を使います。--ground-surface、--plan-surface と、直前の\n"
         "           --boundary に効く --boundary-surface はそのファイルだけの指定で、\n"
         "           --surface より優先します。面が 1 つのファイルは --surface の名前に\n"
         "           よらずその面を使います。--crs はプロジェクトの座標系（平面直角\n"
         "           座標系 I～XIX 系は EPSG:6669～6687）で、座標系を記したファイル\n"
         "           （LandXML の CoordinateSystem、点ファイルの横の .prj）はそこへ変換\n"
         "           します。--area は施工範囲の多角形（点ファイル、SIMA の点の順、\n"
         "           LandXML の区画か面の外周）で、その外のメッシュ点は作りも変えも\n"
         "           しません。\n",
         nullptr,
         nullptr,
         Import},
        {{"allocate"},
         nullptr,
         "FILE.msh",
         {{"--block", "K", kOptional},
          {"--borrow", "X,Y,CAP[,EXTRA]", kRepeated},
          {"--spoil", "X,Y,CAP[,EXTRA]", kRepeated},
          {"--manhattan", nullptr, kOrNext},
          {"--straight", nullptr, kOptional},
          {"--json", nullptr, kOptional},
          {"-o", "OUT.csv", kOptional}},
         "  allocate  土量×距離が最小になる土量配分を求めます。X,Y はメッシュ座標 (m)、\n"
         "            CAP は容量 (m³、inf で無制限)、EXTRA は場外の運搬距離 (m) です。\n"
         "            指定のない項目はプロジェクトに保存された配分の設定を使います\n"
         "            （--borrow か --spoil があれば保存された場所は使いません）。\n"
         "            -o を付けると配分表を CSV に書き出します。\n",
         nullptr,
         nullptr,
         Allocate},
        {{"rates"},
         nullptr,
         "FILE.msh",
         {{"--layers", "N[,N]...", kOptional},
          {"--json", nullptr, kOptional},
          {"-o", "OUT.msh", kOptional}},
         "  rates    切土と盛土が釣り合う変化率と、その変化率で計算した補正土量を\n"
         "           求めます（変化率シミュレータと同じ値）。--layers は切土補正で\n"
         "           変化率を変える層の番号（既定は全層）。-o を付けると変化率を\n"
         "           適用して再計算したプロジェクトを書き出します。\n",
         nullptr,
         nullptr,
         Rates},
#ifdef DORYOU_CLI_REPORT
        {{"report"},
         nullptr,
         "FILE.msh",
         {{"--summary", nullptr, kOptional},
          {"--list", nullptr, kOptional},
          {"--listing", nullptr, kOptional},
          {"--map", nullptr, kUnlisted},
          {"--compare", nullptr, kOptional},
          {"--allocation", nullptr, kOptional},
          {"-o", "OUT.pdf", kRequired},
          {"--paper", "A4", kOptional},
          {"--landscape", nullptr, kOptional}},
         "  report  計算書、入力データ一覧、計算方法の比較と配分表・配分図を PDF に\n"
         "          書き出します。\n",
         "  report  土量集計表 (--summary)、土量計算一覧表 (--list)、入力データ一覧\n"
         "          (--listing)、切盛図 (--map)、計算方法の比較 (--compare)、配分表と配分図\n"
         "          (--allocation) を PDF に書き出します。何も選ばなければ切盛図、比較と\n"
         "          配分のほかの全部です。配分はプロジェクトに保存された土取場・土捨場と\n"
         "          条件で求めます。\n"
         "          --paper は用紙 (A4, A3, B5, JisB5, Letter など)、--landscape は横向きです。\n"
         "          FILE.msh に - を指定すると標準入力から読み、-o - で標準出力へ書き出します。\n",
         nullptr,
         Report},
        {{"map"},
         nullptr,
         "FILE.msh",
         {{"-o", "OUT.png|OUT.svg|OUT.pdf", kRequired},
          {"--layer", "height|volume", kOptional},
          {"--size", "W,H", kOptional},
          {"--format", "png|svg|pdf", kOptional},
          {"--contours", "auto|INTERVAL", kOptional}},
         "  map     切盛図を画像または PDF に書き出します（等高線は値付き）。\n",
         "  map     切盛図を画像 (PNG, SVG) または PDF に書き出します。\n"
         "          --layer height は切盛高、volume は補正土量 (計算後) です。\n"
         "          --size は PNG と SVG の大きさ (画素、既定 1600,1200) です。\n"
         "          --contours は値を付けた等高線の間隔 (m または m³) で、auto は\n"
         "          その図の標準の間隔です。細かすぎる間隔は描ける最も細かい\n"
         "          間隔に替え、そのことを標準エラーに出します。\n"
         "          --format は形式で、省略すると OUT の拡張子から決めます\n"
         "          (-o - で標準出力へ書き出すときは必ず指定します)。\n",
         nullptr,
         Map},
#endif
        {{"--help"},
         "-h",
         "",
         {},
         "  -h, --help  この使い方を表示します。\n",
         nullptr,
         "  FILE.msh に - を指定すると標準入力から、OUT に - を指定すると標準出力へ\n"
         "  書き出します。\n",
         Help},
    };
    return commands;
}

// Standard output written out, or the failure to write it.
int Flushed(int Code) {
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    const int err = errno;
    if (flushed && !std::ferror(stdout))
        return Code;
    std::fprintf(stderr, "標準出力に書き込めませんでした。%s\n",
                 err ? SystemErrorText(err).c_str() : "");
    return kExitFailure;
}

int Run(int argc, char** argv) {
    const TCliCommand* command = argc < 2 ? nullptr : FindCliCommand(Commands(), argv[1]);
    if (!command) {
        std::fputs(CliUsage(Commands()).c_str(), stderr);
        return kExitUsage;
    }
    try {
        TCliArgs args = ParseCliArgs(*command, std::vector<std::string>(argv + 2, argv + argc));
        args.Name = argv[1];
        args.Argc = &argc;
        args.Argv = argv;
        return command->Run(args);
    } catch (const EUsage& e) {
        if (*e.what())
            std::fprintf(stderr, "%s\n", e.what());
        else
            std::fputs(CliCommandUsage(*command, Commands()).c_str(), stderr);
        return kExitUsage;
    } catch (const EFailure& e) {
        std::fprintf(stderr, "%s\n", e.what());
    } catch (const std::bad_alloc& e) {
        std::fprintf(stderr, "%s\n", FailureText(e).c_str());
    } catch (const std::length_error& e) {
        std::fprintf(stderr, "%s\n", FailureText(e).c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "エラー: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "エラー: 原因の分からない失敗で処理を続けられませんでした。\n");
    }
    return kExitFailure;
}

} // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    LoadFormatSettingsFromCLocale();
    // Program output must not depend on the locale's idea of printf numbers.
    std::setlocale(LC_NUMERIC, "C");
    RemoveTemporaryFilesOnSignals();
    // Texts such as --help go out in one write at the end, where a failure is seen with its
    // reason (a write that fails midway leaves only the error flag).
    static char buffer[1 << 16]; // glibc takes no size without a buffer
    if (!isatty(fileno(stdout)))
        std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    return Flushed(Run(argc, argv));
}

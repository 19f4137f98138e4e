#include "CliReport.h"

#include "CliCommand.h"
#include "CliOutput.h"
#include "analysis/EarthAllocation.h"
#include "analysis/MethodComparison.h"

#include "model/DataUnit.h"
#include "platform/Failure.h"
#include "platform/FileUtil.h"
#include "platform/NumberFormat.h"
#include "preview/OutputDevice.h"
#include "preview/PageDocument.h"
#include "reports/AllocationSheet.h"
#include "reports/InputListing.h"
#include "reports/PrintOutUnitReports.h"
#include "reports/SiteMapPainter.h"

#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPainter>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

bool FindPageSize(const std::string& Name, QPageSize& Size) {
    const QString wanted = QString::fromStdString(Name);
    for (int id = 0; id <= int(QPageSize::LastPageSize); ++id) {
        const auto pid = static_cast<QPageSize::PageSizeId>(id);
        if (QPageSize::key(pid).compare(wanted, Qt::CaseInsensitive) == 0) {
            Size = QPageSize(pid);
            return true;
        }
    }
    return false;
}

// Fonts and painting without a window: the offscreen platform.
void StartGui(int& argc, char** argv, std::unique_ptr<QGuiApplication>& App) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Without a session (a script, a cron job) Qt warns on every run that it picks a runtime
    // folder: pick the same private one ourselves, quietly, when it is safely ours.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const std::string dir = "/tmp/runtime-" + std::to_string(::getuid());
        struct stat st {};
        if ((::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) &&
            ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
            (st.st_mode & 0777) == 0700)
            qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(dir));
    }
    App = std::make_unique<QGuiApplication>(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("doryou"));
    SetupPageFonts();
}

bool EndsWith(const std::string& S, const char* Suffix) {
    const size_t n = std::strlen(Suffix);
    if (S.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(S[S.size() - n + i])) != Suffix[i])
            return false;
    return true;
}

} // namespace

int Map(const TCliArgs& Args) {
    const std::string file = Args.Operand(0), out = Args.Value("-o"),
                      layer = Args.Value("--layer", "height"), contours = Args.Value("--contours");
    const std::string format = Args.Has("--format") ? "." + Args.Value("--format") : "";
    int width = 1600, height = 1200;
    if (Args.Has("--size")) {
        const std::string v = Args.Value("--size");
        char tail = 0;
        if (std::sscanf(v.c_str(), "%d,%d%c", &width, &height, &tail) != 2 || width < 100 ||
            height < 100 || width > 20000 || height > 20000)
            throw EUsage(
                StrFormat("大きさ「%s」は 100〜20000 の幅,高さで指定してください。", v.c_str()));
    }
    if (layer != "height" && layer != "volume")
        throw EUsage();
    if (!format.empty() && format != ".png" && format != ".svg" && format != ".pdf")
        throw EUsage("形式は png、svg、pdf のどれかにしてください。");
    if (format.empty() && out == "-")
        throw EUsage("標準出力 (-o -) へ書き出すときは --format png|svg|pdf で形式を指定して"
                     "ください。");
    const std::string& kind = format.empty() ? out : format;
    const bool png = EndsWith(kind, ".png"), svg = EndsWith(kind, ".svg"),
               pdf = EndsWith(kind, ".pdf");
    if (!png && !svg && !pdf)
        throw EUsage("出力ファイルの拡張子は .png、.svg、.pdf のどれかにしてください。");
    // A full stop whatever the user's format, as in the other options.
    double interval = 0;
    if (!contours.empty() && contours != "auto") {
        const auto r =
            std::from_chars(contours.data(), contours.data() + contours.size(), interval);
        if (r.ec != std::errc() || r.ptr != contours.data() + contours.size() || !(interval > 0) ||
            !std::isfinite(interval))
            throw EUsage(
                StrFormat("等高線の間隔「%s」は 0 より大きい数か auto で指定してください。",
                          contours.c_str()));
    }

    RefuseInputAsOutput(out, {file});
    TInputData data;
    LoadProject(data, file);
    const TMapLayer which = layer == "volume" ? TMapLayer::Volume : TMapLayer::Height;
    if (which == TMapLayer::Volume && !data.GetPhase(TPhase::Calculated))
        data.Calcrate();
    std::unique_ptr<QGuiApplication> app;
    StartGui(*Args.Argc, Args.Argv, app);
    const TCutFillMap map(data, which);
    const TSiteMapPainter painter(map);
    TSiteMapStyle style;
    style.Title = QString::fromStdString(data.Title()) + QStringLiteral("　切盛図");
    if (!contours.empty()) {
        style.ContourInterval = interval > 0 ? interval : map.DefaultInterval();
        const TContourPlan& plan = painter.ContourPlan(style.ContourInterval);
        if (plan.Warning)
            std::fprintf(stderr, "%s\n", plan.Message.c_str());
    }

    const QByteArray bytes = MapFileBytes(painter, style,
                                          png   ? TMapFileKind::Png
                                          : svg ? TMapFileKind::Svg
                                                : TMapFileKind::Pdf,
                                          QSize(width, height));
    const std::unique_ptr<TOutputSink> output = OpenOutput(out);
    output->Write(bytes.constData(), static_cast<size_t>(bytes.size()));
    output->Commit();
    return kExitSuccess;
}

int Report(const TCliArgs& Args) {
    const std::string file = Args.Operand(0), out = Args.Value("-o"), paper = Args.Value("--paper");
    bool summary = Args.Has("--summary"), list = Args.Has("--list"),
         listing = Args.Has("--listing");
    const bool map = Args.Has("--map"), compare = Args.Has("--compare"),
               allocation = Args.Has("--allocation"), landscape = Args.Has("--landscape");
    if (!summary && !list && !listing && !map && !compare && !allocation)
        summary = list = listing = true;
    QPageSize pageSize(QPageSize::A4);
    if (!paper.empty() && !FindPageSize(paper, pageSize))
        throw EUsage(StrFormat("用紙「%s」はありません。", paper.c_str()));

    RefuseInputAsOutput(out, {file});
    TInputData data;
    LoadProject(data, file);
    if (!data.GetPhase(TPhase::Calculated) && (summary || list || allocation))
        data.Calcrate();
    // The plan of the places and options stored with the project, as the window would solve it;
    // a plan that cannot be made stops the report with its message.
    TAllocation plan;
    if (allocation) {
        plan = AllocateStored(data);
        if (!plan.Solved)
            throw EFailure(plan.Message);
    }
    if (summary || list)
        PrintSaturationWarning(stderr, data);
    // The target is checked before the long work. The PDF streams into the atomic writer (or
    // standard output), which replaces the file only when every page was written.
    const std::unique_ptr<TOutputSink> output = OpenOutput(out);

    std::unique_ptr<QGuiApplication> app;
    StartGui(*Args.Argc, Args.Argv, app);

    TPageDocument document;
    document.LoadSettings(); // the page setup of the windows' reports
    document.SetPaper(QPageLayout(pageSize,
                                  landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                  QMarginsF(0, 0, 0, 0)));
    document.SetFileName(QString::fromStdString(file)); // for "&F" and "&f" in headers
    TOutputDevice pdf(*output);
    {
        TPdfSheets sheets(pdf);
        // The pages go to the PDF a batch at a time: a list of a million meshes is some
        // 26,000 pages, far more than is worth holding.
        const TPageDocument::TPageSink write = [&](const TPageDocument& D, int First, int Count) {
            sheets.Add(D, First, Count);
        };
        auto compose = [&](TPageDocument::TPaperChange Build) {
            document.SetOnPaperChange(std::move(Build));
            document.ComposeStreamed(write, 200);
        };
        std::optional<TComparisonTable> comparison;
        if (compare)
            comparison = BuildComparisonTable(data, CompareMethods(data));
        if (summary || list || compare)
            compose([&](TPageDocument& D) {
                BuildReports(D, data, summary, list, comparison ? &*comparison : nullptr);
            });
        if (listing)
            compose([&](TPageDocument& D) { BuildListing(D, data); });
        if (map)
            compose([&](TPageDocument& D) {
                D.AllPageClear();
                BuildMapPage(D, data, TMapLayer::Height);
            });
        if (allocation)
            compose([&](TPageDocument& D) { BuildAllocationReports(D, data, plan); });
        document.SetOnPaperChange(nullptr);
        // A report without pages has written nothing: the PDF begins with the first sheet.
        sheets.Finish();
    }
    output->Commit();
    return kExitSuccess;
}

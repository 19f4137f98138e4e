// doryou-cli import: the same import as the window's dialog: the summary it prints is the dialog's
// preview.

#include "CliImport.h"

#include "CliCommand.h"
#include "CliOutput.h"
#include "model/DataUnit.h"
#include "platform/Failure.h"
#include "platform/FileUtil.h"
#include "survey/SurveyImport.h"
#include "survey/SurveyReader.h"
#include "survey/SurveySoils.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

bool ParseNumber(std::string_view s, double& v) {
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(v);
}

TSurveySource Source(const std::string& path, const std::string& surface) {
    return {path, DetectSurveyFileKind(path), surface};
}

[[noreturn]] void Wrong(const char* what, const std::string& value) {
    throw EUsage(StrFormat("%s「%s」が正しくありません。", what, value.c_str()));
}

} // namespace

int Import(const TCliArgs& Args) {
    const std::string base = Args.Operand(0), ground = Args.Value("--ground"),
                      plan = Args.Value("--plan"), surface = Args.Value("--surface"),
                      area = Args.Value("--area"), origin = Args.Value("--origin"),
                      out = Args.Value("-o");
    // Each boundary with the surface a --boundary-surface after it names.
    std::vector<std::pair<std::string, std::string>> layers;
    double angle = 0.0, span = 0.0, maxEdge = 0.0;
    bool hasSpan = false;
    TSurveyOrder order = TSurveyOrder::NorthEast;
    // Values are checked in the order given, so the first wrong one is named.
    for (const auto& [a, value] : Args.Given) {
        if (a == "--boundary") {
            layers.emplace_back(value, std::string());
        } else if (a == "--boundary-surface") {
            if (layers.empty() || !layers.back().second.empty())
                throw EUsage("--boundary-surface は、その面を使う --boundary FILE の後に 1 つずつ"
                             "指定してください。");
            layers.back().second = value;
        } else if (a == "--plan-surface" && plan.empty()) {
            throw EUsage("--plan-surface は --plan FILE と一緒に指定してください。");
        } else if (a == "--area-surface" && area.empty()) {
            throw EUsage("--area-surface は --area FILE と一緒に指定してください。");
        } else if (a == "--angle") {
            if (!ParseNumber(value, angle))
                Wrong("回転角", value);
        } else if (a == "--span") {
            if (!ParseNumber(value, span) || !(span > 0))
                Wrong("メッシュ間隔", value);
            hasSpan = true;
        } else if (a == "--max-edge") {
            if (!ParseNumber(value, maxEdge) || maxEdge < 0)
                Wrong("最大辺長", value);
        } else if (a == "--order") {
            if (value == "north-east")
                order = TSurveyOrder::NorthEast;
            else if (value == "east-north")
                order = TSurveyOrder::EastNorth;
            else
                Wrong("座標の順序", value);
        }
    }
    // The survey files are only read; the base project may be updated in place.
    std::vector<std::string> surveys;
    for (const auto& l : layers)
        surveys.push_back(l.first);
    surveys.push_back(ground);
    if (!plan.empty())
        surveys.push_back(plan);
    if (!area.empty())
        surveys.push_back(area);
    RefuseInputAsOutput(out, surveys);
    TSurveyImportOptions o;
    const size_t comma = origin.find(',');
    if (comma == std::string::npos ||
        !ParseNumber(std::string_view(origin).substr(0, comma), o.Frame.N0) ||
        !ParseNumber(std::string_view(origin).substr(comma + 1), o.Frame.E0))
        Wrong("原点（北,東）", origin);

    TInputData data;
    std::string soils;
    if (!base.empty()) {
        LoadProject(data, base);
    } else {
        data.SetPhase(TPhase::BaseData, true); // a new project on the standard settings
        soils = SetNewProjectSoils(data, layers.size());
    }
    if (hasSpan && span != data.MeshSpan()) {
        if (data.GetInputMeshCount() > 0)
            throw EFailure(StrFormat("プロジェクトのメッシュ間隔は %g m です。メッシュの入力された"
                                     "プロジェクトの間隔は変えられません。",
                                     data.MeshSpan()));
        data.SetMeshSpan(span);
    }
    // A file's own surface wins over --surface, which only picks among several.
    o.Ground = Source(ground, Args.Value("--ground-surface"));
    o.HasPlan = !plan.empty();
    if (o.HasPlan)
        o.Plan = Source(plan, Args.Value("--plan-surface"));
    o.HasArea = !area.empty();
    if (o.HasArea)
        o.Area = Source(area, Args.Value("--area-surface"));
    for (const auto& [path, name] : layers)
        o.Layers.push_back(Source(path, name));
    o.CommonSurface = surface;
    o.Frame.Angle = angle;
    o.Frame.Span = data.MeshSpan();
    o.Order = order;
    o.MaxEdge = maxEdge;
    o.Crs = Args.Value("--crs");

    std::string summary;
    {
        // The sampled heights are let go before the project's bytes are made.
        const TSurveyImport import(data, o);
        import.Apply(data);
        summary = SurveyImportSummaryText(import.Summary()) + soils;
    }
    const std::string bytes = data.SaveToBytes();
    const std::unique_ptr<TOutputSink> sink = OpenOutput(out);
    sink->Write(bytes.data(), bytes.size());
    sink->Commit();
    // With the project going to standard output, the summary goes to standard error.
    std::fputs(summary.c_str(), out == "-" ? stderr : stdout);
    return kExitSuccess;
}

#include "app/Windows.h"

#include "allocation/EarthAllocationUnit.h"
#include "controls/MessageBoxes.h"
#include "input/BaseDataUnit.h"
#include "input/GridDataInputUnit.h"
#include "preview/PREVIEWUNIT02.h"
#include "results/CalcOutDetailUnit.h"
#include "results/CalcOutView.h"
#include "results/MethodCompareUnit.h"
#include "results/PlanBalanceUnit.h"
#include "results/PrintOutUnit.h"
#include "results/RateCalcUnit.h"
#include "sitemap/SiteMapForm.h"

TWindows::TWindows(QWidget& Navigation, TInputData& Project, QUndoStack& Steps)
    : FNavigation(Navigation), FProject(Project), FSteps(Steps) {}

TWindows::~TWindows() {
    // Those on their own have no parent to take them; those of the frame go now too, as they
    // hold the project.
    delete FBaseInput.data();
    delete FMeshInput.data();
    delete FSummary.data();
    delete FDetail.data();
    delete FRateCalc.data();
    delete FMethodCompare.data();
    delete FPlanBalance.data();
    delete FPrintout.data();
    delete FSiteMap.data();
    delete FAllocation.data();
    delete FPreview.data();
}

QWidget* TWindows::Frame() const {
    return FNavigation.window();
}

template <class TForm> TForm& TWindows::Made(QPointer<TForm>& Form, QWidget* Parent) {
    if (!Form)
        Form = new TForm(Parent);
    return *Form;
}

TBaseInputForm& TWindows::BaseInput() {
    return Made(FBaseInput, Frame());
}

TMeshInputForm& TWindows::MeshInput() {
    if (!FMeshInput) {
        Made(FMeshInput, Frame());
        connect(FMeshInput, &TMeshInputForm::PreviewRequested, this,
                [this](const TPageDocument::TPaperChange& Compose) {
                    ShowReport(FMeshInput, Compose);
                });
    }
    return *FMeshInput;
}

TCalcOutForm& TWindows::Summary() {
    if (!FSummary) {
        Made(FSummary, Frame());
        connect(FSummary, &TCalcOutForm::DetailRequested, this, &TWindows::ShowDetail);
        connect(FSummary, &TCalcOutForm::MethodCompareRequested, this,
                [this]() { ShowMethodCompare(FSummary); });
        FSummary->SetRateCalcForm([this]() -> TTargetRateCalcForm& { return RateCalc(); });
        FSummary->SetPlanBalanceForm([this]() -> TPlanBalanceForm& { return PlanBalance(); });
    }
    return *FSummary;
}

TCalcAllForm& TWindows::Detail() {
    return Made(FDetail, Frame());
}

TTargetRateCalcForm& TWindows::RateCalc() {
    return Made(FRateCalc, Frame());
}

TMethodCompareForm& TWindows::MethodCompare() {
    return Made(FMethodCompare, nullptr);
}

TPlanBalanceForm& TWindows::PlanBalance() {
    return Made(FPlanBalance, nullptr);
}

TPrintoutForm& TWindows::Printout() {
    if (!FPrintout) {
        Made(FPrintout, nullptr);
        connect(
            FPrintout, &TPrintoutForm::PreviewRequested, this,
            [this](const TPageDocument::TPaperChange& Compose) { ShowReport(FPrintout, Compose); });
    }
    return *FPrintout;
}

TSiteMapForm& TWindows::SiteMap() {
    if (!FSiteMap) {
        Made(FSiteMap, nullptr);
        connect(FSiteMap, &TSiteMapForm::MeshPointRequested, this, &TWindows::OpenMeshPoint);
    }
    return *FSiteMap;
}

TEarthAllocationForm& TWindows::Allocation() {
    if (!FAllocation) {
        Made(FAllocation, nullptr);
        connect(FAllocation, &TEarthAllocationForm::PreviewRequested, this,
                [this](const TPageDocument::TPaperChange& Compose) {
                    ShowReport(FAllocation, Compose);
                });
    }
    return *FAllocation;
}

TPreViewForm& TWindows::Preview() {
    if (!FPreview) {
        Made(FPreview, nullptr);
        FPreview->SetFileName(FFileName);
    }
    return *FPreview;
}

void TWindows::SetFileName(const QString& FileName) {
    FFileName = FileName;
    if (FPreview)
        FPreview->SetFileName(FileName);
}

void TWindows::ShowMeshInput() {
    TMeshInputForm& editor = MeshInput();
    editor.SetInputData(&FProject, &FSteps);
    editor.Execute();
}

void TWindows::ShowSummary() {
    TCalcOutForm& form = Summary();
    form.SetInputData(FProject, &FSteps);
    form.Execute();
}

void TWindows::OpenMeshPoint(int X, int Y) {
    TMeshInputForm& editor = MeshInput();
    // Opened from the map the editor keeps steps of its own, which end with its closing.
    editor.SetInputData(&FProject);
    editor.ShowMesh(X, Y);
    editor.Execute();
}

void TWindows::ShowDetail() {
    TCalcAllForm& form = Detail();
    form.SetInputData(FProject);
    form.Execute();
}

void TWindows::ShowMethodCompare(QWidget* Parent) {
    TMethodCompareForm& form = MethodCompare();
    bool ready = false;
    if (RunGuarded(Parent, [&]() { ready = form.SetInputData(FProject); }) && ready)
        form.Execute();
}

bool TWindows::ShowReport(QWidget* Parent, const TPageDocument::TPaperChange& Compose) {
    return Preview().ShowReport(Parent, Compose);
}

#pragma once
// The owner of the windows. The navigation window keeps one for its project: it creates each
// window on first use (parented to the frame, or standing alone where the window always did),
// binds it to the project and its undo stack, and routes what one window asks of another. No
// window reaches another by itself: it emits a request and this owner answers it.
//
//   map          MeshPointRequested(X, Y)   the mesh data editor on that point
//   summary      DetailRequested            the detail list
//                MethodCompareRequested     the comparison of the methods
//                (lent)                     the simulator and the plan balance, whose answers
//                                           the summary takes
//   editor, report selection, allocation
//                PreviewRequested(compose)  the one preview window, one report at a time

#include "preview/PageDocument.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QUndoStack;
class QWidget;
class TBaseInputForm;
class TCalcAllForm;
class TCalcOutForm;
class TEarthAllocationForm;
class TInputData;
class TMeshInputForm;
class TMethodCompareForm;
class TPlanBalanceForm;
class TPreViewForm;
class TPrintoutForm;
class TSiteMapForm;
class TTargetRateCalcForm;

class TWindows : public QObject {
    Q_OBJECT
public:
    // Navigation: the window the others belong to (the frame is its window()); Project and
    // Steps are its own, and outlive this owner.
    TWindows(QWidget& Navigation, TInputData& Project, QUndoStack& Steps);
    // The windows go with their owner, before the project they are bound to.
    ~TWindows() override;

    // Each window, made on first use and kept for the rest of the run.
    TBaseInputForm& BaseInput();
    TMeshInputForm& MeshInput();
    TCalcOutForm& Summary();
    TCalcAllForm& Detail();
    TTargetRateCalcForm& RateCalc();
    TMethodCompareForm& MethodCompare();
    TPlanBalanceForm& PlanBalance();
    TPrintoutForm& Printout();
    TSiteMapForm& SiteMap();
    TEarthAllocationForm& Allocation();
    TPreViewForm& Preview();

    // Opening a window bound to the project, modally: each returns once the window is closed.
    // The editor and the summary take the project's undo stack.
    void ShowMeshInput();
    void ShowSummary();
    void ShowDetail();
    // The requests. The mesh data editor on point (X, Y), asked for by the map.
    void OpenMeshPoint(int X, int Y);
    // Calculates the comparison under the progress box; a failure shows its box over Parent.
    void ShowMethodCompare(QWidget* Parent);
    // A report in the preview window (see TPreViewForm::ShowReport): none while it composes or
    // shows another.
    bool ShowReport(QWidget* Parent, const TPageDocument::TPaperChange& Compose);

    // "&F" in headers and footers prints the project's file, in every print of the windows.
    void SetFileName(const QString& FileName);

private:
    // Where a window that belongs to the frame is parented: the navigation window's frame.
    QWidget* Frame() const;
    template <class TForm> TForm& Made(QPointer<TForm>& Form, QWidget* Parent);

    QWidget& FNavigation;
    TInputData& FProject;
    QUndoStack& FSteps;
    QString FFileName;
    QPointer<TBaseInputForm> FBaseInput;
    QPointer<TMeshInputForm> FMeshInput;
    QPointer<TCalcOutForm> FSummary;
    QPointer<TCalcAllForm> FDetail;
    QPointer<TTargetRateCalcForm> FRateCalc;
    QPointer<TMethodCompareForm> FMethodCompare;
    QPointer<TPlanBalanceForm> FPlanBalance;
    QPointer<TPrintoutForm> FPrintout;
    QPointer<TSiteMapForm> FSiteMap;
    QPointer<TEarthAllocationForm> FAllocation;
    QPointer<TPreViewForm> FPreview;
};

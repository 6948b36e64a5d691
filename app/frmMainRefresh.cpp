// The main window brought in line with its document: the caption and the file-name panel,
// the action states, the property frames of the focused shape, the settings controls that
// mirror the document, and the status text of progress events. The clipboard's state is read
// when the clipboard changes, never on a refresh.
#include "frmMain.h"

#include "FrameClasses.h"
#include "MainRefresh.h"

#include "platform/core/FlagScope.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpShape.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>

namespace plakora {

void TfrmMain::RefreshMainUI()
{
    UpdateCaption();
    UpdateActions();
    UpdateEditFrame();
}

void TfrmMain::UpdateCaption()
{
    const QString name = QFileInfo(FFileName).fileName();
    const QString shown = name.isEmpty() ? QString() : u' ' + name + u' ';
    SetPanelText(2, shown);
    setWindowTitle(MainCaption(name));
}

void TfrmMain::UpdateActions()
{
    // The focused shape counts only while it is selected.
    FShape = FDocument->FocusedShape();
    if (FShape && !FShape->Selected()) FShape = nullptr;
    TActionStateContext context;
    context.ClipboardHasData = FClipboardHasData;
    context.EditPaneVisible = !pnlLeft->isHidden();
    context.SnapGrid = FGlobals.SnapGrid;
    static thread_local std::vector<TActionStateRow> rows;
    ComputeActionStates(*FDocument, context, rows);
    for (const TActionStateRow& row : rows) {
        QAction* a = FActions.value(QLatin1String(row.Action));
        if (!a) continue;
        if (row.Check)
            a->setChecked(row.Value);
        else
            a->setEnabled(row.Value && !FUnavailable.contains(a->objectName()));
    }
    // "Align" shows what it will repeat.
    if (FAlignAction) Action(QStringLiteral("acAlign"))->setToolTip(FAlignAction->toolTip());
    // The "Add" button shows which shape it adds.
    if (FShapeAction) Action("acShape")->setToolTip(FShapeAction->text().remove(u'&'));
}

void TfrmMain::UpdateEditFrame()
{
    const TFlagScope updating(FUpdating);
    FShape = FDocument->FocusedShape();
    if (FShape && !FShape->Selected()) FShape = nullptr;
    FShapeFrame->Update(GetFrameClassForShape(FShape), FDocument.get());
    FEffectFrame->Update(GetFrameClassForEffects(FShape), FDocument.get());
    Action("acSnapToGrid")->setChecked(FGlobals.SnapGrid);
    FDocument->SetSnapToGrid(FGlobals.SnapGrid);
    FGlobals.ImageLoadDivisor = ImageLoadDivisorFor(FRender.FResampleMethod);
    SettingsToControls();
}

void TfrmMain::DocumentChanged()
{
    UpdateEditFrame();
    UpdateActions();
}

void TfrmMain::SetStatusText(const QString& Text)
{
    // Only the panel is painted now: handling other events here would let commands run in
    // the middle of a load or a save.
    FStatusWording = nullptr;
    SetPanelText(1, Text);
    if (FPanels[1]->isVisible()) FPanels[1]->repaint();
}

void TfrmMain::DocumentProgress(TdtpProgressType AType, int32_t ACount, int32_t ATotal,
                                float APercent)
{
    const QString text = ProgressStatusText(AType, ACount, ATotal, APercent);
    if (!text.isEmpty()) {
        SetStatusText(text);
        FStatusWording = [=] { return ProgressStatusText(AType, ACount, ATotal, APercent); };
    }
}

void TfrmMain::ReadClipboardState()
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    bool has = false;
    try {
        has = FDocument->HasClipboardData();
        if (!has && clipboard)
            if (const QMimeData* data = clipboard->mimeData()) has = data->hasImage();
    } catch (...) {
        has = false;
    }
    FClipboardHasData = has;
}

} // namespace plakora

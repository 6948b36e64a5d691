/*
 * Plain functions that map the dialog's choices to values. They keep no state and touch no widget,
 * so they can be called in any order. Where a tool does not decide a value, the caller passes in
 * the present one as Previous and gets it back.
 */
#include "RetouchRules.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace plakora {

TToolPanelLayout ToolPanelLayout(int32_t FormHeight)
{
    if (FormHeight > 740) return {270, false};
    return {290, true};
}

TBrushControls BrushControlsFor(TRetouchTool Tool, TEraseTool EraseTool)
{
    // All flags start false, so a case names only the controls its tool shows; red eye, HSL and
    // contrast reach the default and show none.
    TBrushControls c;
    switch (Tool) {
    case rtErase:
        if (EraseTool == etBrush) {
            c.BrushBox = true;
        } else {
            c.Opacity = c.LargeSteps = c.PaintOnlyOnce = c.AlphaEditing = c.BlendMode = true;
        }
        break;
    case rtClone:
    case rtRestore:
    case rtRetouch:
        c.BrushBox = c.Opacity = true;
        break;
    case rtPaint:
        c.BrushBox = c.Opacity = c.LargeSteps = c.RotateBrush = c.BlendMode = c.PaintColor = true;
        break;
    default:
        break;
    }
    return c;
}

TToolKind ToolKindFor(TRetouchTool Tool, TEraseTool EraseTool, TToolKind Previous)
{
    switch (Tool) {
    case rtRetouch:
    case rtPaint:
    case rtClone:
    case rtRestore:
        return tkBrush;
    case rtErase:
        switch (EraseTool) {
        case etBrush:
            return tkBrush;
        case etMagicWand:
            return tkMagicWand;
        case etLasso:
            return tkLasso;
        case etRectangle:
            return tkRectangle;
        // etCircle ends here, as does a value outside the enum.
        default:
            return tkCircle;
        }
    case rtRedEye:
        return tkCircle;
    case rtContrast:
        return tkNone;
    // rtHSL comes here: choosing it leaves the mouse doing what it did before.
    default:
        return Previous;
    }
}

int32_t PaintModeFor(TRetouchTool Tool, int32_t RetouchSubTool, int32_t Previous)
{
    switch (Tool) {
    case rtClone:
        return 2;
    case rtErase:
        return 4;
    case rtRestore:
        return 1;
    case rtPaint:
        return 0;
    case rtRetouch:
        // The clamp keeps the mode within 6..13: index 3 gives 9, while -1 gives 6 and 12 gives
        // 13.
        return 6 + std::clamp(RetouchSubTool, 0, 7);
    default:
        return Previous;
    }
}

int32_t NextFadeAlpha(int32_t Alpha)
{
    // From 0 the steps run 15, 30 .. 240 and then 255, so a fade always ends exactly at full
    // opacity.
    if (Alpha > 239) return 255;
    return std::min(255, Alpha + 15);
}

QString RetouchSaveProposal(const QString& FileName)
{
    const QFileInfo fi(FileName);
    // completeBaseName cuts only the last suffix: "trip.2.jpg" becomes "pfs_trip.2.png", so
    // pictures differing before that suffix keep different names.
    return fi.dir().filePath(QStringLiteral("pfs_") + fi.completeBaseName() +
                             QStringLiteral(".png"));
}

QString RetouchOtherPlace(const QString& Failed, const QString& Folder)
{
    return QDir(Folder).filePath(QFileInfo(Failed).fileName());
}

bool IsRetouchSavedName(const QString& FileName)
{
    // The test is looser than the proposal's "pfs_" prefix: "PFSphoto.jpg" passes too.
    return QFileInfo(FileName).fileName().startsWith(QLatin1String("pfs"), Qt::CaseInsensitive);
}

} // namespace plakora

/*
 * Turns the document's state into plain values for a window to show: rows holding an action's
 * checked or enabled state, a progress text and a caption. Nothing is kept between calls; the row
 * list belongs to the caller and is rebuilt each time. The page and selection figures are read
 * once from the current page and then shared by the rules for grouping, stacking order and
 * alignment.
 */
#include "MainRefresh.h"

#include "LangConstants.h"

#include "engine/effects/dtpGroupShape.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "engine/model/dtpShape.h"

#include <algorithm>
#include <cmath>

namespace plakora {

void ComputeActionStates(const TdtpDocument& Doc, const TActionStateContext& Context,
                         std::vector<TActionStateRow>& Rows)
{
    // Without this, a reused vector would still carry the rows of the previous call.
    Rows.clear();
    // A row stores the bare pointer, so the names passed in must outlive the rows; string literals
    // do.
    auto check = [&](const char* a, bool v) { Rows.push_back({a, true, v}); };
    auto enable = [&](const char* a, bool v) { Rows.push_back({a, false, v}); };

    check("acStyleLayout", Doc.ViewStyle() == vsPrintLayout);
    check("acStyleNormal", Doc.ViewStyle() == vsNormal);
    const int32_t index = Doc.CurrentPageIndex();
    // With no pages and an index of -1 the test is -1 < -1, so the action stays disabled.
    enable("acPageNext", index < Doc.PageCount() - 1);
    enable("acPagePrev", index > 0);
    // Of more pages than the card's two, the current one can be deleted.
    enable("acPageDelete", Doc.PageCount() > 2 && index >= 0);
    enable("acUndo", Doc.UndoCount() > 0);
    enable("acRedo", Doc.RedoCount() > 0);
    check("acHelpersNone", Doc.HelperMethod() == hmNone);
    check("acHelpersDots", Doc.HelperMethod() == hmDots);
    check("acHelpersGrid", Doc.HelperMethod() == hmGrid);
    check("acHelpersPattern", Doc.HelperMethod() == hmPattern);
    check("acAutoThumbUpdate", Doc.AutoPageUpdate());
    check("acHotzoneNever", Doc.HotzoneScrolling() == hzsNoScroll);
    check("acHotzoneAlways", Doc.HotzoneScrolling() == hzsAlways);
    check("acHotzoneMouseDown", Doc.HotzoneScrolling() == hzsWhenMouseDown);
    check("acRenderAtScreenRes", Doc.RenderAtScreenRes());
    check("acSnapToGrid", Context.SnapGrid);
    check("acStepRotation", Doc.StepAngle() > 0);
    const TdtpPage* page = Doc.CurrentPage();
    if (page) check("acMargin", page->ShowMargins());

    // What the page keeps of its shapes: the selected count, the top selected shape and
    // whether a background is among them; no walk over the shapes.
    const int32_t count = page ? page->ShapeCount() : 0;
    const int32_t selected = page ? page->SelectedChildCount() : 0;
    const TdtpShape* topShape = page ? page->TopSelectedChild() : nullptr;
    const int32_t top = topShape ? page->ShapeIndexOf(topShape) : -1;
    const bool hasBackground = page && page->BackgroundChildCount() > 0;
    // A background counts as holding position 0, so the lowest place for another shape is then 1.
    // With a background and three shapes (count 4), a top selected shape at 1 can only go forward
    // and one at 3 only back.
    const int32_t lowest = hasBackground ? 1 : 0;
    // When everything is selected there is nothing to move past, hence count > selected. Without a
    // page, selected is 0 and the test ends before topShape is used.
    const bool movable =
        selected > 0 && count > selected && topShape && topShape->Name() != QLatin1String("tlo");
    enable("acGroup", selected > 1);
    // Casting a null topShape gives null, so an empty selection needs no check of its own.
    enable("acUngroup", selected == 1 && dynamic_cast<const TdtpGroupShape*>(topShape) != nullptr);
    enable("acMoveBack", movable && top > lowest);
    enable("acMoveToBg", movable && top > lowest);
    enable("acMoveFwd", movable && top < count - 1);
    enable("acMoveToFg", movable && top < count - 1);
    for (const char* a : {"acAlignLft", "acAlignRgt", "acAlignTop", "acAlignBtm"})
        enable(a, selected > 1);
    for (const char* a : {"acAlignCtr", "acAlignMid", "acAlign"})
        enable(a, selected >= 1);
    for (const char* a :
         {"acCut", "acCopy", "acShapeDelete", "acDelete", "acToolHistogram", "acToolAutoLevels"})
        enable(a, selected > 0);
    enable("acPaste", Context.ClipboardHasData);
    enable("acFileSave", Doc.Modified());
    check("acViewEditpane", Context.EditPaneVisible);
}

QString ProgressStatusText(TdtpProgressType AType, int32_t ACount, int32_t ATotal, float APercent)
{
    // The running text and the closing one of each kind, as translated constants.
    const char* running = nullptr;
    const char* done = nullptr;
    switch (AType) {
    case ptLoad:
        running = "strLoadingPage";
        done = "strLoadingDone";
        break;
    case ptSave:
    case ptPrint:
        running = "strSavingPage";
        done = "strSavingDone";
        break;
    case ptWizard:
        running = "strCreatingPage";
        done = "strCreatingDone";
        break;
    default:
        // Leaving here guarantees that both names are set for the conversions below.
        return QString();
    }
    // NaN would pass through the clamp and make the conversion to int undefined. Infinity becomes
    // 0 as well, so it does not bring up the closing text.
    const double percent = std::isfinite(APercent) ? double(APercent) : 0.0;
    if (percent >= 1) return LangConst(QString::fromLatin1(done));
    // The value is a fraction: 0.5 is shown as 50. A value of 0.996 rounds to 100 while the
    // running text is still in use.
    const double shown = std::round(std::clamp(percent, -1.0, 1.0) * 100);
    return FormatLangText(
        LangConst(QString::fromLatin1(running)),
        {QString::number(ACount), QString::number(ATotal), QString::number(int(shown))});
}

QString MainCaption(const QString& FileName)
{
    if (FileName.isEmpty())
        return LangConst(QStringLiteral("strNewCard")) + QStringLiteral(" \u2014 Plakora");
    return QStringLiteral("Plakora [ ") + FileName + QStringLiteral(" ]");
}

} // namespace plakora

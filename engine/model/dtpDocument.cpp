// The document model: life cycle, settings, guards, notifications and undo recording.
#include "engine/model/dtpDocument.h"

#include "FlagScope.h"
#include "Rounding.h"
#include "engine/edit/dtpUndoImage.h"
#include "engine/model/dtpCommand.h"
#include "engine/model/dtpDocumentFonts.h"
#include "engine/model/dtpError.h"
#include "engine/model/dtpPage.h"
#include "engine/model/dtpShape.h"
#include "engine/model/dtpUiServices.h"
#include "engine/resources/dtpBitmapResource.h"
#include "engine/storage/dtpRasterFormats.h"
#include "engine/storage/sdStorage.h"

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace plakora {

namespace {

// Milliseconds from a steady clock, so changing the system time cannot disturb the pause that
// UpdateThumbnails measures.
uint64_t TickCount()
{
    using namespace std::chrono;
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// True when Ref is Shape or lies inside Shape's tree.
bool IsWithin(const TdtpShape* Ref, const TdtpShape* Shape)
{
    // The walk starts at Ref itself, so a shape counts as within itself; a null Ref gives false.
    // It follows parent links, so the shapes must still exist.
    for (const TdtpShape* p = Ref; p; p = p->Parent())
        if (p == Shape) return true;
    return false;
}

} // namespace

// --- life cycle ----------------------------------------------------------------------------

namespace {

// The factory lives in a function's static variable, which is ready at the first call, even one
// made while other static objects are being built.
TdtpFontManagerFactory& FontFactory()
{
    static TdtpFontManagerFactory factory = nullptr;
    return factory;
}

} // namespace

void SetFontManagerFactory(TdtpFontManagerFactory Factory)
{
    FontFactory() = Factory;
}

TdtpFontManagerFactory FontManagerFactory()
{
    return FontFactory();
}

TdtpDocumentFonts* TdtpDocument::FontManager() const
{
    // The manager is made at the first request and then kept, so a factory set later does not
    // replace it. Without a factory the result is null, and a later call tries again.
    if (!FFontManager && FontFactory()) FFontManager = FontFactory()();
    return FFontManager.get();
}

// The order matters: SetDefaults supplies the page size and the index -1 that PageAdd relies on,
// and the modified mark is cleared last because adding the page sets it. Undo is held off so that
// the first page leaves no step behind.
TdtpDocument::TdtpDocument()
    : FArchive(std::make_unique<TsdStorage>()), FDefaultBackgroundImage(NewDefaultBackground())
{
    FAnimateTimer = std::make_unique<QTimer>();
    FAnimateTimer->setInterval(50);
    QObject::connect(FAnimateTimer.get(), &QTimer::timeout, [this] { AnimateTick(); });
    FAnimateTimer->start();
    SetDefaults();
    DisableUndo();
    try {
        PageAdd(nullptr);
    } catch (...) {
        EnableUndo();
        throw;
    }
    EnableUndo();
    SetModified(false);
}

TdtpDocument::~TdtpDocument()
{
    // The timer goes first, so no tick can reach a document that is being taken apart.
    FAnimateTimer.reset();
    // Pages go first, silently: no notifications reach a half-destroyed document's hosts.
    FUndos.clear();
    FRedos.clear();
    FFocusedShape = FEditedShape = FDraggedShape = FHintShape = nullptr;
    FPages.clear();
    // The callback is cut before the image goes, since it calls back into this object.
    FDefaultBackgroundImage->OnObjectChanged = nullptr;
    FDefaultBackgroundImage.reset();
}

std::unique_ptr<TdtpBitmapResource> TdtpDocument::NewDefaultBackground()
{
    auto image = std::make_unique<TdtpBitmapResource>();
    image->SetDocument(this);
    image->OnObjectChanged = [this](TdtpResource*) { BackgroundImageChanged(); };
    return image;
}

void TdtpDocument::BackgroundImageChanged()
{
    // Reading the settings sets the picture; that is no change of the document.
    if (IsLoading()) return;
    DoDocumentChanged();
    Invalidate();
}

void TdtpDocument::ResetViewState()
{
    // The view may carry out the change itself; without a view, or when it returns false, the
    // state is set here.
    if (!FView || !FView->ChangeViewState(vsNone)) FState = vsNone;
}

// Writes the fields directly, so no host is notified and nothing is repainted. It also leaves the
// document marked as modified, which the constructor undoes at its end.
void TdtpDocument::SetDefaults()
{
    FAllowKeyInput = true;
    FArchiveDirect = false;
    FAutoPageUpdate = false;
    FAutoWidth = true;
    FAutoDeleteShape = true;
    FCurrentPageIndex = -1;
    FHandleColor = 0xFFFFFF;
    FHandleEdgeColor = 0;
    FHintHidePause = 2500;
    FHintShortPause = 50;
    FHintPause = 500;
    FHitSensitivity = 1.0f;
    FHotzoneScrolling = hzsNoScroll;
    FMode = vmEdit;
    FModified = true;
    FMultiSelectMethod = msmSimple;
    FPaintEditBorder = true;
    FPageUpdateInterval = 2000;
    FPrintQuality = pqLow;
    FQuality = 2;
    FRenderAtScreenRes = false;
    FRenderDpm = DefaultDpm;
    FScrollWithMouseWheel = true;
    FScreenDpm = DefaultDpm;
    FShowPageShadow = true;
    FPageShadowColor = 0xFF000000;
    FThumbnailHeight = 60;
    FThumbnailWidth = 80;
    FUndoEnabled = true;
    FUseClipboard = true;
    FUseDocumentBoard = false;
    FViewStyle = vsPrintLayout;
    FStepAngle = 0;
    FStoreThumbnails = true;
    FStoreCache = true;
    FZoomPercent = 100;
    FRulerUnits = ruMilli;
    FHandlePainter = hpW2K3Handle;
    FShowMargins = true;
    FDefaultMarginLeft = FDefaultMarginTop = FDefaultMarginRight = FDefaultMarginBottom = 10;
    FDefaultPageColor = 0xFFFFFF;
    // Page sizes are in millimetres: 210 x 297 is an upright A4 sheet.
    FDefaultPageHeight = 297;
    FDefaultPageWidth = 210;
    FDefaultGridColor = 0xFFFFC0;
    FDefaultGridSize = 5;
    FHelperMethod = hmNone;
    FDocumentCreatedWithVersion = Version();
    FDocumentModifiedWithVersion = Version();
    FGuidesToFront = false;
    FGuidesVisible = true;
    FGuideColor = 255;
    BuildSmartHitPoints();
}

void TdtpDocument::ClearDoc()
{
    // The archive goes first: removing the shapes then deletes no entry of a file the
    // document works on directly.
    FArchive->Clear();
    // Hosts hear of the pages' removal while the page list is still whole; the pages are freed
    // only after this loop and the next.
    for (const auto& page : FPages) {
        page->ShapeClear();
        DoShapeDestroy(page.get());
    }
    for (const auto& page : FPages)
        page->OnResize = nullptr;
    FPages.clear();
    FCurrentPageIndex = -1;
    FClipboardPage = nullptr;
    UndoClear();
    // Asks the field, not FontManager(), which would make a manager just to empty it.
    if (FFontManager) FFontManager->ClearFontList();
    // While the loading state is on, BackgroundImageChanged ignores the emptied picture, and the
    // document is not reported as changed.
    BeginLoading();
    try {
        FDefaultBackgroundImage->Clear();
    } catch (...) {
        EndLoading();
        throw;
    }
    EndLoading();
    FDocumentModifiedWithVersion = Version();
}

// Empties the document and puts part of the settings back to their start values. The mode, the
// undo switch, the clipboard choice and others not listed keep what they had, and no page is left:
// New adds one afterwards.
void TdtpDocument::Clear()
{
    ClearDoc();
    FCurrentPageIndex = -1;
    FHandleColor = 0xFFFFFF;
    FHandleEdgeColor = 0;
    FHotzoneScrolling = hzsNoScroll;
    if (FView) FView->HotzoneScrollingChanged();
    FModified = true;
    FQuality = 2;
    FScreenDpm = DefaultDpm;
    FThumbnailHeight = 60;
    FThumbnailWidth = 80;
    FViewStyle = vsPrintLayout;
    FStepAngle = 0;
    FStoreThumbnails = true;
    FShowMargins = true;
    FDefaultMarginLeft = FDefaultMarginTop = FDefaultMarginRight = FDefaultMarginBottom = 10;
    FDefaultPageColor = 0xFFFFFF;
    FDefaultPageHeight = 297;
    FDefaultPageWidth = 210;
    FDefaultGridColor = 0xFFFFC0;
    FDefaultGridSize = 5;
    FDocumentCreatedWithVersion = Version();
    FRenderDpm = DefaultDpm;
    FStoreCache = true;
    Invalidate();
}

void TdtpDocument::New()
{
    // Throws before anything is touched, so a document that is busy keeps its content.
    CheckNotWorking();
    Clear();
    // The page a new document starts with is not a step of the user's, so recording is off while
    // it is added, and is switched on again even if PageAdd throws.
    DisableUndo();
    try {
        PageAdd(nullptr);
    } catch (...) {
        EnableUndo();
        throw;
    }
    EnableUndo();
    ZoomWidth();
    FModified = false;
    DoPageChanged(nullptr);
}

// --- zoom and animation --------------------------------------------------------------------

void TdtpDocument::ZoomBy(float Factor)
{
    // Written as a negated test so that a NaN is refused too.
    if (!(Factor > 0) || !std::isfinite(Factor)) return;
    if (FView)
        FView->ZoomBy(Factor);
    else
        SetScreenDpm(FScreenDpm * Factor);
}

void TdtpDocument::ZoomIn()
{
    if (FZoomPercent >= 400) return;
    FZoomPercent = FZoomPercent * 1.1f;
    ZoomBy(1.1f);
}

void TdtpDocument::ZoomOut()
{
    if (FZoomPercent <= 25) return;
    FZoomPercent = FZoomPercent / 1.1f;
    ZoomBy(1 / 1.1f);
}

void TdtpDocument::SetZoomPercent(float Value)
{
    if (!FAutoWidth || !(Value > 0) || !std::isfinite(Value)) return;
    FZoomPercent = Value;
    ZoomBy(Value / 100);
}

void TdtpDocument::ZoomWidth()
{
    FZoomPercent = 100;
    if (FView) FView->ZoomWidth();
}

void TdtpDocument::ZoomPage()
{
    if (FView) FView->ZoomPage();
}

void TdtpDocument::AnimateTick()
{
    // A handler that runs its own event loop would let the timer fire again; the flag makes that
    // nested tick return at once.
    if (FAnimating) return;
    FAnimating = true;
    try {
        UpdateThumbnails();
        Fire(OnAnimate, this);
        // Every shape kind's DoAnimate is empty: visiting the page's shapes 20 times a second
        // would cost in proportion to their number while nothing happens.
    } catch (...) {
        FAnimating = false;
        throw;
    }
    FAnimating = false;
}

void TdtpDocument::UpdateThumbnails()
{
    if (!FAutoPageUpdate || !CurrentPage()) return;
    const uint64_t now = TickCount();
    // While the state is other than vsNone the quiet time starts over, so with an interval above 0
    // no thumbnail is made until that state ends.
    if (FState != vsNone) FModifiedTick = now;
    const uint64_t quiet = now > FModifiedTick ? now - FModifiedTick : FModifiedTick - now;
    // With the default interval of 2000 the document must have gone two seconds without a
    // SetModified call. A negative interval counts as 0 and gives no wait.
    if (quiet < uint64_t(std::max(0, FPageUpdateInterval))) return;
    // One page after another, with no other events in between: a refresh never runs inside
    // another one, and no handler sees a half-updated page list.
    for (int32_t i = 0; i < PageCount(); ++i)
        if (TdtpPage* p = Pages(i); p && p->IsThumbnailModified()) p->UpdateThumbnail();
}

// --- view ----------------------------------------------------------------------------------

void TdtpDocument::Invalidate()
{
    if (FView) FView->RepaintView();
}

void TdtpDocument::InvalidateShape(TdtpShape* Shape)
{
    if (FView) FView->InvalidateShapeArea(Shape);
}

void TdtpDocument::UpdateScrollBounds()
{
    if (FView) FView->UpdateScrollBounds();
}

void TdtpDocument::SetWindowsCursor(int32_t ACursor)
{
    if (FView) FView->SetViewCursor(ACursor);
}

// --- pages ---------------------------------------------------------------------------------

TdtpPage* TdtpDocument::Pages(int32_t Index) const
{
    // An index outside the list gives null, which SetCurrentPageIndex relies on when it is called
    // with -1.
    if (Index < 0 || Index >= PageCount()) return nullptr;
    return FPages[size_t(Index)].get();
}

int32_t TdtpDocument::PageIndexOf(const TdtpPage* APage) const
{
    for (size_t i = 0; i < FPages.size(); ++i)
        if (FPages[i].get() == APage) return static_cast<int32_t>(i);
    return -1;
}

int32_t TdtpDocument::PageAdd(std::unique_ptr<TdtpPage> APage)
{
    if (!APage) {
        APage = std::make_unique<TdtpPage>();
        APage->SetPageWidth(FDefaultPageWidth);
        APage->SetPageHeight(FDefaultPageHeight);
    }
    // Read before the page joins the list. After the only page is deleted the index stays 0, and
    // the new page would then seem to be current already, without having been connected.
    const bool hadCurrent = CurrentPage() != nullptr;
    TdtpPage* page = APage.get();
    FPages.push_back(std::move(APage));
    page->SetDocument(this);
    if (!hadCurrent) {
        // A stale index without a page would make the change look like no change.
        FCurrentPageIndex = -1;
        SetCurrentPage(page);
    }
    DoShapeChanged(page);
    DoPageChanged(page);
    return PageIndexOf(page);
}

// Takes ownership of the page and makes it the current one; an Index equal to PageCount() appends.
// A wrong index throws before anything has changed.
void TdtpDocument::PageInsert(int32_t Index, std::unique_ptr<TdtpPage> APage)
{
    if (Index < 0 || Index > PageCount()) throw EDtpError("Cannot insert a page at that position");
    if (!APage) APage = std::make_unique<TdtpPage>();
    TdtpPage* page = APage.get();
    RenumberEntriesForInsert(Index);
    // The current page is let go while its index still names it. After the insertion the same
    // number could stand for a different page, and the wrong one would lose its connections.
    SetCurrentPageIndex(-1);
    FPages.insert(FPages.begin() + Index, std::move(APage));
    page->SetDocument(this);
    SetCurrentPageIndex(Index);
    // The pages from Index on have a new number, so hosts are told about each of them.
    for (int32_t i = Index; i < PageCount(); ++i)
        DoPageChanged(Pages(i));
}

// Called once the page has left the list. With five pages and page 3 current, removing page 1
// makes the target 2, the same page; removing the current page 4, the last, gives 3. Removing the
// current page 1 keeps index 1, where the next page has moved in.
void TdtpDocument::CurrentPageAfterRemoval(int32_t Index, bool WasCurrent)
{
    int32_t target = FCurrentPageIndex;
    if (Index < FCurrentPageIndex || FCurrentPageIndex >= PageCount())
        target = std::max(0, FCurrentPageIndex - 1);
    if (WasCurrent) {
        // The removed page was disconnected before it left; connect its successor fully.
        FCurrentPageIndex = -1;
        SetCurrentPageIndex(target);
    } else if (target != FCurrentPageIndex) {
        SetCurrentPageIndex(target);
    }
}

void TdtpDocument::PageDelete(int32_t Index)
{
    TdtpPage* page = Pages(Index);
    if (!page) return;
    // One step brings the page back with its shapes, at its place.
    if (RecordsCommands()) {
        // The note must hold the page's shapes, so an unread page is read now. If that fails, the
        // page is deleted without an undo note.
        page->LoadPageAsNeeded();
        if (!page->LoadFailed()) {
            TUndoNote note = WriteUndoImage(*page, Index);
            auto cmd = std::make_unique<TdtpCommand>(cmdPageInsert, page->SessionRef(),
                                                     QStringLiteral("Page"), QString::number(Index),
                                                     std::move(note.Stream));
            cmd->SetPictures(std::move(note.Pictures));
            RecordCommand(std::move(cmd));
        }
    }
    // Taken before the erase, after which the same index stands for the next page.
    const bool wasCurrent = Index == FCurrentPageIndex;
    RenumberEntriesForRemoval(Index);
    {
        // The shapes leave with the page: their removal is no step of its own.
        TdtpUndoOff undoOff(this);
        // While Undo runs, notes go to the redo list, so that list has to be shut as well.
        TFlagScope noRedo(FRedoEnabled, false);
        page->ShapeClear();
    }
    DoShapeDestroy(page);
    page->OnResize = nullptr;
    FPages.erase(FPages.begin() + Index);
    SetModified(true);
    for (int32_t i = Index; i < PageCount(); ++i)
        DoPageChanged(Pages(i));
    CurrentPageAfterRemoval(Index, wasCurrent);
    Invalidate();
}

// Hands the page over alive, with its shapes, for PageMove to insert elsewhere. An index outside
// the list gives null.
std::unique_ptr<TdtpPage> TdtpDocument::PageExtract(int32_t Index)
{
    TdtpPage* page = Pages(Index);
    if (!page) return nullptr;
    page->LoadPageAsNeeded();
    const bool wasCurrent = Index == FCurrentPageIndex;
    RenumberEntriesForRemoval(Index);
    // Clears the document's pointers without firing OnShapeDestroy, because the page lives on and
    // may come back through PageInsert.
    ForgetShapeReferences(page);
    page->OnResize = nullptr;
    std::unique_ptr<TdtpPage> out = std::move(FPages[size_t(Index)]);
    FPages.erase(FPages.begin() + Index);
    SetModified(true);
    for (int32_t i = Index; i < PageCount(); ++i)
        DoPageChanged(Pages(i));
    CurrentPageAfterRemoval(Index, wasCurrent);
    Invalidate();
    return out;
}

void TdtpDocument::PageCopy(int32_t OldIndex, int32_t NewIndex)
{
    TdtpPage* page = Pages(OldIndex);
    if (!page) return;
    // An unloaded page is read first, so that the copy is not empty; one that cannot be read
    // has nothing to copy.
    page->LoadPageAsNeeded();
    page->CheckEditable();
    std::unique_ptr<TdtpShape> made = page->CreateCopy();
    std::unique_ptr<TdtpPage> copy(dynamic_cast<TdtpPage*>(made.get()));
    if (!copy) return;
    // The cast succeeded, so copy owns the page and made must let go, or it would be freed twice.
    // When the cast fails, made still frees it.
    made.release();
    if (NewIndex < 0) NewIndex = 0;
    // A target at or after the original moves one further: copying page 2 to 2 puts the copy at 3,
    // right after the original, while a target of 0 stays 0.
    if (NewIndex >= OldIndex) ++NewIndex;
    NewIndex = std::min(NewIndex, PageCount());
    PageInsert(NewIndex, std::move(copy));
}

void TdtpDocument::PageMove(int32_t OldIndex, int32_t NewIndex)
{
    if (OldIndex == NewIndex) return;
    std::unique_ptr<TdtpPage> page = PageExtract(OldIndex);
    if (!page) return;
    // The target counts in the list without the moved page, so it needs no correction: of five
    // pages, moving page 1 to 3 leaves it at index 3, and a target of 10 becomes 4.
    NewIndex = std::clamp(NewIndex, 0, PageCount());
    PageInsert(NewIndex, std::move(page));
}

void TdtpDocument::SetPageCount(int32_t Value)
{
    // Values outside 0..25 throw and leave the pages as they are. Pages are added and removed at
    // the end.
    if (Value < 0 || Value > 25) throw EDtpError("Invalid page count");
    while (PageCount() < Value)
        PageAdd(nullptr);
    while (PageCount() > Value)
        PageDelete(PageCount() - 1);
}

void TdtpDocument::SetCurrentPageIndex(int32_t Value)
{
    if (TdtpPage* p = Pages(Value); p && !p->IsLoaded()) LoadPage(Value);
    // Fires even when the index stays the same, and names the page that is current up to now.
    DoPageChanged(CurrentPage());
    if (Value == FCurrentPageIndex) return;
    // While the flag is set, AttachRuler connects no page and UpdateRulers returns at once, so the
    // rulers are not updated with the pages half exchanged.
    FConnectingPageToRulers = true;
    try {
        // The old page must be disconnected before the index changes, as CurrentPage() finds it
        // through the index.
        if (TdtpPage* old = CurrentPage()) {
            if (FPerformance == dpMemoryOverSpeed) old->CacheDrop();
            old->OnResize = nullptr;
            old->ConnectPageToRulers(false);
        }
        FCurrentPageIndex = Value;
        if (TdtpPage* now = CurrentPage()) {
            now->OnResize = [this](TdtpShape*) { UpdateScrollBounds(); };
            now->ConnectPageToRulers(true);
        }
        UpdateScrollBounds();
        Invalidate();
        SetFocusedShape(nullptr);
        DoPageChanged(CurrentPage());
    } catch (...) {
        FConnectingPageToRulers = false;
        throw;
    }
    FConnectingPageToRulers = false;
}

int32_t TdtpDocument::AllShapeCount() const
{
    int32_t n = 0;
    for (const auto& p : FPages)
        n += p->GetShapeCount();
    return n;
}

// --- shapes of the current page ------------------------------------------------------------

int32_t TdtpDocument::ShapeAdd(std::unique_ptr<TdtpShape> AShape)
{
    // Without a current page the result is -1 and the shape, which nobody took over, is destroyed
    // on return.
    int32_t r = -1;
    if (TdtpPage* p = CurrentPage()) r = p->ShapeAdd(std::move(AShape));
    DoShapeListChanged();
    return r;
}

void TdtpDocument::ShapeInsert(int32_t Index, std::unique_ptr<TdtpShape> AShape)
{
    if (TdtpPage* p = CurrentPage()) p->ShapeInsert(Index, std::move(AShape));
    DoShapeListChanged();
}

void TdtpDocument::ShapeExchange(int32_t i, int32_t j)
{
    if (TdtpPage* p = CurrentPage()) p->ShapeExchange(i, j);
    DoShapeListChanged();
}

std::unique_ptr<TdtpShape> TdtpDocument::ShapeExtract(TdtpShape* AShape)
{
    std::unique_ptr<TdtpShape> r;
    if (TdtpPage* p = CurrentPage()) r = p->ShapeExtract(AShape);
    DoShapeListChanged();
    return r;
}

int32_t TdtpDocument::ShapeRemove(TdtpShape* AShape)
{
    int32_t r = -1;
    if (TdtpPage* p = CurrentPage()) r = p->ShapeRemove(AShape);
    DoShapeListChanged();
    return r;
}

void TdtpDocument::ShapeDelete(int32_t AIndex)
{
    if (TdtpShape* s = Shapes(AIndex)) {
        // The pointers are dropped while the shape still exists, since the page's ShapeDelete
        // below removes it.
        if (FocusedShape() == s) SetFocusedShape(nullptr);
        if (FDraggedShape == s) FDraggedShape = nullptr;
    }
    if (TdtpPage* p = CurrentPage()) p->ShapeDelete(AIndex);
    DoShapeListChanged();
}

int32_t TdtpDocument::ShapeCount() const
{
    TdtpPage* p = CurrentPage();
    return p ? p->GetShapeCount() : 0;
}

TdtpShape* TdtpDocument::Shapes(int32_t Index) const
{
    TdtpPage* p = CurrentPage();
    return p ? p->GetShape(Index) : nullptr;
}

// --- selection and focus -------------------------------------------------------------------

int32_t TdtpDocument::SelectionCount() const
{
    const TdtpPage* p = CurrentPage();
    return p ? p->SelectedChildCount() : 0;
}

bool TdtpDocument::HasSelection() const
{
    return SelectionCount() > 0;
}

TdtpShape* TdtpDocument::Selection(int32_t n) const
{
    if (n < 0) n = 0;
    const TdtpPage* p = CurrentPage();
    if (!p || n >= p->SelectedChildCount()) return nullptr;
    if (n == p->SelectedChildCount() - 1) return p->TopSelectedChild();
    TdtpShape* found = nullptr;
    p->ForEachSelectedChild([&](TdtpShape& s) {
        // n counts down only until a match is found: with n = 2 the third selected child is taken.
        if (!found && n-- == 0) found = &s;
    });
    return found;
}

void TdtpDocument::AddToSelection(TdtpShape* AShape)
{
    if (!AShape) return;
    // A toggle: a shape that is already selected is deselected, and then the focus stays where it
    // was.
    AShape->SetSelected(!AShape->Selected());
    if (AShape->Selected()) SetFocusedShape(AShape);
}

void TdtpDocument::ClearSelection()
{
    BeginUpdate();
    try {
        for (int32_t i = 0; i < ShapeCount(); ++i)
            Shapes(i)->SetSelected(false);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

TdtpShape* TdtpDocument::FocusedShape() const
{
    if (!FFocusedShape) return nullptr;
    // The stored pointer is compared with the current page's shapes and not followed; a focus that
    // is not in that list, such as one on a different page, reads as null.
    for (int32_t i = 0; i < ShapeCount(); ++i)
        if (Shapes(i) == FFocusedShape) return FFocusedShape;
    return nullptr;
}

void TdtpDocument::SetFocusedShape(TdtpShape* Value)
{
    if (Value == FFocusedShape) return;
    FFocusedShape = Value;
    DoFocusShape(Value);
}

// --- guards --------------------------------------------------------------------------------

void TdtpDocument::BeginUpdate()
{
    ++FUpdateNestCount;
}

void TdtpDocument::EndUpdate()
{
    --FUpdateNestCount;
    // The outermost call sends what was held back, at most once per kind. The shape notification
    // passes null because several shapes may have changed, and the focus is read afresh, so hosts
    // see the final one.
    if (FUpdateNestCount == 0) {
        if (FMustCallShapeChanged) DoShapeChanged(nullptr);
        if (FMustCallSelectionChanged) DoSelectionChanged();
        if (FMustCallFocusShape) DoFocusShape(FocusedShape());
    }
    if (FUpdateNestCount < 0) throw EDtpError("EndUpdate called more often than BeginUpdate");
}

void TdtpDocument::BeginWorking(int32_t ACursor)
{
    SetWindowsCursor(ACursor);
    ++FWorkingCount;
}

void TdtpDocument::EndWorking()
{
    --FWorkingCount;
    // Calls nest, so the normal cursor comes back with the last EndWorking.
    if (FWorkingCount == 0) SetWindowsCursor(FCursor);
}

void TdtpDocument::CheckNotWorking() const
{
    if (IsWorking()) throw EDtpError("Threading error (working already)");
}

void TdtpDocument::BeginPrinting()
{
    ++FPrintNestCount;
}

void TdtpDocument::EndPrinting()
{
    --FPrintNestCount;
    if (FPrintNestCount < 0) throw EDtpError("EndPrinting called more often than BeginPrinting");
}

// --- undo ----------------------------------------------------------------------------------

void TdtpDocument::BeginUndo()
{
    // Notes recorded until the matching EndUndo form one step. Opening an update as well means
    // hosts hear of the step when it is complete.
    ++FUndoNestCount;
    BeginUpdate();
}

void TdtpDocument::EndUndo()
{
    const int32_t before = FUndoNestCount;
    --FUndoNestCount;
    // The outermost call closes the step: the next note starts without IncludePrev.
    if (before == 1) FUndoNestAdditions = false;
    if (FUndoNestCount < 0) throw EDtpError("EndUndo called more often than BeginUndo");
    EndUpdate();
}

void TdtpDocument::SetUndoEnabled(bool Value)
{
    if (Value == FUndoEnabled) return;
    FUndoEnabled = Value;
    // Changes made while undo is off leave no notes, so the older ones would no longer fit the
    // document.
    if (!Value) UndoClear();
}

void TdtpDocument::UndoAdd(std::unique_ptr<TdtpCommand> ACmd)
{
    if (!UndoEnabled() || !ACmd) return;
    if (FUndoNestCount > 0) {
        // The first note of a group stands alone and the later ones point back: A, B, C get
        // IncludePrev false, true, true, and Undo goes on to the earlier note as long as it reads
        // true.
        if (FUndoNestAdditions) ACmd->SetIncludePrev(true);
        FUndoNestAdditions = true;
    }
    if (FRedos.empty() && !FUndos.empty()) {
        // Repeated changes of one property on one object can share a note. The older note stays,
        // since it holds the value from before the first of them, so one undo goes back past the
        // whole series.
        const TdtpCommand& last = *FUndos.back();
        if (ACmd->Command() == cmdSetProp && last.Command() == cmdSetProp &&
            ACmd->Ref() == last.Ref() && ACmd->Prop() == last.Prop() &&
            (ACmd->Value() == last.Value() || FNoRepeatedPropertyChange))
            return;
    }
    FNoRepeatedPropertyChange = false;
    // A new change makes the undone steps invalid; during Redo the list is still being worked
    // through and has to stay.
    if (!FIsRedoing) FRedos.clear();
    FUndoSize += ACmd->Size();
    FUndoPictureSize += ACmd->PictureSize();
    FUndos.push_back(std::move(ACmd));
    TrimUndos();
}

int64_t TdtpDocument::UndoPictureLimit() const
{
    return FUndoPictureLimit > 0 ? FUndoPictureLimit : MaxUndoPictureSize;
}

void TdtpDocument::SetUndoPictureLimit(int64_t Value)
{
    // 0 or less selects the built-in limit. A lower limit takes effect at once.
    FUndoPictureLimit = Value > 0 ? Value : 0;
    TrimUndos();
}

void TdtpDocument::TrimUndos()
{
    const int64_t pictureLimit = UndoPictureLimit();
    auto over = [&](int64_t size, int64_t pictures) {
        return size > MaxUndoSize || pictures > pictureLimit;
    };
    if (!over(FUndoSize, FUndoPictureSize)) return;
    // The newest step stays whatever its size: the user's last edit can always be undone.
    size_t newest = FUndos.size();
    // Finds where the newest step starts. For notes A, B+, C, D+ (+ marks IncludePrev) the loop
    // stops at 3 and the decrement gives 2, the index of C.
    while (newest > 0 && FUndos[newest - 1]->IncludePrev())
        --newest;
    if (newest > 0) --newest;
    // Trim whole steps from the bottom: a step cut in half could not be undone sensibly.
    size_t drop = 0;
    int64_t dropped = 0, droppedPictures = 0;
    while (drop < newest && over(FUndoSize - dropped, FUndoPictureSize - droppedPictures)) {
        // Takes a step's first note and then those chained to it, so the notes that stay begin
        // with a whole step.
        do {
            dropped += FUndos[drop]->Size();
            droppedPictures += FUndos[drop]->PictureSize();
            ++drop;
        } while (drop < newest && FUndos[drop]->IncludePrev());
    }
    FUndos.erase(FUndos.begin(), FUndos.begin() + std::ptrdiff_t(drop));
    FUndoSize -= dropped;
    FUndoPictureSize -= droppedPictures;
}

void TdtpDocument::Undo()
{
    CheckNotWorking();
    if (!UndoEnabled()) return;
    // With undo held off and FRedoEnabled set, the reverse notes that the commands record go to
    // the redo list instead of the undo list.
    DisableUndo();
    FRedoEnabled = true;
    FRedoDisableDepth = FUndoDisableCount;
    // One group for the whole step. Undoing A, B+ runs B first and leaves b, a+ in the redo list;
    // Redo then takes a+ and b, the original order.
    BeginUndo();
    bool failed = false;
    try {
        while (!FUndos.empty()) {
            std::unique_ptr<TdtpCommand> cmd = std::move(FUndos.back());
            FUndos.pop_back();
            // The sizes follow the list as it shrinks, because TrimUndos works from the sums and
            // does not count again.
            FUndoSize -= cmd->Size();
            FUndoPictureSize -= cmd->PictureSize();
            const bool more = cmd->IncludePrev();
            // A command that names no shape is skipped quietly.
            if (!PerformCommand(*cmd) && cmd->Ref() != 0) failed = true;
            if (!more) break;
        }
    } catch (...) {
        EndUndo();
        FRedoEnabled = false;
        EnableUndo();
        throw;
    }
    EndUndo();
    FRedoEnabled = false;
    EnableUndo();
    // One message for the step, however many of its commands found nothing to act on.
    if (failed)
        ShowEngineMessage(NamedText(QStringLiteral("strUndoFailed"),
                                    QStringLiteral("Unable to execute Undo"), {}));
}

void TdtpDocument::Redo()
{
    CheckNotWorking();
    if (!UndoEnabled()) return;
    // Undo stays enabled here, so the reverse notes land in the undo list through UndoAdd; the
    // flag keeps it from clearing the redo list meanwhile.
    FIsRedoing = true;
    BeginUndo();
    bool failed = false;
    try {
        while (!FRedos.empty()) {
            std::unique_ptr<TdtpCommand> cmd = std::move(FRedos.back());
            FRedos.pop_back();
            const bool more = cmd->IncludePrev();
            // A command that names no shape is skipped quietly.
            if (!PerformCommand(*cmd) && cmd->Ref() != 0) failed = true;
            if (!more) break;
        }
    } catch (...) {
        EndUndo();
        FIsRedoing = false;
        throw;
    }
    EndUndo();
    FIsRedoing = false;
    if (failed)
        ShowEngineMessage(NamedText(QStringLiteral("strRedoFailed"),
                                    QStringLiteral("Unable to execute Redo"), {}));
}

// Rebuilds a deleted page from its note and records the deletion as the reverse step. The session
// references are restored before that note is made, so it carries the number by which
// PerformCommand will find the page.
void TdtpDocument::RestorePage(const TdtpCommand& ACommand)
{
    TUndoImage u = ReadUndoImage(ACommand.Stream(), ACommand.Pictures());
    auto owned = std::make_unique<TdtpPage>();
    TdtpPage* page = owned.get();
    // The list may have become shorter since the note was made, so the index is clamped.
    PageInsert(std::clamp(u.Index, 0, PageCount()), std::move(owned));
    {
        // Reading the image back is a load: it records no steps of its own.
        TdtpLoadingScope loading(this);
        page->SetFromBinaryImage(u.Image);
    }
    RestoreSessionRefs(*page, u);
    page->SetModified(true);
    RecordCommand(std::make_unique<TdtpCommand>(cmdPageDelete, page->SessionRef()));
}

bool TdtpDocument::PerformCommand(const TdtpCommand& ACommand)
{
    // Ref 0 names no object; Undo and Redo count such a command as skipped, not as failed.
    if (ACommand.Ref() == 0) return false;
    // Page commands are the document's: it owns the page list.
    if (ACommand.Command() == cmdPageInsert) {
        RestorePage(ACommand);
        return true;
    }
    if (ACommand.Command() == cmdPageDelete) {
        for (int32_t i = 0; i < PageCount(); ++i)
            if (Pages(i)->SessionRef() == ACommand.Ref()) {
                // PageDelete records its own reverse note, a cmdPageInsert, so none is made here.
                PageDelete(i);
                return true;
            }
        return false;
    }
    // The current page's shapes are asked first, then the pages, and the first that accepts the
    // command ends the search.
    for (int32_t i = 0; i < ShapeCount(); ++i)
        if (Shapes(i)->PerformCommand(ACommand)) return true;
    for (int32_t i = 0; i < PageCount(); ++i)
        if (Pages(i)->PerformCommand(ACommand)) return true;
    return false;
}

void TdtpDocument::RecordCommand(std::unique_ptr<TdtpCommand> ACmd)
{
    if (IsLoading()) return;
    if (UndoEnabled())
        UndoAdd(std::move(ACmd));
    else if (RedoRecording())
        RedoAdd(std::move(ACmd));
}

void TdtpDocument::RedoAdd(std::unique_ptr<TdtpCommand> ACmd)
{
    if (!FRedoEnabled || !ACmd) return;
    if (FUndoNestCount > 0) {
        // Chained in the same way as in UndoAdd, so one redo repeats the step as a whole.
        if (FUndoNestAdditions) ACmd->SetIncludePrev(true);
        FUndoNestAdditions = true;
    }
    FRedos.push_back(std::move(ACmd));
}

void TdtpDocument::UndoClear()
{
    FUndos.clear();
    FUndoSize = 0;
    FUndoPictureSize = 0;
    FRedos.clear();
}

const TdtpCommand* TdtpDocument::UndoItem(int32_t i) const
{
    return (i >= 0 && i < UndoCount()) ? FUndos[size_t(i)].get() : nullptr;
}

const TdtpCommand* TdtpDocument::RedoItem(int32_t i) const
{
    return (i >= 0 && i < RedoCount()) ? FRedos[size_t(i)].get() : nullptr;
}

void TdtpDocument::DeleteTemporaryArchiveEntries(const QStringList& Names)
{
    // Names without the TMP prefix are left alone, so the list passed in may hold permanent
    // entries as well.
    for (const QString& n : Names)
        if (n.startsWith(QLatin1String("TMP"), Qt::CaseInsensitive) && FArchive->StreamExists(n))
            FArchive->StreamDelete(n);
}

// --- notifications -------------------------------------------------------------------------

void TdtpDocument::DoDocumentChanged()
{
    SetModified(true);
    Fire(OnDocumentChanged, this);
}

void TdtpDocument::DoShapeChanged(TdtpShape* Shape)
{
    // The modified mark is set at once, even inside an update; only the notification waits.
    SetModified(true);
    if (FUpdateNestCount > 0) {
        FMustCallShapeChanged = true;
        return;
    }
    FMustCallShapeChanged = false;
    Fire(OnShapeChanged, this, Shape);
}

void TdtpDocument::DoSelectionChanged()
{
    if (FUpdateNestCount > 0) {
        FMustCallSelectionChanged = true;
        return;
    }
    FMustCallSelectionChanged = false;
    Fire(OnSelectionChanged, this);
}

void TdtpDocument::DoFocusShape(TdtpShape* Shape)
{
    if (FUpdateNestCount > 0) {
        FMustCallFocusShape = true;
        return;
    }
    FMustCallFocusShape = false;
    Fire(OnFocusShape, this, Shape);
}

void TdtpDocument::ForgetShapeReferences(TdtpShape* Shape)
{
    if (!Shape) return;
    // A focused shape of the current page goes through the setter, so hosts are told. The next
    // line then clears, without a notification, a focus deeper in the tree.
    if (FocusedShape() == Shape) SetFocusedShape(nullptr);
    if (FFocusedShape && IsWithin(FFocusedShape, Shape)) FFocusedShape = nullptr;
    if (FEditedShape && IsWithin(FEditedShape, Shape)) FEditedShape = nullptr;
    if (FDraggedShape && IsWithin(FDraggedShape, Shape)) FDraggedShape = nullptr;
    if (FHintShape && IsWithin(FHintShape, Shape)) {
        // No hint timer may fire for a shape that has gone.
        if (FView) FView->HideHint();
        FHintShape = nullptr;
    }
    if (FClipboardPage == Shape) FClipboardPage = nullptr;
}

void TdtpDocument::DoShapeDestroy(TdtpShape* Shape)
{
    // The pointers are cleared first, so a handler that asks the document for its focused shape no
    // longer finds this one.
    ForgetShapeReferences(Shape);
    Fire(OnShapeDestroy, this, Shape);
}

void TdtpDocument::DoPageChanged(TdtpPage* Page)
{
    Fire(OnPageChanged, this, Page);
}
void TdtpDocument::DoShapeListChanged()
{
    Fire(OnShapeListChanged, this);
}
void TdtpDocument::DoShapeEditClosed(TdtpShape* Shape)
{
    Fire(OnShapeEditClosed, this, Shape);
}

void TdtpDocument::DoShapeInsertClosed(TdtpShape* Shape)
{
    Fire(OnShapeInsertClosed, this, Shape);
}

void TdtpDocument::DoProgress(TdtpProgressType AType, int32_t ACount, int32_t ATotal,
                              float APercent)
{
    FProgressCount = ACount;
    FProgressTotal = ATotal;
    Fire(OnProgress, this, AType, ACount, ATotal, APercent);
}

void TdtpDocument::DoLoadError(TdtpShape* Shape, const QString& Message)
{
    if (OnLoadError)
        OnLoadError(this, Shape, Message);
    else
        ShowEngineMessage(Message);
}

void TdtpDocument::DoPageLoadError(TdtpPage* Page, int32_t PageNumber, const QString& Reason)
{
    // Without a page handler the report falls back to DoLoadError, and from there to a message.
    if (OnPageLoadError)
        OnPageLoadError(this, Page, PageNumber, Reason);
    else
        DoLoadError(Page, NamedText(QStringLiteral("strPageUnreadable"),
                                    QStringLiteral("Page %s could not be read: %s"),
                                    {QString::number(PageNumber), Reason}));
}

void TdtpDocument::LocateFilename(void* Sender, QString& AName)
{
    if (OnLocateFilename) {
        OnLocateFilename(Sender, AName);
        return;
    }
    // Stored names may carry Windows folders: the file name part follows either separator.
    QString fileName = AName;
    // The later of the two separators counts, and -1 for neither gives 0, the whole name. In
    // C:\Pics\a.png the last one is at 7, so the name starts at 8: a.png.
    fileName = fileName.mid(int(std::max(fileName.lastIndexOf(QLatin1Char('/')),
                                         fileName.lastIndexOf(QLatin1Char('\\')))) +
                            1);
    if (!ConfirmEngineWarning(QStringLiteral("The original file %1 could not be located on disk. "
                                             "Do you want to try and find it yourself?")
                                  .arg(fileName)))
        return;
    // AName changes only when a file is chosen; declining or cancelling leaves the stored name.
    const QString chosen = OpenPictureDialog(GetRasterOpenFilter(), AName);
    if (!chosen.isEmpty()) AName = chosen;
}

void TdtpDocument::DrawQualityIndicator(void* Sender, QPainter* Canvas, TRect& Rect,
                                        int32_t Quality, bool& Drawn)
{
    Fire(OnDrawQualityIndicator, Sender, Canvas, Rect, Quality, Drawn);
}

// --- smart hit points ----------------------------------------------------------------------

void TdtpDocument::BuildSmartHitPoints()
{
    // The sensitivity sizes the array; a host's absurd value must not allocate without end.
    const float sens =
        std::isfinite(FHitSensitivity) ? std::clamp(FHitSensitivity, 0.0f, 16.0f) : 1.0f;
    // At the default sensitivity 1 this gives n = 4 and 4 x 4 + 5 = 21 points; 0 still gives n =
    // 2, and 16 gives n = 64.
    const int32_t n = std::max(2, Round(double(sens) * 4));
    FSmartHitPoints.clear();
    FSmartHitPoints.reserve(size_t(4 * n + 5));
    FSmartHitPoints.push_back({0, 0});
    for (int32_t k = n; k >= 1; --k) {
        FSmartHitPoints.push_back({k, 0});
        FSmartHitPoints.push_back({-k, 0});
        FSmartHitPoints.push_back({0, k});
        FSmartHitPoints.push_back({0, -k});
    }
    // 0.71 is about 1 / sqrt(2), which puts the diagonal points close to distance n from the
    // centre: n = 4 gives e = 3, about 4.2 away.
    const int32_t e = Round(0.71 * n);
    FSmartHitPoints.push_back({e, e});
    FSmartHitPoints.push_back({-e, e});
    FSmartHitPoints.push_back({e, -e});
    FSmartHitPoints.push_back({-e, -e});
}

TPoint TdtpDocument::SmartHitPoint(int32_t Index) const
{
    if (Index < 0 || Index >= SmartHitPointCount()) return {0, 0};
    return FSmartHitPoints[size_t(Index)];
}

// --- properties ----------------------------------------------------------------------------

void TdtpDocument::SetModified(bool Value)
{
    // Restarted by each call, even one that changes nothing, because UpdateThumbnails waits for a
    // quiet time after the last edit.
    FModifiedTick = TickCount();
    if (Value == FModified) return;
    FModified = Value;
    // Clearing the mark clears it on the pages too; setting it does not touch them.
    if (!Value)
        for (const auto& p : FPages)
            p->SetModified(false);
    FDocumentModifiedWithVersion = Version();
}

void TdtpDocument::MarkDefaultThumbnailsModified()
{
    for (const auto& p : FPages)
        if (p->IsDefaultPage()) p->SetIsThumbnailModified(true);
}

void TdtpDocument::MarkAllPagesModified()
{
    for (const auto& p : FPages)
        p->SetModified(true);
}

void TdtpDocument::SetDefaultBackgroundTiled(bool v)
{
    if (!StoreChanged(FDefaultBackgroundTiled, v)) return;
    DoDocumentChanged();
    MarkDefaultThumbnailsModified();
    Invalidate();
}

// Builds a setter for a value that belongs to the document's content: an equal value does nothing,
// and a new one is stored first, so that handlers and the repaint see it.
#define DTP_DOC_SETTER(Type, Setter, Field)                                                        \
    void TdtpDocument::Setter(Type v)                                                              \
    {                                                                                              \
        if (v == Field) return;                                                                    \
        Field = v;                                                                                 \
        DoDocumentChanged();                                                                       \
        Invalidate();                                                                              \
    }

DTP_DOC_SETTER(uint32_t, SetDefaultGridColor, FDefaultGridColor)
DTP_DOC_SETTER(float, SetDefaultGridSize, FDefaultGridSize)
DTP_DOC_SETTER(float, SetDefaultMarginLeft, FDefaultMarginLeft)
DTP_DOC_SETTER(float, SetDefaultMarginTop, FDefaultMarginTop)
DTP_DOC_SETTER(float, SetDefaultMarginRight, FDefaultMarginRight)
DTP_DOC_SETTER(float, SetDefaultMarginBottom, FDefaultMarginBottom)
DTP_DOC_SETTER(bool, SetShowMargins, FShowMargins)
DTP_DOC_SETTER(bool, SetShowPageShadow, FShowPageShadow)
#undef DTP_DOC_SETTER

void TdtpDocument::SetDefaultPageColor(uint32_t v)
{
    if (!StoreChanged(FDefaultPageColor, v)) return;
    MarkDefaultThumbnailsModified();
    DoDocumentChanged();
    Invalidate();
}

// Default pages follow the document's default size; own pages keep theirs.
void TdtpDocument::SetDefaultPageSize(float* Field, float v, bool Width)
{
    if (v == *Field) return;
    *Field = v;
    for (const auto& p : FPages)
        if (p->IsDefaultPage()) Width ? p->SetPageWidth(v) : p->SetPageHeight(v);
    DoDocumentChanged();
    Invalidate();
}

void TdtpDocument::SetDefaultPageWidth(float v)
{
    SetDefaultPageSize(&FDefaultPageWidth, v, true);
}

void TdtpDocument::SetDefaultPageHeight(float v)
{
    SetDefaultPageSize(&FDefaultPageHeight, v, false);
}

void TdtpDocument::SetGuideColor(uint32_t v)
{
    if (!StoreChanged(FGuideColor, v)) return;
    for (const auto& p : FPages)
        p->SetGuideColor(TColor(v));
    Invalidate();
}

void TdtpDocument::SetGuidesToFront(bool v)
{
    if (StoreChanged(FGuidesToFront, v)) Invalidate();
}

void TdtpDocument::SetGuidesVisible(bool v)
{
    if (StoreChanged(FGuidesVisible, v)) Invalidate();
}

void TdtpDocument::SetHelperMethod(TdtpHelperMethodType v)
{
    if (StoreChanged(FHelperMethod, v)) Invalidate();
}

void TdtpDocument::SetHitSensitivity(float v)
{
    if (!StoreChanged(FHitSensitivity, v)) return;
    // The hit points are computed from the sensitivity and have to be built again.
    BuildSmartHitPoints();
}

void TdtpDocument::SetMode(TdtpViewerModeType v)
{
    if (v == FMode) return;
    ClearSelection();
    ResetViewState();
    // A read-only document refuses the edit mode and keeps its mode, though the selection and the
    // view state have been reset by then.
    if (!(v == vmEdit && FReadOnly)) FMode = v;
}

float TdtpDocument::PageWidth() const
{
    return CurrentPage() ? CurrentPage()->DocWidth() : 0;
}
float TdtpDocument::PageHeight() const
{
    return CurrentPage() ? CurrentPage()->DocHeight() : 0;
}

void TdtpDocument::SetPageWidth(float v)
{
    if (TdtpPage* p = CurrentPage()) p->SetDocWidth(v);
}

void TdtpDocument::SetPageHeight(float v)
{
    if (TdtpPage* p = CurrentPage()) p->SetDocHeight(v);
}

void TdtpDocument::SetHotzoneScrolling(TdtpHZScrollingType v)
{
    if (!StoreChanged(FHotzoneScrolling, v)) return;
    if (FView) FView->HotzoneScrollingChanged();
}

void TdtpDocument::SetPaintEditBorder(bool v)
{
    if (!StoreChanged(FPaintEditBorder, v)) return;
    // Every text of the current page takes it, those inside groups too; the texts of other
    // pages take the option when they get the document.
    if (TdtpPage* page = CurrentPage())
        page->ForEachDescendant([v](TdtpShape& s) { s.SetPaintEditBorder(v); });
}

void TdtpDocument::SetQuality(uint8_t v)
{
    if (StoreChanged(FQuality, v)) Invalidate();
}

void TdtpDocument::SetReadOnly(bool v)
{
    if (!StoreChanged(FReadOnly, v)) return;
    if (v) {
        // Selection and view state go whatever the mode; switching read-only off later does not
        // bring the edit mode back.
        ClearSelection();
        ResetViewState();
        if (FMode == vmEdit) SetMode(vmBrowse);
    }
}

void TdtpDocument::SetRenderAtScreenRes(bool v)
{
    if (!StoreChanged(FRenderAtScreenRes, v)) return;
    SetRenderDpm(FScreenDpm);
}

void TdtpDocument::SetRenderDpm(float v)
{
    if (!StoreChanged(FRenderDpm, v)) return;
    if (TdtpPage* p = CurrentPage()) {
        // The cache holds pixels at the old resolution, so it goes before the page is regenerated.
        p->CacheDrop();
        p->Regenerate();
    }
}

void TdtpDocument::SetRulerUnits(TRulerUnit v)
{
    if (!StoreChanged(FRulerUnits, v)) return;
    UpdateRulers();
}

void TdtpDocument::SetScreenDpm(float v)
{
    if (!StoreChanged(FScreenDpm, v)) return;
    if (FRenderAtScreenRes) SetRenderDpm(v);
    if (!IsPrinting()) Invalidate();
}

void TdtpDocument::SetThumbnailWidth(int32_t v)
{
    if (!StoreChanged(FThumbnailWidth, v)) return;
    MarkAllPagesModified();
}

void TdtpDocument::SetThumbnailHeight(int32_t v)
{
    if (!StoreChanged(FThumbnailHeight, v)) return;
    MarkAllPagesModified();
}

void TdtpDocument::SetUseClipboard(bool v)
{
    if (!StoreChanged(FUseClipboard, v)) return;
    if (v) FInternalClipboard.clear();
}

void TdtpDocument::SetUseDocumentBoard(bool v)
{
    if (StoreChanged(FUseDocumentBoard, v)) Invalidate();
}

void TdtpDocument::SetPageShadowColor(uint32_t v)
{
    if (!StoreChanged(FPageShadowColor, v)) return;
    DoDocumentChanged();
    Invalidate();
    UpdateRulers();
}

void TdtpDocument::SetViewStyle(TdtpViewStyleType v)
{
    if (!StoreChanged(FViewStyle, v)) return;
    UpdateScrollBounds();
    UpdateRulers();
    Invalidate();
}

// ---- rulers -------------------------------------------------------------------------------

TdtpRulerUnitsLink::~TdtpRulerUnitsLink()
{
    // Ruler and document may be destroyed in either order: a ruler that goes first empties its
    // slots here, and a document that goes first clears the ruler's pointer in ReleaseRuler.
    if (FAttachedDocument) FAttachedDocument->DetachRuler(this);
}

TdtpDocument::TRulerLinks::~TRulerLinks()
{
    ReleaseRuler(FRulerTop);
    ReleaseRuler(FRulerLeft);
    ReleaseRuler(FRulerCorner);
}

void TdtpDocument::ReleaseRuler(TdtpRulerUnitsLink* Ruler)
{
    if (!Ruler) return;
    Ruler->FAttachedDocument = nullptr;
    // The corner slot also takes plain TdtpRulerUnitsLink objects, for which the cast gives null
    // and nothing more is cleared.
    if (auto* r = dynamic_cast<TdtpRulerLink*>(Ruler)) r->OnRulerEvent = nullptr;
}

// Compares addresses and does not touch the ruler, because it is also called from the ruler's
// destructor. One ruler may fill more than one slot, so the three are tested separately.
void TdtpDocument::DetachRuler(TdtpRulerUnitsLink* Ruler)
{
    if (FRulers.FRulerTop == Ruler) FRulers.FRulerTop = nullptr;
    if (FRulers.FRulerLeft == Ruler) FRulers.FRulerLeft = nullptr;
    if (FRulers.FRulerCorner == Ruler) FRulers.FRulerCorner = nullptr;
}

// The setters store Value in its slot first. The test below therefore sees the new state and
// releases Old only if no slot holds it.
void TdtpDocument::AttachRuler(TdtpRulerUnitsLink* Old, TdtpRulerUnitsLink* Value)
{
    // A ruler that has left every slot forgets this document and the page it served.
    if (Old && FRulers.FRulerTop != Old && FRulers.FRulerLeft != Old && FRulers.FRulerCorner != Old)
        ReleaseRuler(Old);
    if (Value) {
        // A ruler serves one document at a time, so it is taken out of the other one's slots.
        if (Value->FAttachedDocument && Value->FAttachedDocument != this)
            Value->FAttachedDocument->DetachRuler(Value);
        Value->FAttachedDocument = this;
    }
    // A ruler attached while a page is current serves that page's guides at once.
    if (TdtpPage* page = CurrentPage(); page && !FConnectingPageToRulers)
        page->ConnectPageToRulers(true);
    UpdateRulers();
}

void TdtpDocument::SetRulerTop(TdtpRulerLink* Value)
{
    TdtpRulerLink* old = FRulers.FRulerTop;
    if (old == Value) return;
    FRulers.FRulerTop = Value;
    AttachRuler(old, Value);
}

void TdtpDocument::SetRulerLeft(TdtpRulerLink* Value)
{
    TdtpRulerLink* old = FRulers.FRulerLeft;
    if (old == Value) return;
    FRulers.FRulerLeft = Value;
    AttachRuler(old, Value);
}

void TdtpDocument::SetRulerCorner(TdtpRulerUnitsLink* Value)
{
    TdtpRulerUnitsLink* old = FRulers.FRulerCorner;
    if (old == Value) return;
    FRulers.FRulerCorner = Value;
    AttachRuler(old, Value);
}

// The rulers' scale starts where the view's client area starts, in page coordinates.
void TdtpDocument::UpdateRulers()
{
    if (FConnectingPageToRulers) return;
    TdtpPage* page = CurrentPage();
    if (!page || (!FRulers.FRulerTop && !FRulers.FRulerLeft && !FRulers.FRulerCorner)) return;
    const TFloatPoint q = page->ScreenToShape(FView ? FView->RulerOrigin() : TPoint{0, 0});
    if (TdtpRulerLink* r = FRulers.FRulerTop) {
        r->SetUnits(FRulerUnits);
        // Page millimetres times pixels per millimetre: the offset is in pixels. At the default
        // resolution 10 mm give about 118.
        r->SetOffset(double(FScreenDpm) * q.X);
        r->SetScreenDpm(FScreenDpm);
    }
    if (TdtpRulerLink* r = FRulers.FRulerLeft) {
        r->SetUnits(FRulerUnits);
        r->SetOffset(double(FScreenDpm) * q.Y);
        r->SetScreenDpm(FScreenDpm);
    }
    if (TdtpRulerUnitsLink* r = FRulers.FRulerCorner) r->SetUnits(FRulerUnits);
}
// ---- end of rulers ------------------------------------------------------------------------

} // namespace plakora

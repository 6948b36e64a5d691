// The document: an ordered list of pages, the current page, selection and focus, document
// settings with their defaults, the deferred notifications, the update, working and printing
// guards and progress reporting. Everything here works without a window; the editing
// surface and the view attach to a document through TdtpDocumentView.
#pragma once

#include "Events.h"
#include "GfxTypes.h"
#include "engine/model/dtpDefaults.h"
#include "engine/model/dtpShapeTypes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class QIODevice;
class QPainter;
class QTimer;

namespace plakora {

// The most shapes a page of a card file may hold (its own and those inside groups): a page
// beyond it is refused by their count before a shape is built.
inline constexpr int32_t MaxPageShapes = 200000;

class TdtpShape;
class TdtpPage;
class TdtpCommand;
class TdtpDocument;
class TsdStorage;
class TdtpDocumentFonts;
class TXmlNode;
class TBitmap32;
class TdtpBitmapResource;
struct TDeviceContext;

// A shape as clipboard XML holds it: its class name and its binary image.
struct TShapeImage
{
    QString ClassName;
    QByteArray Image;
};

enum TdtpProgressType : uint8_t
{
    ptLoad,
    ptSave,
    ptPrint,
    ptPrintFile,
    ptCreate,
    ptCreate2,
    ptLoadFile,
    ptSaveFile,
    ptWizard
};
enum TdtpViewerModeType : uint8_t
{
    vmBrowse,
    vmEdit,
    vmTextSelect,
    vmZoom,
    vmSlideshow
};
enum TdtpViewerStateType : uint8_t
{
    vsNone,
    vsDrag,
    vsSelect,
    vsBeforeInsert,
    vsInsert,
    vsEdit
};
enum TMultiSelectMethodType : uint8_t
{
    msmCtrl,
    msmSimple
};
enum TdtpInsertModeType : uint8_t
{
    imBySingleClick,
    imByRectangle
};
enum TPrintQualityType : uint8_t
{
    pqLow,
    pqMedium,
    pqHigh,
    pqDevice
};
enum TdtpDocPerformanceType : uint8_t
{
    dpMemoryOverSpeed,
    dpSpeedOverMemory
};
enum TdtpHZScrollingType : uint8_t
{
    hzsNoScroll,
    hzsAlways,
    hzsWhenMouseDown
};
enum TdtpHandlePainterType : uint8_t
{
    hpStippleHandle,
    hpW2K3Handle,
    hpCustomHandle
};
enum TRulerUnit : uint8_t
{
    ruCenti,
    ruMilli,
    ruInch,
    ruPixel,
    ruNone
};

// ---- rulers: what the document and its pages need of an attached ruler -------------------
// The rulers are widgets of the view; the engine sees them through these two interfaces.
enum TRulerDir : uint8_t
{
    rdTop,
    rdLeft,
    rdRight,
    rdBottom
};

// The mouse messages a ruler passes on, numbered as the window messages they stand for.
namespace RulerMessages {
inline constexpr uint32_t MouseMove = 0x0200;
inline constexpr uint32_t LButtonDown = 0x0201;
inline constexpr uint32_t LButtonUp = 0x0202;
inline constexpr uint32_t LButtonDblClk = 0x0203;
inline constexpr uint32_t RButtonDown = 0x0204;
inline constexpr uint32_t RButtonUp = 0x0205;
inline constexpr uint32_t MButtonDown = 0x0207;
inline constexpr uint32_t MButtonUp = 0x0208;
} // namespace RulerMessages

// Key and button flags of a ruler message (the left button is the lowest bit).
namespace RulerKeys {
inline constexpr uint32_t LButton = 0x01;
inline constexpr uint32_t RButton = 0x02;
inline constexpr uint32_t Shift = 0x04;
inline constexpr uint32_t Control = 0x08;
inline constexpr uint32_t MButton = 0x10;
inline constexpr uint32_t Alt = 0x20;
} // namespace RulerKeys

// One mouse message of a ruler, the point in the ruler's client pixels.
struct TRulerMessage
{
    uint32_t Msg = 0;
    int32_t X = 0;
    int32_t Y = 0;
    uint32_t Keys = 0;
};

class TdtpRulerLink;
using TRulerEvent = TEvent<TdtpRulerLink*, TRulerMessage&>;
// The view's mouse-move notification for a move seen by a ruler: Keys, X and Y in the
// document view's client pixels.
using TRulerMouseMoveEvent = TEvent<TdtpRulerLink*, uint32_t, int32_t, int32_t>;

// Anything that shows the document's ruler unit (the ruler corner and the rulers). It knows
// the document it is attached to, so either side can go first.
class TdtpRulerUnitsLink
{
public:
    TdtpRulerUnitsLink() = default;
    TdtpRulerUnitsLink(const TdtpRulerUnitsLink&) = delete;
    TdtpRulerUnitsLink& operator=(const TdtpRulerUnitsLink&) = delete;
    virtual ~TdtpRulerUnitsLink();
    virtual TRulerUnit Units() const = 0;
    virtual void SetUnits(TRulerUnit Value) = 0;
    TdtpDocument* AttachedDocument() const { return FAttachedDocument; }

private:
    friend class TdtpDocument;
    TdtpDocument* FAttachedDocument = nullptr;
};

// A ruler along one edge of the document view.
class TdtpRulerLink : public TdtpRulerUnitsLink
{
public:
    virtual TRulerDir Direction() const = 0;
    // The ruler's size in pixels.
    virtual int32_t Width() const = 0;
    virtual int32_t Height() const = 0;
    // Pixel position of the ruler's first pixel on the scale.
    virtual double Offset() const = 0;
    virtual void SetOffset(double Value) = 0;
    // Screen pixels per millimetre.
    virtual double ScreenDpm() const = 0;
    virtual void SetScreenDpm(double Value) = 0;
    // Position of the hair line in ruler pixels along the ruler, -1 for none.
    virtual int32_t HairLinePos() const = 0;
    virtual void SetHairLinePos(int32_t Value) = 0;
    // Fired for mouse messages while the left button is down and for its release.
    TRulerEvent OnRulerEvent;
};
// ---- end of rulers ------------------------------------------------------------------------

using TNotifyEvent = TEvent<TdtpDocument*>;
using TNotifyPageEvent = TEvent<TdtpDocument*, TdtpPage*>;
using TNotifyShapeEvent = TEvent<TdtpDocument*, TdtpShape*>;
using TdtpLoadErrorEvent = TEvent<TdtpDocument*, TdtpShape*, const QString&>;
// A page that could not be read: the page, its number (from 1) and the reader's reason.
using TdtpPageLoadErrorEvent = TEvent<TdtpDocument*, TdtpPage*, int32_t, const QString&>;
using TdtpProgressEvent = TEvent<TdtpDocument*, TdtpProgressType, int32_t, int32_t, float>;
using TdtpLocateFilenameEvent = TEvent<void*, QString&>;
using TdtpFilingEvent = TEvent<TdtpDocument*, TXmlNode*>;
using TdtpShapeFilingEvent = TEvent<TdtpDocument*, TdtpShape*, TXmlNode*>;
// A host draws the quality mark of an object (Sender) into Rect of Canvas and sets Drawn.
using TdtpDrawQualityIndicatorEvent = TEvent<void*, QPainter*, TRect&, int32_t, bool&>;
// Hosts draw below and above the shapes of the current page onto the bitmap being painted.
using TdtpPaintEvent = TEvent<TdtpDocument*, TBitmap32&, const TDeviceContext&, const TRect&>;

// The window side of a document: the view that paints it and takes its input. A document
// without a view works the same; repaint requests then go nowhere.
class TdtpDocumentView
{
public:
    virtual ~TdtpDocumentView() = default;
    virtual void RepaintView() = 0;
    virtual void InvalidateShapeArea(TdtpShape* Shape) = 0;
    virtual void UpdateScrollBounds() = 0;
    virtual void SetViewCursor(int32_t Cursor) = 0;
    // Zoom steps that need the client size and the scroll position.
    virtual void ZoomBy(float /*Factor*/) {}
    virtual void ZoomWidth() {}
    virtual void ZoomPage() {}
    // A pending or shown shape hint goes away.
    virtual void HideHint() {}
    // The view's own state change, which closes a drag, a rubber band or an insertion that is
    // under way. False when the view has none: the document then stores the state itself.
    virtual bool ChangeViewState(TdtpViewerStateType /*Value*/) { return false; }
    // Removes the shape with this SessionRef from the current page once the current event is
    // over, when the document's AutoDeleteShape is on (an emptied text that lost the selection)
    // and StillWanted, asked then, agrees (the text may have got letters back meanwhile).
    // The client point under the rulers' first pixel: (-2, -2) for a view with a single
    // border, whose rulers start at its outer edge.
    virtual TPoint RulerOrigin() const { return {0, 0}; }
    // The document's HotzoneScrolling changed: the hot-zone timer exists exactly while it is
    // not hzsNoScroll.
    virtual void HotzoneScrollingChanged() {}
    virtual void PostAutoDeleteShape(int32_t /*SessionRef*/,
                                     std::function<bool(const TdtpShape&)> /*StillWanted*/)
    {
    }
};

// Reserved values of the document's Tag, set by hosts around special paints.
namespace DocumentTags {
inline constexpr int32_t NoPaint = 905090;
inline constexpr int32_t RenderToBufferOnly = 20110316;
inline constexpr int32_t CopyBufferOnly = 20110317;
} // namespace DocumentTags

// Engine cursor numbers in the global cursor table.
namespace EngineCursors {
inline constexpr int32_t crRotation = -30;
inline constexpr int32_t crSizeCopy = -31;
inline constexpr int32_t crDtpCross = -32;
inline constexpr int32_t crDtpCrossLine = -33;
inline constexpr int32_t crDtpCrossArrow = -34;
inline constexpr int32_t crDtpCrossRectangle = -35;
inline constexpr int32_t crDtpCrossEllipse = -36;
inline constexpr int32_t crDtpCrossText = -37;
inline constexpr int32_t crDtpCrossImage = -38;
inline constexpr int32_t crDtpHorizGuide = -39;
inline constexpr int32_t crDtpVertGuide = -40;
inline constexpr int32_t crDefault = 0;
inline constexpr int32_t crHourGlass = -11;
inline constexpr int32_t crAppStart = -19;
} // namespace EngineCursors

// ---- printing: the print canvas and the printer ------------------------------------------
// The device a page is printed onto: a painter, the job's state and the printer technology
// (which decides the band size). A plain canvas over a painter serves images and thumbnails.
class TdtpPrintCanvas
{
public:
    explicit TdtpPrintCanvas(QPainter* APainter = nullptr) : FPainter(APainter) {}
    virtual ~TdtpPrintCanvas() = default;
    TdtpPrintCanvas(const TdtpPrintCanvas&) = delete;
    TdtpPrintCanvas& operator=(const TdtpPrintCanvas&) = delete;

    // The painter of the current sheet or image; null outside a job.
    virtual QPainter* Painter() const { return FPainter; }
    // A job is running on the canvas (the painter is active).
    virtual bool Printing() const;
    // The job was aborted: the remaining bands are not sent.
    virtual bool Aborted() const { return FAborted; }
    // Aborts the job; a progress handler may call it between bands.
    virtual void Abort() { FAborted = true; }
    // The printer technology in the driver's words ("POSTSCRIPT", "PDF", ...), or empty.
    virtual QString Technology() const { return FTechnology; }
    void SetTechnology(const QString& Value) { FTechnology = Value; }
    // The painter's rows from this y on are drawn by later jobs on the same device (an image
    // written strip by strip): a job keeps the caches of the shapes that reach them.
    int32_t LaterRowsFrom() const { return FLaterRowsFrom; }
    void SetLaterRowsFrom(int32_t Y) { FLaterRowsFrom = Y; }

protected:
    QPainter* FPainter = nullptr;
    bool FAborted = false;
    QString FTechnology;
    int32_t FLaterRowsFrom = INT32_MAX;
};

// A printer: a canvas per sheet between BeginDoc and EndDoc, and the sheet geometry in device
// pixels (the whole paper and the offset of the printable area, where the painter's origin is).
class TdtpPrinter : public TdtpPrintCanvas
{
public:
    virtual void BeginDoc() = 0;
    virtual void NewPage() = 0;
    virtual void EndDoc() = 0;
    virtual int32_t PhysicalWidth() const = 0;
    virtual int32_t PhysicalHeight() const = 0;
    virtual int32_t PhysicalOffsetX() const = 0;
    virtual int32_t PhysicalOffsetY() const = 0;
    // Device pixels per millimetre of the paper, or 0 where unknown.
    virtual double DotsPerMm() const { return 0; }
};
// ---- end of printing: the print canvas and the printer -----------------------------------

class TdtpDocument
{
public:
    TdtpDocument();
    virtual ~TdtpDocument();
    TdtpDocument(const TdtpDocument&) = delete;
    TdtpDocument& operator=(const TdtpDocument&) = delete;

    static QString Version() { return QStringLiteral("2.91"); }

    // --- life cycle ------------------------------------------------------------------------
    virtual void SetDefaults();
    virtual void ClearDoc();
    virtual void Clear();
    void New();

    // --- view ------------------------------------------------------------------------------
    void SetView(TdtpDocumentView* View) { FView = View; }
    TdtpDocumentView* View() const { return FView; }
    // Document millimetres to client pixels and back, at the zoom and scroll position.
    TFloatPoint DocToScreen(const TFloatPoint& APoint) const
    {
        return {(APoint.X - FWindowLeft) * FScreenDpm, (APoint.Y - FWindowTop) * FScreenDpm};
    }
    TFloatPoint ScreenToDoc(const TPoint& APoint) const
    {
        return {float(APoint.X) / FScreenDpm + FWindowLeft,
                float(APoint.Y) / FScreenDpm + FWindowTop};
    }
    // Repaints the control.
    void Invalidate();
    void InvalidateShape(TdtpShape* Shape);
    virtual void UpdateScrollBounds();
    // Units, offset and resolution of the attached rulers from the view (see the rulers block).
    void UpdateRulers();
    // The control's name; the print preview's own document is named "dtpPrintPreview".
    const QString& Name() const { return FName; }
    void SetName(const QString& v) { FName = v; }
    int32_t Tag() const { return FTag; }
    void SetTag(int32_t v) { FTag = v; }
    bool ShowHint() const { return FShowHint; }
    void SetShowHint(bool v) { FShowHint = v; }
    // The control's colour: the board around the page and the thumbnail background.
    int32_t Color() const { return FColor; }
    void SetColor(int32_t v) { FColor = v; }
    int32_t Cursor() const { return FCursor; }
    void SetCursor(int32_t v) { FCursor = v; }
    void SetWindowsCursor(int32_t ACursor);

    // --- pages -----------------------------------------------------------------------------
    int32_t PageCount() const { return static_cast<int32_t>(FPages.size()); }
    void SetPageCount(int32_t Value);
    TdtpPage* Pages(int32_t Index) const;
    int32_t PageIndexOf(const TdtpPage* APage) const;
    int32_t PageAdd(std::unique_ptr<TdtpPage> APage);
    void PageInsert(int32_t Index, std::unique_ptr<TdtpPage> APage);
    void PageDelete(int32_t Index);
    std::unique_ptr<TdtpPage> PageExtract(int32_t Index);
    void PageCopy(int32_t OldIndex, int32_t NewIndex);
    void PageMove(int32_t OldIndex, int32_t NewIndex);
    int32_t CurrentPageIndex() const { return FCurrentPageIndex; }
    void SetCurrentPageIndex(int32_t Value);
    TdtpPage* CurrentPage() const { return Pages(FCurrentPageIndex); }
    void SetCurrentPage(TdtpPage* APage) { SetCurrentPageIndex(PageIndexOf(APage)); }
    int32_t AllShapeCount() const;
    // Reads the content of an unloaded page from its archive entry.
    void LoadPage(int32_t Index);

    // --- document files and the archive ----------------------------------------------------
    // A file or stream is read into an archive of its own and replaces the document only once
    // the new document stands: after a failure the document that was open is left as it was.
    virtual void LoadFromFile(const QString& AFileName);
    virtual void LoadFromStream(QIODevice& S);
    virtual void SaveToFile(const QString& AFileName);
    virtual void SaveToStream(QIODevice& S);
    // Everything that can fail in the archive (its index, the page count, the thumbnails) is
    // read before the document changes. A damaged "Index.xml" keeps the settings that can be
    // read and reports the damage; a page whose entry is missing or cannot be read becomes a
    // failed page (see TdtpPage::LoadFailed).
    virtual void LoadFromArchive();
    virtual void SaveToArchive();
    virtual void ReadDocumentSettings(const TXmlNode* Node);
    virtual void WriteDocumentSettings(TXmlNode* Node) const;
    void WriteIndex();
    // Writes page Index's XML and thumbnail entries (loading the page first).
    void SavePageToArchive(int32_t Index);
    static QString PageEntryName(int32_t Number);
    static QString ThumbEntryName(int32_t Number);

    // --- shapes of the current page --------------------------------------------------------
    int32_t ShapeAdd(std::unique_ptr<TdtpShape> AShape);
    void ShapeInsert(int32_t Index, std::unique_ptr<TdtpShape> AShape);
    void ShapeExchange(int32_t i, int32_t j);
    std::unique_ptr<TdtpShape> ShapeExtract(TdtpShape* AShape);
    int32_t ShapeRemove(TdtpShape* AShape);
    void ShapeDelete(int32_t AIndex);
    int32_t ShapeCount() const;
    TdtpShape* Shapes(int32_t Index) const;

    // --- selection and focus ---------------------------------------------------------------
    int32_t SelectionCount() const;
    virtual bool HasSelection() const;
    TdtpShape* Selection(int32_t n) const;
    void AddToSelection(TdtpShape* AShape);
    void ClearSelection();
    TdtpShape* FocusedShape() const;
    void SetFocusedShape(TdtpShape* Value);
    TdtpShape* DraggedShape() const { return FDraggedShape; }
    void SetDraggedShape(TdtpShape* v) { FDraggedShape = v; }
    TdtpShape* EditedShape() const { return FEditedShape; }
    void SetEditedShape(TdtpShape* v) { FEditedShape = v; }
    TdtpShape* HintShape() const { return FHintShape; }
    void SetHintShape(TdtpShape* v) { FHintShape = v; }

    // --- guards ----------------------------------------------------------------------------
    virtual void BeginUpdate();
    virtual void EndUpdate();
    int32_t UpdateNestCount() const { return FUpdateNestCount; }
    void BeginWorking(int32_t ACursor);
    void EndWorking();
    bool IsWorking() const { return FWorkingCount > 0; }
    // Raises "Threading error (working already)" while a load or save runs.
    void CheckNotWorking() const;
    void BeginPrinting();
    void EndPrinting();
    bool IsPrinting() const { return FPrintNestCount > 0; }
    // Loading nests (an archive load reads pages, a page load may read resources): the flag
    // stays set until the outermost load ends.
    void BeginLoading() { ++FLoadingCount; }
    void EndLoading()
    {
        if (FLoadingCount > 0) --FLoadingCount;
    }
    bool IsLoading() const { return FLoadingCount > 0; }

    // --- undo switches and recording -------------------------------------------------------
    void BeginUndo();
    void EndUndo();
    int32_t UndoNestCount() const { return FUndoNestCount; }
    void DisableUndo() { ++FUndoDisableCount; }
    void EnableUndo() { --FUndoDisableCount; }
    bool UndoEnabled() const { return FUndoEnabled && FUndoDisableCount == 0; }
    void SetUndoEnabled(bool Value);
    // While an undo replays: its commands' changes go to the redo list, but not those made
    // with undo switched off once more inside them (a text's box following its font).
    bool RedoRecording() const { return FRedoEnabled && FUndoDisableCount <= FRedoDisableDepth; }
    void UndoAdd(std::unique_ptr<TdtpCommand> ACmd);
    void RedoAdd(std::unique_ptr<TdtpCommand> ACmd);
    // Whether a change made now is recorded: on the undo list, or on the redo list while an
    // undo replays; never while the document loads.
    bool RecordsCommands() const { return !IsLoading() && (UndoEnabled() || RedoRecording()); }
    // Puts the command of a change on the list RecordsCommands names; dropped when neither.
    void RecordCommand(std::unique_ptr<TdtpCommand> ACmd);
    virtual void UndoClear();
    int32_t UndoCount() const { return static_cast<int32_t>(FUndos.size()); }
    int32_t RedoCount() const { return static_cast<int32_t>(FRedos.size()); }
    const TdtpCommand* UndoItem(int32_t i) const;
    const TdtpCommand* RedoItem(int32_t i) const;
    int64_t UndoSize() const { return FUndoSize; }
    // Bytes of the pictures the undo list keeps beside its notes (TdtpCommand::Pictures), and
    // the bound they are held to (MaxUndoPictureSize unless set; values below 1 restore it).
    int64_t UndoPictureSize() const { return FUndoPictureSize; }
    int64_t UndoPictureLimit() const;
    void SetUndoPictureLimit(int64_t Value);
    void NextUndoNoRepeatedPropertyChange() { FNoRepeatedPropertyChange = true; }
    // Moves one step from the undo list to the redo list (and back).
    void Undo();
    void Redo();
    bool IsRedoing() const { return FIsRedoing; }
    // Hands the command to the shape or page it names; false when none takes it.
    virtual bool PerformCommand(const TdtpCommand& ACommand);
    // A deleted page back at its index, with its shapes and their SessionRefs (cmdPageInsert).
    void RestorePage(const TdtpCommand& ACommand);

    // --- archive ---------------------------------------------------------------------------
    TsdStorage* Archive() const { return FArchive.get(); }
    // The glyph-outline fonts of the document's texts; null while no factory is installed.
    TdtpDocumentFonts* FontManager() const;
    // Deletes the temporary archive entries (names beginning with "TMP") among Names.
    void DeleteTemporaryArchiveEntries(const QStringList& Names);

    // --- notifications ---------------------------------------------------------------------
    void DoDocumentChanged();
    void DoShapeChanged(TdtpShape* Shape);
    void DoSelectionChanged();
    void DoFocusShape(TdtpShape* Shape);
    // Clears every reference to a shape (or one of its children) that is leaving.
    void ForgetShapeReferences(TdtpShape* Shape);
    void DoShapeDestroy(TdtpShape* Shape);
    void DoPageChanged(TdtpPage* Page);
    void DoShapeListChanged();
    void DoShapeEditClosed(TdtpShape* Shape);
    void DoShapeInsertClosed(TdtpShape* Shape);
    void DoProgress(TdtpProgressType AType, int32_t ACount, int32_t ATotal, float APercent);
    // A problem found while loading that did not stop the load (a damaged page, damaged
    // settings): OnLoadError when set, else the engine's message.
    void DoLoadError(TdtpShape* Shape, const QString& Message);
    // A page that could not be read: OnPageLoadError when set (the program words it in the
    // user's language), else DoLoadError with the engine's English message.
    void DoPageLoadError(TdtpPage* Page, int32_t PageNumber, const QString& Reason);
    int32_t NewSessionRef() { return ++FRefCounter; }
    int32_t RefCounter() const { return FRefCounter; }
    // Finds a file a resource names but that is not on disk: through OnLocateFilename, else by
    // asking the user (a Yes/No warning, then a picture open dialog preset to AName). AName
    // becomes the chosen file; it stays as it was when nothing is chosen.
    void LocateFilename(void* Sender, QString& AName);
    // Forwards to OnDrawQualityIndicator.
    void DrawQualityIndicator(void* Sender, QPainter* Canvas, TRect& Rect, int32_t Quality,
                              bool& Drawn);

    // --- arrange commands on the selected shapes of the current page -----------------------
    // Each is one undo step and refused while a load or save runs. Aligning moves only shapes
    // that allow moving; locked ones still count as the reference. The z-order commands keep
    // the page background ("tlo" at index 0) at the bottom and keep the selection.
    void AlignLeft();
    void AlignCenter();
    void AlignRight();
    void AlignTop();
    void AlignMiddle();
    void AlignBottom();
    // The selection's box centred on the page's height, moved as one block.
    void AlignVerticalPageCenter();
    // Each selected shape centred on the page's vertical centre line.
    void AlignHorizontalPageCenter();
    void MoveBack();
    void MoveFront();
    void MoveToBackground();
    void MoveToForeground();
    // The selection goes into a new group at the place of its lowest shape; the group is
    // focused.
    void Group();
    // Selected groups give their children back to the page and go.
    void Ungroup();
    // Deletes the selected shapes that allow deleting (each its own undo step unless the
    // caller groups them); the others stay selected.
    void DeleteSelectedShapes();

    // --- smart hit points ------------------------------------------------------------------
    int32_t SmartHitPointCount() const { return static_cast<int32_t>(FSmartHitPoints.size()); }
    TPoint SmartHitPoint(int32_t Index) const;

    // --- properties ------------------------------------------------------------------------
    bool Modified() const { return FModified; }
    void SetModified(bool Value);
    uint64_t ModifiedTick() const { return FModifiedTick; }
    void MarkUpgradeFromPreviousVersion() { FUpgradeFromPreviousVersion = true; }
    bool UpgradeFromPreviousVersion() const { return FUpgradeFromPreviousVersion; }
    void MarkDefaultThumbnailsModified();
    void MarkAllPagesModified();

    bool AllowKeyInput() const { return FAllowKeyInput; }
    void SetAllowKeyInput(bool v) { FAllowKeyInput = v; }
    bool ArchiveDirect() const { return FArchiveDirect; }
    void SetArchiveDirect(bool v) { FArchiveDirect = v; }
    bool AutoPageUpdate() const { return FAutoPageUpdate; }
    void SetAutoPageUpdate(bool v) { FAutoPageUpdate = v; }
    bool AutoWidth() const { return FAutoWidth; }
    void SetAutoWidth(bool v) { FAutoWidth = v; }
    bool AutoDeleteShape() const { return FAutoDeleteShape; }
    void SetAutoDeleteShape(bool v) { FAutoDeleteShape = v; }
    // The default background picture of the pages (kept in "Index.xml"); the host paints it.
    TdtpBitmapResource* DefaultBackgroundImage() const { return FDefaultBackgroundImage.get(); }
    bool DefaultBackgroundTiled() const { return FDefaultBackgroundTiled; }
    void SetDefaultBackgroundTiled(bool v);
    uint32_t DefaultGridColor() const { return FDefaultGridColor; }
    void SetDefaultGridColor(uint32_t v);
    float DefaultGridSize() const { return FDefaultGridSize; }
    void SetDefaultGridSize(float v);
    float DefaultMarginLeft() const { return FDefaultMarginLeft; }
    float DefaultMarginTop() const { return FDefaultMarginTop; }
    float DefaultMarginRight() const { return FDefaultMarginRight; }
    float DefaultMarginBottom() const { return FDefaultMarginBottom; }
    void SetDefaultMarginLeft(float v);
    void SetDefaultMarginTop(float v);
    void SetDefaultMarginRight(float v);
    void SetDefaultMarginBottom(float v);
    uint32_t DefaultPageColor() const { return FDefaultPageColor; }
    void SetDefaultPageColor(uint32_t v);
    float DefaultPageWidth() const { return FDefaultPageWidth; }
    float DefaultPageHeight() const { return FDefaultPageHeight; }
    void SetDefaultPageWidth(float v);
    void SetDefaultPageHeight(float v);
    TDeviceType Device() const { return FDevice; }
    void SetDevice(TDeviceType v) { FDevice = v; }
    bool FontEmbedding() const { return FFontEmbedding; }
    void SetFontEmbedding(bool v) { FFontEmbedding = v; }
    uint32_t GuideColor() const { return FGuideColor; }
    void SetGuideColor(uint32_t v);
    bool GuidesToFront() const { return FGuidesToFront; }
    void SetGuidesToFront(bool v);
    bool GuidesVisible() const { return FGuidesVisible; }
    void SetGuidesVisible(bool v);
    uint32_t HandleColor() const { return FHandleColor; }
    void SetHandleColor(uint32_t v) { FHandleColor = v; }
    uint32_t HandleEdgeColor() const { return FHandleEdgeColor; }
    void SetHandleEdgeColor(uint32_t v) { FHandleEdgeColor = v; }
    TdtpHandlePainterType HandlePainter() const { return FHandlePainter; }
    void SetHandlePainter(TdtpHandlePainterType v) { FHandlePainter = v; }
    TdtpHelperMethodType HelperMethod() const { return FHelperMethod; }
    void SetHelperMethod(TdtpHelperMethodType v);
    int32_t HintHidePause() const { return FHintHidePause; }
    void SetHintHidePause(int32_t v) { FHintHidePause = v; }
    int32_t HintPause() const { return FHintPause; }
    void SetHintPause(int32_t v) { FHintPause = v; }
    int32_t HintShortPause() const { return FHintShortPause; }
    void SetHintShortPause(int32_t v) { FHintShortPause = v; }
    float HitSensitivity() const { return FHitSensitivity; }
    void SetHitSensitivity(float v);
    TdtpHZScrollingType HotzoneScrolling() const { return FHotzoneScrolling; }
    void SetHotzoneScrolling(TdtpHZScrollingType v);
    bool IsUndoing() const { return FIsUndoing; }
    void SetIsUndoing(bool v) { FIsUndoing = v; }
    bool IsRegenerate() const { return FIsRegenerate; }
    void SetIsRegenerate(bool v) { FIsRegenerate = v; }
    TdtpViewerModeType Mode() const { return FMode; }
    void SetMode(TdtpViewerModeType v);
    TMultiSelectMethodType MultiSelectMethod() const { return FMultiSelectMethod; }
    void SetMultiSelectMethod(TMultiSelectMethodType v) { FMultiSelectMethod = v; }
    bool OptimizedPrinting() const { return FOptimizedPrinting; }
    void SetOptimizedPrinting(bool v) { FOptimizedPrinting = v; }
    float PageWidth() const;
    float PageHeight() const;
    void SetPageWidth(float v);
    void SetPageHeight(float v);
    int32_t PageUpdateInterval() const { return FPageUpdateInterval; }
    void SetPageUpdateInterval(int32_t v) { FPageUpdateInterval = v; }
    bool PaintEditBorder() const { return FPaintEditBorder; }
    void SetPaintEditBorder(bool v);
    TdtpDocPerformanceType Performance() const { return FPerformance; }
    void SetPerformance(TdtpDocPerformanceType v) { FPerformance = v; }
    TPrintQualityType PrintQuality() const { return FPrintQuality; }
    void SetPrintQuality(TPrintQualityType v) { FPrintQuality = v; }
    uint8_t Quality() const { return FQuality; }
    void SetQuality(uint8_t v);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool v);
    bool RenderAtScreenRes() const { return FRenderAtScreenRes; }
    void SetRenderAtScreenRes(bool v);
    float RenderDPI() const { return FRenderDpm * 25.4f; }
    void SetRenderDPI(float v) { SetRenderDpm(v / 25.4f); }
    float RenderDpm() const { return FRenderDpm; }
    void SetRenderDpm(float v);
    TRulerUnit RulerUnits() const { return FRulerUnits; }
    void SetRulerUnits(TRulerUnit v);
    float ScreenDpm() const { return FScreenDpm; }
    void SetScreenDpm(float v);
    bool ScrollWithMouseWheel() const { return FScrollWithMouseWheel; }
    void SetScrollWithMouseWheel(bool v) { FScrollWithMouseWheel = v; }
    bool ShowMargins() const { return FShowMargins; }
    void SetShowMargins(bool v);
    bool ShowPageShadow() const { return FShowPageShadow; }
    void SetShowPageShadow(bool v);
    bool SnapToGrid() const { return FSnapToGrid; }
    void SetSnapToGrid(bool v) { FSnapToGrid = v; }
    bool SnapToGuides() const { return FSnapToGuides; }
    void SetSnapToGuides(bool v) { FSnapToGuides = v; }
    float StepAngle() const { return FStepAngle; }
    void SetStepAngle(float v) { FStepAngle = v; }
    bool StoreThumbnails() const { return FStoreThumbnails; }
    void SetStoreThumbnails(bool v) { FStoreThumbnails = v; }
    bool StoreCache() const { return FStoreCache; }
    void SetStoreCache(bool v) { FStoreCache = v; }
    int32_t ThumbnailWidth() const { return FThumbnailWidth; }
    int32_t ThumbnailHeight() const { return FThumbnailHeight; }
    void SetThumbnailWidth(int32_t v);
    void SetThumbnailHeight(int32_t v);
    bool UndoPastSave() const { return FUndoPastSave; }
    void SetUndoPastSave(bool v) { FUndoPastSave = v; }
    bool UseClipboard() const { return FUseClipboard; }
    void SetUseClipboard(bool v);
    const QString& InternalClipboard() const { return FInternalClipboard; }
    void SetInternalClipboard(const QString& v) { FInternalClipboard = v; }
    bool UseDocumentBoard() const { return FUseDocumentBoard; }
    void SetUseDocumentBoard(bool v);
    uint32_t PageShadowColor() const { return FPageShadowColor; }
    void SetPageShadowColor(uint32_t v);
    float WindowLeft() const { return FWindowLeft; }
    float WindowTop() const { return FWindowTop; }
    void SetWindowLeft(float v)
    {
        if (v != FWindowLeft) FWindowLeft = v;
    }
    void SetWindowTop(float v)
    {
        if (v != FWindowTop) FWindowTop = v;
    }
    TdtpViewStyleType ViewStyle() const { return FViewStyle; }
    void SetViewStyle(TdtpViewStyleType v);
    float ZoomPercent() const { return FZoomPercent; }
    // Only while AutoWidth: the present scale is multiplied by Value / 100.
    void SetZoomPercent(float Value);
    void SetZoomPercentValue(float v) { FZoomPercent = v; }
    void ZoomIn();
    void ZoomOut();
    void ZoomBy(float Factor);
    void ZoomWidth();
    void ZoomPage();
    // The 50 ms tick: thumbnails of changed pages after a quiet interval, then OnAnimate
    // (no shape kind has an animation step, so the shapes are not visited).
    void AnimateTick();
    void UpdateThumbnails();
    TdtpViewerStateType State() const { return FState; }
    void SetState(TdtpViewerStateType v) { FState = v; }
    const QString& DocumentCreatedWithVersion() const { return FDocumentCreatedWithVersion; }
    const QString& DocumentModifiedWithVersion() const { return FDocumentModifiedWithVersion; }
    void SetDocumentCreatedWithVersion(const QString& v) { FDocumentCreatedWithVersion = v; }
    void SetDocumentModifiedWithVersion(const QString& v) { FDocumentModifiedWithVersion = v; }
    bool ConnectingPageToRulers() const { return FConnectingPageToRulers; }
    TdtpPage* ClipboardPage() const { return FClipboardPage; }
    void SetClipboardPage(TdtpPage* v) { FClipboardPage = v; }
    int32_t ProgressCount() const { return FProgressCount; }
    int32_t ProgressTotal() const { return FProgressTotal; }

    // --- events ----------------------------------------------------------------------------
    TNotifyEvent OnDocumentChanged;
    TNotifyShapeEvent OnFocusShape;
    TNotifyShapeEvent OnShapeChanged;
    TNotifyPageEvent OnPageChanged;
    TdtpProgressEvent OnProgress;
    TNotifyEvent OnSelectionChanged;
    TNotifyEvent OnAnimate;
    TdtpLoadErrorEvent OnLoadError;
    TdtpPageLoadErrorEvent OnPageLoadError;
    TNotifyShapeEvent OnShapeInsertClosed;
    TNotifyShapeEvent OnShapeDestroy;
    TNotifyShapeEvent OnShapeEditClosed;
    TNotifyEvent OnUpdateScrollPosition;
    TNotifyEvent OnShapeListChanged;
    TdtpLocateFilenameEvent OnLocateFilename;
    TdtpDrawQualityIndicatorEvent OnDrawQualityIndicator;
    TNotifyShapeEvent OnShapeEditStart;
    TNotifyShapeEvent OnShapeInsertStart;
    TdtpShapeFilingEvent OnShapeLoadAdditionalInfo;
    TdtpShapeFilingEvent OnShapeSaveAdditionalInfo;
    TdtpFilingEvent OnLoadAdditionalInfo;
    TdtpFilingEvent OnSaveAdditionalInfo;
    TdtpPaintEvent OnPaintBackground;
    TdtpPaintEvent OnPaintForeground;

    // ---- clipboard ------------------------------------------------------------------------
    // The clipboard XML (root "Selection") of the selected shapes of the current page, bottom
    // of the z-order first; empty when nothing is selected. The background is never copied.
    virtual QString SelectionToXml() const;
    // Adds the shapes of a clipboard XML text on top of the current page, selects exactly them
    // and answers how many were added: 0 for text that is not clipboard XML (also oversized
    // text or too many shapes). A damaged shape image raises before anything changes.
    virtual int32_t PasteFromXml(const QString& Text);
    // Copy, cut and paste of the selection through the system clipboard (UseClipboard) or
    // the internal string; each is one undo step.
    virtual void Copy();
    virtual void Cut();
    virtual void Paste();
    // Whether a paste can find clipboard XML.
    virtual bool HasClipboardData() const;
    // The class names and binary images of the selected shapes of the current page, as
    // SelectionToXml packs them; and their shapes added on top of the current page, selected
    // exactly, as PasteFromXml adds them (the count added). Copies within the program go this
    // way: they need no text and know no clipboard limit.
    std::vector<TShapeImage> SelectionImages() const;
    int32_t PasteImages(std::vector<TShapeImage> Images);
    // ---- end of clipboard -----------------------------------------------------------------

    // ---- printing ---------------------------------------------------------------------------
    // Prints all pages, AStart .. AStart + ACount - 1, or one page on Printer(), one sheet per
    // page, each page fitted to the sheet and turned when that makes it larger.
    void Print();
    void Print(int32_t AStart, int32_t ACount);
    void Print(int32_t APage);
    // Prints the listed pages in list order as one job; indexes without a page are skipped.
    virtual void PrintSelection(const std::vector<int32_t>& Pages);
    // Pixels per millimetre of the printed page for PrintQuality; 0 = the printer's own.
    float PrinterDpm() const;
    static QString PrintQualityCaption(TPrintQualityType Value);
    // The printer the document prints on (not owned); printing without one raises.
    TdtpPrinter* Printer() const { return FPrinter; }
    void SetPrinter(TdtpPrinter* Value) { FPrinter = Value; }
    // Render pixels per band for printing and rendering to files; 0 chooses by the printer
    // technology and Performance (large bands for spooling printers, else a budget that grows
    // with the square of the device resolution). Kept to 16,384 .. 67,108,864 when set.
    int64_t PrintBandBudget() const { return FPrintBandBudget; }
    void SetPrintBandBudget(int64_t Value);

private:
    TdtpPrinter* FPrinter = nullptr;
    int64_t FPrintBandBudget = 0;
    // ---- end of printing ----------------------------------------------------------------------

    // ---- rulers -------------------------------------------------------------------------------
public:
    // The rulers attached to the view, or null. Attaching one wires it to the current page's
    // guides; a ruler that is destroyed detaches itself.
    TdtpRulerLink* RulerTop() const { return FRulers.FRulerTop; }
    TdtpRulerLink* RulerLeft() const { return FRulers.FRulerLeft; }
    TdtpRulerUnitsLink* RulerCorner() const { return FRulers.FRulerCorner; }
    void SetRulerTop(TdtpRulerLink* Value);
    void SetRulerLeft(TdtpRulerLink* Value);
    void SetRulerCorner(TdtpRulerUnitsLink* Value);
    // The view's mouse move seen by a ruler during a guide drag.
    TRulerMouseMoveEvent OnRulerMouseMove;

private:
    friend class TdtpRulerUnitsLink;
    void DetachRuler(TdtpRulerUnitsLink* Ruler);
    void AttachRuler(TdtpRulerUnitsLink* Old, TdtpRulerUnitsLink* Value);
    static void ReleaseRuler(TdtpRulerUnitsLink* Ruler);
    struct TRulerLinks
    {
        TdtpRulerLink* FRulerLeft = nullptr;
        TdtpRulerLink* FRulerTop = nullptr;
        TdtpRulerUnitsLink* FRulerCorner = nullptr;
        TRulerLinks() = default;
        TRulerLinks(const TRulerLinks&) = delete;
        TRulerLinks& operator=(const TRulerLinks&) = delete;
        // Rulers that outlive the document forget it.
        ~TRulerLinks();
    } FRulers;
    // ---- end of rulers ------------------------------------------------------------------------

private:
    void BuildSmartHitPoints();
    void SetDefaultPageSize(float* Field, float v, bool Width);
    // Stores a changed value; answers whether it changed.
    template <class T> static bool StoreChanged(T& Field, const T& Value)
    {
        if (Field == Value) return false;
        Field = Value;
        return true;
    }
    void ClearFieldDefaults();
    // Page entries move when pages are inserted or removed.
    void RenumberEntriesForInsert(int32_t Index);
    void RenumberEntriesForRemoval(int32_t Index);
    // The next current page after the page at Index left the list.
    void CurrentPageAfterRemoval(int32_t Index, bool WasCurrent);
    // State := vsNone through the view, so that what the view has under way is closed.
    void ResetViewState();
    // An empty default background of this document, wired to BackgroundImageChanged.
    std::unique_ptr<TdtpBitmapResource> NewDefaultBackground();
    void BackgroundImageChanged();
    // What a load replaces, kept aside until the loaded document stands.
    struct TLoadBackup;
    // The document settings a load reads, as one tuple of references (dtpDocumentArchive.cpp).
    auto ArchivedSettings();
    void SwapContent(TLoadBackup& Other);
    // Builds the document from AArchive in place of the present one; on failure the present
    // one comes back.
    void LoadReplacing(std::unique_ptr<TsdStorage> AArchive);
    // Drops the oldest steps while the notes or their pictures are over their bounds.
    void TrimUndos();
    // Copy's work: false when the clipboard cannot hold the selection (then told when
    // TellRefusal) and nothing was copied.
    bool CopySelection(bool TellRefusal);

    TdtpDocumentView* FView = nullptr;
    int32_t FTag = 0;
    QString FName;
    int32_t FColor = int32_t(0x80000000u | 12); // the application work space colour
    bool FShowHint = false;
    int32_t FCursor = EngineCursors::crDefault;

    bool FAllowKeyInput = true;
    bool FArchiveDirect = false;
    bool FAutoPageUpdate = false;
    bool FAutoWidth = true;
    bool FAutoDeleteShape = true;
    TdtpPage* FClipboardPage = nullptr;
    int32_t FCurrentPageIndex = -1;
    bool FDefaultBackgroundTiled = false;
    uint32_t FDefaultGridColor = 0xFFFFC0;
    float FDefaultGridSize = 5;
    float FDefaultMarginBottom = 10;
    float FDefaultMarginLeft = 10;
    float FDefaultMarginRight = 10;
    float FDefaultMarginTop = 10;
    uint32_t FDefaultPageColor = 0xFFFFFF;
    float FDefaultPageHeight = 297;
    float FDefaultPageWidth = 210;
    TDeviceType FDevice = dtScreen;
    TdtpShape* FDraggedShape = nullptr;
    TdtpShape* FEditedShape = nullptr;
    TdtpShape* FFocusedShape = nullptr;
    bool FFontEmbedding = false;
    uint32_t FHandleColor = 0xFFFFFF;
    uint32_t FHandleEdgeColor = 0;
    TdtpHandlePainterType FHandlePainter = hpW2K3Handle;
    TdtpHelperMethodType FHelperMethod = hmNone;
    int32_t FHintHidePause = 2500;
    int32_t FHintPause = 500;
    TdtpShape* FHintShape = nullptr;
    int32_t FHintShortPause = 50;
    float FHitSensitivity = 1.0f;
    TdtpHZScrollingType FHotzoneScrolling = hzsNoScroll;
    QString FInternalClipboard;
    int32_t FLoadingCount = 0;
    bool FIsUndoing = false;
    bool FIsRegenerate = false;
    bool FIsRedoing = false;
    TdtpViewerStateType FState = vsNone;
    TdtpViewerModeType FMode = vmEdit;
    bool FModified = false;
    uint64_t FModifiedTick = 0;
    TMultiSelectMethodType FMultiSelectMethod = msmSimple;
    bool FMustCallShapeChanged = false;
    bool FMustCallSelectionChanged = false;
    bool FMustCallFocusShape = false;
    bool FNoRepeatedPropertyChange = false;
    bool FOptimizedPrinting = false;
    bool FPaintEditBorder = true;
    std::vector<std::unique_ptr<TdtpPage>> FPages;
    int32_t FPageUpdateInterval = 2000;
    TdtpDocPerformanceType FPerformance = dpMemoryOverSpeed;
    int32_t FPrintNestCount = 0;
    TPrintQualityType FPrintQuality = pqLow;
    int32_t FProgressCount = 0;
    int32_t FProgressTotal = 0;
    uint8_t FQuality = 2; // linear
    bool FReadOnly = false;
    bool FRedoEnabled = false;
    // The undo switch's count during an undo replay (see RedoRecording).
    int32_t FRedoDisableDepth = 0;
    std::vector<std::unique_ptr<TdtpCommand>> FRedos;
    int32_t FRefCounter = 0;
    bool FRenderAtScreenRes = false;
    float FRenderDpm = DefaultDpm;
    TRulerUnit FRulerUnits = ruMilli;
    float FScreenDpm = DefaultDpm;
    bool FShowMargins = true;
    bool FShowPageShadow = true;
    bool FSnapToGrid = false;
    bool FSnapToGuides = false;
    bool FScrollWithMouseWheel = true;
    std::vector<TPoint> FSmartHitPoints;
    float FStepAngle = 0;
    bool FStoreThumbnails = true;
    bool FStoreCache = true;
    int32_t FThumbnailHeight = 60;
    int32_t FThumbnailWidth = 80;
    int32_t FUndoDisableCount = 0;
    bool FUndoEnabled = true;
    int32_t FUndoNestCount = 0;
    bool FUndoNestAdditions = false;
    bool FUndoPastSave = false;
    std::vector<std::unique_ptr<TdtpCommand>> FUndos;
    int64_t FUndoSize = 0;
    int64_t FUndoPictureSize = 0;
    int64_t FUndoPictureLimit = 0; // 0: MaxUndoPictureSize
    int32_t FUpdateNestCount = 0;
    bool FUpgradeFromPreviousVersion = false;
    bool FUseClipboard = true;
    TdtpViewStyleType FViewStyle = vsPrintLayout;
    float FWindowLeft = 0;
    float FWindowTop = 0;
    int32_t FWorkingCount = 0;
    float FZoomPercent = 100;
    bool FUseDocumentBoard = false;
    uint32_t FPageShadowColor = 0xFF000000;
    QString FDocumentCreatedWithVersion;
    QString FDocumentModifiedWithVersion;
    bool FConnectingPageToRulers = false;
    uint32_t FGuideColor = 255;
    bool FGuidesToFront = false;
    bool FGuidesVisible = true;
    std::unique_ptr<TsdStorage> FArchive;
    mutable std::unique_ptr<TdtpDocumentFonts> FFontManager;
    std::unique_ptr<TdtpBitmapResource> FDefaultBackgroundImage;
    std::unique_ptr<QTimer> FAnimateTimer;
    bool FAnimating = false;
};

// Keeps one undo group open for the life of the object, so that every way out of a change
// (return, exception) closes it.
class TdtpUndoGroup
{
public:
    explicit TdtpUndoGroup(TdtpDocument* doc) : FDoc(doc)
    {
        if (FDoc) FDoc->BeginUndo();
    }
    ~TdtpUndoGroup()
    {
        if (FDoc) {
            try {
                FDoc->EndUndo();
            } catch (...) {
            }
        }
    }
    TdtpUndoGroup(const TdtpUndoGroup&) = delete;
    TdtpUndoGroup& operator=(const TdtpUndoGroup&) = delete;

private:
    TdtpDocument* FDoc;
};

// A load for the life of the object: the loading flag set and undo recording off, undone
// however the scope ends.
class TdtpLoadingScope
{
public:
    explicit TdtpLoadingScope(TdtpDocument* Doc) : FDoc(Doc)
    {
        FDoc->BeginLoading();
        FDoc->DisableUndo();
    }
    ~TdtpLoadingScope()
    {
        FDoc->EnableUndo();
        FDoc->EndLoading();
    }
    TdtpLoadingScope(const TdtpLoadingScope&) = delete;
    TdtpLoadingScope& operator=(const TdtpLoadingScope&) = delete;

private:
    TdtpDocument* FDoc;
};

// Keeps undo recording off for the life of the object (the switch counts, so scopes nest); no
// document, no effect.
class TdtpUndoOff
{
public:
    explicit TdtpUndoOff(TdtpDocument* Doc) : FDoc(Doc)
    {
        if (FDoc) FDoc->DisableUndo();
    }
    ~TdtpUndoOff()
    {
        if (FDoc) FDoc->EnableUndo();
    }
    TdtpUndoOff(const TdtpUndoOff&) = delete;
    TdtpUndoOff& operator=(const TdtpUndoOff&) = delete;

private:
    TdtpDocument* FDoc;
};

// Keeps the document's change notifications for the end of the object's life, on every way
// out of a change.
class TdtpUpdateGroup
{
public:
    explicit TdtpUpdateGroup(TdtpDocument& Doc) : FDoc(Doc) { FDoc.BeginUpdate(); }
    ~TdtpUpdateGroup()
    {
        try {
            FDoc.EndUpdate();
        } catch (...) {
        }
    }
    TdtpUpdateGroup(const TdtpUpdateGroup&) = delete;
    TdtpUpdateGroup& operator=(const TdtpUpdateGroup&) = delete;

private:
    TdtpDocument& FDoc;
};

// Upper bound of the undo memory in bytes (the notes without the pictures they keep).
inline constexpr int64_t MaxUndoSize = 10485760;
// Upper bound of the pictures the undo list keeps beside its notes, in bytes.
inline constexpr int64_t MaxUndoPictureSize = int64_t(256) << 20;

} // namespace plakora

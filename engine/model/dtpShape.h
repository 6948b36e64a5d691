// The shape base: every object drawn on a page (and the page itself) is a TdtpShape. It holds
// the geometry in millimetres and degrees, edit permissions, anchoring inside a group, size
// constraints, the owned child list, the links to parent and document, the change protocol
// and the class registry through which shapes are created by class name.
#pragma once

#include "Events.h"
#include "GfxTypes.h"
#include "PolyRegion.h"
#include "engine/model/dtpDefaults.h"
#include "engine/model/dtpShapeTypes.h"
#include "engine/render/dtpDeviceContext.h"
#include "engine/render/dtpTransform.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QPainter;

namespace plakora {

// What the children of one paint share while they prepare for it (see PrepareToPaint).
struct TPaintPreparation
{
    // The bytes the children may still copy ahead of their drawing, all together: a page of
    // many shapes then holds about one queue's worth of such copies at once.
    std::atomic<int64_t> CopyBytesLeft{0};
};

class TdtpShape;
class TdtpDocument;
class TXmlNode;
class TdtpCommand;
class TBitmap32;
struct TBinaryImage;
class TdtpUniformMap;

// A class reference: the class's own name and its virtual constructor.
struct TdtpShapeClassRec
{
    const char* ClassName;
    std::unique_ptr<TdtpShape> (*Create)();
};
using TdtpShapeClass = const TdtpShapeClassRec*;

// Declares the class reference of a shape class; DTP_IMPLEMENT_SHAPE_CLASS defines it.
#define DTP_SHAPE_CLASS(TName)                                                                     \
public:                                                                                            \
    static TdtpShapeClass StaticClass();                                                           \
    TdtpShapeClass ClassType() const override                                                      \
    {                                                                                              \
        return StaticClass();                                                                      \
    }                                                                                              \
                                                                                                   \
private:

#define DTP_IMPLEMENT_SHAPE_CLASS(TName)                                                           \
    TdtpShapeClass TName::StaticClass()                                                            \
    {                                                                                              \
        static const TdtpShapeClassRec rec{                                                        \
            #TName, []() -> std::unique_ptr<TdtpShape> { return std::make_unique<TName>(); }};     \
        return &rec;                                                                               \
    }

// Registry entry.
struct TShapeClassHolder
{
    TdtpShapeClass FClass = nullptr;
    QString FClassName;
};

// Appends the class unless the same class is registered already.
void RegisterShapeClass(TdtpShapeClass AClass);
// The registered class whose name equals AName exactly; TdtpShape when there is none.
TdtpShapeClass FindShapeClass(const QString& AName);
// FindShapeClass followed by that class's constructor.
std::unique_ptr<TdtpShape> CreateShapeByClassName(const QString& AName);
// The registered classes in registration order.
const std::vector<TShapeClassHolder>& RegisteredShapeClasses();

// The placeholder class belongs to the shape kinds; the engine creates it through this hook,
// which that library sets at start-up.
using TPlaceholderFactory = std::unique_ptr<TdtpShape> (*)();
void SetPlaceholderFactory(TPlaceholderFactory factory);
bool IsPlaceholder(const TdtpShape* shape);

using TShapeNotifyEvent = TEvent<TdtpShape*>;

class TdtpShape
{
public:
    TdtpShape();
    virtual ~TdtpShape();
    TdtpShape(const TdtpShape&) = delete;
    TdtpShape& operator=(const TdtpShape&) = delete;

    static TdtpShapeClass StaticClass();
    virtual TdtpShapeClass ClassType() const { return StaticClass(); }
    QString ClassName() const { return QString::fromLatin1(ClassType()->ClassName); }

    // --- virtual operations, in slot order -------------------------------------------------
    virtual int32_t GetShapeCount() const;
    virtual TdtpShape* GetShape(int32_t Index) const;
    virtual void SetBHandleEdgeColor(uint32_t Value);
    virtual void SetDocLeft(float Value);
    virtual void SetDocTop(float Value);
    virtual void SetCacheDPM(float Value);
    virtual void SetMasterAlpha(uint32_t Value);
    virtual void AddArchiveResourceNames(QStringList& Names) const;
    // Options: the calendar option bits 0 to 9; Style: the TFontStyleBit set.
    virtual void AddUndoCalendarOptions(int32_t Command, const QString& Prop, uint16_t Options);
    virtual void AddUndoFontStyle(int32_t Command, const QString& Prop, uint8_t Style);
    virtual void AddUndoFloat(int32_t Command, const QString& Prop, double Value);
    virtual void AddUndoInteger(int32_t Command, const QString& Prop, int32_t Value);
    virtual void AddUndoCommand(int32_t Command, const QString& Prop, const QString& Value);
    virtual void AddUndoBoolean(int32_t Command, const QString& Prop, bool Value);
    virtual void AddUndoShape(int32_t Command, TdtpShape* Shape);
    // Whether the shape's changes are recorded for undo: it is in a document that is not
    // loading (a load sets many values of many shapes and records none of them).
    bool RecordsUndo() const;
    virtual TFloatPoint AdjustToGrid(const TFloatPoint& Point) const;
    virtual void AssignEvents(const TdtpShape* Source);
    virtual bool ConstrainSize(float& AWidth, float& AHeight) const;
    virtual bool ConstrainPosition(float& ALeft, float& ATop, float AWidth, float AHeight) const;
    virtual void Changed();
    virtual void AfterPaste() {}
    virtual void AfterLoad() {}
    virtual void DoAnimate() {}
    virtual void DblClick();
    virtual void EditClose(bool /*Accept*/) {}
    virtual void BeforeRemove() {}
    virtual void FitToChildren();
    // The popup menu a host shows while the shape is edited in place (opaque); none here.
    virtual void* GetEditPopupMenu() const { return nullptr; }
    virtual bool GetHasEffects() const;
    virtual QString GetName() const;
    virtual TFloatPoint GetPasteOffset() const;
    virtual TFloatRect GetChildrenRect() const;
    virtual void SetDocAngle(float Value);
    virtual void SetDocHeight(float Value);
    virtual void SetDocPosition(float ALeft, float ATop);
    virtual void SetDocSize(float AWidth, float AHeight);
    virtual void SetDocWidth(float Value);
    virtual void SetDocument(TdtpDocument* Value);
    virtual void SetModified(bool Value);
    virtual void SetPreserveAspect(bool Value);
    virtual void SetSelected(bool Value);
    virtual void SetName(const QString& Value);
    virtual void SetParent(TdtpShape* Value);
    // The document's edit-border option for the shapes that draw a frame while they are
    // edited (the texts); nothing here.
    virtual void SetPaintEditBorder(bool /*Value*/) {}
    virtual TdtpResourceStorage GetStorage() const { return rsEmbedded; }
    virtual void SetStorage(TdtpResourceStorage) {}
    virtual void ValidateCurbSizes(float& ACurbLeft, float& ACurbTop, float& ACurbRight,
                                   float& ACurbBottom) const;
    virtual void AcceptDocBounds(float ALeft, float ATop, float AWidth, float AHeight);
    virtual void AcceptInsertBorder(const TFloatRect& Rect);
    virtual void AdjustToConstraints();
    virtual void CacheDrop();
    virtual void CacheDropOwn();
    // Drops the caches of the shape and its descendants that printing built (one-off
    // renderings at print resolution), and keeps every other cache.
    void CacheDropPrinted();
    // Whether a print job that is done with the shape's print cache may leave it to the shape
    // for the next job at the same resolution (a few shapes whose cache is small and costly to
    // build again); the job drops it otherwise.
    virtual bool KeepsPrintCache() const { return false; }
    // Keeps the print cache after its job (see KeepsPrintCache). It serves the next printing at
    // its resolution only: the screen and any other resolution build a cache in its place.
    virtual void HoldPrintCache();
    virtual void Clear();
    virtual void CreatePlaceholder();
    virtual void FixAspectRatio();
    virtual void Grow(float DeltaX, float DeltaY);
    virtual void InvalidateSimple();
    virtual void KeyDown(uint16_t& /*Key*/, uint32_t /*Shift*/) {}
    virtual void KeyPress(QChar& /*Key*/) {}
    virtual void KeyUp(uint16_t& /*Key*/, uint32_t /*Shift*/) {}
    virtual void MouseDblClick(bool, bool, bool, bool, int32_t, int32_t) {}
    virtual void MouseDown(bool, bool, bool, bool, int32_t, int32_t) {}
    virtual void MouseMove(bool, bool, bool, bool, int32_t, int32_t) {}
    virtual void MouseUp(bool, bool, bool, bool, int32_t, int32_t) {}
    virtual void Regenerate();
    virtual void RegenerateSimple();
    virtual void SetCurbSize(float Thickness);
    virtual void SetCurbSizes(float ALeft, float ATop, float ARight, float ABottom);
    virtual void SetDocBounds(float ALeft, float ATop, float AWidth, float AHeight);
    virtual void SetDocBoundsAndAngle(float ALeft, float ATop, float AWidth, float AHeight,
                                      float AAngle);
    virtual void SetDocCenter(float CenterX, float CenterY);
    virtual int32_t ShapeAdd(std::unique_ptr<TdtpShape> Shape);
    virtual void ShapeClear();
    virtual void ShapeDelete(int32_t Index);
    virtual void ShapeExchange(int32_t i, int32_t j);
    virtual std::unique_ptr<TdtpShape> ShapeExtract(TdtpShape* Shape);
    virtual int32_t ShapeIndexOf(const TdtpShape* Shape) const;
    virtual void ShapeInsert(int32_t Index, std::unique_ptr<TdtpShape> Shape);
    virtual int32_t ShapeRemove(TdtpShape* Shape);
    // Puts the children in NewOrder, which must hold every child once, as one undo step that
    // restores the old order; nothing when the order stays the same. The children keep their
    // SessionRef, selection and resources.
    virtual void ShapeReorder(const std::vector<TdtpShape*>& NewOrder);
    // The children's SessionRefs in z-order, separated by blanks.
    QString ChildOrderText() const;
    // Persistence: the shape's elements into / from an XML element.
    virtual void LoadFromXml(const TXmlNode* Node);
    virtual void SaveToXml(TXmlNode* Node) const;
    virtual void Assign(const TdtpShape* Source);
    // Undo replay: performs a command addressed to this shape or one of its children.
    virtual bool PerformCommand(const TdtpCommand& ACommand);
    // Sets a property from its recorded text.
    virtual void SetPropertyByName(const QString& AName, const QString& AValue);
    // Replays a recorded child order (ChildOrderText).
    void RestoreChildOrder(const QString& Refs);

    // --- rendering -------------------------------------------------------------------------
    // The class's own drawing, in shape millimetres through Transform().
    virtual void PaintShape(TBitmap32& Bitmap, const TDeviceContext& Ctx);
    // Drawing through a painter on the bitmap, for classes that answer UseCanvasPainting.
    virtual void PaintCanvas(QPainter& Canvas, const TDeviceContext& Ctx);
    virtual bool UseCanvasPainting() const { return false; }
    virtual void PaintAfterChildren(TBitmap32& Bitmap, const TDeviceContext& Ctx);
    // After a cache was rendered: mirror and flip it.
    virtual void ProcessCache(TBitmap32& Bitmap, const TDeviceContext& Ctx);
    virtual void PaintScreenExtras(TBitmap32& Bitmap, const TFloatRect& R);
    virtual void PaintToBitmap(TBitmap32& Bitmap, const TFloatRect& R, const TDeviceContext& Ctx);
    // Called for each child, on any worker and beside the other children, before a parent
    // draws them into a bitmap that queues their fills: the child may build, for the matrix
    // it is about to be drawn through (ChildPaintMatrix), what its drawing is made from. It
    // touches nothing but the shape itself and Preparation. Nothing by default.
    virtual void PrepareToPaint(const TBitmap32& Bitmap, const TFloatRect& R,
                                const TDeviceContext& Ctx, TPaintPreparation& Preparation);
    virtual void MakeSilhouette(TBitmap32& Bitmap, TColor32 Color) const;
    virtual bool GetMustCache() const;
    // How many times the context's cache resolution this kind of shape is cached at.
    virtual float CacheOversampling() const;
    // Over-sampling of the sampler that draws the cache into the target.
    virtual int32_t SamplerOversampling() const { return 2; }
    // Lines are painted even with a height of 0.
    virtual bool PaintsWithZeroHeight() const { return false; }
    // The class draws all of its look through the paint matrix, whatever that matrix turns,
    // mirrors or flips, and needs its cache for nothing else (no effects run on it).
    virtual bool DrawsThroughAnyMatrix() const { return false; }
    // Printing draws the shape straight into the band even though it is turned, mirrored,
    // flipped or translucent (through a layer of its own size): the cache would only
    // approximate the same drawing, at more time and memory.
    bool PrintsStraight() const;

    // --- hit tests -------------------------------------------------------------------------
    virtual THitTestInfo GetHitTestInfoAt(const TPoint& Pos) const;
    virtual THitTestInfo GetHitTestInfoDblClickAt(const TPoint& Pos, TdtpShape*& Shape);
    virtual bool HitTestCache(const TPoint& Pos) const;

    // --- persistence -----------------------------------------------------------------------
    // A new shape of the class, read from an XML element.
    static std::unique_ptr<TdtpShape> CreateFromXml(TdtpShapeClass AClass, const TXmlNode* Node);
    // The shape's XML with its archive entries, packed into one byte string.
    QByteArray AsBinaryString() const;
    void SetAsBinaryString(const QByteArray& Value);
    // Reads an unpacked binary image (its entries go into the archive under fresh names).
    void SetFromBinaryImage(TBinaryImage& Image);
    // A new, unlinked shape of the same class with the same content.
    std::unique_ptr<TdtpShape> CreateCopy() const;

    // --- child list helpers ----------------------------------------------------------------
    void SetPlaceholderVisible(bool Value);
    const std::vector<std::unique_ptr<TdtpShape>>& ShapeList() const { return FShapes; }
    int32_t ShapeCount() const { return GetShapeCount(); }
    // Calls Visit for every shape inside this one, depth first, each before its own children.
    template <class F> void ForEachDescendant(F&& Visit) const
    {
        for (int32_t i = 0; i < GetShapeCount(); ++i)
            if (TdtpShape* c = GetShape(i)) {
                Visit(*c);
                c->ForEachDescendant(Visit);
            }
    }
    int32_t Index() const;

    // --- what the children come to, kept as they change -----------------------------------
    // The selected children (direct ones), the children named "tlo" (page backgrounds) and
    // the topmost selected child (none without a selection), read without a walk over the
    // children: the list operations, SetSelected and SetName keep them.
    int32_t SelectedChildCount() const;
    int32_t BackgroundChildCount() const;
    TdtpShape* TopSelectedChild() const;
    // Calls Visit for every selected child, bottom first.
    template <class F> void ForEachSelectedChild(F&& Visit) const
    {
        if (FTally)
            for (TdtpShape* c : FTally->Selected)
                Visit(*c);
    }

    // --- change protocol -------------------------------------------------------------------
    void BeginUpdate();
    void EndUpdate();
    int32_t UpdateCount() const { return FUpdateCount; }
    void Invalidate();
    void Refresh();
    void InvalidateCache();

    // --- rendering and the cache -----------------------------------------------------------
    // Paints the shape and its children so that R is mapped onto the whole bitmap; R is in
    // the shape's own space when InShapeCoords, else in the parent's.
    void PaintShapeTo(TBitmap32& Bitmap, const TFloatRect& R, const TDeviceContext& Ctx,
                      bool InShapeCoords);
    void PaintCached(TBitmap32& Bitmap, const TFloatRect& R, const TDeviceContext& Ctx,
                     bool InShapeCoords, float Factor);
    // The matrix through which PaintShapeTo(Bitmap, R, Ctx, false) has the shape draw itself
    // into Bitmap; none when it is drawn through its cache or not at all.
    std::optional<TdtpMatrix> ChildPaintMatrix(const TBitmap32& Bitmap, const TFloatRect& R,
                                               const TDeviceContext& Ctx) const;
    // The paint matrix that draws the shape turned, mirrored and flipped as it stands, with R
    // mapped onto the whole bitmap.
    TdtpTransform StraightMatrix(const TBitmap32& Bitmap, const TFloatRect& R,
                                 bool InShapeCoords) const;
    // Paints the shape through T into a transparent layer over its box on the bitmap and
    // blends the layer on with the master alpha, as its cache would be.
    void PaintThroughLayer(TBitmap32& Bitmap, const TdtpTransform& T, const TDeviceContext& Ctx);
    std::unique_ptr<TBitmap32> ExportToBitmap(int32_t AWidth, int32_t AHeight, int32_t Curbsize,
                                              TDeviceType DeviceType);
    void ExportToBitmapDIB(TBitmap32& Bitmap, int32_t AWidth, int32_t AHeight, int32_t Curbsize,
                           TDeviceType DeviceType);
    void ExportShapeToBitmap(TBitmap32& Bitmap, int32_t AWidth, int32_t AHeight, int32_t CLeft,
                             int32_t CTop, int32_t CRight, int32_t CBottom, int32_t Curbsize,
                             TDeviceType DeviceType);
    bool HasCacheDIB() const { return FCacheDIB != nullptr; }
    bool HasValidCache() const { return FCacheDIB && FCacheDpm > 0; }
    const TBitmap32* CacheDIB() const { return FCacheDIB.get(); }
    // Whoever may write the cache's pixels makes its uniform map stale; a shared cache is
    // first copied, so the others keep theirs.
    TBitmap32* CacheDIB();
    // Takes Source's cache and its resolution without copying the pixels: for a shape with
    // the same content and size, whose own rendering would give the same cache.
    void ShareCacheFrom(const TdtpShape& Source);
    // Whether this shape and Other hold the very same cache bitmap.
    bool SharesCacheWith(const TdtpShape& Other) const
    {
        return FCacheDIB && FCacheDIB == Other.FCacheDIB;
    }
    // Screen and shape points in cache pixels; (-1, -1) without a valid cache.
    TFloatPoint ScreenToCache(const TPoint& P) const;
    TFloatPoint ShapeToCache(const TFloatPoint& P) const;
    // Whether a screen rectangle touches the curbed shape.
    bool IntersectWithRect(const TRect& R) const;
    void SetPreview(bool Value);
    // Largest cache in pixels; a bigger one is rendered at a lower resolution.
    static constexpr int64_t MaxCachePixels = int64_t(64) << 20;

    // --- geometry --------------------------------------------------------------------------
    float DocLeft() const { return FDocLeft; }
    float DocTop() const { return FDocTop; }
    float DocWidth() const { return FDocWidth; }
    float DocHeight() const { return FDocHeight; }
    float DocAngle() const { return FDocAngle; }
    float DocAngleCos() const { return FDocAngleCos; }
    float DocAngleSin() const { return FDocAngleSin; }
    float DocRight() const { return FDocLeft + FDocWidth; }
    float DocBottom() const { return FDocTop + FDocHeight; }
    void SetDocRight(float Value) { SetDocWidth(Value - FDocLeft); }
    void SetDocBottom(float Value) { SetDocHeight(Value - FDocTop); }
    TFloatRect DocRect() const { return {FDocLeft, FDocTop, DocRight(), DocBottom()}; }
    void SetDocRect(const TFloatRect& R);
    void SetDocBoundsAsTRect(int32_t ALeft, int32_t ATop, int32_t ARight, int32_t ABottom);
    void DocMove(float ALeft, float ATop);
    void DocResize(float AWidth, float AHeight);
    void DocRotate(float AAngle);

    float Left() const { return ParentRect(false).Left; }
    float Top() const { return ParentRect(false).Top; }
    float Right() const { return ParentRect(false).Right; }
    float Bottom() const { return ParentRect(false).Bottom; }
    void SetLeft(float Value);
    void SetTop(float Value);
    void SetRight(float Value);
    void SetBottom(float Value);

    bool Flipped() const { return FFlipped; }
    bool Mirrored() const { return FMirrored; }
    void SetFlipped(bool Value);
    void SetMirrored(bool Value);

    // Stored curbs (as the owner set them) and effective ones (after mirroring and grouping).
    float CurbLeft() const { return FStoredCurbLeft; }
    float CurbTop() const { return FStoredCurbTop; }
    float CurbRight() const { return FStoredCurbRight; }
    float CurbBottom() const { return FStoredCurbBottom; }
    float EffectiveCurbLeft() const { return FCurbLeft; }
    float EffectiveCurbTop() const { return FCurbTop; }
    float EffectiveCurbRight() const { return FCurbRight; }
    float EffectiveCurbBottom() const { return FCurbBottom; }
    float CurbedWidth() const { return FCurbLeft + FDocWidth + FCurbRight; }
    float CurbedHeight() const { return FCurbTop + FDocHeight + FCurbBottom; }
    TFloatRect CurbedRect() const;
    void UpdateCurbs();

    // Corners in shape space: (0,0), (0,H), (W,H), (W,0); curbed ones in the same order.
    std::vector<TFloatPoint> GetCorners() const;
    std::vector<TFloatPoint> GetCurbedCorners() const;
    TFloatRect ParentRect(bool IncludeCurbs) const;

    // Conversions between the coordinate spaces.
    TFloatPoint ShapeToParent(const TFloatPoint& P) const;
    TFloatPoint ParentToShape(const TFloatPoint& P) const;
    TFloatPoint ShapeToDoc(const TFloatPoint& P) const;
    TFloatPoint DocToShape(const TFloatPoint& P) const;
    TFloatPoint DocDeltaToShape(const TFloatPoint& V) const;
    // Through the document's view; unchanged without a document.
    TFloatPoint ShapeToScreen(const TFloatPoint& P) const;
    TFloatPoint ScreenToShape(const TPoint& P) const;
    // A screen movement as a shape-space vector.
    TFloatPoint ScreenToShapeMove(const TPoint& V) const;
    std::vector<TFloatPoint> GetScreenCorners() const;
    // Integer screen box of the curbed shape.
    virtual TRect BoundsRect() const;
    // Screen polygons of the curbed shape and of the shape's outline.
    virtual TPolyRegion BoundsRegion() const;
    virtual TPolyRegion ShapeRegion() const;

    // Target pixels through the paint matrix; valid while and after painting.
    const TdtpTransform& Transform() const { return FTransform; }
    virtual void UpdateTransform(const TdtpMatrix& M);
    TFloatPoint ShapeToFloat(const TFloatPoint& P) const { return FTransform.XFormP(P); }
    TPoint ShapeToPoint(const TFloatPoint& P) const;
    int32_t ShapeToPointX(float X) const;
    int32_t ShapeToPointY(float Y) const;
    int32_t ShapeToPixel(float Length) const;
    TRect CanvasRect() const;
    // The shape's unturned box through its parent's paint matrix (CanvasRect for a shape
    // without a parent). The far edges are DocLeft + DocWidth and DocTop + DocHeight in single
    // precision, so that a shape whose DocLeft is another's far edge shares that pixel edge:
    // side by side, such shapes cover every pixel once.
    TRect ParentCanvasRect() const;
    int32_t CanvasLeft() const { return ShapeToPointX(0); }
    int32_t CanvasRight() const { return ShapeToPointX(FDocWidth); }
    int32_t CanvasTop() const { return ShapeToPointY(0); }
    int32_t CanvasBottom() const { return ShapeToPointY(FDocHeight); }
    int32_t CanvasWidth() const { return CanvasRight() - CanvasLeft(); }
    int32_t CanvasHeight() const { return CanvasBottom() - CanvasTop(); }
    const TdtpTransform& DragTrans() const { return FDragTrans; }

    TFloatSizeConstraint& Constraints() { return FConstraints; }
    const TFloatSizeConstraint& Constraints() const { return FConstraints; }
    bool PreserveAspect() const { return FPreserveAspect; }
    float AspectRatio() const { return FAspectRatio; }

    // --- plain properties ------------------------------------------------------------------
    bool AllowDelete() const { return FAllowDelete; }
    bool AllowEdit() const { return FAllowEdit; }
    bool AllowResize() const { return FAllowResize; }
    bool AllowMove() const { return FAllowMove; }
    bool AllowRotate() const { return FAllowRotate; }
    bool AllowSelect() const { return FAllowSelect; }
    void SetAllowDelete(bool v) { FAllowDelete = v; }
    void SetAllowEdit(bool v) { FAllowEdit = v; }
    void SetAllowResize(bool v) { FAllowResize = v; }
    void SetAllowMove(bool v) { FAllowMove = v; }
    void SetAllowRotate(bool v) { FAllowRotate = v; }
    void SetAllowSelect(bool v);

    TShapeAnchors Anchors() const { return FAnchors; }
    void SetAnchors(TShapeAnchors v);
    bool AutoCreated() const { return FAutoCreated; }
    void SetAutoCreated(bool v) { FAutoCreated = v; }
    float CacheDPM() const { return FCacheDpm; }
    bool Grouped() const { return FGrouped; }
    void SetGrouped(bool v);
    bool HasEffects() const { return GetHasEffects(); }
    QString Hint() const { return FHint.isEmpty() ? Name() : FHint; }
    void SetHint(const QString& v) { FHint = v; }
    int16_t InsertCursor() const { return FInsertCursor; }
    void SetInsertCursor(int16_t v) { FInsertCursor = v; }
    bool IsEditing() const;
    uint32_t MasterAlpha() const { return FMasterAlpha; }
    bool Modified() const { return FModified; }
    bool MustCache() const { return FMustCache; }
    void SetMustCache(bool v) { FMustCache = v; }
    QString Name() const { return GetName(); }
    const QString& OwnName() const { return FName; }
    TdtpShape* Parent() const { return FParent; }
    bool ParentShowHint() const { return FParentShowHint; }
    void SetParentShowHint(bool v) { FParentShowHint = v; }
    void* PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(void* v) { FPopupMenu = v; }
    TFloatPoint PasteOffset() const { return GetPasteOffset(); }
    float ScreenDpm() const;
    bool Selected() const { return FSelected; }
    int32_t SessionRef() const { return FSessionRef; }
    void SetSessionRef(int32_t v) { FSessionRef = v; }
    bool ShowHint() const;
    void SetShowHint(bool v);
    TdtpResourceStorage Storage() const { return GetStorage(); }
    int32_t Tag() const { return FTag; }
    void SetTag(int32_t v);
    bool UndoEnabled() const;
    // The document's undo nest and switches, for owners that change several properties as one
    // step; nothing without a document.
    void BeginUndo();
    void EndUndo();
    void DisableUndo();
    void EnableUndo();
    void NextUndoNoRepeatedPropertyChange();
    bool Visible() const { return FVisible; }
    void SetVisible(bool v);
    bool Preview() const { return FPreview; }
    uint32_t BHandleEdgeColor() const { return FBHandleEdgeColor; }
    TdtpDocument* Document() const { return FDocument; }
    int32_t DragHandle() const { return FDragHandle; }
    void SetDragHandle(int32_t v) { FDragHandle = v; }

    TShapeNotifyEvent OnChange;
    TShapeNotifyEvent OnResize;
    TShapeNotifyEvent OnDblClick;

protected:
    // LoadFromXml without clearing the shape first: its first ChildrenRead children were read
    // already (a page whose shapes were read as its XML was parsed), they stay and the
    // element's own children follow them.
    void LoadFromXmlAfter(const TXmlNode* Node, int32_t ChildrenRead);
    // Reads one "Shape" element into child Index, made of the element's class when there is
    // none yet, and counts it; a child that cannot be read is dropped and not counted.
    void LoadChildFromXml(const TXmlNode* Element, int32_t& Index);
    // Sets the angle field and its cosine and sine, normalising into [0, 360).
    void StoreDocAngle(float Value);
    // Stores position and size directly, with no notification (used by readers and the page).
    void StoreDocBounds(float ALeft, float ATop, float AWidth, float AHeight);
    // Swaps the children, with what is kept of them, with Other's; every child then has its
    // new owner as its parent. No change is signalled: the children stay as they are, only
    // their owner changes (a card lending the shapes it shares to the card it is drawn as).
    void SwapChildren(TdtpShape& Other);
    // The shape that holds the children this one shows in their place, or null (see
    // TdtpPage::ShareShapesOf): cache drops reach those children too.
    virtual TdtpShape* ChildrenHolder() const { return nullptr; }

    std::vector<std::unique_ptr<TdtpShape>> FShapes;
    // Shared, never copied, between shapes of the same content (the card copies of a sheet);
    // a shape that renders or writes its cache first takes a bitmap of its own.
    std::shared_ptr<TBitmap32> FCacheDIB;
    // The uniform squares of the cache's pixels, built when the cache is sampled again.
    std::unique_ptr<TdtpUniformMap> FCacheUniform;
    int32_t FCacheSamplings = 0;
    bool FCacheForPrint = false; // the cache was built by a printer rendering
    bool FCacheHeld = false;     // a print cache kept after its job for the next one
    TdtpTransform FTransform;
    TdtpTransform FDragTrans;

private:
    // How PaintShapeTo draws the shape: not at all, through the rectangle mapped onto the
    // bitmap, straight through its own turned matrix, or through its cache.
    enum class TPaintRoute { None, Direct, Straight, Cached };
    TPaintRoute PaintRoute(const TBitmap32& Bitmap, const TFloatRect& R, const TDeviceContext& Ctx,
                           bool InShapeCoords) const;
    // R (in the parent's space unless InShapeCoords) in the shape's own space.
    TFloatRect RectInShape(const TFloatRect& R, bool InShapeCoords) const;

    // The children in list order by their kept places.
    struct TChildOrder
    {
        bool operator()(const TdtpShape* a, const TdtpShape* b) const
        {
            return a->FIndexInParent < b->FIndexInParent;
        }
    };
    struct TChildTally
    {
        std::set<TdtpShape*, TChildOrder> Selected;
        int32_t Backgrounds = 0;
    };
    TChildTally& Tally();
    // A child joins or leaves the tally (with its selection and name).
    void TallyJoin(TdtpShape* Child);
    void TallyLeave(TdtpShape* Child);
    // The kept places of the children from From on, after the list changed there.
    void RenumberChildren(size_t From);
    void ChildSelectionChanged(TdtpShape* Child, bool Selected);
    void ChildNameChanged(const QString& Old, const QString& Now);

    // The place in the parent's list (kept by the list operations); -1 outside a list.
    int32_t FIndexInParent = -1;
    std::unique_ptr<TChildTally> FTally; // created with the first child

    void ApplyGroupResize(float OldWidth, float OldHeight, float NewWidth, float NewHeight);
    void ForgetInDocument(TdtpShape* Child);

    uint32_t FBHandleEdgeColor = 0xFFFFFF;
    bool FAllowEdit = true;
    bool FAllowDelete = true;
    bool FAllowResize = true;
    bool FAllowMove = true;
    bool FAllowRotate = true;
    bool FAllowSelect = true;
    TShapeAnchors FAnchors = DefaultShapeAnchors;
    float FAspectRatio = 0;
    bool FAutoCreated = false;
    float FCacheDpm = 0;
    float FCurbLeft = 0, FCurbTop = 0, FCurbRight = 0, FCurbBottom = 0;
    TFloatSizeConstraint FConstraints;
    float FDocAngle = 0;
    float FDocAngleCos = 1;
    float FDocAngleSin = 0;
    float FDocHeight = 0;
    TdtpDocument* FDocument = nullptr;
    float FDocWidth = 0;
    int32_t FDragHandle = -1;
    bool FFlipped = false;
    bool FGrouped = false;
    QString FHint;
    int16_t FInsertCursor = -3;
    uint32_t FMasterAlpha = 255;
    bool FMirrored = false;
    bool FModified = false;
    bool FMustCache = false;
    bool FMustCallChanged = false;
    TdtpShape* FParent = nullptr;
    bool FParentShowHint = false;
    void* FPopupMenu = nullptr;
    bool FPreserveAspect = false;
    bool FSelected = false;
    int32_t FSessionRef = 0;
    bool FShowHint = false;
    float FStoredCurbLeft = 0, FStoredCurbTop = 0, FStoredCurbRight = 0, FStoredCurbBottom = 0;
    int32_t FTag = 0;
    int32_t FUpdateCount = 0;
    bool FVisible = true;
    bool FPreview = false;
    // While a shape is read from a file its curbs are worked out once, when it has been read,
    // not after each property that moves them (UpdateCurbs does nothing until then).
    bool FCurbsHeld = sHoldNewShapesCurbs > 0;
    // Shapes made while this is above zero hold their curbs from the start.
    static thread_local int32_t sHoldNewShapesCurbs;
    // Ends the hold of the shape and of every shape in it, each one's curbs worked out.
    void ReleaseHeldCurbs();
    float FDocLeft = 0;
    float FDocTop = 0;
    QString FName;

    // ---- selection handles and drag steps ----
public:
    // Makes the shape's handle painter on first use (the document's choice, else a plain one).
    void CreateHandlePainter();
    // Rebuilds the handles from the current size.
    virtual void CreateHandles();
    // The screen box of the shape, grown to take in every handle when the shape is selectable.
    virtual void SelectionBoundsRect(TRect& R);
    // The code of the handle (or handle line) under a screen point of a selected shape.
    virtual THitTestInfo HitTestHandles(const TPoint& P);
    virtual void PaintSelectionBorder(QPainter& Canvas);
    virtual void PaintDragBorder(QPainter& Canvas);
    // The frame of a shape being dragged out, as a dotted rectangle.
    virtual void PaintInsertBorder(QPainter& Canvas, const TRect& R, uint32_t Color);
    void SetDragTrans(const TdtpMatrix& M) { FDragTrans.SetMatrix(M); }
    // Applies the result of the last drag step.
    virtual void AcceptDragBorder();
    // The drag step's hook for codes it does not handle itself.
    virtual void DragCustomHandle(double& DX, double& DY, double& SX, double& SY, double& Angle,
                                  const TFloatPoint& Delta, THitTestInfo HitTest);
    // Starts in-place editing; a shape that cannot be edited ends the edit state at once.
    virtual void Edit();
    // The painter class is declared here by name only (in namespace plakora).
    struct THandlePainterDeleter
    {
        void operator()(class TdtpHandlePainter* P) const;
    };
    TdtpHandlePainter* HandlePainter() const { return FHandles.get(); }
    float DragLeft() const { return FDragLeft; }
    float DragTop() const { return FDragTop; }
    float DragWidth() const { return FDragWidth; }
    float DragHeight() const { return FDragHeight; }
    float DragAngle() const { return FDragAngle; }
    // The hit code of the last drag step (which handle or edge it moved).
    THitTestInfo DragHitInfo() const { return FDragHitInfo; }
    // A drag gesture: rotations measure the pointer's whole way from PressDoc about PivotDoc
    // (document millimetres) and start from the angle the shape has now.
    void BeginDragGesture(const TFloatPoint& PressDoc, const TFloatPoint& PivotDoc);
    void EndDragGesture() { FDragGesture = false; }
    bool InDragGesture() const { return FDragGesture; }

private:
    friend void CalcDragTransform(TdtpShape*, const TFloatPoint&, bool, THitTestInfo, TdtpMatrix&);
    std::unique_ptr<TdtpHandlePainter, THandlePainterDeleter> FHandles;
    float FDragLeft = 0, FDragTop = 0, FDragWidth = 0, FDragHeight = 0, FDragAngle = 0;
    THitTestInfo FDragHitInfo = htNone;
    bool FDragGesture = false;
    TFloatPoint FDragPressDoc{0, 0};
    TFloatPoint FDragPivotDoc{0, 0};
    TFloatPoint FDragTotal{0, 0};
    float FDragStartAngle = 0;
    // ---- end ----
};

// Union of two rectangles: least left and top, greatest right and bottom.
TFloatRect UnionFloatRect(const TFloatRect& A, const TFloatRect& B);
TFloatPoint OffsetFloatPoint(const TFloatPoint& P, float dx, float dy);
int32_t SignOf(int32_t Value);

// Registers the engine's own shape classes (the base, the page).
void RegisterEngineShapeClasses();

} // namespace plakora

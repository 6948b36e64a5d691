// The window of a document: it shows the current page in the back-buffered scroll box at the
// document's zoom, keeps the scroll range and the page's place on the board, repaints shapes
// when they change and scrolls with the mouse wheel.
#pragma once

#include "engine/view/sdScrollBox.h"

#include "engine/model/dtpDocument.h"
#include "engine/render/dtpDeviceContext.h" // hit codes of the editing surface

#include <QColor>

#include <functional>
#include <memory>

class QLabel;
class QMimeData;
class QTimer;

namespace plakora {

// ---- input events of the editing surface ---------------------------------------------------
enum TMouseButton : uint8_t
{
    mbLeft,
    mbRight,
    mbMiddle
};
// The shift state of mouse and key events; member n is bit n, so Shift is 1, Alt 2, Ctrl 4,
// the left button 8, the right 16 and the middle 32.
enum TShiftStateKind : uint8_t
{
    ssShift,
    ssAlt,
    ssCtrl,
    ssLeft,
    ssRight,
    ssMiddle,
    ssDouble
};
using TShiftState = TSmallSet<TShiftStateKind, uint16_t>;
using TdtpMouseEvent = TEvent<TdtpDocument*, TMouseButton, TShiftState, int32_t, int32_t>;
using TdtpMouseMoveEvent = TEvent<TdtpDocument*, TShiftState, int32_t, int32_t>;
// Key is a virtual key code (VirtualKeys); a handler that sets it to 0 consumes the key.
using TdtpKeyEvent = TEvent<TdtpDocument*, uint16_t&, TShiftState>;

// Virtual key codes of the keys the engine and its hosts look at.
namespace VirtualKeys {
inline constexpr uint16_t Back = 8, Tab = 9, Return = 13, Shift = 16, Control = 17, Menu = 18;
inline constexpr uint16_t Escape = 27, Space = 32, Prior = 33, Next = 34, End = 35, Home = 36;
inline constexpr uint16_t Left = 37, Up = 38, Right = 39, Down = 40, Insert = 45, Delete = 46;
inline constexpr uint16_t F1 = 112, F2 = 113, F5 = 116, F12 = 123;
} // namespace VirtualKeys

// The virtual key code of a Qt key (digits and letters are their upper-case characters);
// 0 for keys without one.
uint16_t VirtualKeyFromQt(int Key);
TShiftState ShiftStateFromQt(Qt::KeyboardModifiers Modifiers);
// ---- end of input events -------------------------------------------------------------------

class TdtpDocumentControl : public TsdBufferScrollbox, public TdtpDocumentView
{
public:
    explicit TdtpDocumentControl(TdtpDocument* Document, QWidget* Parent = nullptr);
    ~TdtpDocumentControl() override;

    TdtpDocument* Document() const { return FDocument; }

    // The view side the document calls.
    void RepaintView() override;
    void InvalidateShapeArea(TdtpShape* Shape) override;
    void UpdateScrollBounds() override;
    void SetViewCursor(int32_t Cursor) override;
    void ZoomBy(float Factor) override;
    void ZoomWidth() override;
    void ZoomPage() override;

    // Renders the current page's visible part into the back buffer and copies it out,
    // as the document's Tag allows.
    void PaintPageTo(QPainter& Canvas, const QRect& ClipRect);
    // Repaints the part of a shape given in its own millimetres.
    void InvalidateShapeRect(TdtpShape* Shape, const TFloatRect& R);

    // The failure of a CMYK proof on the current page that the view shows, empty when none;
    // the bar it is shown on, and its colour.
    const QString& ProofFailure() const { return FProofFailure; }
    QRect ProofFailureRect() const;
    static constexpr QRgb ProofFailureColor = 0xFFB00020u;

    // Shape hints: after Pause ms the shape's hint shows below the mouse for HintHidePause ms.
    virtual void ShowShapeHint(const QPoint& Pos, TdtpShape* Shape, int32_t Pause);
    void HideHint() override;
    QLabel* HintWindow() const { return FHintWindow.get(); }
    // One step of scrolling while the mouse rests near an edge of the client area.
    void HotzoneScroll();
    bool HotzoneActive() const { return FHotzoneActive; }
    bool HasHotzoneTimer() const { return FHotzoneTimer != nullptr; }
    void HotzoneScrollingChanged() override { UpdateHotzoneTimer(); }
    TPoint RulerOrigin() const override;
    // Whether drag outlines are on screen (the editing surface sets it).
    bool DragBordersDrawn() const { return FDragBordersDrawn; }
    void SetDragBordersDrawn(bool v) { FDragBordersDrawn = v; }
    // Where the cursor is, in client pixels; tests may place it.
    virtual QPoint CursorClientPos() const;
    void SetCursorOverride(const QPoint* Pos);
    // The millisecond clock of hot-zone scrolling; tests set their own.
    void SetTickSource(std::function<uint64_t()> Source) { FTickSource = std::move(Source); }

protected:
    void DoUpdateScrollPosition() override;
    void Paint(QPainter& Canvas, const QRect& ClipRect) override;
    bool DoMouseWheel(Qt::KeyboardModifiers Shift, int32_t WheelDelta, QPoint MousePos) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void HintTimerTick();
    void UpdateHotzoneTimer();

    TdtpDocument* FDocument;
    std::unique_ptr<QTimer> FHintTimer;
    std::unique_ptr<QLabel> FHintWindow;
    QPoint FHintPos;
    bool FHintShown = false;
    std::unique_ptr<QTimer> FHotzoneTimer;
    bool FHotzoneActive = false;
    uint64_t FHotzoneLastTick = 0;
    uint32_t FHotzoneDuration = 0;
    QPoint FHotzoneOldPos;
    bool FDragBordersDrawn = false;
    bool FHasCursorOverride = false;
    std::function<uint64_t()> FTickSource;
    QPoint FCursorOverride;
    bool FIsAdjusting = false;
    int32_t FPrevWidth = -1;
    bool FShownOnce = false;
    // The part of a wheel notch (120) turned so far by fine wheels and touch pads.
    int32_t FWheelRest = 0;
    QString FProofFailure;

    // ---- editing surface ----
public:
    // Hit tests on the current page: the handles of selected shapes first, then the bodies,
    // each pass from the top of the z-order.
    void GetHitTestInfoAt(const QPoint& APos, THitTestInfo& AHitInfo, TdtpShape*& AShape) const;
    void GetHitTestInfoDblClickAt(const QPoint& APos, THitTestInfo& AHitInfo,
                                  TdtpShape*& AShape) const;
    void GetHitTestInfoAtNew(const QPoint& APos, THitTestInfo& AHitInfo, TdtpShape*& AShape) const;
    // The resize cursor of a handle code, turned with the shape's angle.
    int32_t CursorForHitInfo(const TdtpShape* Shape, THitTestInfo Code) const;
    // A document point on the page's grid; at the press the grabbed handle is put on it.
    TFloatPoint SnapPoint(const TFloatPoint& P, bool Snap) const;
    // Arms the insertion of a new shape, placed by the next click or dragged out as a frame.
    void InsertShapeByClick(std::unique_ptr<TdtpShape> AShape);
    void InsertShapeByDrag(std::unique_ptr<TdtpShape> AShape);
    TdtpShape* InsertShape() const { return FInsertShape.get(); }
    TdtpInsertModeType InsertMode() const { return FInsertMode; }
    void StartEdit(TdtpShape* Shape);
    void DoEditClose(bool Accept);
    void DoDragClose(bool Accept);
    // The state with its closing steps (a drag, a band or an insertion in progress ends).
    void SetState(TdtpViewerStateType Value);
    // The document's mode and read-only switches end what is under way through SetState; an
    // armed insertion is given up as well.
    bool ChangeViewState(TdtpViewerStateType Value) override;
    THitTestInfo HitInfo() const { return FHitInfo; }
    // Removes the shape with this SessionRef after the current event (empty texts), unless it
    // is selected or edited again by then.
    void PostAutoDeleteShape(int32_t SessionRef,
                             std::function<bool(const TdtpShape&)> StillWanted) override;
    void PaintSelectionBorders(QPainter& Canvas);
    // Screen rectangle of the rubber band while one is drawn (empty otherwise).
    QRect SelectRect() const;
    // Millimetres an arrow key moves the selection (a tenth with Ctrl); 0 (the default)
    // leaves the arrows to the host's OnKeyDown.
    float NudgeStep() const { return FNudgeStep; }
    void SetNudgeStep(float v) { FNudgeStep = v; }
    // The engine cursor number last shown in the window.
    int32_t WindowsCursor() const { return FWindowsCursor; }

    // An image file dropped at MousePos (screen coordinates): a snap image on empty space, or
    // the new picture of the image shape it falls on; a missing file raises.
    void AcceptFileDrop(const QString& AFileName, const QPoint& MousePos);
    // The application's drop: a crop image in the role Names ("Frame", "BackGr", "Photo",
    // "Clipart"), placed and sized by its role, or with ReplaceImage the new picture of the
    // role's shape. Pictures load at RenderDPI x 2 / DPIqual; an unreadable file changes
    // nothing.
    void AcceptFileDropPF(const QString& AFileName, const QPoint& MousePos, const QString& Names,
                          bool ReplaceImage, float DPIqual);

    // Mouse buttons pressed and released over the page (with the button's flag, Shift and
    // Ctrl in Shift), every mouse move, and the keys the engine does not consume.
    TdtpMouseEvent OnMouseDown;
    TdtpMouseEvent OnMouseUp;
    TdtpMouseMoveEvent OnMouseMove;
    TdtpKeyEvent OnKeyDown;
    TdtpKeyEvent OnKeyUp;
    // A shape drag left the window: the selection is about to be dragged as clipboard XML.
    TNotifyEvent OnStartDrag;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    bool focusNextPrevChild(bool Next) override;
    // Drags the selection's clipboard XML to wherever the user drops it.
    virtual void StartSelectionDrag(std::unique_ptr<QMimeData> Data);

private:
    // The undo group of one gesture (a drag, a run of nudges). Close ends it on every way
    // out: release, Escape, a state change, focus loss, leaving the window, destruction.
    class TGestureUndo
    {
    public:
        explicit TGestureUndo(TdtpDocument* Doc) : FDoc(Doc) {}
        ~TGestureUndo() { Close(); }
        TGestureUndo(const TGestureUndo&) = delete;
        TGestureUndo& operator=(const TGestureUndo&) = delete;
        void Open();
        void Close();
        bool IsOpen() const { return FOpen; }
        // The shape shown at preview resolution while resized, by SessionRef.
        void SetPreviewShape(int32_t Ref) { FPreviewRef = Ref; }

    private:
        TdtpDocument* FDoc;
        bool FOpen = false;
        int32_t FPreviewRef = 0;
    };
    void ArmInsert(std::unique_ptr<TdtpShape> AShape, TdtpInsertModeType Mode);
    void FinishInsert(bool Accept);
    void PlaceInsertShape();
    void FinishSelect(bool Accept);
    void StartDrag();
    void FinishCopyDrag();
    void ApplyDragStep();
    void OpenGesture();
    QRect InsertRect() const;
    void PaintEditOverlay(QPainter& Canvas);
    // A bar across the top of the view while a CMYK proof of the page fails, so that
    // unproofed colours are never taken for a proof.
    void PaintProofFailure(QPainter& Canvas);
    bool EachSelectedAllowsMoving() const;
    void FireMouse(const TdtpMouseEvent& Event, QMouseEvent* e);
    bool GuideMoving() const;
    void ArrowKey(QKeyEvent* e, uint16_t Key);

    TGestureUndo FGesture{FDocument};
    THitTestInfo FHitInfo = htNone;
    TFloatPoint FDragPosDoc{0, 0};
    TFloatPoint FDragDeltaDoc{0, 0};
    bool FAltKeyDown = false;
    bool FCtrlDown = false;
    bool FWasDoubleClicking = false;
    std::unique_ptr<TdtpShape> FInsertShape;
    TdtpInsertModeType FInsertMode = imBySingleClick;
    float FNudgeStep = 0;
    int32_t FWindowsCursor = 0;
    // ---- end ----
};

} // namespace plakora

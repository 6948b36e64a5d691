// The window of a document: it shows the current page in the back-buffered scroll box at the
// document's zoom, keeps the scroll range and the page's place on the board, repaints shapes
// when they change and scrolls with the mouse wheel.
#pragma once

#include "sdScrollBox.h"

#include "dtpDocument.h"

#include <memory>

class QLabel;
class QTimer;

namespace plakora {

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

    // Shape hints: after Pause ms the shape's hint shows below the mouse for HintHidePause ms.
    virtual void ShowShapeHint(const QPoint& Pos, TdtpShape* Shape, int32_t Pause);
    void HideHint() override;
    QLabel* HintWindow() const { return FHintWindow.get(); }
    // One step of scrolling while the mouse rests near an edge of the client area.
    void HotzoneScroll();
    bool HotzoneActive() const { return FHotzoneActive; }
    // Whether drag outlines are on screen (the editing surface sets it).
    bool DragBordersDrawn() const { return FDragBordersDrawn; }
    void SetDragBordersDrawn(bool v) { FDragBordersDrawn = v; }
    // Where the cursor is, in client pixels; tests may place it.
    virtual QPoint CursorClientPos() const;
    void SetCursorOverride(const QPoint* Pos);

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
    QPoint FCursorOverride;
    bool FIsAdjusting = false;
    int32_t FPrevWidth = -1;
    bool FShownOnce = false;
};

} // namespace plakora

/*
 * Puts a document on screen: scrolls and zooms its current page, paints it through an off-screen
 * buffer and draws selection, drag feedback and a proof message over it. The control registers
 * itself as the document's view; zoom, window position and state live in the document, so a zoom
 * or scroll here writes them there and then refreshes rulers and viewport. The page is rendered
 * before the proof message, which depends on what that rendering found. Two timers drive the shape
 * hints and the scrolling near the client's edges.
 */
#include "engine/view/dtpDocumentControl.h"

#include "Bitmap32.h"
#include "Rounding.h"
#include "engine/edit/dtpUndoText.h"
#include "engine/effects/dtpCMYKEffect.h"
#include "engine/model/dtpPage.h"
#include "engine/model/dtpShape.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace plakora {

TdtpDocumentControl::TdtpDocumentControl(TdtpDocument* Document, QWidget* Parent)
    : TsdBufferScrollbox(Parent), FDocument(Document)
{
    setObjectName(QStringLiteral("dtpDocument"));
    setFocusPolicy(Qt::StrongFocus);
    FDocument->SetView(this);
    UpdateHotzoneTimer();
}

TdtpDocumentControl::~TdtpDocumentControl()
{
    // The timers call back into this object, so they end before the document is released.
    FHintTimer.reset();
    FHotzoneTimer.reset();
    // Another control may have registered with the document since; its registration must stay.
    if (FDocument && FDocument->View() == this) FDocument->SetView(nullptr);
}

// --- the view side of the document ---------------------------------------------------------

void TdtpDocumentControl::RepaintView()
{
    viewport()->update();
}

void TdtpDocumentControl::InvalidateShapeArea(TdtpShape* Shape)
{
    // A view that is not shown paints all of itself when it shows again; what a shape
    // covers is not worth working out before (a load adds its shapes to a hidden view).
    if (!Shape || !viewport()->isVisible() || !viewport()->updatesEnabled()) return;
    // The selection bounds take in every handle, the rotate handle on its stem above the
    // shape too, so no handle pixels stay behind after a move.
    TRect r;
    Shape->SelectionBoundsRect(r);
    // One pixel more for the outline pens, which reach past the handles' rectangles.
    viewport()->update(QRect(r.Left - 1, r.Top - 1, r.Width() + 2, r.Height() + 2));
}

void TdtpDocumentControl::InvalidateShapeRect(TdtpShape* Shape, const TFloatRect& R)
{
    if (!Shape) return;
    // A rotated shape turns the rectangle into a slanted one, so all four corners are mapped and
    // the upright box around them is repainted.
    const TFloatPoint c[4] = {
        Shape->ShapeToScreen({R.Left, R.Top}), Shape->ShapeToScreen({R.Right, R.Top}),
        Shape->ShapeToScreen({R.Right, R.Bottom}), Shape->ShapeToScreen({R.Left, R.Bottom})};
    float minX = c[0].X, maxX = c[0].X, minY = c[0].Y, maxY = c[0].Y;
    for (const auto& p : c) {
        minX = std::min(minX, p.X);
        maxX = std::max(maxX, p.X);
        minY = std::min(minY, p.Y);
        maxY = std::max(maxY, p.Y);
    }
    // Half a pixel more on each side takes in partly covered pixels: 10.3 to 20.3 becomes 10 to
    // 21.
    const int32_t l = Round(minX - 0.5), t = Round(minY - 0.5), r = Round(maxX + 0.5),
                  b = Round(maxY + 0.5);
    viewport()->update(QRect(l, t, r - l, b - t));
}

TPoint TdtpDocumentControl::RulerOrigin() const
{
    return BorderStyle() == bsSingle ? TPoint{-2, -2} : TPoint{0, 0};
}

void TdtpDocumentControl::UpdateScrollBounds()
{
    TdtpPage* page = FDocument->CurrentPage();
    if (FIsAdjusting || !page) return;
    // While the flag is set, a nested call returns at once instead of setting the bounds again
    // halfway through.
    FIsAdjusting = true;
    const float dpm = FDocument->ScreenDpm();
    if (dpm > 0 && std::isfinite(dpm)) {
        if (FDocument->ViewStyle() == vsPrintLayout) {
            const TFloatRect r = page->ParentRect(true);
            // Print layout adds 20 pixels of board, 10 on each side. A page 0.2 wide at a dpm of
            // 4000 needs 820 pixels, and its corner goes to 10 / 4000 = 0.0025, which comes to 10
            // pixels at any zoom.
            const int32_t w = Round((double(r.Right) - r.Left) * dpm + 20);
            const int32_t h = Round((double(r.Bottom) - r.Top) * dpm + 20);
            SetScrollBounds(0, 0, w, h);
            page->AdjustLeftTop(10 / dpm, 10 / dpm);
        } else {
            const TFloatRect r = page->ParentRect(false);
            SetScrollBounds(0, 0, Round((double(r.Right) - r.Left) * dpm),
                            Round((double(r.Bottom) - r.Top) * dpm));
            page->AdjustLeftTop(0, 0);
        }
    }
    FIsAdjusting = false;
    // The page's place on the board moves with the zoom: the rulers' zero follows it.
    FDocument->UpdateRulers();
    viewport()->update();
}

// SetViewCursor and the cursor table live with the editing surface.

// --- zoom ----------------------------------------------------------------------------------

void TdtpDocumentControl::ZoomBy(float Factor)
{
    const int32_t cw = ClientWidth(), ch = ClientHeight();
    const int32_t sl = ScrollLeft(), st = ScrollTop();
    const int32_t sw = ScrollWidth(), sh = ScrollHeight();
    FDocument->SetScreenDpm(FDocument->ScreenDpm() * Factor);
    double left = 0, top = 0;
    if (sl != 0 || st != 0) {
        // Keeps the point in the middle of the client in place: with client width 800, scroll
        // position 100 and factor 2 the new position is (400 + 100) * 2 - 400 = 600. A view that
        // is not scrolled at all keeps its upper left corner instead.
        left = (cw / 2.0 + sl) * Factor - cw / 2.0;
        top = (ch / 2.0 + st) * Factor - ch / 2.0;
    }
    SetScrollBounds(Round(left), Round(top), Round(double(Factor) * sw),
                    Round(double(Factor) * sh));
    viewport()->update();
    FDocument->UpdateRulers();
}

void TdtpDocumentControl::ZoomWidth()
{
    TdtpPage* page = FDocument->CurrentPage();
    if (!page) return;
    for (int pass = 0; pass < 2; ++pass) {
        ClearScrollBars();
        const int32_t before = ClientWidth();
        const double w =
            FDocument->ViewStyle() == vsPrintLayout ? page->CurbedWidth() : page->DocWidth();
        // The 22 covers the 20 pixels of board that UpdateScrollBounds adds and leaves 2 over; the
        // other view styles have no board and keep just the 2.
        const int32_t margin = FDocument->ViewStyle() == vsPrintLayout ? 22 : 2;
        if (w > 0 && before > margin) FDocument->SetScreenDpm(float((before - margin) / w));
        UpdateScrollBounds();
        // A vertical scroll bar that appeared narrows the client: fit again once.
        if (ClientWidth() >= before) break;
    }
}

void TdtpDocumentControl::ZoomPage()
{
    TdtpPage* page = FDocument->CurrentPage();
    if (!page || !(page->DocWidth() > 0) || !(page->DocHeight() > 0)) return;
    const int32_t m = FDocument->ViewStyle() == vsPrintLayout ? 23 : 1;
    for (int pass = 0; pass < 2; ++pass) {
        ClearScrollBars();
        // The tighter direction decides: in print layout a client of 1023 by 623 and a page 0.2
        // wide and 0.3 high give min(600 / 0.3, 1000 / 0.2) = 2000. A client no larger than the
        // margin gives zero or less, and the old zoom stays.
        const double s = std::min((ClientHeight() - m) / double(page->DocHeight()),
                                  (ClientWidth() - m) / double(page->DocWidth()));
        if (s > 0) FDocument->SetScreenDpm(float(s));
        UpdateScrollBounds();
    }
    // The percentage is relative to a page that fills the client's width: the fit above gives 0.2
    // * 2000 / 1000 * 100 = 40.
    if (ClientWidth() > m)
        FDocument->SetZoomPercentValue(page->DocWidth() * FDocument->ScreenDpm() /
                                       float(ClientWidth() - m) * 100);
}

// --- scrolling and painting ----------------------------------------------------------------

void TdtpDocumentControl::DoUpdateScrollPosition()
{
    const float dpm = FDocument->ScreenDpm();
    if (dpm > 0) {
        // Scroll pixels become document units: 400 at a dpm of 4000 is 0.1. This comes before the
        // rulers and the event, so both find the new position.
        FDocument->SetWindowLeft(ScrollLeft() / dpm);
        FDocument->SetWindowTop(ScrollTop() / dpm);
    }
    FDocument->UpdateRulers();
    viewport()->update();
    TsdBufferScrollbox::DoUpdateScrollPosition();
    Fire(FDocument->OnUpdateScrollPosition, FDocument);
}

void TdtpDocumentControl::Paint(QPainter& Canvas, const QRect& ClipRect)
{
    if (FDocument->Tag() == DocumentTags::NoPaint || FDocument->IsPrinting() ||
        FDocument->IsLoading())
        return;
    PaintPageTo(Canvas, ClipRect);
    // Over the page: the selection's handles, then the feedback of a drag, band or insertion.
    PaintSelectionBorders(Canvas);
    PaintEditOverlay(Canvas);
    PaintProofFailure(Canvas);
}

QRect TdtpDocumentControl::ProofFailureRect() const
{
    return {0, 0, viewport()->width(), viewport()->fontMetrics().height() + 8};
}

void TdtpDocumentControl::PaintProofFailure(QPainter& Canvas)
{
    // The proofs run while the page is painted, so their state is known here.
    const TdtpPage* page = FDocument->CurrentPage();
    const QString failure = page ? CmykProofFailure(*page) : QString();
    // Only a changed message asks for another paint; asking every time would make each paint cause
    // the next. When the failure is gone, the same update clears the old bar.
    if (failure != FProofFailure) {
        FProofFailure = failure;
        // The bar may lie outside the area painted now.
        viewport()->update(ProofFailureRect());
    }
    if (FProofFailure.isEmpty()) return;
    const QRect bar = ProofFailureRect();
    Canvas.save();
    Canvas.setClipRect(bar, Qt::IntersectClip);
    Canvas.fillRect(bar, QColor::fromRgb(ProofFailureColor));
    Canvas.setPen(Qt::white);
    const QRect text = bar.adjusted(6, 0, -6, 0);
    Canvas.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                    Canvas.fontMetrics().elidedText(FProofFailure, Qt::ElideRight, text.width()));
    Canvas.restore();
}

void TdtpDocumentControl::PaintPageTo(QPainter& Canvas, const QRect& ClipRect)
{
    const QRect c = ClipRect.intersected(viewport()->rect());
    if (c.isEmpty()) return;
    const TColor32 back = Color32(TColor(FDocument->Color()), 255);
    TdtpPage* page = FDocument->CurrentPage();
    if (!page) {
        Canvas.fillRect(c, QColor::fromRgb(back));
        return;
    }
    const float dpm = FDocument->ScreenDpm();
    if (!(dpm > 0) || !std::isfinite(dpm)) {
        Canvas.fillRect(c, QColor::fromRgb(back));
        return;
    }
    TDeviceContext ctx;
    ctx.DeviceType = dtScreen;
    ctx.ActualDpm = dpm;
    ctx.CacheDpm = FDocument->RenderDpm();
    ctx.Quality = TdtpStretchFilter(FDocument->Quality());
    ctx.Background = Color32(TColor(page->PageColor()), 255);
    TBitmap32& buffer = Buffer();
    // The tags split a paint in two: RenderToBufferOnly fills the buffer and keeps it, and a later
    // CopyBufferOnly puts it on the canvas and empties it. The second needs the same clip as the
    // first, because the buffer's corner lands on the clip's corner. With neither tag one call
    // does both.
    if (FDocument->Tag() != DocumentTags::CopyBufferOnly) {
        buffer.SetSize(c.width(), c.height(), back);
        const TFloatPoint a = FDocument->ScreenToDoc({c.left(), c.top()});
        // Left plus width is the exclusive edge that matches the buffer's size; QRect::right() is
        // one less.
        const TFloatPoint b = FDocument->ScreenToDoc({c.left() + c.width(), c.top() + c.height()});
        page->PaintShapeTo(buffer, {a.X, a.Y, b.X, b.Y}, ctx, false);
    }
    if (FDocument->Tag() != DocumentTags::RenderToBufferOnly)
        CopyBufferTo(Canvas, c.left(), c.top());
    if (FDocument->Tag() != DocumentTags::RenderToBufferOnly) buffer.SetSize(0, 0);
    // A page is on screen again: the application-start cursor of its load has done its work.
    if (FWindowsCursor == EngineCursors::crAppStart)
        FDocument->SetWindowsCursor(FDocument->Cursor());
}

bool TdtpDocumentControl::DoMouseWheel(Qt::KeyboardModifiers Shift, int32_t WheelDelta,
                                       QPoint MousePos)
{
    if (TsdBufferScrollbox::DoMouseWheel(Shift, WheelDelta, MousePos)) return true;
    // One notch of a wheel is 120. Fine wheels and touch pads send parts of a notch: they are
    // added up, and each whole notch counts once; a turn the other way starts afresh. Events
    // without any turn (the start and end of a touch-pad gesture) do nothing.
    if (WheelDelta == 0) return true;
    if ((FWheelRest > 0) != (WheelDelta > 0)) FWheelRest = 0;
    // The cap of 100 notches per event bounds the scroll loop below.
    FWheelRest += std::clamp(WheelDelta, -120 * 100, 120 * 100);
    const int32_t notches = std::abs(FWheelRest) / 120;
    if (notches == 0) return true;
    const bool away = FWheelRest > 0; // turned away from the user
    // The part of a notch that is left keeps its sign: 300 counts as two notches and leaves 60,
    // -300 leaves -60.
    FWheelRest -= (away ? 120 : -120) * notches;
    for (int32_t notch = 0; notch < notches; ++notch) {
        // Ctrl with the wheel zooms in and out, as in other layout programs.
        if (Shift & Qt::ControlModifier) {
            if (away)
                FDocument->ZoomIn();
            else
                FDocument->ZoomOut();
            continue;
        }
        // Each notch scrolls n times, by n, n - 1, ... 1 pixels, where n is the system's
        // lines per notch; with Shift sideways.
        const int32_t n = std::max(1, QApplication::wheelScrollLines());
        for (int32_t k = 0; k < n; ++k) {
            // With n = 3, turning away scrolls by -3, -2, -1 and turning back by 1, 2, 3, so a
            // notch covers six pixels either way.
            const int32_t amount = away ? -(n - k) : k + 1;
            if (Shift & Qt::ShiftModifier)
                ScrollBy(amount, 0);
            else
                ScrollBy(0, amount);
        }
    }
    return true;
}

void TdtpDocumentControl::resizeEvent(QResizeEvent* e)
{
    // A change of height alone does not refit, and neither does a zoom other than 100 percent. The
    // width is stored before the refit, so a resize event of the same width that arises from it
    // does not refit again.
    if (width() != FPrevWidth) {
        FPrevWidth = width();
        if (FDocument->AutoWidth() && FDocument->ZoomPercent() == 100 && FShownOnce)
            FDocument->SetZoomPercent(100);
    }
    TsdBufferScrollbox::resizeEvent(e);
}

void TdtpDocumentControl::showEvent(QShowEvent* e)
{
    TsdBufferScrollbox::showEvent(e);
    // The first fit to the width waits for the first show; later shows keep the zoom. Undo is off
    // around the fit, so opening a document leaves no undo step.
    if (FShownOnce) return;
    FShownOnce = true;
    FDocument->DisableUndo();
    FDocument->ZoomWidth();
    FDocument->EnableUndo();
    FDocument->DoPageChanged(FDocument->CurrentPage());
}

// --- shape hints ---------------------------------------------------------------------------

void TdtpDocumentControl::ShowShapeHint(const QPoint& Pos, TdtpShape* Shape, int32_t Pause)
{
    // A new request ends the one before. One repeating timer then serves two waits: its first
    // tick, after Pause, shows the label, and its second, after the document's hide pause, takes
    // it away.
    HideHint();
    if (!Shape || !Shape->ShowHint() || Shape->Hint().isEmpty()) return;
    FDocument->SetHintShape(Shape);
    FHintPos = Pos;
    FHintShown = false;
    FHintTimer = std::make_unique<QTimer>();
    FHintTimer->setSingleShot(false);
    FHintTimer->setInterval(std::max(0, Pause));
    QObject::connect(FHintTimer.get(), &QTimer::timeout, [this] { HintTimerTick(); });
    FHintTimer->start();
}

void TdtpDocumentControl::HintTimerTick()
{
    TdtpShape* shape = FDocument->HintShape();
    if (FHintShown || !shape) {
        HideHint();
        return;
    }
    FHintWindow = std::make_unique<QLabel>(this, Qt::ToolTip);
    FHintWindow->setText(shape->Hint());
    FHintWindow->setStyleSheet(QStringLiteral("QLabel { background: #FFFFE0; color: black; "
                                              "border: 1px solid black; padding: 2px; }"));
    FHintWindow->setWordWrap(true);
    const QScreen* screen = this->screen();
    const int maxWidth = screen ? screen->geometry().width() / 2 : 800;
    FHintWindow->setMaximumWidth(maxWidth);
    FHintWindow->adjustSize();
    FHintWindow->move(viewport()->mapToGlobal(QPoint(FHintPos.x(), FHintPos.y() + 24)));
    FHintWindow->show();
    FHintShown = true;
    FHintTimer->setInterval(std::max(0, FDocument->HintHidePause()));
}

void TdtpDocumentControl::HideHint()
{
    if (FHintTimer) FHintTimer->stop();
    FHintTimer.reset();
    FHintWindow.reset();
    FHintShown = false;
}

// --- hot-zone scrolling --------------------------------------------------------------------

QPoint TdtpDocumentControl::CursorClientPos() const
{
    if (FHasCursorOverride) return FCursorOverride;
    return viewport()->mapFromGlobal(QCursor::pos());
}

void TdtpDocumentControl::SetCursorOverride(const QPoint* Pos)
{
    FHasCursorOverride = Pos != nullptr;
    if (Pos) FCursorOverride = *Pos;
}

void TdtpDocumentControl::UpdateHotzoneTimer()
{
    if (FDocument->HotzoneScrolling() == hzsNoScroll) {
        FHotzoneTimer.reset();
        return;
    }
    if (FHotzoneTimer) return;
    FHotzoneActive = false;
    FHotzoneTimer = std::make_unique<QTimer>();
    FHotzoneTimer->setInterval(50);
    QObject::connect(FHotzoneTimer.get(), &QTimer::timeout, [this] {
        // The timer only carries scrolling on. The first step has to come from a direct call of
        // HotzoneScroll, which sets FHotzoneActive once it finds the mouse slow enough and inside
        // a zone.
        if (FHotzoneActive) HotzoneScroll();
    });
    FHotzoneTimer->start();
}

void TdtpDocumentControl::HotzoneScroll()
{
    const TdtpViewerStateType state = FDocument->State();
    if (state == vsInsert || state == vsEdit) return;
    static QElapsedTimer clock;
    if (!clock.isValid()) clock.start();
    const uint64_t now = FTickSource ? FTickSource() : uint64_t(clock.elapsed()) + 1000;
    // At least 1 keeps the speed division valid; at most 200 keeps a long gap between calls from
    // becoming a huge step.
    const int64_t dt = std::clamp<int64_t>(int64_t(now - FHotzoneLastTick), 1, 200);
    FHotzoneLastTick = now;
    const QPoint p = CursorClientPos();
    const QPoint d = p - FHotzoneOldPos;
    const double speed = std::sqrt(double(d.x()) * d.x() + double(d.y()) * d.y()) / dt * 1000;
    FHotzoneOldPos = p;
    // Speed is in pixels per second: 1 pixel in 50 ms is 20 and may start the scrolling, 3 pixels
    // are 60 and do not, so a mouse just passing through sets nothing off. Once scrolling runs,
    // the speed no longer matters.
    if (!FHotzoneActive && speed > 30) return;
    const int32_t cw = ClientWidth(), ch = ClientHeight();
    if (p.x() < 0 || p.y() < 0 || p.x() >= cw || p.y() >= ch) {
        FHotzoneActive = false;
        return;
    }
    auto factor = [](int32_t pos, int32_t size) {
        // Each zone takes 7 percent of the size, and the factor grows from 0 at its inner edge
        // towards -1 or 1 at the border. For size 1000 the zone is 70, so position 35 gives -0.5
        // and 965 gives 0.5.
        const double zone = size * 0.07;
        if (zone <= 0) return 0.0;
        if (pos < zone) return pos / zone - 1;
        if (size - pos < zone) return 1 - (size - pos) / zone;
        return 0.0;
    };
    double fx = factor(p.x(), cw), fy = factor(p.y(), ch);
    if (fx == 0 && fy == 0) {
        FHotzoneActive = false;
        return;
    }
    FHotzoneDuration = FHotzoneActive ? FHotzoneDuration + uint32_t(dt) : 10;
    const double limit = FHotzoneDuration / 700.0; // the speed builds up over 700 ms
    const double sx = fx < 0 ? -1 : 1, sy = fy < 0 ? -1 : 1;
    // Squaring keeps the scrolling gentle near the inner edge, where half way in counts as a
    // quarter; the sign lost in the square is put back.
    fx = sx * std::min(fx * fx, limit);
    fy = sy * std::min(fy * fy, limit);
    // With dt 50, a factor of 0.25 gives a step of 25 pixels and a full factor gives 100.
    const int32_t stepX = Round(dt * fx * 2), stepY = Round(dt * fy * 2);
    // With drag borders on screen the view scrolls without asking for the mode and repaints at
    // once instead of waiting for the event loop; otherwise only hzsAlways scrolls.
    if (FDragBordersDrawn) {
        ScrollBy(stepX, stepY);
        viewport()->repaint();
    } else if (FDocument->HotzoneScrolling() == hzsAlways) {
        ScrollBy(stepX, stepY);
    }
    FHotzoneActive = true;
}

} // namespace plakora

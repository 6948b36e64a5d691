#include "engine/view/sdScrollBox.h"

#include "platform/core/Rounding.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace plakora {

namespace {

int32_t Saturate32(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

QColor ToQColor(TColor c)
{
    const TColor rgb = ColorToRGB(c);
    return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

// Counts nested changes of the bars made by the box itself, so that their signals are not
// taken for user actions.
class TBarGuard
{
public:
    explicit TBarGuard(int& count) : FCount(count) { ++FCount; }
    ~TBarGuard() { --FCount; }
    TBarGuard(const TBarGuard&) = delete;
    TBarGuard& operator=(const TBarGuard&) = delete;

private:
    int& FCount;
};

} // namespace

TsdVirtualScrollBox::TsdVirtualScrollBox(QWidget* parent) : QAbstractScrollArea(parent)
{
    SetBorderStyle(bsSingle);
    resize(150, 250);
    // The client area is painted completely by Paint and the derived control: no background
    // erase, and a resize repaints only what becomes visible.
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAttribute(Qt::WA_StaticContents);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    for (const Qt::Orientation o : {Qt::Horizontal, Qt::Vertical}) {
        QScrollBar* bar = o == Qt::Horizontal ? horizontalScrollBar() : verticalScrollBar();
        bar->setRange(0, 0);
        bar->setTracking(FTracking);
        bar->installEventFilter(this);
        connect(bar, &QScrollBar::actionTriggered, this, [this, o](int a) { BarAction(o, a); });
        connect(bar, &QScrollBar::sliderReleased, this, [this, o] { BarReleased(o); });
        connect(bar, &QScrollBar::valueChanged, this, [this, o](int v) { BarValueChanged(o, v); });
    }
}

TsdVirtualScrollBox::~TsdVirtualScrollBox() = default;

QSize TsdVirtualScrollBox::ClientSize() const
{
    if (isVisible()) return viewport()->size();
    // The viewport of a control that is not shown is laid out only when it is shown; until
    // then its size is worked out the same way, so that a document that is never shown still
    // clamps and sizes its bars for its own size.
    QSize size = contentsRect().size();
    if (verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn)
        size.rwidth() -= verticalScrollBar()->sizeHint().width();
    if (horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn)
        size.rheight() -= horizontalScrollBar()->sizeHint().height();
    return size.expandedTo(QSize(0, 0));
}

int32_t TsdVirtualScrollBox::ClientWidth() const
{
    return ClientSize().width();
}
int32_t TsdVirtualScrollBox::ClientHeight() const
{
    return ClientSize().height();
}

void TsdVirtualScrollBox::SetAutoScroll(bool v)
{
    if (v == FAutoScroll) return;
    FAutoScroll = v;
    if (v) {
        UpdateScrollBars();
    } else {
        ClearScrollBars();
        FScrollLeft = 0;
        FScrollTop = 0;
    }
}

void TsdVirtualScrollBox::SetBorderStyle(TBorderStyle v)
{
    FBorderStyle = v;
    if (v == bsSingle) {
        // A sunken client edge of two pixels.
        setFrameStyle(QFrame::Panel | QFrame::Sunken);
        setLineWidth(2);
    } else {
        setFrameStyle(QFrame::NoFrame);
    }
}

void TsdVirtualScrollBox::SetBoxPlacement(TsdBoxPlacement v)
{
    FBoxPlacement = v;
    UpdateScrollBars();
}

void TsdVirtualScrollBox::SetTracking(bool v)
{
    FTracking = v;
    horizontalScrollBar()->setTracking(v);
    verticalScrollBar()->setTracking(v);
}

void TsdVirtualScrollBox::SetColor(TColor v)
{
    if (v == FColor) return;
    FColor = v;
    viewport()->update();
}

void TsdVirtualScrollBox::DoUpdateScrollPosition()
{
    Fire(OnUpdateScrollPosition, this);
}

int32_t TsdVirtualScrollBox::ClampScrollPos(TsdBoxPlacement Placement, int64_t Pos, int64_t BoxSize,
                                            int64_t ClientSize)
{
    int64_t d = 0;
    if (Placement == bpCenter && BoxSize != 0) d = std::max<int64_t>(0, ClientSize - BoxSize);
    Pos = std::min(Pos, BoxSize - ClientSize);
    Pos = std::max(Pos, -(d / 2));
    return Saturate32(Pos);
}

void TsdVirtualScrollBox::ScrollBy(int32_t DeltaX, int32_t DeltaY)
{
    const int32_t l = ClampScrollPos(int64_t(FScrollLeft) + DeltaX, FScrollWidth, ClientWidth());
    const int32_t t = ClampScrollPos(int64_t(FScrollTop) + DeltaY, FScrollHeight, ClientHeight());
    if (l == FScrollLeft && t == FScrollTop) return;
    const int64_t dx = int64_t(FScrollLeft) - l;
    const int64_t dy = int64_t(FScrollTop) - t;
    FScrollLeft = l;
    FScrollTop = t;
    DoUpdateScrollPosition();
    ScrollContent(dx, dy);
    SetThumb(horizontalScrollBar(), Round(double(FScrollLeft) * FScrollScale));
    SetThumb(verticalScrollBar(), Round(double(FScrollTop) * FScrollScale));
}

void TsdVirtualScrollBox::SetScrollBounds(int32_t ALeft, int32_t ATop, int32_t AWidth,
                                          int32_t AHeight)
{
    if (ALeft == FScrollLeft && ATop == FScrollTop && AWidth == FScrollWidth &&
        AHeight == FScrollHeight)
        return;
    if (ALeft != FScrollLeft || ATop != FScrollTop) {
        FScrollLeft = ALeft;
        FScrollTop = ATop;
        DoUpdateScrollPosition();
    }
    FScrollWidth = AWidth;
    FScrollHeight = AHeight;
    UpdateScrollBars();
    // The bands around the box move with it.
    viewport()->update();
}

bool TsdVirtualScrollBox::ClientToBox(int32_t X, int32_t Y, int32_t& BoxX, int32_t& BoxY) const
{
    BoxX = 0;
    BoxY = 0;
    if (FScrollWidth <= 0 || FScrollHeight <= 0) return false;
    const int64_t bx = int64_t(X) + FScrollLeft;
    const int64_t by = int64_t(Y) + FScrollTop;
    BoxX = Saturate32(bx);
    BoxY = Saturate32(by);
    return bx >= 0 && bx < FScrollWidth && by >= 0 && by < FScrollHeight;
}

void TsdVirtualScrollBox::DoDebugOut(QObject* Sender, TsdWarnStyle WarnStyle,
                                     const QString& AMessage)
{
    Fire(OnDebugOut, Sender, WarnStyle, AMessage);
}

void TsdVirtualScrollBox::ClearScrollBars()
{
    // Hiding the bars enlarges the client area; that resize must not bring them back before
    // the owner has set new bounds.
    const bool wasClearing = FClearing;
    FClearing = true;
    TBarGuard guard(FSettingBars);
    for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()}) {
        bar->setRange(0, 0);
        bar->setPageStep(0);
    }
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FClearing = wasClearing;
}

void TsdVirtualScrollBox::UpdateScrollBars()
{
    if (FInUpdate) {
        // Showing or hiding a bar resized the client area: run again with the new size.
        FUpdateAgain = true;
        return;
    }
    FInUpdate = true;
    // A bar that appears can make the other one necessary; a few passes settle every case,
    // and the limit ends a box that fits only without bars flipping them on and off.
    for (int pass = 0; pass < 4; ++pass) {
        FUpdateAgain = false;
        const QSize before = ClientSize();
        UpdateScrollBarsPass();
        if (!FUpdateAgain && ClientSize() == before) break;
    }
    FInUpdate = false;
}

void TsdVirtualScrollBox::UpdateScrollBarsPass()
{
    const int32_t m = std::max(FScrollWidth, FScrollHeight);
    FScrollScale = m <= MaxScrollBarRange ? 1.0f : float(MaxScrollBarRange) / float(m);

    const int32_t l = ClampScrollPos(FScrollLeft, FScrollWidth, ClientWidth());
    const int32_t t = ClampScrollPos(FScrollTop, FScrollHeight, ClientHeight());
    if (l != FScrollLeft || t != FScrollTop) {
        FScrollLeft = l;
        FScrollTop = t;
        DoUpdateScrollPosition();
        viewport()->update();
    }
    if (!FAutoScroll) return;
    const double s = FScrollScale;
    SetBar(horizontalScrollBar(), Round(FScrollWidth * s), Round(ClientWidth() * s),
           Round(FScrollLeft * s));
    SetBar(verticalScrollBar(), Round(FScrollHeight * s), Round(ClientHeight() * s),
           Round(FScrollTop * s));
}

void TsdVirtualScrollBox::SetBar(QScrollBar* bar, int32_t range, int32_t page, int32_t pos)
{
    TBarGuard guard(FSettingBars);
    // The bar's range is given as the whole box with the client as its page; Qt counts the
    // thumb's positions instead, which end one page before the end of the box.
    const int32_t maximum = Saturate32(std::max<int64_t>(0, int64_t(range) - page));
    bar->setRange(0, maximum);
    bar->setPageStep(std::max(0, page));
    bar->setSingleStep(std::max(1, Round(double(FIncrement) * FScrollScale)));
    bar->setValue(pos);
    // A bar is shown exactly while the box is larger than the client along it. Setting the
    // policy lays out the scroll area at once (so the client size is known right away).
    const Qt::ScrollBarPolicy policy = maximum > 0 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    if (bar == horizontalScrollBar()) {
        if (horizontalScrollBarPolicy() != policy) setHorizontalScrollBarPolicy(policy);
    } else {
        if (verticalScrollBarPolicy() != policy) setVerticalScrollBarPolicy(policy);
    }
}

void TsdVirtualScrollBox::SetThumb(QScrollBar* bar, int32_t pos)
{
    if (bar->value() == pos) return;
    TBarGuard guard(FSettingBars);
    bar->setValue(pos);
}

void TsdVirtualScrollBox::ScrollContent(int64_t dx, int64_t dy)
{
    if (dx == 0 && dy == 0) return;
    QWidget* vp = viewport();
    if (std::abs(dx) >= vp->width() || std::abs(dy) >= vp->height()) {
        vp->update();
        return;
    }
    vp->scroll(static_cast<int>(dx), static_cast<int>(dy));
}

void TsdVirtualScrollBox::HandleScrollMessage(Qt::Orientation Bar, TScrollCode Code, int32_t Pos)
{
    if (!FAutoScroll) return;
    const bool horizontal = Bar == Qt::Horizontal;
    const double p = horizontal ? FScrollLeft : FScrollTop;
    const double c = horizontal ? ClientWidth() : ClientHeight();
    const double b = horizontal ? FScrollWidth : FScrollHeight;
    double v = 0;
    switch (Code) {
    case scLineUp:
        v = p - FIncrement;
        break;
    case scLineDown:
        v = p + FIncrement;
        break;
    case scPageUp:
        v = p - c;
        break;
    case scPageDown:
        v = p + c;
        break;
    case scPosition:
        v = Pos / double(FScrollScale);
        break;
    case scTrack:
        if (!FTracking) return;
        v = Pos / double(FScrollScale);
        break;
    case scTop:
        v = 0;
        break;
    case scBottom:
        v = b - c;
        break;
    case scEndScroll:
    default:
        return;
    }
    ApplyScrollPos(Bar, v);
}

void TsdVirtualScrollBox::ApplyScrollPos(Qt::Orientation Bar, double V)
{
    const bool horizontal = Bar == Qt::Horizontal;
    int32_t& p = horizontal ? FScrollLeft : FScrollTop;
    const int64_t c = horizontal ? ClientWidth() : ClientHeight();
    const int64_t b = horizontal ? FScrollWidth : FScrollHeight;
    const double requested = V;
    V = std::clamp(V, 0.0, double(std::max<int64_t>(0, b - c)));
    const int32_t delta = Round(V - p);
    if (delta == 0) return;
    p = Round(V);
    DoUpdateScrollPosition();
    if (horizontal)
        ScrollContent(-int64_t(delta), 0);
    else
        ScrollContent(0, -int64_t(delta));
    SetThumb(horizontal ? horizontalScrollBar() : verticalScrollBar(),
             Round(requested * FScrollScale));
}

void TsdVirtualScrollBox::BarAction(Qt::Orientation orientation, int action)
{
    QScrollBar* bar = orientation == Qt::Horizontal ? horizontalScrollBar() : verticalScrollBar();
    // A bar without range is hidden: the box fits along it and there is nothing to scroll.
    if (bar->maximum() <= bar->minimum()) return;
    TScrollCode code;
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
        code = scLineUp;
        break;
    case QAbstractSlider::SliderSingleStepAdd:
        code = scLineDown;
        break;
    case QAbstractSlider::SliderPageStepSub:
        code = scPageUp;
        break;
    case QAbstractSlider::SliderPageStepAdd:
        code = scPageDown;
        break;
    case QAbstractSlider::SliderToMinimum:
        code = scTop;
        break;
    case QAbstractSlider::SliderToMaximum:
        code = scBottom;
        break;
    case QAbstractSlider::SliderMove:
        if (bar->isSliderDown()) {
            HandleScrollMessage(orientation, scTrack, bar->sliderPosition());
        } else {
            // The thumb was released where the position did not change: it goes back.
            TBarGuard guard(FSettingBars);
            bar->setSliderPosition(bar->value());
        }
        return;
    default:
        return;
    }
    {
        // Qt has already moved the thumb by its own step; where it goes is decided here.
        TBarGuard guard(FSettingBars);
        bar->setSliderPosition(bar->value());
    }
    HandleScrollMessage(orientation, code, 0);
}

void TsdVirtualScrollBox::BarReleased(Qt::Orientation orientation)
{
    QScrollBar* bar = orientation == Qt::Horizontal ? horizontalScrollBar() : verticalScrollBar();
    // A bar without range is hidden: the box fits along it and there is nothing to scroll.
    if (bar->maximum() <= bar->minimum()) return;
    HandleScrollMessage(orientation, scPosition, bar->sliderPosition());
}

void TsdVirtualScrollBox::BarValueChanged(Qt::Orientation orientation, int value)
{
    if (FSettingBars > 0) return;
    QScrollBar* bar = orientation == Qt::Horizontal ? horizontalScrollBar() : verticalScrollBar();
    // While the thumb is dragged the drag itself scrolls; any other change of the value
    // (a click into the bar's menu, a program setting it) counts as the thumb put there.
    if (bar->isSliderDown() || bar->maximum() <= bar->minimum()) return;
    HandleScrollMessage(orientation, scPosition, value);
}

bool TsdVirtualScrollBox::DoMouseWheel(Qt::KeyboardModifiers Shift, int32_t WheelDelta,
                                       QPoint MousePos)
{
    bool handled = false;
    Fire(OnMouseWheel, this, Shift, WheelDelta, MousePos, handled);
    return handled;
}

void TsdVirtualScrollBox::HandleWheel(QWheelEvent* e)
{
    const QPoint angle = e->angleDelta();
    const int32_t delta = angle.y() != 0 ? angle.y() : angle.x();
    const QPoint global = e->globalPosition().toPoint();
    const bool handled = DoMouseWheel(e->modifiers(), delta, viewport()->mapFromGlobal(global));
    e->accept();
    if (handled) return;
    // Unhandled: up the parent chain until a widget accepts it. Done here because Qt passes
    // only spontaneous wheel events on, and a wheel must never reach the control twice.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        QWheelEvent up(QPointF(w->mapFromGlobal(global)), e->globalPosition(), e->pixelDelta(),
                       e->angleDelta(), e->buttons(), e->modifiers(), e->phase(), e->inverted(),
                       e->source(), e->pointingDevice());
        up.setTimestamp(e->timestamp());
        up.setAccepted(false);
        QApplication::sendEvent(w, &up);
        if (up.isAccepted() || w->isWindow() || w->testAttribute(Qt::WA_NoMousePropagation)) break;
    }
}

bool TsdVirtualScrollBox::event(QEvent* e)
{
    if (e->type() == QEvent::Wheel) {
        // Over the border or the corner between the bars.
        HandleWheel(static_cast<QWheelEvent*>(e));
        return true;
    }
    return QAbstractScrollArea::event(e);
}

bool TsdVirtualScrollBox::viewportEvent(QEvent* e)
{
    if (e->type() == QEvent::Wheel) {
        HandleWheel(static_cast<QWheelEvent*>(e));
        return true;
    }
    return QAbstractScrollArea::viewportEvent(e);
}

bool TsdVirtualScrollBox::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::Wheel && (o == horizontalScrollBar() || o == verticalScrollBar())) {
        // The bars do not scroll by the wheel themselves: the control handles it.
        HandleWheel(static_cast<QWheelEvent*>(e));
        return true;
    }
    return QAbstractScrollArea::eventFilter(o, e);
}

void TsdVirtualScrollBox::paintEvent(QPaintEvent* e)
{
    QPainter canvas(viewport());
    canvas.setClipRegion(e->region());
    Paint(canvas, e->rect());
}

void TsdVirtualScrollBox::Paint(QPainter& Canvas, const QRect& ClipRect)
{
    Fire(OnPaint, this, Canvas);

    // The box at (-ScrollLeft, -ScrollTop); the client area around it gets the colour.
    const int64_t cw = ClientWidth();
    const int64_t ch = ClientHeight();
    const int64_t left = -int64_t(FScrollLeft);
    const int64_t top = -int64_t(FScrollTop);
    const int64_t right = left + FScrollWidth;
    const int64_t bottom = top + FScrollHeight;
    const QColor color = ToQColor(FColor);
    const auto band = [&](int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
        x1 = std::clamp<int64_t>(x1, 0, cw);
        x2 = std::clamp<int64_t>(x2, 0, cw);
        y1 = std::clamp<int64_t>(y1, 0, ch);
        y2 = std::clamp<int64_t>(y2, 0, ch);
        if (x2 <= x1 || y2 <= y1) return;
        const QRect r(int(x1), int(y1), int(x2 - x1), int(y2 - y1));
        if (!r.intersects(ClipRect)) return;
        Canvas.fillRect(r, color);
    };
    band(0, 0, cw, top);          // above the box, full width
    band(0, top, left, bottom);   // left of the box
    band(right, top, cw, bottom); // right of the box
    band(0, bottom, cw, ch);      // below the box, full width
}

void TsdVirtualScrollBox::resizeEvent(QResizeEvent* e)
{
    if (!FClearing) UpdateScrollBars();
    QAbstractScrollArea::resizeEvent(e);
}

void TsdVirtualScrollBox::keyPressEvent(QKeyEvent* e)
{
    // Keys do not scroll the box; the derived control handles them.
    e->ignore();
}

void TsdVirtualScrollBox::scrollContentsBy(int, int)
{
    // The content is moved where the position changes (ScrollContent), not here.
}

TsdBufferScrollbox::TsdBufferScrollbox(QWidget* parent) : TsdVirtualScrollBox(parent)
{
    FBuffer.SetCombineMode(cmMerge);
    FBuffer.SetDrawMode(dmBlend);
}

TsdBufferScrollbox::~TsdBufferScrollbox() = default;

void TsdBufferScrollbox::CopyBufferTo(QPainter& Canvas, int32_t X, int32_t Y) const
{
    if (FBuffer.Empty()) return;
    // The view holds straight alpha (Format_ARGB32); the painter converts while it blends.
    const QImage view = FBuffer.ImageView();
    const QPainter::CompositionMode mode = Canvas.compositionMode();
    Canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
    Canvas.drawImage(QPoint(X, Y), view);
    Canvas.setCompositionMode(mode);
}

} // namespace plakora

/*
 * Provides the full-desktop window for picking a pixel, and the cursor it shows. Showing it
 * modally runs a nested event loop until the window closes; input goes to the caller's handlers
 * where set, or else to the built-in selection. That selection stores the colour, closes the
 * window and raises the change callback, and the close event ends the loop. One process-wide
 * pointer names the form being shown.
 */
#include "ScreenWin.h"

#include "ScreenCapture.h"

#include "platform/core/NamedText.h"

#include <QBitmap>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScreen>

namespace plakora {

namespace {

TScreenForm*& ActiveForm()
{
    static TScreenForm* form = nullptr;
    return form;
}

} // namespace

QCursor PickerCursor()
{
    // A pipette lying from the top right down to its tip at 8, 23: a bulb, a collar and a
    // glass tube, black outline on white, the rest transparent.
    QPixmap pix(32, 32);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    QPainterPath tube;
    tube.moveTo(8, 23);
    tube.lineTo(10, 17);
    tube.lineTo(19, 8);
    tube.lineTo(23, 12);
    tube.lineTo(14, 21);
    tube.closeSubpath();
    p.drawPath(tube);
    p.setBrush(Qt::black);
    p.drawRect(18, 9, 5, 2);
    p.drawEllipse(QPoint(24, 7), 4, 4);
    p.end();
    // The hot spot has to match the tube's first point, 8, 23, or the pixel read would not be the
    // one under the tip.
    return QCursor(pix, 8, 23);
}

TScreenForm::TScreenForm(QWidget* Parent)
    : QWidget(Parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("ScreenForm"));
    setWindowTitle(
        NamedText(QStringLiteral("strPickColorTitle"), QStringLiteral("Pick a color..."), {}));
    // The background is never erased: the paint handler draws the whole desktop.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // Without tracking, moves arrive only while a button is held, and the colour would not follow
    // a hovering pointer.
    setMouseTracking(true);
    setCursor(PickerCursor());
    FHintFormat = QStringLiteral("RGB(%r, %g, %b)\rHex: %h");
}

TScreenForm::~TScreenForm()
{
    if (ActiveForm() == this) ActiveForm() = nullptr;
    if (FLoop) FLoop->quit();
}

TScreenForm* TScreenForm::Active()
{
    return ActiveForm();
}

TColor TScreenForm::LivePixel(QPoint Global) const
{
    if (PixelSource) return PixelSource(Global);
    QScreen* screen = QGuiApplication::screenAt(Global);
    if (!screen) return clNone;
    // The offset is relative to the screen found: on a screen starting at x 1920, desktop x 2000
    // is read at 80.
    const QImage one =
        screen->grabWindow(0, Global.x() - screen->geometry().x(),
                           Global.y() - screen->geometry().y(), 1, 1)
            .toImage();
    if (one.isNull()) return clNone;
    const QRgb c = one.pixel(0, 0);
    return TColor(uint32_t(qRed(c)) | uint32_t(qGreen(c)) << 8 | uint32_t(qBlue(c)) << 16);
}

void TScreenForm::CoverDesktop()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    setGeometry(screen ? screen->virtualGeometry() : QRect(0, 0, 640, 480));
}

void TScreenForm::ShowModal()
{
    CoverDesktop();
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    activateWindow();
    grabKeyboard();
    QEventLoop loop;
    FLoop = &loop;
    ActiveForm() = this;
    // A close during show() comes before FLoop is set and quits nothing; entering the loop then
    // would wait for a close that has already happened.
    if (isVisible()) loop.exec();
    // The loop is a local, so the pointer to it is cleared before it goes out of scope.
    FLoop = nullptr;
    if (ActiveForm() == this) ActiveForm() = nullptr;
    releaseKeyboard();
}

void TScreenForm::EndSelection(QPoint Global, bool Ok)
{
    SelectedColor = Ok ? LivePixel(Global) : clNone;
    // Closing only asks the loop to end, so from an event handler the callback below still runs
    // before ShowModal returns, with SelectedColor already set.
    close();
    if (OnSelColorChange) OnSelColorChange(this);
}

void TScreenForm::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // As the background is not erased, the whole area has to be filled here even without a paint
    // handler.
    if (OnPaint)
        OnPaint(this, p);
    else
        p.fillRect(rect(), palette().color(QPalette::Window));
}

void TScreenForm::mouseMoveEvent(QMouseEvent* Event)
{
    const QPoint g = Event->globalPosition().toPoint();
    if (OnMouseMove) {
        OnMouseMove(this, g);
        return;
    }
    SelectedColor = LivePixel(g);
    if (OnSelColorChange) OnSelColorChange(this);
}

void TScreenForm::mousePressEvent(QMouseEvent* Event)
{
    if (OnMouseDown) OnMouseDown(this, Event->button(), Event->globalPosition().toPoint());
}

void TScreenForm::mouseReleaseEvent(QMouseEvent* Event)
{
    const QPoint g = Event->globalPosition().toPoint();
    if (OnMouseUp) {
        OnMouseUp(this, Event->button(), g);
        return;
    }
    if (Event->button() == Qt::LeftButton)
        EndSelection(g, true);
    else
        EndSelection(QPoint(), false);
}

void TScreenForm::keyPressEvent(QKeyEvent* Event)
{
    const int key = Event->key();
    const Qt::KeyboardModifiers shift = Event->modifiers();
    if (OnKeyDown) {
        OnKeyDown(this, key, shift);
    } else if (key == Qt::Key_Escape || (shift & (Qt::AltModifier | Qt::ControlModifier))) {
        EndSelection(QPoint(), false);
    }
    // Raised after either branch, so also when OnKeyDown has replaced the built-in keys or the
    // form has just closed.
    if (OnScreenKeyDown) OnScreenKeyDown(this, key, shift);
}

void TScreenForm::closeEvent(QCloseEvent* Event)
{
    QWidget::closeEvent(Event);
    if (FLoop) FLoop->quit();
}

} // namespace plakora

/*
 * Decides how this session can read the screen and, under X11, takes the picture the eyedroppers
 * read from. The platform name chooses between a capture, the portal, and no way at all with a
 * reason. Both the support question and the capture first look for a function installed through a
 * setter, and an installed one answers in place of the real screen.
 */
#include "ScreenCapture.h"

#include "ScreenPortal.h"

#include "platform/core/NamedText.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

namespace plakora {

namespace {

TScreenGrabber& Grabber()
{
    static TScreenGrabber grabber;
    return grabber;
}

TScreenPickSupportSource& SupportSource()
{
    static TScreenPickSupportSource source;
    return source;
}

} // namespace

TColor TScreenCapture::PixelAt(QPoint Global) const
{
    if (Picture.isNull()) return clNone;
    const qreal dpr = Picture.devicePixelRatio();
    // Global is in logical desktop units, the picture in device pixels: at ratio 2 with Origin
    // (-100, 0), the point (50, 10) reads pixel (300, 20). The bounds test uses the scaled point
    // because rect() counts device pixels.
    const QPoint p((Global - Origin) * dpr);
    if (!Picture.rect().contains(p)) return clNone;
    const QRgb c = Picture.pixel(p);
    // Red goes in the low byte: red 0x12, green 0x34 and blue 0x56 give 0x563412.
    return TColor(uint32_t(qRed(c)) | uint32_t(qGreen(c)) << 8 | uint32_t(qBlue(c)) << 16);
}

TScreenGrabber SetScreenGrabber(TScreenGrabber Value)
{
    TScreenGrabber old = std::move(Grabber());
    Grabber() = std::move(Value);
    return old;
}

TScreenPickSupportSource SetScreenPickSupportSource(TScreenPickSupportSource Value)
{
    TScreenPickSupportSource old = std::move(SupportSource());
    SupportSource() = std::move(Value);
    return old;
}

TScreenPickSupport ScreenPickSupportOn(const QString& Platform)
{
    TScreenPickSupport s;
    if (Platform == QLatin1String("xcb")) {
        s.Way = TScreenPickWay::Capture;
    } else if (Platform.startsWith(QLatin1String("wayland"))) {
        if (PortalCanPickColor(s.Reason)) s.Way = TScreenPickWay::Portal;
    } else {
        s.Reason = NamedText(QStringLiteral("strScreenNotReadable"),
                             QStringLiteral("The screen cannot be read on this display."), {});
    }
    return s;
}

TScreenPickSupport ScreenPickSupport()
{
    if (SupportSource()) return SupportSource()();
    // The portal is asked once; the other answers are made anew, their reason in the language
    // in use.
    const QString platform = QGuiApplication::platformName();
    if (!platform.startsWith(QLatin1String("wayland"))) return ScreenPickSupportOn(platform);
    // The blocking portal question runs at first use, and its answer, a refusal included, holds
    // until the program ends.
    static const TScreenPickSupport support = ScreenPickSupportOn(platform);
    return support;
}

TScreenCapture CaptureVirtualDesktop()
{
    if (Grabber()) return Grabber()();
    TScreenCapture capture;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || QGuiApplication::platformName() != QLatin1String("xcb")) return capture;
    // Window 0 is the root window, which spans every screen of the desktop.
    const QRect all = screen->virtualGeometry();
    capture.Origin = all.topLeft();
    // The offset counts from the screen's own corner: a primary screen at x 1920 on a desktop
    // starting at 0 needs x -1920.
    capture.Picture = screen->grabWindow(0, all.x() - screen->geometry().x(),
                                         all.y() - screen->geometry().y(), all.width(),
                                         all.height())
                          .toImage()
                          .convertToFormat(QImage::Format_RGB32);
    return capture;
}

} // namespace plakora

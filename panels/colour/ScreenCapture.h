// Reading the screen for the eyedroppers. On X11 the whole virtual desktop (every screen) is
// captured at once and the pick then reads that frozen picture. Wayland gives programs no
// picture of the desktop: there the desktop portal picks the colour when it offers that
// (ScreenPortal.h). Where neither works (no portal, the offscreen platform), the eyedroppers
// are switched off with the reason as their tool tip.
#pragma once

#include "platform/gfx/Color32.h"

#include <QImage>
#include <QPoint>
#include <QString>

#include <functional>

namespace plakora {

// The capture of the virtual desktop: its picture and where its top left lies on the desktop.
struct TScreenCapture
{
    QImage Picture;
    QPoint Origin;
    // The colour of the desktop pixel at Global; clNone outside the picture.
    TColor PixelAt(QPoint Global) const;
};

enum class TScreenPickWay
{
    None,    // no way to read the screen
    Capture, // a frozen capture of the virtual desktop (X11)
    Portal,  // the desktop portal's colour pick (Wayland)
};

struct TScreenPickSupport
{
    TScreenPickWay Way = TScreenPickWay::None;
    // Why picking is off, for the eyedropper's tool tip; empty when it works.
    QString Reason;
};

// How the screen can be read in this session (asked once, then remembered).
TScreenPickSupport ScreenPickSupport();
// How the screen can be read on the Qt platform named Platform (the portal is asked).
TScreenPickSupport ScreenPickSupportOn(const QString& Platform);

// Captures the virtual desktop; an empty picture when the screen cannot be read.
TScreenCapture CaptureVirtualDesktop();

// Stand-ins for tests: a capture given instead of the screen's, and the way of picking.
// Empty functions remove them; each answers the previous one.
using TScreenGrabber = std::function<TScreenCapture()>;
TScreenGrabber SetScreenGrabber(TScreenGrabber Grabber);
using TScreenPickSupportSource = std::function<TScreenPickSupport()>;
TScreenPickSupportSource SetScreenPickSupportSource(TScreenPickSupportSource Source);

} // namespace plakora

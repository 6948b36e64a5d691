// The eyedroppers' pick over a frozen capture of the desktop: the picker form shows the
// capture, a copy of the caller's swatch follows the pixel under the pointer, and a press
// takes that pixel. The colour dialog ends its pick at the press, the colour panel at the
// release; Escape ends either without a colour.
#pragma once

#include "ScreenCapture.h"

#include <QRect>

#include <functional>

namespace plakora {

struct TCapturePick
{
    // The swatch copy's place on the desktop and its colour at the start.
    QRect SwatchRect;
    bool RoundedSwatch = false;
    TColor StartColor = clBlack;
    // Raised with the pixel under the pointer on every move, and with the pixel pressed.
    std::function<void(TColor Color)> OnMove;
    std::function<void(TColor Color)> OnPick;
    // True: the press ends the pick; false: the release after it does.
    bool EndOnPress = true;
};

// Runs the pick over Capture; the picked colour, or clNone when the pick ended without one.
TColor RunCapturePick(const TScreenCapture& Capture, const TCapturePick& Pick);

} // namespace plakora

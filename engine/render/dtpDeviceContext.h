// What a rendering is for: the record handed to every painting call of a shape and to the
// document's paint events.
#pragma once

#include "Color32.h"
#include "engine/model/dtpShapeTypes.h"
#include "engine/render/dtpGraphics.h"

#include <cstdint>

namespace plakora {

struct TDeviceContext
{
    TDeviceType DeviceType = dtScreen;
    TColor32 Background = 0;
    float ActualDpm = 0; // pixels per millimetre of the target
    float CacheDpm = 0;  // pixels per millimetre wanted for caches
    TdtpStretchFilter Quality = dtpsfLinear;
    bool DropCacheAfterRender = false;
    bool ForceResolution = false;
    // Caches are read at their pixels' centres. Otherwise a read takes a cache pixel's value as
    // lying at the pixel's top left corner, which draws a cached shape half a cache pixel right
    // of and below its place and blends the right and bottom edge of its ink with the
    // transparent margin beyond. An image of the page (an export) sets it: there a picture or
    // a background that reaches the page's right or bottom edge must cover the last pixel as
    // it covers the ones inside.
    bool SampleAtCentres = false;
};

// Hit-test codes shared by the document, the handle painters and shapes with point handles.
enum THitTestInfo : uint8_t
{
    htNone = 0,
    htShape = 1,
    htLT = 2,
    htLeft = 3,
    htLB = 4,
    htBottom = 5,
    htRB = 6,
    htRight = 7,
    htRT = 8,
    htTop = 9,
    htRotate = 10,
    htPoint = 11,
    htCustom1 = 12,
    htCustom2 = 13,
    htCustom3 = 14,
    htCustom4 = 15,
    htSwap = 16,
};

} // namespace plakora

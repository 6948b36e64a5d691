// Enumerations and small records shared by the shape base, the page and the document.
#pragma once

#include "SmallSet.h"

#include <cstdint>

namespace plakora {

// How a child follows the resize of its grouped parent.
enum TShapeAnchorKind : uint8_t
{
    saDefault = 0,
    saPosXProp = 1,
    saPosYProp = 2,
    saSizeXProp = 3,
    saSizeYProp = 4,
    saLeftLock = 5,
    saTopLock = 6,
    saRightLock = 7,
    saBottomLock = 8,
};

// Stored in 16 bits; member n is bit n. The default is $61.
using TShapeAnchors = TSmallSet<TShapeAnchorKind, uint16_t>;
inline constexpr TShapeAnchors DefaultShapeAnchors{saDefault, saLeftLock, saTopLock};

enum TDeviceType : uint8_t
{
    dtScreen = 0,
    dtPrinter = 1,
    dtTransparent = 2
};

enum TdtpViewStyleType : uint8_t
{
    vsPrintLayout = 0,
    vsNormal = 1
};

// How a page draws its helper grid.
enum TdtpHelperMethodType : uint8_t
{
    hmNone = 0,
    hmDots = 1,
    hmGrid = 2,
    hmPattern = 3
};

// Minimum and maximum size of a shape in millimetres; 0 means no limit.
struct TFloatSizeConstraint
{
    float MinHeight = 0;
    float MinWidth = 0;
    float MaxHeight = 0;
    float MaxWidth = 0;
};

// Shape names with a meaning of their own.
namespace ReservedNames {
inline constexpr const char* Background = "tlo"; // bottom of the z-order, not selectable
inline constexpr const char* CardOutline = "obwd";
inline constexpr const char* CardOutlineNow = "obwdnow";
inline constexpr const char* CutMarks = "cutmarks";
inline constexpr const char* Photo = "Photo";
inline constexpr const char* BackgroundImage = "BackGr";
} // namespace ReservedNames

// Tag values with a meaning elsewhere in the engine.
namespace ShapeTags {
inline constexpr int32_t ContactField = 1;    // bound to a contact field
inline constexpr int32_t DroppedImage = 1450; // image placed by dropping a file
inline constexpr int32_t KeepCache = 9012345; // the cache survives curb changes
} // namespace ShapeTags

} // namespace plakora

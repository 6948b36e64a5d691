// The dotted frame around a text being edited: corners in the shape's millimetres, borders
// joining two corners each, drawn through the shape's screen mapping in the document's handle
// edge colour. It is painted by the view in its paint event.
#pragma once

#include "GfxTypes.h"

#include <cstdint>
#include <memory>
#include <vector>

class QPainter;

namespace plakora {

class TdtpShape;

struct TdtpCorner
{
    TFloatPoint Pos;
};

struct TdtpBorder
{
    int32_t C1 = 0;
    int32_t C2 = 0;
};

class TdtpBorderPainter
{
public:
    TdtpBorderPainter() = default;
    virtual ~TdtpBorderPainter() = default;
    TdtpBorderPainter(const TdtpBorderPainter&) = delete;
    TdtpBorderPainter& operator=(const TdtpBorderPainter&) = delete;

    // The document's handle edge colour ($BBGGRR); 0 without a shape or document.
    virtual uint32_t GetBorderColor() const;
    // Four corners 1 mm outside the shape's box and the four borders between them; raises
    // "TextShape object must be assigned" without a shape.
    virtual void CreateCorners();
    virtual void PaintBorder(QPainter& Canvas) const;

    int32_t BorderCount() const { return int32_t(FBorders.size()); }
    void SetBorderCount(int32_t Value);
    int32_t CornerCount() const { return int32_t(FCorners.size()); }
    void SetCornerCount(int32_t Value);
    TdtpBorder& Borders(int32_t Index) { return *FBorders.at(size_t(Index)); }
    TdtpCorner& Corners(int32_t Index) { return *FCorners.at(size_t(Index)); }
    const TdtpBorder& Borders(int32_t Index) const { return *FBorders.at(size_t(Index)); }
    const TdtpCorner& Corners(int32_t Index) const { return *FCorners.at(size_t(Index)); }
    TdtpShape* Shape() const { return FShape; }
    void SetShape(TdtpShape* Value) { FShape = Value; }

private:
    std::vector<std::unique_ptr<TdtpBorder>> FBorders;
    std::vector<std::unique_ptr<TdtpCorner>> FCorners;
    TdtpShape* FShape = nullptr;
};

} // namespace plakora

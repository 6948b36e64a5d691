// Affine transforms of the engine. A point (x, y) maps to
//   x' = A·x + C·y + E,   y' = B·x + D·y + F.
// Translate, Rotate and Scale compose their operation AFTER the current mapping (the new
// operation applies to the result of the old ones). Angles are in degrees; y points down, so a
// positive angle turns +x towards +y (clockwise on screen).
#pragma once

#include "platform/gfx/GfxTypes.h"

#include <cstdint>
#include <memory>

namespace plakora {

struct TdtpMatrix
{
    double A = 1.0;
    double B = 0.0;
    double C = 0.0;
    double D = 1.0;
    double E = 0.0;
    double F = 0.0;
    friend bool operator==(const TdtpMatrix&, const TdtpMatrix&) = default;
};

// N ∘ M: the matrix that applies M first, then N.
TdtpMatrix ComposeMatrix(const TdtpMatrix& n, const TdtpMatrix& m);

class TdtpGenericTransform
{
public:
    virtual ~TdtpGenericTransform() = default;
    // A new object of this object's own class (the virtual constructor).
    virtual std::unique_ptr<TdtpGenericTransform> Create() const;
    virtual bool IsLinear() const { return false; }
    // Replaces the mapping by its inverse; the base class has none (EDtpError).
    virtual void Invert();
    virtual TFloatPoint XFormP(const TFloatPoint& p) const;
    // Nothing is copied at this level.
    virtual void Assign(const TdtpGenericTransform& source);
    // Replaces each of Count points in place by XFormP of it.
    void XFormPoints(TFloatPoint* p, int32_t count) const;
};

class TdtpTransform : public TdtpGenericTransform
{
public:
    TdtpTransform() = default;
    explicit TdtpTransform(const TdtpMatrix& m) : FMatrix(m) {}

    const TdtpMatrix& Matrix() const { return FMatrix; }
    void SetMatrix(const TdtpMatrix& m) { FMatrix = m; }

    std::unique_ptr<TdtpGenericTransform> Create() const override;
    bool IsLinear() const override { return true; }
    // The inverse matrix; a singular matrix (A·D = B·C, or not finite) raises EDtpError and
    // leaves the matrix unchanged.
    void Invert() override;
    // Computed in double precision and stored as Single.
    TFloatPoint XFormP(const TFloatPoint& p) const override;
    // Copies the six values when Source is a TdtpTransform.
    void Assign(const TdtpGenericTransform& source) override;

    void Translate(double tx, double ty);
    // Turns about (Cx, Cy).
    void Rotate(double angle, double cx = 0.0, double cy = 0.0);
    void Scale(double sx, double sy);
    // x' of the point (X, 0) and y' of the point (0, Y); the input passes through Single.
    double XFormX(double x) const;
    double XFormY(double y) const;
    // C·V + D·V.
    double VerticalScale(double v) const;

private:
    TdtpMatrix FMatrix;
};

} // namespace plakora

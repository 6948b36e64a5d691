/*
 * Maps points through a 2D affine matrix, with x' = A*x + C*y + E and y' = B*x + D*y + F.
 * Translate, Rotate and Scale each put their step after those already in the matrix, so the order
 * of calls matters: Translate(10, 0) then Scale(2, 2) takes the origin to (20, 0), the reverse
 * order to (10, 0). The base class holds no matrix, and its Invert and XFormP throw.
 */
#include "engine/render/dtpTransform.h"

#include "engine/model/dtpError.h"

#include <cmath>
#include <numbers>

namespace plakora {

// The result applies m first, then n.
TdtpMatrix ComposeMatrix(const TdtpMatrix& n, const TdtpMatrix& m)
{
    TdtpMatrix r;
    r.A = n.A * m.A + n.C * m.B;
    r.B = n.B * m.A + n.D * m.B;
    r.C = n.A * m.C + n.C * m.D;
    r.D = n.B * m.C + n.D * m.D;
    r.E = n.A * m.E + n.C * m.F + n.E;
    r.F = n.B * m.E + n.D * m.F + n.F;
    return r;
}

std::unique_ptr<TdtpGenericTransform> TdtpGenericTransform::Create() const
{
    return std::make_unique<TdtpGenericTransform>();
}

void TdtpGenericTransform::Invert()
{
    throw EDtpError("Abstract error");
}

TFloatPoint TdtpGenericTransform::XFormP(const TFloatPoint&) const
{
    throw EDtpError("Abstract error");
}

void TdtpGenericTransform::Assign(const TdtpGenericTransform&) {}

void TdtpGenericTransform::XFormPoints(TFloatPoint* p, int32_t count) const
{
    for (int32_t i = 0; i < count; ++i)
        p[i] = XFormP(p[i]);
}

std::unique_ptr<TdtpGenericTransform> TdtpTransform::Create() const
{
    return std::make_unique<TdtpTransform>();
}

void TdtpTransform::Assign(const TdtpGenericTransform& source)
{
    TdtpGenericTransform::Assign(source);
    // A source of another class leaves the matrix as it was.
    if (const auto* t = dynamic_cast<const TdtpTransform*>(&source)) FMatrix = t->FMatrix;
}

void TdtpTransform::Invert()
{
    const TdtpMatrix& m = FMatrix;
    const double det = m.A * m.D - m.B * m.C;
    // A NaN determinant passes the test against zero, so isfinite has to catch it. The throw comes
    // before any write, which leaves the matrix unchanged.
    if (det == 0.0 || !std::isfinite(det) || !std::isfinite(m.E) || !std::isfinite(m.F))
        throw EDtpError("Cannot invert a singular transform");
    const double k = 1.0 / det;
    // m refers to FMatrix itself, so the inverse is built apart and stored once complete.
    TdtpMatrix r;
    r.A = k * m.D;
    r.B = -k * m.B;
    r.C = -k * m.C;
    r.D = k * m.A;
    r.E = -(r.A * m.E + r.C * m.F);
    r.F = -(r.B * m.E + r.D * m.F);
    FMatrix = r;
}

TFloatPoint TdtpTransform::XFormP(const TFloatPoint& p) const
{
    const double x = p.X, y = p.Y;
    return TFloatPoint{static_cast<float>(FMatrix.A * x + FMatrix.C * y + FMatrix.E),
                       static_cast<float>(FMatrix.B * x + FMatrix.D * y + FMatrix.F)};
}

void TdtpTransform::Translate(double tx, double ty)
{
    FMatrix = ComposeMatrix(TdtpMatrix{1, 0, 0, 1, tx, ty}, FMatrix);
}

void TdtpTransform::Rotate(double angle, double cx, double cy)
{
    const bool centred = cx != 0.0 || cy != 0.0;
    // The centre is moved to the origin, where the rotation leaves it fixed, and moved back
    // afterwards.
    if (centred) Translate(-cx, -cy);
    const double t = angle * std::numbers::pi / 180.0;
    const double c = std::cos(t), s = std::sin(t);
    // Angles are in degrees: 90 takes (1, 0) to (0, 1).
    FMatrix = ComposeMatrix(TdtpMatrix{c, s, -s, c, 0, 0}, FMatrix);
    if (centred) Translate(cx, cy);
}

void TdtpTransform::Scale(double sx, double sy)
{
    FMatrix = ComposeMatrix(TdtpMatrix{sx, 0, 0, sy, 0, 0}, FMatrix);
}

double TdtpTransform::XFormX(double x) const
{
    // The translation is included, and y counts as 0.
    return XFormP(TFloatPoint{static_cast<float>(x), 0.0f}).X;
}

double TdtpTransform::XFormY(double y) const
{
    return XFormP(TFloatPoint{0.0f, static_cast<float>(y)}).Y;
}

double TdtpTransform::VerticalScale(double v) const
{
    return FMatrix.C * v + FMatrix.D * v;
}

} // namespace plakora

// Rounding and text of shown lengths.
#include "UnitText.h"

#include <cmath>

namespace plakora {

double RoundToDecimals(double Value, int Decimals)
{
    if (!std::isfinite(Value)) return Value;
    const double factor = std::pow(10.0, Decimals);
    const double scaled = Value * factor;
    const double f = std::floor(scaled);
    const double diff = scaled - f;
    const double tolerance = 2.676624113359375e-19 * std::fabs(scaled);
    double r;
    if (std::fabs(diff - 0.5) <= tolerance)
        r = std::fmod(f, 2.0) == 0.0 ? f : f + 1.0;
    else
        r = diff > 0.5 ? f + 1.0 : f;
    return r / factor;
}

QString ShortestText(double Value)
{
    if (Value == 0) return QStringLiteral("0");
    return QString::number(Value, 'g', 15);
}

} // namespace plakora

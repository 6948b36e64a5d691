// Text of shown lengths.
#include "UnitText.h"

namespace plakora {

QString ShortestText(double Value)
{
    // Minus zero shows as "0".
    if (Value == 0) return QStringLiteral("0");
    return QString::number(Value, 'g', 15);
}

} // namespace plakora

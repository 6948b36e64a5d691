// Lengths shown in the display unit: rounding to a number of decimals with halves to the
// even neighbour (a value within a relative 2.676624113359375e-19 of a half counts as one),
// and the shortest decimal text of up to 15 significant digits.
#pragma once

#include <QString>

namespace plakora {

double RoundToDecimals(double Value, int Decimals);
// "94", "94.5", "0.1181"; always with "." whatever the locale.
QString ShortestText(double Value);

} // namespace plakora

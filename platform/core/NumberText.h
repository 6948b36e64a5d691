// Locale-free conversion between numbers and text. Stored data never depends on the user's
// locale: numbers are written with "." and read back with "." or ",". Readers reject NaN,
// infinity and trailing garbage.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plakora {

// Decimal text of an integer.
std::string IntToText(int64_t value);
QString IntToQText(int64_t value);

// Shortest text that reads back as the same double ("%.17g" quality, no exponent unless
// needed). Used where a value must round trip exactly.
std::string DoubleToText(double value);

// At most `digits` significant digits, trailing zeros removed, exponent form only for very
// large or very small values ("1E-7").
std::string FloatToTextSig(double value, int digits);

// Parses an integer in decimal (optional sign) or, with a leading "$", hexadecimal.
// Leading and trailing blanks are ignored; anything else fails.
std::optional<int64_t> TextToInt(std::string_view text);
std::optional<int64_t> TextToInt(const QString& text);
inline std::optional<int64_t> TextToInt(const char* text)
{
    return TextToInt(std::string_view(text));
}

// Parses a finite floating point number; "," is accepted as the decimal separator.
std::optional<double> TextToFloat(std::string_view text);
std::optional<double> TextToFloat(const QString& text);
inline std::optional<double> TextToFloat(const char* text)
{
    return TextToFloat(std::string_view(text));
}

} // namespace plakora

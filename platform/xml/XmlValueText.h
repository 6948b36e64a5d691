// The text forms of typed values in XML elements and attributes, and base64. All numbers are
// written and read in the C locale; readers return nullopt for anything they do not accept
// (NaN and infinity included), so that callers fall back to their default.
#pragma once

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace plakora {

// Line length of base64 text in binary buffer elements.
inline constexpr int kXmlBase64LineLength = 76;

// "true" or "false".
std::string XmlBoolToText(bool value);

// Decimal, "-" for negatives.
std::string XmlIntToText(int64_t value);

// "$" and at least `digits` upper-case hexadecimal digits of the value's bit pattern.
std::string XmlHexToText(uint64_t value, int digits);

// "$" and 8 upper-case hexadecimal digits ("$00FFFFFF" is white as a 00BBGGRR colour).
std::string XmlColorToText(uint32_t value);

// At most 6 significant digits, "." as separator, no leading zero before the point (".5",
// "-.25"), exponent form for very small and very large values ("1E-3", "1.00000E9").
// NaN and infinity are written as "0".
std::string XmlFloatToText(double value);

// Any letter case of "true" or "false", or a number (0 is false, any other number true).
std::optional<bool> XmlTextToBool(std::string_view text);

// Decimal (optional sign) or hexadecimal with a leading "$" (optional sign before it);
// surrounding blanks are ignored. Decimal values must fit int64; hexadecimal values are bit
// patterns of up to 16 digits.
std::optional<int64_t> XmlTextToInt64(std::string_view text);

// As XmlTextToInt64, limited to 32 bits: decimal values must fit int32, hexadecimal values
// are 32-bit patterns ("$FFFFFFFF" is -1).
std::optional<int32_t> XmlTextToInt32(std::string_view text);

// A finite number with "." or "," as decimal separator; surrounding blanks are ignored.
std::optional<double> XmlTextToFloat(std::string_view text);

// Standard base64 alphabet with "=" padding. With lineLength > 0 a "\n" follows every
// lineLength characters except at the end.
std::string Base64Encode(const char* data, size_t size, int lineLength = 0);
inline std::string Base64Encode(const QByteArray& data, int lineLength = 0)
{
    return Base64Encode(data.constData(), size_t(data.size()), lineLength);
}

// Decodes standard base64; blanks and line breaks anywhere are ignored. Any other character,
// a length that is not a multiple of 4 or misplaced "=" gives nullopt.
std::optional<QByteArray> Base64Decode(std::string_view text);
// The same, handing the bytes to Sink a piece at a time as they are decoded (a large value
// decoded where it goes, with no copy of its size); false when the text is not base64 or Sink
// answers false. What was handed over before a failure stays handed over.
bool Base64DecodeTo(std::string_view text,
                    const std::function<bool(const char* Data, size_t Size)>& Sink);

} // namespace plakora

/*
 * Writes numbers with std::to_chars and reads them with std::from_chars. The readers trim blanks,
 * take off the prefixes from_chars does not know, and accept a result only when parsing stopped
 * exactly at the end of the text. The QString overloads convert and call the same code, so both
 * forms follow the same rules.
 */
#include "NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

namespace plakora {

namespace {

std::string_view TrimBlanks(std::string_view s)
{
    while (!s.empty() &&
           (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

} // namespace

std::string IntToText(int64_t value)
{
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, res.ptr);
}

QString IntToQText(int64_t value)
{
    return QString::fromStdString(IntToText(value));
}

std::string DoubleToText(double value)
{
    // TextToFloat refuses NaN and infinities, so "0" is written to keep the text readable.
    if (!std::isfinite(value)) return "0";
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, res.ptr);
}

std::string FloatToTextSig(double value, int digits)
{
    if (!std::isfinite(value)) return "0";
    // 17 significant digits are enough to tell any two doubles apart, and the limit keeps the
    // longest text well inside buf.
    if (digits < 1) digits = 1;
    if (digits > 17) digits = 17;
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, digits);
    std::string s(buf, res.ptr);
    // to_chars general format already strips trailing zeros; normalise the exponent form
    // to an upper-case "E" with no "+" and no leading zeros in the exponent.
    auto e = s.find('e');
    // 1e-7 arrives as "1e-07": the mantissa is "1", the sign is taken off "-07", the zero goes and
    // "1E-7" is built. The loop leaves at least one exponent digit.
    if (e != std::string::npos) {
        std::string mant = s.substr(0, e);
        std::string ex = s.substr(e + 1);
        bool neg = false;
        if (!ex.empty() && (ex[0] == '+' || ex[0] == '-')) {
            neg = ex[0] == '-';
            ex.erase(0, 1);
        }
        while (ex.size() > 1 && ex[0] == '0')
            ex.erase(0, 1);
        s = mant + "E" + (neg ? "-" : "") + ex;
    }
    if (s == "-0") s = "0";
    return s;
}

std::optional<int64_t> TextToInt(std::string_view text)
{
    text = TrimBlanks(text);
    if (text.empty()) return std::nullopt;
    bool neg = false;
    if (text.front() == '-' || text.front() == '+') {
        neg = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    // The sign stands before the prefix, so "-$10" gives -16.
    if (!text.empty() && text.front() == '$') {
        base = 16;
        text.remove_prefix(1);
    } else if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return std::nullopt;
    // Parsed unsigned, so a second sign as in "--5" is refused and a full 64-bit pattern fits.
    uint64_t v = 0;
    auto res = std::from_chars(text.data(), text.data() + text.size(), v, base);
    if (res.ec != std::errc() || res.ptr != text.data() + text.size()) return std::nullopt;
    if (base == 10) {
        if (neg) {
            // The magnitude may exceed INT64_MAX by one, which lets -9223372036854775808 through;
            // the unsigned subtraction cannot overflow.
            if (v > uint64_t(INT64_MAX) + 1) return std::nullopt;
            return static_cast<int64_t>(0 - v);
        }
        if (v > uint64_t(INT64_MAX)) return std::nullopt;
        return static_cast<int64_t>(v);
    }
    // Hexadecimal values are bit patterns: "$FFFFFFFF" is a valid 32-bit value.
    int64_t sv = static_cast<int64_t>(v);
    return neg ? -sv : sv;
}

std::optional<int64_t> TextToInt(const QString& text)
{
    return TextToInt(text.toStdString());
}

std::optional<double> TextToFloat(std::string_view text)
{
    text = TrimBlanks(text);
    if (text.empty() || text.size() > 400) return std::nullopt;
    std::string s(text);
    // "1,5" reads as 1.5, while "1,234.5" becomes "1.234.5" and fails at the second point.
    for (char& c : s)
        if (c == ',') c = '.';
    const char* first = s.data();
    // from_chars takes a leading minus but no plus.
    if (*first == '+') ++first;
    double v = 0;
    auto res = std::from_chars(first, s.data() + s.size(), v, std::chars_format::general);
    if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return std::nullopt;
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<double> TextToFloat(const QString& text)
{
    return TextToFloat(text.toStdString());
}

} // namespace plakora

/*
 * Converts typed values to the text used in XML and back, and does the same for base64. The
 * integer readers share one step that splits text into sign, notation and unsigned magnitude; each
 * then applies its own range rules. The boolean reader tries the words first, then the integer
 * reader, then the float reader. Base64 decoding runs through one streaming routine that passes
 * bytes to a callback, and the form returning a byte array is that routine with an appending
 * callback. No state is kept between calls apart from constant lookup tables.
 */
#include "XmlValueText.h"

#include "platform/core/NumberText.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace plakora {

namespace {

// Returns a narrower view of the same characters, so the result lives no longer than the text
// passed in.
std::string_view TrimBlanks(std::string_view s)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Folds ASCII letters by hand, so the result does not depend on the locale; bytes outside A to Z
// must match exactly.
bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Sign, then decimal digits or "$" and hexadecimal digits; `hex` tells which form it was.
std::optional<uint64_t> ParseMagnitude(std::string_view text, bool& negative, bool& hex)
{
    // The sign comes before the "$": "-$10" gives magnitude 16 with both flags set, while "$-10"
    // is refused, because from_chars takes no sign for an unsigned type.
    text = TrimBlanks(text);
    negative = false;
    hex = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (!text.empty() && text.front() == '$') {
        hex = true;
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    uint64_t v = 0;
    auto res = std::from_chars(text.data(), text.data() + text.size(), v, hex ? 16 : 10);
    // Demanding that the whole text was consumed refuses "12a" and "1.5"; a magnitude beyond 64
    // bits is reported through ec.
    if (res.ec != std::errc() || res.ptr != text.data() + text.size()) return std::nullopt;
    return v;
}

// A character's position is its 6-bit value. The encoder indexes this string and the decoder
// builds its reverse table from it, so the order must not change.
constexpr char kBase64Chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

} // namespace

std::string XmlBoolToText(bool value)
{
    return value ? "true" : "false";
}

std::string XmlIntToText(int64_t value)
{
    return IntToText(value);
}

// Pads with zeros but never cuts: 255 with 4 digits gives "$00FF", and a value needing more digits
// keeps them. A request above 16 counts as 16, the most a 64-bit value can need.
std::string XmlHexToText(uint64_t value, int digits)
{
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, value, 16);
    std::string s(buf, res.ptr);
    for (char& c : s)
        if (c >= 'a' && c <= 'f') c = char(c - 'a' + 'A');
    if (digits > 16) digits = 16;
    if (int(s.size()) < digits) s.insert(0, size_t(digits) - s.size(), '0');
    return "$" + s;
}

std::string XmlColorToText(uint32_t value)
{
    return XmlHexToText(value, 8);
}

std::string XmlFloatToText(double value)
{
    constexpr int kDigits = 6;
    // Infinity and NaN have to leave here, since their text has no exponent for the code below to
    // split at. Negative zero also becomes "0", without a sign.
    if (!std::isfinite(value) || value == 0) return "0";
    std::string out;
    if (value < 0) {
        out += '-';
        value = -value;
    }
    // Six correctly rounded significant digits (halves to even on exact ties) and the decimal
    // exponent: value = d.ddddd * 10^e, so the point sits after p = e + 1 digits.
    char buf[40];
    auto res =
        std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, kDigits - 1);
    std::string_view sci(buf, size_t(res.ptr - buf));
    size_t epos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, epos))
        if (c != '.') digits += c;
    int exponent = 0;
    std::string_view ex = sci.substr(epos + 1);
    // to_chars writes "e+08" for positive exponents, but from_chars does not accept a leading
    // plus.
    if (!ex.empty() && ex.front() == '+') ex.remove_prefix(1);
    std::from_chars(ex.data(), ex.data() + ex.size(), exponent);
    // p is where the point falls within the digits and n is how many digits there are. For 0.25
    // the digits are 250000 and p is 0; trimming leaves 25 and the result is ".25".
    int p = exponent + 1;
    int n = kDigits;
    // Trailing zeros go while the point lies inside the digits.
    while (n > 1 && digits[size_t(n) - 1] == '0' && p < n) {
        --n;
        digits.resize(size_t(n));
    }
    // 0.01 has p = -1 and stays ".01", while 0.001 has p = -2 and becomes "1E-3". At the upper
    // end, 1e7 has p = 8 with six digits and is padded to "10000000"; 1e8 has p = 9 and becomes
    // "1.00000E8", its zeros kept because the point lay beyond the digits during trimming.
    bool exponentForm = p < -1 || p > n + 2;
    int writtenExponent = p - 1;
    if (exponentForm) p = 1;
    while (n < p) {
        digits += '0';
        ++n;
    }
    std::string lead;
    // Each zero put in front moves the point one place, until p is 0 and the point can lead the
    // text.
    while (p < 0) {
        lead += '0';
        ++p;
        ++n;
    }
    digits = lead + digits;
    if (p == 0) {
        out += '.';
        out += digits;
    } else if (p < n) {
        out.append(digits, 0, size_t(p));
        out += '.';
        out.append(digits, size_t(p), std::string::npos);
    } else {
        out += digits;
    }
    if (exponentForm) {
        out += 'E';
        out += IntToText(writtenExponent);
    }
    return out;
}

std::optional<bool> XmlTextToBool(std::string_view text)
{
    std::string_view t = TrimBlanks(text);
    if (EqualsNoCase(t, "true")) return true;
    if (EqualsNoCase(t, "false")) return false;
    // Integers go first; text such as "0.0", or a decimal too large for int64, fails there and is
    // judged as a float.
    if (auto i = XmlTextToInt64(t)) return *i != 0;
    if (auto f = XmlTextToFloat(t)) return *f != 0;
    return std::nullopt;
}

std::optional<int64_t> XmlTextToInt64(std::string_view text)
{
    bool negative, hex;
    auto mag = ParseMagnitude(text, negative, hex);
    if (!mag) return std::nullopt;
    if (hex) {
        int64_t v = static_cast<int64_t>(*mag);
        // Negating in unsigned arithmetic wraps instead of overflowing. "$FFFFFFFFFFFFFFFF" reads
        // as -1, and with a minus before it as 1.
        return negative ? static_cast<int64_t>(0 - static_cast<uint64_t>(v)) : v;
    }
    if (negative) {
        // The negative range reaches one further than the positive, so 9223372036854775808 is
        // accepted with a minus and refused without.
        if (*mag > uint64_t(INT64_MAX) + 1) return std::nullopt;
        return static_cast<int64_t>(0 - *mag);
    }
    if (*mag > uint64_t(INT64_MAX)) return std::nullopt;
    return static_cast<int64_t>(*mag);
}

std::optional<int32_t> XmlTextToInt32(std::string_view text)
{
    bool negative, hex;
    auto mag = ParseMagnitude(text, negative, hex);
    if (!mag) return std::nullopt;
    if (hex) {
        // The limit applies to the magnitude before the sign, after which the 32 bits are
        // reinterpreted: "$80000000" becomes the lowest int32.
        if (*mag > 0xFFFFFFFFull) return std::nullopt;
        uint32_t bits = static_cast<uint32_t>(*mag);
        if (negative) bits = 0u - bits;
        return static_cast<int32_t>(bits);
    }
    if (negative) {
        if (*mag > uint64_t(INT32_MAX) + 1) return std::nullopt;
        // Widened first because the magnitude may be 2147483648, which int32 cannot hold before it
        // is negated.
        return static_cast<int32_t>(-static_cast<int64_t>(*mag));
    }
    if (*mag > uint64_t(INT32_MAX)) return std::nullopt;
    return static_cast<int32_t>(*mag);
}

std::optional<double> XmlTextToFloat(std::string_view text)
{
    return TextToFloat(text);
}

std::string Base64Encode(const char* data, size_t size, int lineLength)
{
    std::string out;
    // Every started group of three bytes takes four characters, so 4 bytes give 8.
    size_t chars = (size + 2) / 3 * 4;
    out.reserve(chars + (lineLength > 0 ? chars / size_t(lineLength) : 0));
    const auto* in = reinterpret_cast<const unsigned char*>(data);
    size_t col = 0;
    // The break is written before the character that would overflow the line, not after the one
    // that fills it, so the text never ends in a newline.
    auto put = [&](char c) {
        if (lineLength > 0 && col == size_t(lineLength)) {
            out += '\n';
            col = 0;
        }
        out += c;
        ++col;
    };
    size_t i = 0;
    if (lineLength <= 0) {
        // Fast path without line breaks.
        out.resize(chars);
        char* o = out.data();
        for (; i + 3 <= size; i += 3) {
            uint32_t v = uint32_t(in[i]) << 16 | uint32_t(in[i + 1]) << 8 | in[i + 2];
            *o++ = kBase64Chars[v >> 18];
            *o++ = kBase64Chars[(v >> 12) & 63];
            *o++ = kBase64Chars[(v >> 6) & 63];
            *o++ = kBase64Chars[v & 63];
        }
        // One or two bytes remain. The missing ones count as zero bits and "=" fills the group:
        // the single byte 0x4D gives "TQ==".
        if (i < size) {
            uint32_t v = uint32_t(in[i]) << 16 | (i + 1 < size ? uint32_t(in[i + 1]) << 8 : 0);
            *o++ = kBase64Chars[v >> 18];
            *o++ = kBase64Chars[(v >> 12) & 63];
            *o++ = i + 1 < size ? kBase64Chars[(v >> 6) & 63] : '=';
            *o++ = '=';
        }
        return out;
    }
    for (; i + 3 <= size; i += 3) {
        uint32_t v = uint32_t(in[i]) << 16 | uint32_t(in[i + 1]) << 8 | in[i + 2];
        put(kBase64Chars[v >> 18]);
        put(kBase64Chars[(v >> 12) & 63]);
        put(kBase64Chars[(v >> 6) & 63]);
        put(kBase64Chars[v & 63]);
    }
    if (i < size) {
        uint32_t v = uint32_t(in[i]) << 16 | (i + 1 < size ? uint32_t(in[i + 1]) << 8 : 0);
        put(kBase64Chars[v >> 18]);
        put(kBase64Chars[(v >> 12) & 63]);
        put(i + 1 < size ? kBase64Chars[(v >> 6) & 63] : '=');
        put('=');
    }
    return out;
}

bool Base64DecodeTo(std::string_view text,
                    const std::function<bool(const char* Data, size_t Size)>& Sink)
{
    // 0..63 for alphabet characters, 64 for '=', 65 for ignored blanks, 255 for anything else.
    static const auto table = [] {
        std::array<unsigned char, 256> t{};
        t.fill(255);
        for (int i = 0; i < 64; ++i)
            t[static_cast<unsigned char>(kBase64Chars[i])] = static_cast<unsigned char>(i);
        t['='] = 64;
        t[' '] = t['\t'] = t['\r'] = t['\n'] = 65;
        return t;
    }();
    // Decoded a piece at a time, so that no output of the text's size is made here.
    constexpr size_t kPiece = 65536;
    char piece[kPiece];
    char* o = piece;
    // The piece buffer is reused after each call, so Sink must use or copy the bytes before it
    // returns. An empty piece is not handed over, so empty or blank text succeeds without a call
    // to Sink.
    auto flush = [&] {
        const size_t n = size_t(o - piece);
        o = piece;
        return n == 0 || Sink(piece, n);
    };
    uint32_t acc = 0;
    int have = 0;    // sextets in acc
    int padding = 0; // '=' seen
    for (unsigned char c : text) {
        unsigned char v = table[c];
        if (v == 65) continue;
        if (v == 255) return false;
        // Keeps room for the three bytes a full group may write below. The check can fire in the
        // middle of a group, which is harmless because acc and have carry over.
        if (o > piece + kPiece - 3 && !flush()) return false;
        if (v == 64) {
            ++padding;
            // Padding completes a group that has at least two sextets.
            if (padding > 2 || have + padding > 4 || have < 2) return false;
            if (have + padding == 4) {
                // Two sextets hold 12 bits, one byte and 4 spare; three hold 18 bits, two bytes
                // and 2 spare. The spare bits are dropped: "TWE=" gives "Ma".
                if (have == 2) {
                    *o++ = char(acc >> 4);
                } else {
                    *o++ = char(acc >> 10);
                    *o++ = char(acc >> 2);
                }
                have = 4; // group closed; only blanks may follow
                acc = 0;
            }
            continue;
        }
        if (padding > 0) return false; // data after padding
        acc = acc << 6 | v;
        if (++have == 4) {
            *o++ = char(acc >> 16);
            *o++ = char(acc >> 8);
            *o++ = char(acc);
            acc = 0;
            have = 0;
        }
    }
    // With padding seen, the group must have been closed, so "TQ=" fails here; without it, no
    // sextets may be left over. The last partial piece is handed over only after this test passes.
    if (padding > 0 ? have != 4 : have != 0) return false;
    return flush();
}

std::optional<QByteArray> Base64Decode(std::string_view text)
{
    QByteArray out;
    // An upper bound on the decoded size, so that appending the pieces does not reallocate; blanks
    // and padding make the real size smaller.
    out.reserve(qsizetype(text.size() / 4 * 3 + 3));
    if (!Base64DecodeTo(text, [&out](const char* Data, size_t Size) {
            out.append(Data, qsizetype(Size));
            return true;
        }))
        return std::nullopt;
    return out;
}

} // namespace plakora

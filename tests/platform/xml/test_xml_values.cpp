// Text forms of typed values and base64.
#include "XmlDocument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

using namespace plakora;

// Fixed or exponent form depends on the size of the value: 0.01 is still written .01 but 0.001 as
// 1E-3, and 10000000 stays plain while 100000000 becomes 1.00000E8. Plain numbers longer than six
// digits are rounded and filled up with zeros, so 12345678 gives 12345700. The mantissa keeps its
// trailing zeros for large values and drops them for small ones.
TEST(XmlFloatText, SixSignificantDigitsWithoutLeadingZero)
{
    struct Case
    {
        double value;
        const char* text;
    } cases[] = {
        {12.5, "12.5"},
        {100, "100"},
        {1000000, "1000000"},
        {0.5, ".5"},
        {-0.5, "-.5"},
        {0.01, ".01"},
        {0.05, ".05"},
        {0.001, "1E-3"},
        {1.0 / 3.0, ".333333"},
        {-0.25, "-.25"},
        {1000000000, "1.00000E9"},
        {100000000, "1.00000E8"},
        {10000000, "10000000"},
        {210, "210"},
        {11.811, "11.811"},
        {1e-7, "1E-7"},
        {0.000123, "1.23E-4"},
        {0.0123456789, ".0123457"},
        {123456789, "1.23457E8"},
        {12345678, "12345700"},
        {1234565, "1234560"}, // exact tie: halves go to the even digit
        {1234575, "1234580"},
        {999999.5, "1000000"}, // rounding carries into a new digit
        {0, "0"},
        {-0.0, "0"},
        {-1234.5678, "-1234.57"},
        {static_cast<double>(0.1f), ".1"},
        {static_cast<double>(11.811f), "11.811"},
        {static_cast<double>(-0.001f), "-1E-3"},
    };
    // The rows cast from float carry the error of single precision: 0.1f widens to about
    // 0.10000000149, which six digits round back to .1.
    for (const auto& c : cases)
        EXPECT_EQ(XmlFloatToText(c.value), c.text) << c.value;
}

// The reader refuses "inf" and "NaN", so zero keeps the written text readable.
TEST(XmlFloatText, NonFiniteValuesAreWrittenAsZero)
{
    EXPECT_EQ(XmlFloatToText(std::numeric_limits<double>::infinity()), "0");
    EXPECT_EQ(XmlFloatToText(std::nan("")), "0");
}

TEST(XmlFloatText, WrittenValuesReadBackWithinSixDigits)
{
    // The fixed seed makes a failing value come up again on the next run.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> mant(-10, 10);
    std::uniform_int_distribution<int> exp10(-12, 12);
    for (int i = 0; i < 2000; ++i) {
        // Magnitudes run from far below 1E-3 up to about 1E13, so both the plain and the exponent
        // form are read back.
        double v = mant(rng) * std::pow(10.0, exp10(rng));
        auto back = XmlTextToFloat(XmlFloatToText(v));
        ASSERT_TRUE(back.has_value()) << XmlFloatToText(v);
        // Six digits are off by at most half a unit in the last one. That weighs most after a
        // leading 1: 0.000005 / 1.00000 is 5e-6 of the value, and the rest of the tolerance leaves
        // room for floating point error.
        EXPECT_NEAR(*back, v, std::fabs(v) * 5.1e-6) << XmlFloatToText(v);
    }
}

// One comma or one point may separate the decimals, and blanks around the number are skipped. A
// number too large for a double, such as 1e999, gives no value rather than infinity.
TEST(XmlFloatText, ReadingAcceptsPointOrCommaAndRejectsTheRest)
{
    struct Case
    {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"12,5", 12.5}, {"12.5", 12.5},  {".5", 0.5},        {"0.5", 0.5},
        {"-.5", -0.5},  {"1E-3", 0.001}, {"1.00000E9", 1e9}, {" 7 ", 7.0},
        {"abc", {}},    {"", {}},        {"1.5x", {}},       {"1,2,3", {}},
        {"NaN", {}},    {"inf", {}},     {"-INF", {}},       {"1e999", {}},
    };
    for (const auto& c : cases) {
        auto v = XmlTextToFloat(c.text);
        EXPECT_EQ(v.has_value(), c.value.has_value()) << c.text;
        // Both must hold a value before either is dereferenced; a mismatch has already been
        // reported above.
        if (v && c.value) {
            EXPECT_DOUBLE_EQ(*v, *c.value) << c.text;
        }
    }
}

// Hexadecimal text is taken as the 32-bit pattern, so $FFFFFFFF is -1 and only a 33rd bit, as in
// $100000000, is refused. Decimal text has to fit the signed range.
TEST(XmlIntegerText, DecimalAndDollarHexadecimal)
{
    struct Case
    {
        const char* text;
        std::optional<int32_t> value;
    } cases[] = {
        {"42", 42},
        {"-7", -7},
        {"$FF", 255},
        {"$80", 128},
        {"$ff", 255},
        {"$FFFFFFFF", -1},
        {"$00FFFFC0", 0xFFFFC0},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"2147483648", {}},
        {"99999999999", {}},
        {"$100000000", {}},
        {"12abc", {}},
        {"$", {}},
        {"0x10", {}},
        {"", {}},
        {"1.5", {}},
        {"--1", {}},
    };
    for (const auto& c : cases) {
        auto v = XmlTextToInt32(c.text);
        EXPECT_EQ(v, c.value) << c.text;
    }
    // The same edges at 64 bits: sixteen F digits give -1, a seventeenth digit is refused.
    EXPECT_EQ(XmlTextToInt64("9223372036854775807"), INT64_MAX);
    EXPECT_EQ(XmlTextToInt64("9223372036854775808"), std::nullopt);
    EXPECT_EQ(XmlTextToInt64("$FFFFFFFFFFFFFFFF"), -1);
    EXPECT_EQ(XmlTextToInt64("$10000000000000000"), std::nullopt);
}

// A number is true when it is not zero, in each form the number readers take, so "0,0" and "$0"
// are false. Other words give no value, which is distinct from false.
TEST(XmlBoolText, AnyCaseOrANumber)
{
    struct Case
    {
        const char* text;
        std::optional<bool> value;
    } cases[] = {
        {"true", true}, {"TRUE", true}, {"True", true}, {"false", false}, {"FaLsE", false},
        {"0", false},   {"1", true},    {"-3", true},   {"2.5", true},    {"0,0", false},
        {"$0", false},  {"yes", {}},    {"", {}},       {"truex", {}},    {"t", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(XmlTextToBool(c.text), c.value) << c.text;
    EXPECT_EQ(XmlBoolToText(true), "true");
    EXPECT_EQ(XmlBoolToText(false), "false");
}

TEST(XmlHexText, DollarAndUpperCaseDigits)
{
    EXPECT_EQ(XmlColorToText(0x00FFFFFF), "$00FFFFFF");
    EXPECT_EQ(XmlColorToText(0x00FFFFC0), "$00FFFFC0");
    EXPECT_EQ(XmlColorToText(0), "$00000000");
    EXPECT_EQ(XmlColorToText(0xFF0000AB), "$FF0000AB");
    // The second argument is the least number of digits: 5 is padded to $05.
    EXPECT_EQ(XmlHexToText(255, 2), "$FF");
    EXPECT_EQ(XmlHexToText(5, 2), "$05");
    EXPECT_EQ(XmlHexToText(0x1234, 2), "$1234"); // at least, not at most, the digits
}

TEST(XmlBase64, KnownVectorsAndRoundTrip)
{
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, coded] : vectors) {
        EXPECT_EQ(Base64Encode(QByteArray(plain)), coded);
        auto back = Base64Decode(coded);
        ASSERT_TRUE(back.has_value()) << coded;
        EXPECT_EQ(*back, QByteArray(plain));
    }
    std::mt19937 rng(3);
    // Steps of 7 leave remainders 0, 1 and 2 by turns when divided by 3, so each kind of padding
    // occurs.
    for (int size = 0; size < 300; size += 7) {
        QByteArray bytes(size, Qt::Uninitialized);
        for (char& c : bytes)
            c = char(rng());
        for (int line : {0, 76, 4}) {
            std::string text = Base64Encode(bytes, line);
            EXPECT_EQ(Base64Decode(text), bytes) << size << " " << line;
            // Agrees with Qt's encoder once line breaks are taken out.
            std::string flat = text;
            // Only the line feed is taken out, so a carriage return in the breaks would fail the
            // comparison.
            std::erase(flat, '\n');
            EXPECT_EQ(QByteArray::fromStdString(flat), bytes.toBase64());
        }
    }
}

TEST(XmlBase64, LinesOf76CharactersWithoutATrailingBreak)
{
    QByteArray bytes(120, 'x'); // 160 characters: 76 + 76 + 8
    std::string text = Base64Encode(bytes, kXmlBase64LineLength);
    ASSERT_EQ(text.size(), 162u);
    EXPECT_EQ(text[76], '\n');
    // The second line starts at 77, after the first break, so its own break stands at 77 + 76 =
    // 153.
    EXPECT_EQ(text[153], '\n');
    EXPECT_NE(text.back(), '\n');
    QByteArray exact(57, 'y'); // exactly 76 characters: no break at all
    EXPECT_EQ(Base64Encode(exact, 76).find('\n'), std::string::npos);
}

TEST(XmlBase64, BlanksAreIgnoredAndBadInputRejected)
{
    EXPECT_EQ(Base64Decode(" Zm9v\r\n  YmFy\t"), QByteArray("foobar"));
    // Blanks may even split the padding.
    EXPECT_EQ(Base64Decode("Zg=\n="), QByteArray("f"));
    // The rows cover wrong or misplaced padding, incomplete last groups, the - and _ of the URL
    // alphabet, and a byte above 127, which is negative where char is signed.
    for (const char* bad : {"Zm9v!", "Zg=", "Zg===", "Z===", "Zg==Zg==", "Zm9", "=Zg=", "Zm9vY",
                            "Zm-v", "Zm_v", "Z\x80==", "Zm=v"})
        EXPECT_FALSE(Base64Decode(bad).has_value()) << bad;
}

TEST(XmlBase64, ALongValueIsDecodedAPieceAtATime)
{
    // Some 300 KB of bytes in lines: handed over in pieces of a bounded size, in order, the
    // bytes of a decoding at once; a bad character ends it, and so does a sink that refuses.
    QByteArray bytes(300007, Qt::Uninitialized);
    std::mt19937 rng(5);
    for (char& c : bytes)
        c = char(rng());
    const std::string text = Base64Encode(bytes, kXmlBase64LineLength);
    QByteArray back;
    size_t pieces = 0, largest = 0;
    EXPECT_TRUE(Base64DecodeTo(text, [&](const char* Data, size_t Size) {
        ++pieces;
        largest = std::max(largest, Size);
        // The bytes are copied out here, so the test doesn't rely on Data after the call.
        back.append(Data, qsizetype(Size));
        return true;
    }));
    EXPECT_EQ(back, bytes);
    EXPECT_GT(pieces, 1u);
    EXPECT_LE(largest, size_t(65536));
    std::string bad = text;
    // The damage sits near the end, so the decoding has to fail although the sink accepts whatever
    // it is given.
    bad[bad.size() - 100] = '!';
    EXPECT_FALSE(Base64DecodeTo(bad, [](const char*, size_t) { return true; }));
    size_t calls = 0;
    // The sink takes the first piece and refuses the second. At 65536 bytes at most, 300007 bytes
    // need five pieces or more, so a count of 2 shows that nothing is handed over after a refusal.
    EXPECT_FALSE(Base64DecodeTo(text, [&](const char*, size_t) { return ++calls > 1 ? false : true; }));
    EXPECT_EQ(calls, 2u);
}

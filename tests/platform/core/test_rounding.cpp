/*
 * Feeds fixed literals through number rounding, text parsing and number formatting and compares
 * the results exactly, or nearly so for parsed floats. Round and Trunc are driven from one table,
 * so each input shows where the two differ. Parsing results are optionals: accepted text is read
 * with value(), and rejected text must give an empty optional. The tests share no state and can
 * run in any order.
 */
#include "NumberText.h"
#include "Rounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace plakora;

TEST(Rounding, HalvesGoToTheEvenNeighbour)
{
    struct Case
    {
        double in;
        int32_t round, trunc;
    } cases[] = {
        {0.5, 0, 0},    {1.5, 2, 1},    {2.5, 2, 2},    {3.5, 4, 3},
        {-0.5, 0, 0},   {-1.5, -2, -1}, {-2.5, -2, -2}, {2.4999, 2, 2},
        {2.5001, 3, 2}, {-2.7, -3, -2}, {7.0, 7, 7},    {0.0, 0, 0},
    };
    for (const auto& c : cases) {
        // The ties separate round-half-even from half-up: 2.5 gives 2 while 3.5 gives 4.
        EXPECT_EQ(Round(c.in), c.round) << c.in;
        EXPECT_EQ(Trunc(c.in), c.trunc) << c.in;
    }
}

TEST(Rounding, NanAndHugeValuesSaturate)
{
    EXPECT_EQ(Round(std::nan("")), 0);
    EXPECT_EQ(Round(1e300), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(Trunc(-1e300), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(Round(std::numeric_limits<double>::infinity()), std::numeric_limits<int32_t>::max());
}

TEST(NumberText, IntegersParseInDecimalAndDollarHex)
{
    EXPECT_EQ(TextToInt("42").value(), 42);
    EXPECT_EQ(TextToInt(" -17 ").value(), -17);
    EXPECT_EQ(TextToInt("$FF").value(), 255);
    // The result must be wider than 32 bits: $FFFFFFFF is 4294967295, which an int32_t would turn
    // into -1.
    EXPECT_EQ(TextToInt("$FFFFFFFF").value(), 0xFFFFFFFFll);
    EXPECT_FALSE(TextToInt("12a").has_value());
    EXPECT_FALSE(TextToInt("").has_value());
    EXPECT_FALSE(TextToInt("$").has_value());
    EXPECT_FALSE(TextToInt("99999999999999999999999").has_value());
}

TEST(NumberText, FloatsAcceptPointOrCommaAndRejectNonFinite)
{
    EXPECT_DOUBLE_EQ(TextToFloat("1.25").value(), 1.25);
    EXPECT_DOUBLE_EQ(TextToFloat("1,25").value(), 1.25);
    EXPECT_DOUBLE_EQ(TextToFloat(".5").value(), 0.5);
    EXPECT_DOUBLE_EQ(TextToFloat("-3E2").value(), -300.0);
    EXPECT_FALSE(TextToFloat("nan").has_value());
    EXPECT_FALSE(TextToFloat("inf").has_value());
    EXPECT_FALSE(TextToFloat("1e999").has_value());
    EXPECT_FALSE(TextToFloat("1.2.3").has_value());
    EXPECT_FALSE(TextToFloat("").has_value());
}

TEST(NumberText, SignificantDigitFormatting)
{
    EXPECT_EQ(FloatToTextSig(0.5, 6), "0.5");
    EXPECT_EQ(FloatToTextSig(210.0, 6), "210");
    // Six significant digits give 11.8110, and the trailing zero is dropped.
    EXPECT_EQ(FloatToTextSig(11.811024, 6), "11.811");
    EXPECT_EQ(FloatToTextSig(1.0 / 3.0, 6), "0.333333");
    EXPECT_EQ(FloatToTextSig(-0.0, 6), "0");
    EXPECT_EQ(DoubleToText(0.1), "0.1");
    // Exact equality holds only if DoubleToText writes enough digits to identify the double.
    EXPECT_EQ(TextToFloat(DoubleToText(1.0 / 3.0)).value(), 1.0 / 3.0);
}

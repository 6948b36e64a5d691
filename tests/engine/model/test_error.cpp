/*
 * Throws the engine's error and checks that the same text comes back as QString and C string.
 */
#include "engine/model/dtpError.h"

#include <gtest/gtest.h>

TEST(EngineError, CarriesItsMessage)
{
    try {
        throw plakora::EDtpError("Invalid page count");
    } catch (const plakora::EDtpError& e) {
        EXPECT_EQ(e.Message(), QString("Invalid page count"));
        EXPECT_STREQ(e.what(), "Invalid page count");
    }
}

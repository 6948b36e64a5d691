// The image readers' refusals say whether a picture is too large or holds less data than it
// declares, with the size it declares.
#include "ImageTestUtil.h"

#include "platform/imageio/ImageIO.h"
#include "support/HeapPeak.h"

#include <gtest/gtest.h>

using namespace plakora;
using namespace plakora::testutil;

// The limits a decode meets are told apart from damage, with the size the file declares:
// a header beyond the largest bitmap is too large even where a DCT scale could make it small,
// and strips that all point at one block hold the block's bytes once, not once a strip.
TEST(ImageParts, RefusalsSayWhetherAPictureIsTooLargeOrHoldsTooLittle)
{
    const struct
    {
        const char* Name;
        QByteArray File;
        TImageFault Fault;
        int64_t Width, Height;
    } cases[] = {
        {"a JPEG declaring 65500 x 65500", JpegDeclaring(65500, 65500, false), ifTooLarge, 65500,
         65500},
        {"a progressive JPEG declaring 30000 x 20000", JpegDeclaring(30000, 20000, true),
         ifTooLarge, 30000, 20000},
        {"a PNG declaring 65535 x 65535", PngDeclaring(65535, 65535), ifTooLarge, 65535, 65535},
        {"a TIFF declaring 40000 x 40000", TiffDeclaring(40000, 40000, 1, QByteArray(64, 'x')),
         ifTooLarge, 40000, 40000},
        {"a TIFF whose strips share one block", TiffWithSharedStrips(4096), ifTruncated, 4096,
         4096},
        {"a PNG declaring 16000 x 16000", PngDeclaring(16000, 16000), ifTruncated, 16000, 16000},
        {"a GIF declaring 16000 x 16000", GifDeclaring(16000, 16000), ifTruncated, 16000, 16000},
        {"a BMP cut short", BmpDeclaring(3000, 3000, 24, 0, QByteArray(999, 'x')), ifTruncated,
         3000, 3000},
        {"garbage", QByteArray("\x89PNG\r\n\x1a\n garbage after the signature"), ifOther, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_LT(c.File.size(), 64 * 1024);
        for (const bool reduced : {false, true}) {
            TDecodeOptions o;
            o.AllowQtFallback = false;
            if (reduced) o.TargetWidth = o.TargetHeight = 64;
            testutil::THeapPeak heap;
            try {
                TBitmap32 out;
                DecodeImage(c.File, out, o);
                ADD_FAILURE() << "decoded " << out.Width() << " x " << out.Height();
            } catch (const EImageIOError& e) {
                EXPECT_EQ(e.Fault(), c.Fault) << e.what();
                EXPECT_EQ(e.Width(), c.Width);
                EXPECT_EQ(e.Height(), c.Height);
                if (c.Fault == ifTooLarge) EXPECT_EQ(e.Limit(), DefaultMaxPixels);
            }
            if (testutil::THeapPeak::Available()) {
                EXPECT_LT(heap.PeakBytes(), int64_t(8) << 20);
            }
        }
    }
}

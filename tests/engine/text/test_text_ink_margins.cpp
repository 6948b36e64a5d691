// A text draws all of its glyphs whatever their ink: a box fitted to the regular text, then
// made bold (wider letters), still shows the last letter whole, in the bitmap texts and the
// outline texts, on the screen, in the page image and on a printed page.
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/model/dtpPage.h"
#include "engine/text/dtpPolygonText.h"
#include "engine/text/dtpTextKinds.h"
#include "engine/text/dtpTextShape.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>

using namespace plakora;

namespace {

constexpr double kDpm = 300.0 / 25.4;

// The rightmost and lowest columns and rows of dark pixels; -1 when there are none.
struct TInk
{
    int32_t Right = -1, Bottom = -1;
};

TInk DarkInk(const QImage& Img)
{
    TInk ink;
    for (int32_t y = 0; y < Img.height(); ++y)
        for (int32_t x = 0; x < Img.width(); ++x)
            if (qGray(Img.pixel(x, y)) < 160) {
                ink.Right = std::max(ink.Right, x);
                ink.Bottom = std::max(ink.Bottom, y);
            }
    return ink;
}

using TMake = std::function<std::unique_ptr<TdtpTextBaseShape>()>;

const std::pair<const char*, TMake> kKinds[] = {
    {"bitmap text", [] { return std::make_unique<TdtpTextShape>(); }},
    {"outline text", [] { return std::make_unique<TdtpPolygonText>(); }},
};

// A page of 90 x 50 mm with the text at Pts points, its box fitted to the regular letters.
struct TPageText
{
    TdtpDocument Doc;
    TdtpTextBaseShape* Text = nullptr;

    TPageText(const TMake& Make, const QString& Letters, float Pts)
    {
        InitializeEngine();
        RegisterTextShapeClasses();
        Doc.SetPageWidth(90);
        Doc.SetPageHeight(50);
        auto s = Make();
        Text = s.get();
        Text->SetText(Letters);
        Text->SetFontName(QStringLiteral("Tahoma"));
        Text->SetFontHeightPts(Pts);
        Doc.ShapeAdd(std::move(s));
        Text->SetDocLeft(20);
        Text->SetDocTop(15);
    }
};

// The page as it is painted on the screen at Dpm (caches at 300 dpi), as the page image
// export renders it, and as a printed page.
enum TOutput
{
    oScreen,
    oScreenZoomed,
    oImage,
    oPrint
};

QImage Render(TdtpDocument& Doc, TOutput Out)
{
    TdtpPage* page = Doc.CurrentPage();
    if (Out == oImage) return page->RenderToImage(300);
    if (Out == oPrint) {
        const float dpm = float(kDpm);
        QImage img(int(90 * dpm), int(50 * dpm), QImage::Format_RGB32);
        img.fill(0xFFFFFFFFu);
        QPainter p(&img);
        TdtpPrintCanvas canvas(&p);
        page->Print(canvas, {0, 0, img.width(), img.height()}, dpm, 0, false, false);
        return img;
    }
    const double screen = Out == oScreen ? 4.0 : 16.0;
    TBitmap32 b(int32_t(90 * screen), int32_t(50 * screen));
    b.Clear(0xFFFFFFFFu);
    TDeviceContext ctx;
    ctx.DeviceType = dtScreen;
    ctx.ActualDpm = float(screen);
    ctx.CacheDpm = float(kDpm);
    page->PaintShapeTo(b, {0, 0, 90, 50}, ctx, false);
    return b.ImageView().copy();
}

} // namespace

// A box fitted to the regular letters, then made bold, italic or both: the letters reach out
// of the box, and are drawn whole. Whole means as they are drawn with blanks after them, where
// nothing can stop their ink.
TEST(TextInkMargins, LettersWiderThanTheirBoxAreDrawnWhole)
{
    const TFontStyles styles[] = {fsBold, fsItalic, TFontStyles(fsBold | fsItalic)};
    for (const auto& [name, make] : kKinds) {
        SCOPED_TRACE(name);
        // Letters of an em too large for the glyph images too.
        const std::pair<const char*, float> cases[] = {
            {"Staff", 16}, {"Testo", 16}, {"Wolf", 16}, {"ff", 120}};
        for (const auto& [letters, pts] : cases) {
            SCOPED_TRACE(letters);
            for (const TFontStyles style : styles) {
                SCOPED_TRACE(int(style));
                for (const TOutput out : {oScreen, oScreenZoomed, oImage, oPrint}) {
                    SCOPED_TRACE(int(out));
                    // Copies of the bindings: not every compiler lets a lambda capture one.
                    const auto kind = make;
                    const float size = pts;
                    auto styled = [&](const QString& Text) {
                        TPageText t(kind, Text, size);
                        // The box keeps the regular letters' size.
                        t.Text->SetAutoSize(false);
                        t.Text->SetFontStyle(style);
                        return DarkInk(Render(t.Doc, out));
                    };
                    const TInk fitted = styled(QString::fromLatin1(letters));
                    const TInk open = styled(QString::fromLatin1(letters) + QStringLiteral("  "));
                    ASSERT_GE(fitted.Right, 0);
                    EXPECT_NEAR(fitted.Right, open.Right, 1);
                    EXPECT_NEAR(fitted.Bottom, open.Bottom, 1);
                }
            }
        }
    }
}

// A text draws all of its glyphs whatever their ink: a box fitted to the regular text, then
// made bold (wider letters), still shows the last letter whole, in the bitmap texts and the
// outline texts, on the screen, in the page image and on a printed page; an outline text in a
// face whose glyphs reach out of its cells (below the descent, above the ascent, past their
// advances) shows them, and their shadow, as far as their outlines go.
#include "OutlineTestUtil.h"

#include "engine/effects/dtpShadowEffect.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/model/dtpPage.h"
#include "engine/text/dtpFontRenderer.h"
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

namespace {

// The box of the pixels for which Is holds, in pixels (inclusive); Right < Left when none.
struct TPixelBox
{
    int32_t Left = INT32_MAX, Top = INT32_MAX, Right = -1, Bottom = -1;
};

TPixelBox PixelsWhere(const QImage& Img, const QRect& Area, const std::function<bool(QRgb)>& Is)
{
    TPixelBox box;
    const QRect a = Area.intersected(Img.rect());
    for (int32_t y = a.top(); y <= a.bottom(); ++y)
        for (int32_t x = a.left(); x <= a.right(); ++x)
            if (Is(Img.pixel(x, y))) {
                box.Left = std::min(box.Left, x);
                box.Top = std::min(box.Top, y);
                box.Right = std::max(box.Right, x);
                box.Bottom = std::max(box.Bottom, y);
            }
    return box;
}

double PixelsPerMm(TOutput Out)
{
    return Out == oScreen ? 4.0 : Out == oScreenZoomed ? 16.0 : kDpm;
}

// Black letters (the shadow is blue).
bool Letter(QRgb C)
{
    return qRed(C) < 160 && qBlue(C) < 160;
}
// Shadow: much more blue than red where the letters do not cover it.
bool ShadowPixel(QRgb C)
{
    return qBlue(C) > qRed(C) + 60;
}

} // namespace

// In a face whose glyphs reach below its descent (g, p, y and the comma), above its ascent
// (T) and past their advances (g's tail runs on under the letter after it and beyond), an
// outline text and the last line of an outline memo show their letters as far as the outlines
// go on every side, on the screen, in the page image and on a printed page; and a shadow
// shifted 0.8 mm down and right reaches 0.8 mm further.
TEST(TextInkMargins, OutlineLettersReachingOutOfTheirCellsAreDrawnWhole)
{
    using namespace outlinetest;
    const std::pair<const char*, std::function<std::unique_ptr<TdtpPolygonText>()>> kinds[] = {
        {"outline text", [] { return std::make_unique<TdtpPolygonText>(); }},
        {"outline memo", [] { return std::make_unique<TdtpPolygonMemo>(); }},
    };
    for (const auto& [name, make] : kinds) {
        SCOPED_TRACE(name);
        for (const bool shadowed : {false, true}) {
            SCOPED_TRACE(shadowed ? "with a shadow" : "without a shadow");
            InitializeEngine();
            RegisterTextShapeClasses();
            TdtpDocument doc;
            doc.SetPageWidth(90);
            doc.SetPageHeight(50);
            UseFonts(doc, {{QStringLiteral("Deep"), DeepFont()}});
            auto s = make();
            TdtpPolygonText* text = s.get();
            const bool memo = dynamic_cast<TdtpPolygonMemo*>(text) != nullptr;
            text->SetText(memo ? QStringLiteral("Tag,\r\nTypography, Design")
                               : QStringLiteral("Typography, Design"));
            text->SetFontName(QStringLiteral("Deep"));
            text->SetFontHeightPts(16);
            doc.ShapeAdd(std::move(s));
            text->SetDocLeft(20);
            text->SetDocTop(15);
            ASSERT_TRUE(text->Font());
            ASSERT_EQ(text->SpanCount(), memo ? 2 : 1);
            const outlinetest::TOutlineBox outline = outlinetest::OutlineBounds(*text);
            // The face's ink lies out of the box on three sides, by a millimetre or more.
            ASSERT_LT(outline.Top, text->DocTop() - 0.5);
            ASSERT_GT(outline.Bottom, text->DocTop() + text->DocHeight() + 1);
            ASSERT_GT(outline.Right, text->DocLeft() + text->DocWidth() + 1);
            TdtpShadowEffect* shadow = nullptr;
            if (shadowed) {
                shadow = dynamic_cast<TdtpShadowEffect*>(
                    text->EffectAddClass(TdtpShadowEffect::StaticClass(), true));
                ASSERT_NE(shadow, nullptr);
                shadow->SetIntensity(1.0f);
                shadow->SetColor(0xFF0000); // blue
                shadow->SetDeltaS(0.8f);
                shadow->SetDeltaX(1);
                shadow->SetDeltaY(1);
                shadow->SetBlur(0);
            }
            for (const TOutput out : {oScreen, oScreenZoomed, oImage, oPrint}) {
                SCOPED_TRACE(int(out));
                const double s = PixelsPerMm(out);
                const QImage img = Render(doc, out);
                // Around the text: from 3 mm above and left of the outline to 3 mm below and
                // right of it.
                const QRect area(
                    QPoint(int((outline.Left - 3) * s), int((outline.Top - 3) * s)),
                    QPoint(int((outline.Right + 3) * s), int((outline.Bottom + 3) * s)));
                const TPixelBox letters = PixelsWhere(img, area, Letter);
                ASSERT_GE(letters.Right, 0);
                // The last row and column an edge at E mm falls in, give or take the rounding
                // of a resampling and of the place of a printed shape.
                EXPECT_NEAR(letters.Bottom, outline.Bottom * s, 2);
                EXPECT_NEAR(letters.Right, outline.Right * s, 2);
                EXPECT_NEAR(letters.Top, outline.Top * s, 2);
                if (!shadowed) continue;
                // The shadow: the letters' ink shifted by the shadow's offset, rounded to whole
                // pixels of its rendering.
                const TPixelBox under = PixelsWhere(img, area, ShadowPixel);
                ASSERT_GE(under.Right, 0);
                EXPECT_NEAR(under.Bottom, letters.Bottom + 0.8 * s, 1.5);
                EXPECT_NEAR(under.Right, letters.Right + 0.8 * s, 1.5);
            }
        }
    }
}

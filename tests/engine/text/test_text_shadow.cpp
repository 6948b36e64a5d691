// A drop shadow under a bitmap text and an outline text: the shadow of every letter is whole,
// descenders included, on the screen, in the page image export and on a printed page.
#include "engine/effects/dtpShadowEffect.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/model/dtpPage.h"
#include "engine/text/dtpPolygonText.h"
#include "engine/text/dtpTextKinds.h"
#include "engine/text/dtpTextShape.h"
#include "platform/fonts/FontLibrary.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace plakora;

namespace {

constexpr double kDpm = 300.0 / 25.4;
// The shadow's colour: pure blue, told apart from the black text and the white paper.
constexpr TColor kShadowColor = 0xFF0000; // $BBGGRR

// A page of 90 x 50 mm with one text "Qg" at 16 points and a shadow as the effect panel makes
// it at Depth 8, blue and opaque enough to count.
struct TShadowedText
{
    TdtpDocument Doc;
    TdtpTextBaseShape* Text = nullptr;
    TdtpShadowEffect* Shadow = nullptr;

    explicit TShadowedText(std::unique_ptr<TdtpTextBaseShape> Shape, float Pts = 16)
    {
        InitializeEngine();
        RegisterTextShapeClasses();
        Doc.SetPageWidth(90);
        Doc.SetPageHeight(50);
        // Made as the program inserts a text: set up first, then placed on the page.
        Text = Shape.get();
        Text->SetText(QStringLiteral("Qg"));
        Text->SetFontName(QStringLiteral("Tahoma"));
        Text->SetFontHeightPts(Pts);
        Doc.ShapeAdd(std::move(Shape));
        Text->SetDocLeft(20);
        Text->SetDocTop(15);
        Shadow = dynamic_cast<TdtpShadowEffect*>(
            Text->EffectAddClass(TdtpShadowEffect::StaticClass(), true));
        Shadow->SetIntensity(1.0f);
        Shadow->SetColor(kShadowColor);
        // The panel shows a new shadow as Depth 3 towards the lower right (offsets 1 x 0.3
        // mm); Depth 8 makes the offsets 0.8 mm, set as the panel sets them.
        Shadow->SetDeltaS(0.8f);
        Shadow->SetDeltaX(1);
        Shadow->SetDeltaY(1);
        Shadow->SetDeltaA(-45);
    }
};

// The lowest row and the columns of pixels for which Is holds; -1 when none does.
struct TExtent
{
    int32_t Bottom = -1;
};

TExtent LowestRow(int32_t W, int32_t H, const std::function<bool(int32_t, int32_t)>& Is)
{
    TExtent e;
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            if (Is(x, y)) e.Bottom = y;
    return e;
}

// Shadow pixels on white paper: much more blue than red, not covered by the black text.
bool ShadowRgb(uint32_t Rgb)
{
    const int32_t r = int32_t((Rgb >> 16) & 0xFF), b = int32_t(Rgb & 0xFF);
    return b - r > 24;
}

// Text pixels: dark on every channel.
bool TextRgb(uint32_t Rgb)
{
    return ((Rgb >> 16) & 0xFF) < 100 && ((Rgb >> 8) & 0xFF) < 100 && (Rgb & 0xFF) < 100;
}

// The shadow reaches below the text's lowest ink by about its offset: it is whole when its
// lowest row lies at least the offset (less a pixel for rounding) below the text's.
void ExpectWholeShadow(const TShadowedText& S, int32_t TextBottom, int32_t ShadowBottom, double Dpm)
{
    ASSERT_GE(TextBottom, 0) << "the text is drawn";
    ASSERT_GE(ShadowBottom, 0) << "the shadow is drawn";
    const double offset = double(S.Shadow->DeltaY()) * S.Shadow->DeltaS() * Dpm;
    EXPECT_GE(ShadowBottom, TextBottom + int32_t(std::floor(offset)) - 1)
        << "the shadow's lowest row is cut off: text to " << TextBottom << ", shadow to "
        << ShadowBottom << ", offset " << offset << " px";
}

// The page as the editing view paints it: at the zoom's pixels per millimetre, with caches at
// the document's rendering resolution.
void ScreenRender(TShadowedText& S, double ScreenDpm)
{
    TBitmap32 page(int32_t(90 * ScreenDpm), int32_t(50 * ScreenDpm));
    page.Clear(0xFFFFFFFFu);
    TDeviceContext ctx;
    ctx.DeviceType = dtScreen;
    ctx.ActualDpm = float(ScreenDpm);
    ctx.CacheDpm = float(kDpm);
    S.Text->PaintShapeTo(page,
                         {0, 0, float(page.Width() / ScreenDpm), float(page.Height() / ScreenDpm)},
                         ctx, false);
    const int32_t w = page.Width(), h = page.Height();
    const int32_t text = LowestRow(w, h, [&](int32_t x, int32_t y) {
                             return TextRgb(page.Pixel(x, y) & 0xFFFFFF);
                         }).Bottom;
    const int32_t shadow = LowestRow(w, h, [&](int32_t x, int32_t y) {
                               return ShadowRgb(page.Pixel(x, y) & 0xFFFFFF);
                           }).Bottom;
    ExpectWholeShadow(S, text, shadow, ScreenDpm);
}

void ImageRender(TShadowedText& S, const QImage& Img, double Dpm)
{
    const int32_t text = LowestRow(Img.width(), Img.height(), [&](int32_t x, int32_t y) {
                             return TextRgb(Img.pixel(x, y) & 0xFFFFFF);
                         }).Bottom;
    const int32_t shadow = LowestRow(Img.width(), Img.height(), [&](int32_t x, int32_t y) {
                               return ShadowRgb(Img.pixel(x, y) & 0xFFFFFF);
                           }).Bottom;
    ExpectWholeShadow(S, text, shadow, Dpm);
}

using TMake = std::function<std::unique_ptr<TdtpTextBaseShape>()>;

const std::pair<const char*, TMake> kTexts[] = {
    {"bitmap text", [] { return std::make_unique<TdtpTextShape>(); }},
    {"outline text", [] { return std::make_unique<TdtpPolygonText>(); }},
};

} // namespace

TEST(TextShadow, TheWholeShadowIsDrawnOnTheScreen)
{
    for (const auto& [name, make] : kTexts) {
        SCOPED_TRACE(name);
        for (float pts : {8.0f, 16.0f}) {
            SCOPED_TRACE(pts);
            for (double screen : {kDpm, 8.4}) {
                SCOPED_TRACE(screen);
                TShadowedText s(make(), pts);
                ScreenRender(s, screen);
            }
        }
    }
}

TEST(TextShadow, TheWholeShadowIsInThePageImage)
{
    for (const auto& [name, make] : kTexts) {
        SCOPED_TRACE(name);
        TShadowedText s(make());
        const QImage img = s.Doc.CurrentPage()->RenderToImage(300);
        ImageRender(s, img, 300 / 25.4);
    }
}

TEST(TextShadow, TheWholeShadowIsPrinted)
{
    for (const auto& [name, make] : kTexts) {
        SCOPED_TRACE(name);
        TShadowedText s(make());
        const float dpm = float(kDpm);
        QImage img(int(90 * dpm), int(50 * dpm), QImage::Format_RGB32);
        img.fill(0xFFFFFFFFu);
        {
            QPainter p(&img);
            TdtpPrintCanvas canvas(&p);
            s.Doc.CurrentPage()->Print(canvas, {0, 0, img.width(), img.height()}, dpm, 0, false,
                                       false);
        }
        ImageRender(s, img, kDpm);
    }
}

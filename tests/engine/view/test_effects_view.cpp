// A business card in the document's window with one shape for each effect: the shadow, the
// frame, the reflection, the keyed-out colour, the operation list, the colour effects, the
// gradient, the texture and the CMYK proof show in the grabbed viewport where they belong, and
// a failing proof is shown as such.
#include "engine/effects/dtpAlphaToColorEffect.h"
#include "engine/effects/dtpCMYKEffect.h"
#include "engine/effects/dtpColorEffects.h"
#include "engine/effects/dtpFrameEffect.h"
#include "engine/effects/dtpGradientEffect.h"
#include "engine/effects/dtpImageEnEffect.h"
#include "engine/effects/dtpReflectionEffect.h"
#include "engine/effects/dtpShadowEffect.h"
#include "engine/effects/dtpTextureEffect.h"
#include "engine/effects/dtpTransparentEffect.h"
#include "engine/resources/dtpBitmapResource.h"
#include "engine/view/dtpDocumentControl.h"

#include "support/EffectFixture.h"

#include <QApplication>
#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

using namespace plakora;
using namespace plakora::testutil;

namespace {

struct EffectsInTheWindow : ::testing::Test
{
    void SetUp() override
    {
        InitializeEngine();
        doc.SetDefaultPageWidth(94);
        doc.SetDefaultPageHeight(54);
        doc.SetPageCount(1);
        // The margins' frame would cross the sampled points.
        doc.SetShowMargins(false);
        view = std::make_unique<TdtpDocumentControl>(&doc);
        view->SetBorderStyle(bsNone);
        view->resize(862, 600);
        view->show();
        QApplication::processEvents();
    }
    TdtpTestBoxShape* Place(float left, float top)
    {
        auto s = std::make_unique<TdtpTestBoxShape>();
        s->SetDocBounds(left, top, 20, 10);
        TdtpTestBoxShape* raw = s.get();
        doc.ShapeAdd(std::move(s));
        return raw;
    }
    // The viewport as it is painted now.
    QImage Grab() const
    {
        view->viewport()->repaint();
        return view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    // The grabbed colour at a point in a shape's millimetres.
    QColor At(const QImage& img, const TdtpShape& s, float x, float y) const
    {
        const TFloatPoint p = s.ShapeToScreen({x, y});
        return QColor(img.pixel(int(p.X), int(p.Y)));
    }
    TdtpDocument doc;
    std::unique_ptr<TdtpDocumentControl> view;
};

} // namespace

TEST_F(EffectsInTheWindow, ACardWithEveryEffect)
{
    TdtpTestBoxShape* shadowed = Place(5, 5);
    auto* shadow = static_cast<TdtpShadowEffect*>(
        shadowed->EffectAddClass(TdtpShadowEffect::StaticClass(), true));
    shadow->SetDeltaX(1);
    shadow->SetDeltaY(1);
    shadow->SetIntensity(1);
    TdtpTestBoxShape* framed = Place(37, 5);
    framed->EffectAddClass(TdtpFrameEffect::StaticClass(), true);
    TdtpTestBoxShape* reflected = Place(67, 5);
    reflected->EffectAddClass(TdtpReflectionEffect::StaticClass(), true);
    TdtpTestBoxShape* keyed = Place(5, 34);
    auto* key = static_cast<TdtpTransparentEffect*>(
        keyed->EffectAddClass(TdtpTransparentEffect::StaticClass(), true));
    key->SetTransColor(TColor(200 | (30 << 8) | (30 << 16)));
    key->SetTolerance(10);
    TdtpTestBoxShape* adjusted = Place(37, 34);
    static_cast<TdtpImageEnEffect*>(
        adjusted->EffectAddClass(TdtpImageEnEffect::StaticClass(), true))
        ->SetImageEnEffect("RGB;-200;100;100\nbrak");
    TdtpTestBoxShape* plain = Place(67, 34);

    const QImage img = Grab();
    ASSERT_GT(doc.ScreenDpm(), 5) << "the card fills the window";
    const QColor white(Qt::white), red(200, 30, 30);

    EXPECT_EQ(At(img, *plain, 10, 5), red);
    EXPECT_EQ(At(img, *plain, 10, 11.5f), white) << "a plain shape has nothing around it";
    // The shadow: dark below and right of the shape, nothing above and left.
    EXPECT_LT(At(img, *shadowed, 20.5f, 6).red(), 60);
    EXPECT_LT(At(img, *shadowed, 10, 10.5f).green(), 60);
    EXPECT_EQ(At(img, *shadowed, -0.5f, 5), white);
    EXPECT_EQ(At(img, *shadowed, 10, -0.5f), white);
    EXPECT_EQ(At(img, *shadowed, 10, 5), red);
    // The frame: its black band 2 mm out, the white plate inside it.
    EXPECT_LT(At(img, *framed, -2, 5).lightness(), 40);
    EXPECT_LT(At(img, *framed, 10, 12).lightness(), 40);
    EXPECT_EQ(At(img, *framed, -1, 5), white);
    EXPECT_EQ(At(img, *framed, 10, 5), red);
    // The reflection: nothing in the 2 mm gap, then a fading red mirror.
    EXPECT_EQ(At(img, *reflected, 10, 11), white);
    const QColor mirror = At(img, *reflected, 10, 12.5f);
    EXPECT_GT(mirror.red(), mirror.green() + 10);
    EXPECT_GT(mirror.green(), red.green());
    // The keyed-out colour leaves the page showing; the operation list recolours.
    EXPECT_EQ(At(img, *keyed, 10, 5), white);
    EXPECT_EQ(At(img, *adjusted, 10, 5), QColor(0, 130, 130));
}

TEST_F(EffectsInTheWindow, ACardWithEveryColourAndFillEffect)
{
    TdtpTestBoxShape* brightened = Place(5, 5);
    auto* bc = static_cast<TdtpBrightContrEffect*>(
        brightened->EffectAddClass(TdtpBrightContrEffect::StaticClass(), true));
    bc->SetBrightness(50);
    TdtpTestBoxShape* turned = Place(37, 5);
    static_cast<TdtpHSLAdjustEffect*>(
        turned->EffectAddClass(TdtpHSLAdjustEffect::StaticClass(), true))
        ->SetHue(1.0f / 3);
    TdtpTestBoxShape* toned = Place(67, 5);
    toned->EffectAddClass(TdtpSepiaEffect::StaticClass(), true);
    TdtpTestBoxShape* graded = Place(5, 20);
    graded->EffectAddClass(TdtpGradientEffect::StaticClass(), true);
    TdtpTestBoxShape* textured = Place(37, 20);
    auto* texture = static_cast<TdtpTextureEffect*>(
        textured->EffectAddClass(TdtpTextureEffect::StaticClass(), true));
    TBitmap32 tile(2, 1);
    tile.SetPixel(0, 0, Color32(0, 0, 255, 255));
    tile.SetPixel(1, 0, Color32(255, 255, 0, 255));
    texture->Texture()->LoadFromBitmap(&tile, ".png");
    texture->SetTiled(false);
    TdtpTestBoxShape* proofed = Place(67, 20);
    auto* proof =
        static_cast<TdtpCMYKEffect*>(proofed->EffectAddClass(TdtpCMYKEffect::StaticClass(), true));
    proofed->Color = Color32(0, 0, 255, 255);
    proof->Setsrcprofile("/usr/share/color/icc/colord/sRGB.icc");
    proof->Setdestprofile("/usr/share/color/icc/ghostscript/default_cmyk.icc");
    proof->Setintentprofile("1");
    TdtpTestBoxShape* silhouette = Place(5, 36);
    silhouette->EffectAddClass(TdtpAlphaToColorEffect::StaticClass(), true);

    QImage img = Grab();
    EXPECT_EQ(At(img, *brightened, 10, 5), QColor(250, 80, 80));
    const QColor green = At(img, *turned, 10, 5);
    EXPECT_GT(green.green(), 190);
    EXPECT_LT(green.red(), 40);
    // Sepia of (200, 30, 30): Y = 18050 shr 8 = 70, then 140, 105, 70.
    EXPECT_EQ(At(img, *toned, 10, 5), QColor(140, 105, 70));
    EXPECT_GT(At(img, *graded, 1, 5).lightness(), 230);
    EXPECT_LT(At(img, *graded, 19, 5).lightness(), 25);
    // The two texture pixels stretched over the box: blue on the left, yellow on the right.
    const QColor left = At(img, *textured, 2, 5), right = At(img, *textured, 18, 5);
    EXPECT_GT(left.blue(), 200);
    EXPECT_LT(left.red(), 60);
    EXPECT_GT(right.red(), 200);
    EXPECT_GT(right.green(), 200);
    EXPECT_LT(right.blue(), 60);
    const QColor proofBlue = At(img, *proofed, 10, 5);
    EXPECT_GT(proofBlue.blue(), proofBlue.red());
    EXPECT_LT(proofBlue.blue() - proofBlue.red(), 230) << "the press cannot print pure blue";
    // Alpha to colour: the shape black, its surroundings white (in its own rendering only).
    EXPECT_EQ(At(img, *silhouette, 10, 5), QColor(0, 0, 0));
    EXPECT_TRUE(view->ProofFailure().isEmpty());
    const QRect bar = view->ProofFailureRect();
    EXPECT_NE(QColor(img.pixel(bar.center())),
              QColor::fromRgb(TdtpDocumentControl::ProofFailureColor));

    // A proof whose press profile is missing: the shape shows unproofed, and the window says so.
    proof->Setdestprofile("/nonexistent/press.icc");
    img = Grab();
    EXPECT_EQ(At(img, *proofed, 10, 5), QColor(0, 0, 255));
    EXPECT_TRUE(view->ProofFailure().contains("/nonexistent/press.icc"));
    EXPECT_EQ(QColor(img.pixel(bar.center())),
              QColor::fromRgb(TdtpDocumentControl::ProofFailureColor));
    // Mended, the bar goes.
    proof->Setdestprofile("/usr/share/color/icc/ghostscript/default_cmyk.icc");
    img = Grab();
    EXPECT_TRUE(view->ProofFailure().isEmpty());
    EXPECT_NE(QColor(img.pixel(bar.center())),
              QColor::fromRgb(TdtpDocumentControl::ProofFailureColor));
}

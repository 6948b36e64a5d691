// A business card in the document's window with one shape for each effect: the shadow, the
// frame, the reflection, the keyed-out colour and the operation list show in the grabbed
// viewport where they belong.
#include "engine/effects/dtpFrameEffect.h"
#include "engine/effects/dtpImageEnEffect.h"
#include "engine/effects/dtpReflectionEffect.h"
#include "engine/effects/dtpShadowEffect.h"
#include "engine/effects/dtpTransparentEffect.h"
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

    view->viewport()->repaint();
    const QImage img = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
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

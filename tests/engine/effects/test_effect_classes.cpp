// The engine's effect classes in the registry, and a shape carrying one of each through its
// XML and through the undo of deleting them.
#include "engine/edit/dtpUndoText.h"
#include "engine/effects/dtpAlphaToColorEffect.h"
#include "engine/effects/dtpBlurEffects.h"
#include "engine/effects/dtpCMYKEffect.h"
#include "engine/effects/dtpColorEffects.h"
#include "engine/effects/dtpFrameEffect.h"
#include "engine/effects/dtpGradientEffect.h"
#include "engine/effects/dtpImageEnEffect.h"
#include "engine/effects/dtpMaskEffect.h"
#include "engine/effects/dtpMaskKinds.h"
#include "engine/effects/dtpReflectionEffect.h"
#include "engine/effects/dtpShadowEffect.h"
#include "engine/effects/dtpTextureEffect.h"
#include "engine/effects/dtpTransparentEffect.h"
#include "engine/resources/dtpBitmapResource.h"

#include "engine/model/dtpPage.h"
#include "support/BitmapTestUtil.h"
#include "support/EffectFixture.h"

#include <QBuffer>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace plakora;
using namespace plakora::testutil;

TEST(EffectClasses, RegisteredByNameInListOrder)
{
    // Registers the engine's own classes; without it the lookups below would have nothing to find.
    InitializeEngine();
    struct Case
    {
        TdtpEffectClass Class;
        const char* Name;
        const char* Display;
        bool Published;
    };
    // The order of the rows is part of the test: the loop below expects the registry to hold the
    // classes in this sequence, though other classes may stand between them. Published says
    // whether a class also appears in the list from GetEffectClassList.
    const Case cases[] = {
        {TdtpMaskEffect::StaticClass(), "TdtpMaskEffect", "Mask", false},
        {TdtpImageEnEffect::StaticClass(), "TdtpImageEnEffect", "ImageEn", false},
        {TdtpTransparentEffect::StaticClass(), "TdtpTransparentEffect", "Transparent", false},
        {TdtpBrightContrEffect::StaticClass(), "TdtpBrightContrEffect", "Brightness/Contrast",
         true},
        {TdtpHSLAdjustEffect::StaticClass(), "TdtpHSLAdjustEffect", "HSL Adjustment", true},
        {TdtpSepiaEffect::StaticClass(), "TdtpSepiaEffect", "Sepia", true},
        {TdtpCMYKEffect::StaticClass(), "TdtpCMYKEffect", "CMYK", false},
        {TdtpShadowEffect::StaticClass(), "TdtpShadowEffect", "Shadow", true},
        {TdtpFrameEffect::StaticClass(), "TdtpFrameEffect", "Frame", true},
        {TdtpGradientEffect::StaticClass(), "TdtpGradientEffect", "Gradient", true},
        {TdtpAlphaToColorEffect::StaticClass(), "TdtpAlphaToColorEffect", "AlphaToColor", false},
        {TdtpTextureEffect::StaticClass(), "TdtpTextureEffect", "Texture", true},
        {TdtpReflectionEffect::StaticClass(), "TdtpReflectionEffect", "Reflection", true},
        {TdtpBlurEffect::StaticClass(), "TdtpBlurEffect", "Blur", true},
        {TdtpWhiteBalanceEffect::StaticClass(), "TdtpWhiteBalanceEffect", "WhiteBalance", true},
        {TdtpNoiseEffect::StaticClass(), "TdtpNoiseEffect", "Noise", true},
        {TdtpBevelEffect::StaticClass(), "TdtpBevelEffect", "Bevel", true},
        {TdtpMotionBlurEffect::StaticClass(), "TdtpMotionBlurEffect", "MotionBlur", true},
        {TdtpSharpenEffect::StaticClass(), "TdtpSharpenEffect", "Sharpen", true},
    };
    std::vector<TEffectListItem> list;
    GetEffectClassList(&list);
    const auto& registered = RegisteredEffectClasses();
    // Gives the index in the full registry, published or not, or -1 for a class that is not
    // registered.
    auto place = [&](TdtpEffectClass c) {
        for (size_t i = 0; i < registered.size(); ++i)
            if (registered[i].FClass == c) return int32_t(i);
        return -1;
    };
    // Both start at -1, so that a first class found at place 0 already counts as later.
    int32_t last = -1, listed = -1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(FindEffectClass(c.Name), c.Class);
        EXPECT_EQ(c.Class->EffectName(), c.Display);
        // The created object must report the name it is registered under, since XML stores that
        // name and loading looks the class up by it.
        EXPECT_EQ(c.Class->Create()->ClassName(), c.Name);
        const int32_t at = place(c.Class);
        // Each class must stand after the one before it, which also rules out a missing class, as
        // that gives -1.
        EXPECT_GT(at, last);
        last = at;
        EXPECT_EQ(registered[size_t(at)].FIsPublished, c.Published);
        const auto it = std::find_if(list.begin(), list.end(),
                                     [&](const TEffectListItem& i) { return i.Class == c.Class; });
        // Checked in both directions: a published class has to be in the list, and an unpublished
        // one must not be.
        EXPECT_EQ(it != list.end(), c.Published);
        if (it != list.end()) {
            EXPECT_EQ(it->Name, c.Display);
            // The list is shorter than the registry, so its positions are followed separately.
            // They must rise in the same order.
            EXPECT_GT(int32_t(it - list.begin()), listed);
            listed = int32_t(it - list.begin());
        }
    }
    // The base class comes after them all; the bases of effect families are not registered.
    EXPECT_GT(place(TdtpEffect::StaticClass()), last);
    for (TdtpEffectClass base :
         {TdtpColorLUTEffect::StaticClass(), TdtpColorFunctionEffect::StaticClass(),
          TdtpCmykFunctionEffect::StaticClass(), TdtpReplacementEffect::StaticClass()})
        EXPECT_EQ(place(base), -1) << base->ClassName;
}

using EffectClassesOnShape = TEffectFixture;

TEST_F(EffectClassesOnShape, OneOfEachThroughShapeXmlAndDeleteUndo)
{
    // The text has semicolons and a line break, both of which have to come through the XML
    // unchanged.
    Add<TdtpImageEnEffect>()->SetImageEnEffect("RGB;1;2;3\nbrak");
    Add<TdtpTransparentEffect>()->SetTolerance(7);
    // 0.7 has no exact binary form. The comparison after loading is exact, so the text written
    // must have enough digits to give back the same float.
    Add<TdtpShadowEffect>()->SetBlur(0.7f);
    Add<TdtpFrameEffect>()->SetFrameRadius(2.5f);
    Add<TdtpReflectionEffect>()->SetDeltaZ(9);
    Add<TdtpBrightContrEffect>()->SetContrast(1.5f);
    Add<TdtpHSLAdjustEffect>()->SetHue(0.25f);
    Add<TdtpSepiaEffect>()->SetDepth(20);
    Add<TdtpCMYKEffect>()->Setintentprofile("2");
    auto* gradient = Add<TdtpGradientEffect>();
    gradient->SetPaletteMethod(pmColorStops);
    gradient->Stops().AddStop(0xFF102030u, 0);
    gradient->Stops().AddStop(0xFFF0E0D0u, 1);
    gradient->SetReplace(rtReplaceGreen);
    auto* texture = Add<TdtpTextureEffect>();
    const TBitmap32 image = Filled(3, 3, Color32(0, 200, 0, 255));
    // The picture goes in as PNG, which loses nothing, so a texture restored after the deletion
    // can draw the same pixels.
    texture->Texture()->LoadFromBitmap(&image, ".png");
    texture->SetReplace(rtReplaceBlue);
    // Disabled, so the last effect in the chain leaves the picture alone and the rendering still
    // shows the others. It is nevertheless saved, deleted and restored like them.
    Add<TdtpAlphaToColorEffect>()->SetEnabled(false);
    // Rendered once all twelve effects are set; this is what the restored chain is compared with
    // at the end.
    const TBitmap32 before = Render(5);

    auto xml = CreateXmlDocument("Shape");
    shape->SaveToXml(xml->Root());
    // The class is handed over directly and not looked up from the ClassName element, so this does
    // not depend on the test shape being registered.
    auto copy = TdtpShape::CreateFromXml(TdtpTestBoxShape::StaticClass(), xml->Root());
    auto* s = dynamic_cast<TdtpEffectShape*>(copy.get());
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->EffectCount(), 12);
    // Loading keeps the order in which the effects were added, so each index below matches the
    // order of the Add calls above.
    EXPECT_EQ(dynamic_cast<TdtpImageEnEffect*>(s->Effects(0))->ImageEnEffect(), "RGB;1;2;3\nbrak");
    EXPECT_EQ(dynamic_cast<TdtpTransparentEffect*>(s->Effects(1))->Tolerance(), 7);
    EXPECT_EQ(dynamic_cast<TdtpShadowEffect*>(s->Effects(2))->Blur(), 0.7f);
    EXPECT_EQ(dynamic_cast<TdtpFrameEffect*>(s->Effects(3))->FrameRadius(), 2.5f);
    EXPECT_EQ(dynamic_cast<TdtpReflectionEffect*>(s->Effects(4))->DeltaZ(), 9);
    EXPECT_EQ(dynamic_cast<TdtpBrightContrEffect*>(s->Effects(5))->Contrast(), 1.5f);
    EXPECT_EQ(dynamic_cast<TdtpHSLAdjustEffect*>(s->Effects(6))->Hue(), 0.25f);
    EXPECT_EQ(dynamic_cast<TdtpSepiaEffect*>(s->Effects(7))->Depth(), 20);
    EXPECT_EQ(dynamic_cast<TdtpCMYKEffect*>(s->Effects(8))->intentprofile(), "2");
    EXPECT_EQ(dynamic_cast<TdtpGradientEffect*>(s->Effects(9))->Stops().Count(), 2);
    EXPECT_EQ(dynamic_cast<TdtpTextureEffect*>(s->Effects(10))->Replace(), rtReplaceBlue);
    EXPECT_NE(dynamic_cast<TdtpAlphaToColorEffect*>(s->Effects(11)), nullptr);
    // The margins depend on the effects, so an equal bottom margin shows that the loaded values
    // act as the original ones do.
    EXPECT_EQ(s->EffectiveCurbBottom(), shape->EffectiveCurbBottom());

    // Deleting each and undoing brings back the same rendering.
    doc.UndoClear();
    // Index 0 each time, because the rest of the list moves up after every deletion.
    for (int i = 0; i < 12; ++i)
        shape->EffectDelete(0);
    EXPECT_EQ(shape->EffectCount(), 0);
    // The last effect deleted comes back first, and each later undo puts an earlier one in front
    // of it. That rebuilds the original order, which the rendering depends on.
    for (int i = 0; i < 12; ++i)
        doc.Undo();
    ASSERT_EQ(shape->EffectCount(), 12);
    EXPECT_TRUE(SameBitmap(Render(5), before));
}

// Writes the seeds of the fuzz targets that read effects with our own writers:
// PLAKORA_SEED_DIR=fuzz/corpus test_engine_effects --gtest_also_run_disabled_tests
//     --gtest_filter='*WriteEffectFuzzSeeds'
TEST(EffectClasses, DISABLED_WriteEffectFuzzSeeds)
{
    InitializeEngine();
    const QString dir = qEnvironmentVariable("PLAKORA_SEED_DIR");
    // Stops here when the variable is not set, so that nothing is written below an unintended
    // path.
    ASSERT_FALSE(dir.isEmpty());
    // Makes the folder when needed and replaces a file of the same name, so each seed needs its
    // own name to be kept. A failed ASSERT inside leaves only this lambda; the test goes on with
    // the next file.
    auto write = [&](const QString& sub, const QString& name, const QByteArray& bytes) {
        QDir().mkpath(dir + "/" + sub);
        QFile f(dir + "/" + sub + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    // Business cards (front and back) with effect shapes on their front pages.
    auto card = [](TdtpDocument& d) {
        // The default size is set before the page count, so that it is in place when the pages are
        // added.
        d.SetDefaultPageWidth(94);
        d.SetDefaultPageHeight(54);
        d.SetPageCount(2);
        d.Pages(0)->SetName("Front");
        d.Pages(1)->SetName("Back");
    };
    auto placeOn = [](TdtpDocument& d, float x, float y) {
        auto s = std::make_unique<TdtpEffectShape>();
        // Every shape is 20 by 12. With the corners used below, x at 5, 35 or 65 and y at 5 or 30,
        // none overlap, and the farthest one ends at 85 by 42 inside the 94 by 54 card.
        s->SetDocBounds(x, y, 20, 12);
        // The pointer is taken before the move. The document owns the shape, so the result can be
        // used only while that document lives.
        TdtpEffectShape* raw = s.get();
        d.ShapeAdd(std::move(s));
        return raw;
    };
    // A card whose front page carries the shadow, frame, reflection, key and operation list.
    TdtpDocument doc;
    card(doc);
    auto add = [&](float x, float y) { return placeOn(doc, x, y); };
    add(5, 5)->EffectAdd(std::make_unique<TdtpShadowEffect>());
    add(35, 5)->EffectAdd(std::make_unique<TdtpFrameEffect>());
    add(65, 5)->EffectAdd(std::make_unique<TdtpReflectionEffect>());
    TdtpEffectShape* photo = add(5, 30);
    photo->EffectAdd(std::make_unique<TdtpTransparentEffect>());
    auto ops = std::make_unique<TdtpImageEnEffect>();
    // One operation per line with fields parted by semicolons. The lines differ on purpose in
    // shape: an empty field, a decimal comma, and a last line with no fields at all.
    ops->SetImageEnEffect("Contrast;30;;5\nSharpen;10;4\nLens;60;30;40;20;1,5;1\nbrak");
    photo->EffectAdd(std::move(ops));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    doc.SaveToStream(buffer);
    write("fuzz_document", "effects_page.stor", buffer.data());
    // One element per effect class for the effect reader.
    for (int32_t i = 0; i < photo->EffectCount(); ++i)
        write("fuzz_effect_xml", photo->Effects(i)->ClassName() + ".xml",
              EffectXml(*photo->Effects(i)));
    for (const TdtpShape* s : {doc.Shapes(0), doc.Shapes(1), doc.Shapes(2)}) {
        // The first three shapes carry one effect each, of three different classes, so the class
        // name alone is enough for the file name. The cast holds because placeOn makes only effect
        // shapes.
        const TdtpEffect* e = static_cast<const TdtpEffectShape*>(s)->Effects(0);
        write("fuzz_effect_xml", e->ClassName() + ".xml", EffectXml(*e));
    }

    // A second card with the colour, proof, gradient and texture effects.
    TdtpDocument fills;
    card(fills);
    auto place = [&](float x, float y) { return placeOn(fills, x, y); };
    TdtpEffectShape* toned = place(5, 5);
    auto bc = std::make_unique<TdtpBrightContrEffect>();
    bc->SetBrightness(12);
    bc->SetContrast(1.3f);
    toned->EffectAdd(std::move(bc));
    auto hsl = std::make_unique<TdtpHSLAdjustEffect>();
    hsl->SetHue(0.4f);
    hsl->SetSaturation(-0.1f);
    toned->EffectAdd(std::move(hsl));
    toned->EffectAdd(std::make_unique<TdtpSepiaEffect>());
    auto proof = std::make_unique<TdtpCMYKEffect>();
    proof->Setsrcprofile("/usr/share/color/icc/colord/sRGB.icc");
    proof->Setdestprofile("/usr/share/color/icc/ghostscript/default_cmyk.icc");
    proof->Setintentprofile("1");
    proof->Setblackcomp(true);
    toned->EffectAdd(std::move(proof));
    TdtpEffectShape* graded = place(35, 5);
    auto preset = std::make_unique<TdtpGradientEffect>();
    preset->SetPaletteMethod(pmPreset);
    preset->SetPreset(8);
    // Preset and direction are set away from each other's use below: this gradient takes its
    // colours from a preset, the next two from stops and from a custom palette, so all three ways
    // are stored.
    preset->SetDirection(8);
    graded->EffectAdd(std::move(preset));
    auto stops = std::make_unique<TdtpGradientEffect>();
    stops->SetPaletteMethod(pmColorStops);
    stops->Stops().AddStop(0xFF204080u, 0);
    stops->Stops().AddStop(0xFFFFC000u, 0.6);
    stops->Stops().AddStop(0xFF101010u, 1);
    // The alpha stops are a list of their own, so this effect stores two lists of different
    // length, three colours and two alpha values.
    stops->StopsAlpha().AddStop(0xFF000000u, 0);
    stops->StopsAlpha().AddStop(0xFF808080u, 1);
    stops->SetReplace(rtReplaceRed);
    // Takes the original rendering as source and not the result of the preset gradient before it,
    // so the seed has a source other than the chain so far.
    stops->SetSource(-1);
    graded->EffectAdd(std::move(stops));
    TdtpEffectShape* custom = place(65, 5);
    auto palette = std::make_unique<TdtpGradientEffect>();
    palette->SetPaletteMethod(pmCustom);
    // Fills the whole palette with differing colours. The upper byte is set separately to keep
    // each entry opaque; entry 1, for example, becomes 0xFF00401B.
    for (int32_t i = 0; i < GradientPaletteSize; ++i)
        palette->CustomPalette()[size_t(i)] = 0xFF000000u | TColor32(i * 16411);
    palette->SetDirection(2);
    custom->EffectAdd(std::move(palette));
    TdtpEffectShape* textured = place(5, 30);
    auto texture = std::make_unique<TdtpTextureEffect>();
    TBitmap32 image(4, 3);
    // Twelve pixels for the 4 by 3 image, written as one run. The steps make greys from 0 to 0xE7
    // (11 times 0x15), so no channel carries over into the next one.
    for (int32_t i = 0; i < 12; ++i)
        image.Bits()[i] = 0xFF000000u | TColor32(i * 0x151515);
    texture->Texture()->LoadFromBitmap(&image, ".png");
    texture->SetOffsetX(1.5f);
    texture->SetRenderDpm(2);
    textured->EffectAdd(std::move(texture));
    // A second texture from the same picture, untiled and with another replace mode, so both ways
    // of laying it out are stored.
    auto stretched = std::make_unique<TdtpTextureEffect>();
    stretched->Texture()->LoadFromBitmap(&image, ".png");
    stretched->SetTiled(false);
    stretched->SetReplace(rtReplaceAny);
    place(35, 30)->EffectAdd(std::move(stretched));
    place(65, 30)->EffectAdd(std::make_unique<TdtpAlphaToColorEffect>());
    QBuffer fillBuffer;
    fillBuffer.open(QIODevice::WriteOnly);
    fills.SaveToStream(fillBuffer);
    write("fuzz_document", "fill_effects_page.stor", fillBuffer.data());
    for (int32_t k = 0; k < fills.Pages(0)->ShapeCount(); ++k) {
        const auto* s = static_cast<const TdtpEffectShape*>(fills.Shapes(k));
        // The file name adds the shape's and the effect's index, as a class can occur more than
        // once. The two gradients on shape 1 end in _10 and _11 and do not overwrite each other.
        // The digits are not parted, which is clear only while both indices stay below ten.
        for (int32_t i = 0; i < s->EffectCount(); ++i)
            write("fuzz_effect_xml",
                  s->Effects(i)->ClassName() + "_" + QString::number(k) + QString::number(i) +
                      ".xml",
                  EffectXml(*s->Effects(i)));
    }

    // A third card with the blur family.
    TdtpDocument blurs;
    card(blurs);
    auto spot = [&](float x, float y) { return placeOn(blurs, x, y); };
    auto blur = std::make_unique<TdtpBlurEffect>();
    blur->SetBlur(4);
    spot(5, 5)->EffectAdd(std::move(blur));
    auto bevel = std::make_unique<TdtpBevelEffect>();
    bevel->SetAzimuth(135);
    bevel->SetElevation(1.5f);
    bevel->SetPreview(false);
    spot(35, 5)->EffectAdd(std::move(bevel));
    auto balance = std::make_unique<TdtpWhiteBalanceEffect>();
    balance->SetColor(0xC0E0F0);
    balance->SetBlur(1);
    TdtpEffectShape* photo2 = spot(65, 5);
    // Two white balance effects on one shape, the first with its own colour and blur, the second
    // with its defaults. The indices in the file names keep them apart.
    photo2->EffectAdd(std::move(balance));
    photo2->EffectAdd(std::make_unique<TdtpWhiteBalanceEffect>());
    photo2->EffectAdd(std::make_unique<TdtpSharpenEffect>());
    auto noise = std::make_unique<TdtpNoiseEffect>();
    noise->SetTypeNoise(1);
    noise->SetAmount(40);
    spot(5, 30)->EffectAdd(std::move(noise));
    auto motion = std::make_unique<TdtpMotionBlurEffect>();
    motion->SetBlur(7);
    // A negative angle, next to the positive one of the bevel, puts a minus sign into the stored
    // values.
    motion->SetAzimuth(-30);
    spot(35, 30)->EffectAdd(std::move(motion));
    QBuffer blurBuffer;
    blurBuffer.open(QIODevice::WriteOnly);
    blurs.SaveToStream(blurBuffer);
    write("fuzz_document", "blur_effects_page.stor", blurBuffer.data());
    for (int32_t k = 0; k < blurs.Pages(0)->ShapeCount(); ++k) {
        const auto* s = static_cast<const TdtpEffectShape*>(blurs.Shapes(k));
        for (int32_t i = 0; i < s->EffectCount(); ++i)
            write("fuzz_effect_xml",
                  s->Effects(i)->ClassName() + "_" + QString::number(k) + QString::number(i) +
                      ".xml",
                  EffectXml(*s->Effects(i)));
    }

    // A fourth card with every mask kind and the blur family on one page.
    TdtpDocument masks;
    card(masks);
    auto at = [&](float x, float y) { return placeOn(masks, x, y); };
    auto feathered = std::make_unique<TdtpMaskEffect>();
    auto feather = std::make_unique<TdtpFeatherMask>();
    feather->SetFeather(0.08f);
    // The masks belong to the effect, so they are added before the effect itself is moved to its
    // shape; after that move the local pointer is empty.
    feathered->MaskAdd(std::move(feather));
    TdtpEffectShape* soft = at(5, 5);
    soft->EffectAdd(std::make_unique<TdtpBlurEffect>());
    // The mask effect comes second on this shape, as on the next two. The last loop of the test
    // counts on finding it at index 1.
    soft->EffectAdd(std::move(feathered));
    auto shapes = std::make_unique<TdtpMaskEffect>();
    // One polygon mask for each of three shapes, each with an operation of its own: multiply for
    // the ellipse, maximum for the round rectangle, exclusion for the star. The left bound depends
    // on the number behind the enum value, so the masks are shifted against each other.
    for (TdtpPolygonMaskShape k : {msEllipse, msRoundRect, msStar}) {
        auto p = std::make_unique<TdtpPolygonMask>();
        p->SetShape(k);
        p->SetBounds(0.1f * float(k), 0.05f, 0.8f, 0.9f);
        p->SetOperation(k == msEllipse ? moMultiply : k == msStar ? moExclusion : moMax);
        shapes->MaskAdd(std::move(p));
    }
    // A polygon mask whose outline comes from text, which stores a font name and combined style
    // flags besides the usual values.
    auto glyphs = std::make_unique<TdtpPolygonMask>();
    glyphs->SetStyle(psGlyps);
    glyphs->SetGlyphText("Ab");
    glyphs->SetGlyphFontName("DejaVu Sans");
    glyphs->SetGlyphFontStyles(fsBold | fsUnderline);
    glyphs->SetOperation(moAdd);
    shapes->MaskAdd(std::move(glyphs));
    // A mask of the plain base class with its alpha channel flipped. It is the fifth in this
    // effect, after the three shapes and the text.
    auto flipped = std::make_unique<TdtpMask>();
    flipped->SetFlipAlphaChannel(true);
    flipped->SetOperation(moMin);
    shapes->MaskAdd(std::move(flipped));
    TdtpEffectShape* cut = at(35, 5);
    cut->EffectAdd(std::make_unique<TdtpSharpenEffect>());
    cut->EffectAdd(std::move(shapes));
    auto pictured = std::make_unique<TdtpMaskEffect>();
    auto bitmapMask = std::make_unique<TdtpBitmapMask>();
    TBitmap32 ramp(8, 4);
    // The remainder gives the column, so each of the four rows runs from black to 0xFC (7 times
    // 0x24) in eight steps, again without a carry between channels.
    for (int32_t i = 0; i < 32; ++i)
        ramp.Bits()[i] = 0xFF000000u | TColor32((i % 8) * 0x242424);
    bitmapMask->Image()->LoadFromBitmap(&ramp, ".png");
    bitmapMask->SetBounds(0.25f, 0, 0.75f, 1);
    bitmapMask->SetRotation(frRotate90);
    bitmapMask->SetOutsideIsTransparent(true);
    pictured->MaskAdd(std::move(bitmapMask));
    TdtpEffectShape* photo3 = at(65, 5);
    photo3->EffectAdd(std::make_unique<TdtpWhiteBalanceEffect>());
    photo3->EffectAdd(std::move(pictured));
    // This shape and the next have no mask effect, so they go into the saved page but not into the
    // loop at the end.
    TdtpEffectShape* rough = at(5, 30);
    rough->EffectAdd(std::make_unique<TdtpNoiseEffect>());
    rough->EffectAdd(std::make_unique<TdtpBevelEffect>());
    TdtpEffectShape* moving = at(35, 30);
    moving->EffectAdd(std::make_unique<TdtpMotionBlurEffect>());
    auto balance2 = std::make_unique<TdtpWhiteBalanceEffect>();
    balance2->SetBlur(1);
    moving->EffectAdd(std::move(balance2));
    QBuffer maskBuffer;
    maskBuffer.open(QIODevice::WriteOnly);
    masks.SaveToStream(maskBuffer);
    write("fuzz_document", "masks_page.stor", maskBuffer.data());
    // Index 1 is the mask effect on each of these three shapes. The file name takes the shape's
    // place on the page, since the class name is the same for all of them.
    for (const TdtpEffectShape* s : {soft, cut, photo3})
        write("fuzz_effect_xml",
              QString("TdtpMaskEffect_%1.xml").arg(masks.Pages(0)->ShapeIndexOf(s)),
              EffectXml(*s->Effects(1)));
}

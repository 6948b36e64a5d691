// What the application, the print preview and the panels rely on of the shape, text, effect
// and mask classes, checked from their side: every registered class is created by its name,
// rendered and read back from its XML, and every listed property and routine is run once with
// the undo note (or none) and the notification its callers expect.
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
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/model/dtpPage.h"
#include "engine/resources/dtpBitmapResource.h"
#include "engine/shapes/dtpExposedMetafile.h"
#include "engine/shapes/dtpLineShape.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "engine/shapes/dtpShapeKinds.h"
#include "engine/text/dtpTextKinds.h"
#include "engine/text/dtpTextShape.h"
#include "engine/text/dtpTransformText.h"
#include "platform/xml/XmlDocument.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace plakora;

namespace {

// Runs shapes and effects inside a real two-page document and checks three things callers see: the
// pixels cached, the XML read back, and the undo notes and change notices a setter leaves. Add
// puts a shape on the current page, hooks its change notice to the shared counter and wipes the
// traces of that setup. ExpectSetter then clears note list and counter again and runs one setter
// twice. Render is used by the registry tests, which walk the registered classes by name, so the
// registration calls in SetUp have to come before a test body runs.
class ShapeServices : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeEngine();
        RegisterShapeKindClasses();
        RegisterTextShapeClasses();
        doc.SetPageCount(2);
        doc.SetCurrentPageIndex(0);
    }

    // The document owns the shape once it is added; the returned pointer is only borrowed and
    // stays usable while the shape is on its page. The change hook is set after the bounds, and
    // the notes are cleared last, so a test starts with no note and a count of zero.
    template <class S> S* Add(float W = 30, float H = 15)
    {
        auto s = std::make_unique<S>();
        // Taken before the move below, which leaves the unique pointer empty.
        S* raw = s.get();
        doc.ShapeAdd(std::move(s));
        raw->SetDocBounds(5, 5, W, H);
        raw->OnChange = [this](TdtpShape*) { ++changes; };
        doc.UndoClear();
        changes = 0;
        return raw;
    }

    // Set runs twice: the first call records one undo note named Prop (none when Prop is
    // null) and tells the shape when Notifies; the second, with the same value, records
    // nothing and, unless RepeatNotifies, tells the shape nothing.
    void ExpectSetter(const char* What, const char* Prop, const std::function<void()>& Set,
                      bool Notifies = true, bool RepeatNotifies = false)
    {
        // The checks below sit in a shared helper, so a failure would show only these lines; the
        // trace adds which setter was being run.
        SCOPED_TRACE(What);
        doc.UndoClear();
        changes = 0;
        Set();
        if (Prop) {
            // A failed ASSERT leaves this helper, which keeps the next line from reading note 0 of
            // an empty list. It does not end the calling test, which goes on with its next setter.
            ASSERT_EQ(doc.UndoCount(), 1);
            EXPECT_EQ(doc.UndoItem(0)->Prop(), Prop);
        } else {
            EXPECT_EQ(doc.UndoCount(), 0);
        }
        // Only whether the shape was told is compared, not how often: a setter that notifies twice
        // for one change passes too.
        EXPECT_EQ(changes > 0, Notifies);
        changes = 0;
        Set();
        // The notes are not cleared between the two calls, so the count must still be what the
        // first call left: 1 with a named property, 0 without. A second note for an unchanged
        // value would make it 2.
        EXPECT_EQ(doc.UndoCount(), Prop ? 1 : 0);
        // RepeatNotifies only drops this check; it does not demand that the second call notifies.
        if (!RepeatNotifies) {
            EXPECT_EQ(changes, 0);
        }
    }

    // Renders the shape's cache at 4 px/mm; its pixel count.
    int64_t Render(TdtpShape& S)
    {
        // Without this an earlier cache could be measured again after an effect was added or
        // removed, and the count would say nothing about the present state.
        S.CacheDropOwn();
        TDeviceContext ctx;
        // Both resolutions are set alike. At 4 px/mm a shape of 30 by 15 mm covers 120 by 60
        // pixels, that is 7200, before any curb around it is counted.
        ctx.ActualDpm = ctx.CacheDpm = 4;
        ctx.ForceResolution = true;
        // The target may be tiny because nothing reads it; the result is taken from the shape's
        // own cache.
        TBitmap32 target(8, 8);
        S.PaintCached(target, S.CurbedRect(), ctx, true, 1.0f);
        // A shape that ends up without a cache counts as 0 pixels. The width is widened to 64 bits
        // before multiplying, so the product cannot overflow 32 bits.
        return S.CacheDIB() ? int64_t(S.CacheDIB()->Width()) * S.CacheDIB()->Height() : 0;
    }

    TdtpDocument doc;
    // Raised by the hook that Add installs, so it counts the notices of all shapes added in a test
    // together. ExpectSetter resets it before each of its two calls.
    int32_t changes = 0;
};

} // namespace

TEST_F(ShapeServices, EveryRegisteredShapeClassByName)
{
    std::set<QString> seen;
    for (const TShapeClassHolder& h : RegisteredShapeClasses()) {
        const QString name = QString::fromLatin1(h.FClass->ClassName);
        SCOPED_TRACE(name.toStdString());
        // Noted before the page class is skipped, so the set holds the complete registry for the
        // name checks at the end.
        seen.insert(name);
        if (name == "TdtpPage") continue; // pages belong to the document, not to a page
        std::unique_ptr<TdtpShape> s = CreateShapeByClassName(name);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->ClassName(), name);
        TdtpShape* raw = s.get();
        doc.ShapeAdd(std::move(s));
        raw->SetDocBounds(5, 5, 30, 15);
        // Text shapes get a text before rendering and saving, so there is something to draw and
        // something to compare after reading back.
        if (auto* t = dynamic_cast<TdtpTextBaseShape*>(raw)) t->SetText("Ab");
        // The pixel count is ignored here; the step only has to run through for each class.
        Render(*raw);
        auto xml = CreateXmlDocument("Shape");
        raw->SaveToXml(xml->Root());
        // The copy is built from the XML alone and is never added to the document, so it belongs
        // to this loop pass and goes away with it.
        auto back = TdtpShape::CreateFromXml(h.FClass, xml->Root());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->ClassName(), name);
        // Text shapes are compared by their text, the others by their width.
        if (auto* t = dynamic_cast<TdtpTextBaseShape*>(back.get())) {
            EXPECT_EQ(t->Text(), "Ab");
        } else {
            EXPECT_FLOAT_EQ(back->DocWidth(), raw->DocWidth());
        }
    }
    // The classes the main window creates and tests shapes against. The image shapes join
    // the registry with their own library; until then they are reported, not failed.
    for (const char* name :
         {"TdtpTextShape", "TdtpPolygonText", "TdtpCurvedText", "TdtpProjectiveText",
          "TdtpWavyText", "TdtpPolygonMemo", "TdtpPolygonShape", "TdtpFreehandShape",
          "TdtpEllipseShape", "TdtpRectangleShape", "TdtpTriangleShape", "TdtpRoundRectShape",
          "TdtpStarShape", "TdtpLineShape", "TdtpExposedMetafile", "TdtpMemoShape"})
        EXPECT_TRUE(seen.count(name)) << name;
    for (const char* name : {"TdtpBitmapShape", "TdtpSnapBitmap", "TdtpCropBitmap"})
        if (!seen.count(name)) std::printf("not registered yet: %s\n", name);
}

TEST_F(ShapeServices, EveryRegisteredEffectAndMaskClassByName)
{
    auto* rect = Add<TdtpRectangleShape>();
    const int64_t plain = Render(*rect);
    EXPECT_GT(plain, 0);
    for (const TEffectClassHolder& h : RegisteredEffectClasses()) {
        SCOPED_TRACE(h.FClassName.toStdString());
        // The class is looked up by name, as a reader of saved XML has to do, instead of being
        // taken from the holder.
        std::unique_ptr<TdtpEffect> e = FindEffectClass(h.FClassName)->Create();
        EXPECT_EQ(e->ClassName(), h.FClassName);
        TdtpEffect* raw = e.get();
        ASSERT_GE(rect->EffectAdd(std::move(e)), 0);
        // A mask effect is filled with one mask of each registered class, so a single round trip
        // through XML covers them all. The mask count checked after reading back is therefore the
        // size of the mask registry.
        if (auto* m = dynamic_cast<TdtpMaskEffect*>(raw))
            for (const TMaskClassHolder& mh : RegisteredMaskClasses()) {
                m->MaskAddClass(FindMaskClass(mh.FClassName), true);
                // A new mask is expected at the end of the list, hence the index MaskCount() - 1.
                EXPECT_EQ(m->GetMask(m->MaskCount() - 1)->ClassName(), mh.FClassName);
            }
        EXPECT_GT(Render(*rect), 0);
        // Through the shape's XML the effect comes back as its own class.
        auto xml = CreateXmlDocument("Shape");
        rect->SaveToXml(xml->Root());
        auto back = TdtpShape::CreateFromXml(TdtpRectangleShape::StaticClass(), xml->Root());
        auto* es = dynamic_cast<TdtpEffectShape*>(back.get());
        ASSERT_NE(es, nullptr);
        // Exactly one effect, because the end of each pass removes the effect it added.
        ASSERT_EQ(es->EffectCount(), 1);
        EXPECT_EQ(es->Effects(0)->ClassName(), h.FClassName);
        if (auto* m = dynamic_cast<TdtpMaskEffect*>(es->Effects(0))) {
            EXPECT_EQ(m->MaskCount(), int32_t(RegisteredMaskClasses().size()));
        }
        // Frees index 0 for the next class. The pointer raw must not be used after this.
        rect->EffectDelete(0);
    }
    // The class the frames test against is registered.
    EXPECT_EQ(FindEffectClass("TdtpGradientEffect"), TdtpGradientEffect::StaticClass());
}

TEST_F(ShapeServices, PolygonLineAndMetafileProperties)
{
    auto* p = Add<TdtpRectangleShape>();
    ExpectSetter("FillAlpha", "FillAlpha", [&] { p->SetFillAlpha(100); });
    ExpectSetter("FillColor", "FillColor", [&] { p->SetFillColor(0x123456); });
    ExpectSetter("OutlineColor", "OutlineColor", [&] { p->SetOutlineColor(0x654321); });
    ExpectSetter("UseFill", "UseFill", [&] { p->SetUseFill(!true); });
    // Worked out once, outside the setter. Negating inside the lambda would flip the value back on
    // the second call, and that would be a real change with a second note.
    const bool outline = !p->UseOutline();
    ExpectSetter("UseOutline", "UseOutline", [&] { p->SetUseOutline(outline); });
    ExpectSetter("OutlineWidth", "OutlineWidth", [&] { p->SetOutlineWidth(3); });
    // The curb is the room the outline needs beyond the bounds, half its width: 3 / 2 = 1.5.
    EXPECT_FLOAT_EQ(p->CurbLeft(), 1.5f);
    p->SetOutlineWidth(0.05f);
    // Half of 0.05 would be 0.025, but the curb does not go below 0.1.
    EXPECT_FLOAT_EQ(p->CurbLeft(), 0.1f);

    auto* r = Add<TdtpRoundRectShape>();
    ExpectSetter("CornerWidth", "CornerWidth", [&] { r->SetCornerWidth(4); });
    ExpectSetter("CornerHeight", "CornerHeight", [&] { r->SetCornerHeight(3); });
    auto* s = Add<TdtpStarShape>();
    ExpectSetter("StarRamiona", "StarRamiona", [&] { s->SetStarRamiona(7); });
    ExpectSetter("StarInner", "StarInner", [&] { s->SetStarInner(30); });

    auto* l = Add<TdtpLineShape>();
    // The bounds follow the two end points: from x 10 to x 40 the left edge is 10 and the width
    // 30.
    l->SetPoint(0, {10, 20});
    l->SetPoint(1, {40, 30});
    EXPECT_FLOAT_EQ(l->GetPoint(0).X, 10);
    EXPECT_FLOAT_EQ(l->GetPoint(1).Y, 30);
    EXPECT_FLOAT_EQ(l->DocLeft(), 10);
    EXPECT_FLOAT_EQ(l->DocWidth(), 30);
    // The user sees a width or a head changed as a step: each is undone by itself.
    ExpectSetter("LineWidth", "LineWidth", [&] { l->SetLineWidth(2); });
    ASSERT_NE(l->GetArrow(0), nullptr);
    ASSERT_NE(l->GetArrow(1), nullptr);
    // A line has two heads, 0 and 1; an index beyond them gives null and not an error. The index
    // is also part of the note's name, as in Arrow1Style and Arrow0Length.
    EXPECT_EQ(l->GetArrow(2), nullptr);
    ExpectSetter("Arrow.Style", "Arrow1Style", [&] { l->GetArrow(1)->SetStyle(asDiamondArrow); });
    ExpectSetter("Arrow.Width", "Arrow1Width", [&] { l->GetArrow(1)->SetWidth(3); });
    ExpectSetter("Arrow.Length", "Arrow0Length", [&] { l->GetArrow(0)->SetLength(4); });

    // The clipart's recolouring is the user's edit: each value that changes is undone.
    auto* m = Add<TdtpExposedMetafile>();
    ExpectSetter("OverridePen", "OverridePen", [&] { m->SetOverridePen(true); });
    ExpectSetter("OverrideBrush", "OverrideBrush", [&] { m->SetOverrideBrush(true); });
    // Only the colour is set on this pen, and the call is expected to leave a single note, named
    // for that colour.
    TPen pen;
    pen.SetColor(0x0000FF);
    // Pen and brush assign and regenerate whatever they are given.
    ExpectSetter(
        "Pen", "PenColor", [&] { m->SetPen(pen); }, true, true);
    TBrush brush;
    brush.SetColor(0x00FF00);
    ExpectSetter(
        "Brush", "BrushColor", [&] { m->SetBrush(brush); }, true, true);
}

TEST_F(ShapeServices, TextProperties)
{
    auto* t = Add<TdtpTextShape>();
    ExpectSetter("Text", "Text", [&] { t->SetText("Plakora"); });
    ExpectSetter("FontName", "FontName", [&] { t->SetFontName("DejaVu Sans"); });
    ExpectSetter("FontHeightPts", "FontHeight", [&] { t->SetFontHeightPts(12); });
    // One point is 1/72 inch, so 12 points are 12 * 25.4 / 72 = 4.2333 mm. The value is set in
    // points but kept, and noted for undo, as FontHeight.
    EXPECT_NEAR(t->FontHeight(), 12 * 25.4f / 72, 1e-5);
    ExpectSetter("FontStyle", "FontStyle", [&] { t->SetFontStyle(fsBold | fsItalic); });
    ExpectSetter("FontColor", "FontColor", [&] { t->SetFontColor(0x2040F0); });
    ExpectSetter("Alignment", "Alignment", [&] { t->SetAlignment(taCenter); });
    ExpectSetter("CharacterSpacing", "CharacterSpacing", [&] { t->SetCharacterSpacing(0.5f); });
    ExpectSetter("WordSpacing", "WordSpacing", [&] { t->SetWordSpacing(0.7f); });
    ExpectSetter("FontOutlineColor", "FontOutlineColor", [&] { t->SetFontOutlineColor(0x0000C0); });
    ExpectSetter("FontUseOutline", "FontUseOutline", [&] { t->SetFontUseOutline(true); });
    // The edge colour follows the switch: the outline's colour while the outline is used, the
    // font's colour once it is turned off below.
    EXPECT_EQ(t->BHandleEdgeColor(), 0xC0u);
    t->SetFontUseOutline(false);
    EXPECT_EQ(t->BHandleEdgeColor(), 0x2040F0u);
    ExpectSetter("FontOutlineWidth", "FontOutlineWidth", [&] { t->SetFontOutlineWidth(1); });
    // Half the outline width again, 1 / 2 = 0.5, and expected here although the outline has just
    // been switched off.
    EXPECT_FLOAT_EQ(t->CurbLeft(), 0.5f);
    ExpectSetter(
        "LineHeight", nullptr, [&] { t->SetLineHeight(1.5f); }, true, true);
    // Word wrap switches auto size on, which cannot then be switched off.
    ExpectSetter("WordWrap", "WordWrap", [&] { t->SetWordWrap(true); });
    EXPECT_TRUE(t->AutoSize());
    t->SetAutoSize(false);
    EXPECT_TRUE(t->AutoSize());

    auto* c = Add<TdtpCurvedText>();
    c->SetText("Ab");
    ExpectSetter("CurveAngle", "CurveAngle", [&] { c->SetCurveAngle(120); });
    // Picks whichever method is not the current one, so the first call is a change whatever the
    // default is.
    const TTransformMethod other = c->TransformMethod() == tmGlyphs ? tmPoints : tmGlyphs;
    ExpectSetter("TransformMethod", "TransformMethod", [&] { c->SetTransformMethod(other); });
    auto* w = Add<TdtpWavyText>();
    w->SetText("Ab");
    // The waves are objects of their own inside the text shape: their setters record no undo note,
    // yet the shape must still be told.
    ExpectSetter("WaveX.WaveLength", nullptr, [&] { w->WaveX()->SetWaveLength(9); });
    ExpectSetter("WaveY.Amplitude", nullptr, [&] { w->WaveY()->SetAmplitude(2); });
    ExpectSetter("WaveY.WaveShift", nullptr, [&] { w->WaveY()->SetWaveShift(1); });
    // The class tests the main window and the wizard make.
    EXPECT_NE(dynamic_cast<TdtpTextBaseShape*>(c), nullptr);
    EXPECT_NE(dynamic_cast<TdtpPolygonText*>(w), nullptr);
    EXPECT_NE(dynamic_cast<TdtpTransFormText*>(c), nullptr);
    // Plain text must not pass as polygon text. The question is put through a base pointer, as a
    // caller holding just a TdtpShape would put it.
    EXPECT_EQ(dynamic_cast<TdtpPolygonText*>(static_cast<TdtpShape*>(t)), nullptr);
}

TEST_F(ShapeServices, EffectProperties)
{
    auto* s = Add<TdtpRectangleShape>();
    // Each row adds its effect as the shape's only one, so its notes are named "0.<name>".
    struct Row
    {
        const char* Prop; // nullptr: a plain property without undo
        // Called anew for each row, so a setter always meets a fresh effect with its default
        // values.
        std::function<TdtpEffect*()> Make;
        std::function<void(TdtpEffect*)> Set;
    };
    // The argument is a null pointer used only for its type and never dereferenced. What comes
    // back is a function that empties the shape's effect list and adds a new effect of that type,
    // which therefore gets index 0.
    auto make = [&](auto e) {
        using TEffect = std::remove_pointer_t<decltype(e)>;
        return [s]() -> TdtpEffect* {
            while (s->EffectCount() > 0)
                s->EffectDelete(0);
            auto n = std::make_unique<TEffect>();
            TdtpEffect* raw = n.get();
            s->EffectAdd(std::move(n));
            return raw;
        };
    };
    // The downcast is unchecked. It holds because ROW passes the same class to make and to this
    // helper.
    auto as = [](auto* tag, auto f) {
        return [f](TdtpEffect* e) { f(static_cast<std::remove_pointer_t<decltype(tag)>*>(e)); };
    };
// Body is pasted into a lambda where the effect is called e. A comma in Body outside parentheses
// would be taken as a further macro argument.
#define ROW(Prop, Class, Body)                                                                     \
    Row                                                                                            \
    {                                                                                              \
        Prop, make((Class*)nullptr), as((Class*)nullptr, [](Class* e) { Body; })                   \
    }
    // Each value has to differ from the effect's default, otherwise the first call would change
    // nothing and the expected note or notice would be missing. A row with nullptr still requires
    // that the shape is told.
    const Row rows[] = {
        ROW("0.DeltaS", TdtpShadowEffect, e->SetDeltaS(2)),
        ROW("0.DeltaX", TdtpShadowEffect, e->SetDeltaX(-1)),
        ROW("0.DeltaY", TdtpShadowEffect, e->SetDeltaY(1)),
        ROW("0.Blur", TdtpShadowEffect, e->SetBlur(2)),
        ROW("0.Intensity", TdtpShadowEffect, e->SetIntensity(0.5f)),
        ROW("0.Color", TdtpShadowEffect, e->SetColor(0x808080)),
        ROW("0.Sharpen", TdtpSharpenEffect, e->SetSharpen(9)),
        ROW("0.Blur", TdtpBlurEffect, e->SetBlur(9)),
        ROW("0.Blur", TdtpBevelEffect, e->SetBlur(9)),
        ROW("0.Azimuth", TdtpBevelEffect, e->SetAzimuth(60)),
        ROW("0.Elevation", TdtpBevelEffect, e->SetElevation(2)),
        ROW("0.Depth", TdtpBevelEffect, e->SetDepth(5)),
        ROW("0.Amount", TdtpNoiseEffect, e->SetAmount(20)),
        ROW("0.TypeNoise", TdtpNoiseEffect, e->SetTypeNoise(1)),
        ROW("0.Blur", TdtpMotionBlurEffect, e->SetBlur(9)),
        ROW("0.Azimuth", TdtpMotionBlurEffect, e->SetAzimuth(45)),
        ROW("0.AzimuthK", TdtpMotionBlurEffect, e->SetAzimuthK(12)),
        ROW("0.Color", TdtpWhiteBalanceEffect, e->SetColor(0xE0E0F0)),
        ROW("0.Blur", TdtpWhiteBalanceEffect, e->SetBlur(1)),
        ROW("0.DeltaX", TdtpReflectionEffect, e->SetDeltaX(3)),
        ROW("0.DeltaY", TdtpReflectionEffect, e->SetDeltaY(0.3f)),
        ROW("0.DeltaZ", TdtpReflectionEffect, e->SetDeltaZ(4)),
        ROW("0.ImageEnEffect", TdtpImageEnEffect, e->SetImageEnEffect("Sharpen;10;4\nbrak")),
        ROW("0.TransColor", TdtpTransparentEffect, e->SetTransColor(0x00FF00)),
        ROW("0.Tolerance", TdtpTransparentEffect, e->SetTolerance(12)),
        ROW("0.Brightness", TdtpBrightContrEffect, e->SetBrightness(10)),
        ROW("0.Contrast", TdtpBrightContrEffect, e->SetContrast(1.2f)),
        ROW("0.Hue", TdtpHSLAdjustEffect, e->SetHue(0.1f)),
        ROW("0.Saturation", TdtpHSLAdjustEffect, e->SetSaturation(0.2f)),
        ROW("0.Lightness", TdtpHSLAdjustEffect, e->SetLightness(0.3f)),
        ROW("0.Depth", TdtpSepiaEffect, e->SetDepth(40)),
        ROW(nullptr, TdtpFrameEffect, e->SetFillAlpha(90)),
        ROW(nullptr, TdtpFrameEffect, e->SetFillColor(0x102030)),
        ROW(nullptr, TdtpFrameEffect, e->SetFrameColor(0x302010)),
        ROW(nullptr, TdtpFrameEffect, e->SetFrameRadius(2)),
        ROW(nullptr, TdtpFrameEffect, e->SetFrameWidth(2)),
        ROW(nullptr, TdtpFrameEffect, e->SetFrameSpacing(1)),
        ROW("0.Replace", TdtpGradientEffect, e->SetReplace(rtReplaceBlue)),
        ROW(nullptr, TdtpGradientEffect, e->SetColor1(0xFF112233)),
        ROW(nullptr, TdtpGradientEffect, e->SetColor2(0x80445566)),
        ROW(nullptr, TdtpGradientEffect, e->SetDirection(8)),
        ROW(nullptr, TdtpGradientEffect, e->SetFillMethod(3)),
        ROW(nullptr, TdtpGradientEffect, e->SetPaletteMethod(pmPreset)),
        ROW(nullptr, TdtpGradientEffect, e->SetPreset(23)),
        ROW("0.OffsetX", TdtpTextureEffect, e->SetOffsetX(2)),
        ROW("0.OffsetY", TdtpTextureEffect, e->SetOffsetY(2)),
        ROW("0.RenderDpm", TdtpTextureEffect, e->SetRenderDpm(3)),
        ROW("0.Tiled", TdtpTextureEffect, e->SetTiled(false)),
        ROW(nullptr, TdtpCMYKEffect, e->Setintentprofile("2")),
        ROW(nullptr, TdtpCMYKEffect, e->Setblackcomp(true)),
    };
#undef ROW
    for (const Row& r : rows) {
        TdtpEffect* e = r.Make();
        // The joined string is a temporary that lives until the whole call has returned, so the
        // character pointer stays valid inside ExpectSetter.
        ExpectSetter((e->ClassName() + " " + (r.Prop ? r.Prop : "plain")).toStdString().c_str(),
                     r.Prop, [&] { r.Set(e); });
    }
    // The direction knob's value is recorded without telling the shape.
    auto* shadow = static_cast<TdtpShadowEffect*>(make((TdtpShadowEffect*)nullptr)());
    EXPECT_EQ(shadow->DeltaS(), 1.0f);
    EXPECT_EQ(shadow->DeltaA(), 13);
    ExpectSetter(
        "DeltaA", "0.DeltaA", [&] { shadow->SetDeltaA(3); }, false);

    // The gradient's stop lists and name tables.
    auto* g = static_cast<TdtpGradientEffect*>(make((TdtpGradientEffect*)nullptr)());
    // Stops are kept in order of position, not of insertion: 0.5, 0.2, 0.5 become white at 0.2,
    // then black and grey at 0.5. Equal positions keep the order in which they were added.
    g->Stops().AddStop(0xFF000000u, 0.5);
    g->Stops().AddStop(0xFFFFFFFFu, 0.2);
    g->Stops().AddStop(0xFF808080u, 0.5);
    ASSERT_EQ(g->Stops().Count(), 3);
    EXPECT_EQ(g->Stops().GetStop(0)->Color(), 0xFFFFFFFFu);
    EXPECT_EQ(g->Stops().GetStop(2)->Color(), 0xFF808080u);
    // With three stops, index 3 is just past the end and gives null.
    EXPECT_EQ(g->Stops().GetStop(3), nullptr);
    g->StopsAlpha().Clear();
    EXPECT_EQ(g->StopsAlpha().Count(), 0);

    // The texture loads its image through the resource.
    auto* tex = static_cast<TdtpTextureEffect*>(make((TdtpTextureEffect*)nullptr)());
    TBitmap32 img(2, 2);
    img.Clear(0xFF00FF00u);
    tex->Texture()->LoadFromBitmap(&img, ".png");
    EXPECT_FALSE(tex->Texture()->IsEmpty());
}

TEST_F(ShapeServices, MasksAndAutoLevels)
{
    auto* s = Add<TdtpRectangleShape>();
    auto m = std::make_unique<TdtpMaskEffect>();
    TdtpMaskEffect* mask = m.get();
    s->EffectAdd(std::move(m));
    mask->MaskAddClass(TdtpPolygonMask::StaticClass(), true);
    EXPECT_EQ(mask->MaskCount(), 1);
    // A mask belongs to the effect, not directly to the shape, so this shows that its change is
    // passed on up to the shape, without an undo note.
    ExpectSetter("FlipAlphaChannel", nullptr, [&] { mask->GetMask(0)->SetFlipAlphaChannel(true); });

    // Levels: 2 % and 98 % of a flat histogram from 50 to 200.
    THistogram256 h{};
    // 151 levels of 10 make 1510 samples. 2 % is 30.2, passed at level 53, and 98 % is 1479.8,
    // reached at level 197. That span of 144 is narrower than the full 255, so stretching it takes
    // a contrast above 1.
    for (int i = 50; i <= 200; ++i)
        h[size_t(i)] = 10;
    float b = 0, c = 0;
    ASSERT_TRUE(ComputeAutoLevels(h, b, c));
    EXPECT_GT(c, 1.0f);
    // The command replaces brightness/contrast effects with one computed effect.
    s->EffectAdd(std::make_unique<TdtpBrightContrEffect>());
    // Two of them, so that a command which merely added or changed one would leave too many
    // behind.
    s->EffectAdd(std::make_unique<TdtpBrightContrEffect>());
    s->SetFillColor(0x808080);
    ApplyAutoLevels(s);
    int32_t levels = 0;
    // Each comparison adds 1 or 0, which counts the brightness/contrast effects among whatever
    // else the shape carries.
    for (int32_t i = 0; i < s->EffectCount(); ++i)
        levels += dynamic_cast<TdtpBrightContrEffect*>(s->Effects(i)) != nullptr;
    // The bound also admits none at all.
    EXPECT_LE(levels, 1);
    // The mask added at the start must survive: only effects of the one class are replaced.
    EXPECT_NE(s->EffectByClass(TdtpMaskEffect::StaticClass()), nullptr);
}

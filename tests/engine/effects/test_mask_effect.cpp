// The mask effect and the base mask: the combination table with its errors, the effect's run
// over a shape's alpha, its list operations and notifications, the curbs of disabled masks,
// the mask registry and the XML of the "Mask" elements.
#include "engine/effects/dtpMaskEffect.h"
#include "engine/effects/dtpMaskKinds.h"

#include "engine/model/dtpError.h"
#include "support/EffectFixture.h"

#include <gtest/gtest.h>

#include <array>

using namespace plakora;
using namespace plakora::testutil;

namespace {

TByteMap MapOf(std::initializer_list<uint8_t> Values)
{
    TByteMap m(int32_t(Values.size()), 1);
    int32_t x = 0;
    for (uint8_t v : Values)
        m.SetValue(x++, 0, v);
    return m;
}

QString ErrorOf(const std::function<void()>& F)
{
    try {
        F();
    } catch (const EDtpError& e) {
        return e.Message();
    }
    return "no error";
}

} // namespace

TEST(MaskCombination, TableOfEveryOperation)
{
    // Pairs (A, B): (128, 128), (10, 200), (200, 100), (0, 77), (255, 0).
    const TByteMap a = MapOf({128, 10, 200, 0, 255});
    const TByteMap b = MapOf({128, 200, 100, 77, 0});
    struct Case
    {
        TdtpMaskOperation Op;
        std::array<uint8_t, 5> Want;
    };
    const Case cases[] = {
        {moMultiply, {64, 7, 78, 0, 0}},
        {moAdd, {255, 210, 255, 77, 255}},
        {moSubstract, {0, 0, 100, 0, 255}},
        {moReplace, {128, 200, 100, 77, 0}},
        {moMax, {128, 200, 200, 77, 255}},
        {moMin, {128, 10, 100, 0, 0}},
        {moDifference, {0, 190, 100, 77, 255}},
        {moExclusion, {192, 203, 222, 77, 255}},
        // A number no operation has leaves the running map.
        {TdtpMaskOperation(9), {128, 10, 200, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.Op));
        TByteMap out;
        CombineByteMaps(&a, &b, &out, c.Op);
        ASSERT_EQ(out.Width(), 5);
        ASSERT_EQ(out.Height(), 1);
        for (int32_t x = 0; x < 5; ++x) {
            EXPECT_EQ(out.Value(x, 0), c.Want[size_t(x)]) << "at " << x;
            EXPECT_EQ(CombineMaskValues(a.Value(x, 0), b.Value(x, 0), c.Op), c.Want[size_t(x)]);
        }
        // In place, as the mask effect calls it.
        TByteMap inPlace = a;
        CombineByteMaps(&inPlace, &b, &inPlace, c.Op);
        for (int32_t x = 0; x < 5; ++x)
            EXPECT_EQ(inPlace.Value(x, 0), c.Want[size_t(x)]);
    }
}

TEST(MaskCombination, RefusesMissingAndUnequalMaps)
{
    TByteMap a(3, 2), b(3, 2), c(2, 3), out;
    EXPECT_EQ(ErrorOf([&] { CombineByteMaps(nullptr, &b, &out, moAdd); }), "Maps must be assigned");
    EXPECT_EQ(ErrorOf([&] { CombineByteMaps(&a, nullptr, &out, moAdd); }), "Maps must be assigned");
    EXPECT_EQ(ErrorOf([&] { CombineByteMaps(&a, &b, nullptr, moAdd); }), "Maps must be assigned");
    EXPECT_EQ(ErrorOf([&] { CombineByteMaps(&a, &c, &out, moAdd); }), "Maps must be equal size");
    // Out takes A's size; empty maps combine to an empty map.
    EXPECT_EQ(ErrorOf([&] { CombineByteMaps(&a, &b, &out, moAdd); }), "no error");
    EXPECT_EQ(out.Width(), 3);
    EXPECT_EQ(out.Height(), 2);
    TByteMap e1, e2, e3(4, 4);
    CombineByteMaps(&e1, &e2, &e3, moMultiply);
    EXPECT_TRUE(e3.Empty());
}

TEST(MaskRegistry, StartUpClassesAndFallback)
{
    InitializeEngine();
    const auto& list = RegisteredMaskClasses();
    ASSERT_GE(list.size(), 4u);
    const TdtpMaskClass order[] = {TdtpMask::StaticClass(), TdtpFeatherMask::StaticClass(),
                                   TdtpBitmapMask::StaticClass(), TdtpPolygonMask::StaticClass()};
    const bool published[] = {false, true, true, true};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(list[i].FClass, order[i]);
        EXPECT_EQ(list[i].FClassName, order[i]->ClassName);
        EXPECT_EQ(list[i].FIsPublished, published[i]);
        EXPECT_EQ(FindMaskClass(order[i]->ClassName), order[i]);
    }
    // Registering again changes nothing; the position mask is not registered.
    RegisterMaskClass(TdtpFeatherMask::StaticClass(), false);
    EXPECT_TRUE(list[1].FIsPublished);
    EXPECT_EQ(FindMaskClass("TdtpPositionMask"), TdtpMask::StaticClass());
    EXPECT_EQ(FindMaskClass("tdtpfeathermask"), TdtpMask::StaticClass());
    EXPECT_EQ(FindMaskClass(""), TdtpMask::StaticClass());
    // Display names: the class name less "Tdtp".
    EXPECT_EQ(TdtpMask().MaskName(), "Mask");
    EXPECT_EQ(TdtpFeatherMask().MaskName(), "FeatherMask");
    EXPECT_EQ(TdtpPositionMask().MaskName(), "PositionMask");
    EXPECT_EQ(TdtpBitmapMask().MaskName(), "BitmapMask");
    EXPECT_EQ(TdtpPolygonMask().MaskName(), "PolygonMask");
    EXPECT_EQ(FindEffectClass("TdtpMaskEffect"), TdtpMaskEffect::StaticClass());
    EXPECT_EQ(TdtpMaskEffect().EffectName(), "Mask");
}

// --- the effect on a shape -----------------------------------------------------------------

using MaskEffectOnShape = TEffectFixture;

TEST_F(MaskEffectOnShape, PlainMasksHideOrKeepTheShape)
{
    const TBitmap32 plain = Render(2);
    auto* e = Add<TdtpMaskEffect>();
    // Without masks nothing changes.
    EXPECT_TRUE(SameBitmap(Render(2), plain));
    // A plain mask paints 0: multiplied in, the shape vanishes; its colours stay.
    e->MaskAdd(std::make_unique<TdtpMask>());
    const TBitmap32 hidden = Render(2);
    ASSERT_EQ(hidden.Width(), plain.Width());
    for (int32_t i = 0; i < plain.Width() * plain.Height(); ++i) {
        ASSERT_EQ(AlphaComponent(hidden.Bits()[i]), 0) << i;
        ASSERT_EQ(hidden.Bits()[i] & 0xFFFFFF, plain.Bits()[i] & 0xFFFFFF) << i;
    }
    // Inverted it paints 255 and keeps the shape as it was.
    e->GetMask(0)->SetFlipAlphaChannel(true);
    EXPECT_TRUE(SameBitmap(Render(2), plain));
    // A disabled mask is skipped.
    e->GetMask(0)->SetFlipAlphaChannel(false);
    e->GetMask(0)->SetEnabled(false);
    EXPECT_TRUE(SameBitmap(Render(2), plain));
}

TEST_F(MaskEffectOnShape, DisabledMasksStillWidenTheCurbs)
{
    const float before = shape->EffectiveCurbLeft();
    auto* e = Add<TdtpMaskEffect>();
    auto feather = std::make_unique<TdtpFeatherMask>();
    feather->SetFeather(0.1f);
    feather->SetEnabled(false);
    e->MaskAdd(std::move(feather));
    // 40 x 20 mm: 40 x 0.1 x 1.5 = 6 mm on every side.
    EXPECT_NEAR(shape->EffectiveCurbLeft() - before, 6.0f, 1e-4f);
    float l = 1, t = 2, r = 3, b = 4;
    e->ValidateCurbSizes(l, t, r, b);
    EXPECT_NEAR(l, 7.0f, 1e-5f);
    EXPECT_NEAR(b, 10.0f, 1e-5f);
}

TEST_F(MaskEffectOnShape, ListOperationsNotifyOnlyWhenSomethingChanges)
{
    auto* e = Add<TdtpMaskEffect>();
    EXPECT_EQ(e->MaskAdd(nullptr), -1);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(e->MaskAdd(std::make_unique<TdtpFeatherMask>()), 0);
    e->MaskAddClass(TdtpPolygonMask::StaticClass(), false);
    e->MaskAddClass(nullptr, true);
    ASSERT_EQ(e->MaskCount(), 2);
    EXPECT_EQ(e->GetMask(0)->Parent(), e);
    EXPECT_EQ(e->GetMask(1)->Parent(), e);
    EXPECT_FALSE(e->GetMask(1)->Enabled());
    EXPECT_EQ(e->GetMask(2), nullptr);
    EXPECT_EQ(e->GetMask(-1), nullptr);
    TdtpMask* first = e->GetMask(0);

    changes = 0;
    e->MaskExchange(0, 0);
    e->MaskExchange(0, 2);
    e->MaskDelete(5);
    e->MaskDelete(-1);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(e->MaskCount(), 2);

    e->MaskExchange(1, 0);
    EXPECT_GT(changes, 0);
    EXPECT_EQ(e->GetMask(1), first);

    // A mask's own changes reach the shape, without undo notes; equal values say nothing.
    changes = 0;
    first->SetFlipAlphaChannel(true);
    EXPECT_GT(changes, 0);
    EXPECT_EQ(doc.UndoCount(), 0);
    changes = 0;
    first->SetFlipAlphaChannel(true);
    first->SetOperation(moReplace); // the feather's own default
    EXPECT_EQ(changes, 0);
    first->SetOperation(moMin);
    EXPECT_GT(changes, 0);

    changes = 0;
    e->MaskDelete(0);
    EXPECT_GT(changes, 0);
    ASSERT_EQ(e->MaskCount(), 1);
    EXPECT_EQ(e->GetMask(0), first);
    // A mask without an effect tells nobody.
    TdtpMask loose;
    loose.SetEnabled(false);
    EXPECT_FALSE(loose.Enabled());
}

TEST_F(MaskEffectOnShape, MasksCombineInListOrder)
{
    auto* e = Add<TdtpMaskEffect>();
    // An inverted plain mask (255) replaced by a plain one (0), then added with an inverted
    // one: 0 + 255 = 255, so the shape shows; reversed the last replace hides it.
    auto a = std::make_unique<TdtpMask>();
    a->SetOperation(moReplace);
    auto b = std::make_unique<TdtpMask>();
    b->SetFlipAlphaChannel(true);
    b->SetOperation(moAdd);
    e->MaskAdd(std::move(a));
    e->MaskAdd(std::move(b));
    const TPoint centre = [&] {
        Render(2);
        return CachePixel(20, 10);
    }();
    EXPECT_TRUE(AlphaIs(Render(2), centre.X, centre.Y, 255));
    e->MaskExchange(0, 1);
    EXPECT_TRUE(AlphaIs(Render(2), centre.X, centre.Y, 0));
}

// --- XML -----------------------------------------------------------------------------------

TEST(MaskEffectXml, MaskElementsWithIndexAndKindsInOrder)
{
    InitializeEngine();
    TdtpMaskEffect e;
    e.MaskAdd(std::make_unique<TdtpFeatherMask>());
    auto poly = std::make_unique<TdtpPolygonMask>();
    poly->SetShape(msStar);
    poly->SetBounds(0.1f, 0.2f, 0.5f, 0.6f);
    e.MaskAdd(std::move(poly));
    auto plain = std::make_unique<TdtpMask>();
    plain->SetFlipAlphaChannel(true);
    plain->SetOperation(moExclusion);
    plain->SetEnabled(false);
    e.MaskAdd(std::move(plain));

    auto doc = CreateXmlDocument("effect");
    e.SaveToXml(doc->Root());
    std::vector<const TXmlNode*> masks;
    for (const TXmlNode* el : doc->Root()->Elements())
        if (el->NameUtf8() == "Mask") masks.push_back(el);
    ASSERT_EQ(masks.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(masks[size_t(i)]->AttributeByName("Index"), QString::number(i + 1));
    EXPECT_EQ(masks[0]->ReadString("ClassName"), "TdtpFeatherMask");
    EXPECT_EQ(masks[2]->ReadString("ClassName"), "TdtpMask");
    EXPECT_EQ(masks[2]->ReadInteger("Operation", -1), 7);
    // The base elements come first, in their order.
    const TXmlNode* c = masks[2]->FirstElement();
    for (const char* name : {"ClassName", "Enabled", "FlipAlphaChannel", "Operation"}) {
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->NameUtf8(), name);
        c = c->NextSibling();
        while (c && !c->IsElement())
            c = c->NextSibling();
    }

    const QByteArray xml = doc->SaveToBytes();
    auto back = EffectFromXml<TdtpMaskEffect>(xml);
    ASSERT_EQ(back->MaskCount(), 3);
    EXPECT_EQ(back->GetMask(0)->ClassType(), TdtpFeatherMask::StaticClass());
    EXPECT_EQ(back->GetMask(0)->Operation(), moReplace);
    auto* p = dynamic_cast<TdtpPolygonMask*>(back->GetMask(1));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Shape(), msStar);
    EXPECT_EQ(p->Left(), 0.1f);
    EXPECT_EQ(p->Height(), 0.6f);
    EXPECT_EQ(back->GetMask(2)->ClassType(), TdtpMask::StaticClass());
    EXPECT_TRUE(back->GetMask(2)->FlipAlphaChannel());
    EXPECT_FALSE(back->GetMask(2)->Enabled());
    EXPECT_EQ(back->GetMask(2)->Operation(), moExclusion);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(back->GetMask(i)->Parent(), back.get());
    EXPECT_EQ(EffectXml(*back), xml);
}

TEST(MaskEffectXml, DocumentOrderUnknownClassesAndMissingValues)
{
    InitializeEngine();
    // "Index" is not read; an unknown or missing class is a plain mask; a missing "Enabled"
    // is false; an unknown operation is kept as read; loading replaces the list.
    auto e = EffectFromElements<TdtpMaskEffect>(
        "<Mask Index=\"3\"><ClassName>TdtpPolygonMask</ClassName><Enabled>true</Enabled></Mask>"
        "<Mask Index=\"1\"><ClassName>TdtpSparkleMask</ClassName><Operation>12</Operation>"
        "</Mask>"
        "<Other/><Mask/>"
        "<Mask Index=\"2\"><ClassName>TdtpPositionMask</ClassName><Enabled>1</Enabled></Mask>");
    ASSERT_EQ(e->MaskCount(), 4);
    EXPECT_EQ(e->GetMask(0)->ClassType(), TdtpPolygonMask::StaticClass());
    EXPECT_TRUE(e->GetMask(0)->Enabled());
    EXPECT_EQ(e->GetMask(1)->ClassType(), TdtpMask::StaticClass());
    EXPECT_FALSE(e->GetMask(1)->Enabled());
    EXPECT_EQ(int(e->GetMask(1)->Operation()), 12);
    EXPECT_EQ(e->GetMask(2)->ClassType(), TdtpMask::StaticClass());
    EXPECT_EQ(e->GetMask(3)->ClassType(), TdtpMask::StaticClass());
    EXPECT_TRUE(e->GetMask(3)->Enabled());
    // The unknown operation goes back out as it came in.
    auto again = EffectFromXml<TdtpMaskEffect>(EffectXml(*e));
    EXPECT_EQ(int(again->GetMask(1)->Operation()), 12);
    // More masks than an effect holds: the first ones are kept.
    QByteArray many;
    for (int i = 0; i < TdtpMaskEffect::MaxMasks + 10; ++i)
        many += "<Mask><ClassName>TdtpMask</ClassName></Mask>";
    EXPECT_EQ(EffectFromElements<TdtpMaskEffect>(many.constData())->MaskCount(),
              TdtpMaskEffect::MaxMasks);
}

TEST_F(MaskEffectOnShape, ThroughShapeXmlAssignAndDeleteUndo)
{
    auto* e = Add<TdtpMaskEffect>();
    auto feather = std::make_unique<TdtpFeatherMask>();
    feather->SetFeather(0.05f);
    e->MaskAdd(std::move(feather));
    auto poly = std::make_unique<TdtpPolygonMask>();
    poly->SetOperation(moMultiply);
    e->MaskAdd(std::move(poly));
    const TBitmap32 before = Render(3);

    auto xml = CreateXmlDocument("Shape");
    shape->SaveToXml(xml->Root());
    auto copy = TdtpShape::CreateFromXml(TdtpTestBoxShape::StaticClass(), xml->Root());
    auto* s = dynamic_cast<TdtpEffectShape*>(copy.get());
    ASSERT_NE(s, nullptr);
    auto* m = dynamic_cast<TdtpMaskEffect*>(s->Effects(0));
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->MaskCount(), 2);
    EXPECT_EQ(dynamic_cast<TdtpFeatherMask*>(m->GetMask(0))->Feather(), 0.05f);
    EXPECT_EQ(s->EffectiveCurbLeft(), shape->EffectiveCurbLeft());

    // Assign copies through the XML: new masks of the same classes.
    TdtpMaskEffect assigned;
    assigned.Assign(e);
    ASSERT_EQ(assigned.MaskCount(), 2);
    EXPECT_NE(assigned.GetMask(0), e->GetMask(0));
    EXPECT_EQ(assigned.GetMask(1)->ClassType(), TdtpPolygonMask::StaticClass());
    EXPECT_EQ(assigned.GetMask(1)->Parent(), &assigned);

    doc.UndoClear();
    shape->EffectDelete(0);
    EXPECT_EQ(shape->EffectCount(), 0);
    doc.Undo();
    ASSERT_EQ(shape->EffectCount(), 1);
    EXPECT_TRUE(SameBitmap(Render(3), before));
}

TEST(MaskEffectPaint, PaintMasksOnAMapOfItsOwn)
{
    // As the crop dialog previews the masks: a map and a box of its own, no shape needed.
    TdtpMaskEffect e;
    TByteMap map(40, 20);
    map.Clear(200);
    e.PaintMasks(map, {0, 0, 40, 20});
    EXPECT_EQ(map.Value(0, 0), 200); // no masks: unchanged
    auto ellipse = std::make_unique<TdtpPolygonMask>();
    ellipse->SetBounds(0.5f, 0, 0.5f, 1); // the right half of the box
    e.MaskAdd(std::move(ellipse));
    auto off = std::make_unique<TdtpMask>();
    off->SetEnabled(false);
    e.MaskAdd(std::move(off));
    e.PaintMasks(map, {0, 0, 40, 20});
    EXPECT_EQ(map.Value(30, 10), 200); // 200 x 255 div 255
    EXPECT_EQ(map.Value(10, 10), 0);
    EXPECT_EQ(map.Value(39, 0), 0);
    // The shape's box in its rendering needs a shape.
    EXPECT_EQ(e.MaskView().Right, 0);
}

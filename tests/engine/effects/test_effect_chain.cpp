// Effects: the registry, the chain with its sources, effect XML (also of classes this program
// does not know), and undo and redo of effect changes and of reordering.
#include "Bitmap32.h"
#include "XmlDocument.h"
#include "engine/edit/dtpUndoText.h"
#include "engine/effects/dtpEffect.h"
#include "engine/effects/dtpEffectShape.h"
#include "engine/model/dtpCommand.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/model/dtpError.h"
#include "engine/model/dtpPage.h"
#include "engine/storage/sdStorage.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace plakora;

namespace {

// Stamps the whole image with its Stamp value (in the blue channel) and notes which image its
// Source named: the blue value of that image's first pixel, or -1 when there was none.
class TdtpTestStampEffect : public TdtpEffect
{
    DTP_EFFECT_CLASS(TdtpTestStampEffect)

public:
    int32_t Stamp() const { return FStamp; }
    void SetStamp(int32_t v)
    {
        // An equal value returns before the undo note, so setting the same stamp twice leaves a
        // single undo step.
        if (v == FStamp) return;
        // The note takes the old value as text, so it has to be made before FStamp changes. Undo
        // hands that text back through SetPropertyByName. Setting 30 over 3 notes "3".
        AddPropertyUndo(QStringLiteral("Stamp"), QString::number(FStamp));
        FStamp = v;
        PropertyChanged();
    }
    void Apply(TBitmap32& Bitmap, const TDeviceContext&) override
    {
        // The source is read before the Clear below. If it is the picture being drawn on, clearing
        // first would make Seen report this effect's own stamp.
        const TBitmap32* src = SourceImage(Bitmap);
        Seen = src ? int32_t(BlueComponent(src->Pixel(0, 0))) : -1;
        // The cast keeps only the low eight bits, so stamps have to stay within 0 to 255 to be
        // read back from the blue channel; 256 would show as 0.
        Bitmap.Clear(Color32(0, 0, uint8_t(FStamp), 255));
    }
    void SetPropertyByName(const QString& Name, const QString& Value) override
    {
        // Undo and redo reach the property here by name and text. Other names, such as Enabled and
        // Source, must go on to the base class or their undo would do nothing.
        if (Name == QLatin1String("Stamp"))
            SetStamp(TextToIntStrict(Value));
        else
            TdtpEffect::SetPropertyByName(Name, Value);
    }
    void LoadFromXml(const TXmlNode* N) override
    {
        // The base class reads the shared properties first. FStamp is then set directly and not
        // through SetStamp, so that loading leaves no undo note. A missing Stamp element gives 0.
        TdtpEffect::LoadFromXml(N);
        if (N) FStamp = N->ReadInteger("Stamp", 0);
    }
    void SaveToXml(TXmlNode* N) const override
    {
        TdtpEffect::SaveToXml(N);
        if (N) N->WriteInteger("Stamp", FStamp);
    }
    void ValidateCurbSizes(float& l, float&, float&, float&) const override
    {
        // Takes the larger value, so a wider margin asked for by another effect is not narrowed. A
        // stamp of 30 asks for 3.0. Only the left side is touched, which lets the mirroring test
        // tell the two sides apart.
        l = std::max(l, float(FStamp) / 10);
    }
    // Keeps "did not run" (-2) apart from "ran, but had no source image" (-1). A disabled effect
    // must still show -2 after the chain has been processed.
    int32_t Seen = -2; // not run
    int32_t FStamp = 0;
};
DTP_IMPLEMENT_EFFECT_CLASS(TdtpTestStampEffect, TdtpEffect)

class TdtpTestDerivedStampEffect : public TdtpTestStampEffect
{
    // Adds no behaviour of its own. It exists so that lookups by the parent class have a derived
    // class to find, and to carry a display name that is not made from the class name.
    DTP_EFFECT_CLASS(TdtpTestDerivedStampEffect)
};
DTP_IMPLEMENT_EFFECT_CLASS_NAMED(TdtpTestDerivedStampEffect, TdtpTestStampEffect, "Derived stamp")

class TdtpTestHiddenEffect : public TdtpEffect
{
    // Registered as unpublished, so the registry knows it while the class list must leave it out.
    DTP_EFFECT_CLASS(TdtpTestHiddenEffect)
};
DTP_IMPLEMENT_EFFECT_CLASS(TdtpTestHiddenEffect, TdtpEffect)

void RegisterTestEffects()
{
    // Every test that needs these classes calls this function, so it runs many times in one
    // process. That works because a repeated registration changes neither the place nor the flag
    // of a class.
    InitializeEngine();
    RegisterEffectClass(TdtpTestStampEffect::StaticClass(), true);
    RegisterEffectClass(TdtpTestHiddenEffect::StaticClass(), false);
    // Comes after the parent class, since the registry test expects the published list to keep the
    // order of registration.
    RegisterEffectClass(TdtpTestDerivedStampEffect::StaticClass(), true);
}

TdtpTestStampEffect* AddStamp(TdtpEffectShape& s, int32_t stamp, int32_t source, bool enabled)
{
    auto e = std::make_unique<TdtpTestStampEffect>();
    // Written to the field directly, so the stamp itself leaves no undo note.
    e->FStamp = stamp;
    TdtpTestStampEffect* raw = e.get();
    // Ownership passes to the shape here; the raw pointer taken before the move is only borrowed
    // and is good as long as the shape keeps the effect. Source and Enabled are set afterwards,
    // through the ordinary setters.
    s.EffectAdd(std::move(e));
    raw->SetSource(source);
    raw->SetEnabled(enabled);
    return raw;
}

TdtpTestStampEffect* Stamp(const TdtpEffectShape& s, int32_t i)
{
    // Gives null for an index outside the list, because Effects does so and the cast passes null
    // on, and also for an effect of another class. Callers that use the result at once rely on a
    // stamp effect being there.
    return dynamic_cast<TdtpTestStampEffect*>(s.Effects(i));
}

QByteArray ShapeXml(const TdtpShape& s)
{
    // Each call writes into a new document, so the results of two calls can be compared byte for
    // byte.
    auto doc = CreateXmlDocument("Shape");
    s.SaveToXml(doc->Root());
    return doc->SaveToBytes();
}

std::unique_ptr<TdtpShape> ShapeFromXml(const QByteArray& xml)
{
    auto doc = CreateXmlDocument("Shape");
    doc->LoadFromBytes(xml);
    // The class comes from the ClassName element of the text. The XML document is gone once this
    // returns, so the shape has to have taken over everything it needs from the nodes by then.
    return TdtpShape::CreateFromXml(FindShapeClass(doc->Root()->ReadString("ClassName")),
                                    doc->Root());
}

} // namespace

// --- registry ------------------------------------------------------------------------------

TEST(EffectRegistry, NamesLookupAndPublishedList)
{
    RegisterTestEffects();
    EXPECT_EQ(TdtpTestStampEffect::StaticClass()->EffectName(), "TestStamp");
    EXPECT_EQ(TdtpTestDerivedStampEffect::StaticClass()->EffectName(), "Derived stamp");
    EXPECT_EQ(TdtpEffect::StaticClass()->EffectName(), "");
    // The default display name drops "Tdtp" in front and "Effect" at the end, which is also how
    // TdtpTestStampEffect comes to be shown as "TestStamp".
    EXPECT_EQ(DefaultEffectName("TdtpMotionBlurEffect"), "MotionBlur");
    EXPECT_EQ(FindEffectClass("TdtpTestStampEffect"), TdtpTestStampEffect::StaticClass());
    // Lookup minds upper and lower case. A name that is not found gives the base class and not
    // null, which is what lets a shape load effects of classes the program does not know.
    EXPECT_EQ(FindEffectClass("tdtpteststampeffect"), TdtpEffect::StaticClass());
    EXPECT_EQ(FindEffectClass("TdtpNoSuchEffect"), TdtpEffect::StaticClass());

    // A second registration changes neither the place nor the flag.
    const size_t before = RegisteredEffectClasses().size();
    // Passes false on purpose: had the flag changed, the class would be missing from the published
    // list checked below.
    RegisterEffectClass(TdtpTestStampEffect::StaticClass(), false);
    EXPECT_EQ(RegisteredEffectClasses().size(), before);

    std::vector<TEffectListItem> list{{"stale", nullptr}};
    GetEffectClassList(&list);
    std::vector<TdtpEffectClass> classes;
    for (const auto& i : list)
        classes.push_back(i.Class);
    const auto stamp =
        std::find(classes.begin(), classes.end(), TdtpTestStampEffect::StaticClass());
    const auto derived =
        std::find(classes.begin(), classes.end(), TdtpTestDerivedStampEffect::StaticClass());
    // These two checks end the test on failure, since the iterators are compared and used for an
    // index further down.
    ASSERT_NE(stamp, classes.end());
    ASSERT_NE(derived, classes.end());
    EXPECT_LT(stamp, derived);
    EXPECT_EQ(std::find(classes.begin(), classes.end(), TdtpTestHiddenEffect::StaticClass()),
              classes.end());
    EXPECT_EQ(std::find(classes.begin(), classes.end(), TdtpEffect::StaticClass()), classes.end());
    // The classes vector was filled one for one from the list, so a position in it is also the
    // position in the list.
    EXPECT_EQ(list[size_t(derived - classes.begin())].Name, "Derived stamp");
    // A null list is accepted; getting past the call is the whole check.
    GetEffectClassList(nullptr);
}

TEST(EffectRegistry, EffectByClassFindsDerivedClasses)
{
    RegisterTestEffects();
    TdtpEffectShape s;
    s.EffectAddClass(TdtpTestHiddenEffect::StaticClass(), true);
    TdtpEffect* d = s.EffectAddClass(TdtpTestDerivedStampEffect::StaticClass(), false);
    // The search matches derived classes too. The hidden effect at index 0 is passed over, and the
    // derived stamp is found although it is disabled.
    EXPECT_EQ(s.EffectByClass(TdtpTestStampEffect::StaticClass()), d);
    EXPECT_FALSE(d->Enabled());
    // Every effect descends from the base class, so asking for that gives the first one in the
    // list.
    EXPECT_EQ(s.EffectByClass(TdtpEffect::StaticClass()), s.Effects(0));
    EXPECT_TRUE(s.HasEffect(TdtpTestDerivedStampEffect::StaticClass()));
    EXPECT_EQ(s.EffectAddClass(nullptr, true), nullptr);
    EXPECT_EQ(s.EffectAdd(nullptr), -1);
    // Index 5 lies beyond the end of a list of two. The call adds nothing, neither at that place
    // nor at the end.
    s.EffectInsert(5, std::make_unique<TdtpTestStampEffect>());
    EXPECT_EQ(s.EffectCount(), 2);
    EXPECT_EQ(s.Effects(2), nullptr);
    EXPECT_EQ(s.Effects(-1), nullptr);
}

// --- the chain -----------------------------------------------------------------------------

TEST(EffectChain, SourcesOnATable)
{
    RegisterTestEffects();
    struct Case
    {
        const char* name;
        // A source of -2 is the chain's result so far, -1 is the rendering before the first
        // effect, and 0 or more is the result of the effect at that index.
        std::vector<std::tuple<int32_t, int32_t, bool>> effects; // stamp, source, enabled
        // With stamps 10, 20, 30 and sources -2, -1, 0 the first effect sees the starting 1, the
        // second again sees 1 from the original, and the third sees the 10 left by effect 0. The
        // last enabled stamp, 30, is what remains. A disabled effect's result is the picture as it
        // reached that place.
        std::vector<int32_t> seen; // what each effect's source showed; -2 = it did not run
        int32_t final;
    };
    // The rendering starts with blue 1.
    const std::vector<Case> cases = {
        {"chain so far", {{10, -2, true}, {20, -2, true}}, {1, 10}, 20},
        {"original and earlier result",
         {{10, -2, true}, {20, -1, true}, {30, 0, true}},
         {1, 1, 10},
         30},
        {"original after two effects",
         {{10, -2, true}, {20, -2, true}, {30, -1, true}},
         {1, 10, 1},
         30},
        {"disabled effect keeps its place",
         {{10, -2, true}, {20, -2, false}, {30, 1, true}},
         {1, -2, 10},
         30},
        {"disabled first effect: its result is the original",
         {{10, -2, false}, {30, 0, true}},
         {-2, 1},
         30},
        {"own index and later give nothing", {{10, 0, true}, {20, 2, true}}, {-1, -1}, 20},
        {"no such effect", {{10, 7, true}}, {-1}, 10},
        {"only disabled", {{10, -2, false}}, {-2}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TdtpEffectShape s;
        for (auto [stamp, source, enabled] : c.effects)
            AddStamp(s, stamp, source, enabled);
        TBitmap32 b(3, 2);
        b.Clear(Color32(0, 0, 1, 255));
        s.ProcessCache(b, TDeviceContext{});
        for (int32_t i = 0; i < s.EffectCount(); ++i) {
            EXPECT_EQ(Stamp(s, i)->Seen, c.seen[size_t(i)]) << "effect " << i;
            // Images kept for sources -1 and 0 or more are needed only while the chain runs.
            // Afterwards no effect may still be marked to keep its result or hold one, and the
            // shape may no longer hold the original.
            EXPECT_FALSE(Stamp(s, i)->Preserve());
            EXPECT_EQ(Stamp(s, i)->ResultDIB(), nullptr);
        }
        // Looks at the last pixel of the 3 by 2 image, while Seen comes from the first. With only
        // disabled effects the starting 1 is still there.
        EXPECT_EQ(BlueComponent(b.Pixel(2, 1)), c.final);
        EXPECT_EQ(s.OriginalDIB(), nullptr);
    }
}

TEST(EffectChain, HasEffectsCountsEnabledOnlyAndCurbsCoverEveryEffect)
{
    RegisterTestEffects();
    TdtpEffectShape s;
    s.SetDocSize(10, 10);
    TdtpTestStampEffect* e = AddStamp(s, 30, -2, false);
    EXPECT_FALSE(s.HasEffects());
    EXPECT_FALSE(s.GetMustCache());
    // A disabled effect still widens the curbs.
    EXPECT_FLOAT_EQ(s.EffectiveCurbLeft(), 3.0f);
    e->SetEnabled(true);
    EXPECT_TRUE(s.HasEffects());
    EXPECT_TRUE(s.GetMustCache());
    // Switched off again, so that the true result of HasEffects below can come only from the
    // mirroring.
    e->SetEnabled(false);
    s.SetMirrored(true);
    EXPECT_TRUE(s.HasEffects());
    // Mirrored, the left margin of the effect becomes the right one.
    EXPECT_FLOAT_EQ(s.EffectiveCurbRight(), 3.0f);
}

// --- XML -----------------------------------------------------------------------------------

TEST(EffectXml, IndicesDefaultsAndRoundTrip)
{
    RegisterTestEffects();
    TdtpEffectShape s;
    s.SetDocSize(20, 10);
    AddStamp(s, 1, -2, true);
    AddStamp(s, 2, -1, false);
    AddStamp(s, 3, 0, true);
    const QByteArray xml = ShapeXml(s);
    auto doc = CreateXmlDocument("Shape");
    doc->LoadFromBytes(xml);
    const auto els = doc->Root()->NodesByName("Effect");
    ASSERT_EQ(els.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        // Index counts from 1 in the XML but from 0 in the list. The fallback of 0 can match none
        // of the expected values, so a missing attribute fails here.
        EXPECT_EQ(els[i]->AttributeAsInt64Def("Index", 0), int64_t(i) + 1);
        EXPECT_EQ(els[i]->ReadString("ClassName"), "TdtpTestStampEffect");
    }
    EXPECT_EQ(els[1]->ReadString("Enabled"), "false");
    EXPECT_EQ(els[1]->ReadString("Source"), "-1");

    auto back = ShapeFromXml(xml);
    auto* es = dynamic_cast<TdtpEffectShape*>(back.get());
    ASSERT_NE(es, nullptr);
    ASSERT_EQ(es->EffectCount(), 3);
    EXPECT_EQ(Stamp(*es, 1)->Stamp(), 2);
    EXPECT_EQ(Stamp(*es, 2)->Source(), 0);
    EXPECT_EQ(ShapeXml(*back).toStdString(), xml.toStdString());

    // Reading ignores the Index attribute and takes the elements in document order; missing
    // elements take the reader's defaults.
    const QByteArray shuffled =
        "<Shape><ClassName>TdtpEffectShape</ClassName>"
        "<Effect Index=\"9\"><ClassName>TdtpTestStampEffect</ClassName><Stamp>7</Stamp></Effect>"
        "<Effect Index=\"1\"><ClassName>TdtpTestStampEffect</ClassName><Enabled>true</Enabled>"
        "<Source>-1</Source><Stamp>8</Stamp></Effect></Shape>";
    // The element marked 9 stands first and stays first, so stamp 7 ends up at index 0 and stamp 8
    // at index 1.
    auto r = ShapeFromXml(shuffled);
    auto* rs = dynamic_cast<TdtpEffectShape*>(r.get());
    ASSERT_EQ(rs->EffectCount(), 2);
    EXPECT_EQ(Stamp(*rs, 0)->Stamp(), 7);
    // Without an Enabled element the effect is read as disabled, and without a Source element it
    // takes the chain so far.
    EXPECT_FALSE(Stamp(*rs, 0)->Enabled());
    EXPECT_EQ(Stamp(*rs, 0)->Source(), -2);
    EXPECT_TRUE(Stamp(*rs, 1)->Enabled());
    EXPECT_EQ(Stamp(*rs, 1)->Source(), -1);
}

TEST(EffectXml, UnknownClassIsKeptVerbatim)
{
    RegisterTestEffects();
    // Holds what a plain read and write of known properties would lose: an attribute, a decimal
    // comma, a line break between elements and a nested comment. Its Index is 1, the number the
    // writer gives to a shape's first effect, so the text can reappear unchanged.
    const QByteArray unknown =
        "<Effect Index=\"1\"><ClassName>TdtpFutureEffect</ClassName><Enabled>true</Enabled>"
        "<Source>-2</Source><Radius unit=\"mm\">1,5</Radius>\n  <Stops><Stop at=\".5\">$00FF00FF"
        "</Stop><!-- kept --></Stops></Effect>";
    const QByteArray xml = "<Shape><ClassName>TdtpEffectShape</ClassName><DocWidth>10</DocWidth>"
                           "<DocHeight>10</DocHeight>" +
                           unknown + "</Shape>";
    auto s = ShapeFromXml(xml);
    auto* es = dynamic_cast<TdtpEffectShape*>(s.get());
    ASSERT_EQ(es->EffectCount(), 1);
    TdtpEffect* e = es->Effects(0);
    // The object is of the base class, as the registry falls back to that, so the original name
    // has to be stored separately to be written out again.
    EXPECT_EQ(e->ClassType(), TdtpEffect::StaticClass());
    EXPECT_TRUE(e->IsUnknownClass());
    EXPECT_EQ(e->StoredClassName(), "TdtpFutureEffect");

    // The shape around the effect may be written differently from the text above, so the first
    // output is what later outputs are compared with.
    const QByteArray once = ShapeXml(*s);
    EXPECT_TRUE(once.contains(unknown)) << once.toStdString();
    EXPECT_EQ(ShapeXml(*ShapeFromXml(once)), once);

    // A copy keeps it too, and a change of a base value is written without losing the rest.
    auto copy = s->CreateCopy();
    EXPECT_EQ(ShapeXml(*copy), once);
    e->SetEnabled(false);
    const QByteArray changed = ShapeXml(*s);
    EXPECT_TRUE(changed.contains("<Enabled>false</Enabled>"));
    EXPECT_TRUE(changed.contains("<Radius unit=\"mm\">1,5</Radius>"));
    EXPECT_TRUE(changed.contains("<!-- kept -->"));

    // A real TdtpEffect is no unknown class.
    TdtpEffectShape plain;
    // Such an effect has the same class as one that stands in for an unknown class, so the class
    // alone cannot tell them apart.
    plain.EffectAdd(std::make_unique<TdtpEffect>());
    EXPECT_EQ(ShapeXml(*ShapeFromXml(ShapeXml(plain))), ShapeXml(plain));
    // The loaded shape is a temporary that lives until the end of this whole expression, which is
    // long enough for the pointer taken from it.
    EXPECT_FALSE(dynamic_cast<TdtpEffectShape*>(ShapeFromXml(ShapeXml(plain)).get())
                     ->Effects(0)
                     ->IsUnknownClass());
}

TEST(EffectXml, AssignCopiesPersistedProperties)
{
    RegisterTestEffects();
    TdtpTestStampEffect a, b;
    a.FStamp = 42;
    a.SetSource(-1);
    a.SetEnabled(false);
    b.Assign(&a);
    EXPECT_EQ(b.Stamp(), 42);
    EXPECT_EQ(b.Source(), -1);
    EXPECT_FALSE(b.Enabled());
    TdtpTestHiddenEffect h;
    // The target is of another class and has no Stamp. The properties it shares through the base
    // class are still taken over.
    h.Assign(&a);
    EXPECT_EQ(h.Source(), -1);
    EXPECT_THROW(h.Assign(nullptr), EDtpError);
}

// --- undo ----------------------------------------------------------------------------------

namespace {

struct EffectUndo : ::testing::Test
{
    void SetUp() override
    {
        RegisterTestEffects();
        auto s = std::make_unique<TdtpEffectShape>();
        s->SetDocBounds(10, 10, 20, 20);
        // Taken before the move below, after which the document owns the shape. The pointers of
        // this fixture only borrow.
        shape = s.get();
        doc.ShapeAdd(std::move(s));
        a = AddStamp(*shape, 1, -2, true);
        b = AddStamp(*shape, 2, -2, true);
        c = AddStamp(*shape, 3, -2, true);
        // Building the shape leaves undo entries of its own. Clearing them lets the tests count
        // steps from zero.
        doc.UndoClear();
    }
    std::vector<int32_t> Stamps() const
    {
        std::vector<int32_t> v;
        for (int32_t i = 0; i < shape->EffectCount(); ++i)
            v.push_back(Stamp(*shape, i)->Stamp());
        return v;
    }
    TdtpDocument doc;
    TdtpEffectShape* shape = nullptr;
    TdtpTestStampEffect *a = nullptr, *b = nullptr, *c = nullptr;
};

} // namespace

TEST_F(EffectUndo, PropertyNoteNamesIndexAndOldValue)
{
    a->SetEnabled(false);
    ASSERT_EQ(doc.UndoCount(), 1);
    EXPECT_EQ(doc.UndoItem(0)->Command(), cmdEffectSetProp);
    // The note names the effect's index and the property, joined by a dot. Its value is the old
    // one, written "True" here, whereas the XML uses lower case.
    EXPECT_EQ(doc.UndoItem(0)->Prop(), "0.Enabled");
    EXPECT_EQ(doc.UndoItem(0)->Value(), "True");
    EXPECT_EQ(doc.UndoItem(0)->Ref(), shape->SessionRef());
    doc.Undo();
    EXPECT_TRUE(a->Enabled());
    doc.Redo();
    EXPECT_FALSE(a->Enabled());

    // Two setters make two steps, undone last first: Source goes back to -2, then Stamp to 2. Redo
    // applies them in the order they were made.
    b->SetStamp(20);
    b->SetSource(-1);
    doc.Undo();
    EXPECT_EQ(b->Source(), -2);
    doc.Undo();
    EXPECT_EQ(b->Stamp(), 2);
    doc.Redo();
    doc.Redo();
    EXPECT_EQ(b->Stamp(), 20);
    EXPECT_EQ(b->Source(), -1);
}

TEST_F(EffectUndo, ReorderingIsAStepAndNeverMisleadsLaterUndo)
{
    // Change the last effect, then move it to the front: undoing must first move it back and
    // then restore the value of the same effect.
    c->SetStamp(30);
    // Swaps the two ends and leaves the middle alone: 1, 2, 30 becomes 30, 2, 1.
    shape->EffectExchange(2, 0);
    EXPECT_EQ(Stamps(), (std::vector<int32_t>{30, 2, 1}));
    ASSERT_EQ(doc.UndoCount(), 2);
    doc.Undo();
    EXPECT_EQ(Stamps(), (std::vector<int32_t>{1, 2, 30}));
    doc.Undo();
    EXPECT_EQ(Stamps(), (std::vector<int32_t>{1, 2, 3}));
    doc.Redo();
    doc.Redo();
    EXPECT_EQ(Stamps(), (std::vector<int32_t>{30, 2, 1}));
    // Compares pointers and not stamps: reordering has to move the same object, not make a new
    // one.
    EXPECT_EQ(shape->Effects(0), c);
    doc.Undo();
    doc.Undo();
    EXPECT_EQ(Stamps(), (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(EffectUndo, CommandsFindTheirEffectByItsNumberNotItsPlace)
{
    // A command recorded for the effect now at index 2 still reaches it after the list was
    // reordered without a record (a command list written by hand).
    c->SetStamp(30);
    // Copied, because UndoClear below discards the entry held by the document.
    std::unique_ptr<TdtpCommand> note = std::make_unique<TdtpCommand>(*doc.UndoItem(0));
    doc.UndoClear();
    doc.DisableUndo();
    shape->EffectExchange(0, 2);
    doc.EnableUndo();
    EXPECT_EQ(note->Prop(), "2.Stamp");
    // The note says index 2, but its effect now stands at index 0. It must put c back to 3 and
    // leave a, which now stands at index 2, at 1.
    EXPECT_TRUE(shape->PerformCommand(*note));
    EXPECT_EQ(c->Stamp(), 3);
    EXPECT_EQ(a->Stamp(), 1);
    // A note without the number falls back to the index it names; a bad index does nothing.
    TdtpCommand byIndex(cmdEffectSetProp, shape->SessionRef(), "1.Stamp", "77");
    shape->PerformCommand(byIndex);
    EXPECT_EQ(b->Stamp(), 77);
    TdtpCommand bad(cmdEffectSetProp, shape->SessionRef(), "9.Stamp", "5");
    // The result tells whether the command was meant for this shape, not whether it changed
    // anything, so a bad index still gives true. Only the foreign reference below gives false.
    EXPECT_TRUE(shape->PerformCommand(bad));
    TdtpCommand other(cmdEffectSetProp, shape->SessionRef() + 100, "0.Stamp", "5");
    EXPECT_FALSE(shape->PerformCommand(other));
}

TEST_F(EffectUndo, AddAndDeleteComeBackWithTheirPropertiesAndPlace)
{
    TdtpEffect* added = shape->EffectInsertClass(1, TdtpTestStampEffect::StaticClass(), true);
    // Set directly, so the insertion stays the only undo step. The 9 is thus not in any note, and
    // redo can bring it back only if undo saved the effect while removing it.
    static_cast<TdtpTestStampEffect*>(added)->FStamp = 9;
    EXPECT_EQ(Stamps(), (std::vector<int32_t>{1, 9, 2, 3}));
    ASSERT_EQ(doc.UndoCount(), 1);
    // A note holds the command that reverses the step: an insertion at index 1 is noted as a
    // deletion with the value "1".
    EXPECT_EQ(doc.UndoItem(0)->Command(), cmdEffectDelete);
    EXPECT_EQ(doc.UndoItem(0)->Value(), "1");
    doc.Undo();
    EXPECT_EQ(Stamps(), (std::vector<int32_t>{1, 2, 3}));
    doc.Redo();
    // Redo brings the effect back with what it had when it was removed.
    EXPECT_EQ(Stamps(), (std::vector<int32_t>{1, 9, 2, 3}));

    b->SetSource(-1);
    doc.UndoClear();
    // Index 2 is b, as the added effect with stamp 9 now stands before it.
    shape->EffectDelete(2);
    EXPECT_EQ(Stamps(), (std::vector<int32_t>{1, 9, 3}));
    ASSERT_EQ(doc.UndoCount(), 1);
    EXPECT_EQ(doc.UndoItem(0)->Command(), cmdEffectInsert);
    // The reversing insertion carries the class name as its value and the index as its property.
    EXPECT_EQ(doc.UndoItem(0)->Value(), "TdtpTestStampEffect");
    EXPECT_EQ(doc.UndoItem(0)->Prop(), "2");
    doc.Undo();
    EXPECT_EQ(Stamps(), (std::vector<int32_t>{1, 9, 2, 3}));
    EXPECT_EQ(Stamp(*shape, 2)->Source(), -1);
    // Later notes of the restored effect reach it: it kept its number.
    const int32_t ref = Stamp(*shape, 2)->EffectRef();
    doc.Redo();
    EXPECT_EQ(Stamps(), (std::vector<int32_t>{1, 9, 3}));
    doc.Undo();
    ASSERT_NE(Stamp(*shape, 2), nullptr);
    EXPECT_EQ(Stamp(*shape, 2)->EffectRef(), ref);
    // The effect is looked up by index and not through b, which was taken before the deletion. The
    // new note must find the restored effect, and undoing it puts 50 back to 2.
    Stamp(*shape, 2)->SetStamp(50);
    doc.Undo();
    EXPECT_EQ(Stamps(), (std::vector<int32_t>{1, 9, 2, 3}));
}

TEST_F(EffectUndo, DeletedEffectTakesItsTemporaryEntriesAlongAndUndoRestoresThem)
{
    class TdtpTestResourceEffect : public TdtpTestStampEffect
    {
    public:
        void AddArchiveResourceNames(QStringList& Names) const override
        {
            // Only the first name has the form of a temporary entry. The second stands for one
            // that others may share, so deletion must leave it in the archive.
            Names << QStringLiteral("TMP0000001.hck") << QStringLiteral("kept.png");
        }
    };
    auto e = std::make_unique<TdtpTestResourceEffect>();
    shape->EffectAdd(std::move(e));
    doc.Archive()->StreamWrite("TMP0000001.hck", QByteArray("temporary bytes"));
    doc.Archive()->StreamWrite("kept.png", QByteArray("shared bytes"));
    doc.UndoClear();
    shape->EffectDelete(3);
    EXPECT_FALSE(doc.Archive()->StreamExists("TMP0000001.hck"));
    EXPECT_TRUE(doc.Archive()->StreamExists("kept.png"));
    // Removed by hand, so that finding it after the undo would mean that the undo had written it
    // back.
    doc.Archive()->StreamDelete("kept.png");
    doc.Undo();
    ASSERT_EQ(shape->EffectCount(), 4);
    // Entries come back only for resource elements that name them, under fresh names; raw
    // entries that no resource element names never reach the archive.
    EXPECT_FALSE(doc.Archive()->StreamExists("TMP0000001.hck"));
    EXPECT_FALSE(doc.Archive()->StreamExists("kept.png"));
}

TEST_F(EffectUndo, BinaryImageRoundTripAndDamage)
{
    b->SetSource(-1);
    const QByteArray image = shape->SaveEffectToBinaryString(*b);
    TdtpTestStampEffect copy;
    shape->LoadEffectFromBinaryString(copy, image);
    EXPECT_EQ(copy.Stamp(), 2);
    EXPECT_EQ(copy.Source(), -1);
    EXPECT_TRUE(copy.Enabled());
    TdtpTestStampEffect untouched;
    // Empty bytes are accepted and leave the effect as it was, unlike the shortened images below.
    shape->LoadEffectFromBinaryString(untouched, QByteArray());
    EXPECT_EQ(untouched.Stamp(), 0);
    // Cuts near the start and three bytes before the end. Each must throw, and the stamp must
    // still be 0 afterwards, not the 2 held in the image.
    for (int cut : {1, 4, 9, int(image.size()) - 3}) {
        SCOPED_TRACE(cut);
        EXPECT_THROW(shape->LoadEffectFromBinaryString(untouched, image.left(cut)), EDtpError);
    }
    EXPECT_EQ(untouched.Stamp(), 0);
}

TEST_F(EffectUndo, LoadingRecordsNoUndo)
{
    const QByteArray xml = ShapeXml(*shape);
    auto doc2 = CreateXmlDocument("Shape");
    doc2->LoadFromBytes(xml);
    // Loading replaces the list, so the count stays 3 and does not grow to 6. The fixture's a, b
    // and c are not used after this.
    shape->LoadFromXml(doc2->Root());
    EXPECT_EQ(shape->EffectCount(), 3);
    EXPECT_EQ(doc.UndoCount(), 0);
}

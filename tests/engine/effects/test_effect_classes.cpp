// The engine's effect classes in the registry, and a shape carrying one of each through its
// XML and through the undo of deleting them.
#include "engine/effects/dtpFrameEffect.h"
#include "engine/effects/dtpImageEnEffect.h"
#include "engine/effects/dtpReflectionEffect.h"
#include "engine/effects/dtpShadowEffect.h"
#include "engine/effects/dtpTransparentEffect.h"

#include "engine/model/dtpPage.h"
#include "support/EffectFixture.h"

#include <QBuffer>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace plakora;
using namespace plakora::testutil;

TEST(EffectClasses, RegisteredByNameInListOrder)
{
    InitializeEngine();
    struct Case
    {
        TdtpEffectClass Class;
        const char* Name;
        const char* Display;
        bool Published;
    };
    const Case cases[] = {
        {TdtpImageEnEffect::StaticClass(), "TdtpImageEnEffect", "ImageEn", false},
        {TdtpTransparentEffect::StaticClass(), "TdtpTransparentEffect", "Transparent", false},
        {TdtpShadowEffect::StaticClass(), "TdtpShadowEffect", "Shadow", true},
        {TdtpFrameEffect::StaticClass(), "TdtpFrameEffect", "Frame", true},
        {TdtpReflectionEffect::StaticClass(), "TdtpReflectionEffect", "Reflection", true},
    };
    std::vector<TEffectListItem> list;
    GetEffectClassList(&list);
    const auto& registered = RegisteredEffectClasses();
    auto place = [&](TdtpEffectClass c) {
        for (size_t i = 0; i < registered.size(); ++i)
            if (registered[i].FClass == c) return int32_t(i);
        return -1;
    };
    int32_t last = -1, listed = -1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(FindEffectClass(c.Name), c.Class);
        EXPECT_EQ(c.Class->EffectName(), c.Display);
        EXPECT_EQ(c.Class->Create()->ClassName(), c.Name);
        const int32_t at = place(c.Class);
        EXPECT_GT(at, last);
        last = at;
        EXPECT_EQ(registered[size_t(at)].FIsPublished, c.Published);
        const auto it = std::find_if(list.begin(), list.end(),
                                     [&](const TEffectListItem& i) { return i.Class == c.Class; });
        EXPECT_EQ(it != list.end(), c.Published);
        if (it != list.end()) {
            EXPECT_EQ(it->Name, c.Display);
            EXPECT_GT(int32_t(it - list.begin()), listed);
            listed = int32_t(it - list.begin());
        }
    }
    // The base class comes after them all.
    EXPECT_GT(place(TdtpEffect::StaticClass()), last);
}

using EffectClassesOnShape = TEffectFixture;

TEST_F(EffectClassesOnShape, OneOfEachThroughShapeXmlAndDeleteUndo)
{
    Add<TdtpImageEnEffect>()->SetImageEnEffect("RGB;1;2;3\nbrak");
    Add<TdtpTransparentEffect>()->SetTolerance(7);
    Add<TdtpShadowEffect>()->SetBlur(0.7f);
    Add<TdtpFrameEffect>()->SetFrameRadius(2.5f);
    Add<TdtpReflectionEffect>()->SetDeltaZ(9);
    const TBitmap32 before = Render(5);

    auto xml = CreateXmlDocument("Shape");
    shape->SaveToXml(xml->Root());
    auto copy = TdtpShape::CreateFromXml(TdtpTestBoxShape::StaticClass(), xml->Root());
    auto* s = dynamic_cast<TdtpEffectShape*>(copy.get());
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->EffectCount(), 5);
    EXPECT_EQ(dynamic_cast<TdtpImageEnEffect*>(s->Effects(0))->ImageEnEffect(), "RGB;1;2;3\nbrak");
    EXPECT_EQ(dynamic_cast<TdtpTransparentEffect*>(s->Effects(1))->Tolerance(), 7);
    EXPECT_EQ(dynamic_cast<TdtpShadowEffect*>(s->Effects(2))->Blur(), 0.7f);
    EXPECT_EQ(dynamic_cast<TdtpFrameEffect*>(s->Effects(3))->FrameRadius(), 2.5f);
    EXPECT_EQ(dynamic_cast<TdtpReflectionEffect*>(s->Effects(4))->DeltaZ(), 9);
    EXPECT_EQ(s->EffectiveCurbBottom(), shape->EffectiveCurbBottom());

    // Deleting each and undoing brings back the same rendering.
    doc.UndoClear();
    for (int i = 0; i < 5; ++i)
        shape->EffectDelete(0);
    EXPECT_EQ(shape->EffectCount(), 0);
    for (int i = 0; i < 5; ++i)
        doc.Undo();
    ASSERT_EQ(shape->EffectCount(), 5);
    EXPECT_TRUE(SameBitmap(Render(5), before));
}

// Writes the seeds of the fuzz targets that read effects with our own writers:
// PLAKORA_SEED_DIR=fuzz/corpus test_engine_effects --gtest_also_run_disabled_tests
//     --gtest_filter='*WriteEffectFuzzSeeds'
TEST(EffectClasses, DISABLED_WriteEffectFuzzSeeds)
{
    InitializeEngine();
    const QString dir = qEnvironmentVariable("PLAKORA_SEED_DIR");
    ASSERT_FALSE(dir.isEmpty());
    auto write = [&](const QString& sub, const QString& name, const QByteArray& bytes) {
        QDir().mkpath(dir + "/" + sub);
        QFile f(dir + "/" + sub + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    // A card whose front page carries every effect of the engine.
    TdtpDocument doc;
    doc.SetDefaultPageWidth(94);
    doc.SetDefaultPageHeight(54);
    doc.SetPageCount(2);
    doc.Pages(0)->SetName("Front");
    doc.Pages(1)->SetName("Back");
    auto add = [&](float x, float y) {
        auto s = std::make_unique<TdtpEffectShape>();
        s->SetDocBounds(x, y, 20, 12);
        TdtpEffectShape* raw = s.get();
        doc.ShapeAdd(std::move(s));
        return raw;
    };
    add(5, 5)->EffectAdd(std::make_unique<TdtpShadowEffect>());
    add(35, 5)->EffectAdd(std::make_unique<TdtpFrameEffect>());
    add(65, 5)->EffectAdd(std::make_unique<TdtpReflectionEffect>());
    TdtpEffectShape* photo = add(5, 30);
    photo->EffectAdd(std::make_unique<TdtpTransparentEffect>());
    auto ops = std::make_unique<TdtpImageEnEffect>();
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
        const TdtpEffect* e = static_cast<const TdtpEffectShape*>(s)->Effects(0);
        write("fuzz_effect_xml", e->ClassName() + ".xml", EffectXml(*e));
    }
}

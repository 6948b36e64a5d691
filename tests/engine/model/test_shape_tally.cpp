// What a shape keeps of its children (the selected ones, the topmost selected, the page
// backgrounds, each child's place) against a plain walk over the list, after every step of a
// random series of edits; and reading it asks no child for its name.
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/model/dtpPage.h"
#include "engine/model/dtpShape.h"

#include "XmlDocument.h"

#include <gtest/gtest.h>

#include <random>

using namespace plakora;

namespace {

// Counts how often any shape of its kind is asked for its name.
int64_t gNameAsked = 0;

class TTallyShape : public TdtpShape
{
    DTP_SHAPE_CLASS(TTallyShape)
public:
    QString GetName() const override
    {
        ++gNameAsked;
        return TdtpShape::GetName();
    }
};
DTP_IMPLEMENT_SHAPE_CLASS(TTallyShape)

struct TWalked
{
    int32_t Selected = 0;
    int32_t Backgrounds = 0;
    const TdtpShape* Top = nullptr;
    std::vector<const TdtpShape*> SelectedInOrder;
};

// The plain re-statement: one walk over the children.
TWalked Walk(const TdtpShape& Parent)
{
    TWalked w;
    for (const auto& c : Parent.ShapeList()) {
        if (c->Selected()) {
            ++w.Selected;
            w.Top = c.get();
            w.SelectedInOrder.push_back(c.get());
        }
        if (c->OwnName() == QLatin1String("tlo")) ++w.Backgrounds;
    }
    return w;
}

void ExpectKept(const TdtpShape& Parent, int Step)
{
    SCOPED_TRACE(Step);
    const TWalked w = Walk(Parent);
    EXPECT_EQ(Parent.SelectedChildCount(), w.Selected);
    EXPECT_EQ(Parent.BackgroundChildCount(), w.Backgrounds);
    EXPECT_EQ(Parent.TopSelectedChild(), w.Top);
    std::vector<const TdtpShape*> kept;
    Parent.ForEachSelectedChild([&](TdtpShape& s) { kept.push_back(&s); });
    EXPECT_EQ(kept, w.SelectedInOrder);
    for (int32_t i = 0; i < Parent.ShapeCount(); ++i)
        ASSERT_EQ(Parent.ShapeIndexOf(Parent.ShapeList()[size_t(i)].get()), i);
}

} // namespace

TEST(ShapeTally, KeepsWhatAWalkFindsThroughRandomEdits)
{
    InitializeEngine();
    RegisterShapeClass(TTallyShape::StaticClass());
    TdtpDocument doc;
    doc.SetPageCount(1);
    doc.SetCurrentPageIndex(0);
    TdtpPage* page = doc.CurrentPage();
    std::mt19937 rnd(20261216);
    auto pick = [&](int32_t n) { return int32_t(rnd() % uint32_t(n)); };
    auto any = [&]() -> TdtpShape* {
        return page->ShapeCount() ? page->GetShape(pick(page->ShapeCount())) : nullptr;
    };
    std::vector<std::unique_ptr<TdtpShape>> extracted;
    for (int step = 0; step < 3000; ++step) {
        switch (pick(11)) {
        case 0:
        case 1: {
            auto s = std::make_unique<TTallyShape>();
            if (pick(6) == 0) s->SetName(QStringLiteral("tlo"));
            if (pick(3) == 0) s->SetSelected(true); // selected before it joins
            page->ShapeAdd(std::move(s));
            break;
        }
        case 2: {
            auto s = std::make_unique<TTallyShape>();
            s->SetSelected(pick(2) == 0);
            page->ShapeInsert(pick(page->ShapeCount() + 1), std::move(s));
            break;
        }
        case 3:
            if (page->ShapeCount()) page->ShapeDelete(pick(page->ShapeCount()));
            break;
        case 4:
            if (TdtpShape* s = any()) extracted.push_back(page->ShapeExtract(s));
            break;
        case 5:
            if (!extracted.empty()) {
                page->ShapeInsert(pick(page->ShapeCount() + 1), std::move(extracted.back()));
                extracted.pop_back();
            }
            break;
        case 6:
            if (page->ShapeCount() > 1)
                page->ShapeExchange(pick(page->ShapeCount()), pick(page->ShapeCount()));
            break;
        case 7: {
            std::vector<TdtpShape*> order;
            for (const auto& c : page->ShapeList())
                order.push_back(c.get());
            std::shuffle(order.begin(), order.end(), rnd);
            page->ShapeReorder(order);
            break;
        }
        case 8:
        case 9:
            if (TdtpShape* s = any()) s->SetSelected(!s->Selected());
            break;
        case 10:
            if (TdtpShape* s = any()) {
                if (pick(2)) {
                    s->SetName(s->OwnName() == QLatin1String("tlo") ? QString()
                                                                    : QStringLiteral("tlo"));
                } else {
                    // A shape read again from XML takes the name it finds there.
                    auto xml = CreateXmlDocument("Shape");
                    xml->Root()->WriteString("Name",
                                             QString::fromLatin1(pick(2) ? "tlo" : "other"));
                    s->LoadFromXml(xml->Root());
                }
            }
            break;
        }
        ExpectKept(*page, step);
        if (HasFatalFailure()) return;
    }
    // Reading what is kept asks no shape for its name, however many there are.
    for (int i = 0; i < 5000; ++i)
        page->ShapeAdd(std::make_unique<TTallyShape>());
    page->GetShape(7)->SetSelected(true);
    gNameAsked = 0;
    EXPECT_GE(page->SelectedChildCount(), 1);
    EXPECT_NE(page->TopSelectedChild(), nullptr);
    EXPECT_GE(page->BackgroundChildCount(), 0);
    EXPECT_EQ(doc.SelectionCount(), page->SelectedChildCount());
    EXPECT_EQ(doc.Selection(0), Walk(*page).SelectedInOrder.front());
    EXPECT_EQ(gNameAsked, 0);
}

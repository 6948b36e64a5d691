// The frame protocol and the common shape frame on real documents: which shapes a frame
// collects and in what order, the update guard against write-back, one undo step for an edit
// of several shapes, the typing guard, display units, blanked values, the background, stars,
// spin steps with snapping, the alpha drag, values a shape refuses, and a frame freed while
// its own handler runs.
#include "panels/frBase.h"
#include "panels/frShape.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "engine/shapes/dtpPolygonShape.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QSlider>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace plakora;

namespace {

struct TTestHost : TfrHost
{
    TfrDisplayUnit Unit;
    TfrDisplayUnit FrameDisplayUnit() const override { return Unit; }
    QString FrameShapeTabCaption() const override { return QStringLiteral(" Shape      "); }
    int32_t FrameWindowHeight() const override { return Height; }
    QWidget* FrameLeftPanel() const override { return Left; }
    int32_t Height = 800;
    QWidget* Left = nullptr;
};

class Frames : public ::testing::Test
{
protected:
    void SetUp() override
    {
        doc.SetPageCount(2);
        doc.SetCurrentPageIndex(0);
        doc.SetUndoEnabled(true);
    }
    template <class T = TdtpRectangleShape> T* Add(float L, float T0, float W, float H)
    {
        auto s = std::make_unique<T>();
        s->SetDocBounds(L, T0, W, H);
        T* p = s.get();
        doc.ShapeAdd(std::move(s));
        return p;
    }
    void Select(std::initializer_list<TdtpShape*> Shapes, TdtpShape* Focused)
    {
        doc.ClearSelection();
        for (TdtpShape* s : Shapes)
            s->SetSelected(true);
        doc.SetFocusedShape(Focused);
        doc.UndoClear();
    }
    std::unique_ptr<TfrShape> Frame()
    {
        auto f = std::make_unique<TfrShape>();
        f->SetHost(&host);
        f->SetDocument(&doc);
        f->show();
        return f;
    }
    // Types Text into Edit over its whole content.
    static void Type(TFrameSpinEdit* Edit, const QString& Text)
    {
        Edit->selectAll();
        QTest::keyClicks(Edit, Text);
    }

    TdtpDocument doc;
    TTestHost host;
};

} // namespace

TEST(FrameRounding, HalvesGoToEvenAndTheRestRoundsNormally)
{
    struct Case
    {
        double X;
        int Decimals;
        double Expected;
    } cases[] = {{0.125, 2, 0.12}, {0.375, 2, 0.38},  {2.5, 0, 2},         {3.5, 0, 4},
                 {-2.5, 0, -2},    {0.1251, 2, 0.13}, {1.23456, 3, 1.235}, {25.4 / 25.4, 3, 1}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(RoundShown(c.X, c.Decimals), c.Expected) << c.X << " " << c.Decimals;
    EXPECT_TRUE(std::isnan(RoundShown(std::nan(""), 2)));
}

TEST_F(Frames, CollectsTheSelectionWithTheFocusedShapeFirst)
{
    TdtpShape* a = Add(1, 1, 5, 5);
    TdtpShape* b = Add(2, 2, 5, 5);
    TdtpShape* c = Add(3, 3, 5, 5);
    TfrBase f;
    struct Case
    {
        std::vector<TdtpShape*> Selected;
        TdtpShape* Focused;
        std::vector<TdtpShape*> Expected;
    } cases[] = {
        {{a, c}, c, {c, a}},       // focused second in z-order comes first
        {{a, b, c}, b, {b, a, c}}, // swapped with the first, the rest in place
        {{a, c}, b, {a, c}},       // focused but not selected: z-order
        {{}, nullptr, {}},
    };
    for (const Case& k : cases) {
        doc.ClearSelection();
        for (TdtpShape* s : k.Selected)
            s->SetSelected(true);
        doc.SetFocusedShape(k.Focused);
        if (k.Focused && !k.Focused->Selected()) k.Focused->SetSelected(false);
        f.SetDocument(&doc);
        ASSERT_EQ(f.ShapeCount(), int32_t(k.Expected.size()));
        for (size_t i = 0; i < k.Expected.size(); ++i)
            EXPECT_EQ(f.GetShape(int32_t(i)), k.Expected[i]);
        EXPECT_EQ(f.GetShape(-1), nullptr);
        EXPECT_EQ(f.GetShape(f.ShapeCount()), nullptr);
    }
    f.SetDocument(nullptr);
    EXPECT_EQ(f.ShapeCount(), 0);
}

TEST_F(Frames, ChangeCallsDoNothingWithoutShapesAndNestToOneStep)
{
    TdtpShape* a = Add(1, 1, 5, 5);
    TdtpShape* b = Add(2, 2, 5, 5);
    TfrBase f;
    f.SetDocument(&doc); // nothing selected
    f.BeginShapeChange();
    EXPECT_EQ(doc.UndoNestCount(), 0);
    f.EndShapeChange();
    EXPECT_EQ(doc.UpdateNestCount(), 0);

    Select({a, b}, a);
    f.SetDocument(&doc);
    int changed = 0;
    doc.OnShapeChanged = [&](TdtpDocument*, TdtpShape*) { ++changed; };
    {
        TShapeChangeScope outer(f);
        a->SetDocLeft(10);
        {
            TShapeChangeScope inner(f);
            b->SetDocLeft(11);
        }
        EXPECT_EQ(changed, 0); // held back until the outermost close
    }
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(doc.UndoNestCount(), 0);
    EXPECT_EQ(doc.UpdateNestCount(), 0);
    doc.Undo();
    EXPECT_FLOAT_EQ(a->DocLeft(), 1);
    EXPECT_FLOAT_EQ(b->DocLeft(), 2);
    // An exception inside the scope still closes the step.
    try {
        TShapeChangeScope scope(f);
        throw std::runtime_error("x");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(doc.UndoNestCount(), 0);
    EXPECT_EQ(doc.UpdateNestCount(), 0);
}

TEST_F(Frames, LoadingTheControlsWritesNothingBack)
{
    TdtpShape* a = Add(10, 1, 5, 5);
    TdtpShape* b = Add(20, 2, 6, 5);
    Select({a, b}, a);
    auto f = Frame();
    EXPECT_FLOAT_EQ(b->DocLeft(), 20);
    EXPECT_FLOAT_EQ(b->DocWidth(), 6);
    EXPECT_EQ(doc.UndoCount(), 0);
    // The focused shape's values, blanks where the shapes differ.
    EXPECT_DOUBLE_EQ(f->edleft->value(), 10);
    EXPECT_TRUE(f->edleft->cleanText().isEmpty());
    EXPECT_TRUE(f->edWidth->cleanText().isEmpty());
    EXPECT_FALSE(f->edHeight->cleanText().isEmpty());
    EXPECT_EQ(f->TitleLabel()->text(), " Shape       (2 items)");
    // Leaving a blank edit stacks nothing.
    Q_EMIT f->edleft->editingFinished();
    EXPECT_FLOAT_EQ(b->DocLeft(), 20);
}

TEST_F(Frames, TypedValueWaitsForEnterAndIsOneUndoStep)
{
    TdtpShape* a = Add(10, 1, 5, 5);
    TdtpShape* b = Add(20, 2, 6, 5);
    Select({a, b}, b);
    auto f = Frame();
    Type(f->edTop, "12");
    Q_EMIT f->edTop->editingFinished(); // leaving the edit does not apply a typed value
    EXPECT_FLOAT_EQ(a->DocTop(), 1);
    EXPECT_FLOAT_EQ(b->DocTop(), 2);
    EXPECT_TRUE(f->DontChange);
    QTest::keyClick(f->edTop, Qt::Key_Return);
    EXPECT_FALSE(f->DontChange);
    EXPECT_FLOAT_EQ(a->DocTop(), 12);
    EXPECT_FLOAT_EQ(b->DocTop(), 12);
    doc.Undo();
    EXPECT_FLOAT_EQ(a->DocTop(), 1);
    EXPECT_FLOAT_EQ(b->DocTop(), 2);
    EXPECT_EQ(doc.UndoCount(), 0);
}

TEST_F(Frames, LengthsInInches)
{
    host.Unit = {25.4, 3, 0.1};
    TdtpShape* a = Add(25.4f, 1, 5, 5);
    Select({a}, a);
    auto f = Frame();
    EXPECT_EQ(f->edleft->cleanText(), QLocale().toString(1.0, 'f', 3));
    EXPECT_DOUBLE_EQ(f->edleft->singleStep(), 0.1);
    Type(f->edleft, "2");
    QTest::keyClick(f->edleft, Qt::Key_Enter);
    EXPECT_NEAR(a->DocLeft(), 50.8, 1e-4);
    // Down applies the value, then steps it by the increment.
    QTest::keyClick(f->edleft, Qt::Key_Down);
    EXPECT_NEAR(a->DocLeft(), 1.9 * 25.4, 1e-3);
    // Outside -1000 .. 1000 shown units nothing moves.
    Type(f->edleft, "1000");
    QTest::keyClick(f->edleft, Qt::Key_Return);
    EXPECT_NEAR(a->DocLeft(), 1.9 * 25.4, 1e-3);
}

TEST_F(Frames, StarStaysSquareAndTheBackgroundShowsOnlyAlpha)
{
    auto* star = Add<TdtpStarShape>(1, 1, 10, 10);
    TdtpShape* rect = Add(2, 2, 10, 8);
    Select({star, rect}, star);
    auto f = Frame();
    Type(f->edWidth, "30");
    QTest::keyClick(f->edWidth, Qt::Key_Return);
    EXPECT_FLOAT_EQ(star->DocWidth(), 30);
    EXPECT_FLOAT_EQ(star->DocHeight(), 30);
    EXPECT_FLOAT_EQ(rect->DocWidth(), 30);
    EXPECT_FLOAT_EQ(rect->DocHeight(), 8);

    rect->SetName("tlo");
    Select({rect}, rect);
    f->SetDocument(&doc);
    EXPECT_FALSE(f->edleft->isVisible());
    EXPECT_FALSE(f->edAngle->isVisible());
    EXPECT_TRUE(f->trbAlpha->isVisible());
}

TEST_F(Frames, SpinButtonsStepByTheGridWhileSnapping)
{
    host.Unit = {10, 2, 0.1}; // centimetres
    TdtpShape* a = Add(10, 1, 5, 5);
    Select({a}, a);
    doc.SetSnapToGrid(true);
    doc.SetDefaultGridSize(5);
    auto f = Frame();
    f->SpinUp(f->edleft);
    EXPECT_DOUBLE_EQ(f->edleft->value(), 1.5);
    EXPECT_NEAR(a->DocLeft(), 15, 1e-4);
    doc.SetSnapToGrid(false);
    f->SetDocument(&doc);
    f->SpinDown(f->edleft);
    EXPECT_NEAR(a->DocLeft(), 14, 1e-4);
    // The spin box's own step (a wheel or a button) goes the same way.
    f->edTop->stepBy(1);
    EXPECT_NEAR(a->DocTop(), 2, 1e-4);
    doc.SetSnapToGrid(true);
    f->SpinUp(f->edAngle);
    EXPECT_NEAR(a->DocAngle(), 5, 1e-4);
}

TEST_F(Frames, AlphaDragIsOneUndoStep)
{
    TdtpShape* a = Add(10, 1, 5, 5);
    Select({a}, a);
    auto f = Frame();
    for (int v = 250; v >= 100; v -= 10)
        f->trbAlpha->setValue(v);
    EXPECT_EQ(a->MasterAlpha(), 100u);
    f->SetDocument(&doc); // the reload the document's change event brings
    EXPECT_EQ(f->lbAlpha->text(), "100");
    doc.Undo();
    EXPECT_EQ(a->MasterAlpha(), 255u);
    EXPECT_EQ(doc.UndoCount(), 0);
}

TEST_F(Frames, RotationAndItsLimits)
{
    TdtpShape* a = Add(10, 10, 10, 4);
    Select({a}, a);
    auto f = Frame();
    f->edAngle->setValue(30);
    EXPECT_NEAR(a->DocAngle(), 30, 1e-4);
    // The centre stays where it was.
    EXPECT_NEAR(a->Left() + (a->Right() - a->Left()) / 2, 15, 1e-3);
    f->edAngle->setValue(360);
    EXPECT_NEAR(a->DocAngle(), 0, 1e-4);
    EXPECT_DOUBLE_EQ(f->edAngle->value(), 0);
}

TEST_F(Frames, ValuesAShapeRefusesLeaveItAndTheUndoListAlone)
{
    TdtpShape* a = Add(10, 1, 5, 5);
    TdtpShape* locked = Add(20, 2, 6, 5);
    locked->SetAllowResize(false);
    Select({a}, a);
    auto f = Frame();
    const int32_t undos = doc.UndoCount();
    struct Case
    {
        double Value;
    } cases[] = {{0}, {0.05}, {-3}};
    for (const Case& c : cases) {
        f->edWidth->setValue(c.Value);
        EXPECT_FLOAT_EQ(a->DocWidth(), 5) << c.Value;
        EXPECT_EQ(doc.UndoCount(), undos) << c.Value;
        EXPECT_DOUBLE_EQ(f->edWidth->value(), 5) << c.Value; // the kept value is shown
    }
    // A shown value outside -1000 .. 1000 is ignored and stays in the edit.
    f->edWidth->setValue(5000);
    EXPECT_FLOAT_EQ(a->DocWidth(), 5);
    EXPECT_EQ(doc.UndoCount(), undos);
    EXPECT_DOUBLE_EQ(f->edWidth->value(), 5000);
    a->Constraints().MinWidth = 4;
    f->edWidth->setValue(3);
    EXPECT_FLOAT_EQ(a->DocWidth(), 5);
    // With a shape that may not be resized in the selection, the others still take it.
    Select({a, locked}, a);
    f->SetDocument(&doc);
    f->edHeight->setValue(9);
    EXPECT_FLOAT_EQ(a->DocHeight(), 9);
    EXPECT_FLOAT_EQ(locked->DocHeight(), 5);
}

TEST_F(Frames, AFrameFreedByItsOwnHandlerLivesUntilTheHandlerIsDone)
{
    TdtpShape* a = Add(10, 1, 5, 5);
    Select({a}, a);
    QWidget tab;
    auto* f = new TfrShape(&tab);
    f->SetHost(&host);
    f->SetDocument(&doc);
    QPointer<TfrShape> alive(f);
    // The document's change event makes the host drop the frame, as a focus change would.
    doc.OnShapeChanged = [&](TdtpDocument*, TdtpShape*) {
        if (alive) {
            alive->hide();
            alive->setParent(nullptr);
            alive->deleteLater();
        }
    };
    f->edleft->setValue(12);
    EXPECT_FLOAT_EQ(a->DocLeft(), 12);
    ASSERT_TRUE(alive);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(alive);
    doc.OnShapeChanged = nullptr;
}

TEST_F(Frames, LeftPanelWidensForASmallWindow)
{
    QWidget left;
    left.setFixedWidth(275);
    host.Left = &left;
    host.Height = 700;
    TfrBase f;
    f.SetHost(&host);
    f.sPanel1Resize();
    EXPECT_EQ(left.width(), 295);
    EXPECT_EQ(f.ScrollBox()->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    host.Height = 800;
    f.sPanel1Resize();
    EXPECT_EQ(left.width(), 275);
    // A frame taller than its place shows the scroll bar in a tall window too.
    EXPECT_EQ(f.ScrollBox()->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
}

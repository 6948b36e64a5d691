// A card made from scratch as a user makes it in the real window: a new card, a name typed
// into a text, a memo, a rectangle, an ellipse, a star and a line; the text's font, size,
// bold and colour and the rectangle's fill and outline set in the frames, each undone and
// redone; the card saved, opened again and every property found back. Undo and redo of a
// step on the other side of the card show that side first.
#include "MainInsertFixture.h"

#include "app/FrameClasses.h"
#include "app/forms/Gallery.h"
#include "panels/colour/ColorPanel.h"
#include "panels/colour/ColorSelect.h"

#include "engine/shapes/dtpLineShape.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "engine/text/dtpPolygonText.h"
#include "panels/frames/FontNameBox.h"

#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest/QTest>

#include <functional>

using namespace plakora;
using namespace plakora::test;

namespace {

using MainCard = MainWindowCard;

template <class T> T* FrameOf(TfrmMain& W)
{
    QWidget* frame = W.ShapeFrameHost()->Frame();
    if (!frame) return nullptr;
    if (auto* f = dynamic_cast<T*>(frame)) return f;
    // A kind whose own frame is still to come shows the frame it builds on inside (the frames
    // have no meta-object of their own, so they are found by their C++ class).
    for (QWidget* child : frame->findChildren<QWidget*>())
        if (auto* f = dynamic_cast<T*>(child)) return f;
    return nullptr;
}

} // namespace

TEST_F(MainCard, AUserMakesACardSavesItAndFindsItBack)
{
    Run("acFileNew");
    ASSERT_EQ(doc->ShapeCount(), 0);
    doc->SetUndoEnabled(true);

    // The name: a text placed by a click, typed over its sample text.
    Run("acShapeAddPolygonText");
    Click(8, 8);
    auto* name = dynamic_cast<TdtpPolygonText*>(Top());
    ASSERT_NE(name, nullptr);
    DoubleClick(9, 9);
    ASSERT_EQ(doc->State(), vsEdit);
    QTest::keyClicks(w->DocumentControl(), "Jan Kowalski");
    Click(60, 48); // an empty place ends the edit
    EXPECT_EQ(name->Text(), "Jan Kowalski");

    Run("acShapeAddMemo");
    Click(8, 20);
    ASSERT_NE(dynamic_cast<TdtpPolygonMemo*>(Top()), nullptr);
    Run("acShapeAddRectangle");
    Drag(50, 5, 80, 18);
    auto* rect = dynamic_cast<TdtpRectangleShape*>(Top());
    ASSERT_NE(rect, nullptr);
    Run("acShapeAddEllipse");
    Drag(50, 24, 66, 38);
    Run("acShapeAddStar");
    Drag(70, 24, 84, 38);
    Run("acShapeAddLine");
    Drag(8, 44, 84, 46);
    const std::vector<QString> kinds = {"TdtpPolygonText",  "TdtpPolygonMemo", "TdtpRectangleShape",
                                        "TdtpEllipseShape", "TdtpStarShape",   "TdtpLineShape"};
    ASSERT_EQ(doc->ShapeCount(), int32_t(kinds.size()));
    for (int32_t i = 0; i < doc->ShapeCount(); ++i)
        EXPECT_EQ(doc->Shapes(i)->ClassName(), kinds[size_t(i)]);

    // Each edit in a frame is one step that undo takes back and redo gives again.
    const auto undoRedo = [this](const char* What, const std::function<bool()>& Done) {
        SCOPED_TRACE(What);
        EXPECT_TRUE(Done()) << "applied";
        Run("acUndo");
        EXPECT_FALSE(Done()) << "undone";
        Run("acRedo");
        EXPECT_TRUE(Done()) << "redone";
    };
    Click(10, 10); // the text
    ASSERT_EQ(doc->FocusedShape(), name);
    auto* text = FrameOf<TfrTextBaseShape>(*w);
    ASSERT_NE(text, nullptr);
    text->cbbFontName->lineEdit()->selectAll();
    QTest::keyClicks(text->cbbFontName->lineEdit(), "DejaVu Serif");
    QTest::keyClick(text->cbbFontName->lineEdit(), Qt::Key_Return);
    undoRedo("font", [&] { return name->FontName() == "DejaVu Serif"; });
    text = FrameOf<TfrTextBaseShape>(*w);
    text->edFontHeightPts->setFocus();
    text->edFontHeightPts->selectAll();
    QTest::keyClicks(text->edFontHeightPts, "14");
    QTest::keyClick(text->edFontHeightPts, Qt::Key_Return);
    undoRedo("size", [&] { return std::abs(name->FontHeightPts() - 14) < 1e-3; });
    FrameOf<TfrTextBaseShape>(*w)->sBitBold->click();
    undoRedo("bold", [&] { return name->Bold(); });
    ChosenColor = 0x0000C0;
    FrameOf<TfrTextBaseShape>(*w)->sColorPanel1->sColorSelect()->click();
    undoRedo("font colour", [&] { return name->FontColor() == 0x0000C0; });
    // The frame shows what undo and redo left.
    text = FrameOf<TfrTextBaseShape>(*w);
    EXPECT_TRUE(text->sBitBold->isChecked());
    EXPECT_DOUBLE_EQ(text->edFontHeightPts->value(), 14);

    Click(65, 11); // the rectangle
    ASSERT_EQ(doc->FocusedShape(), rect);
    ASSERT_EQ(w->ShapeFrameHost()->FrameClass(), "TfrPolygonShape");
    ChosenColor = 0x40C040;
    FrameOf<TfrPolygonShape>(*w)->sColorPanel2->sColorSelect()->click();
    undoRedo("fill", [&] { return rect->FillColor() == 0x40C040; });
    QDoubleSpinBox* width = FrameOf<TfrPolygonShape>(*w)->edOutlineWidth;
    width->setFocus();
    width->selectAll();
    QTest::keyClicks(width, "1.5");
    QTest::keyClick(width, Qt::Key_Return);
    undoRedo("outline width", [&] { return rect->OutlineWidth() == 1.5f; });
    ChosenColor = 0x804000;
    FrameOf<TfrPolygonShape>(*w)->sColorPanel1->sColorSelect()->click();
    undoRedo("outline colour", [&] { return rect->OutlineColor() == 0x804000; });

    // Saved, opened again, every property back.
    const QString card = dir.filePath("card.pkd");
    FileAnswer = card;
    Run("acFileSaveAs");
    ASSERT_TRUE(QFile::exists(card));
    Run("acFileNew");
    EXPECT_EQ(doc->ShapeCount(), 0);
    // Open takes its file from the gallery's "Load from file...", which asks the file dialog.
    TForm11 gallery(w->Folders(), w->Globals());
    w->SetForm("Form11", &gallery);
    const TGalleryHandler oldGallery =
        SetGalleryHandler([](TForm11& Gallery) { Gallery.lsb1->click(); });
    FileAnswer = card;
    Run("acFileOpen");
    SetGalleryHandler(oldGallery);
    w->SetForm("Form11", nullptr);
    ASSERT_EQ(doc->ShapeCount(), int32_t(kinds.size()));
    for (int32_t i = 0; i < doc->ShapeCount(); ++i)
        EXPECT_EQ(doc->Shapes(i)->ClassName(), kinds[size_t(i)]);
    auto* n = dynamic_cast<TdtpPolygonText*>(doc->Shapes(0));
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->Text(), "Jan Kowalski");
    EXPECT_EQ(n->FontName(), "DejaVu Serif");
    EXPECT_NEAR(n->FontHeightPts(), 14, 1e-3);
    EXPECT_TRUE(n->Bold());
    EXPECT_EQ(n->FontColor(), 0x0000C0);
    auto* r = dynamic_cast<TdtpRectangleShape*>(doc->Shapes(2));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->FillColor(), 0x40C040);
    EXPECT_FLOAT_EQ(r->OutlineWidth(), 1.5f);
    EXPECT_EQ(r->OutlineColor(), 0x804000);
    EXPECT_TRUE(r->UseFill());
    // The polygons kept what they were given when they were added.
    auto* star = dynamic_cast<TdtpStarShape*>(doc->Shapes(4));
    ASSERT_NE(star, nullptr);
    EXPECT_FALSE(star->UseOutline());
    EXPECT_EQ(star->FillColor(), 0xFF0000);
    EXPECT_EQ(dynamic_cast<TdtpEllipseShape*>(doc->Shapes(3))->OutlineWidth(), 0.5f);
}

TEST_F(MainCard, UndoAndRedoShowThePageTheyChangeFirst)
{
    Run("acFileNew");
    doc->SetUndoEnabled(true);
    QTabBar* tabs = w->PageTabs();
    ASSERT_EQ(tabs->count(), 2);
    auto show = [&](int32_t Page) {
        tabs->setCurrentIndex(Page);
        QApplication::processEvents();
        ASSERT_EQ(doc->CurrentPageIndex(), Page);
    };
    // A rectangle on the Front, then a name typed on the Back.
    Run("acShapeAddRectangle");
    Drag(50, 5, 80, 18);
    show(1);
    Run("acShapeAddPolygonText");
    Click(8, 8);
    auto* name = dynamic_cast<TdtpPolygonText*>(Top());
    ASSERT_NE(name, nullptr);
    DoubleClick(9, 9);
    ASSERT_EQ(doc->State(), vsEdit);
    QTest::keyClicks(w->DocumentControl(), "Back");
    Click(60, 48);
    ASSERT_EQ(name->Text(), "Back");
    const int32_t steps = doc->UndoCount();

    // Undo from the Front: each press shows the Back, where its character goes.
    show(0);
    for (const char* left : {"Bac", "Ba", "B"}) {
        SCOPED_TRACE(left);
        Run("acUndo");
        EXPECT_EQ(doc->CurrentPageIndex(), 1);
        EXPECT_EQ(tabs->currentIndex(), 1);
        EXPECT_EQ(name->Text(), QString::fromLatin1(left));
        show(0);
    }
    EXPECT_LT(doc->UndoCount(), steps) << "showing the page added no step";
    // Redo from the Front shows the Back too.
    Run("acRedo");
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_EQ(name->Text(), "Ba");
    // A step of the page shown keeps it.
    Run("acUndo");
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_EQ(name->Text(), "B");
    // Undone to the Front's rectangle: from the Back, the Front comes.
    while (doc->Pages(1)->ShapeCount() > 0 && doc->UndoCount() > 0)
        Run("acUndo");
    ASSERT_EQ(doc->Pages(0)->ShapeCount(), 1);
    show(1);
    Run("acUndo");
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(doc->CurrentPageIndex(), 0);
    EXPECT_EQ(doc->Pages(0)->ShapeCount(), 0);
}

// Undo and redo: steps move whole between the two lists, shapes are found by SessionRef,
// removed shapes come back with their content and number.
#include "engine/edit/dtpUndoText.h"
#include "engine/model/dtpCommand.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/model/dtpError.h"
#include "engine/model/dtpPage.h"
#include "engine/model/dtpShape.h"
#include "engine/model/dtpUiServices.h"

#include "support/QtPrinters.h"
#include "support/ResourceShape.h"

#include <gtest/gtest.h>

#include <functional>

using namespace plakora;

namespace {

std::unique_ptr<TdtpShape> Box(const char* name, float l)
{
    auto s = std::make_unique<TdtpShape>();
    s->SetName(name);
    s->SetDocBounds(l, 10, 20, 20);
    return s;
}

// A shape whose picture is a resource, embedded in its XML or in an archive entry.
class TPictureShape : public TResourceShapeOf<TdtpShape>
{
    DTP_SHAPE_CLASS(TPictureShape)
};
DTP_IMPLEMENT_SHAPE_CLASS(TPictureShape)

struct Undo : ::testing::Test
{
    void SetUp() override
    {
        InitializeEngine();
        SetShowMessageHandler([this](const QString& m) { messages << m; });
        doc.ShapeAdd(Box("a", 10));
        doc.ShapeAdd(Box("b", 40));
        doc.UndoClear();
    }
    void TearDown() override { SetShowMessageHandler(nullptr); }
    TdtpDocument doc;
    QStringList messages;
};

} // namespace

TEST_F(Undo, PropertyChangeCycle)
{
    TdtpShape* a = doc.Shapes(0);
    a->SetDocLeft(20);
    ASSERT_EQ(doc.UndoCount(), 1);
    doc.Undo();
    EXPECT_EQ(a->DocLeft(), 10.0f);
    EXPECT_EQ(doc.UndoCount(), 0);
    ASSERT_EQ(doc.RedoCount(), 1);
    EXPECT_EQ(doc.RedoItem(0)->Value(), "20");
    doc.Redo();
    EXPECT_EQ(a->DocLeft(), 20.0f);
    EXPECT_EQ(doc.UndoCount(), 1);
    EXPECT_EQ(doc.RedoCount(), 0);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(Undo, AGroupOfTwoShapesIsOneStep)
{
    TdtpShape* a = doc.Shapes(0);
    TdtpShape* b = doc.Shapes(1);
    {
        TdtpUndoGroup group(&doc);
        a->SetDocLeft(1);
        b->SetDocAngle(45);
        b->SetMasterAlpha(10);
    }
    EXPECT_EQ(doc.UndoNestCount(), 0);
    doc.Undo();
    EXPECT_EQ(a->DocLeft(), 10.0f);
    EXPECT_EQ(b->DocAngle(), 0.0f);
    EXPECT_EQ(b->MasterAlpha(), 255u);
    EXPECT_EQ(doc.UndoCount(), 0);
    EXPECT_EQ(doc.RedoCount(), 3);
    EXPECT_FALSE(doc.RedoItem(0)->IncludePrev());
    doc.Redo();
    EXPECT_EQ(a->DocLeft(), 1.0f);
    EXPECT_EQ(b->DocAngle(), 45.0f);
    EXPECT_EQ(b->MasterAlpha(), 10u);
    doc.Undo();
    doc.Undo(); // nothing left: no effect
    EXPECT_EQ(a->DocLeft(), 10.0f);
}

TEST_F(Undo, ANewChangeAfterUndoEmptiesTheRedoList)
{
    TdtpShape* a = doc.Shapes(0);
    a->SetDocLeft(20);
    a->SetDocLeft(30);
    doc.Undo();
    EXPECT_EQ(doc.RedoCount(), 1);
    a->SetDocTop(5);
    EXPECT_EQ(doc.RedoCount(), 0);
    doc.Redo();
    EXPECT_EQ(a->DocLeft(), 20.0f);
}

TEST_F(Undo, DeletedShapeComesBackWithItsContentAndNumber)
{
    TdtpShape* b = doc.Shapes(1);
    b->ShapeAdd(Box("inner", 1));
    b->SetDocAngle(30);
    doc.UndoClear();
    const int32_t ref = b->SessionRef();
    const int32_t innerRef = b->GetShape(0)->SessionRef();
    doc.ShapeDelete(1);
    ASSERT_EQ(doc.ShapeCount(), 1);
    doc.Undo();
    ASSERT_EQ(doc.ShapeCount(), 2);
    TdtpShape* back = doc.Shapes(1);
    EXPECT_EQ(back->Name(), "b");
    EXPECT_EQ(back->SessionRef(), ref);
    EXPECT_EQ(back->DocAngle(), 30.0f);
    ASSERT_EQ(back->ShapeCount(), 1);
    EXPECT_EQ(back->GetShape(0)->Name(), "inner");
    EXPECT_NE(back->GetShape(0)->SessionRef(), 0);
    (void)innerRef;
    // The reverse step is one command: delete child 1 of the page.
    ASSERT_EQ(doc.RedoCount(), 1);
    EXPECT_EQ(doc.RedoItem(0)->Command(), cmdShapeDelete);
    EXPECT_EQ(doc.RedoItem(0)->Value(), "1");
    // Redo deletes it again; undo brings it back once more, still under its number.
    doc.Redo();
    EXPECT_EQ(doc.ShapeCount(), 1);
    doc.Undo();
    ASSERT_EQ(doc.ShapeCount(), 2);
    back = doc.Shapes(1);
    EXPECT_EQ(back->SessionRef(), ref);
    // A change recorded against the number finds the shape.
    back->SetDocLeft(99);
    doc.Undo();
    EXPECT_EQ(back->DocLeft(), 40.0f);
    EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
}

TEST_F(Undo, AddingIsUndoneByDeleting)
{
    doc.ShapeAdd(Box("c", 70));
    ASSERT_EQ(doc.UndoCount(), 1);
    EXPECT_EQ(doc.UndoItem(0)->Ref(), doc.CurrentPage()->SessionRef());
    doc.Undo();
    EXPECT_EQ(doc.ShapeCount(), 2);
    doc.Redo();
    ASSERT_EQ(doc.ShapeCount(), 3);
    EXPECT_EQ(doc.Shapes(2)->Name(), "c");
}

TEST_F(Undo, UnclaimedCommandShowsAMessageAndTheStepGoesOn)
{
    TdtpShape* a = doc.Shapes(0);
    {
        TdtpUndoGroup g(&doc);
        a->SetDocLeft(5);
        // A command whose shape has gone, in the middle of the step.
        doc.UndoAdd(std::make_unique<TdtpCommand>(cmdSetProp, 9999, "DocTop", "1"));
        a->SetMasterAlpha(7);
    }
    ASSERT_EQ(doc.UndoCount(), 3);
    doc.UndoAdd(std::make_unique<TdtpCommand>(cmdSetProp, 9998, "DocTop", "2"));
    doc.Undo();
    doc.Undo();
    // One message for each step, however many of its commands failed.
    EXPECT_EQ(messages, (QStringList{"Unable to execute Undo", "Unable to execute Undo"}));
    EXPECT_EQ(a->DocLeft(), 10.0f) << "the rest of the step is still undone";
    EXPECT_EQ(a->MasterAlpha(), 255u);
    EXPECT_EQ(doc.UndoCount(), 0);

    // A redo step whose shapes have gone says so once, as a redo.
    messages.clear();
    {
        TdtpUndoGroup g(&doc);
        a->SetDocLeft(6);
        a->SetDocTop(7);
    }
    doc.Undo();
    ASSERT_EQ(doc.RedoCount(), 2);
    {
        TdtpUndoOff off(&doc);
        doc.ShapeDelete(0);
    }
    ASSERT_EQ(doc.RedoCount(), 2);
    doc.Redo();
    EXPECT_EQ(messages, QStringList{"Unable to execute Redo"});
}

// Undone past a shape's insertion and redone, the shapes inside it answer to their old numbers,
// so the later steps that changed them are redone too.
TEST_F(Undo, RedoFindsTheShapesInsideAShapeThatCameBack)
{
    auto outer = Box("outer", 60);
    auto inner = Box("inner", 62);
    auto innermost = Box("innermost", 63);
    inner->ShapeAdd(std::move(innermost));
    outer->ShapeAdd(std::move(inner));
    doc.ShapeAdd(std::move(outer));
    TdtpShape* o = doc.Shapes(2);
    {
        TdtpUndoGroup g(&doc);
        o->GetShape(0)->SetDocLeft(1);
        o->GetShape(0)->GetShape(0)->SetDocTop(2);
    }
    ASSERT_EQ(doc.UndoCount(), 3);
    doc.Undo();
    doc.Undo();
    EXPECT_EQ(doc.ShapeCount(), 2);
    doc.Redo();
    doc.Redo();
    EXPECT_TRUE(messages.empty()) << messages.join(", ").toStdString();
    ASSERT_EQ(doc.ShapeCount(), 3);
    const TdtpShape* back = doc.Shapes(2);
    ASSERT_EQ(back->ShapeCount(), 1);
    EXPECT_EQ(back->GetShape(0)->DocLeft(), 1.0f);
    EXPECT_EQ(back->GetShape(0)->GetShape(0)->DocTop(), 2.0f);
    // And undone again, by the same numbers.
    doc.Undo();
    EXPECT_EQ(back->GetShape(0)->DocLeft(), 62.0f);
    EXPECT_EQ(back->GetShape(0)->GetShape(0)->DocTop(), 10.0f);
    EXPECT_TRUE(messages.empty());
}

// Deleting a page is one step: undone, the page is back at its index with its shapes, which
// answer to their old numbers, so the steps before the deletion still undo and redo.
TEST_F(Undo, ADeletedPageComesBackWithItsShapesAtItsIndex)
{
    doc.SetPageCount(3);
    doc.SetCurrentPageIndex(1);
    TdtpPage* middle = doc.Pages(1);
    middle->SetName("Middle");
    middle->SetPageColor(0x123456);
    auto group = Box("group", 5);
    group->ShapeAdd(Box("inside", 6));
    doc.ShapeAdd(std::move(group));
    doc.ShapeAdd(Box("m", 30));
    TdtpShape* m = doc.Shapes(1);
    const int32_t pageRef = middle->SessionRef(), mRef = m->SessionRef();
    const int32_t insideRef = doc.Shapes(0)->GetShape(0)->SessionRef();
    doc.UndoClear();
    m->SetDocLeft(35);
    doc.Shapes(0)->GetShape(0)->SetDocTop(1);
    doc.PageDelete(1);
    ASSERT_EQ(doc.PageCount(), 2);
    ASSERT_EQ(doc.UndoCount(), 3);

    doc.Undo();
    ASSERT_EQ(doc.PageCount(), 3);
    EXPECT_EQ(doc.CurrentPageIndex(), 1);
    TdtpPage* back = doc.Pages(1);
    EXPECT_EQ(back->Name(), "Middle");
    EXPECT_EQ(back->PageColor(), 0x123456u);
    EXPECT_EQ(back->SessionRef(), pageRef);
    ASSERT_EQ(back->ShapeCount(), 2);
    EXPECT_EQ(back->GetShape(0)->Name(), "group");
    EXPECT_EQ(back->GetShape(0)->GetShape(0)->SessionRef(), insideRef);
    EXPECT_EQ(back->GetShape(1)->SessionRef(), mRef);
    EXPECT_EQ(back->GetShape(1)->DocLeft(), 35.0f);
    // The steps before the deletion act on the shapes that came back.
    doc.Undo();
    doc.Undo();
    EXPECT_EQ(back->GetShape(1)->DocLeft(), 30.0f);
    EXPECT_EQ(back->GetShape(0)->GetShape(0)->DocTop(), 10.0f);
    doc.Redo();
    doc.Redo();
    EXPECT_EQ(back->GetShape(1)->DocLeft(), 35.0f);
    // Redone, the page goes again; undone again, it is back once more.
    doc.Redo();
    EXPECT_EQ(doc.PageCount(), 2);
    EXPECT_EQ(doc.RedoCount(), 0);
    doc.Undo();
    ASSERT_EQ(doc.PageCount(), 3);
    EXPECT_EQ(doc.Pages(1)->Name(), "Middle");
    EXPECT_EQ(doc.Pages(1)->ShapeCount(), 2);
    EXPECT_TRUE(messages.empty()) << messages.join(", ").toStdString();
}

TEST_F(Undo, WorkingAndDisabledStates)
{
    TdtpShape* a = doc.Shapes(0);
    a->SetDocLeft(3);
    doc.BeginWorking(0);
    EXPECT_THROW(doc.Undo(), EDtpError);
    EXPECT_THROW(doc.Redo(), EDtpError);
    doc.EndWorking();
    doc.SetUndoEnabled(false);
    EXPECT_EQ(doc.UndoCount(), 0);
    doc.Undo();
    EXPECT_EQ(a->DocLeft(), 3.0f);
    a->SetDocLeft(4);
    EXPECT_EQ(doc.UndoCount(), 0);
    doc.SetUndoEnabled(true);
    a->SetDocLeft(5);
    EXPECT_EQ(doc.UndoCount(), 1);
}

TEST_F(Undo, TrimmingKeepsWholeStepsAndTheSizeCounterFalls)
{
    TdtpShape* a = doc.Shapes(0);
    const QString big(2 * 1024 * 1024, QChar('x'));
    for (int step = 0; step < 6; ++step) {
        TdtpUndoGroup g(&doc);
        a->AddUndoCommand(cmdSetProp, QStringLiteral("Name"), big);
        a->AddUndoCommand(cmdSetProp, QStringLiteral("Hint"), big);
    }
    EXPECT_LE(doc.UndoSize(), MaxUndoSize);
    ASSERT_GT(doc.UndoCount(), 0);
    EXPECT_FALSE(doc.UndoItem(0)->IncludePrev()) << "the bottom command starts a step";
    const int64_t before = doc.UndoSize();
    doc.Undo();
    EXPECT_LT(doc.UndoSize(), before);
    int64_t sum = 0;
    for (int i = 0; i < doc.UndoCount(); ++i)
        sum += doc.UndoItem(i)->Size();
    EXPECT_EQ(doc.UndoSize(), sum);
}

TEST_F(Undo, PropertyNamesAndTexts)
{
    TdtpShape* a = doc.Shapes(0);
    a->SetPropertyByName("docleft", "12.5");
    EXPECT_EQ(a->DocLeft(), 12.5f);
    a->SetPropertyByName("NoSuchProperty", "1");
    EXPECT_THROW(a->SetPropertyByName("DocTop", "abc"), EDtpError);

    EXPECT_TRUE(TextToBool("True") && TextToBool("yes") && TextToBool("t"));
    EXPECT_FALSE(TextToBool("False") || TextToBool("1") || TextToBool("no") || TextToBool(""));
    EXPECT_TRUE(TextIsTrue("True"));
    EXPECT_FALSE(TextIsTrue("true"));
    EXPECT_EQ(TextToFontStyles("BU"), fsBold | fsUnderline);
    EXPECT_EQ(TextToFontStyles("bius"), 0);
    EXPECT_EQ(FontStylesToText(fsBold | fsItalic | fsStrikeOut), "BIS");
    EXPECT_EQ(TdtpCommand(cmdSetProp, 1, "DocLeft", "12.5").Size(), 15);
}

// The recorders turn each value kind into its text; the shape's undo switches act on its
// document (and on nothing without one).
TEST_F(Undo, RecordersAndTheShapesUndoSwitches)
{
    TdtpShape* a = doc.Shapes(0);
    struct Row
    {
        const char* name;
        std::function<void()> record;
        const char* text;
    };
    const Row rows[] = {
        {"font style, all", [&] { a->AddUndoFontStyle(cmdSetProp, "FontStyle", 15); }, "BIUS"},
        {"font style, italic and strike-out",
         [&] { a->AddUndoFontStyle(cmdSetProp, "FontStyle", fsItalic | fsStrikeOut); }, "IS"},
        {"font style, empty", [&] { a->AddUndoFontStyle(cmdSetProp, "FontStyle", 0); }, ""},
        {"calendar, first and last",
         [&] { a->AddUndoCalendarOptions(cmdSetProp, "Options", 0x201); }, "HolidaysVertical"},
        {"calendar, middle bits", [&] { a->AddUndoCalendarOptions(cmdSetProp, "Options", 0x0C8); },
         "TitleTrailingDaysImie"},
        {"calendar, bits above 9 ignored",
         [&] { a->AddUndoCalendarOptions(cmdSetProp, "Options", 0xFC00 | 0x10); }, "Year"},
        {"calendar, every option", [&] { a->AddUndoCalendarOptions(cmdSetProp, "Options", 0x3FF); },
         "HolidaysSundaysSaturdaysTitleYearWeekNumbersTrailingDaysImieLongNameVertical"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        doc.UndoClear();
        r.record();
        ASSERT_EQ(doc.UndoCount(), 1);
        EXPECT_EQ(doc.UndoItem(0)->Value(), QString::fromLatin1(r.text));
        EXPECT_EQ(doc.UndoItem(0)->Ref(), a->SessionRef());
    }

    // BeginUndo/EndUndo on the shape make one step of two changes.
    doc.UndoClear();
    a->BeginUndo();
    a->SetDocLeft(1);
    doc.Shapes(1)->SetDocLeft(2);
    a->EndUndo();
    EXPECT_EQ(doc.UndoNestCount(), 0);
    doc.Undo();
    EXPECT_EQ(doc.UndoCount(), 0);
    EXPECT_EQ(a->DocLeft(), 10);
    // DisableUndo/EnableUndo nest.
    a->DisableUndo();
    a->DisableUndo();
    a->EnableUndo();
    a->SetDocLeft(3);
    EXPECT_EQ(doc.UndoCount(), 0);
    a->EnableUndo();
    a->SetDocLeft(4);
    EXPECT_EQ(doc.UndoCount(), 1);
    // NextUndoNoRepeatedPropertyChange folds a run of changes into one step.
    doc.UndoClear();
    for (float v : {5.0f, 6.0f, 7.0f}) {
        a->NextUndoNoRepeatedPropertyChange();
        a->SetDocLeft(v);
    }
    EXPECT_EQ(doc.UndoCount(), 1);
    doc.Undo();
    EXPECT_EQ(a->DocLeft(), 4);
    EXPECT_EQ(a->GetEditPopupMenu(), nullptr);

    // Without a document nothing is recorded and nothing fails.
    const int32_t undos = doc.UndoCount();
    TdtpShape alone;
    alone.BeginUndo();
    alone.DisableUndo();
    alone.AddUndoFontStyle(cmdSetProp, "FontStyle", fsBold);
    alone.EnableUndo();
    alone.EndUndo();
    alone.NextUndoNoRepeatedPropertyChange();
    EXPECT_EQ(doc.UndoCount(), undos);
    EXPECT_EQ(doc.UndoNestCount(), 0);
}

// The note of a deleted shape keeps its picture as bytes beside it, wherever the resource
// stores them: the note itself stays small, the picture is counted on its own, and undo and
// redo bring it back byte for byte.
TEST_F(Undo, ADeletedShapeKeepsItsPictureBesideTheNote)
{
    RegisterShapeClass(TPictureShape::StaticClass());
    QByteArray picture(300000, Qt::Uninitialized);
    for (qsizetype i = 0; i < picture.size(); ++i)
        picture[i] = char((i * 7919) >> 3);
    for (const TdtpResourceStorage storage : {rsEmbedded, rsArchive}) {
        SCOPED_TRACE(ResourceStorageToText(storage).toStdString());
        auto owned = std::make_unique<TPictureShape>();
        TPictureShape* p = owned.get();
        doc.ShapeAdd(std::move(owned));
        p->Image.SetStorage(storage);
        p->Image.LoadFromBytes(picture, QStringLiteral(".bin"));
        doc.UndoClear();
        const int32_t index = doc.ShapeCount() - 1;
        doc.ShapeDelete(index);
        ASSERT_EQ(doc.UndoCount(), 1);
        EXPECT_LT(doc.UndoItem(0)->Size(), 4096) << "the note holds no picture text";
        EXPECT_EQ(doc.UndoItem(0)->PictureSize(), picture.size());
        EXPECT_EQ(doc.UndoSize(), doc.UndoItem(0)->Size());
        EXPECT_EQ(doc.UndoPictureSize(), picture.size());
        for (int round = 0; round < 2; ++round) {
            doc.Undo();
            EXPECT_EQ(doc.UndoPictureSize(), 0);
            ASSERT_EQ(doc.ShapeCount(), index + 1);
            auto* back = dynamic_cast<TPictureShape*>(doc.Shapes(index));
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(back->Image.Storage(), storage);
            back->Image.Drop();
            EXPECT_EQ(back->Image.Bytes(), picture);
            if (round == 0) doc.Redo();
        }
        EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
    }
}

// The pictures the list keeps have a bound of their own: the oldest steps go first, the
// newest step stays whatever it holds.
TEST_F(Undo, ThePicturesOfTheListHaveABoundOfTheirOwn)
{
    RegisterShapeClass(TPictureShape::StaticClass());
    const QByteArray picture(100000, 'p');
    for (int i = 0; i < 3; ++i) {
        auto owned = std::make_unique<TPictureShape>();
        owned->SetName(QStringLiteral("P%1").arg(i));
        TPictureShape* p = owned.get();
        doc.ShapeAdd(std::move(owned));
        p->Image.LoadFromBytes(picture, QStringLiteral(".bin"));
    }
    doc.UndoClear();
    doc.SetUndoPictureLimit(250000);
    doc.Shapes(0)->SetDocLeft(1); // a step without a picture
    for (int i = 0; i < 3; ++i)
        doc.ShapeDelete(doc.ShapeCount() - 1);
    ASSERT_EQ(doc.UndoCount(), 2) << "two deletes fit; the older steps went";
    EXPECT_EQ(doc.UndoPictureSize(), 2 * picture.size());
    doc.SetUndoPictureLimit(50000);
    ASSERT_EQ(doc.UndoCount(), 1) << "a lower bound trims at once, but keeps the newest";
    EXPECT_EQ(doc.UndoPictureSize(), picture.size());
    doc.Undo();
    EXPECT_EQ(doc.Shapes(doc.ShapeCount() - 1)->Name(), "P0");
    EXPECT_EQ(doc.UndoPictureSize(), 0);
    doc.SetUndoPictureLimit(0);
}

// The display units, the bleed and the sheet format on an offscreen main window: the bleed
// kept exactly across units, the spin edit's clamps and steps, shapes moved with the bleed,
// the ruler corner's cycle, the size texts, and the apply-format table (Standard and other
// makers, inch formats, a missing layout, a missing maker, a missing fallback, an unusable
// row) with card + 2 x bleed on both pages.
#include "MainWindowTestFolders.h"
#include "app/BleedSpinEdit.h"
#include "app/LangMessageDlg.h"
#include "output/SheetMiniature.h"
#include "app/frmMain.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/model/dtpPage.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "engine/shapes/dtpShapeKinds.h"
#include "engine/view/dtpDocumentControl.h"
#include "output/DataModule.h"
#include "output/FormatSeed.h"
#include "platform/core/Rounding.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace plakora;

namespace {

// Unlike a fixture with a ready window, this one lets each test open its windows itself, one after
// another on the same folders. Rows written through one window's database are found by the next.
// No shipped formats are copied in, so tests add the makers they need.
class MainFormats : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        folders = PrepareMainWindowTest(dir);
        // Messages are collected and answered with OK, so nothing waits for a user and a test can
        // count them or compare their text.
        old = SetMessageDialogHandler([this](const TMessageRequest& r) {
            messages.push_back(r);
            return ModalResults::mrOk;
        });
    }
    void TearDown() override { SetMessageDialogHandler(old); }

    // The caller owns the window, which is therefore destroyed at the end of the test or loop
    // round, before TearDown puts the old message handler back.
    std::unique_ptr<TfrmMain> Window()
    {
        auto w = std::make_unique<TfrmMain>(folders, QStringList{});
        w->FormCreate();
        w->show();
        w->FadeTimer()->stop();
        return w;
    }
    // A layout of another maker on A4 (or in inches on Letter).
    static TSheetFormatRow Row(const char* Vendor, const char* Model, const char* Name, double W,
                               double H, bool Inch = false)
    {
        // Starts from the Standard row, so whatever a test does not set, such as margins, is
        // filled with usable values.
        TSheetFormatRow r = StandardFormatRow();
        r.VENDOR = QString::fromUtf8(Vendor);
        r.LOCNAME = QString::fromUtf8(Model);
        r.NAME = QString::fromUtf8(Name);
        r.DOCW = W;
        r.DOCH = H;
        // Only the display unit and the paper change. W and H stay in millimetres: 88.9 x 50.8 is
        // shown as 3.5" x 2".
        if (Inch) {
            r.UNITS = "in";
            r.PAPER = "Letter";
        }
        return r;
    }
    // Looks a control up by object name and type, and gives null when the window has none that
    // fits both.
    template <class T> static T* Child(TfrmMain& w, const char* Name)
    {
        return w.findChild<T*>(QLatin1String(Name));
    }
    static QString Text(TfrmMain& w, const char* Name) { return Child<QLabel>(w, Name)->text(); }
    static TdtpPolygonShape* AddBox(TdtpPage* page, const QString& Name, float X, float Y)
    {
        auto s = std::make_unique<TdtpPolygonShape>();
        s->SetName(Name);
        s->SetDocBounds(X, Y, 10, 10);
        // The pointer is taken before the page takes over the shape. It stays usable only as long
        // as the page keeps that shape.
        TdtpPolygonShape* raw = s.get();
        page->ShapeAdd(std::move(s));
        return raw;
    }

    QTemporaryDir dir;
    TAppFolders folders;
    std::vector<TMessageRequest> messages;
    TMessageDialogHandler old;
};

TEST_F(MainFormats, BleedStaysExactAcrossUnitsAndKeepsItsClamps)
{
    auto w = Window();
    TBleedSpinEdit* spin = w->BleedSpinEdit();
    TdtpDocument* doc = w->Document();
    spin->SetValue(3);
    EXPECT_DOUBLE_EQ(w->Globals().BleedSize, 3.0);
    EXPECT_EQ(spin->text(), "3.0000");

    Child<QRadioButton>(*w, "sRadioButton1")->click(); // inch
    // 3 / 25.4 is 0.11811, shown with four decimals. Reading that text back would give 2.99974 mm,
    // so the exact 3.0 has to be kept apart from what the edit shows.
    EXPECT_EQ(spin->text(), "0.1181");
    EXPECT_DOUBLE_EQ(w->Globals().BleedSize, 3.0);
    EXPECT_EQ(doc->RulerUnits(), ruInch);
    EXPECT_EQ(w->Globals().UnitName, "in");
    // The scale is database units per display unit, 914400 for an inch, while the units per
    // millimetre stay the same whatever is displayed.
    EXPECT_DOUBLE_EQ(w->Globals().UnitScale, 25.4 * 36000);
    EXPECT_DOUBLE_EQ(w->Globals().DbUnitsPerMm, 36000);
    EXPECT_EQ(w->Globals().UnitDecimals, 3);
    EXPECT_DOUBLE_EQ(spin->Increment(), 0.0125);
    Child<QRadioButton>(*w, "sRadioButton2")->click(); // mm
    EXPECT_EQ(spin->text(), "3.0000");
    EXPECT_DOUBLE_EQ(w->Globals().BleedSize, 3.0);
    // The page is the 90 mm card with a bleed of 3 mm on both sides, 90 + 2 x 3.
    EXPECT_FLOAT_EQ(doc->Pages(0)->PageWidth(), 96);

    // A switch of the unit marks the document modified.
    doc->SetModified(false);
    Child<QRadioButton>(*w, "sRadioButton3")->click(); // cm
    EXPECT_TRUE(doc->Modified());
    EXPECT_EQ(spin->text(), "0.3000");
    // The limit is 5 mm in every unit, so it reads 0.5 in centimetres.
    EXPECT_DOUBLE_EQ(spin->MaxValue(), 0.5);

    // Typing and steps are clamped to 0..maximum in every unit.
    Child<QRadioButton>(*w, "sRadioButton2")->click();
    struct Typed
    {
        const char* text;
        double bleed;
    };
    // 7 is cut to the maximum of 5 and -1 to 0, while "2,5" shows that a comma is taken as the
    // decimal sign. No Return is sent, so the bleed has to follow the typing itself.
    for (const Typed& t : {Typed{"7", 5.0}, Typed{"-1", 0.0}, Typed{"2,5", 2.5}}) {
        spin->selectAll();
        QTest::keyClicks(spin, t.text);
        EXPECT_DOUBLE_EQ(w->Globals().BleedSize, t.bleed) << t.text;
    }
    // At the lower end a step down changes nothing, and a step up adds half a millimetre. At 5 the
    // step up is cut in the same way.
    spin->SetValue(0);
    spin->stepBy(-1);
    EXPECT_DOUBLE_EQ(spin->Value(), 0);
    spin->stepBy(1);
    EXPECT_DOUBLE_EQ(w->Globals().BleedSize, 0.5);
    spin->SetValue(5);
    spin->stepBy(1);
    EXPECT_DOUBLE_EQ(w->Globals().BleedSize, 5.0);
    // Five millimetres is also the most in inches, the most a document can carry back.
    Child<QRadioButton>(*w, "sRadioButton1")->click();
    // The edit stands at about 0.1969 inch. A step of 0.0125 would lead to about 5.3 mm, so this
    // checks that the limit holds after conversion too. The comparison allows for rounding on the
    // way through inches.
    spin->stepBy(1);
    EXPECT_NEAR(w->Globals().BleedSize, 5.0, 1e-9);
}

TEST_F(MainFormats, BleedChangeMovesEveryShapeButTheBackground)
{
    auto w = Window();
    TdtpDocument* doc = w->Document();
    // Set before the shapes are added, so that they are placed for a bleed of 2 and the later
    // change to 3 is a difference of 1.
    w->BleedSpinEdit()->SetValue(2);
    TdtpPolygonShape* front = AddBox(doc->Pages(0), "text", 10, 20);
    TdtpPolygonShape* back = AddBox(doc->Pages(1), "logo", 5, 5);
    // The name "tlo" is what sets this box apart: it is made like the others, yet keeps its place
    // when the bleed changes.
    TdtpPolygonShape* tlo = AddBox(doc->Pages(0), "tlo", 0, 0);
    w->BleedSpinEdit()->SetValue(3);
    // Shapes move by the difference between new and old bleed, 10 + (3 - 2) = 11, so they keep
    // their distance from the card's edge. The back page's shape moves as well.
    EXPECT_FLOAT_EQ(front->DocLeft(), 11);
    EXPECT_FLOAT_EQ(front->DocTop(), 21);
    EXPECT_FLOAT_EQ(back->DocLeft(), 6);
    EXPECT_FLOAT_EQ(tlo->DocLeft(), 0);
    // The applied bleed has to follow each change. Going back from 3 to 2 then moves the shapes by
    // -1 to exactly where they began.
    EXPECT_DOUBLE_EQ(w->Globals().AppliedBleed, 3);
    w->BleedSpinEdit()->SetValue(2);
    EXPECT_FLOAT_EQ(front->DocLeft(), 10);
    EXPECT_FLOAT_EQ(back->DocTop(), 5);
    // A unit switch leaves the bleed and so the shapes where they are.
    Child<QRadioButton>(*w, "sRadioButton1")->click();
    EXPECT_FLOAT_EQ(front->DocLeft(), 10);
}

TEST_F(MainFormats, RulerCornerCyclesThroughTheUnits)
{
    auto w = Window();
    const TRulerUnit start = w->Document()->RulerUnits();
    ASSERT_EQ(start, ruMilli);
    // The order is millimetres, centimetres, inches and back to millimetres. The radio buttons are
    // checked along the way, since the corner and the buttons set the same unit.
    w->rsrCornerClick();
    EXPECT_EQ(w->Document()->RulerUnits(), ruCenti);
    EXPECT_TRUE(Child<QRadioButton>(*w, "sRadioButton3")->isChecked());
    w->rsrCornerClick();
    EXPECT_EQ(w->Document()->RulerUnits(), ruInch);
    EXPECT_EQ(w->Globals().UnitName, "in");
    w->rsrCornerClick();
    EXPECT_EQ(w->Document()->RulerUnits(), start);
    EXPECT_TRUE(Child<QRadioButton>(*w, "sRadioButton2")->isChecked());
}

TEST_F(MainFormats, ApplyFormatTable)
{
    {
        // This window only writes the rows and is closed again. The cases below open windows of
        // their own on the same database.
        auto w = Window();
        WriteFormatRows(w->DataModule()->dbase1,
                        {Row("O'Neil Łódź", "ON 85x55", "A4 2x5", 85, 55),
                         Row("O'Neil Łódź", "ON 85x55", "A4 tight", 85, 54),
                         Row("Avery", "5371", "", 88.9, 50.8, true)});
        // A row that cannot be laid out: no card size.
        TSheetFormatRow bad = Row("Broken", "Zero", "", 0, 50);
        // Both rows belong to the same maker and model. The first has a card width of 0, so
        // applying the format has to pass it over and use the second, 80 mm wide.
        WriteFormatRows(w->DataModule()->dbase1, {bad, Row("Broken", "Zero", "ok", 80, 50)});
        w->close();
    }
    struct Case
    {
        const char* name;
        const char* vendor;
        const char* model;
        const char* layout;
        const char* appliedVendor;
        const char* appliedModel;
        double docw;
        const char* sizeText;
        const char* width;
        size_t messages;
    };
    // "o'neil łÓDŹ" must be found whatever the case of its letters, Polish ones included, and its
    // apostrophe must survive the query. The layout names tell the rows apart: "A4 tight" is 54 mm
    // high, while the unknown "gone" ends at the 55 mm row. An unknown maker ends at Standard
    // 90x50.
    const Case cases[] = {
        {"Standard", "Standard", "Standard 90x50", "", "Standard", "Standard 90x50", 90,
         "90mm x 50mm", "90 mm", 0},
        {"other maker", "o'neil łÓDŹ", "ON 85x55", "A4 tight", "O'Neil Łódź", "ON 85x55", 85,
         "85mm x 54mm  ( A4 )", "85 mm", 0},
        {"missing layout", "O'Neil Łódź", "ON 85x55", "gone", "O'Neil Łódź", "ON 85x55", 85,
         "85mm x 55mm  ( A4 )", "85 mm", 0},
        {"inch", "Avery", "5371", "", "Avery", "5371", 88.9, "3.5\" x 2\"  ( Letter )", "3.5 in",
         0},
        {"missing maker", "Nobody", "Nothing", "", "Standard", "Standard 90x50", 90, "90mm x 50mm",
         "90 mm", 0},
        {"unusable row skipped", "Broken", "Zero", "", "Broken", "Zero", 80, "80mm x 50mm  ( A4 )",
         "80 mm", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = Window();
        // Cleared after the window is up, so that only messages from applying the format are
        // counted. The one expected message belongs to the case with the unusable row.
        messages.clear();
        w->Globals().Vendor = QString::fromUtf8(c.vendor);
        w->Globals().PaperModel = QString::fromUtf8(c.model);
        w->Globals().PaperPrint = QString::fromUtf8(c.layout);
        w->sdblselectClick();
        // The chosen names stay as they were given, unless the fallback replaced them.
        if (QString::fromUtf8(c.appliedVendor) == "Standard") {
            EXPECT_EQ(w->Globals().Vendor, "Standard");
        }
        // The labels show the maker as it is spelled in the stored row, not as it was asked for.
        EXPECT_EQ(Text(*w, "svendor"), QString::fromUtf8(c.appliedVendor));
        EXPECT_EQ(Text(*w, "spaper"), QString::fromUtf8(c.appliedModel));
        EXPECT_EQ(Text(*w, "smanuf1"), QString::fromUtf8(c.appliedVendor));
        EXPECT_DOUBLE_EQ(w->Globals().CardWidth, c.docw);
        EXPECT_EQ(Text(*w, "edDefaultPageWidth"), QString::fromUtf8(c.sizeText));
        EXPECT_EQ(Text(*w, "sbuswidth1"), QString::fromUtf8(c.width));
        EXPECT_EQ(messages.size(), c.messages);
        EXPECT_FLOAT_EQ(w->Document()->Pages(1)->PageWidth(), float(c.docw));
        w->close();
    }
}

TEST_F(MainFormats, BleedOnTheCardGivesBothPagesAndTheBackground)
{
    auto w = Window();
    TdtpDocument* doc = w->Document();
    auto tlo = std::make_unique<TdtpPolygonShape>();
    tlo->SetName("tlo");
    // The background is locked against moving, but applying the format still has to fit it to the
    // page.
    tlo->SetAllowMove(false);
    TdtpShape* background = tlo.get();
    doc->Pages(0)->ShapeAdd(std::move(tlo));
    AddBox(doc->Pages(0), "obwdnow", 0, 0);
    w->BleedSpinEdit()->SetValue(3);
    // Applies the format with the bleed already set, so each page becomes 90 + 2 x 3 by 50 + 2 x
    // 3, that is 96 x 56 mm.
    w->sdblselectClick();
    for (int p = 0; p < 2; ++p) {
        EXPECT_FLOAT_EQ(doc->Pages(p)->PageWidth(), 96);
        EXPECT_FLOAT_EQ(doc->Pages(p)->PageHeight(), 56);
    }
    EXPECT_FLOAT_EQ(doc->DefaultPageWidth(), 96);
    EXPECT_FLOAT_EQ(background->DocWidth(), 96);
    EXPECT_FLOAT_EQ(background->DocHeight(), 56);
    // The card outline of older documents is gone; the background stays.
    int outlines = 0, backgrounds = 0;
    for (const auto& shape : doc->Pages(0)->ShapeList()) {
        // Adding the comparison counts the shapes of that name, so a doubled background would be
        // noticed as well as a missing one.
        outlines += shape->Name() == "obwdnow";
        backgrounds += shape->Name() == "tlo";
    }
    EXPECT_EQ(outlines, 0);
    EXPECT_EQ(backgrounds, 1);
    EXPECT_EQ(Text(*w, "sbuswidth1"), "96 mm");
    EXPECT_EQ(Text(*w, "sbusheight1"), "56 mm");
    EXPECT_EQ(Text(*w, "edDefaultPageWidth"), "96mm x 56mm");
    // The card without its bleed in hundredths of a millimetre, 90 x 100, although the page itself
    // is 96 mm wide.
    EXPECT_DOUBLE_EQ(w->Globals().CardWidth100, 9000);
    EXPECT_TRUE(doc->Modified());
    // The flag must be down again once the format is applied. The page switch test checks the
    // same.
    EXPECT_FALSE(w->Globals().PageResizeActive);
}

TEST_F(MainFormats, PageSwitchGivesTheOtherSideTheCardSizeWithTheBleed)
{
    auto w = Window();
    TdtpDocument* doc = w->Document();
    w->BleedSpinEdit()->SetValue(2);
    w->sdblselectClick();
    // A side that lost the size (an older document, a resize elsewhere) gets it back on show.
    doc->Pages(1)->SetPageWidth(120);
    w->SwitchToPage(1, false);
    EXPECT_EQ(doc->CurrentPageIndex(), 1);
    // Switching sets the size anew from card and bleed, 90 + 2 x 2 = 94, whatever width the page
    // had before.
    EXPECT_FLOAT_EQ(doc->Pages(1)->PageWidth(), 94);
    EXPECT_FLOAT_EQ(doc->Pages(1)->PageHeight(), 54);
    EXPECT_FALSE(w->Globals().PageResizeActive);
}

TEST_F(MainFormats, FallbackThatCannotApplyStopsAndKeepsThePage)
{
    auto w = Window();
    // Removes the rows that the fallback needs, so that neither the chosen maker nor Standard can
    // be applied.
    w->DataModule()->dbase1.Exec("DELETE FROM data2 WHERE VENDOR = 'Standard'");
    const float before = w->Document()->Pages(0)->PageWidth();
    w->Globals().Vendor = "Nobody";
    w->Globals().PaperModel = "Nothing";
    w->sdblselectClick();
    // The fallback writes its names into the globals before it finds no row. After that it stops:
    // the page keeps its width and no miniature is left.
    EXPECT_EQ(w->Globals().Vendor, "Standard");
    EXPECT_EQ(w->Globals().PaperModel, "Standard 90x50");
    EXPECT_FLOAT_EQ(w->Document()->Pages(0)->PageWidth(), before);
    EXPECT_EQ(w->SheetMiniature(), nullptr);
}

TEST_F(MainFormats, MakerListAndTheirFormats)
{
    auto w = Window();
    // Written in the order Z, A, so the sorted list below cannot come from the order of the rows.
    WriteFormatRows(w->DataModule()->dbase1,
                    {Row("Zweckform", "Z 2", "", 85, 55), Row("Zweckform", "A 1", "", 85, 55)});
    auto* list = Child<QComboBox>(*w, "cbbDefaultPageSize");
    auto* formats = Child<QListWidget>(*w, "sdblselect");
    EXPECT_EQ(list->itemText(0), "Standard");
    EXPECT_EQ(list->currentText(), "Standard"); // the maker shown, selected at first show
    EXPECT_EQ(formats->count(), 1);
    // These rows came after the window was shown, so the test adds the maker to the list itself.
    // Selecting it then fills the list of formats.
    list->addItem("Zweckform");
    list->setCurrentText("Zweckform");
    ASSERT_EQ(formats->count(), 2);
    EXPECT_EQ(formats->item(0)->text(), "A 1"); // format names by name
    EXPECT_FALSE(Child<QCheckBox>(*w, "chbDefaultLandscape")->isVisible());
    // The size label is hidden but still kept up to date, which is why other tests can read the
    // card size from its text.
    EXPECT_FALSE(Child<QLabel>(*w, "edDefaultPageWidth")->isVisible());
}

TEST_F(MainFormats, MiniatureFollowsThePrintLayout)
{
    // Sheet size and first card are in pixels of the miniature, and the folds are the number of
    // fold lines on the whole sheet.
    struct Case
    {
        const char* name;
        TSheetFormatRow row;
        double bleed;
        int sheetW, sheetH, cards, folds;
        QRect first;
    };
    const auto row = [](auto&& Change) {
        TSheetFormatRow r = Row("Maker", "M", "", 90, 50);
        // With 0 across and down, the counts are worked out from what fits on the paper instead of
        // being taken from the row.
        r.NUMACROSS = 0;
        r.NUMDOWN = 0;
        r.MLEFT = r.BLEFT = 15 * 36000;
        r.MTOP = r.BTOP = 10 * 36000;
        Change(r);
        return r;
    };
    // A4 is drawn at about 2.12 mm a pixel: 210 x 297 gives 99 x 140, and a 90 x 50 card at 15, 10
    // gives 42 x 24 at 7, 5. Turned, 3 across and 4 down make 12. In the bleed case the first card
    // starts at 15 - 3 = 12 and 10 - 4 x 3 = -2 mm, which is pixel 6, -1.
    const Case cases[] = {
        // trunc((210 - 15 + 0) / 90) = 2 across, trunc((297 - 10) / 50) = 5 down.
        {"fit on A4", row([](TSheetFormatRow&) {}), 0, 99, 140, 10, 0, QRect(7, 5, 42, 24)},
        {"A4 turned", row([](TSheetFormatRow& r) { r.LANDSCAPE = true; }), 0, 140, 99, 12, 0,
         QRect(7, 5, 42, 24)},
        {"A3 at 3 mm a pixel", row([](TSheetFormatRow& r) { r.PAPER = "A3"; }), 0, 99, 140, 24, 0,
         QRect(5, 3, 30, 17)},
        {"no card fits", row([](TSheetFormatRow& r) {
             r.PAPER = "Single";
             r.WIDTH4 = 60;
             r.HEIGHT3 = 40;
             r.MLEFT = r.MTOP = r.BLEFT = r.BTOP = 0;
         }),
         0, 28, 19, 1, 0, QRect(0, 0, 42, 24)},
        {"tent group without fold type",
         row([](TSheetFormatRow& r) { r.LAYOUTGROU = "Tent Cards"; }), 0, 99, 140, 10, 0,
         QRect(7, 5, 42, 24)},
        {"fold lines", row([](TSheetFormatRow& r) { r.CUTTYPE1 = 1; }), 0, 99, 140, 10, 10,
         QRect(7, 5, 42, 24)},
        // With a 3 mm bleed and no gap the slots share their bleeds: a 65 mm card on A4 with
        // a 15 mm margin gives 2 across, as the print lays it out (not 3), and the block
        // moves up and left by a bleed per further card.
        {"bleed counts as print", row([](TSheetFormatRow& r) { r.DOCW = 65; }), 3, 99, 140, 10, 0,
         QRect(6, -1, 31, 24)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = Window();
        // The database outlives the window, and each case uses the same maker and model. Without
        // this the row of an earlier case could be found first.
        w->DataModule()->dbase1.Exec("DELETE FROM data2 WHERE VENDOR = 'Maker'");
        WriteFormatRows(w->DataModule()->dbase1, {c.row});
        w->BleedSpinEdit()->SetValue(c.bleed);
        w->Globals().Vendor = "Maker";
        w->Globals().PaperModel = "M";
        w->sdblselectClick();
        TSheetMiniature* mini = w->SheetMiniature();
        ASSERT_NE(mini, nullptr);
        EXPECT_EQ(mini->size(), QSize(c.sheetW, c.sheetH));
        EXPECT_EQ(mini->Count(TSheetMiniature::mkCard), c.cards);
        EXPECT_EQ(mini->Count(TSheetMiniature::mkFold), c.folds);
        ASSERT_NE(mini->Item("pkn1"), nullptr);
        EXPECT_EQ(mini->Item("pkn1")->Rect, c.first);
        EXPECT_EQ(mini->Item("shapage1")->Rect, QRect(0, 0, c.sheetW, c.sheetH));
        // Centred in the layout box, four pixels low.
        EXPECT_EQ(mini->x(), Round(253 / 2.0 - c.sheetW / 2.0));
        // For an A4 sheet 140 pixels high this is 89 - 70 + 4 = 23.
        EXPECT_EQ(mini->y(), Round(178 / 2.0 - c.sheetH / 2.0) + 4);
        EXPECT_EQ(Child<QGroupBox>(*w, "sLayout1")->title(), "Layout ( " + c.row.PAPER + " )");
        EXPECT_EQ(Child<QCheckBox>(*w, "stentcard1")->isChecked(),
                  c.row.LAYOUTGROU == "Tent Cards");
        // A second draw replaces the miniature.
        w->DrawSheetLayout();
        // The old miniature must be gone as soon as the new one is drawn. One merely marked for
        // later deletion would still be found here.
        EXPECT_EQ(w->findChildren<QWidget*>("SheetMiniature").size(), 1);
        w->close();
    }
}

TEST_F(MainFormats, RecordCopyThatFailsSaysSoAndGoesOn)
{
    auto w = Window();
    Tdatamod* dm = w->DataModule();
    messages.clear();
    w->CopyRecordFields(*dm->dbf12, *dm->dbvend); // the target is not inserting
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].Msg, "Could not copy record from dbf12 to dbvend.");
    // Puts the target into insert state, which the copy needs. The same call now succeeds, and the
    // count of messages stays at one.
    dm->dbvend->Insert();
    w->CopyRecordFields(*dm->dbf12, *dm->dbvend);
    dm->dbvend->Post();
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(dm->dbvend->FieldByName("VENDOR").toString(), "Standard");
}

TEST_F(MainFormats, MiniatureIsDrawnOnTheShownWindow)
{
    auto w = Window();
    // No format is applied here by the test: showing the window has to draw the miniature of the
    // current format by itself.
    TSheetMiniature* mini = w->SheetMiniature();
    ASSERT_NE(mini, nullptr);
    // Renders the widget into an image, so colours can be checked without a real screen.
    const QImage shot = mini->grab().toImage();
    // The sheet's corner is its black outline, a card inside is blue.
    const TSheetMiniature::TItem* card = mini->Item("pkn1");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(QColor(shot.pixel(card->Rect.center())), QColor(Qt::blue));
    EXPECT_EQ(QColor(shot.pixel(1, 1)), QColor(Qt::white));
    EXPECT_EQ(QColor(shot.pixel(0, 0)), QColor(Qt::black));
}

} // namespace

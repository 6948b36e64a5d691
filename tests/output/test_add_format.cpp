// The sheet-format editor: its rules as tables (card counts and centring, the unit display,
// the row it stores, the save-as-new plan, the naming dialog's OK), and the offscreen form on a
// sheet-format database made from the shipped list: browsing and searching, the three
// save-as-new cases with the question before overwriting and names with quotes, the typing
// guard, rows it cannot lay out, a format without layouts, and its preview being the print's
// layout.
#include "output/AddFormat1.h"
#include "output/AddFormatRules.h"
#include "output/DataModule.h"
#include "output/NewFormat1.h"
#include "output/SheetMiniature.h"
#include "platform/core/Rounding.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace plakora;

namespace {

const QString SeedFile = QStringLiteral(PLAKORA_SOURCE_CONTENT_DIR "/data/card-sheets.csv");

TEditorLayout Layout(const char* Paper, double W, double H, double GapX = 0, double GapY = 0)
{
    TEditorLayout l;
    l.Paper = QString::fromLatin1(Paper);
    l.WidthTag = TagOfMm(W);
    l.HeightTag = TagOfMm(H);
    l.GapXTag = TagOfMm(GapX);
    l.GapYTag = TagOfMm(GapY);
    return l;
}

TEST(AddFormatRules, FitAndArrangeTable)
{
    struct Case
    {
        TEditorLayout layout;
        int columns, rows;
        double left, top; // centred margins, mm
    };
    TEditorLayout turned = Layout("A4", 90, 50);
    turned.Landscape = true;
    TEditorLayout big = Layout("A5", 160, 50);
    TEditorLayout none = Layout("A4", 0, 50);
    const Case cases[] = {
        {Layout("A4", 90, 50), 2, 5, 15, 23.5},
        {Layout("Single", 90, 50), 1, 1, 0, 0},
        {Layout("A4", 85, 55, 10, 0), 2, 5, 15, 11},
        {turned, 3, 4, 13.5, 5},
        {Layout("Letter", 88.9, 50.8), 2, 5, 19.05, 12.7},
        // A card wider than the sheet: one, from the sheet's edge.
        {big, 1, 4, 0, 5},
        // No card: one, in the middle.
        {none, 1, 5, 105, 23.5},
        {Layout("SRA3+", 1, 1), MaxSheetSlotsPerAxis, MaxSheetSlotsPerAxis, 115, 190},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout.Paper.toStdString() + " " +
                     std::to_string(c.layout.WidthTag / 36000.0));
        const TCardCounts fit = FitCardCounts(c.layout);
        EXPECT_EQ(fit.Columns, c.columns);
        EXPECT_EQ(fit.Rows, c.rows);
        const TArrangement a = ArrangeCards(c.layout);
        EXPECT_EQ(a.Counts.Columns, c.columns);
        EXPECT_EQ(a.Counts.Rows, c.rows);
        EXPECT_EQ(a.MarginLeftTag, TagOfMm(c.left));
        EXPECT_EQ(a.MarginTopTag, TagOfMm(c.top));
    }
    // With margins, fewer may fit: the most the count edits allow.
    TEditorLayout m = Layout("A4", 90, 50);
    m.MarginLeftTag = TagOfMm(40);
    m.MarginTopTag = TagOfMm(50);
    EXPECT_EQ(MaxCardCounts(m).Columns, 1);
    EXPECT_EQ(MaxCardCounts(m).Rows, 4);
    // No sheet at all (an unknown paper without a stored sheet): one card a side.
    EXPECT_EQ(FitCardCounts(Layout("Executive", 90, 50)).Columns, 1);
}

TEST(AddFormatRules, UnitDisplayTable)
{
    struct Case
    {
        int unit;
        int64_t tag;
        const char* shown;
    };
    const Case cases[] = {
        {2, 540000, "0.591"}, // 15 mm in inch, three decimals
        {0, 540000, "15.00"},     {1, 540000, "1.50"}, {2, 846000, "0.925"}, // 23.5 mm
        {0, 3238488, "89.96"},                                               // 89.958 mm
        {1, -36000 * 5, "-0.50"}, // a negative length shows as one
        {2, 914400, "1.000"},     {0, 18, "0.00"},
    };
    for (const Case& c : cases) {
        TEditorUnit u;
        ASSERT_TRUE(EditorUnit(c.unit, u));
        EXPECT_EQ(ShownLengthText(c.tag, u), QString::fromLatin1(c.shown)) << c.tag;
    }
    TEditorUnit inch, mm, cm, keep{7, 1, 1};
    ASSERT_TRUE(EditorUnit(2, inch));
    ASSERT_TRUE(EditorUnit(0, mm));
    ASSERT_TRUE(EditorUnit(1, cm));
    EXPECT_DOUBLE_EQ(inch.Factor, 25.4);
    EXPECT_EQ(inch.Decimals, 3);
    EXPECT_DOUBLE_EQ(inch.Increment, 0.025);
    EXPECT_DOUBLE_EQ(cm.Increment, 0.1);
    EXPECT_FALSE(EditorUnit(-1, keep));
    EXPECT_DOUBLE_EQ(keep.Factor, 7);
    // A shown value becomes database units, halves to even.
    int64_t tag = 0;
    ASSERT_TRUE(LengthTag(0.591, inch, tag));
    EXPECT_EQ(tag, 540410);
    ASSERT_TRUE(LengthTag(1, inch, tag));
    EXPECT_EQ(tag, 914400);
    ASSERT_TRUE(LengthTag(1.5, cm, tag));
    EXPECT_EQ(tag, 540000);
    ASSERT_TRUE(LengthTag(0.5 / 36000, mm, tag));
    EXPECT_EQ(tag, 0);
    EXPECT_FALSE(LengthTag(1e9, mm, tag));
    EXPECT_FALSE(LengthTag(std::nan(""), mm, tag));
    // Stored units: "in" for the inch, "mm" for anything else; and back.
    EXPECT_EQ(StoredUnits(2), "in");
    EXPECT_EQ(StoredUnits(1), "mm");
    EXPECT_EQ(StoredUnits(0), "mm");
    EXPECT_EQ(EditorUnitIndex("in"), 2);
    EXPECT_EQ(EditorUnitIndex("mm"), 0);
    EXPECT_EQ(EditorUnitIndex("cm"), 1);
    EXPECT_EQ(EditorUnitIndex("pt"), -1);
}

TEST(AddFormatRules, RowStoresTheSheetBeforeTheTurnAndExactLengths)
{
    TSheetFormatRow base;
    base.VENDOR = "Maker";
    base.DOCW = 89.958;
    base.DOCH = 50.094;
    base.CUTTYPE1 = 1;
    base.BLEFT = 1;
    TEditorLayout l = EditorLayoutOf(base);
    l.Paper = SinglePaper;
    l.Landscape = true;
    l.UnitIndex = 1; // cm
    l.MarginLeftTag = 540001;
    l.Tent = true;
    TSheetFormatRow r = EditorRow(l, base);
    // The card kept exactly; the "Single" sheet is the card before the turn.
    EXPECT_EQ(r.DOCW, 89.958);
    EXPECT_EQ(r.DOCH, 50.094);
    EXPECT_EQ(r.WIDTH4, 89.958);
    EXPECT_EQ(r.HEIGHT3, 50.094);
    EXPECT_TRUE(r.LANDSCAPE);
    EXPECT_EQ(r.UNITS, "mm");
    EXPECT_EQ(r.MLEFT, 540001);
    EXPECT_EQ(r.BLEFT, 540001);
    EXPECT_EQ(r.LAYOUTGROU, "Tent Cards");
    EXPECT_EQ(r.CUTTYPE1, 1);
    EXPECT_TRUE(r.CUT);
    // The layout turns it once: the print lays out what the editor shows.
    double w = 0, h = 0;
    ASSERT_TRUE(EditorSheetSize(l, w, h));
    const TSheetLayout laid = EditorSheetLayout(l, base, 0);
    ASSERT_TRUE(laid.ok) << laid.error;
    EXPECT_DOUBLE_EQ(laid.sheetWidthMm, w);
    EXPECT_DOUBLE_EQ(laid.sheetHeightMm, h);
    EXPECT_DOUBLE_EQ(w, 50.1);
    EXPECT_DOUBLE_EQ(h, 90.0);
    // A changed card is taken from its tag; a paper sheet is stored before the turn too.
    l.WidthTag = TagOfMm(85);
    l.Paper = "A4";
    r = EditorRow(l, base);
    EXPECT_EQ(r.DOCW, 85);
    EXPECT_EQ(r.WIDTH4, 210);
    EXPECT_EQ(r.HEIGHT3, 297);
    EXPECT_EQ(LandscapeCaption(l), "Horizontal");
    l.Paper = SinglePaper;
    EXPECT_EQ(LandscapeCaption(l), "Vertical");
    // A paper the list lacks keeps the row's stored sheet, which is what the print uses.
    base.PAPER = "Executive";
    base.WIDTH4 = 184.1;
    base.HEIGHT3 = 266.7;
    l = EditorLayoutOf(base);
    ASSERT_TRUE(EditorSheetSize(l, w, h));
    EXPECT_DOUBLE_EQ(w, 184.1);
    EXPECT_EQ(EditorRow(l, base).PAPER, "Executive");
    EXPECT_EQ(EditorRow(l, base).WIDTH4, 184.1);
}

TEST(AddFormatRules, SaveAsNewPlanAndNamingDialog)
{
    const TFormatNames copied{"Avery", "5371", "Business Cards"};
    struct Case
    {
        TFormatNames names;
        bool formatListed, vendorListed;
        bool addName, addVendor;
    };
    const Case cases[] = {
        {{"Avery", "5371", "Mine"}, true, true, false, false},
        {{"New Maker", "5371", "Mine"}, false, false, true, true},
        {{"Avery", "Mine", "Business Cards"}, false, true, true, false},
        {{"avery", "5371", "x"}, true, true, false, false},  // names compare without case
        {{"Avery", "Other", "x"}, true, true, false, false}, // listed already: not twice
        {{"Hama", "5371", "x"}, false, true, true, false},
    };
    for (const Case& c : cases) {
        const TSaveAsNewPlan p = SaveAsNewPlan(copied, c.names, c.formatListed, c.vendorListed);
        EXPECT_EQ(p.AddFormatName, c.addName) << c.names.Vendor.toStdString();
        EXPECT_EQ(p.AddVendor, c.addVendor) << c.names.Vendor.toStdString();
    }
    EXPECT_FALSE(NewFormatNamesAccepted(copied, copied));
    EXPECT_TRUE(NewFormatNamesAccepted({"Avery", "5371", "Business cards"}, copied));
    EXPECT_FALSE(NewFormatNamesAccepted({"", "5371", "x"}, copied));
    EXPECT_FALSE(NewFormatNamesAccepted({"Avery", " ", "x"}, copied));
    EXPECT_TRUE(NewFormatNamesAccepted({"Avery", "5371", ""}, copied));

    // The dialog: the copy's names, OK off while they are the copied ones.
    TNewFormat1 d;
    d.Prepare({"Zeta", "Avery", "Hama"}, copied);
    EXPECT_EQ(d.Catalog1->itemText(0), "Avery");
    EXPECT_EQ(d.Catalog1->currentText(), "Avery");
    EXPECT_EQ(d.sName1->text(), "Business Cards - copy");
    EXPECT_TRUE(d.OKBtn->isEnabled());
    d.sName1->setText("Business Cards");
    EXPECT_FALSE(d.OKBtn->isEnabled());
    d.Catalog1->setEditText("Hama");
    EXPECT_TRUE(d.OKBtn->isEnabled());
    d.Catalog1->setEditText("Avery");
    EXPECT_FALSE(d.OKBtn->isEnabled());
}

// ---- the form on a database ------------------------------------------------------------------

class AddFormat : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        data.Open(dir.filePath("data"), SeedFile);
        editor = std::make_unique<TAddFormat1>();
        editor->show();
    }
    TAddFormatContext Context(const char* Vendor, const char* Model, const char* Print = "")
    {
        TAddFormatContext c;
        c.Formats = &data.dbase1;
        c.Vendor = QString::fromUtf8(Vendor);
        c.PaperModel = QString::fromUtf8(Model);
        c.PaperPrint = QString::fromUtf8(Print);
        c.Apply = [this](const TFormatNames& N) { applied.push_back(N); };
        c.Closed = [this] { ++closed; };
        c.Confirm = [this](const QString& Q) {
            questions << Q;
            return answer;
        };
        c.ReportError = [this](const QString& M) { errors << M; };
        return c;
    }
    int Count(const char* Table, const QString& Where = QString(), const QVariantList& V = {})
    {
        return data.dbase1
            .Scalar(QStringLiteral("SELECT count(*) FROM %1%2")
                        .arg(QLatin1String(Table),
                             Where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + Where),
                    V)
            .toInt();
    }
    // Runs "Save as new" with the dialog's names set to N (fields left empty keep theirs);
    // OK is pressed when enabled, else the dialog is cancelled.
    void SaveAsNew(const TFormatNames& N)
    {
        editor->ExecNewFormat = [N](TNewFormat1& D) {
            if (!N.Vendor.isEmpty()) D.Catalog1->setEditText(N.Vendor);
            if (!N.Format.isEmpty()) D.sNameLoc1->setText(N.Format);
            D.sName1->setText(N.Layout);
            return D.OKBtn->isEnabled();
        };
        editor->ShowEditView(true);
        editor->sBitBtn2->click();
    }
    QStringList Items(QListWidget* L)
    {
        QStringList out;
        for (int i = 0; i < L->count(); ++i)
            out << L->item(i)->text();
        return out;
    }

    QTemporaryDir dir;
    Tdatamod data;
    std::unique_ptr<TAddFormat1> editor;
    std::vector<TFormatNames> applied;
    int closed = 0;
    QStringList questions, errors;
    bool answer = true;
};

TEST_F(AddFormat, OpensOnTheAppliedLayoutAndItsPreviewIsThePrintsLayout)
{
    editor->Prepare(Context("Standard", "Standard 90x50", "A4 2x5"));
    ASSERT_TRUE(editor->LayoutLoaded());
    EXPECT_FALSE(editor->EditView());
    EXPECT_FALSE(editor->sPanel4->isVisible());
    EXPECT_TRUE(editor->sPanel3->isVisible());
    EXPECT_EQ(editor->svendor1->itemText(0), "All");
    EXPECT_EQ(editor->svendor1->currentText(), "Standard");
    EXPECT_EQ(editor->sLocname1->currentItem()->text(), "Standard 90x50");
    EXPECT_EQ(editor->spapernam1->currentItem()->text(), "A4 2x5");
    EXPECT_EQ(editor->Papertype1->count(), 7);
    EXPECT_EQ(editor->Papertype1->itemText(6), "Single");
    EXPECT_EQ(editor->sBitBtn8->text(), editor->Auto1->text());
    EXPECT_EQ(editor->Papertype1->currentText(), "A4");
    EXPECT_EQ(editor->col1->value(), 2);
    EXPECT_EQ(editor->row1->value(), 5);
    EXPECT_DOUBLE_EQ(editor->LMargin1->value(), 15);
    EXPECT_DOUBLE_EQ(editor->TMargin1->value(), 23.5);
    EXPECT_DOUBLE_EQ(editor->SheetWidth(), 210);
    EXPECT_DOUBLE_EQ(editor->SheetHeight(), 297);
    EXPECT_TRUE(editor->sBitBtn1->isEnabled());

    // The preview holds the print's slots at 1 mm a pixel.
    const TSheetMiniature* m = editor->Preview();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Count(TSheetMiniature::mkCard), 10);
    EXPECT_EQ(m->Item("shapage1")->Rect, QRect(0, 0, 210, 297));
    const TSheetLayout print = ComputeSheetLayout(SheetLayoutInput(editor->LoadedRow(), 90, 50, 0));
    ASSERT_TRUE(print.ok);
    for (const TSheetSlot& s : print.sheetSlots)
        EXPECT_EQ(m->Item(QStringLiteral("pkn%1").arg(s.k))->Rect,
                  QRect(Round(s.frontTrimMm.left), Round(s.frontTrimMm.top), 90, 50));
    EXPECT_EQ(m->Item("pkn10")->Rect, QRect(105, 224, 90, 50));

    // With a bleed the preview follows the print's placing of the bleeds.
    TAddFormatContext c = Context("Standard", "Standard 90x50", "A4 2x5");
    c.BleedMm = 3;
    editor->Prepare(std::move(c));
    const TSheetLayout bled = ComputeSheetLayout(SheetLayoutInput(editor->LoadedRow(), 96, 56, 3));
    EXPECT_EQ(editor->PreviewLayout().sheetSlots.size(), bled.sheetSlots.size());
    EXPECT_DOUBLE_EQ(editor->PreviewLayout().sheetSlots[1].frontTrimMm.left,
                     bled.sheetSlots[1].frontTrimMm.left);
    EXPECT_DOUBLE_EQ(bled.sheetSlots[1].frontTrimMm.left, 108);

    // Ok hands over the layout's names; closing is reported.
    editor->sBitBtn1->click();
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0].Vendor, "Standard");
    EXPECT_EQ(applied[0].Format, "Standard 90x50");
    EXPECT_EQ(applied[0].Layout, "A4 2x5");
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(editor->result(), QDialog::Accepted);
}

TEST_F(AddFormat, BrowsingMakersAndSearchingAsOneTypes)
{
    editor->Prepare(Context("Standard", "Standard 90x50"));
    // All makers: every format name once, sorted without case.
    editor->svendor1->setCurrentIndex(0);
    const QStringList all = Items(editor->sLocname1);
    EXPECT_EQ(all.size(), Count("(SELECT DISTINCT LOCNAME FROM dataname)"));
    EXPECT_TRUE(all.contains("Standard 90x50"));
    editor->ssearch1->setText("vm-5");
    EXPECT_EQ(Items(editor->sLocname1),
              QStringList({"VM-5019", "VM-5061", "VM-5112", "VM-5519", "VM-5561", "VM-5612"}));
    // "%" and "_" are letters in the search.
    editor->ssearch1->setText("%");
    EXPECT_TRUE(Items(editor->sLocname1).isEmpty());
    editor->ssearch1->setText("VM_5");
    EXPECT_TRUE(Items(editor->sLocname1).isEmpty());
    // Picking a maker clears the search and lists its formats.
    editor->svendor1->setCurrentIndex(editor->svendor1->findText("Hama"));
    EXPECT_TRUE(editor->ssearch1->text().isEmpty());
    EXPECT_EQ(Items(editor->sLocname1).size(), Count("dataname", "VENDOR = 'Hama'"));
    // Clicking a format loads its first layout.
    editor->sLocname1->setCurrentRow(
        editor->sLocname1->row(editor->sLocname1->findItems("50402", Qt::MatchExactly).value(0)));
    ASSERT_TRUE(editor->LayoutLoaded());
    EXPECT_EQ(editor->LoadedRow().VENDOR, "Hama");
    EXPECT_EQ(editor->LoadedRow().LOCNAME, "50402");
    EXPECT_EQ(editor->spapernam1->currentRow(), 0);
    EXPECT_EQ(editor->Values().WidthTag, 81 * 36000);
    EXPECT_EQ(editor->Values().GapXTag, 16 * 36000);
    // A search within a maker, and the chosen format staying chosen while it is listed.
    editor->ssearch1->setText("5040");
    EXPECT_EQ(editor->sLocname1->currentItem()->text(), "50402");
    EXPECT_TRUE(editor->LayoutLoaded());
    // Cancel closes without applying.
    editor->sBitBtn5->click();
    EXPECT_TRUE(applied.empty());
    EXPECT_EQ(closed, 1);
}

TEST_F(AddFormat, SaveAsNewInItsThreeCasesAndNeverTwiceUnderOneName)
{
    editor->Prepare(Context("Standard", "Standard 90x50", "A4 2x5"));
    const int rows = Count("data2"), names = Count("dataname"), vendors = Count("datavend");
    // Units on "cm" are stored as "mm".
    editor->ShowEditView(true);
    editor->Units1->setCurrentIndex(1);

    // 1. Only the layout name: one data2 row.
    SaveAsNew({"", "", "Mine"});
    EXPECT_FALSE(editor->EditView());
    EXPECT_EQ(Count("data2"), rows + 1);
    EXPECT_EQ(Count("dataname"), names);
    EXPECT_EQ(Count("datavend"), vendors);
    EXPECT_EQ(editor->LoadedRow().NAME, "Mine");
    EXPECT_EQ(editor->LoadedRow().UNITS, "mm");
    EXPECT_EQ(editor->spapernam1->currentItem()->text(), "Mine");

    // 2. A new maker (with quotes and a percent sign): a row in each table.
    const QString maker = QStringLiteral("O'Brien \"Cards\" 100%");
    SaveAsNew({maker, "Karty 5_0", "Mine"});
    EXPECT_EQ(Count("data2"), rows + 2);
    EXPECT_EQ(Count("dataname"), names + 1);
    EXPECT_EQ(Count("datavend"), vendors + 1);
    EXPECT_EQ(Count("data2", "VENDOR = ? AND LOCNAME = ?", {maker, "Karty 5_0"}), 1);
    EXPECT_EQ(editor->LoadedRow().VENDOR, maker);
    EXPECT_EQ(editor->svendor1->currentText(), maker);
    EXPECT_EQ(editor->Catalog1->currentText(), maker);

    // 3. An existing maker with a new format name: data2 and dataname.
    SaveAsNew({"Standard", "Standard 85x55", "A4"});
    EXPECT_EQ(Count("data2"), rows + 3);
    EXPECT_EQ(Count("dataname"), names + 2);
    EXPECT_EQ(Count("datavend"), vendors + 1);

    // The names of an existing layout (in other letters): asked first; No leaves the row as
    // it was and the dialog comes back, where Cancel writes nothing.
    editor->ShowEditView(true);
    editor->Width1->setValue(80);
    int shown = 0;
    answer = false;
    editor->ExecNewFormat = [&](TNewFormat1& D) {
        if (++shown > 1) return false;
        D.Catalog1->setEditText("standard");
        D.sNameLoc1->setText("STANDARD 90x50");
        D.sName1->setText("a4 2x5");
        return true;
    };
    editor->sBitBtn2->click();
    EXPECT_EQ(shown, 2);
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].contains("Replace it?"));
    EXPECT_EQ(Count("data2"), rows + 3);
    EXPECT_EQ(Count("data2", "NAME = 'A4 2x5' AND DOCW = 90"), 1);
    // Yes: the row takes the layout, still one row of those names.
    editor->ShowEditView(true);
    editor->Width1->setValue(80);
    answer = true;
    shown = 0;
    editor->sBitBtn2->click();
    EXPECT_EQ(questions.size(), 2);
    EXPECT_EQ(Count("data2"), rows + 3);
    EXPECT_EQ(Count("data2", "VENDOR = 'standard' AND NAME = 'a4 2x5' AND DOCW = 80"), 1);
    EXPECT_EQ(Count("data2", "LOCNAME = 'Standard 90x50' COLLATE NOCASE"), 2);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();

    // "Save and Modify" writes over the loaded row.
    editor->ShowEditView(true);
    editor->Height1->setValue(55);
    editor->sBitBtn3->click();
    EXPECT_FALSE(editor->EditView());
    EXPECT_EQ(Count("data2"), rows + 3);
    EXPECT_EQ(Count("data2", "NAME = 'a4 2x5' AND DOCH = 55"), 1);
}

TEST_F(AddFormat, TypingDoesNotRelayTheSheetUntilEnterAnArrowOrLeaving)
{
    editor->Prepare(Context("Standard", "Standard 90x50", "A4 2x5"));
    editor->ShowEditView(true);
    // Leaving a field needs the focus to move within an active window.
    editor->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get()));
    const TSheetMiniature* m = editor->Preview();
    ASSERT_NE(m, nullptr);
    const QRect before = m->Item("pkn1")->Rect;
    editor->Width1->setFocus();
    editor->Width1->selectAll();
    QTest::keyClicks(editor->Width1, "60");
    // Typed, not taken: the length and the preview are as they were.
    EXPECT_EQ(editor->Values().WidthTag, 90 * 36000);
    EXPECT_EQ(editor->Preview()->Item("pkn1")->Rect, before);
    EXPECT_EQ(editor->col1->value(), 2);
    QTest::keyClick(editor->Width1, Qt::Key_Return);
    EXPECT_EQ(editor->Values().WidthTag, 60 * 36000);
    EXPECT_EQ(editor->Preview()->Item("pkn1")->Rect.width(), 60);
    // A new width fits the counts again; Enter pressed no button.
    EXPECT_EQ(editor->col1->value(), 3);
    EXPECT_TRUE(editor->EditView());
    EXPECT_TRUE(applied.empty());
    // An arrow key takes a step at once.
    QTest::keyClick(editor->Width1, Qt::Key_Up);
    EXPECT_EQ(editor->Values().WidthTag, 61 * 36000);
    // Leaving the field takes what was typed.
    editor->Height1->setFocus();
    editor->Height1->selectAll();
    QTest::keyClicks(editor->Height1, "40");
    EXPECT_EQ(editor->Values().HeightTag, 50 * 36000);
    editor->TMargin1->setFocus();
    EXPECT_EQ(editor->Values().HeightTag, 40 * 36000);

    // A unit change shows the exact lengths anew and keeps them.
    editor->Units1->setCurrentIndex(2);
    EXPECT_EQ(editor->LMargin1->decimals(), 3);
    EXPECT_DOUBLE_EQ(editor->LMargin1->singleStep(), 0.025);
    EXPECT_DOUBLE_EQ(editor->LMargin1->value(), 0.591);
    EXPECT_EQ(editor->Values().MarginLeftTag, 540000);
    editor->LMargin1->setFocus();
    editor->TMargin1->setFocus();
    EXPECT_EQ(editor->Values().MarginLeftTag, 540000);

    // Arranging centres the block and stores the margins exactly.
    editor->sBitBtn8->click();
    EXPECT_EQ(editor->col1->value(), 3);
    EXPECT_EQ(editor->row1->value(), 7);
    EXPECT_EQ(editor->Values().MarginLeftTag, TagOfMm((210 - 3 * 61) / 2.0));
    EXPECT_EQ(editor->Values().MarginTopTag, TagOfMm((297 - 7 * 40) / 2.0));
    EXPECT_EQ(editor->Preview()->Count(TSheetMiniature::mkCard), 21);
    // The count edits go no further than what fits.
    editor->col1->setValue(9);
    EXPECT_EQ(editor->col1->value(), 3);
    editor->col1->setValue(2);
    EXPECT_EQ(editor->Preview()->Count(TSheetMiniature::mkCard), 14);
    // Close goes back to what is stored.
    editor->sBitBtn6->click();
    EXPECT_FALSE(editor->EditView());
    EXPECT_EQ(editor->Values().WidthTag, 90 * 36000);
    EXPECT_EQ(editor->Preview()->Count(TSheetMiniature::mkCard), 10);
}

TEST_F(AddFormat, RowsItCannotLayOutAndFormatsWithoutLayouts)
{
    data.dbase1.Exec("INSERT INTO dataname (LOCNAME, VENDOR) VALUES ('Empty', 'Standard')");
    data.dbase1.Exec("INSERT INTO data2 (VENDOR, LOCNAME, NAME, DOCW, DOCH, PAPER, NUMACROSS, "
                     "NUMDOWN, WIDTH4, HEIGHT3, UNITS) VALUES "
                     "('Standard', 'Odd', 'no card', 0, 50, 'A4', 0, 0, 210, 297, 'mm'),"
                     "('Standard', 'Odd', 'executive', 90, 50, 'Executive', 0, 0, 184.1, 266.7, "
                     "'pt')");
    data.dbase1.Exec("INSERT INTO dataname (LOCNAME, VENDOR) VALUES ('Odd', 'Standard')");
    // A format without layouts: nothing loaded, nothing to apply, no endless fallback.
    editor->Prepare(Context("Standard", "Empty"));
    EXPECT_EQ(editor->sLocname1->currentItem()->text(), "Empty");
    EXPECT_FALSE(editor->LayoutLoaded());
    EXPECT_EQ(editor->spapernam1->count(), 0);
    EXPECT_FALSE(editor->sBitBtn1->isEnabled());
    EXPECT_FALSE(editor->sBitBtn4->isEnabled());
    EXPECT_TRUE(editor->sPreviewNote->isVisible());
    editor->spapernam1Click();
    EXPECT_FALSE(editor->LayoutLoaded());
    editor->sBitBtn1->click();
    EXPECT_TRUE(applied.empty());

    // A card of no size: loaded so that it can be mended, but not applied or saved as it is.
    editor->Prepare(Context("Standard", "Odd", "no card"));
    ASSERT_TRUE(editor->LayoutLoaded());
    EXPECT_EQ(editor->LoadedRow().NAME, "no card");
    EXPECT_FALSE(editor->sBitBtn1->isEnabled());
    EXPECT_EQ(editor->col1->value(), 1);
    EXPECT_TRUE(editor->sPreviewNote->isVisible());
    EXPECT_TRUE(editor->sPreviewNote->text().contains("no size"))
        << editor->sPreviewNote->text().toStdString();
    editor->ShowEditView(true);
    editor->sBitBtn3->click();
    EXPECT_EQ(errors.size(), 1);
    EXPECT_TRUE(editor->EditView());
    EXPECT_EQ(Count("data2", "NAME = 'no card' AND DOCW = 0"), 1);
    editor->Width1->setValue(85);
    EXPECT_EQ(editor->col1->value(), 2);
    editor->sBitBtn3->click();
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(Count("data2", "NAME = 'no card' AND DOCW = 85 AND NUMACROSS = 2"), 1);
    EXPECT_TRUE(editor->sBitBtn1->isEnabled());

    // A paper outside the list keeps its stored sheet, as the print lays it out; a unit the
    // list lacks leaves the unit as it was.
    editor->Units1->setCurrentIndex(1);
    editor->Prepare(Context("Standard", "Odd", "executive"));
    ASSERT_TRUE(editor->LayoutLoaded());
    EXPECT_EQ(editor->Papertype1->currentIndex(), -1);
    EXPECT_EQ(editor->Units1->currentIndex(), 1);
    EXPECT_DOUBLE_EQ(editor->SheetWidth(), 184.1);
    EXPECT_DOUBLE_EQ(editor->SheetHeight(), 266.7);
    EXPECT_EQ(editor->col1->value(), 2);
    EXPECT_EQ(editor->row1->value(), 5);
    EXPECT_TRUE(editor->sBitBtn1->isEnabled());
    const TSheetLayout print = ComputeSheetLayout(SheetLayoutInput(editor->LoadedRow(), 90, 50, 0));
    EXPECT_DOUBLE_EQ(print.sheetWidthMm, editor->PreviewLayout().sheetWidthMm);
    // Choosing a paper type makes it that paper.
    editor->ShowEditView(true);
    editor->Papertype1->setCurrentIndex(editor->Papertype1->findText("A5"));
    EXPECT_DOUBLE_EQ(editor->SheetWidth(), 148);
    EXPECT_EQ(editor->Preview()->Item("shapage1")->Rect, QRect(0, 0, 148, 210));
    editor->Papertype1->setCurrentIndex(editor->Papertype1->findText("A3"));
    EXPECT_EQ(editor->Preview()->Item("shapage1")->Rect, QRect(0, 0, 198, 280));
    // A paper type worded in the user's language is still stored under its own name.
    editor->Papertype1->setItemText(6, QStringLiteral("Einzelne Karte"));
    editor->Papertype1->setCurrentIndex(6);
    EXPECT_EQ(editor->Values().Paper, QStringLiteral("Single"));
}

TEST_F(AddFormat, MarginEditsTakeMinusTwentyToFiftyMillimetres)
{
    // A stored layout whose cards start before the sheet's edge, and one with a margin wider
    // than the edit shows.
    data.dbase1.Exec("INSERT INTO data2 (VENDOR, LOCNAME, NAME, DOCW, DOCH, PAPER, MLEFT, MTOP, "
                     "BLEFT, BTOP, NUMACROSS, NUMDOWN, WIDTH4, HEIGHT3, UNITS) VALUES "
                     "('Standard', 'Off', 'negative', 90, 50, 'A4', -180000, -72000, -180000, "
                     "-72000, 2, 5, 210, 297, 'mm'),"
                     "('Standard', 'Off', 'wide', 90, 50, 'A4', 2520000, 0, 2520000, 0, 1, 5, "
                     "210, 297, 'mm'),"
                     "('Standard', 'Off', 'too far', 90, 50, 'A4', -756000, 0, -756000, 0, 2, 5, "
                     "210, 297, 'mm')");
    data.dbase1.Exec("INSERT INTO dataname (LOCNAME, VENDOR) VALUES ('Off', 'Standard')");
    editor->Units1->setCurrentIndex(0);
    editor->Prepare(Context("Standard", "Off", "negative"));
    ASSERT_TRUE(editor->LayoutLoaded());
    EXPECT_EQ(editor->LoadedRow().NAME, "negative");
    for (QDoubleSpinBox* s : {editor->LMargin1, editor->TMargin1}) {
        EXPECT_DOUBLE_EQ(s->minimum(), -20) << s->objectName().toStdString();
        EXPECT_DOUBLE_EQ(s->maximum(), 50) << s->objectName().toStdString();
    }
    EXPECT_DOUBLE_EQ(editor->LMargin1->value(), -5);
    EXPECT_DOUBLE_EQ(editor->TMargin1->value(), -2);
    EXPECT_EQ(editor->Values().MarginLeftTag, -180000);
    EXPECT_TRUE(editor->sBitBtn1->isEnabled());
    // The preview starts the first card before the sheet, as the print does.
    EXPECT_DOUBLE_EQ(editor->PreviewLayout().sheetSlots.at(0).xMm, -5);
    // In centimetres the range follows the unit.
    editor->ShowEditView(true);
    editor->Units1->setCurrentIndex(1);
    EXPECT_DOUBLE_EQ(editor->LMargin1->minimum(), -2);
    EXPECT_DOUBLE_EQ(editor->LMargin1->maximum(), 5);
    EXPECT_DOUBLE_EQ(editor->LMargin1->value(), -0.5);
    editor->Units1->setCurrentIndex(0);
    // Typed down to -20 mm and saved: the stored margins are the typed ones.
    editor->LMargin1->setValue(-20);
    EXPECT_EQ(editor->Values().MarginLeftTag, -720000);
    editor->sBitBtn3->click();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("; ").toStdString();
    EXPECT_EQ(Count("data2", "NAME = 'negative' AND MLEFT = -720000 AND BLEFT = -720000"), 1);
    EXPECT_FALSE(editor->EditView());
    EXPECT_TRUE(editor->sBitBtn1->isEnabled());
    editor->sBitBtn1->click();
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0].Layout, "negative");

    // A margin beyond 50 mm shows 50 but keeps its stored length while it is not edited.
    editor->Prepare(Context("Standard", "Off", "wide"));
    ASSERT_TRUE(editor->LayoutLoaded());
    EXPECT_DOUBLE_EQ(editor->LMargin1->value(), 50);
    EXPECT_EQ(editor->Values().MarginLeftTag, 2520000);
    EXPECT_TRUE(editor->sBitBtn1->isEnabled());
    // Below -20 mm a layout is refused.
    editor->Prepare(Context("Standard", "Off", "too far"));
    ASSERT_TRUE(editor->LayoutLoaded());
    EXPECT_FALSE(editor->sBitBtn1->isEnabled());
}

} // namespace

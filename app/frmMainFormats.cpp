// The sheet format on the main window: the controls of the "Project settings" tab, the
// databases opened at creation, applying a maker, format and layout (the one road from a
// chosen format to the card's page size, with "Standard 90x50" as the fallback, tried once),
// both pages set to card + 2 x bleed, the format labels and the sheet miniature, and
// "Change Layout" opening the sheet-format editor on the applied format. The editor and the
// print preview are their own forms.
#include "frmMain.h"

#include "BleedSpinEdit.h"
#include "LangConstants.h"
#include "LangMessageDlg.h"
#include "UnitText.h"
#include "output/SheetMiniature.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "engine/model/dtpShape.h"
#include "engine/view/dtpDocumentControl.h"
#include "engine/view/dtpRuler.h"
#include "output/AddFormat1.h"
#include "output/DataModule.h"
#include "output/FormatSeed.h"
#include "output/SheetFormatRow.h"
#include "platform/core/FlagScope.h"
#include "platform/core/Rounding.h"
#include "platform/db/DbFilter.h"
#include "platform/db/DbTable.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>

#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <tuple>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <utility>

namespace plakora {

namespace {

// Built on the first call and kept for the whole run, so the returned reference stays valid.
// sdblselectClick uses it both to recognise the fallback format and to set it.
const QString& StandardVendor()
{
    static const QString s = QStringLiteral("Standard");
    return s;
}
// The second half of the fallback. A format counts as the fallback when maker and model both
// match, so another maker's format of the same name still gets its one fallback try.
const QString& StandardModel()
{
    static const QString s = QStringLiteral("Standard 90x50");
    return s;
}

} // namespace

// ---- the controls ----------------------------------------------------------------------------

void TfrmMain::BuildPaperControls(QWidget* Tab)
{
    // Null when the tab has no vertical box layout. The controls are built all the same, and only
    // the last step, adding tcpaper to that layout, is left out.
    auto* outer = qobject_cast<QVBoxLayout*>(Tab->layout());
    tcpaper = new QTabWidget(Tab);
    tcpaper->setObjectName(QStringLiteral("tcpaper"));
    tspaper = new QWidget(tcpaper);
    tspaper->setObjectName(QStringLiteral("tspaper"));
    tcpaper->addTab(tspaper, QStringLiteral("Project settings"));
    auto* layout = new QVBoxLayout(tspaper);
    layout->setContentsMargins(2, 2, 2, 2);
    // Plain text matters here: maker and format names come from documents and tables, and Qt would
    // otherwise guess from their content whether to show them as rich text.
    const auto label = [](const char* Name, QWidget* Parent) {
        auto* l = new QLabel(Parent);
        l->setObjectName(QLatin1String(Name));
        l->setTextFormat(Qt::PlainText);
        return l;
    };

    auto* names = new QFormLayout();
    svendor = label("svendor", tspaper);
    spaper = label("spaper", tspaper);
    for (const auto& [caption, name, field] :
         {std::tuple{"Maker:", "lbsvendor", svendor}, std::tuple{"Format:", "lbspaper", spaper}}) {
        auto* l = new QLabel(QString::fromLatin1(caption), tspaper);
        l->setObjectName(QString::fromLatin1(name));
        names->addRow(l, field);
    }
    layout->addLayout(names);

    auto* format = new QGroupBox(QStringLiteral("Format"), tspaper);
    format->setObjectName(QStringLiteral("sGroupBoxFormat"));
    auto* formatLayout = new QVBoxLayout(format);
    smanuf1 = label("smanuf1", format);
    sfmtname1 = label("sfmtname1", format);
    formatLayout->addWidget(smanuf1);
    formatLayout->addWidget(sfmtname1);
    layout->addWidget(format);

    auto* size = new QGroupBox(QStringLiteral("Size"), tspaper);
    size->setObjectName(QStringLiteral("sGroupBoxSize"));
    auto* sizeLayout = new QHBoxLayout(size);
    sbuswidth1 = label("sbuswidth1", size);
    sbusheight1 = label("sbusheight1", size);
    sizeLayout->addWidget(sbuswidth1);
    auto* times = new QLabel(QStringLiteral("x"), size);
    times->setObjectName(QStringLiteral("lbSizeTimes"));
    sizeLayout->addWidget(times);
    sizeLayout->addWidget(sbusheight1);
    sizeLayout->addStretch(1);
    layout->addWidget(size);

    sLayout1 = new QGroupBox(QStringLiteral("Layout"), tspaper);
    sLayout1->setObjectName(QStringLiteral("sLayout1"));
    // The box has a fixed size because DrawSheetLayout centres the miniature by the box's width
    // and height.
    sLayout1->setFixedSize(253, 178);
    // The tooltip keeps the bare title. DrawSheetLayout appends the paper name to the tooltip's
    // text, not to the current title, so repeated drawing does not pile names up.
    sLayout1->setToolTip(sLayout1->title());
    layout->addWidget(sLayout1);

    sBitBtn4 = new QPushButton(QStringLiteral("Change Layout"), tspaper);
    sBitBtn4->setObjectName(QStringLiteral("sBitBtn4"));
    connect(sBitBtn4, &QPushButton::clicked, this, [this] { sBitBtn4Click(); });
    layout->addWidget(sBitBtn4);

    auto* units = new QGroupBox(QStringLiteral("Units"), tspaper);
    units->setObjectName(QStringLiteral("sGroupBoxUnits"));
    auto* unitsLayout = new QHBoxLayout(units);
    sRadioButton2 = new QRadioButton(QStringLiteral("mm"), units);
    sRadioButton2->setObjectName(QStringLiteral("sRadioButton2"));
    sRadioButton3 = new QRadioButton(QStringLiteral("cm"), units);
    sRadioButton3->setObjectName(QStringLiteral("sRadioButton3"));
    sRadioButton1 = new QRadioButton(QStringLiteral("inch"), units);
    sRadioButton1->setObjectName(QStringLiteral("sRadioButton1"));
    FUnitButtons = new QButtonGroup(units);
    for (QRadioButton* b : {sRadioButton2, sRadioButton3, sRadioButton1}) {
        FUnitButtons->addButton(b);
        unitsLayout->addWidget(b);
    }
    sRadioButton2->setChecked(true);
    // The program checks buttons itself and then runs their switch; a click by the user
    // runs it here.
    connect(sRadioButton1, &QRadioButton::clicked, this, [this] { sRadioButton1Click(); });
    connect(sRadioButton2, &QRadioButton::clicked, this, [this] { sRadioButton2Click(); });
    connect(sRadioButton3, &QRadioButton::clicked, this, [this] { sRadioButton3Click(); });
    layout->addWidget(units);

    auto* bleedRow = new QHBoxLayout();
    auto* bleed = new QLabel(QStringLiteral("Bleed"), tspaper);
    bleed->setObjectName(QStringLiteral("lbBleed"));
    bleedRow->addWidget(bleed);
    spinbleed = new TBleedSpinEdit(tspaper);
    spinbleed->setObjectName(QStringLiteral("spinbleed"));
    // The same upper number that LoadDocument accepts for a stored bleed.
    spinbleed->SetMaxValue(5.0);
    spinbleed->SetIncrement(0.5);
    spinbleed->SetDecimalPlaces(3);
    bleedRow->addWidget(spinbleed, 1);
    layout->addLayout(bleedRow);
    sCheckBox4 = new QCheckBox(QStringLiteral("Show Bleed"), tspaper);
    sCheckBox4->setObjectName(QStringLiteral("sCheckBox4"));
    connect(sCheckBox4, &QCheckBox::clicked, this, [this] { sCheckBox4Click(); });
    layout->addWidget(sCheckBox4);

    // Controls the window keeps hidden: the size text, the tent flag, the maker and format
    // lists and the orientation mirror.
    edDefaultPageWidth = label("edDefaultPageWidth", tspaper);
    stentcard1 = new QCheckBox(QStringLiteral("Tent cards"), tspaper);
    stentcard1->setObjectName(QStringLiteral("stentcard1"));
    cbbDefaultPageSize = new QComboBox(tspaper);
    cbbDefaultPageSize->setObjectName(QStringLiteral("cbbDefaultPageSize"));
    // currentIndexChanged also fires when the program refills the list or sets its index. Code
    // that does so raises FUpdating first, which turns the handler into a no-op.
    connect(cbbDefaultPageSize, &QComboBox::currentIndexChanged, this,
            [this] { cbbDefaultPageSizeChange(); });
    sdblselect = new QListWidget(tspaper);
    sdblselect->setObjectName(QStringLiteral("sdblselect"));
    chbDefaultLandscape = new QCheckBox(tspaper);
    chbDefaultLandscape->setObjectName(QStringLiteral("chbDefaultLandscape"));
    for (QWidget* w : std::initializer_list<QWidget*>{
             edDefaultPageWidth, stentcard1, cbbDefaultPageSize, sdblselect, chbDefaultLandscape}) {
        // An explicit hide survives the parent being shown, so these controls stay out of sight
        // while the code goes on reading and filling them.
        w->hide();
        layout->addWidget(w);
    }
    layout->addStretch(1);
    BuildCmykControls();
    if (outer) outer->addWidget(tcpaper);

    // The bleed edit's events and the ruler corner.
    spinbleed->OnChange = [this](TBleedSpinEdit*) { spinbleedChange(); };
    spinbleed->OnExit = [this](TBleedSpinEdit*) { spinbleedExit(); };
    spinbleed->OnKeyDown = [this](TBleedSpinEdit*, int Key) { spinbleedKeyDown(Key); };
    // FRulerCorner is not made here; it must exist before this method runs.
    FRulerCorner->setObjectName(QStringLiteral("RsRulerCorner1"));
    FRulerCorner->OnClick = [this](TdtpRsRulerCorner*) { rsrCornerClick(); };
}

// ---- databases ---------------------------------------------------------------------------

void TfrmMain::OpenDatabases()
{
    // The data module is made once; a later call reuses it and opens the tables again.
    if (!FData) FData = std::make_unique<Tdatamod>();
    // The second path is joined without adding a separator, so ExeDir has to end with one.
    const TDataOpenReport report =
        FData->Open(FFolders.DataDir,
                    FFolders.ExeDir + QStringLiteral("data/") + QLatin1String(CardSheetsFileName));
    for (const QString& w : report.Warnings)
        LangMessageDlg(w, mtWarning, TMsgDlgButtons{mbOK}, MessageLanguage(), 0);
    // Adding items to an empty combo box selects the first of them. Without the flag that would
    // run cbbDefaultPageSizeChange and filter the format names by a maker nobody chose.
    TFlagScope updating(FUpdating);
    cbbDefaultPageSize->clear();
    cbbDefaultPageSize->addItems(FData->VendorNames());
}

// Selects the maker shown in the svendor label, not the one in FGlobals. An unknown maker gives
// index -1, an empty selection. The change handler is held back, so a caller that wants the format
// names refilled calls cbbDefaultPageSizeChange itself, as LoadDocument does.
void TfrmMain::SelectVendorInList()
{
    TFlagScope updating(FUpdating);
    cbbDefaultPageSize->setCurrentIndex(cbbDefaultPageSize->findText(svendor->text()));
}

// Fills the hidden format list with the LOCNAME values of the selected maker, by filtering the
// dbname table. The filter stays on afterwards and the cursor stands at the end. With no maker
// selected the filter asks for an empty VENDOR.
void TfrmMain::cbbDefaultPageSizeChange()
{
    if (FUpdating || !FData || !FData->dbname) return;
    TDbTable& names = *FData->dbname;
    names.SetFiltered(false);
    names.SetFilter(
        TDbFilter().Equals(QStringLiteral("VENDOR"), cbbDefaultPageSize->currentText()));
    names.SetFiltered(true);
    sdblselect->clear();
    for (names.First(); !names.Eof(); names.Next())
        sdblselect->addItem(names.FieldByName(QStringLiteral("LOCNAME")).toString());
}

// Runs the free function of the same name and turns a failure into a message that names both
// tables. The exception ends here, so the caller goes on either way.
void TfrmMain::CopyRecordFields(const TDbTable& Source, TDbTable& Dest)
{
    try {
        // The qualifier is needed: without it the name would find this member and the call would
        // recurse.
        plakora::CopyRecordFields(Source, Dest);
    } catch (const std::exception&) {
        LangMessageDlg(FormatLangText(LangConst(QStringLiteral("strRecordCopyFailed")),
                                      {Source.Name(), Dest.Name()}),
                       mtError, TMsgDlgButtons{mbOK}, MessageLanguage(), 0);
    }
}

// Hands the sheet-format editor the applied names, the bleed and the callbacks it works through.
// The editor gets a pointer to a member of FData and lambdas holding this window, so both must
// outlive its use of them.
void TfrmMain::sBitBtn4Click()
{
    auto* editor = dynamic_cast<TAddFormat1*>(Form(QStringLiteral("AddFormat1")));
    if (!editor || !FData) return;
    TAddFormatContext ctx;
    ctx.Formats = &FData->dbase1;
    ctx.Vendor = FGlobals.Vendor;
    ctx.PaperModel = FGlobals.PaperModel;
    ctx.PaperPrint = FGlobals.PaperPrint;
    ctx.BleedMm = FGlobals.BleedSize;
    // The three names go into FGlobals first because sdblselectClick takes no arguments and reads
    // its choice from there.
    ctx.Apply = [this](const TFormatNames& Names) {
        FGlobals.Vendor = Names.Vendor;
        FGlobals.PaperModel = Names.Format;
        FGlobals.PaperPrint = Names.Layout;
        sdblselectClick();
    };
    ctx.Closed = [this] {
        // The editor may have changed rows and added makers: the cursors read them again and
        // the maker list keeps its place.
        for (auto* t : {&FData->dbf12, &FData->dbname, &FData->dbvend})
            if (*t && (*t)->Active()) (*t)->Refresh();
        TFlagScope updating(FUpdating);
        const int at = cbbDefaultPageSize->currentIndex();
        cbbDefaultPageSize->clear();
        cbbDefaultPageSize->addItems(FData->VendorNames());
        // The place is kept by position, not by name. If index 4 was selected and three makers
        // remain, index 2 is taken; with an empty list the result is -1, no selection.
        cbbDefaultPageSize->setCurrentIndex(std::min(at, cbbDefaultPageSize->count() - 1));
    };
    ctx.Confirm = [](const QString& Question) {
        return LangMessageDlg(Question, mtConfirmation, TMsgDlgButtons{mbYes, mbNo},
                              MessageLanguage(), 0) == ModalResults::mrYes;
    };
    ctx.ReportError = [](const QString& Message) {
        LangMessageDlg(Message, mtError, TMsgDlgButtons{mbOK}, MessageLanguage(), 0);
    };
    editor->Execute(std::move(ctx));
}

// ---- applying a format ---------------------------------------------------------------------

bool TfrmMain::ApplyFormat(QStringList& Skipped, bool KeepCard, bool RecordResize)
{
    // False means no usable layout was found: labels, page size and miniature are then untouched,
    // though the table's filter and cursor have moved. Skipped is only added to, so one list can
    // gather the rows of several calls.
    if (!FData || !FData->dbf12) return false;
    TDbTable& t = *FData->dbf12;
    // For now these hold the page size, bleed included. Once a layout is found they are replaced
    // by the size of the card itself.
    FGlobals.CardWidth = FDocument->DefaultPageWidth();
    FGlobals.CardHeight = FDocument->DefaultPageHeight();
    // The first usable layout of the view; rows that fail the check are named and passed.
    const auto usable = [&](TSheetFormatRow& Row) {
        // On success the loop returns with the cursor still on the accepted row, which
        // DrawSheetLayout later reads as the current record.
        for (t.First(); !t.Eof(); t.Next()) {
            QString error;
            // A row has to be readable before its values can be checked; an error from either step
            // rejects it.
            if (ReadSheetFormatRow(t, Row, error)) error = CheckSheetFormatRow(Row);
            if (error.isEmpty()) return true;
            // The four texts go in with a single arg call, so a percent sign inside a name is not
            // taken for a placeholder.
            Skipped << QStringLiteral("%1 / %2 / %3: %4")
                           .arg(t.FieldByName(QStringLiteral("VENDOR")).toString(),
                                t.FieldByName(QStringLiteral("LOCNAME")).toString(),
                                t.FieldByName(QStringLiteral("NAME")).toString(), error);
        }
        return false;
    };
    // Maker and format without the layout name. The named search works on a copy, because this
    // wider filter is needed again for the fallback to the first layout and for the search by card
    // size.
    TDbFilter filter;
    filter.Equals(QStringLiteral("VENDOR"), FGlobals.Vendor)
        .Equals(QStringLiteral("LOCNAME"), FGlobals.PaperModel);
    TSheetFormatRow row;
    bool found = false;
    t.SetFiltered(false);
    // Without a recorded layout name the search goes straight to the format's layouts.
    if (!FGlobals.PaperPrint.isEmpty()) {
        TDbFilter named = filter;
        named.Equals(QStringLiteral("NAME"), FGlobals.PaperPrint);
        t.SetFilter(named);
        t.SetFiltered(true);
        found = usable(row);
    }
    if (!found) {
        // A layout name that is gone gives the format's first layout.
        t.SetFilter(filter);
        t.SetFiltered(true);
        found = usable(row);
    }
    // The search stops on the applied layout, so it stays the view's current record.
    if (!found) return false;

    // A card that is opened keeps the size it was saved with: of its format, the layout of
    // that card size is taken; when the format has none, the card keeps its size on the
    // layout found, and the status line says so.
    const bool keepSize = KeepCard && FGlobals.CardWidth100 > 0 && FGlobals.CardHeight100 > 0 &&
                          !SameCardSize(row.DOCW, row.DOCH);
    // Set when the card's own size wins over the layout's. Take a card saved at 85 x 55 whose
    // search found a 90 x 50 layout: an 85 x 55 layout of the same format is taken if there is
    // one; otherwise the 90 x 50 layout stays and the pages get 85 x 55.
    bool kept = false;
    if (keepSize) {
        // The search by size moves the cursor, so the row found first is remembered by its id.
        const int64_t chosen = t.RowId();
        t.SetFilter(filter);
        t.SetFiltered(true);
        bool match = false;
        TSheetFormatRow other;
        // Rows that cannot be used are passed without a word here; they are no reason to warn,
        // since a usable layout is already at hand.
        for (t.First(); !t.Eof(); t.Next()) {
            QString error;
            if (!ReadSheetFormatRow(t, other, error) || !CheckSheetFormatRow(other).isEmpty())
                continue;
            if (SameCardSize(other.DOCW, other.DOCH)) {
                match = true;
                break;
            }
        }
        if (match) {
            // The cursor already stands on this row, so the values, the recorded layout name and
            // the current record agree again.
            row = other;
            FGlobals.PaperPrint = row.NAME;
        } else {
            // Without going back, the view would stand at its end and DrawSheetLayout would not
            // find the layout that was chosen.
            t.Locate(chosen);
            kept = true;
        }
    }

    svendor->setText(row.VENDOR);
    spaper->setText(row.LOCNAME);
    // Read before the new size overwrites it. Comparing whole hundredths of a millimetre keeps
    // rounding noise from passing as a resize.
    const int32_t oldWidth100 = int32_t(std::lround(FGlobals.CardWidth100));
    const int32_t oldHeight100 = int32_t(std::lround(FGlobals.CardHeight100));
    if (kept) {
        FGlobals.CardWidth = FGlobals.CardWidth100 / 100.0;
        FGlobals.CardHeight = FGlobals.CardHeight100 / 100.0;
    } else {
        FGlobals.CardWidth = row.DOCW;
        FGlobals.CardHeight = row.DOCH;
    }
    // setChecked does not emit clicked, so the unit switch is run by hand. It comes before the
    // size texts, which are worded in the shown unit.
    if (row.UNITS == QLatin1String("mm")) {
        sRadioButton2->setChecked(true);
        sRadioButton2Click();
    } else {
        sRadioButton1->setChecked(true);
        sRadioButton1Click();
    }
    WriteSizeText(row.UNITS == QLatin1String("mm") ? ruMilli : ruInch);
    // Must be set before ApplyPageSizeAndBleed, which works out the pages from the hundredths:
    // 88.9 mm becomes 8890.
    FGlobals.CardWidth100 = FGlobals.CardWidth * 100;
    FGlobals.CardHeight100 = FGlobals.CardHeight * 100;
    const int32_t newWidth100 = int32_t(std::lround(FGlobals.CardWidth100));
    const int32_t newHeight100 = int32_t(std::lround(FGlobals.CardHeight100));
    // A card that had a size and gets another: one undo step, and the status line says it.
    const bool resized = oldWidth100 > 0 && oldHeight100 > 0 &&
                         (oldWidth100 != newWidth100 || oldHeight100 != newHeight100);
    // An undo step needs both the caller's wish and a real change. From 90 x 50 to 85 x 55
    // compares 9000 with 8500 and counts; a card that had no size yet, with 0 as its old value,
    // does not.
    ApplyPageSizeAndBleed(RecordResize && resized);
    if (kept) {
        // The sizes are turned into text now and captured by value, because the wording may run
        // again after a language change, when this row is gone. The sentence is then translated
        // anew while the numbers stay.
        const QString cardSize = CardSizeText(newWidth100, newHeight100);
        const QString layoutSize = CardSizeText(int32_t(std::lround(row.DOCW * 100)),
                                                int32_t(std::lround(row.DOCH * 100)));
        // A layout without a name of its own is called by its format's name.
        const QString layout = row.NAME.isEmpty() ? row.LOCNAME : row.NAME;
        SetWordedStatus([=] {
            return FormatLangText(LangConst(QStringLiteral("strCardKeepsSize")),
                                  {cardSize, layout, layoutSize});
        });
    } else if (resized && RecordResize) {
        const QString now = CardSizeText(newWidth100, newHeight100);
        const QString before = CardSizeText(oldWidth100, oldHeight100);
        const QString layout = row.NAME.isEmpty() ? row.LOCNAME : row.NAME;
        SetWordedStatus([=] {
            return FormatLangText(LangConst(QStringLiteral("strCardResized")),
                                  {now, before, layout});
        });
    }
    return true;
}

// Compares in hundredths of a millimetre with a tolerance of half a hundredth. Against a card
// width of 8890, a layout of 88.9 mm matches and one of 89 mm, which gives 8900, does not. Both
// sides have to match, and a turned card counts as another size.
bool TfrmMain::SameCardSize(double WidthMm, double HeightMm) const
{
    return std::fabs(WidthMm * 100 - FGlobals.CardWidth100) < 0.5 &&
           std::fabs(HeightMm * 100 - FGlobals.CardHeight100) < 0.5;
}

// Takes hundredths of a millimetre and words them in the shown unit. With a factor of 1 and the
// unit name mm, 9000 and 5000 become "90 x 50 mm".
QString TfrmMain::CardSizeText(int32_t Width100, int32_t Height100) const
{
    const auto side = [this](int32_t Hundredths) {
        return ShortestText(
            RoundShown(Hundredths / 100.0 / FGlobals.UnitFactor, FGlobals.UnitDecimals));
    };
    return side(Width100) + QStringLiteral(" x ") + side(Height100) + u' ' + FGlobals.UnitName;
}

// The wording is called at once and then kept, so it must not be empty and must hold its values by
// copy, not by reference to the caller's locals.
void TfrmMain::SetWordedStatus(std::function<QString()> Wording)
{
    // Worded anew when the language changes.
    SetStatusText(Wording());
    // Moved only after the call above, since a moved-from function can no longer be relied on.
    FStatusWording = std::move(Wording);
}

// Works backwards from the first page to the card's size, the reverse of ApplyPageSizeAndBleed: a
// page of 94 x 54 with a bleed of 2 gives 90 x 50, stored as 9000 and 5000. Changes FGlobals, the
// default page size, the texts and the miniature, but not the pages themselves.
void TfrmMain::CardSizeFollowsPages()
{
    TdtpPage* page = FDocument->PageCount() > 0 ? FDocument->Pages(0) : nullptr;
    if (!page) return;
    const double bleed = FGlobals.BleedSize;
    const int32_t w100 = int32_t(std::lround((page->PageWidth() - 2 * bleed) * 100));
    const int32_t h100 = int32_t(std::lround((page->PageHeight() - 2 * bleed) * 100));
    // A page no larger than its two bleeds leaves no card, so the last good size is kept.
    if (w100 <= 0 || h100 <= 0) return;
    // An unchanged size ends here, so the status line is not overwritten when something else was
    // undone.
    if (w100 == int32_t(std::lround(FGlobals.CardWidth100)) &&
        h100 == int32_t(std::lround(FGlobals.CardHeight100)))
        return;
    // An undone or redone change of the card's size: the card's size is the pages' again.
    FGlobals.CardWidth100 = w100;
    FGlobals.CardHeight100 = h100;
    FGlobals.CardWidth = w100 / 100.0;
    FGlobals.CardHeight = h100 / 100.0;
    {
        // Following an undo must not record a step of its own.
        const TdtpUndoOff undoOff(FDocument.get());
        FDocument->SetDefaultPageWidth(page->PageWidth());
        FDocument->SetDefaultPageHeight(page->PageHeight());
    }
    WriteSizeText(FDocument->RulerUnits());
    // Reads the card size from FGlobals, so it has to come after the assignments above.
    DrawSheetLayout();
    const QString size = CardSizeText(w100, h100);
    // The chosen layout stays: when it is made for another card, the status line says so.
    TSheetFormatRow row;
    QString error;
    // Without a readable current record there is nothing to compare with, and the plain message
    // about the size is shown.
    if (FData && FData->dbf12 && FData->dbf12->Active() && !FData->dbf12->IsEmpty() &&
        ReadSheetFormatRow(*FData->dbf12, row, error) && !SameCardSize(row.DOCW, row.DOCH)) {
        const QString layoutSize = CardSizeText(int32_t(std::lround(row.DOCW * 100)),
                                                int32_t(std::lround(row.DOCH * 100)));
        const QString layout = row.NAME.isEmpty() ? row.LOCNAME : row.NAME;
        SetWordedStatus([=] {
            return FormatLangText(LangConst(QStringLiteral("strCardKeepsSize")),
                                  {size, layout, layoutSize});
        });
        return;
    }
    SetWordedStatus(
        [size] { return FormatLangText(LangConst(QStringLiteral("strCardSizeAgain")), {size}); });
}

// Tells whether the table has rows for this maker and format, usable or not. Though const, it
// leaves dbf12 filtered to that format, so the record ApplyFormat had stopped on is no longer
// guaranteed to be current.
bool TfrmMain::FormatInDatabase(const QString& AVendor, const QString& APaperModel) const
{
    if (!FData || !FData->dbf12 || !FData->dbf12->Active()) return false;
    TDbTable& t = *FData->dbf12;
    t.SetFiltered(false);
    t.SetFilter(TDbFilter()
                    .Equals(QStringLiteral("VENDOR"), AVendor)
                    .Equals(QStringLiteral("LOCNAME"), APaperModel));
    t.SetFiltered(true);
    return !t.IsEmpty();
}

// Used for an opened card whose format the table does not have: the card keeps its names and size.
// CardWidth100 and CardHeight100 must be above zero, which sdblselectClick checks first. Tell is
// false for a card that recorded no format, because its name was only made up from its size.
void TfrmMain::KeepCardFormat(bool Tell)
{
    // The card's own size without its bleed, as loading worked it out.
    FGlobals.CardWidth = FGlobals.CardWidth100 / 100.0;
    FGlobals.CardHeight = FGlobals.CardHeight100 / 100.0;
    svendor->setText(FGlobals.Vendor);
    spaper->setText(FGlobals.PaperModel);
    smanuf1->setText(FGlobals.Vendor);
    sfmtname1->setText(FGlobals.PaperModel);
    sLayout1->setTitle(sLayout1->toolTip());
    // There is no record to draw from, and the old miniature would show the sheet of another
    // format.
    RemoveSheetMiniature();
    ApplyPageSizeAndBleed();
    if (!Tell) return;
    const auto mm = [this](double v) { return ShortestText(RoundShown(v, FGlobals.UnitDecimals)); };
    LangMessageDlg(FormatLangText(LangConst(QStringLiteral("strFormatNotInDatabase")),
                                  {FGlobals.PaperModel, FGlobals.Vendor, mm(FGlobals.CardWidth),
                                   mm(FGlobals.CardHeight)}),
                   mtWarning, TMsgDlgButtons{mbOK}, MessageLanguage(), 0);
}

// Applies the maker, format and layout named in FGlobals. ApplyFormat is tried first; if it fails,
// an opened card of an unknown format is kept as it is, and otherwise the standard format gets one
// try. Problems from both tries are gathered and shown together, and the miniature is drawn last.
void TfrmMain::sdblselectClick()
{
    // Setting controls or showing a message on the way may lead back here; a nested call does
    // nothing.
    if (FApplyingFormat) return;
    TFlagScope applying(FApplyingFormat);
    // Reading the flag also clears it, so only the first format applied after a card was opened
    // treats the size as the card's own. Later choices resize the card.
    const bool card = std::exchange(FCardFormatPending, false);
    // A change of the card's size is the user's step, unless the card is new or undo is off
    // (the start-up, before the undo list begins).
    const bool record = !card && !std::exchange(FNewCardFormat, false) && FDocument->UndoEnabled();
    QStringList skipped;
    bool applied = false;
    try {
        applied = ApplyFormat(skipped, card, record);
    } catch (const std::exception& e) {
        // An exception counts like a format without a usable layout: its text joins the list and
        // the steps below still run.
        skipped << QString::fromUtf8(e.what());
    }
    // A card that names a format the table does not have is not resized to another format.
    if (!applied && card && FGlobals.CardWidth100 > 0 && FGlobals.CardHeight100 > 0 && FData &&
        FData->dbf12 && FData->dbf12->Active() &&
        !FormatInDatabase(FGlobals.Vendor, FGlobals.PaperModel)) {
        // Leaves before the fallback, which would replace the card's maker and format names.
        KeepCardFormat(FCardFormatNamed);
        return;
    }
    if (!applied) {
        // The fallback, tried once: when it is the format that failed, nothing more is tried
        // and the page keeps its size.
        const bool wasStandard =
            FGlobals.Vendor == StandardVendor() && FGlobals.PaperModel == StandardModel();
        FGlobals.Vendor = StandardVendor();
        FGlobals.PaperModel = StandardModel();
        svendor->setText(FGlobals.Vendor);
        spaper->setText(FGlobals.PaperModel);
        if (!wasStandard) {
            try {
                // PaperPrint still holds the layout asked for. If the standard format has no
                // layout of that name, ApplyFormat takes its first usable one. An opened card
                // keeps its size in this try as well.
                applied = ApplyFormat(skipped, card, record);
            } catch (const std::exception& e) {
                skipped << QString::fromUtf8(e.what());
            }
        }
    }
    if (!skipped.isEmpty())
        LangMessageDlg(
            FormatLangText(LangConst(QStringLiteral("strLayoutsUnusable")), {skipped.join(u'\n')}),
            mtWarning, TMsgDlgButtons{mbOK}, MessageLanguage(), 0);
    // Last, because it draws from the record the search stopped on.
    DrawSheetLayout();
}

// ---- page size and bleed ---------------------------------------------------------------------

void TfrmMain::ApplyPageSizeAndBleed(bool RecordResize)
{
    // Works in two passes: when asked, the new size is first recorded as an undo step; then, with
    // undo off, sizes, margins, backgrounds and zoom are brought in line. The second pass runs in
    // both cases and repeats the same page sizes.
    TdtpDocument& doc = *FDocument;
    // Raised for both passes and lowered on every way out, exceptions included.
    TFlagScope resizing(FGlobals.PageResizeActive);
    const double bleed = FGlobals.BleedSize;
    if (RecordResize && FGlobals.CardWidth100 > 0) {
        // The card's new size as one undo step: both pages and the backgrounds that fill them.
        const float nw = float(FGlobals.CardWidth100 / 100 + 2 * bleed);
        // Hundredths back to millimetres, with the bleed on both sides: 5000 and a bleed of 2 give
        // 54.
        const float nh = float(FGlobals.CardHeight100 / 100 + 2 * bleed);
        // The group ends with this block, before undo is switched off below, so the step is
        // complete by then.
        const TdtpUndoGroup step(&doc);
        // The first two pages are the card's front and back. The minimum also covers a document
        // with fewer pages.
        for (int32_t i = 0; i < std::min<int32_t>(2, doc.PageCount()); ++i) {
            TdtpPage* page = doc.Pages(i);
            page->LoadPageAsNeeded();
            page->SetDocBounds(page->DocLeft(), page->DocTop(), nw, nh);
            for (const auto& owned : page->ShapeList())
                if (owned->Name() == QLatin1String("tlo") && !owned->AllowMove())
                    owned->SetDocBounds(0, 0, nw, nh);
        }
    }
    // Undo is off while the pages change; a failure on the way still turns it back on.
    std::optional<TdtpUndoOff> undoOff(std::in_place, &doc);
    FDocumentControl->SetAutoScroll(false);
    // Without a known card size the default page size stands as it is, and no bleed is added to
    // it.
    if (FGlobals.CardWidth100 > 0) {
        doc.SetDefaultPageWidth(float(FGlobals.CardWidth100 / 100 + 2 * bleed));
        doc.SetDefaultPageHeight(float(FGlobals.CardHeight100 / 100 + 2 * bleed));
    }
    const float w = doc.DefaultPageWidth(), h = doc.DefaultPageHeight();
    doc.SetPageWidth(w);
    doc.SetPageHeight(h);
    for (int32_t i = 0; i < std::min<int32_t>(2, doc.PageCount()); ++i) {
        doc.Pages(i)->SetPageWidth(w);
        doc.Pages(i)->SetPageHeight(h);
        doc.Pages(i)->SetCurbSizes(0, 0, 0, 0);
    }
    doc.SetViewStyle(vsPrintLayout);
    doc.SetDefaultMarginLeft(16);
    doc.SetDefaultMarginTop(16);
    doc.SetDefaultMarginRight(5);
    doc.SetDefaultMarginBottom(5);

    // The outlines below are removed by way of the selection. Whatever the user had selected would
    // be deleted with them if it were not cleared first.
    doc.ClearSelection();
    TdtpPage* current = doc.CurrentPage();
    for (int32_t p = 0; p < doc.PageCount(); ++p) {
        TdtpPage* page = doc.Pages(p);
        for (const auto& owned : page->ShapeList()) {
            TdtpShape* shape = owned.get();
            const QString& name = shape->Name();
            if (name == QLatin1String("obwdnow") || name == QLatin1String("obwd")) {
                // Card outlines of older documents go; the page shows the card itself.
                shape->SetAllowSelect(true);
                // Only outlines on the current page join the selection that is deleted after the
                // loop.
                if (page == current) shape->SetSelected(true);
            } else if (name == QLatin1String("tlo") && !shape->AllowMove() && current) {
                // The front and back have the same size by now, so the current page's size fits
                // the background of either.
                shape->SetDocBounds(0, 0, current->PageWidth(), current->PageHeight());
            }
        }
    }
    // Deleting waits until the loops are done, so that no shape list changes while it is being
    // walked.
    if (doc.SelectionCount() > 0) doc.DeleteSelectedShapes();

    doc.ZoomPage();
    FDocumentControl->SetAutoScroll(true);
    doc.ZoomPage();
    // Undo comes back here rather than at the end of the method; the optional is what allows
    // ending it early.
    undoOff.reset();
    doc.ClearSelection();
    // The document counts as changed even when the size came out the same. Callers that have just
    // opened or made a card therefore clear the flag afterwards, as LoadDocument and
    // acFileNewExecute do.
    doc.SetModified(true);

    // Each call also brings the project settings to the front.
    pcEdit->setCurrentWidget(tsUser);
    tcpaper->setCurrentWidget(tspaper);

    // The card's own size: the applied layout's, or the size an opened card kept.
    double docw = FGlobals.CardWidth, doch = FGlobals.CardHeight;
    if (FGlobals.CardWidth100 > 0 && FGlobals.CardHeight100 > 0) {
        docw = FGlobals.CardWidth100 / 100;
        doch = FGlobals.CardHeight100 / 100;
    }
    const double spin = spinbleed ? spinbleed->Value() : 0;
    // The spin value is already in the shown unit, so it is added after the division. A 90 mm card
    // with a factor of 1 and a bleed of 2 shows 94, the size with bleed.
    sbuswidth1->setText(
        ShortestText(RoundShown(docw / FGlobals.UnitFactor + 2 * spin, FGlobals.UnitDecimals)) +
        u' ' + FGlobals.UnitName);
    sbusheight1->setText(
        ShortestText(RoundShown(doch / FGlobals.UnitFactor + 2 * spin, FGlobals.UnitDecimals)) +
        u' ' + FGlobals.UnitName);
}

// ---- labels and miniature ------------------------------------------------------------------

TSheetMiniature* TfrmMain::SheetMiniature() const
{
    // The miniature is looked up among the box's direct children instead of being kept in a field,
    // so no pointer is left behind once it is deleted. Null when there is none.
    return sLayout1 ? sLayout1->findChild<TSheetMiniature*>(QStringLiteral("SheetMiniature"),
                                                            Qt::FindDirectChildrenOnly)
                    : nullptr;
}

void TfrmMain::RemoveSheetMiniature()
{
    // Deleting null does nothing, and a deleted widget takes itself off its parent's list of
    // children.
    delete SheetMiniature();
}

// Brings the labels and the miniature in line with the current record of dbf12. The stages go from
// least to most demanding: a record that can be read fills the labels, and only one that also
// passes the check and can be laid out gets a miniature.
void TfrmMain::DrawSheetLayout()
{
    // Removed before any check, so an early return leaves an empty box instead of an outdated
    // sheet.
    RemoveSheetMiniature();
    if (!FData || !FData->dbf12 || !FData->dbf12->Active() || FData->dbf12->IsEmpty()) return;
    TSheetFormatRow row;
    QString error;
    if (!ReadSheetFormatRow(*FData->dbf12, row, error)) return;
    const bool inch = row.UNITS == QLatin1String("in");
    // Record sizes are in millimetres whatever unit the layout is shown in: 88.9 divided by 25.4
    // gives 3.5 in.
    const double f = inch ? 25.4 : 1.0;
    FGlobals.UnitName = inch ? QStringLiteral("in") : QStringLiteral("mm");
    stentcard1->setChecked(row.LAYOUTGROU == QLatin1String("Tent Cards"));
    smanuf1->setText(row.VENDOR);
    sfmtname1->setText(row.LOCNAME);
    const double spin = spinbleed->Value();
    // The card's own size (an opened card may have kept another than the layout's).
    double docw = row.DOCW, doch = row.DOCH;
    if (FGlobals.CardWidth100 > 0 && FGlobals.CardHeight100 > 0) {
        docw = FGlobals.CardWidth100 / 100;
        doch = FGlobals.CardHeight100 / 100;
    }
    // With 88.9 mm, inches and a bleed of 0.125 in the edit this is 3.5 + 0.25, so 3.75 before
    // rounding to the shown decimals.
    sbuswidth1->setText(ShortestText(RoundShown(docw / f + 2 * spin, FGlobals.UnitDecimals)) +
                        u' ' + FGlobals.UnitName);
    sbusheight1->setText(ShortestText(RoundShown(doch / f + 2 * spin, FGlobals.UnitDecimals)) +
                         u' ' + FGlobals.UnitName);
    sLayout1->setTitle(sLayout1->toolTip() + QStringLiteral(" ( ") + row.PAPER +
                       QStringLiteral(" )"));
    // The labels are already filled, so a layout that fails the check still shows its names and
    // size.
    if (!CheckSheetFormatRow(row).isEmpty()) return;

    // The cards as the print lays them out: the same layout of the record's card with the
    // bleed, so the miniature never shows more cards than a sheet prints. A sheet that
    // cannot be laid out draws nothing.
    const double bleed = FGlobals.BleedSize;
    // This uses BleedSize and not the edit's value, because the layout is worked out in
    // millimetres.
    const TSheetLayout layout =
        ComputeSheetLayout(SheetLayoutInput(row, docw + 2 * bleed, doch + 2 * bleed, bleed));
    if (!layout.ok) return;
    // Recorded only for a sheet that could be laid out; after an early return the previous sheet
    // size stays.
    FGlobals.SheetWidth = layout.sheetWidthMm;
    FGlobals.SheetHeight = layout.sheetHeightMm;
    // The box owns the miniature as its parent, and that is where SheetMiniature finds it again.
    auto* mini = new TSheetMiniature(sLayout1);
    FillSheetMiniature(*mini, layout, layout.mapDivisor, row.CUTTYPE1 > 0, row.LANDSCAPE);
    // Placed after filling, since its own size is needed. In the box of 253 x 178, a miniature of
    // 153 x 100 goes to 50 from the left and 39 + 4 = 43 from the top.
    mini->move(Round(sLayout1->width() / 2.0 - mini->width() / 2.0),
               Round(sLayout1->height() / 2.0 - mini->height() / 2.0) + 4);
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    mini->show();
}

} // namespace plakora

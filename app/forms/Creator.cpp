/*
 * Runs a four-step wizard that turns a card template into a finished design, and gives the rules
 * for matching and carrying over card texts. Step 1 loads a template into a private document, step
 * 2 sets the card's size from the format tables, step 3 edits the bound texts and the font, and
 * the last step hands the page to the host. Card texts and edits are tied by name: a shape with
 * tag 1 named like an edit shows that edit's text. Handlers share the flag FUpdating, which keeps
 * changes made by code from being taken for the user's. FormShow must have run before the steps
 * are used, since it opens the tables and fills the lists.
 */
#include "Creator.h"

#include "app/ContactFields.h"
#include "app/DocumentFile.h"
#include "app/LangConstants.h"
#include "app/LangMessageDlg.h"
#include "app/UnitText.h"

#include "engine/effects/dtpCMYKEffect.h"
#include "engine/effects/dtpGradientEffect.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "engine/model/dtpShape.h"
#include "engine/shapes/dtpBitmapShape.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "engine/storage/sdStorage.h"
#include "engine/text/dtpPolygonText.h"
#include "engine/view/dtpDocumentControl.h"
#include "output/DataModule.h"
#include "output/ExportCMYK.h"
#include "output/SheetFormatRow.h"
#include "platform/core/FlagScope.h"
#include "platform/core/Rounding.h"
#include "platform/db/DbTable.h"
#include "platform/fonts/FontLibrary.h"
#include "platform/xml/XmlDocument.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>

#include <cmath>

namespace plakora {

namespace {

// Serves as a label, as a filter value for the VENDOR column and as the mark of a format that
// needs no paper name, so the text must match the table's.
const QString& StandardVendor()
{
    static const QString s = QStringLiteral("Standard");
    return s;
}

// Rounds first and prints the shortest form afterwards, so 88.9 mm as inches gives 3.5 and 54 mm
// gives 2.126 with three decimals.
QString Shown(double Value, int32_t Decimals)
{
    return ShortestText(RoundShown(Value, Decimals));
}

// The engine draws the Windows core fonts that wine ships ("Tahoma"); the font list offers
// them too, so that a card's own font is the one the list shows.
void OfferEngineFonts()
{
    // The static initialiser runs once in the process, so later wizards do not register the same
    // fonts again. A file that cannot be loaded is passed over.
    static const bool done = [] {
        const QDir wine(WineFontFolder());
        for (const QString& f : wine.entryList({QStringLiteral("*.ttf")}, QDir::Files))
            QFontDatabase::addApplicationFont(wine.filePath(f));
        return true;
    }();
    (void)done;
}

// Where the card shows: on the steps before the last beside the format list, on the last
// wider and further right (dialog coordinates).
constexpr int kCardLeft = 191;
// kFieldsTop is derived from this value, so moving the card down moves the edits of step 3 with
// it; the height 203 is repeated there and in AfterStep and must agree.
constexpr int kCardTop = 70;
constexpr int kFinishCardLeft = 246;
// The card's right edge and the top of the fields below it, in the page's coordinates.
constexpr int kCardRight = kCardLeft + 371 - 8;
// The card ends at 70 + 203 = 273 in the dialog; less the 36 at which the tab widget starts that
// is 237, and a gap of 8 puts the first row at 245.
constexpr int kFieldsTop = kCardTop + 203 - 36 + 8;
constexpr int kFieldPitch = 24;

// Callers cast statically to TdtpPolygonText after this test, so it must stay an exact check for
// that class or one derived from it.
bool IsOutlineText(const TdtpShape* Shape)
{
    return dynamic_cast<const TdtpPolygonText*>(Shape) != nullptr;
}

// The wizard's field numbers by edit name (the edits are numbered as the panel's).
int32_t EditNumber(const QString& Name)
{
    // Results are used as index n - 1 into the arrays of 14 edits and labels. Names outside that
    // range give 0, which callers must test before indexing.
    const int32_t n = ContactEditNumber(Name);
    return n >= 1 && n <= 14 ? n : 0;
}

} // namespace

// ---- rules -----------------------------------------------------------------------------------

QString WizardSizeText(double DocWMm, double DocHMm, const QString& Units, const QString& Vendor,
                       const QString& Paper)
{
    // Any unit other than "mm" is shown in inches: a card of 88.9 by 50.8 mm reads 3.5" x 2",
    // while 90 by 50 in "mm" reads 90mm x 50mm.
    QString text;
    if (Units == QLatin1String("mm"))
        text = Shown(DocWMm, 2) + QStringLiteral("mm x ") + Shown(DocHMm, 2) + QStringLiteral("mm");
    else
        text =
            Shown(DocWMm / 25.4, 3) + u'"' + QStringLiteral(" x ") + Shown(DocHMm / 25.4, 3) + u'"';
    // For a maker other than the standard one the paper follows in brackets, since the size alone
    // does not tell which sheet is meant.
    if (Vendor != StandardVendor()) text += QStringLiteral("  ( ") + Paper + QStringLiteral(" )");
    return text;
}

// Makes a name for a card whose file gives none, and it can then be looked up in the format list:
// 90 by 50 gives "Standard 90x50", and 85.5 by 54 with one decimal gives "Standard 85,5x54".
QString StandardFormatName(float WidthMm, float HeightMm, int32_t Decimals)
{
    QString name =
        QStringLiteral("Standard ") + Shown(WidthMm, Decimals) + u'x' + Shown(HeightMm, Decimals);
    // Both numbers are changed at once, because the fixed word and the "x" contain no point.
    return name.replace(u'.', u',');
}

// Pairs the n-th shape of a class and name on one page with the n-th of the same class and name on
// the other. With two such shapes in From and three in To, two pairs result and the third stays
// out. The pointers belong to the pages and last only as long as their shapes.
std::vector<std::pair<TdtpShape*, TdtpShape*>> MatchCardShapes(const TdtpPage& From,
                                                               const TdtpPage& To)
{
    // The line break keeps class and name apart, so that two different splits of the same letters
    // do not make one key.
    const auto key = [](const TdtpShape& s) { return s.ClassName() + u'\n' + s.Name(); };
    // The shapes of To of each class and name, in page order.
    QHash<QString, std::vector<TdtpShape*>> targets;
    for (const auto& s : To.ShapeList())
        targets[key(*s)].push_back(s.get());
    QHash<QString, size_t> seen;
    std::vector<std::pair<TdtpShape*, TdtpShape*>> pairs;
    for (const auto& s : From.ShapeList()) {
        const QString k = key(*s);
        // A name not met before starts at 0, so n is the number of earlier shapes with this key
        // and thus the position to take in the target list.
        const size_t n = seen[k]++;
        const auto it = targets.constFind(k);
        // When To has fewer shapes of this key than From, the surplus ones are left without a
        // partner.
        if (it != targets.constEnd() && n < it->size()) pairs.emplace_back(s.get(), (*it)[n]);
    }
    return pairs;
}

// The font goes to every matched outline text, but the wording only where the wizard's shape is
// bound (tag 1), so fixed texts of the main page keep their own words. The result depends on both
// pages still holding their shapes in corresponding order.
void CopyWizardTexts(const TdtpPage& Wizard, TdtpPage& Main)
{
    for (const auto& [from, to] : MatchCardShapes(Wizard, Main)) {
        auto* target = dynamic_cast<TdtpPolygonText*>(to);
        if (!target) continue;
        if (const auto* source = dynamic_cast<const TdtpPolygonText*>(from))
            target->SetFontName(source->FontName());
        if (from->Tag() == 1)
            if (const auto* text = dynamic_cast<const TdtpTextBaseShape*>(from))
                target->SetText(text->Text());
    }
}

// ---- the window --------------------------------------------------------------------------------

Tcreator::Tcreator(TCreatorHost& Host)
    : QDialog(nullptr), FHost(Host), FDoc(std::make_unique<TdtpDocument>()),
      FStorage(std::make_unique<TsdStorage>())
{
    setObjectName(QStringLiteral("creator"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::WindowTitleHint);
    setFixedSize(784, 516);
    setWindowTitle(LangConst(QStringLiteral("strDesignWizard")));

    lblCaption = new QLabel(this);
    lblCaption->setObjectName(QStringLiteral("lblCaption"));
    lblCaption->setGeometry(12, 8, 760, 24);
    lblCaption->setStyleSheet(QStringLiteral("font-weight: bold;"));
    sPageControl1 = new QTabWidget(this);
    sPageControl1->setObjectName(QStringLiteral("sPageControl1"));
    sPageControl1->setGeometry(8, 36, 768, 420);
    sPageControl1->setDocumentMode(true);
    // The pages must exist before addTab, and BuildStep4 also makes the Finish button that the
    // wizard gets further down. The tabs are in step order 1, 4, 2, 3 by widget name, so the index
    // of a step does not follow from the number in the name.
    BuildStep1();
    BuildStep4();
    BuildStep2();
    BuildStep3();
    sPageControl1->addTab(sTabSheet1, QStringLiteral("1"));
    sPageControl1->addTab(sTabSheet4, QStringLiteral("2"));
    sPageControl1->addTab(sTabSheet2, QStringLiteral("3"));
    sPageControl1->addTab(sTabSheet3, QStringLiteral("4"));

    sBitBtn1 = new QPushButton(QStringLiteral("Back"), this);
    sBitBtn1->setObjectName(QStringLiteral("sBitBtn1"));
    sBitBtn2 = new QPushButton(QStringLiteral("Next"), this);
    sBitBtn2->setObjectName(QStringLiteral("sBitBtn2"));
    sBitBtn3 = new QPushButton(QStringLiteral("Cancel"), this);
    sBitBtn3->setObjectName(QStringLiteral("sBitBtn3"));
    sBitBtn1->setGeometry(448, 472, 100, 30);
    sBitBtn2->setGeometry(556, 472, 100, 30);
    sBitBtn3->setGeometry(672, 472, 100, 30);

    // The card: read-only, in a view of its own.
    TdtpDocument& doc = *FDoc;
    // The card is a preview changed only by the wizard's own handlers, so undo, editing and
    // thumbnails are off. LoadDocument sets part of this again after reading a template.
    doc.DisableUndo();
    doc.SetMode(vmBrowse);
    doc.SetReadOnly(true);
    doc.SetStoreThumbnails(false);
    doc.SetShowMargins(false);
    doc.SetRenderDPI(300);
    doc.SetColor(0x606060);
    doc.SetPageCount(2);
    doc.SetCurrentPageIndex(0);
    // The view is a child of the dialog and not of a tab, so one card serves several steps;
    // AfterStep moves it and raises it above the tabs.
    dtpDocument1 = new TdtpDocumentControl(FDoc.get(), this);
    dtpDocument1->setObjectName(QStringLiteral("dtpDocument1"));
    dtpDocument1->setEnabled(false);
    dtpDocument1->hide();
    doc.OnPaintForeground = [this](TdtpDocument*, TBitmap32& Bitmap, const TDeviceContext& Ctx,
                                   const TRect&) {
        // Only the screen gets the grey band; painting for another device leaves the page as it
        // is.
        if (Ctx.DeviceType != dtScreen) return;
        QImage view = Bitmap.ImageView();
        QPainter p(&view);
        PaintForeground(p);
    };
    // Takes the maker and paper names from the document's extra data. A document without that node
    // empties both labels, which LoadDocument reads as a sign to fill in standard names.
    doc.OnLoadAdditionalInfo = [this](TdtpDocument*, TXmlNode* Node) {
        svendor->setText(Node ? Node->ReadString("PaperVendor") : QString());
        spaper->setText(Node ? Node->ReadString("PaperModel") : QString());
    };

    FWizard = new TWizard(this);
    FWizard->setObjectName(QStringLiteral("Wizard1"));
    FWizard->SetDefImages(false);
    FWizard->SetPrior(sBitBtn1);
    FWizard->SetNext(sBitBtn2);
    FWizard->SetFinish(sBitBtn8);
    FWizard->SetFirstIndex(0);
    FWizard->SetLastIndex(3);
    FWizard->SetDesigner(false);
    FWizard->SetPageCtrl(sPageControl1);
    // Both directions end in AfterStep, so the card's place and the step caption are settled in
    // one spot, while going forward must first pass BeforeNext.
    FWizard->BeforeNext = [this](int32_t Page, bool& CanJump) { BeforeNext(Page, CanJump); };
    FWizard->AfterNext = [this](int32_t Page) { AfterStep(Page); };
    FWizard->AfterPrior = [this](int32_t Page) { AfterStep(Page); };
    FWizard->OnFinishClick = [this] { sBitBtn7Click(); };

    connect(sBitBtn3, &QPushButton::clicked, this, [this] { sBitBtn3Click(); });
    // The fields are laid out anew whenever this tab comes up, because a template loaded in
    // between may bind other fields.
    connect(sPageControl1, &QTabWidget::currentChanged, this, [this](int i) {
        if (sPageControl1->widget(i) == sTabSheet2) sTabSheet2Show();
    });
}

// The callbacks hold this dialog and are cut first. The view is deleted by hand because FDoc, a
// member, goes before the base class deletes child widgets, and the view would then outlive the
// document it points to.
Tcreator::~Tcreator()
{
    FDoc->OnPaintForeground = nullptr;
    FDoc->OnLoadAdditionalInfo = nullptr;
    delete dtpDocument1;
}

void Tcreator::BuildStep1()
{
    sTabSheet1 = new QWidget();
    sTabSheet1->setObjectName(QStringLiteral("sTabSheet1"));
    auto* l = new QVBoxLayout(sTabSheet1);
    l->addStretch(1);
    const auto big = [this](const char* Name, QStyle::StandardPixmap Glyph) {
        auto* b = new QPushButton(sTabSheet1);
        b->setObjectName(QLatin1String(Name));
        b->setIcon(style()->standardIcon(Glyph));
        b->setIconSize(QSize(32, 32));
        b->setFixedSize(360, 64);
        b->setStyleSheet(QStringLiteral("font-size: 11pt;"));
        return b;
    };
    sBitBtn4 = big("sBitBtn4", QStyle::SP_DialogOpenButton);
    sBitBtn5 = big("sBitBtn5", QStyle::SP_FileIcon);
    sBitBtn4->setToolTip(QStringLiteral("A card to start from, chosen among the templates"));
    sBitBtn5->setToolTip(QStringLiteral("A blank design with places for your texts"));
    // The notes say what the buttons' tips say; named, as the language files know them.
    const auto note = [this](const QString& Text, const char* Name) {
        // The text is taken from the button's tip, and FormShow copies it again, so a translated
        // tip also changes the note. Disabling the label only greys it.
        auto* n = new QLabel(Text, sTabSheet1);
        n->setObjectName(QString::fromLatin1(Name));
        n->setAlignment(Qt::AlignHCenter);
        n->setEnabled(false);
        return n;
    };
    l->addWidget(sBitBtn4, 0, Qt::AlignHCenter);
    FNote4 = note(sBitBtn4->toolTip(), "lbNote4");
    l->addWidget(FNote4);
    l->addSpacing(16);
    l->addWidget(sBitBtn5, 0, Qt::AlignHCenter);
    FNote5 = note(sBitBtn5->toolTip(), "lbNote5");
    l->addWidget(FNote5);
    l->addStretch(1);
    connect(sBitBtn4, &QPushButton::clicked, this, [this] { sBitBtn4Click(); });
    connect(sBitBtn5, &QPushButton::clicked, this, [this] { sBitBtn5Click(); });
}

void Tcreator::BuildStep2()
{
    sTabSheet4 = new QWidget();
    sTabSheet4->setObjectName(QStringLiteral("sTabSheet4"));
    const auto label = [this](const char* Name, const QString& Text) {
        auto* l = new QLabel(Text, sTabSheet4);
        l->setObjectName(QLatin1String(Name));
        // Maker and paper names come from templates and tables, so they are shown as they stand
        // and not read as rich text.
        l->setTextFormat(Qt::PlainText);
        return l;
    };
    sLabel15 = label("sLabel15", QStringLiteral("Producer"));
    sLabel15->setGeometry(8, 8, 170, 20);
    cbbDefaultPageSize = new QComboBox(sTabSheet4);
    cbbDefaultPageSize->setObjectName(QStringLiteral("cbbDefaultPageSize"));
    cbbDefaultPageSize->setGeometry(8, 30, 170, 26);
    sdblselect = new QListWidget(sTabSheet4);
    sdblselect->setObjectName(QStringLiteral("sdblselect"));
    sdblselect->setGeometry(8, 62, 170, 340);
    // Wheel events over the list go to eventFilter of this dialog.
    sdblselect->installEventFilter(this);
    svendor = label("svendor", QString());
    svendor->setGeometry(190, 240, 400, 20);
    spaper = label("spaper", QString());
    spaper->setGeometry(190, 262, 400, 20);
    Label7 = label("Label7", QStringLiteral("Current size :"));
    Label7->setGeometry(190, 290, 110, 20);
    edDefaultPageWidth = label("edDefaultPageWidth", QString());
    edDefaultPageWidth->setGeometry(300, 290, 400, 20);
    // While FUpdating is set the signal is ignored; SelectVendor sets the index under it and calls
    // the handler itself afterwards.
    connect(cbbDefaultPageSize, &QComboBox::currentIndexChanged, this, [this] {
        if (!FUpdating) cbbDefaultPageSizeChange();
    });
    connect(sdblselect, &QListWidget::currentRowChanged, this, [this] {
        if (!FUpdating) sdblselectClick();
    });
}

void Tcreator::BuildStep3()
{
    sTabSheet2 = new QWidget();
    sTabSheet2->setObjectName(QStringLiteral("sTabSheet2"));
    // The card shows at the top from the left edge of the format list on; the fields lie
    // below it as the contact panel orders them, the company's on the left and the person's on
    // the right; the font and the contact data lie beside the card.
    for (const TContactField& f : ContactFields()) {
        // Contact fields without an edit numbered 1 to 14 get no widgets here. The reverse must
        // hold as well: PlaceField and FormShow use all 14 pointers without a test, so each number
        // needs a contact field.
        const int32_t n = EditNumber(f.EditName);
        if (n == 0) continue;
        auto* caption = new QLabel(f.Caption, sTabSheet2);
        caption->setObjectName(QStringLiteral("sLabel%1").arg(n));
        auto* edit = new QLineEdit(sTabSheet2);
        edit->setObjectName(f.EditName);
        FEdits[size_t(n - 1)] = edit;
        FLabels[size_t(n - 1)] = caption;
        // Listens to textChanged rather than textEdited, so texts set by code, from a template or
        // a contact, reach the card in the same way as typing.
        connect(edit, &QLineEdit::textChanged, this, [this, edit] { sDBEdit1Change(edit); });
    }
    // Row 0 is only a starting place; sTabSheet2Show gives the rows once it is known which fields
    // the card binds.
    for (int32_t n = 1; n <= 14; ++n)
        PlaceField(n, 0);
    sLabel17 = new QLabel(QStringLiteral("Font"), sTabSheet2);
    sLabel17->setObjectName(QStringLiteral("sLabel17"));
    sLabel17->setGeometry(8, 34, 170, 22);
    OfferEngineFonts();
    cbbFontName = new QFontComboBox(sTabSheet2);
    cbbFontName->setObjectName(QStringLiteral("cbbFontName"));
    cbbFontName->setGeometry(8, 58, 170, 26);
    datafromtable = new QPushButton(QStringLiteral("Data from table"), sTabSheet2);
    datafromtable->setObjectName(QStringLiteral("datafromtable"));
    datafromtable->setCheckable(true);
    datafromtable->setGeometry(8, 96, 170, 28);
    sPanel1 = new QWidget(sTabSheet2);
    sPanel1->setObjectName(QStringLiteral("sPanel1"));
    // With the card's right edge at 554 in page coordinates, the panel starts at 560 and is 768 -
    // 554 - 12 = 202 wide, as high as the card beside it.
    sPanel1->setGeometry(kCardRight + 6, 34, 768 - kCardRight - 12, 203);
    auto* pl = new QVBoxLayout(sPanel1);
    pl->setContentsMargins(0, 0, 0, 0);
    DBGrid1 = new QTableWidget(sPanel1);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->verticalHeader()->hide();
    pl->addWidget(DBGrid1);
    sPanel1->hide();
    connect(cbbFontName, &QFontComboBox::currentFontChanged, this, [this] {
        if (!FUpdating) cbbFontNameChange();
    });
    connect(datafromtable, &QPushButton::clicked, this, [this] { datafromtableClick(); });
    // A click on the row that is already current does not change the current cell, so clicks are
    // handled apart from moves by keyboard. A click that does both fills the edits twice, and the
    // second time no text changes.
    connect(DBGrid1, &QTableWidget::cellClicked, this, [this](int r, int) { DBGrid1CellClick(r); });
    connect(DBGrid1, &QTableWidget::currentCellChanged, this, [this](int r, int, int, int) {
        if (datafromtable->isChecked()) DBGrid1CellClick(r);
    });
}

// Places one label and edit in the company's or the person's column. Each column can hold seven
// fields; row 6 lies at 245 + 6 * 24 = 389 and ends at 411, inside the tab widget's height of 420.
void Tcreator::PlaceField(int32_t N, int32_t Row)
{
    if (N < 1 || N > 14) return;
    // The same test stands in sTabSheet2Show, which counts the rows of the two blocks. Both must
    // change together, or fields of one block would be placed on top of each other.
    const bool person = (N >= 6 && N <= 10) || N == 13 || N == 14;
    const int x = person ? 390 : 8;
    const int y = kFieldsTop + Row * kFieldPitch;
    FLabels[size_t(N - 1)]->setGeometry(x, y + 2, 100, 22);
    FEdits[size_t(N - 1)]->setGeometry(x + 102, y, person ? 266 : 270, 22);
}

// Makes the last page, whose only widget is the Finish button. In page coordinates it starts at
// 246 + 235 - 8 - 75 = 398, so its middle lies at 473, which is 481 in the dialog and the middle
// of the card of 470 at 246.
void Tcreator::BuildStep4()
{
    sTabSheet3 = new QWidget();
    sTabSheet3->setObjectName(QStringLiteral("sTabSheet3"));
    sBitBtn8 = new QPushButton(QStringLiteral("Finish"), sTabSheet3);
    sBitBtn8->setObjectName(QStringLiteral("sBitBtn8"));
    sBitBtn8->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
    // Under the middle of the card of the last step.
    sBitBtn8->setGeometry(kFinishCardLeft + 235 - 8 - 75, 340, 150, 36);
}

// ---- showing and closing ---------------------------------------------------------------------

void Tcreator::Execute()
{
    exec();
}

void Tcreator::showEvent(QShowEvent* e)
{
    // The base class goes first. The dialog has no parent widget, so it is tied to the main window
    // through the window handles, and only when both exist.
    QDialog::showEvent(e);
    if (QWidget* main = FHost.CreatorMainWindow(); main && windowHandle() && main->windowHandle())
        windowHandle()->setTransientParent(main->windowHandle());
    FormShow();
}

void Tcreator::hideEvent(QHideEvent* e)
{
    // Every way of closing passes here, so the main window that FormShow disabled is enabled again
    // after Finish as well as after Cancel.
    QDialog::hideEvent(e);
    FHost.CreatorEnableMain(true);
}

void Tcreator::OpenTables()
{
    Tdatamod* data = FHost.CreatorData();
    // Tables already open on the same data module are kept. A changed module, or an earlier
    // attempt that left FNames empty, leads to a new start.
    if (data == FData && FNames) return;
    FData = data;
    FNames.reset();
    FFormats.reset();
    if (!FData || !FData->dbase1.Connected()) return;
    try {
        FNames = std::make_unique<TDbTable>(FData->dbase1, QStringLiteral("dataname"));
        FNames->SetOrderField(QStringLiteral("LOCNAME"));
        FNames->Open();
        FFormats = std::make_unique<TDbTable>(FData->dbase1, QStringLiteral("data2"));
        FFormats->Open();
    } catch (const std::exception& e) {
        // Both tables are dropped even if only the second failed, so the handlers find either a
        // pair of open tables or none; without them the lists stay empty and the card keeps its
        // size.
        FNames.reset();
        FFormats.reset();
        LangMessageDlg(QString::fromUtf8(e.what()), mtError, TMsgDlgButtons{mbOK},
                       MessageLanguage(), 0);
    }
}

void Tcreator::FormShow()
{
    // The tables must be open before the makers are listed, and the list must be filled before
    // SelectVendor searches it. The two selections also apply the format to the card kept from the
    // last use.
    FHost.CreatorEnableMain(false);
    OpenTables();
    {
        TFlagScope updating(FUpdating);
        cbbDefaultPageSize->clear();
        if (FData) cbbDefaultPageSize->addItems(FData->VendorNames());
    }
    // The host's choice is only a default: names left by a template or an earlier use have
    // precedence.
    if (svendor->text().isEmpty()) svendor->setText(FHost.CreatorVendor());
    if (spaper->text().isEmpty()) spaper->setText(FHost.CreatorPaperModel());
    SelectVendor(svendor->text());
    SelectFormat(spaper->text());
    // Every showing starts on step 1; the template of the last use stays.
    while (FWizard->CurrIndex() > 0)
        FWizard->PriorStep();
    // AfterStep hides the card on step 1, but it does not run when the wizard already stood there.
    dtpDocument1->hide();

    sBitBtn1->setText(QStringLiteral("Back"));
    sBitBtn2->setText(QStringLiteral("Next"));
    sBitBtn3->setText(QStringLiteral("Cancel"));
    for (const auto& [button, name, fallback] :
         {std::tuple{sBitBtn1, "strBtnBack", "Back"}, std::tuple{sBitBtn2, "strBtnNext", "Next"},
          std::tuple{sBitBtn3, "strBtnCancel", "Cancel"},
          std::tuple{sBitBtn8, "strExecute", "Finish"}}) {
        // A language without this entry gives an empty text, and the English word is used instead.
        const QString t = LangConst(QString::fromLatin1(name));
        button->setText(t.isEmpty() ? QString::fromLatin1(fallback) : t);
    }
    sBitBtn4->setText(FHost.CreatorCaption(QStringLiteral("acFileOpen")));
    sBitBtn5->setText(FHost.CreatorCaption(QStringLiteral("acFileNew")));
    // The notes under the buttons repeat their hints, in the language in use.
    FNote4->setText(sBitBtn4->toolTip());
    FNote5->setText(sBitBtn5->toolTip());
    // The fields' labels are the main window's, in the language in use.
    for (int32_t n = 1; n <= 14; ++n) {
        // The host is asked by the edit's object name; without an answer the caption given at
        // building stays.
        const QString label = FHost.CreatorFieldLabel(FEdits[size_t(n - 1)]->objectName());
        if (!label.isEmpty()) FLabels[size_t(n - 1)]->setText(label);
    }
    const QString title = LangConst(QStringLiteral("strDesignWizard"));
    setWindowTitle(title.isEmpty() ? QStringLiteral("Design wizard") : title);
    StepText();
}

void Tcreator::StepText()
{
    // The wizard counts from 0, so index 1 with last index 3 reads "Step 2 of 4".
    QString format = LangConst(QStringLiteral("strStepDisplay"));
    if (format.isEmpty()) format = QStringLiteral("Step %d of %d");
    lblCaption->setText(
        FormatLangText(format + QStringLiteral("  "), {QString::number(FWizard->CurrIndex() + 1),
                                                       QString::number(FWizard->LastIndex() + 1)}));
}

void Tcreator::sBitBtn3Click()
{
    close();
}

// ---- step 1 ----------------------------------------------------------------------------------

void Tcreator::ChooseTemplate(const QString& Mode, bool ClearPages)
{
    // When the choice is cancelled the next step is still asked for: BeforeNext lets it pass if a
    // template was loaded before, and otherwise shows its message.
    const QString path = FHost.CreatorChooseTemplate(Mode);
    repaint();
    if (!path.isEmpty() && QFileInfo(path).isFile()) {
        if (ClearPages)
            for (int32_t i = 0; i < FDoc->PageCount(); ++i)
                FDoc->Pages(i)->Clear();
        LoadDocument(path);
    }
    FWizard->NextStep();
}

void Tcreator::sBitBtn4Click()
{
    ChooseTemplate(QStringLiteral("creator"), true);
}

void Tcreator::sBitBtn5Click()
{
    ChooseTemplate(QStringLiteral("creatornew"), false);
}

void Tcreator::BeforeNext(int32_t, bool& CanJump)
{
    // FPath is set only after a template was read without an exception, so an empty path means
    // there is no card to work on.
    CanJump = !FPath.isEmpty();
    if (!CanJump)
        LangMessageDlg(FHost.CreatorCaption(QStringLiteral("acFileOpen")), mtInformation,
                       TMsgDlgButtons{mbOK}, MessageLanguage(), 0);
}

// Reads a template and brings the labels, format, proof settings and edits into line with it. The
// format is chosen before the shapes are prepared, because it sets the page size to which the
// background is fitted.
void Tcreator::LoadDocument(const QString& Path)
{
    dtpDocument1->hide();
    // Reading may already have changed both labels through OnLoadAdditionalInfo when it fails, so
    // their texts are kept here to be put back.
    const QString vendorBefore = svendor->text(), paperBefore = spaper->text();
    try {
        const TdtpUndoOff undoOff(FDoc.get());
        ReadDocumentFile(*FDoc, *FStorage, Path);
    } catch (const std::exception& e) {
        // The card as it was stays, and so does the step.
        svendor->setText(vendorBefore);
        spaper->setText(paperBefore);
        LangMessageDlg(DocumentOpenFailureText(Path, e), mtError, TMsgDlgButtons{mbOK},
                       MessageLanguage(), 0);
        return;
    }
    FPath = Path;
    // The document is kept at two pages or more, as the constructor set it up; the steps work on
    // page 0.
    while (FDoc->PageCount() < 2)
        FDoc->PageAdd(nullptr);
    FDoc->SetCurrentPageIndex(0);
    FDoc->SetMode(vmBrowse);
    FDoc->SetReadOnly(true);
    FDoc->SetShowMargins(false);
    // Empty labels mean that the file named no format. They must be filled before the selections
    // below, which search by these texts.
    if (svendor->text().isEmpty()) svendor->setText(StandardVendor());
    if (spaper->text().isEmpty()) {
        const TdtpPage* page = FDoc->CurrentPage();
        spaper->setText(StandardFormatName(page ? page->PageWidth() : 90,
                                           page ? page->PageHeight() : 50,
                                           FHost.CreatorUnitDecimals()));
    }
    SelectVendor(svendor->text());
    SelectFormat(spaper->text());
    FDoc->SetViewStyle(vsPrintLayout);
    FDoc->ZoomPage();
    FDoc->DisableUndo();
    tocmykClick2();
    // The bound texts fill the edits (their change handlers write the same texts back).
    if (TdtpPage* page = FDoc->CurrentPage())
        for (const auto& s : page->ShapeList())
            if (s->Tag() == 1 && IsOutlineText(s.get()))
                if (const int32_t n = EditNumber(s->Name()))
                    FEdits[size_t(n - 1)]->setText(static_cast<TdtpPolygonText*>(s.get())->Text());
    // Comes after the edits are filled and ends by deleting the outlines, so no pointer to a shape
    // may be kept across this call.
    PrepareShapes();
    dtpDocument1->show();
    dtpDocument1->raise();
}

// Fits the background to the page and leaves the outline shapes selected. It does not delete them,
// since that would change the list being walked; the caller must follow with DeleteSelectedShapes.
void Tcreator::FitBackgroundAndOutlines()
{
    TdtpPage* page = FDoc->CurrentPage();
    if (!page) return;
    // Whatever was selected before would otherwise be deleted by the caller along with the
    // outlines.
    FDoc->ClearSelection();
    for (const auto& owned : page->ShapeList()) {
        TdtpShape* s = owned.get();
        if (s->Name() == QLatin1String("tlo")) {
            // A picture background overhangs the card a little, so no white line shows.
            const float over = dynamic_cast<TdtpBitmapShape*>(s) ? 0.2f : 0.0f;
            // For a card of 90 by 50 mm a picture becomes 90.2 by 50.2 mm, while another kind of
            // shape gets exactly the page's size.
            s->SetDocBounds(0, 0, page->PageWidth() + over, page->PageHeight() + over);
        } else if (s->Name() == QLatin1String("obwd") || s->Name() == QLatin1String("obwdnow")) {
            // Selecting is allowed first, since a template may hold the outline as not selectable.
            s->SetAllowSelect(true);
            s->SetSelected(true);
        }
    }
}

// Gives each shape a handle edge colour from its own outline or fill and shows the card's font in
// the list. With texts in several fonts, the last outline text in page order decides what the list
// shows.
void Tcreator::PrepareShapes()
{
    TdtpPage* page = FDoc->CurrentPage();
    if (!page) return;
    FitBackgroundAndOutlines();
    QString font;
    for (const auto& owned : page->ShapeList()) {
        TdtpShape* s = owned.get();
        uint32_t edge = page->PageColor();
        if (const auto* text = dynamic_cast<const TdtpTextBaseShape*>(s))
            edge = text->FontUseOutline() ? text->FontOutlineColor() : text->FontColor();
        else if (const auto* polygon = dynamic_cast<const TdtpPolygonShape*>(s))
            edge = polygon->UseOutline() ? polygon->OutlineColor() : polygon->FillColor();
        // A gradient has no single colour to take, so the page's colour replaces the one found
        // above.
        if (const auto* effects = dynamic_cast<const TdtpEffectShape*>(s);
            effects && effects->HasEffect(TdtpGradientEffect::StaticClass()))
            edge = page->PageColor();
        s->SetBHandleEdgeColor(edge);
        if (const auto* text = dynamic_cast<const TdtpPolygonText*>(s)) font = text->FontName();
    }
    if (!font.isEmpty()) {
        // Without the flag, showing the font would call cbbFontNameChange and set it on all
        // outline texts of the card.
        TFlagScope updating(FUpdating);
        cbbFontName->setCurrentFont(QFont(font));
    }
    // Only the card's content stays: the outlines go.
    FDoc->DeleteSelectedShapes();
    FDoc->ClearSelection();
}

// ---- step 2 ----------------------------------------------------------------------------------

void Tcreator::SelectVendor(const QString& Vendor)
{
    {
        // The handler is called by hand below, because the signal does not come when the index
        // stays the same, and the list must be refilled even then.
        TFlagScope updating(FUpdating);
        // An unknown maker gives index -1, which leaves the box without a choice and its text
        // empty.
        cbbDefaultPageSize->setCurrentIndex(cbbDefaultPageSize->findText(Vendor));
    }
    cbbDefaultPageSizeChange();
}

// Selects the format in the list if it is there. The name also goes into spaper before the handler
// runs, because sdblselectClick falls back on that label when no row is selected.
void Tcreator::SelectFormat(const QString& Name)
{
    {
        TFlagScope updating(FUpdating);
        const QList<QListWidgetItem*> found = sdblselect->findItems(Name, Qt::MatchExactly);
        sdblselect->setCurrentItem(found.isEmpty() ? nullptr : found.first());
    }
    spaper->setText(Name);
    sdblselectClick();
}

void Tcreator::cbbDefaultPageSizeChange()
{
    // Clearing the list can change its current row, which must not set a format. So a new maker
    // only refills the list, and the card keeps its size until a format is picked.
    TFlagScope updating(FUpdating);
    sdblselect->clear();
    if (!FNames) return;
    // The filter is switched off while it is replaced and on again before the walk.
    FNames->SetFiltered(false);
    FNames->SetFilter(
        TDbFilter().Equals(QStringLiteral("VENDOR"), cbbDefaultPageSize->currentText()));
    FNames->SetFiltered(true);
    for (FNames->First(); !FNames->Eof(); FNames->Next())
        sdblselect->addItem(FNames->FieldByName(QStringLiteral("LOCNAME")).toString());
}

// Looks up the format by name and puts its size on the card. An unknown name ends at the standard
// maker's "Standard 90x50", and the labels then show that format instead of the name asked for.
void Tcreator::sdblselectClick()
{
    QString key = sdblselect->currentItem() ? sdblselect->currentItem()->text() : spaper->text();
    if (key.isEmpty()) key = QStringLiteral("Standard 90x50");
    TSheetFormatRow row;
    bool found = false;
    if (FFormats) {
        const auto look = [&](const TDbFilter& Filter) {
            // Answers with the first row that can be read and passes the check; faulty rows are
            // skipped. The row variable holds a usable format only when this returns true.
            FFormats->SetFiltered(false);
            FFormats->SetFilter(Filter);
            FFormats->SetFiltered(true);
            QString error;
            for (FFormats->First(); !FFormats->Eof(); FFormats->Next())
                if (ReadSheetFormatRow(*FFormats, row, error) && CheckSheetFormatRow(row).isEmpty())
                    return true;
            return false;
        };
        // The chosen maker's format of that name, else any maker's.
        const QString vendor = cbbDefaultPageSize->currentText();
        found = (!vendor.isEmpty() && look(TDbFilter()
                                               .Equals(QStringLiteral("VENDOR"), vendor)
                                               .Equals(QStringLiteral("LOCNAME"), key))) ||
                look(TDbFilter().Equals(QStringLiteral("LOCNAME"), key)) ||
                look(TDbFilter()
                         .Equals(QStringLiteral("VENDOR"), StandardVendor())
                         .Equals(QStringLiteral("LOCNAME"), QStringLiteral("Standard 90x50")));
    }
    if (!found) {
        // Not even the standard format was found, so no size is shown, while the labels and the
        // pages stay unchanged.
        edDefaultPageWidth->clear();
        return;
    }
    svendor->setText(row.VENDOR);
    spaper->setText(row.LOCNAME);
    // All pages get the size, and the document's defaults follow, so that pages added later match.
    for (int32_t i = 0; i < FDoc->PageCount(); ++i) {
        FDoc->Pages(i)->SetPageWidth(float(row.DOCW));
        FDoc->Pages(i)->SetPageHeight(float(row.DOCH));
    }
    FDoc->SetDefaultPageWidth(float(row.DOCW));
    FDoc->SetDefaultPageHeight(float(row.DOCH));
    edDefaultPageWidth->setText(
        WizardSizeText(row.DOCW, row.DOCH, row.UNITS, row.VENDOR, row.PAPER));
    // The background has to follow the new page size; the outlines this call selects are deleted
    // right after it.
    FitBackgroundAndOutlines();
    FDoc->DeleteSelectedShapes();
    FDoc->ClearSelection();
    FDoc->ZoomPage();
}

// ---- step 3 ----------------------------------------------------------------------------------

void Tcreator::sTabSheet2Show()
{
    const bool contacts = FData && FData->dbf1 && FData->dbf1->Active() && !FData->dbf1->IsEmpty();
    datafromtable->setEnabled(contacts);
    // All fields are hidden first, so those of a template loaded earlier do not remain in view.
    for (size_t i = 0; i < FEdits.size(); ++i) {
        FEdits[i]->hide();
        FLabels[i]->hide();
    }
    std::array<bool, 14> shown{};
    if (TdtpPage* page = FDoc->CurrentPage())
        for (const auto& s : page->ShapeList())
            if (s->Tag() == 1)
                if (const int32_t n = EditNumber(s->Name())) shown[size_t(n - 1)] = true;
    // The fields the card binds, one under the other in the panel's order, in their block.
    int32_t companyRow = 0, personRow = 0;
    for (const TContactField& f : ContactFields()) {
        const int32_t n = EditNumber(f.EditName);
        if (n == 0 || !shown[size_t(n - 1)]) continue;
        const bool person = (n >= 6 && n <= 10) || n == 13 || n == 14;
        // The counters grow only for fields that are shown, which leaves no gaps: a card binding
        // 1, 6 and 7 has 1 and 6 at 245 and 7 at 269.
        PlaceField(n, person ? personRow++ : companyRow++);
        FEdits[size_t(n - 1)]->show();
        FLabels[size_t(n - 1)]->show();
    }
}

// Writes the edit's text into all bound outline texts of that name, so a field that appears twice
// on the card stays the same in both places.
void Tcreator::sDBEdit1Change(QLineEdit* Edit)
{
    TdtpPage* page = FDoc->CurrentPage();
    if (!page || !Edit) return;
    for (const auto& s : page->ShapeList())
        if (s->Tag() == 1 && s->Name() == Edit->objectName() && IsOutlineText(s.get()))
            static_cast<TdtpPolygonText*>(s.get())->SetText(Edit->text());
}

// The chosen family goes to all outline texts of the page, bound or not.
void Tcreator::cbbFontNameChange()
{
    TdtpPage* page = FDoc->CurrentPage();
    if (!page) return;
    const QString family = cbbFontName->currentFont().family();
    for (const auto& s : page->ShapeList())
        if (auto* text = dynamic_cast<TdtpPolygonText*>(s.get())) text->SetFontName(family);
}

// Rebuilds the grid from the main contact table. Clearing also removes the headers, so they are
// set anew each time.
void Tcreator::FillContactGrid()
{
    DBGrid1->clear();
    DBGrid1->setRowCount(0);
    if (!FData || !FData->dbf1 || !FData->dbf1->Active()) return;
    TDbTable& t = *FData->dbf1;
    const QStringList shown = {QStringLiteral("COMPANY"), QStringLiteral("NAME"),
                               QStringLiteral("POSI")};
    // Titled as the main window's labels of those fields.
    QStringList titles;
    for (const char* edit : {"sDBEdit1", "sDBEdit6", "sDBEdit7"}) {
        const QString label = FHost.CreatorFieldLabel(QString::fromLatin1(edit));
        // The size of titles is the index of the column being named, so the edits in the loop must
        // stay in the order of the fields in shown.
        titles << (label.isEmpty() ? shown[titles.size()] : label);
    }
    DBGrid1->setColumnCount(int(shown.size()));
    DBGrid1->setHorizontalHeaderLabels(titles);
    DBGrid1->setColumnWidth(0, 200);
    DBGrid1->setColumnWidth(1, 200);
    DBGrid1->setColumnWidth(2, 155);
    // The table is shared with the main window, and the walk moves its current record, so the
    // record is remembered here and found again at the end.
    const int64_t keep = t.RowId();
    int r = 0;
    for (t.First(); !t.Eof(); t.Next(), ++r) {
        DBGrid1->insertRow(r);
        for (int c = 0; c < shown.size(); ++c)
            DBGrid1->setItem(r, c, new QTableWidgetItem(t.FieldByName(shown[c]).toString()));
        // The first cell of a row carries the record's id, so a click finds the record itself and
        // does not depend on the row's position.
        DBGrid1->item(r, 0)->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(t.RowId()));
    }
    if (keep) t.Locate(keep);
}

void Tcreator::datafromtableClick()
{
    sPanel1->setVisible(datafromtable->isChecked());
    // The grid is filled at each switching on, so contacts changed since then are seen.
    if (datafromtable->isChecked()) FillContactGrid();
}

// Moves the contact table to the clicked record and copies its values to the card by way of the
// edits. Row is -1 when the grid loses its current cell, as it can while being cleared.
void Tcreator::DBGrid1CellClick(int32_t Row)
{
    if (!datafromtable->isChecked() || !FData || !FData->dbf1 || Row < 0) return;
    const QTableWidgetItem* item = DBGrid1->item(Row, 0);
    TDbTable& t = *FData->dbf1;
    // A record deleted since the grid was filled is not found, and the card then keeps its texts.
    if (!item || !t.Locate(item->data(Qt::UserRole).toLongLong())) return;
    TdtpPage* page = FDoc->CurrentPage();
    if (!page) return;
    // The contact's values go into the edits of the fields the card binds; the edits' change
    // handlers then put them on the card.
    for (const auto& s : page->ShapeList()) {
        if (s->Tag() != 1) continue;
        const int32_t n = EditNumber(s->Name());
        const TContactField* f = ContactFieldOfEdit(s->Name());
        if (n == 0 || !f) continue;
        FEdits[size_t(n - 1)]->setText(t.FieldByName(f->Field).toString());
    }
}

// ---- steps and finish ------------------------------------------------------------------------

void Tcreator::AfterStep(int32_t PageIndex)
{
    // The card must have its new place before ZoomPage, which fits the page to the view's size.
    dtpDocument1->setVisible(PageIndex != 0);
    if (PageIndex == 3)
        dtpDocument1->setGeometry(kFinishCardLeft, 90, 470, 260);
    else
        dtpDocument1->setGeometry(kCardLeft, kCardTop, 371, 203);
    dtpDocument1->raise();
    FDoc->ZoomPage();
    StepText();
}

// Collects the result before closing, and closes before handing it on, so hideEvent has enabled
// the main window by the time the host takes the card. Page still belongs to FDoc; the host gets a
// pointer, not a page of its own.
void Tcreator::sBitBtn7Click()
{
    TCreatorCard card;
    card.Path = FPath;
    card.Vendor = svendor->text();
    card.PaperModel = spaper->text();
    card.Page = FDoc->CurrentPage();
    close();
    FHost.CreatorFinish(card);
    FHost.CreatorDisconnectContacts();
}

// Applies the host's proof settings to the colour effects the shapes already have; no effect is
// added. When the host has no settings to give, the effects remain as the template had them.
void Tcreator::tocmykClick2()
{
    TCmykProofChoice choice;
    bool on = false;
    TdtpPage* page = FDoc->CurrentPage();
    if (!page || !FHost.CreatorProofing(choice, on)) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString intent = QString::number(choice.Intent);
    for (const auto& owned : page->ShapeList()) {
        auto* shape = dynamic_cast<TdtpEffectShape*>(owned.get());
        // The outline "obwdnow" is left out of proofing.
        if (!shape || shape->Name() == QLatin1String("obwdnow")) continue;
        for (int32_t k = 0; k < shape->EffectCount(); ++k)
            if (auto* e = dynamic_cast<TdtpCMYKEffect*>(shape->Effects(k))) {
                e->SetProof(intent, choice.RgbProfile, choice.CmykProfile,
                            choice.BlackPointCompensation);
                e->SetEnabled(on);
            }
    }
    QApplication::restoreOverrideCursor();
}

void Tcreator::PaintForeground(QPainter& Canvas)
{
    const TdtpPage* page = FDoc->CurrentPage();
    // Written as a negation so that a width that is not a number is refused too; the scale below
    // divides by it.
    if (!page || !(page->PageWidth() > 0)) return;
    const QRect r(QPoint(page->CanvasLeft(), page->CanvasTop()),
                  QPoint(page->CanvasRight(), page->CanvasBottom()));
    // A grey band of 50 mm around the card covers everything outside it.
    const double pxPerMm = r.width() / double(page->PageWidth());
    // A card of 90 mm drawn 270 pixels wide has 3 pixels per mm, so the pen is 150 pixels. The
    // frame is moved out by half of that, 75, which puts the inner edge of the stroke on the
    // card's edge.
    const double pen = 50 * pxPerMm;
    Canvas.setPen(QPen(QColor(0x80, 0x80, 0x80), pen, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    Canvas.setBrush(Qt::NoBrush);
    Canvas.drawRect(QRectF(r).adjusted(-pen / 2, -pen / 2, pen / 2, pen / 2));
}

// Sees the events of the format list before the list does. Changing the row fires
// currentRowChanged, so the new format is applied to the card at once.
bool Tcreator::eventFilter(QObject* Watched, QEvent* e)
{
    // The wheel over the format list steps through the formats as the arrow keys do.
    if (Watched == sdblselect && e->type() == QEvent::Wheel) {
        const int dy = static_cast<QWheelEvent*>(e)->angleDelta().y();
        // With nothing selected the row is -1, so a turn downwards selects the first format; a
        // step past either end is ignored.
        const int row = sdblselect->currentRow() + (dy <= 0 ? 1 : -1);
        if (row >= 0 && row < sdblselect->count()) sdblselect->setCurrentRow(row);
        // The event is used up even at the ends, so the list does not scroll by itself as well.
        return true;
    }
    return QDialog::eventFilter(Watched, e);
}

} // namespace plakora

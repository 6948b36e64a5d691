// The sheet-format editor (see AddFormat1.h).
#include "output/AddFormat1.h"

#include "output/NewFormat1.h"
#include "output/SheetMiniature.h"
#include "platform/core/FlagScope.h"
#include "platform/core/NamedText.h"
#include "platform/core/Rounding.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>

namespace plakora {

namespace {

// Takes the list by value and sorts that copy in the order of the user's locale, so the caller's
// list keeps its own order.
QStringList SortedNames(QStringList Names)
{
    std::sort(Names.begin(), Names.end(),
              [](const QString& A, const QString& B) { return A.localeAwareCompare(B) < 0; });
    return Names;
}

// A length edit that may hold a stored length its range cannot show: while it does, its arrows,
// keys and wheel do nothing, so that only a value typed by the user replaces the stored one.
class TLengthSpin : public QDoubleSpinBox
{
public:
    explicit TLengthSpin(QWidget* Parent) : QDoubleSpinBox(Parent)
    {
        // Only the user's keys edit the text; the spin box's own updates do not.
        connect(lineEdit(), &QLineEdit::textEdited, this, [this] { FTyped = true; });
    }
    // Set by UnitChange when the stored length lies outside the edit's range. The edit then shows
    // the nearest end of the range, which is not the stored value.
    bool Kept = false;
    // Whether the user typed in the edit since the last Untyped().
    bool Typed() const { return FTyped; }
    void Untyped() { FTyped = false; }

protected:
    // With StepNone the arrows are also drawn as disabled, so the user sees that stepping has no
    // effect here.
    StepEnabled stepEnabled() const override
    {
        return Kept ? StepNone : QDoubleSpinBox::stepEnabled();
    }
    // Without this guard a step would start from the clamped value on show and overwrite the
    // stored length with a neighbour of it.
    void stepBy(int Steps) override
    {
        if (!Kept) QDoubleSpinBox::stepBy(Steps);
    }

private:
    bool FTyped = false;
};

// The caption is read as Latin-1, and the object name is what identifies the button outside this
// code.
QPushButton* Button(const char* Name, const char* Caption, QWidget* Parent)
{
    auto* b = new QPushButton(QString::fromLatin1(Caption), Parent);
    b->setObjectName(QLatin1String(Name));
    // Enter in an edit applies the edit; it never presses a button.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

} // namespace

TAddFormat1::TAddFormat1(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("AddFormat1"));
    setWindowTitle(QStringLiteral("Sheet Formats"));
    setModal(true);
    // The naming dialog has this form as its Qt parent and the unique_ptr as its owner. The member
    // goes before the QDialog base deletes its children, and a destroyed child leaves its parent's
    // list, so it is deleted once.
    FNewFormat = std::make_unique<TNewFormat1>(this);
    // Held as a function so that a caller can answer the naming dialog without a modal loop;
    // SaveAsNew goes through it and not through exec().
    ExecNewFormat = [](TNewFormat1& D) { return D.exec() == QDialog::Accepted; };
    BuildControls();
    resize(696, 583);
    ShowEditView(false);
}

TAddFormat1::~TAddFormat1() = default;

// ---- controls -------------------------------------------------------------------------------

QDoubleSpinBox* TAddFormat1::LengthSpin(const char* Name, int64_t TEditorLayout::*Tag, double MinMm,
                                        double MaxMm)
{
    auto* s = new TLengthSpin(sPanel4);
    s->setObjectName(QLatin1String(Name));
    // A typed value is taken on Enter, an arrow key or leaving the field, not per key.
    s->setKeyboardTracking(false);
    // The range is set before valueChanged is connected. Raising the minimum to 1 changes the
    // spin's initial 0, and that change must not count as an edit.
    s->setRange(MinMm, MaxMm);
    // Beside the edit: the stored length its range cannot show, while it is kept.
    auto* note = new QLabel(sPanel4);
    note->setObjectName(QStringLiteral("lb") + QLatin1String(Name) + QStringLiteral("Kept"));
    note->setTextFormat(Qt::PlainText);
    note->hide();
    // The limits are stored in millimetres because UnitChange works out the range again for each
    // unit. Whatever is in this table is refreshed there, so a length edit that is not entered
    // here would never show a value.
    FLengths.push_back({s, Tag, MinMm, MaxMm, note});
    connect(s, &QDoubleSpinBox::valueChanged, this, [this, s] { LengthChanged(s); });
    // valueChanged is not raised when the typed number equals the one on show. With 350 mm stored
    // and a maximum of 300, the edit shows 300; typing 300 changes nothing for the spin box, and
    // only this handler lets it replace the 350.
    connect(s, &QAbstractSpinBox::editingFinished, this, [this, s] {
        // A value typed over a kept length replaces it, also the one the edit shows.
        auto* spin = static_cast<TLengthSpin*>(s);
        if (spin->Kept && spin->Typed()) {
            spin->Untyped();
            LengthChanged(s, true);
        }
    });
    return s;
}

// The pointer goes into the FLengths vector, so it must not be held across another LengthSpin
// call, which may move the entries. An edit that did not come from LengthSpin gives null.
const TAddFormat1::TLength* TAddFormat1::LengthOf(QDoubleSpinBox* Spin) const
{
    for (const TLength& l : FLengths)
        if (l.Spin == Spin) return &l;
    return nullptr;
}

// Builds the two views, the setting and preview boxes and the buttons, then connects most of the
// signals at the end. Filling a combo box selects its first item, and a handler that ran on that
// would reach for widgets that do not exist yet, such as the preview note.
void TAddFormat1::BuildControls()
{
    auto* root = new QVBoxLayout(this);
    auto* body = new QHBoxLayout();
    root->addLayout(body, 1);
    // The two views share one place, so that the form keeps its size when they change.
    FViews = new QStackedWidget(this);
    FViews->setObjectName(QStringLiteral("sViews"));
    body->addWidget(FViews, 1);

    // The browse view.
    sPanel3 = new QWidget(FViews);
    sPanel3->setObjectName(QStringLiteral("sPanel3"));
    auto* browse = new QVBoxLayout(sPanel3);
    browse->setContentsMargins(0, 0, 0, 0);
    // Every caption is named, as the language files know it.
    const auto label = [](const char* Name, const char* Text, QWidget* Parent) {
        auto* l = new QLabel(QString::fromLatin1(Text), Parent);
        l->setObjectName(QLatin1String(Name));
        return l;
    };
    browse->addWidget(label("lbVendor", "Manufacturer", sPanel3));
    svendor1 = new QComboBox(sPanel3);
    svendor1->setObjectName(QStringLiteral("svendor1"));
    browse->addWidget(svendor1);
    browse->addWidget(label("lbSearch", "Search", sPanel3));
    ssearch1 = new QLineEdit(sPanel3);
    ssearch1->setObjectName(QStringLiteral("ssearch1"));
    ssearch1->setClearButtonEnabled(true);
    browse->addWidget(ssearch1);
    browse->addWidget(label("lbFormatName", "Format Name", sPanel3));
    sLocname1 = new QListWidget(sPanel3);
    sLocname1->setObjectName(QStringLiteral("sLocname1"));
    sLocname1->setUniformItemSizes(true);
    browse->addWidget(sLocname1, 3);
    browse->addWidget(label("lbLayoutName", "Layout Name", sPanel3));
    spapernam1 = new QListWidget(sPanel3);
    spapernam1->setObjectName(QStringLiteral("spapernam1"));
    browse->addWidget(spapernam1, 2);
    FViews->addWidget(sPanel3);

    // The edit view.
    sPanel4 = new QWidget(FViews);
    sPanel4->setObjectName(QStringLiteral("sPanel4"));
    auto* edit = new QFormLayout(sPanel4);
    edit->setContentsMargins(0, 0, 0, 0);
    // A length's row: its label, the edit and the note beside it.
    const auto lengthRow = [&](const char* Name, const char* Caption, QDoubleSpinBox* Spin) {
        auto* field = new QHBoxLayout();
        field->addWidget(Spin, 1);
        // The edit must come from LengthSpin: LengthOf finds it in the table there, and its result
        // is used without a null check.
        field->addWidget(LengthOf(Spin)->Note);
        edit->addRow(label(Name, Caption, sPanel4), field);
    };
    Papertype1 = new QComboBox(sPanel4);
    Papertype1->setObjectName(QStringLiteral("Papertype1"));
    // The stored paper name is each item's data: the item's text is the language's word.
    for (const QString& paper : EditorPaperNames())
        Papertype1->addItem(paper, paper);
    Papertype1->setProperty("lngItems", true);
    edit->addRow(label("lbPaperType", "Paper Type", sPanel4), Papertype1);
    Landscape1 = new QCheckBox(QStringLiteral("Horizontal"), sPanel4);
    Landscape1->setObjectName(QStringLiteral("Landscape1"));
    edit->addRow(QString(), Landscape1);
    Width1 = LengthSpin("Width1", &TEditorLayout::WidthTag, 1, 300);
    Height1 = LengthSpin("Height1", &TEditorLayout::HeightTag, 1, 300);
    lengthRow("lbWidth", "Width", Width1);
    lengthRow("lbHeight", "Height", Height1);
    Auto1 = new QCheckBox(QStringLiteral("Arrange cards automatically"), sPanel4);
    Auto1->setObjectName(QStringLiteral("Auto1"));
    // Auto1 is in no layout and stays hidden. It still has two uses: its caption is copied to
    // sBitBtn8, and Relay reads its checked state.
    Auto1->hide();
    sBitBtn8 = Button("sBitBtn8", "", sPanel4);
    edit->addRow(QString(), sBitBtn8);
    col1 = new QSpinBox(sPanel4);
    col1->setObjectName(QStringLiteral("col1"));
    row1 = new QSpinBox(sPanel4);
    row1->setObjectName(QStringLiteral("row1"));
    for (QSpinBox* s : {col1, row1}) {
        s->setKeyboardTracking(false);
        // A starting range only. Loading a layout, fitting the cards and building the preview each
        // set the maximum anew.
        s->setRange(1, 10);
        connect(s, &QSpinBox::valueChanged, this, [this] { CountChanged(); });
    }
    edit->addRow(label("lbColumns", "Columns", sPanel4), col1);
    edit->addRow(label("lbRows", "Rows", sPanel4), row1);
    // Margins from -20 to 50 mm (the first cards may start before the sheet's edge); a gap
    // is at most 50 mm. A stored length outside the edit's range keeps its exact value until
    // the user types another.
    TMargin1 = LengthSpin("TMargin1", &TEditorLayout::MarginTopTag, MinSheetMarginMm, 50);
    LMargin1 = LengthSpin("LMargin1", &TEditorLayout::MarginLeftTag, MinSheetMarginMm, 50);
    VSpace1 = LengthSpin("VSpace1", &TEditorLayout::GapYTag, 0, 50);
    HSpace1 = LengthSpin("HSpace1", &TEditorLayout::GapXTag, 0, 50);
    lengthRow("lbTopMargin", "Top Margin", TMargin1);
    lengthRow("lbLeftMargin", "Left Margin", LMargin1);
    lengthRow("lbVSpace", "Vertical Space", VSpace1);
    lengthRow("lbHSpace", "Horizontal Space", HSpace1);
    tentcard1 = new QCheckBox(QStringLiteral("Tent Cards"), sPanel4);
    tentcard1->setObjectName(QStringLiteral("tentcard1"));
    edit->addRow(QString(), tentcard1);
    FViews->addWidget(sPanel4);

    auto* right = new QVBoxLayout();
    body->addLayout(right);
    sGroupBox4 = new QGroupBox(QStringLiteral("Format setting"), this);
    sGroupBox4->setObjectName(QStringLiteral("sGroupBox4"));
    sGroupBox4->setFixedWidth(370);
    auto* setting = new QGridLayout(sGroupBox4);
    Units1 = new QComboBox(sGroupBox4);
    Units1->setObjectName(QStringLiteral("Units1"));
    Units1->addItems(EditorUnitNames());
    Catalog1 = new QComboBox(sGroupBox4);
    // Filled by LoadLayout with the makers of the catalog.
    Catalog1->setObjectName(QStringLiteral("Catalog1"));
    // It shows the loaded layout's maker; a copy gets another maker in the naming dialog.
    Catalog1->setEnabled(false);
    sNameLoc1 = new QLineEdit(sGroupBox4);
    sNameLoc1->setObjectName(QStringLiteral("sNameLoc1"));
    sNameLoc1->setReadOnly(true);
    sName1 = new QLineEdit(sGroupBox4);
    sName1->setObjectName(QStringLiteral("sName1"));
    sName1->setReadOnly(true);
    setting->addWidget(label("lbUnits", "Units", sGroupBox4), 0, 0);
    setting->addWidget(Units1, 1, 0);
    setting->addWidget(label("lbCatalog", "Manufacturer", sGroupBox4), 0, 1);
    setting->addWidget(Catalog1, 1, 1);
    setting->addWidget(label("lbNameLoc", "Format Name", sGroupBox4), 2, 0);
    setting->addWidget(sNameLoc1, 3, 0);
    setting->addWidget(label("lbName", "Layout Name", sGroupBox4), 2, 1);
    setting->addWidget(sName1, 3, 1);
    right->addWidget(sGroupBox4);
    sgroupselbc = new QGroupBox(QStringLiteral("Preview Layout"), this);
    sgroupselbc->setObjectName(QStringLiteral("sgroupselbc"));
    sgroupselbc->setFixedWidth(370);
    sgroupselbc->setMinimumHeight(320);
    // The miniature is in no layout, so it has to be centred by hand whenever this box changes its
    // size; eventFilter does that.
    sgroupselbc->installEventFilter(this);
    sPreviewNote = new QLabel(sgroupselbc);
    sPreviewNote->setObjectName(QStringLiteral("sPreviewNote"));
    sPreviewNote->setWordWrap(true);
    sPreviewNote->setAlignment(Qt::AlignCenter);
    // Notes can hold paper names and error texts, which must appear as written and not be read as
    // markup.
    sPreviewNote->setTextFormat(Qt::PlainText);
    sPreviewNote->hide();
    right->addWidget(sgroupselbc, 1);

    // Three places, two buttons each: one of each pair shows in a view.
    auto* buttons = new QHBoxLayout();
    sBitBtn4 = Button("sBitBtn4", "Modify", this);
    sBitBtn2 = Button("sBitBtn2", "Save as new", this);
    sBitBtn5 = Button("sBitBtn5", "Cancel", this);
    sBitBtn3 = Button("sBitBtn3", "Save and Modify", this);
    sBitBtn1 = Button("sBitBtn1", "Ok", this);
    sBitBtn6 = Button("sBitBtn6", "Close", this);
    for (QPushButton* b : {sBitBtn4, sBitBtn2, sBitBtn5, sBitBtn3})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(sBitBtn1);
    buttons->addWidget(sBitBtn6);
    root->addLayout(buttons);

    // Wiring.
    connect(svendor1, &QComboBox::currentIndexChanged, this, [this] {
        // FFilling tells the user's choice from the form's own filling of the lists. Code that
        // fills a list sets the flag and then calls the next step itself, so each step runs once.
        if (!FFilling) svendor1Change(true);
    });
    connect(ssearch1, &QLineEdit::textChanged, this, [this] {
        if (!FFilling) svendor1Change(false);
    });
    connect(sLocname1, &QListWidget::currentRowChanged, this, [this] {
        if (!FFilling) sLocname1Click();
    });
    connect(spapernam1, &QListWidget::currentRowChanged, this, [this] {
        if (!FFilling) spapernam1Click();
    });
    connect(Papertype1, &QComboBox::currentIndexChanged, this, [this] { PaperChanged(); });
    // clicked is raised by the user and not by setChecked, so LoadLayout can set the box without a
    // new round of layout.
    connect(Landscape1, &QCheckBox::clicked, this, [this](bool On) {
        FValues.Landscape = On;
        Relay();
    });
    connect(tentcard1, &QCheckBox::clicked, this, [this](bool On) {
        FValues.Tent = On;
        Relay();
    });
    connect(Auto1, &QCheckBox::clicked, this, [this] { Relay(); });
    connect(sBitBtn8, &QPushButton::clicked, this, [this] {
        if (FLoading) return;
        if (!FArranging) ArrangeCards();
        BuildLayoutPreview();
    });
    // Another unit changes how the lengths are shown and not the lengths themselves, so the
    // preview needs no rebuild here.
    connect(Units1, &QComboBox::currentIndexChanged, this, [this] {
        if (!FLoading) UnitChange();
    });
    connect(sBitBtn4, &QPushButton::clicked, this, [this] {
        if (LayoutLoaded()) ShowEditView(true);
    });
    connect(sBitBtn6, &QPushButton::clicked, this, [this] {
        // Back to what is stored: the preview shows what "Ok" applies.
        ShowEditView(false);
        if (LayoutLoaded()) LoadLayout(FRowId);
    });
    connect(sBitBtn5, &QPushButton::clicked, this, &QDialog::reject);
    connect(sBitBtn3, &QPushButton::clicked, this, [this] { SaveAndModify(); });
    connect(sBitBtn2, &QPushButton::clicked, this, [this] { SaveAsNew(); });
    connect(sBitBtn1, &QPushButton::clicked, this, [this] { OkClick(); });
}

// ---- showing and closing ----------------------------------------------------------------------

int TAddFormat1::Execute(TAddFormatContext Context)
{
    // Prepare does the whole set-up without showing anything, so the form can also be filled
    // without the modal loop of exec().
    Prepare(std::move(Context));
    return exec();
}

void TAddFormat1::Prepare(TAddFormatContext Context)
{
    FContext = std::move(Context);
    FCatalog.reset();
    // Row id 0 is the state with no layout. It is set before ShowEditView below, so that a layout
    // of an earlier run is not drawn again.
    FRowId = 0;
    if (FContext.Formats) FCatalog = std::make_unique<TFormatCatalog>(*FContext.Formats);
    sBitBtn8->setText(Auto1->text());
    ShowEditView(false);
    {
        // The search is cleared under the flag because the lists still belong to the earlier run;
        // SelectNames fills them all afterwards.
        TFlagScope filling(FFilling);
        ssearch1->clear();
    }
    if (!FCatalog) {
        NoLayout(Text("strFormatNoDatabase", "There is no sheet-format database."));
        return;
    }
    SelectNames({FContext.Vendor, FContext.PaperModel, FContext.PaperPrint});
}

// accept() and reject() both end here, so Closed runs after either of them, once QDialog has
// hidden the form and set its result.
void TAddFormat1::done(int Result)
{
    QDialog::done(Result);
    if (FContext.Closed) FContext.Closed();
}

void TAddFormat1::Report(const QString& Message)
{
    if (FContext.ReportError)
        FContext.ReportError(Message);
    else
        QMessageBox::warning(this, windowTitle(), Message);
}

// A null answer from the translator means that it has no such text, and the English one is used;
// an empty but non-null answer is kept. The arguments fill the %s places, so a translation needs
// the same places in the same order.
QString TAddFormat1::Text(const char* Name, const char* English, const QStringList& Args) const
{
    QString text;
    if (TranslateConstant) text = TranslateConstant(QString::fromLatin1(Name));
    if (text.isNull()) text = QString::fromUtf8(English);
    return FillTextArgs(text, Args);
}

QStringList TAddFormat1::Makers() const
{
    return FCatalog ? SortedNames(FCatalog->Vendors()) : QStringList();
}

// ---- browsing -----------------------------------------------------------------------------------

void TAddFormat1::FillVendors()
{
    TFlagScope filling(FFilling);
    svendor1->clear();
    // "All" has index 0 and the makers follow from 1. That is why an index of 0 or less is read as
    // all makers in the methods below.
    svendor1->addItem(Text("strFormatAllMakers", "All"));
    svendor1->addItems(Makers());
    svendor1->setCurrentIndex(0);
}

// Fills the format list for the chosen maker and search text. The layout list and the loaded
// layout are left alone, so typing in the search does not replace what the preview shows.
void TAddFormat1::svendor1Change(bool FromMakerList)
{
    if (!FCatalog) return;
    if (FromMakerList) {
        TFlagScope filling(FFilling);
        // Another maker starts without a search; otherwise the old text could hide all of its
        // formats. The flag keeps this clear from calling the method again.
        ssearch1->clear();
    }
    const bool all = svendor1->currentIndex() <= 0;
    // The chosen name has to be read before clear() below, which deletes the items.
    const QString keep = sLocname1->currentItem() ? sLocname1->currentItem()->text() : QString();
    const QStringList names = FCatalog->FormatNames(svendor1->currentText(), all, ssearch1->text());
    TFlagScope filling(FFilling);
    sLocname1->clear();
    sLocname1->addItems(names);
    // The chosen format stays chosen while the search still lists it.
    if (!keep.isEmpty()) {
        const QList<QListWidgetItem*> found = sLocname1->findItems(keep, Qt::MatchExactly);
        if (!found.isEmpty()) sLocname1->setCurrentItem(found.first());
    }
}

void TAddFormat1::ListLayouts()
{
    // spapernam1 gets one row for each entry of FLayouts, in the same order, so a row number is
    // also an index into FLayouts. Both must change together.
    FLayouts.clear();
    const QListWidgetItem* format = sLocname1->currentItem();
    if (FCatalog && format)
        FLayouts = FCatalog->Layouts(svendor1->currentText(), svendor1->currentIndex() <= 0,
                                     format->text());
    TFlagScope filling(FFilling);
    spapernam1->clear();
    for (const TFormatLayoutEntry& e : FLayouts)
        spapernam1->addItem(e.Name);
}

void TAddFormat1::sLocname1Click()
{
    ListLayouts();
    if (FLayouts.empty()) {
        NoLayout(Text("strFormatNoLayouts", "This format has no layouts."));
        return;
    }
    {
        // The first row is chosen under the flag and the click handler is called by hand. Without
        // the flag, currentRowChanged would load the layout a first time and the call below a
        // second time.
        TFlagScope filling(FFilling);
        spapernam1->setCurrentRow(0);
    }
    spapernam1Click();
}

void TAddFormat1::spapernam1Click()
{
    // The row is -1 when nothing is selected, and it is checked against FLayouts before it is used
    // as an index.
    int32_t r = spapernam1->currentRow();
    if (r < 0 || r >= int32_t(FLayouts.size())) {
        // No layout chosen: the format's first one, once; none at all ends here.
        if (FLayouts.empty()) {
            NoLayout(Text("strFormatNoLayouts", "This format has no layouts."));
            return;
        }
        r = 0;
        TFlagScope filling(FFilling);
        spapernam1->setCurrentRow(0);
    }
    LoadLayout(FLayouts[size_t(r)].RowId);
}

// Brings the three lists to the given names and loads the layout found. Each level has a fallback:
// an unknown maker leaves "All" chosen, an unknown format ends without a layout, and an unknown
// layout name gives the format's first one.
void TAddFormat1::SelectNames(const TFormatNames& Names)
{
    FillVendors();
    {
        TFlagScope filling(FFilling);
        // The search starts at 1 to pass over "All", which is no maker's name.
        for (int i = 1; i < svendor1->count(); ++i)
            if (SameName(svendor1->itemText(i), Names.Vendor)) {
                svendor1->setCurrentIndex(i);
                break;
            }
    }
    {
        TFlagScope filling(FFilling);
        // The old choice is dropped first, since svendor1Change would otherwise select it again in
        // the new list.
        sLocname1->setCurrentRow(-1);
    }
    svendor1Change(true);
    int format = -1;
    // An exact match anywhere in the list wins over one that only SameName accepts, so the whole
    // list is gone through once for each test.
    for (int i = 0; i < sLocname1->count() && format < 0; ++i)
        if (sLocname1->item(i)->text() == Names.Format) format = i;
    for (int i = 0; i < sLocname1->count() && format < 0; ++i)
        if (SameName(sLocname1->item(i)->text(), Names.Format)) format = i;
    {
        TFlagScope filling(FFilling);
        sLocname1->setCurrentRow(format);
    }
    if (format >= 0) sLocname1->scrollToItem(sLocname1->item(format));
    ListLayouts();
    if (FLayouts.empty()) {
        NoLayout(format < 0 ? Text("strFormatChoose", "Choose a format.")
                            : Text("strFormatNoLayouts", "This format has no layouts."));
        return;
    }
    // The layout of that name of that maker; else of that name; else the first.
    size_t at = FLayouts.size();
    // FLayouts.size() stands for "not found". With two layouts L1, the first of maker A and the
    // second of maker B, the names B and L1 give index 1; for a maker C this loop finds nothing
    // and the next one gives index 0.
    for (size_t i = 0; i < FLayouts.size() && at == FLayouts.size(); ++i)
        if (SameName(FLayouts[i].Name, Names.Layout) && SameName(FLayouts[i].Vendor, Names.Vendor))
            at = i;
    for (size_t i = 0; i < FLayouts.size() && at == FLayouts.size(); ++i)
        if (SameName(FLayouts[i].Name, Names.Layout)) at = i;
    if (at == FLayouts.size()) at = 0;
    {
        TFlagScope filling(FFilling);
        spapernam1->setCurrentRow(int(at));
    }
    LoadLayout(FLayouts[at].RowId);
}

void TAddFormat1::ReloadLists()
{
    // The names come from the fields of the setting box, not from the lists. SaveAsNew writes the
    // new names there first, and so the copy is what gets selected and loaded.
    SelectNames({Catalog1->currentText(), sNameLoc1->text(), sName1->text()});
}

// ---- loading a layout -------------------------------------------------------------------------

void TAddFormat1::NoLayout(const QString& Why)
{
    // The preview, the row id, the row and the name fields are all cleared together, so that
    // nothing of the last layout can still be applied or saved while the note is on show.
    RemoveLayoutPreview();
    FRowId = 0;
    FRow = TSheetFormatRow();
    {
        TFlagScope loading(FLoading);
        sNameLoc1->clear();
        sName1->clear();
    }
    FSheetWidth = FSheetHeight = 0;
    sPreviewNote->setText(Why);
    sPreviewNote->setGeometry(sgroupselbc->contentsRect().adjusted(10, 10, -10, -10));
    sPreviewNote->show();
    UpdateButtons();
}

// Reads the row from the catalog, copies it into FValues and the controls, fills in missing
// counts, and then has UnitChange show the lengths and Relay draw the preview. FRow stays as
// stored, while edits go to FValues.
void TAddFormat1::LoadLayout(int64_t RowId)
{
    RemoveLayoutPreview();
    TSheetFormatRow row;
    QString error;
    if (!FCatalog || !FCatalog->ReadLayout(RowId, row, error)) {
        NoLayout(Text("strLayoutUnreadable", "This layout cannot be read: %s.", {error}));
        return;
    }
    {
        // While FLoading is set, the handlers of the edits return at once. Otherwise the first
        // control set here would write its half-loaded neighbours back into FValues.
        TFlagScope loading(FLoading);
        FRow = row;
        FRowId = RowId;
        // Remembered before FValues is replaced, so that a layout with an unknown unit is shown in
        // the unit the user was working in.
        const int32_t unit = Units1->currentIndex() >= 0 ? Units1->currentIndex() : 0;
        FValues = EditorLayoutOf(row);
        // A unit the list does not have leaves the unit as it was.
        if (FValues.UnitIndex < 0) FValues.UnitIndex = unit;
        // findData looks for the stored name, not the translated text. A paper that is not in the
        // list gives -1, which leaves the combo box without a choice.
        Papertype1->setCurrentIndex(Papertype1->findData(row.PAPER));
        Landscape1->setChecked(FValues.Landscape);
        tentcard1->setChecked(FValues.Tent);
        Units1->setCurrentIndex(FValues.UnitIndex);
        Catalog1->clear();
        Catalog1->addItems(Makers());
        int vendor = Catalog1->findText(row.VENDOR);
        if (vendor < 0) {
            // A maker that the catalog does not list is added for this layout, so that the box
            // shows the row's maker and not another one.
            Catalog1->addItem(row.VENDOR);
            vendor = Catalog1->count() - 1;
        }
        Catalog1->setCurrentIndex(vendor);
        sNameLoc1->setText(row.LOCNAME);
        sName1->setText(row.NAME);
        if (FValues.Columns > 0) {
            // The maximum goes first because setValue clamps: with the initial maximum of 10, a
            // stored 12 would turn into 10. Building the preview may still lower it to what fits
            // the sheet.
            col1->setMaximum(std::max(FValues.Columns, 1));
            col1->setValue(FValues.Columns);
        }
        if (FValues.Rows > 0) {
            row1->setMaximum(std::max(FValues.Rows, 1));
            row1->setValue(FValues.Rows);
        }
    }
    if (FValues.Columns <= 0 || FValues.Rows <= 0) {
        // "As many as fit": the counts that fit the sheet.
        const TCardCounts fit = plakora::FitCardCounts(FValues);
        TFlagScope loading(FLoading);
        if (FValues.Columns <= 0) {
            FValues.Columns = fit.Columns;
            col1->setMaximum(fit.Columns);
            col1->setValue(fit.Columns);
        }
        if (FValues.Rows <= 0) {
            FValues.Rows = fit.Rows;
            row1->setMaximum(fit.Rows);
            row1->setValue(fit.Rows);
        }
    }
    // The length edits get their values here for the first time, from FValues. Both calls stand
    // outside the loading scopes, because Relay does nothing while FLoading is set.
    UnitChange();
    Relay();
    UpdateButtons();
}

// Modify and the save buttons need just a loaded layout, so one that cannot be applied can still
// be opened and corrected.
void TAddFormat1::UpdateButtons()
{
    const bool loaded = LayoutLoaded();
    // "Ok" applies the stored layout, so it must be one the program can lay out.
    sBitBtn1->setEnabled(loaded && CheckSheetFormatRow(FRow).isEmpty());
    for (QPushButton* b : {sBitBtn4, sBitBtn2, sBitBtn3})
        b->setEnabled(loaded);
}

// ---- editing ----------------------------------------------------------------------------------

void TAddFormat1::ShowEditView(bool Edit)
{
    // Painting is held back while the panels and buttons are swapped, so that no half-changed form
    // is drawn.
    setUpdatesEnabled(false);
    FEditView = Edit;
    FViews->setCurrentWidget(Edit ? sPanel4 : sPanel3);
    sGroupBox4->setVisible(Edit);
    for (QPushButton* b : {sBitBtn2, sBitBtn3, sBitBtn6})
        b->setVisible(Edit);
    for (QPushButton* b : {sBitBtn4, sBitBtn5, sBitBtn1})
        b->setVisible(!Edit);
    setUpdatesEnabled(true);
    if (LayoutLoaded()) BuildLayoutPreview();
}

// Takes one length from its edit into FValues. Typed is true when the user typed over a kept
// length; the test for an unchanged value is then skipped.
void TAddFormat1::LengthChanged(QDoubleSpinBox* Spin, bool Typed)
{
    if (FLoading) return;
    const TLength* l = LengthOf(Spin);
    if (!l) return;
    int64_t tag = 0;
    // A value that cannot be turned into a stored length leaves FValues as it was.
    if (!LengthTag(Spin->value(), FUnit, tag)) return;
    // The shown value of the kept length is no change: the exact length stays.
    const double step = std::pow(10.0, -FUnit.Decimals) / 2;
    // Differences below half of the last shown digit count as none: with 2 decimals that is 0.005.
    // An exact length that the edit shows rounded is therefore not overwritten by its own rounded
    // value.
    if (!Typed && std::fabs(ShownLength(FValues.*l->Tag, FUnit) - Spin->value()) < step) return;
    FValues.*l->Tag = tag;
    // Another card size gives new counts, as many as fit. Margins and gaps keep the counts, which
    // the preview then limits to what still fits.
    if (Spin == Width1 || Spin == Height1) FitCardCounts();
    // Writes the accepted length back to the edits, which also ends the kept state and hides its
    // note once the new value is in range.
    UnitChange();
    Relay();
}

void TAddFormat1::CountChanged()
{
    if (FLoading) return;
    FValues.Columns = col1->value();
    FValues.Rows = row1->value();
    UnitChange();
    Relay();
}

void TAddFormat1::PaperChanged()
{
    if (FLoading || Papertype1->currentIndex() < 0) return;
    // The item's data is the stored paper name; its text may be translated and must not get into
    // the layout.
    FValues.Paper = Papertype1->currentData().toString();
    UnitChange();
    Relay();
}

void TAddFormat1::UnitChange()
{
    TEditorUnit u;
    // An index without a unit leaves the last valid unit in use.
    if (EditorUnit(Units1->currentIndex(), u)) {
        FUnit = u;
        FValues.UnitIndex = Units1->currentIndex();
    }
    TFlagScope loading(FLoading);
    const QString unit = Units1->currentIndex() >= 0 ? Units1->currentText() : QString();
    for (const TLength& l : FLengths) {
        // The decimals come before the range and the value, since QDoubleSpinBox rounds both to
        // the decimals it has at that moment.
        l.Spin->setDecimals(FUnit.Decimals);
        l.Spin->setSingleStep(FUnit.Increment);
        // Factor is the number of millimetres in one unit. With a Factor of 25.4 and 2 decimals, a
        // limit of 50 mm becomes 1.97 and one of 300 mm becomes 11.81.
        l.Spin->setRange(RoundShown(l.MinMm / FUnit.Factor, FUnit.Decimals),
                         RoundShown(l.MaxMm / FUnit.Factor, FUnit.Decimals));
        const double shown = ShownLength(FValues.*l.Tag, FUnit);
        // setValue clamps: for a stored 350 and a maximum of 300 the edit holds 300. The test for
        // a kept length below therefore uses shown and not the value of the edit.
        l.Spin->setValue(shown);
        // A stored length beyond the range stays as it is (the edit shows its nearest end)
        // until the user types another; the note beside the edit says what is stored.
        const bool kept = shown < l.Spin->minimum() || shown > l.Spin->maximum();
        // The cast holds because LengthSpin, which makes a TLengthSpin each time, is what fills
        // FLengths.
        auto* spin = static_cast<TLengthSpin*>(l.Spin);
        spin->Kept = kept;
        spin->Untyped();
        const QString tip =
            kept ? Text("strLengthKeptTip",
                        "The stored value lies beyond the range of this edit. It is kept until "
                        "you type another value.")
                 : QString();
        l.Spin->setToolTip(tip);
        l.Note->setToolTip(tip);
        l.Note->setText(kept ? Text("strLengthKept", "stored: %s",
                                    {ShownLengthText(FValues.*l.Tag, FUnit) + u' ' + unit})
                             : QString());
        l.Note->setVisible(kept);
    }
}

// The common last step after an edit: arranges the cards if that is switched on, then draws the
// result. FValues must be up to date before the call.
void TAddFormat1::Relay()
{
    if (FLoading) return;
    if (Auto1->isChecked() && !FArranging) ArrangeCards();
    BuildLayoutPreview();
}

// Sets both counts to the most that fit the sheet and makes them the new maxima. It draws nothing;
// the caller goes on to Relay.
void TAddFormat1::FitCardCounts()
{
    TFlagScope arranging(FArranging);
    const TCardCounts n = plakora::FitCardCounts(FValues);
    FValues.Columns = n.Columns;
    FValues.Rows = n.Rows;
    // Changing a maximum can change the value as well, and that must not come back through
    // CountChanged with one count new and the other still old.
    TFlagScope loading(FLoading);
    col1->setMaximum(n.Columns);
    col1->setValue(n.Columns);
    row1->setMaximum(n.Rows);
    row1->setValue(n.Rows);
}

// Takes margins and counts from the free function of the same name and shows them. It does not
// draw the preview, so its callers do that next.
void TAddFormat1::ArrangeCards()
{
    if (FArranging) return;
    TFlagScope arranging(FArranging);
    const TArrangement a = plakora::ArrangeCards(FValues);
    FValues.MarginLeftTag = a.MarginLeftTag;
    FValues.MarginTopTag = a.MarginTopTag;
    FValues.Columns = a.Counts.Columns;
    FValues.Rows = a.Counts.Rows;
    {
        TFlagScope loading(FLoading);
        // The maximum is only raised here, to let the new count in; BuildLayoutPreview sets the
        // final limit from the new margins.
        col1->setMaximum(std::max(col1->maximum(), a.Counts.Columns));
        col1->setValue(a.Counts.Columns);
        row1->setMaximum(std::max(row1->maximum(), a.Counts.Rows));
        row1->setValue(a.Counts.Rows);
    }
    // Shows the new margins in their edits.
    UnitChange();
}

// ---- the preview --------------------------------------------------------------------------------

TSheetMiniature* TAddFormat1::Preview() const
{
    // The miniature is looked up each time instead of being kept in a pointer, so a deleted one is
    // simply not found.
    return sgroupselbc->findChild<TSheetMiniature*>(QStringLiteral("SheetMiniature"),
                                                    Qt::FindDirectChildrenOnly);
}

void TAddFormat1::RemoveLayoutPreview()
{
    // It is deleted at once and not later, so that the next lookup cannot find the old miniature
    // beside the new one. Without a preview this deletes null, which does nothing.
    delete Preview();
    FLayout = TSheetLayout();
}

void TAddFormat1::CentrePreview()
{
    // In a box 370 wide, a miniature 200 wide starts at 185 - 100 = 85.
    if (TSheetMiniature* m = Preview())
        m->move(Round(sgroupselbc->width() / 2.0 - m->width() / 2.0),
                Round(sgroupselbc->height() / 2.0 - m->height() / 2.0));
    sPreviewNote->setGeometry(sgroupselbc->contentsRect().adjusted(10, 10, -10, -10));
}

void TAddFormat1::showEvent(QShowEvent* Event)
{
    // A form is translated as it is first shown in a language, after Prepare.
    sBitBtn8->setText(Auto1->text());
    QDialog::showEvent(Event);
}

bool TAddFormat1::eventFilter(QObject* Watched, QEvent* Event)
{
    // The event is only watched and still goes on to the box.
    if (Watched == sgroupselbc && Event->type() == QEvent::Resize) CentrePreview();
    return QDialog::eventFilter(Watched, Event);
}

// Draws FValues from scratch: the old miniature goes, the counts are limited, the layout is
// computed, and a miniature or a note or both are shown. It also corrects the counts in FValues,
// so it is more than a painting step.
void TAddFormat1::BuildLayoutPreview()
{
    // Lower maxima below can change the counts. Without the flag, CountChanged would call Relay
    // and so start this method again from inside itself.
    TFlagScope loading(FLoading);
    RemoveLayoutPreview();
    sPreviewNote->hide();
    Landscape1->setText(LandscapeTurnsVertical(FValues)
                            ? Text("strLandscapeVertical", "Vertical")
                            : Text("strLandscapeHorizontal", "Horizontal"));
    FSheetWidth = FSheetHeight = 0;
    if (!LayoutLoaded()) return;
    const auto fail = [this](const QString& Why) {
        sPreviewNote->setText(Why);
        sPreviewNote->setGeometry(sgroupselbc->contentsRect().adjusted(10, 10, -10, -10));
        sPreviewNote->show();
    };
    double w = 0, h = 0;
    if (!EditorSheetSize(FValues, w, h)) {
        fail(Text("strPaperNoSize", "The paper \"%s\" has no size.", {FValues.Paper}));
        return;
    }
    FSheetWidth = w;
    FSheetHeight = h;
    // The counts cannot go beyond what fits from the margins on.
    const TCardCounts most = MaxCardCounts(FValues);
    // Lowering the maximum also lowers the value: with 4 columns set and room for 3, the spin box
    // goes to 3. That is why the counts are read back into FValues right after this and before the
    // layout is computed.
    col1->setMaximum(most.Columns);
    row1->setMaximum(most.Rows);
    FValues.Columns = col1->value();
    FValues.Rows = row1->value();
    FLayout = EditorSheetLayout(FValues, FRow, FContext.BleedMm);
    // The two checks are separate: a layout that breaks a rule for stored rows but can still be
    // computed is drawn, with the reason written over it.
    if (const QString problem = CheckSheetFormatRow(EditorRow(FValues, FRow)); !problem.isEmpty())
        fail(Text("strLayoutUnusable", "This layout cannot be used: %s.", {problem}));
    else if (!FLayout.ok)
        fail(QString::fromStdString(FLayout.error));
    if (!FLayout.ok) return;
    auto* mini = new TSheetMiniature(sgroupselbc);
    FillSheetMiniature(*mini, FLayout, EditorPreviewScale(FValues.Paper, w, h), FValues.Tent,
                       FValues.Landscape);
    CentrePreview();
    // A child made after its parent is on screen stays hidden until it is shown.
    mini->show();
    // The miniature is newer than the note and would cover it.
    sPreviewNote->raise();
}

// ---- saving -------------------------------------------------------------------------------------

void TAddFormat1::SaveAndModify()
{
    if (!LayoutLoaded() || !FCatalog) return;
    // The edited values are put onto the stored row, which supplies the rest.
    const TSheetFormatRow row = EditorRow(FValues, FRow);
    if (const QString problem = CheckSheetFormatRow(row); !problem.isEmpty()) {
        Report(Text("strLayoutNotSaved", "The layout cannot be saved: %s.", {problem}));
        return;
    }
    try {
        FCatalog->UpdateLayout(FRowId, row);
    } catch (const std::exception& e) {
        Report(Text("strLayoutSaveFailed", "The layout could not be saved: %s",
                    {QString::fromUtf8(e.what())}));
        // The edit view stays open after a failure, so the user's values are still there to
        // correct or to save again.
        return;
    }
    // The lists are read again before the view changes, so the browse view and the preview show
    // what was stored.
    ReloadLists();
    ShowEditView(false);
}

void TAddFormat1::SaveAsNew()
{
    if (!LayoutLoaded() || !FCatalog) return;
    TSheetFormatRow row = EditorRow(FValues, FRow);
    // A new row holds the layout's values and its names; the fold type comes with the data.
    row.CUTTYPE1 = 0;
    if (const QString problem = CheckSheetFormatRow(row); !problem.isEmpty()) {
        Report(Text("strLayoutNotSaved", "The layout cannot be saved: %s.", {problem}));
        return;
    }
    // Two sets of names are needed: copied holds those of the stored row, for the plan of the
    // save, and shown holds those in the fields, for the naming dialog.
    const TFormatNames copied{FRow.VENDOR, FRow.LOCNAME, FRow.NAME};
    const TFormatNames shown{Catalog1->currentText(), sNameLoc1->text(), sName1->text()};
    // A copy with another card is proposed under a format name that says its size.
    TFormatNames proposed = shown;
    proposed.Format = FormatNameForCardSize(shown.Format, FRow.DOCW, FRow.DOCH, row.DOCW, row.DOCH);
    FNewFormat->Prepare(Makers(), shown, proposed);
    // Each round shows the naming dialog once. Refusing to replace a layout leads to another
    // round; cancelling, names that are not accepted, a failed save and a finished save end the
    // loop.
    while (ExecNewFormat(*FNewFormat)) {
        const TFormatNames n = FNewFormat->Names();
        if (!NewFormatNamesAccepted(n, shown)) break;
        // Made from row anew in each round, so that the names and the fold type of a refused round
        // do not carry over.
        TSheetFormatRow named = row;
        named.VENDOR = n.Vendor;
        named.LOCNAME = n.Format;
        named.NAME = n.Layout;
        // An id of 0 means that no layout has these names, and the copy is saved without a
        // question.
        const int64_t existing = FCatalog->FindLayout(n);
        if (existing != 0) {
            const QString question =
                Text("strLayoutReplace",
                     "The format \"%s\" of \"%s\" has a layout \"%s\" already. Replace it?",
                     {n.Format, n.Vendor, n.Layout});
            const bool replace =
                FContext.Confirm
                    ? FContext.Confirm(question)
                    : QMessageBox::question(this, windowTitle(), question) == QMessageBox::Yes;
            // No: the names can be changed.
            if (!replace) continue;
            TSheetFormatRow old;
            QString error;
            // A layout that is replaced keeps its own fold type; if the old row cannot be read,
            // the 0 set above stays.
            if (FCatalog->ReadLayout(existing, old, error)) named.CUTTYPE1 = old.CUTTYPE1;
        }
        // Whether the format and the maker are listed has to be asked before the save, which may
        // itself add them.
        const TSaveAsNewPlan plan =
            SaveAsNewPlan(copied, n, FCatalog->FormatNameListed(n.Vendor, n.Format),
                          FCatalog->VendorListed(n.Vendor));
        try {
            FCatalog->SaveLayoutAs(named, existing, plan);
        } catch (const std::exception& e) {
            Report(Text("strLayoutSaveFailed", "The layout could not be saved: %s",
                        {QString::fromUtf8(e.what())}));
            break;
        }
        {
            TFlagScope loading(FLoading);
            // A new maker is added first, since a search without a result would leave the box
            // without a choice, and ReloadLists reads the maker from it.
            if (Catalog1->findText(n.Vendor) < 0) Catalog1->addItem(n.Vendor);
            Catalog1->setCurrentIndex(Catalog1->findText(n.Vendor));
            sNameLoc1->setText(n.Format);
            sName1->setText(n.Layout);
        }
        break;
    }
    // Reached from each way out of the loop, cancelling included: the layout named in the fields
    // is loaded again from the catalog, and the form goes back to browsing.
    ReloadLists();
    ShowEditView(false);
}

void TAddFormat1::OkClick()
{
    if (!LayoutLoaded() || !sBitBtn1->isEnabled()) return;
    // The names passed on are those of the stored row, not of the edit fields. Apply runs before
    // accept(), so the caller has the choice before Closed is called.
    if (FContext.Apply) FContext.Apply({FRow.VENDOR, FRow.LOCNAME, FRow.NAME});
    accept();
}

} // namespace plakora

// The print preview form (see frmDemo.h).
#include "output/frmDemo.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpError.h"
#include "engine/model/dtpPage.h"
#include "engine/view/dtpDocumentControl.h"
#include "output/PrintDialogEx.h"
#include "output/PrinterSettings.h"
#include "output/SheetPrint.h"
#include "output/SlotMap.h"
#include "panels/colour/ColorSelect.h"
#include "panels/dialogs/stats.h"
#include "platform/core/FlagScope.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

namespace plakora {

// While a step of the form runs: the override cursor, the work controls disabled and the
// "setting my own controls" count raised; all come back on every way out.
class TfrmDemo::TBusy
{
public:
    // Pass false for DisableControls to raise just the cursor and the count. The form must outlive
    // this object, since the destructor writes to it again.
    explicit TBusy(TfrmDemo& Form, bool DisableControls = true)
        : FForm(Form), FDisable(DisableControls)
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // A count and not a flag, so that scopes may nest: with two open it stands at 2, and the
        // handlers stay muted until the outer one ends as well. Qt keeps the override cursors on a
        // stack in the same way.
        ++FForm.FDontChange;
        if (FDisable) FForm.SetWorkControlsEnabled(false);
    }
    ~TBusy()
    {
        // The steps run in reverse order, so the handlers are still muted while the controls come
        // back. The navigation buttons are set from the sheet on show, not simply switched on.
        if (FDisable) FForm.SetWorkControlsEnabled(true);
        --FForm.FDontChange;
        QApplication::restoreOverrideCursor();
    }
    // A copy would run the destructor a second time and take one too many from the count and the
    // cursor stack.
    TBusy(const TBusy&) = delete;
    TBusy& operator=(const TBusy&) = delete;

private:
    TfrmDemo& FForm;
    bool FDisable;
};

namespace {

// A scrolling column as wide as its content: only the height scrolls.
class TColumnScrollArea : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;
    // The minimum width follows the content because the horizontal scroll bar is switched off: in
    // a narrower column the right edge of the controls would be cut off with no way to reach it.
    QSize minimumSizeHint() const override
    {
        return WithContentWidth(QScrollArea::minimumSizeHint(), true);
    }
    QSize sizeHint() const override { return WithContentWidth(QScrollArea::sizeHint(), false); }

protected:
    // No installEventFilter call is needed for this: QScrollArea::setWidget makes the scroll area
    // an event filter of its content widget.
    bool eventFilter(QObject* o, QEvent* e) override
    {
        // The content's new layout (another sheet's map) may make the column wider.
        if (o == widget() && e->type() == QEvent::LayoutRequest) updateGeometry();
        return QScrollArea::eventFilter(o, e);
    }

private:
    QSize WithContentWidth(QSize s, bool Minimum) const
    {
        // Before setWidget there is no content, and the hint of the base class stands.
        if (const QWidget* w = widget()) {
            const int content = Minimum ? w->minimumSizeHint().width() : w->sizeHint().width();
            // Room for the vertical bar is reserved even while it is hidden, so the column keeps
            // its width when the bar appears. Content 200 wide, a bar of 16 and no frame give 216.
            s.setWidth(content + verticalScrollBar()->sizeHint().width() + 2 * frameWidth());
        }
        return s;
    }
};

// The range is set because a new QDoubleSpinBox takes 0 to 99.99 and would clamp negative or
// larger values without a word. The limits are in the unit shown, not in sheet units.
QDoubleSpinBox* NewSpin(QWidget* Parent, const char* Name)
{
    auto* s = new QDoubleSpinBox(Parent);
    s->setObjectName(QLatin1String(Name));
    s->setRange(-100000, 100000);
    return s;
}

// Two labelled spin edits, one per row, in a grid of their own on Parent.
void AddSpinPair(QWidget* Parent, const char* NameA, const QString& LabelA, QDoubleSpinBox*& A,
                 const char* NameB, const QString& LabelB, QDoubleSpinBox*& B)
{
    // The grid becomes the layout of Parent, so Parent must not have one yet. A and B are handed
    // back through the reference parameters, and Parent owns them.
    auto* grid = new QGridLayout(Parent);
    A = NewSpin(Parent, NameA);
    B = NewSpin(Parent, NameB);
    // The labels are named after their edits ("lbsfmargx"), as the language files know them.
    auto* labelA = new QLabel(LabelA, Parent);
    labelA->setObjectName(QStringLiteral("lb") + QLatin1String(NameA));
    auto* labelB = new QLabel(LabelB, Parent);
    labelB->setObjectName(QStringLiteral("lb") + QLatin1String(NameB));
    grid->addWidget(labelA, 0, 0);
    grid->addWidget(A, 0, 1);
    grid->addWidget(labelB, 1, 0);
    grid->addWidget(B, 1, 1);
}

QPushButton* NewButton(QWidget* Parent, const char* Name, const QString& Text)
{
    auto* b = new QPushButton(Text, Parent);
    b->setObjectName(QLatin1String(Name));
    return b;
}

} // namespace

// Context is moved from in the initializer list, so the body reads FContext. The preview document
// must exist before BuildControls, which hands its pointer to the view.
TfrmDemo::TfrmDemo(TPreviewContext Context, QWidget* Parent)
    : QDialog(Parent), FContext(std::move(Context)), FPreview(std::make_unique<TdtpDocument>()),
      FPrinter(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    setObjectName(QStringLiteral("frmdemo"));
    setWindowTitle(QStringLiteral("Print preview"));
    SetUpPreviewDocument(*FPreview);
    // Both sheets exist from the start; Prepare goes down to one when the card's back is empty.
    FPreview->SetPageCount(2);
    BuildControls();
    // The last printer and its settings.
    FPrinterNames = AvailablePrinterNames();
    // Without a Registry the QPrinter keeps the printer it was constructed with.
    if (FContext.Registry) {
        const int32_t i = FContext.Registry->LoadCurrentPrinter(FPrinterNames);
        // A negative index means there is no printer to restore; the settings are loaded after the
        // name is set, for that same printer.
        if (i >= 0) {
            FPrinter->setPrinterName(FPrinterNames.at(i));
            FContext.Registry->LoadPrinterSettings(FPrinterNames.at(i), *FPrinter);
        }
    }
}

// Qt deletes child widgets in the base class destructor, which runs after the members, FPreview
// among them, are gone. Without the explicit delete the view would outlive its document. Deleting
// a child also takes it off its parent's list, so it is not deleted twice.
TfrmDemo::~TfrmDemo()
{
    // The view refers to the preview document: it goes first.
    delete dtpPrintPreview;
    dtpPrintPreview = nullptr;
}

// An empty answer, or the name handed back unchanged, counts as untranslated. If "strNoPrinter"
// comes back as "strNoPrinter", the user gets the English text and not the key.
QString TfrmDemo::Translate(const QString& Name, const QString& English) const
{
    if (FContext.TranslateConstant) {
        const QString t = FContext.TranslateConstant(Name);
        if (!t.isEmpty() && t != Name) return t;
    }
    return English;
}

// Widgets are created first, then given their initial values, and connected last, so that setting
// up a value cannot reach a handler while the form is half built.
void TfrmDemo::BuildControls()
{
    auto* root = new QHBoxLayout(this);
    // The controls' column scrolls, so the form fits a small screen with any sheet's map.
    auto* sideScroll = new TColumnScrollArea(this);
    sideScroll->setObjectName(QStringLiteral("sideScroll"));
    sideScroll->setFrameShape(QFrame::NoFrame);
    sideScroll->setWidgetResizable(true);
    sideScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Controls created below with the form as parent move over to this panel when its layout takes
    // them; those in the footer stay outside the scrolling part.
    auto* sidePanel = new QWidget(sideScroll);
    sidePanel->setObjectName(QStringLiteral("sidePanel"));
    auto* side = new QVBoxLayout(sidePanel);
    side->setContentsMargins(0, 0, 0, 0);
    // The exports and Close stay below the scrolling part, always in reach.
    auto* column = new QVBoxLayout();
    column->addWidget(sideScroll, 1);
    auto* footer = new QVBoxLayout();
    column->addLayout(footer, 0);
    root->addLayout(column, 0);

    sclist1 = new QComboBox(this);
    sclist1->setObjectName(QStringLiteral("sclist1"));
    side->addWidget(sclist1);

    sGroupBox1 = new QGroupBox(QStringLiteral("Margins :"), this);
    sGroupBox1->setObjectName(QStringLiteral("sGroupBox1"));
    auto* g1 = new QVBoxLayout(sGroupBox1);
    sPageControl1 = new QTabWidget(sGroupBox1);
    sPageControl1->setObjectName(QStringLiteral("sPageControl1"));
    // Created without a parent: addTab gives the tab widget ownership of both pages.
    sTabSheet1 = new QWidget();
    sTabSheet2 = new QWidget();
    sTabSheet1->setObjectName(QStringLiteral("sTabSheet1"));
    sTabSheet2->setObjectName(QStringLiteral("sTabSheet2"));
    AddSpinPair(sTabSheet1, "sfmargx", QStringLiteral("Left :"), sfmargx, "sfmargy",
                QStringLiteral("Top:"), sfmargy);
    AddSpinPair(sTabSheet2, "sbmargx", QStringLiteral("Left :"), sbmargx, "sbmargy",
                QStringLiteral("Top:"), sbmargy);
    // The tab order is fixed by its use: tab 0 is the front and tab 1 the back, the same numbers
    // as the sheets in FPreview, and ShowSheet passes one index to both.
    sPageControl1->addTab(sTabSheet1, FContext.FrontCaption);
    sPageControl1->addTab(sTabSheet2, FContext.BackCaption);
    g1->addWidget(sPageControl1);
    side->addWidget(sGroupBox1);

    sGroupBox2 = new QGroupBox(QStringLiteral("Gap between :"), this);
    sGroupBox2->setObjectName(QStringLiteral("sGroupBox2"));
    AddSpinPair(sGroupBox2, "sbetx", QStringLiteral("X :"), sbetx, "sbety", QStringLiteral(" Y:"),
                sbety);
    side->addWidget(sGroupBox2);

    auto* nav = new QWidget(this);
    nav->setObjectName(QStringLiteral("sDBNavigator1"));
    auto* navl = new QHBoxLayout(nav);
    navl->setContentsMargins(0, 0, 0, 0);
    btnPost = NewButton(nav, "btnPost", QStringLiteral("Post"));
    btnCancel = NewButton(nav, "btnCancel", QStringLiteral("Cancel"));
    navl->addWidget(btnPost);
    navl->addWidget(btnCancel);
    side->addWidget(nav);

    chbDrawCutmarks = new QCheckBox(CutMarksCaption(), this);
    chbDrawCutmarks->setObjectName(QStringLiteral("chbDrawCutmarks"));
    side->addWidget(chbDrawCutmarks);
    auto* cuts = new QHBoxLayout();
    srd1 = new QRadioButton(QStringLiteral("Type 1"), this);
    srd2 = new QRadioButton(QStringLiteral("Type 2"), this);
    srd3 = new QRadioButton(QStringLiteral("Type 3"), this);
    srd1->setObjectName(QStringLiteral("srd1"));
    srd2->setObjectName(QStringLiteral("srd2"));
    srd3->setObjectName(QStringLiteral("srd3"));
    cpbParserCol = new TsColorSelect(this);
    cpbParserCol->setObjectName(QStringLiteral("cpbParserCol"));
    cpbParserCol->SetImgWidth(24);
    cpbParserCol->SetImgHeight(14);
    cuts->addWidget(srd1);
    cuts->addWidget(srd2);
    cuts->addWidget(srd3);
    cuts->addWidget(cpbParserCol);
    side->addLayout(cuts);

    auto* printerLabel = new QLabel(QStringLiteral("Printer"), this);
    printerLabel->setObjectName(QStringLiteral("lbPrinter"));
    side->addWidget(printerLabel);
    sPrinterList1 = new QComboBox(this);
    sPrinterList1->setObjectName(QStringLiteral("sPrinterList1"));
    side->addWidget(sPrinterList1);
    sBitBtn10 = NewButton(this, "sBitBtn10", QStringLiteral("Printer Settings"));
    side->addWidget(sBitBtn10);
    sBitBtn6 = NewButton(this, "sBitBtn6", QStringLiteral("Print"));
    side->addWidget(sBitBtn6);

    sgroupselbc = new QGroupBox(QStringLiteral("Print Layout"), this);
    sgroupselbc->setObjectName(QStringLiteral("sgroupselbc"));
    sgroupselbc->setToolTip(TSlotMap::Hint());
    auto* g3 = new QVBoxLayout(sgroupselbc);
    SlotMap = new TSlotMap(sgroupselbc);
    g3->addWidget(SlotMap);
    side->addWidget(sgroupselbc, 1);

    auto* exp = new QHBoxLayout();
    sBitBtn5 = NewButton(this, "sBitBtn5", QStringLiteral("Export as image..."));
    scombdpi = new QComboBox(this);
    scombdpi->setObjectName(QStringLiteral("scombdpi"));
    scombdpi->addItems({QStringLiteral("300 DPI"), QStringLiteral("600 DPI")});
    exp->addWidget(sBitBtn5);
    exp->addWidget(scombdpi);
    footer->addLayout(exp);
    sBitBtn7 = NewButton(this, "sBitBtn7", QStringLiteral("Export CMYK"));
    // The button is live only when the context brings a CMYK export; SetWorkControlsEnabled
    // applies the same condition whenever it turns the controls on again.
    sBitBtn7->setEnabled(bool(FContext.ExportCmyk));
    footer->addWidget(sBitBtn7);
    sclose1 = NewButton(this, "sclose1", CloseCaption());
    footer->addWidget(sclose1);
    // Set once the panel has its layout and controls, so the column's width is taken from the full
    // content.
    sideScroll->setWidget(sidePanel);

    auto* main = new QVBoxLayout();
    root->addLayout(main, 1);
    auto* bar = new QHBoxLayout();
    sBitBtn1 = NewButton(this, "sBitBtn1", QStringLiteral("Width"));
    sBitBtn2 = NewButton(this, "sBitBtn2", QStringLiteral("Page"));
    sBitBtn3 = NewButton(this, "sBitBtn3", QStringLiteral("-"));
    sBitBtn4 = NewButton(this, "sBitBtn4", QStringLiteral("+"));
    sBitBtn8 = NewButton(this, "sBitBtn8", QStringLiteral("<"));
    sBitBtn9 = NewButton(this, "sBitBtn9", QStringLiteral(">"));
    // The signs are the buttons' words: their hints say what they do.
    sBitBtn3->setToolTip(QStringLiteral("Zoom out"));
    sBitBtn4->setToolTip(QStringLiteral("Zoom in"));
    sBitBtn8->setToolTip(QStringLiteral("Show the front's sheet"));
    sBitBtn9->setToolTip(QStringLiteral("Show the back's sheet"));
    sLabel4 = new QLabel(this);
    sLabel4->setObjectName(QStringLiteral("sLabel4"));
    sg1 = new QProgressBar(this);
    sg1->setObjectName(QStringLiteral("sg1"));
    sg1->setFormat(QStringLiteral("%p%"));
    // The casts give the braced list one element type; pointers to different widget classes would
    // not deduce to a common one. The order is that of the bar, with the sheet's caption between
    // the two arrows.
    for (QWidget* w : {static_cast<QWidget*>(sBitBtn1), static_cast<QWidget*>(sBitBtn2),
                       static_cast<QWidget*>(sBitBtn3), static_cast<QWidget*>(sBitBtn4),
                       static_cast<QWidget*>(sBitBtn8), static_cast<QWidget*>(sLabel4),
                       static_cast<QWidget*>(sBitBtn9), static_cast<QWidget*>(sg1)})
        bar->addWidget(w);
    main->addLayout(bar);
    // The view gets a plain pointer: the form keeps ownership of the document.
    dtpPrintPreview = new TdtpDocumentControl(FPreview.get(), this);
    dtpPrintPreview->setObjectName(QStringLiteral("dtpPrintPreview"));
    main->addWidget(dtpPrintPreview, 1);
    // A child of the view, hidden until FreezePicture lays it over the view as a still picture.
    ImageEnView1 = new QLabel(dtpPrintPreview);
    ImageEnView1->setObjectName(QStringLiteral("ImageEnView1"));
    ImageEnView1->hide();

    cpbParserCol->SetColorValue(TColor(FContext.ParserColor));
    // A CutType outside 1 to 3 leaves all three buttons off, and BuildSheetLayout then draws no
    // cut marks.
    srd1->setChecked(FContext.CutType == 1);
    srd2->setChecked(FContext.CutType == 2);
    srd3->setChecked(FContext.CutType == 3);

    // FDontChange mutes signals raised by the form's own code, and FOpen those that come before
    // Prepare or after Finish.
    connect(sclist1, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!FDontChange && FOpen) SelectLayout(i);
    });
    for (QDoubleSpinBox* s : {sfmargx, sfmargy, sbmargx, sbmargy, sbetx, sbety})
        connect(s, &QDoubleSpinBox::valueChanged, this, [this, s](double) { SpinChanged(s); });
    connect(btnPost, &QPushButton::clicked, this, [this] { PostRecord(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { CancelRecord(); });
    // toggled also fires when RecordToControls sets the box, so the count has to be tested here;
    // otherwise showing a layout would mark it as edited.
    connect(chbDrawCutmarks, &QCheckBox::toggled, this, [this](bool on) {
        if (FDontChange || !FOpen) return;
        // The box shows the layout's own choice: a change is an edit that Post stores.
        FRecords[size_t(FRecordIndex)].Cut = on;
        MarkEdited();
        BuildSheetLayout();
        ShowPrinterMargins();
    });
    // clicked is not emitted by setChecked, so SetCutStyle can set the three buttons without
    // calling itself.
    connect(srd1, &QRadioButton::clicked, this, [this] { SetCutStyle(1); });
    connect(srd2, &QRadioButton::clicked, this, [this] { SetCutStyle(2); });
    connect(srd3, &QRadioButton::clicked, this, [this] { SetCutStyle(3); });
    cpbParserCol->OnChange = [this](TsColorSelect* s) { SetCutColor(uint32_t(s->ColorValue())); };
    // ShowSheet moves the tab itself with the count raised, which keeps this from calling it
    // again.
    connect(sPageControl1, &QTabWidget::currentChanged, this, [this](int i) {
        if (!FDontChange && FOpen) ShowSheet(i);
    });
    connect(sBitBtn8, &QPushButton::clicked, this, [this] { ShowSheet(0); });
    connect(sBitBtn9, &QPushButton::clicked, this, [this] { ShowSheet(1); });
    connect(sBitBtn1, &QPushButton::clicked, this, [this] { FPreview->ZoomWidth(); });
    connect(sBitBtn2, &QPushButton::clicked, this, [this] { FPreview->ZoomPage(); });
    connect(sBitBtn3, &QPushButton::clicked, this, [this] { FPreview->ZoomOut(); });
    connect(sBitBtn4, &QPushButton::clicked, this, [this] { FPreview->ZoomIn(); });
    connect(sBitBtn6, &QPushButton::clicked, this, [this] { PrintClick(); });
    connect(sBitBtn5, &QPushButton::clicked, this, [this] { ExportClick(); });
    connect(sBitBtn7, &QPushButton::clicked, this, [this] { ExportCmykClick(); });
    connect(sBitBtn10, &QPushButton::clicked, this, [this] { PrinterSettingsClick(); });
    // FOpen is not tested: choosing a printer does not depend on the sheets or the layout records.
    connect(sPrinterList1, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!FDontChange) PrinterListChange(i);
    });
    connect(sclose1, &QPushButton::clicked, this, [this] { close(); });
    SlotMap->OnSlotToggled = [this](int32_t K, bool Enabled) { SlotToggled(K, Enabled); };
    SlotMap->OnSlotContextClick = [this](int32_t K) { SlotContextClick(K); };
}

// ---- opening and closing ---------------------------------------------------------------------

int TfrmDemo::Execute()
{
    // Runs before the window is shown, so a missing card or layout throws to the caller without a
    // window having appeared.
    Prepare();
    showMaximized();
    const int r = exec();
    Finish();
    return r;
}

void TfrmDemo::Prepare()
{
    // A second call while the form is open keeps the running session and its edits.
    if (FOpen) return;
    if (!FContext.MainDocument || !FContext.Layouts)
        throw EDtpError(
            NamedText(QStringLiteral("strPreviewNoCard"),
                      QStringLiteral("The print preview has no card or no sheet format."), {}));
    // Lives until the end of the method, so filling the lists and edits below does not call their
    // handlers, and UpdatePreview still runs under it.
    TBusy busy(*this);
    FRecords = FContext.Layouts->Layouts();
    if (FRecords.empty())
        throw EDtpError(NamedText(QStringLiteral("strPreviewNoLayout"),
                                  QStringLiteral("The sheet format has no layout."), {}));
    // FRecords takes the edits, FStored keeps each layout as read or last posted. Both use the
    // same indexes, and DropEdits relies on that.
    FStored = FRecords;
    FEdited = false;
    // Everything the opening takes is given back by Finish, also after a failure here.
    FMainUndo = std::make_unique<TdtpUndoOff>(FContext.MainDocument);
    // Set before the try block because Finish returns at once while FOpen is false: a failure
    // below would otherwise leave the undo holder and the print copy in place.
    FOpen = true;
    try {
        FPreview->SetQuality(FContext.MainDocument->Quality());
        FPreview->SetHandleEdgeColor(255);
        FPreview->SetRenderDPI(300);
        // FillSheet takes the cards from this copy, which is made once per opening and released by
        // Finish.
        FCopy = CreatePrintCopy(*FContext.MainDocument);
        // One sheet for a card whose back has no shapes.
        const TdtpPage* back = FCopy->Pages(1);
        // Page 1 is the back. A missing back page and an empty one are treated alike.
        const bool twoSided = back && back->GetShapeCount() > 0;
        FPreview->SetPageCount(twoSided ? 2 : 1);
        sPageControl1->setTabVisible(1, twoSided);

        FPrinterNames = AvailablePrinterNames();
        {
            // clear, addItems and setCurrentIndex each can emit currentIndexChanged, which would
            // otherwise switch the printer while the list is being rebuilt.
            TValueScope<int32_t> own(FDontChange, FDontChange + 1);
            sPrinterList1->clear();
            sPrinterList1->addItems(FPrinterNames);
            // A printer that is not in the list gives index -1, so the list shows no choice
            // instead of a wrong one.
            sPrinterList1->setCurrentIndex(FPrinterNames.indexOf(FPrinter->printerName()));
        }
        UpdatePrinterControls();

        sclist1->clear();
        // If PaperPrint matches no layout, the index stays 0 and the first layout is opened.
        FRecordIndex = 0;
        for (size_t i = 0; i < FRecords.size(); ++i) {
            sclist1->addItem(FRecords[i].Name);
            if (FRecords[i].Name == FContext.PaperPrint && FRecordIndex == 0)
                FRecordIndex = int32_t(i);
        }
        sclist1->setCurrentIndex(FRecordIndex);
        // Decimals come before RecordToControls, because a spin edit rounds a value to its
        // decimals when it is set; raising them afterwards would not bring lost digits back.
        for (QDoubleSpinBox* s : {sfmargx, sfmargy, sbmargx, sbmargy, sbetx, sbety}) {
            s->setDecimals(FContext.UnitDecimals);
            s->setSingleStep(FContext.UnitIncrement);
        }
        // Zero slots and record -1 stand for sheets not filled yet. BuildSheetLayout then neither
        // refills them nor touches their shapes.
        FFilledSlotCount = 0;
        FFilledFormatRecord = -1;
        RecordToControls();
    } catch (...) {
        // Called while FOpen is still true, so it gives back whatever had been taken up to the
        // failure, and the caller still gets the exception.
        Finish();
        throw;
    }
    // Outside the try block: a layout that cannot be computed is reported there, and the form
    // opens all the same so that the user can correct its values or pick another layout.
    UpdatePreview();
}

// May be called more than once; the second call finds FOpen false and returns. The preview
// document and the printer are kept, so the form can be prepared again.
void TfrmDemo::Finish()
{
    if (!FOpen) return;
    // Lowered first, so handlers that test it stay quiet while the sheets are emptied.
    FOpen = false;
    {
        TdtpUpdateGroup update(*FPreview);
        for (int32_t i = 0; i < FPreview->PageCount(); ++i)
            if (TdtpPage* p = FPreview->Pages(i)) p->ShapeClear();
    }
    FCopy.reset();
    FMainUndo.reset();
}

void TfrmDemo::closeEvent(QCloseEvent* Event)
{
    // QDialog::closeEvent calls reject on a visible dialog, which asks ResolveEdits again. The
    // user still sees one question, because storing or dropping has cleared FEdited by then.
    if (FOpen && !ResolveEdits()) {
        Event->ignore();
        return;
    }
    QDialog::closeEvent(Event);
}

void TfrmDemo::reject()
{
    // Escape and the window's close box end here too.
    if (FOpen && !ResolveEdits()) return;
    QDialog::reject();
}

// ---- the layout record -------------------------------------------------------------------

int32_t* TfrmDemo::FieldOf(QDoubleSpinBox* Spin)
{
    // The pointer goes straight into the record on show, so it must be used at once: it is no
    // longer the right one after FRecordIndex changes or FRecords is filled anew. A spin edit
    // outside the six gives null, which the callers do not test, as they pass just these six.
    TPreviewLayoutRecord& r = FRecords[size_t(FRecordIndex)];
    if (Spin == sfmargx) return &r.MLeft;
    if (Spin == sfmargy) return &r.MTop;
    if (Spin == sbmargx) return &r.BLeft;
    if (Spin == sbmargy) return &r.BTop;
    if (Spin == sbetx) return &r.GX;
    if (Spin == sbety) return &r.GY;
    return nullptr;
}

void TfrmDemo::RecordToControls()
{
    // Without the raised count each setValue would come back through SpinChanged and store the
    // rounded figure. At a scale of 254, a stored 100 shows as 0.39, and writing that back would
    // give 99 and a layout marked as edited.
    TValueScope<int32_t> own(FDontChange, FDontChange + 1);
    // Sheet units per unit shown: UnitFactor turns the unit shown into millimetres. At a scale of
    // 100, a stored 1250 shows as 12.5.
    const double scale = FContext.UnitFactor * SheetUnitsPerMm;
    for (QDoubleSpinBox* s : {sfmargx, sfmargy, sbmargx, sbmargy, sbetx, sbety})
        s->setValue(double(*FieldOf(s)) / scale);
    chbDrawCutmarks->setChecked(Record().Cut);
    // Post and Cancel are live exactly while there is an edit; MarkEdited turns them on and this
    // turns them off after a post or a drop.
    btnPost->setEnabled(FEdited);
    btnCancel->setEnabled(FEdited);
    ShowPrinterMargins();
}

void TfrmDemo::MarkEdited()
{
    FEdited = true;
    btnPost->setEnabled(true);
    btnCancel->setEnabled(true);
}

void TfrmDemo::SpinChanged(QDoubleSpinBox* Spin)
{
    if (FDontChange || !FOpen) return;
    // The reverse of RecordToControls: at a scale of 100, a typed 12.5 becomes 1250.
    const double units = Spin->value() * FContext.UnitFactor * SheetUnitsPerMm;
    // Checked before the conversion, because casting a double that does not fit into int32_t is
    // undefined. Such a value is ignored and the record keeps its last one. At a scale of 25400
    // the spin edit's limit of 100000 would be 2,540,000,000, which is too large.
    if (!std::isfinite(units) || std::fabs(units) > 2147483647.0) return;
    *FieldOf(Spin) = int32_t(std::nearbyint(units));
    MarkEdited();
    // The sheets are rebuilt only if they were filled from this record. After a failed fill of a
    // newly chosen layout they may still belong to another one, and the edit then changes just the
    // record.
    if (FFilledFormatRecord == FRecordIndex) BuildSheetLayout();
}

// True means the caller may leave the current layout: nothing was edited, or the edits were stored
// or dropped. False means stay, and both closing paths and SelectLayout then stop.
bool TfrmDemo::ResolveEdits()
{
    if (!FOpen || !FEdited) return true;
    const QString question =
        Translate(QStringLiteral("storelayout"),
                  QStringLiteral("The margins, gaps or cut marks of the layout \"%1\" were "
                                 "changed. Store the changes in the sheet format?"))
            .arg(Record().Name);
    TStoreAnswer answer = saStay;
    if (FContext.AskStoreEdits) {
        answer = FContext.AskStoreEdits(question);
    } else {
        const auto b =
            QMessageBox::question(this, windowTitle(), question,
                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        // Escape in the question counts as Cancel, so it keeps the form and the edits as they are.
        answer = b == QMessageBox::Yes ? saStore : b == QMessageBox::No ? saDrop : saStay;
    }
    switch (answer) {
    case saStore:
        // A store that fails gives false, so the caller stays on the layout and the edits are not
        // lost.
        return PostRecord();
    case saDrop:
        // The sheets are not rebuilt here: the callers go on to close the form or to fill it with
        // another layout.
        DropEdits();
        return true;
    default:
        return false;
    }
}

void TfrmDemo::SelectLayout(int32_t Index)
{
    // While a fill runs, a change of record would mix two layouts on the sheets, so the request is
    // dropped.
    if (Index < 0 || Index >= int32_t(FRecords.size()) || FFilling) return;
    if (!ResolveEdits()) {
        // The edited layout stays on show, and the list says so.
        TValueScope<int32_t> own(FDontChange, FDontChange + 1);
        sclist1->setCurrentIndex(FRecordIndex);
        return;
    }
    // Moved only after ResolveEdits, which reads, stores or drops the record at the old index.
    FRecordIndex = Index;
    // Kept in the context, so the next Prepare opens with this layout.
    FContext.PaperPrint = FRecords[size_t(Index)].Name;
    RecordToControls();
    UpdatePreview();
}

// True also when there was nothing to store. On failure the message is shown here, and callers
// need only look at the result.
bool TfrmDemo::PostRecord()
{
    if (!FOpen || !FEdited) return true;
    try {
        // The record is posted by its index in the list that Prepare read. If this throws, FStored
        // and FEdited stay untouched, so the user can post again or cancel.
        FContext.Layouts->PostLayout(FRecordIndex, Record());
    } catch (const std::exception& e) {
        // Both texts go into one arg call, so a "%2" inside a layout's name is not taken for the
        // place of the error message.
        const QString text = Translate(QStringLiteral("postfailed"),
                                       QStringLiteral("The layout \"%1\" could not be stored: %2"))
                                 .arg(Record().Name, QString::fromUtf8(e.what()));
        if (FContext.ReportError)
            FContext.ReportError(text);
        else
            QMessageBox::warning(this, windowTitle(), text);
        return false;
    }
    // From here on, Cancel goes back to the values just stored.
    FStored.at(size_t(FRecordIndex)) = Record();
    FEdited = false;
    RecordToControls();
    return true;
}

void TfrmDemo::DropEdits()
{
    // Back to the layout as it was read or last stored.
    FRecords[size_t(FRecordIndex)] = FStored.at(size_t(FRecordIndex));
    FEdited = false;
    RecordToControls();
}

void TfrmDemo::CancelRecord()
{
    if (!FOpen || !FEdited) return;
    DropEdits();
    // The sheets still show the dropped values, so they are laid out again from the restored
    // record.
    BuildSheetLayout();
}

// ---- the sheets --------------------------------------------------------------------------

TSheetLayout TfrmDemo::LayoutFor(int32_t PageIndex) const
{
    // Computed from the record as edited, so changes show before they are posted. Index 1 asks for
    // the back. A failure comes back as ok = false with a text, and callers must test it before
    // using the rest.
    return ComputeSheetLayout(
        LayoutInputOf(Record(), *FContext.MainDocument, FContext.BleedMm, PageIndex == 1));
}

// The spin edits and the cut mark box stay enabled during a step; their handlers are muted by the
// count that TBusy raises.
void TfrmDemo::SetWorkControlsEnabled(bool Enabled)
{
    for (QWidget* w : {static_cast<QWidget*>(sBitBtn5), static_cast<QWidget*>(sBitBtn6),
                       static_cast<QWidget*>(sclose1), static_cast<QWidget*>(scombdpi),
                       static_cast<QWidget*>(sclist1)})
        w->setEnabled(Enabled);
    sBitBtn7->setEnabled(Enabled && bool(FContext.ExportCmyk));
    // The arrows depend on which sheet is on show, so turning the controls on works them out
    // afresh.
    if (Enabled)
        UpdateNavigation();
    else {
        sBitBtn8->setEnabled(false);
        sBitBtn9->setEnabled(false);
    }
}

void TfrmDemo::FillSheet(int32_t PageIndex)
{
    const TSheetLayout layout = LayoutFor(PageIndex);
    // Thrown before anything on the sheet changes; UpdatePreview and BuildSheetLayout catch it and
    // report it.
    if (!layout.ok) throw EDtpError(QString::fromStdString(layout.error));
    // Zero while the fill runs, so a fill that breaks off does not pass for a complete one.
    FFilledSlotCount = 0;
    // The range covers all sheets and the value is not reset here, so the gauge runs on from one
    // sheet to the next. Two sheets of 10 slots make 2 * (10 + 1) = 22 steps.
    const int32_t total = FPreview->PageCount() * (layout.SlotCount() + 1);
    sg1->setRange(0, std::max(1, total));
    sg1->show();
    FillSheetCards(*FPreview, *FCopy, PageIndex, layout, [this](int32_t, int32_t) {
        // Capped because QProgressBar ignores a value beyond its maximum.
        sg1->setValue(std::min(sg1->maximum(), sg1->value() + 1));
    });
    // Noted only after the fill has succeeded. BuildSheetLayout compares both with the current
    // layout to decide whether to refill and whether the sheets are its own to change.
    FFilledSlotCount = layout.SlotCount();
    FFilledFormatRecord = FRecordIndex;
    ++FFillCount;
    ShowPrinterMargins();
}

void TfrmDemo::UpdatePreview()
{
    // A call that arrives during a fill is dropped; clearing the sheets under a running fill would
    // break it.
    if (!FOpen || FFilling) return;
    TFlagScope filling(FFilling);
    TBusy busy(*this);
    try {
        // The layout is tested before the sheets are cleared, so a layout that cannot be computed
        // leaves the shapes on them in place.
        const TSheetLayout front = LayoutFor(0);
        if (!front.ok) throw EDtpError(QString::fromStdString(front.error));
        {
            TdtpUpdateGroup update(*FPreview);
            for (int32_t i = 0; i < FPreview->PageCount(); ++i)
                if (TdtpPage* p = FPreview->Pages(i)) p->ShapeClear();
            // All sheets take their size from the front's layout, and get it while they are empty.
            SizeSheets(*FPreview, front);
            // From the first update on the sheets show no margins (nor the printer's).
            FPreview->SetShowMargins(false);
            sg1->setValue(0);
            // The back goes first, so that FFilledSlotCount ends up describing the front, which is
            // the sheet shown next and the one BuildSheetLayout compares with.
            if (FPreview->PageCount() > 1) FillSheet(1);
            FillSheet(0);
        }
        FPreview->SetCurrentPageIndex(0);
        FPreview->ZoomWidth();
    } catch (const std::exception& e) {
        // Zero keeps BuildSheetLayout from trying the same failed fill again and reporting it
        // twice.
        FFilledSlotCount = 0;
        Report(e);
    }
    sg1->setValue(0);
    // Lowered before the scope ends, because BuildSheetLayout does not refill while it is set.
    FFilling = false;
    BuildSheetLayout();
    UpdatePageText();
}

void TfrmDemo::BuildSheetLayout()
{
    if (!FOpen) return;
    // A negative index, with no current page, is read as the front.
    const int32_t shown = std::max(0, FPreview->CurrentPageIndex());
    FLayout = LayoutFor(shown);
    TdtpPage* sheet = FPreview->Pages(shown);
    if (!FLayout.ok || !sheet) {
        // The map gets the failed layout too, so it does not go on showing the slots of the
        // previous one. The sheets are left alone.
        SlotMap->SetSheetLayout(FLayout);
        return;
    }
    // A changed slot count of the filled layout refills the sheet on show, once: the fill and
    // this layout share one function and one sheet size, so the refill cannot recur.
    if (!FFilling && FFilledSlotCount != 0 && FLayout.SlotCount() != FFilledSlotCount &&
        FRecordIndex == FFilledFormatRecord) {
        // Example: the sheet was filled with 10 slots and a wider gap leaves room for 8. Moving
        // the cards is not enough then, so the sheet is filled again.
        TFlagScope filling(FFilling);
        TBusy busy(*this);
        try {
            FillSheet(shown);
        } catch (const std::exception& e) {
            FFilledSlotCount = 0;
            Report(e);
        }
    }
    // Read after a possible refill and from the sheet itself, which is where SlotToggled sets
    // them. The map and the cut marks get the same list.
    const std::vector<bool> states = SlotStates(*sheet, FLayout.SlotCount());
    SlotMap->SetSheetLayout(FLayout, states);
    // The shapes belong to another record's fill, so this layout must not move them; the map alone
    // has been updated.
    if (FRecordIndex != FFilledFormatRecord) return;
    TdtpUpdateGroup update(*FPreview);
    if (TdtpPage* front = FPreview->Pages(0)) {
        // The margins go on the front sheet even while the back is on show, so the front's own
        // layout is needed then.
        const TSheetLayout frontLayout = shown == 0 ? FLayout : LayoutFor(0);
        if (frontLayout.ok) {
            front->SetMarginLeft(float(frontLayout.frontMargins.left));
            front->SetMarginTop(float(frontLayout.frontMargins.top));
            front->SetMarginRight(float(frontLayout.frontMargins.right));
            front->SetMarginBottom(float(frontLayout.frontMargins.bottom));
        }
    }
    // Runs for the sheet on show; the other one is placed when ShowSheet brings it up.
    PlaceSlots(*sheet, FLayout);
    // Cut marks go on the front only. They are drawn when a type is chosen and the layout asks for
    // them, and taken away otherwise, so switching the box off clears marks drawn earlier.
    if (shown == 0) {
        const bool styled = srd1->isChecked() || srd2->isChecked() || srd3->isChecked();
        if (styled && chbDrawCutmarks->isChecked())
            DrawCutMarks(*FPreview, FLayout, FContext.CutType, FContext.ParserColor, states);
        else
            RemoveCutMarks(*sheet);
    }
}

void TfrmDemo::ShowSheet(int32_t PageIndex)
{
    // With a one-sided card the page count is 1, so a request for the back ends here.
    if (!FOpen || PageIndex < 0 || PageIndex >= FPreview->PageCount()) return;
    // Moving the tab emits currentChanged, which would otherwise enter this method again.
    TValueScope<int32_t> own(FDontChange, FDontChange + 1);
    // Comes first, because the caption, the layout and the arrows are all worked out from the
    // current page index.
    FPreview->SetCurrentPageIndex(PageIndex);
    sPageControl1->setCurrentIndex(PageIndex);
    FPreview->ClearSelection();
    UpdatePageText();
    BuildSheetLayout();
    UpdateNavigation();
}

void TfrmDemo::UpdatePageText()
{
    const int32_t i = std::max(0, FPreview->CurrentPageIndex());
    // The numbers are put into the literal before the caption is joined to it, so a percent sign
    // in a caption stays as it is. The front of two sheets reads "Front ( 1/2 )" when its caption
    // is "Front".
    sLabel4->setText((i == 1 ? FContext.BackCaption : FContext.FrontCaption) +
                     QStringLiteral(" ( %1/%2 )").arg(i + 1).arg(FPreview->PageCount()));
}

void TfrmDemo::UpdateNavigation()
{
    const int32_t i = FPreview->CurrentPageIndex();
    // With one sheet both arrows are off; with two, the front leaves the right arrow on and the
    // back the left one.
    sBitBtn8->setEnabled(i > 0);
    sBitBtn9->setEnabled(FPreview->PageCount() > 1 && i < FPreview->PageCount() - 1);
}

// ---- slots ---------------------------------------------------------------------------------

void TfrmDemo::SlotToggled(int32_t K, bool Enabled)
{
    if (!FOpen) return;
    // The state is kept in the preview document, and the rebuild reads it back for the map and the
    // cut marks, so it must be set first.
    SetSlotEnabled(*FPreview, K, Enabled);
    BuildSheetLayout();
}

void TfrmDemo::SlotContextClick(int32_t K)
{
    // Without a chooser in the context the click has no effect.
    if (!FOpen || !FContext.ChooseSlotDocument) return;
    const QString file = FContext.ChooseSlotDocument();
    if (file.isEmpty()) return;
    try {
        LoadDocument(file, SlotName(K));
    } catch (const std::exception& e) {
        Report(e);
    }
}

void TfrmDemo::LoadDocument(const QString& AFileName, const QString& BPageName)
{
    // A temporary document, gone when the method returns. Exceptions from reading pass through to
    // the caller; SlotContextClick reports them.
    TdtpDocument loaded;
    // Switched off before the reading, so the load is not recorded step by step in a document that
    // is thrown away.
    loaded.DisableUndo();
    loaded.SetAutoPageUpdate(false);
    // A reader from the context takes the place of the document's own file loading.
    if (FContext.ReadDocument)
        FContext.ReadDocument(loaded, AFileName);
    else
        loaded.LoadFromFile(AFileName);
    // Prepared before its content goes into the slots, so they receive the print form of it.
    PreparePrintCopy(loaded);
    PutDocumentIntoSlots(*FPreview, loaded, BPageName);
}

// ---- cut marks -------------------------------------------------------------------------------

void TfrmDemo::SetCutStyle(int32_t Style)
{
    // A style outside 1 to 3 is ignored and the current one stays.
    if (Style < 1 || Style > 3) return;
    // The type belongs to the context and not to the layout record, so it is not marked as an edit
    // and Post does not store it. The cut mark box works the other way.
    FContext.CutType = Style;
    ++FDontChange;
    srd1->setChecked(Style == 1);
    srd2->setChecked(Style == 2);
    srd3->setChecked(Style == 3);
    --FDontChange;
    BuildSheetLayout();
    ShowPrinterMargins();
}

void TfrmDemo::SetCutColor(uint32_t Color)
{
    // Keeps the low 24 bits: 0xFF123456 becomes 0x123456.
    FContext.ParserColor = Color & 0xFFFFFF;
    cpbParserCol->SetColorValue(TColor(FContext.ParserColor));
    // Only the colour of existing marks changes, so no new layout is needed.
    if (FOpen) RecolorCutMarks(*FPreview, FContext.ParserColor);
}

// ---- printing and export -------------------------------------------------------------------

bool TfrmDemo::PrinterInstalled() const
{
    // Answers from the list read by the constructor and again by each Prepare, so a printer added
    // while the form is open does not count yet.
    return !FPrinterNames.isEmpty();
}

QString TfrmDemo::PdfFileName() const
{
    // The file last written from this form wins over the context's name, so printing again
    // proposes the same file. PrintClick sets it after a successful write.
    if (!FLastPdf.isEmpty()) return FLastPdf;
    if (!FContext.PdfFileName.isEmpty()) return FContext.PdfFileName;
    // The Documents folder, or the home folder where there is none yet.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::homePath();
    return QDir(folder).filePath(QStringLiteral("Plakora.pdf"));
}

void TfrmDemo::UpdatePrinterControls()
{
    const bool any = PrinterInstalled();
    sPrinterList1->setEnabled(any);
    // A combo box shows its placeholder only while nothing is chosen, which is the case with an
    // empty list.
    sPrinterList1->setPlaceholderText(
        any ? QString()
            : Translate(QStringLiteral("strNoPrinter"), TPrintDialogEx::NoPrinterText()));
    sBitBtn10->setEnabled(any);
    sBitBtn10->setToolTip(
        any ? Translate(
                  QStringLiteral("strPrinterSettingsTip"),
                  QStringLiteral("The settings of the printer: paper, orientation and margins"))
            : Translate(QStringLiteral("strNoPrinterSettingsTip"),
                        QStringLiteral("No printer is installed, so there are no printer settings. "
                                       "Print writes the sheets to a PDF file.")));
}

void TfrmDemo::PrinterListChange(int32_t Index)
{
    // The index is a position in FPrinterNames, which filled the list in the same order. An
    // emptied list reports -1.
    if (Index < 0 || Index >= FPrinterNames.size()) return;
    try {
        if (FContext.Registry)
            SelectPrinter(*FPrinter, FPrinterNames, Index, *FContext.Registry);
        else
            FPrinter->setPrinterName(FPrinterNames.at(Index));
    } catch (const std::exception& e) {
        Report(e);
    }
    ShowPrinterMargins();
}

void TfrmDemo::PrinterSettingsClick()
{
    if (!PrinterInstalled()) return;
    try {
        if (FContext.Registry) {
            RunPrinterSettingsDialog(*FPrinter, FPrinter->printerName(), *FContext.Registry, this);
        } else {
            QPageSetupDialog dialog(FPrinter.get(), this);
            dialog.setObjectName(QStringLiteral("PrinterSettingsDialog"));
            dialog.exec();
        }
    } catch (const std::exception& e) {
        Report(e);
    }
    // Done after a cancelled dialog and after a failure too, so the sheets show what the printer
    // now holds.
    ShowPrinterMargins();
}

void TfrmDemo::ShowPrinterMargins()
{
    // Only while the sheets show their margins: until the first update hides them.
    if (!FPreview->ShowMargins()) return;
    const TSheetMargins m = PrinterMarginsMm(*FPrinter);
    {
        TdtpUpdateGroup update(*FPreview);
        for (int32_t i = 0; i < FPreview->PageCount(); ++i)
            if (TdtpPage* p = FPreview->Pages(i)) {
                p->SetMarginLeft(float(m.left));
                p->SetMarginTop(float(m.top));
                p->SetMarginRight(float(m.right));
                p->SetMarginBottom(float(m.bottom));
            }
    }
    FPreview->SetShowMargins(true);
}

void TfrmDemo::FreezePicture()
{
    // The picture is taken before the label is shown, as grab also paints visible children and
    // would take in the label itself.
    ImageEnView1->setGeometry(dtpPrintPreview->rect());
    ImageEnView1->setPixmap(dtpPrintPreview->grab());
    ImageEnView1->show();
    ImageEnView1->raise();
}

void TfrmDemo::ReleasePicture()
{
    ImageEnView1->hide();
    // Drops the pixmap, which is as large as the view.
    ImageEnView1->clear();
}

void TfrmDemo::PrintClick()
{
    if (!FOpen) return;
    const bool printer = PrinterInstalled();
    // Paper and orientation come from the record as edited, even if it has not been posted.
    if (printer) ApplySheetPrinterSetup(*FPrinter, SheetPrinterSetup(Record(), 1));
    FreezePicture();
    // However the job ends: settings kept, picture released, progress closed, form enabled.
    struct TJobEnd
    {
        TfrmDemo& F;
        ~TJobEnd()
        {
            // A destructor must not let an exception out, or the program ends, so a failure to
            // save the settings is swallowed and the clean-up below still runs.
            try {
                // Saved after a cancelled dialog too, but not without a printer or when FPdfOutput
                // directs the job to a file.
                if (F.FContext.Registry && F.PrinterInstalled() && F.FPdfOutput.isEmpty())
                    F.FContext.Registry->SavePrinterSettings(F.FPrinter->printerName(),
                                                             *F.FPrinter);
            } catch (...) {
            }
            F.ReleasePicture();
            if (F.FContext.Progress) {
                // The canvas belongs to the job that has just ended, so the progress window must
                // let go of it.
                F.FContext.Progress->SetPrintJob(nullptr);
                F.FContext.Progress->hide();
            }
            F.setEnabled(true);
            F.sg1->setValue(0);
        }
    } end{*this};
    // Without a printer the dialog prints to a PDF file.
    TPrintDialogEx dialog(printer ? FPrinter->printerName() : QString(), this);
    dialog.TranslateConstant = FContext.TranslateConstant;
    dialog.SetMinMaxPage(1, FPreview->PageCount());
    dialog.SetFromPage(1);
    dialog.SetToPage(FPreview->PageCount());
    // A set FPdfOutput both names the file and ticks printing to file; otherwise the name is just
    // a proposal.
    dialog.SetOutputFileName(FPdfOutput.isEmpty() ? PdfFileName() : FPdfOutput);
    dialog.SetPrintToFile(!FPdfOutput.isEmpty());
    const bool ok = ExecPrintDialog ? ExecPrintDialog(dialog) : dialog.Execute();
    // Cancelled: the clean-up object still releases the picture.
    if (!ok) return;
    const bool toFile = dialog.PrintToFile();
    if (!toFile) FPrinter->setCopyCount(dialog.Copies());
    if (FContext.Progress && !FContext.Progress->isVisible()) FContext.Progress->show();
    setEnabled(false);
    // The gauge follows the job while it prints; the preview's own handler comes back after.
    const TValueScope<TdtpProgressEvent> gauge(
        FPreview->OnProgress,
        [this](TdtpDocument*, TdtpProgressType AType, int32_t, int32_t ATotal, float APercent) {
            // Progress of other kinds is ignored, and so is a share above 1, which is no valid
            // part of a job.
            if (AType != ptPrint || APercent > 1 || !FContext.Progress) return;
            // APercent is the share of the whole job done, so the gauge moves evenly over the
            // sheets (scaling it by the sheet number as well would race ahead on later sheets).
            const int32_t maximum = std::max(1, ATotal * 100);
            // A hundred steps per sheet: with two sheets the maximum is 200, and a share of 0.5
            // sets the gauge to 100.
            FContext.Progress->sg12->setMaximum(maximum);
            FContext.Progress->sg12->setValue(
                std::clamp(int32_t(std::lround(double(APercent) * maximum)), 0, maximum));
        });
    const auto onJob = [this](TdtpPrintCanvas* Job) {
        if (FContext.Progress) FContext.Progress->SetPrintJob(Job);
    };
    try {
        if (toFile) {
            const QString file = dialog.OutputFileName();
            // The printer's resolution is used for the file, but not above the limit for PDF
            // files.
            const int32_t dpi = std::min(FPrinter->resolution(), MaxPdfFileDpi);
            // A false result leaves FLastPdf as it was, so a file that was not written is not
            // proposed next time.
            if (PrintSheetsToPdf(*FPreview, file, dpi, SheetPrinterSetup(Record(), 1),
                                 dialog.StartIndex(), dialog.PageCountToPrint(), FContext.Title,
                                 onJob))
                FLastPdf = file;
        } else {
            PrintSheets(*FPreview, *FPrinter, dialog.StartIndex(), dialog.PageCountToPrint(),
                        FContext.Title, onJob);
        }
    } catch (const std::exception& e) {
        Report(e);
    }
}

void TfrmDemo::ExportClick()
{
    if (!FOpen) return;
    TdtpPage* sheet = FPreview->CurrentPage();
    if (!sheet) return;
    // Anything but the second entry, an empty choice included, means 300.
    const int32_t dpi = scombdpi->currentIndex() == 1 ? 600 : 300;
    // Tested for this sheet and resolution before a file is asked for, so the user does not choose
    // a name for an export that would be refused. An empty text means it may go on.
    const QString refused = CheckSheetExport(sheet->PageWidth(), sheet->PageHeight(), dpi);
    if (!refused.isEmpty()) {
        if (FContext.ReportError) FContext.ReportError(refused);
        return;
    }
    QString file;
    // ChooseExportFile comes first, then the context's chooser, then the form's own dialog. Each
    // gives an empty name for a cancelled choice.
    if (ChooseExportFile)
        file = ChooseExportFile(dpi);
    else if (FContext.ChooseImageFile)
        file = FContext.ChooseImageFile(ExportDialogTitle(), ExportFileProposal());
    else
        file = ChooseExportFileByDialog();
    if (file.isEmpty()) return;
    FreezePicture();
    TBusy busy(*this);
    struct TEnd
    {
        TfrmDemo& F;
        ~TEnd()
        {
            // This object was declared after the busy scope and ends before it, so the live view
            // is back and the resolution is again the 300 set by Prepare before the controls come
            // on.
            F.ReleasePicture();
            F.FPreview->SetRenderDPI(300);
        }
    } end{*this};
    try {
        ExportSheet(*sheet, file, dpi);
    } catch (const std::exception& e) {
        Report(e);
    }
}

QString TfrmDemo::ExportDialogTitle() const
{
    return Translate(QStringLiteral("strSheetExportTitle"), QStringLiteral("Export as image"));
}

QString TfrmDemo::ExportFileProposal() const
{
    // The base is a path without an extension: "out/card" gives "out/card.jpg".
    QString base = FContext.ExportFileBase;
    if (base.isEmpty()) {
        QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::homePath();
        base = QDir(folder).filePath(QStringLiteral("Plakora"));
    }
    return base + QStringLiteral(".jpg");
}

QString TfrmDemo::ChooseExportFileByDialog()
{
    // The types the export writes; a name typed without an extension takes the chosen type's.
    static const std::pair<const char*, const char*> types[] = {{"JPEG (*.jpg *.jpeg)", "jpg"},
                                                                {"PNG (*.png)", "png"},
                                                                {"TIFF (*.tif *.tiff)", "tif"},
                                                                {"BMP (*.bmp)", "bmp"},
                                                                {"PDF (*.pdf)", "pdf"}};
    // Filled in the order of types, so a position in this list is also the position of the
    // extension.
    QStringList filters;
    for (const auto& [filter, ext] : types)
        filters << QString::fromLatin1(filter);
    QFileDialog dialog(this, ExportDialogTitle());
    dialog.setObjectName(QStringLiteral("ExportImageDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(filters);
    const QFileInfo proposal(ExportFileProposal());
    dialog.setDirectory(proposal.absolutePath());
    dialog.selectFile(proposal.fileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    QString file = dialog.selectedFiles().first();
    // Gives -1 when the dialog reports a filter that is not in the list; the name then stays as
    // typed.
    const qsizetype chosen = filters.indexOf(dialog.selectedNameFilter());
    // "card" with the PNG filter becomes "card.png", while "card.tif" keeps its own extension
    // whichever filter is chosen.
    if (QFileInfo(file).suffix().isEmpty() && chosen >= 0)
        file += u'.' + QLatin1String(types[chosen].second);
    return file;
}

void TfrmDemo::ExportCmykClick()
{
    if (!FOpen || !FContext.ExportCmyk) return;
    // Just the sheet on show is handed over, front or back; without a current page nothing
    // happens.
    if (TdtpPage* sheet = FPreview->CurrentPage()) FContext.ExportCmyk(*sheet);
}

void TfrmDemo::Report(const std::exception& E)
{
    // The message bytes are read as UTF-8, so texts with accents must be stored that way in the
    // exception.
    const QString text = QString::fromUtf8(E.what());
    if (FContext.ReportError)
        FContext.ReportError(text);
    else
        QMessageBox::warning(this, windowTitle(), text);
}

} // namespace plakora

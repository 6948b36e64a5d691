// The "Export as Image" dialog and its border rules (see ExportImage.h).
#include "output/ExportImage.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "engine/shapes/dtpLineShape.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "engine/view/dtpDocumentControl.h"
#include "platform/core/Rounding.h"

#include <QApplication>
#include <QBuffer>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace plakora {

// ---- the border ------------------------------------------------------------------------------

std::array<TExportCutLine, 8> ExportCutLines(float W, float H, float B)
{
    // For a 91 x 61 card with 3 mm bleed, the vertical marks stand at x = 13 and x = 98 (10 + 91 -
    // 3). The upper ones run from y = 2 to 9 and the lower ones from y = 79 to 72. The card covers
    // y = 10 to 71 on the enlarged page, so each mark stops 1 mm short of it.
    const float m = ExportBorderMm;
    // Vertical marks at the left and right trim lines, above and below the card; horizontal
    // marks at the top and bottom trim lines, left and right of it.
    return {{{m + B, 2, m + B, 9},
             {m + W - B, 2, m + W - B, 9},
             {m + B, H + 18, m + B, H + 11},
             {m + W - B, H + 18, m + W - B, H + 11},
             {2, m + B, 9, m + B},
             {2, m + H - B, 9, m + H - B},
             {W + 18, m + B, W + 11, m + B},
             {W + 18, m + H - B, W + 11, m + H - B}}};
}

// The shape names carry the state between calls: they tell which shapes belong to the border and
// which have already been shifted. Renaming a card shape elsewhere would therefore break the next
// switch.
void BuildExportBorder(TdtpPage& Page, bool Cutmarks, float W, float H, float B)
{
    const float m = ExportBorderMm;
    // The old border goes first, or the loops below would shift and rename it like a card shape.
    // Counting down keeps the remaining indices valid while shapes are deleted.
    for (int32_t i = Page.GetShapeCount() - 1; i >= 0; --i)
        if (const TdtpShape* s = Page.GetShape(i); s && s->Name() == ExportNames::CutMarks)
            Page.ShapeDelete(i);
    Page.SetMarginLeft(m);
    Page.SetMarginTop(m);
    Page.SetMarginRight(m);
    Page.SetMarginBottom(m);
    if (Cutmarks) {
        Page.SetPageWidth(W + 2 * m);
        Page.SetPageHeight(H + 2 * m);
        for (int32_t i = 0; i < Page.GetShapeCount(); ++i) {
            TdtpShape* s = Page.GetShape(i);
            // The name test makes a repeated call harmless. A shape at 4 mm goes to 14 mm and is
            // renamed, a second call with cut marks leaves it at 14, and a call without them takes
            // it back to 4.
            if (s->Name() != ExportNames::Moved) {
                s->SetDocLeft(s->DocLeft() + m);
                s->SetDocTop(s->DocTop() + m);
            }
            s->SetName(ExportNames::Moved);
        }
    } else {
        Page.SetPageWidth(W);
        Page.SetPageHeight(H);
        for (int32_t i = 0; i < Page.GetShapeCount(); ++i) {
            TdtpShape* s = Page.GetShape(i);
            if (s->Name() == ExportNames::Moved) {
                s->SetDocLeft(s->DocLeft() - m);
                s->SetDocTop(s->DocTop() - m);
            }
            s->SetName(ExportNames::NotMoved);
        }
        return;
    }
    // A 10 mm wide white outline centred 5 mm out from the card covers the band around it.
    auto band = std::make_unique<TdtpRectangleShape>();
    // The band and the lines share one name, by which the next call finds and deletes them.
    band->SetName(ExportNames::CutMarks);
    // Without a fill, the inside of the rectangle leaves the card visible.
    band->SetUseFill(false);
    band->SetOutlineWidth(10);
    band->SetOutlineColor(TColor(0xFFFFFF));
    // With W = 91 the outline's middle runs at x = 5 and x = 106, and 5 mm to either side of it
    // covers 0 to 10 and 101 to 111, the full width of the border on a 111 mm page.
    band->SetDocBounds(5, 5, W + 10, H + 10);
    Page.ShapeAdd(std::move(band));
    for (const TExportCutLine& l : ExportCutLines(W, H, B)) {
        auto line = std::make_unique<TdtpLineShape>();
        line->SetName(ExportNames::CutMarks);
        line->SetPoint(0, {l.x1, l.y1});
        line->SetPoint(1, {l.x2, l.y2});
        line->SetLineWidth(0.1f);
        line->SetFillColor(TColor(0x000000));
        Page.ShapeAdd(std::move(line));
    }
}

// ---- the dialog --------------------------------------------------------------------------

namespace {

// The wait cursor and the dialog disabled for a scope.
class TDialogBusy
{
public:
    // FWas keeps the earlier state, so a widget that was already disabled stays so afterwards. Qt
    // stacks override cursors, and each one set needs its own restore; the destructor sees to that
    // even when an exception ends the scope.
    explicit TDialogBusy(QWidget& W) : FW(W), FWas(W.isEnabled())
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        FW.setEnabled(false);
    }
    ~TDialogBusy()
    {
        FW.setEnabled(FWas);
        QApplication::restoreOverrideCursor();
    }
    // A copy would restore the cursor a second time and upset Qt's stack.
    TDialogBusy(const TDialogBusy&) = delete;
    TDialogBusy& operator=(const TDialogBusy&) = delete;

private:
    QWidget& FW;
    bool FWas;
};

// Window updates held back for a scope.
class TNoUpdates
{
public:
    // Scopes may nest: Open() holds one while RebuildBorder() opens another. The inner one finds
    // updates already off and puts back "off", so painting resumes only when the outer scope ends.
    explicit TNoUpdates(QWidget& W) : FW(W), FWas(W.updatesEnabled())
    {
        FW.setUpdatesEnabled(false);
    }
    ~TNoUpdates() { FW.setUpdatesEnabled(FWas); }
    TNoUpdates(const TNoUpdates&) = delete;
    TNoUpdates& operator=(const TNoUpdates&) = delete;

private:
    QWidget& FW;
    bool FWas;
};

} // namespace

// FCopy is made in the initializer list because the view built further down takes a pointer to it.
// The document stays empty, with two pages, until Open() fills it.
TExportImage::TExportImage(QWidget* Parent)
    : QDialog(Parent), FCopy(std::make_unique<TdtpDocument>())
{
    setObjectName(QStringLiteral("ExportImage"));
    setWindowTitle(QStringLiteral("Export as Image..."));
    resize(700, 419);

    TdtpDocument& doc = *FCopy;
    doc.SetDevice(dtPrinter);
    doc.SetReadOnly(true);
    doc.SetMode(vmBrowse);
    doc.SetUndoEnabled(false);
    doc.DisableUndo();
    doc.SetShowMargins(false);
    doc.SetColor(0x000000);
    doc.SetPageCount(2);
    doc.SetStoreThumbnails(false);
    doc.SetAutoDeleteShape(false);
    doc.SetOptimizedPrinting(true);
    // The callback captures this, so the destructor clears it before the document goes.
    doc.OnProgress = [this](TdtpDocument*, TdtpProgressType Type, int32_t, int32_t, float P) {
        RenderProgress(Type == ptCreate, P);
    };

    auto* root = new QHBoxLayout(this);
    // The dark frame behind the view.
    Shape1 = new QFrame(this);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setMinimumSize(360, 240);
    Shape1->setAutoFillBackground(true);
    QPalette pal = Shape1->palette();
    pal.setColor(QPalette::Window, QColor(0x60, 0x60, 0x60));
    Shape1->setPalette(pal);
    auto* frameLayout = new QVBoxLayout(Shape1);
    frameLayout->setContentsMargins(16, 16, 5, 5);
    DocumentSave1 = new TdtpDocumentControl(FCopy.get(), Shape1);
    DocumentSave1->setObjectName(QStringLiteral("DocumentSave1"));
    frameLayout->addWidget(DocumentSave1);
    root->addWidget(Shape1, 1);

    auto* side = new QVBoxLayout();
    root->addLayout(side);
    auto* dpiBox = new QGroupBox(QStringLiteral("DPI"), this);
    sRadioGroup1 = dpiBox;
    sRadioGroup1->setObjectName(QStringLiteral("sRadioGroup1"));
    auto* dpiLayout = new QVBoxLayout(dpiBox);
    FDpiButtons = new QButtonGroup(this);
    const char* names[] = {"300 DPI", "600 DPI", "1200 DPI"};
    // The button ids 0, 1 and 2 are what SelectedDpi() and SelectDpiIndex() work with, so the
    // order of the names must match the switch there.
    for (int i = 0; i < 3; ++i) {
        auto* b = new QRadioButton(QString::fromLatin1(names[i]), dpiBox);
        b->setObjectName(QStringLiteral("sRadioGroup1_%1").arg(i));
        FDpiButtons->addButton(b, i);
        dpiLayout->addWidget(b);
    }
    FDpiButtons->button(0)->setChecked(true);
    side->addWidget(dpiBox);

    cutmarks = new QCheckBox(QStringLiteral("Cutmarks"), this);
    cutmarks->setObjectName(QStringLiteral("cutmarks"));
    // The texts taken from other forms on showing are not the dialog's own to translate.
    cutmarks->setProperty("lngSkip", true);
    side->addWidget(cutmarks);

    sLabel2 = new QLabel(QStringLiteral("Select side :"), this);
    sLabel2->setObjectName(QStringLiteral("sLabel2"));
    side->addWidget(sLabel2);
    auto* pages = new QHBoxLayout();
    sBitBtn8 = new QPushButton(QStringLiteral("<"), this);
    sBitBtn8->setObjectName(QStringLiteral("sBitBtn8"));
    sBitBtn8->setToolTip(QStringLiteral("Front"));
    sBitBtn9 = new QPushButton(QStringLiteral(">"), this);
    sBitBtn9->setObjectName(QStringLiteral("sBitBtn9"));
    sBitBtn9->setToolTip(QStringLiteral("Back"));
    pages->addWidget(sBitBtn8);
    pages->addWidget(sBitBtn9);
    side->addLayout(pages);

    sg1 = new QProgressBar(this);
    sg1->setObjectName(QStringLiteral("sg1"));
    sg1->setRange(0, 100);
    sg1->setValue(0);
    sg1->setFormat(QStringLiteral("%p%"));
    side->addWidget(sg1);
    side->addStretch(1);

    saveimage1 = new QPushButton(QStringLiteral("Save"), this);
    saveimage1->setObjectName(QStringLiteral("saveimage1"));
    saveimage1->setDefault(true);
    saveimage1->setProperty("lngSkip", true);
    side->addWidget(saveimage1);
    sBitBtn1 = new QPushButton(QStringLiteral("Close"), this);
    sBitBtn1->setObjectName(QStringLiteral("sBitBtn1"));
    sBitBtn1->setProperty("lngSkip", true);
    side->addWidget(sBitBtn1);

    // Qt sends clicked for a user's click but not for setChecked(), so ticking the box from code
    // does not rebuild the border.
    connect(cutmarks, &QCheckBox::clicked, this, [this] { cutmarksClick(); });
    connect(sBitBtn8, &QPushButton::clicked, this, [this] { PreviousPage(); });
    connect(sBitBtn9, &QPushButton::clicked, this, [this] { NextPage(); });
    connect(saveimage1, &QPushButton::clicked, this, [this] { saveimage1Click(); });
    // This is QWidget's close(), not Close() of this class. On a visible dialog it leads through
    // reject() to done(), which then calls Close().
    connect(sBitBtn1, &QPushButton::clicked, this, [this] { close(); });
}

// Members are destroyed before the QWidget base deletes its children, so without the explicit
// delete the view would outlive FCopy. Deleting a child widget also takes it off its parent's
// list, so it is not deleted twice.
TExportImage::~TExportImage()
{
    // The view refers to the copy: it goes first.
    delete DocumentSave1;
    DocumentSave1 = nullptr;
    FCopy->OnProgress = nullptr;
}

// Spontaneous show events come from the window system, for instance when a minimized window is
// restored. Running Open() for those would copy the card again and jump back to the front page.
void TExportImage::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (!e->spontaneous()) Open();
}

void TExportImage::done(int r)
{
    Close();
    QDialog::done(r);
}

// The view stays hidden and updates are held back while the document is replaced, so the
// half-built copy is not painted.
void TExportImage::Open()
{
    TNoUpdates frozen(*this);
    DocumentSave1->hide();
    TakeOtherFormsTexts();
    // Set before the copying, so that Close() still clears the copy if CopyCard() throws halfway.
    FOpen = true;
    CopyCard();
    // The front first; the back only when it holds something.
    ShowPage(0);
    DocumentSave1->show();
}

void TExportImage::TakeOtherFormsTexts()
{
    if (!OtherFormsTexts) return;
    const TOtherFormsTexts t = OtherFormsTexts();
    if (!t.Caption.isEmpty()) setWindowTitle(t.Caption);
    if (!t.Cutmarks.isEmpty()) cutmarks->setText(t.Cutmarks);
    if (!t.Save.isEmpty()) saveimage1->setText(t.Save);
    if (!t.Close.isEmpty()) sBitBtn1->setText(t.Close);
}

// The early return makes a second call do nothing. Afterwards the copy is back to two empty pages,
// as the constructor left it, and the click handlers ignore input because FOpen is false.
void TExportImage::Close()
{
    if (!FOpen) return;
    FOpen = false;
    FCopy->ClearSelection();
    FCopy->ClearDoc();
    FCopy->SetPageCount(2);
    sg1->setValue(0);
}

// The card travels through a memory stream, saved by the main document and loaded by the copy, so
// the two share no shapes and the border can move the copy's freely.
void TExportImage::CopyCard()
{
    TDialogBusy busy(*this);
    TdtpDocument& doc = *FCopy;
    if (!MainDocument) {
        doc.ClearDoc();
        doc.SetPageCount(2);
        return;
    }
    doc.SetQuality(MainDocument->Quality());
    doc.SetRenderDpm(MainDocument->RenderDpm());
    doc.SetHandleEdgeColor(0xFFFFFF);
    doc.SetShowMargins(false);
    doc.SetOptimizedPrinting(true);
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    {
        TdtpUndoOff mainUndo(MainDocument);
        MainDocument->SaveToStream(stream);
    }
    // Writing leaves the buffer's position at its end; loading has to start from the beginning.
    stream.seek(0);
    doc.LoadFromStream(stream);
    // A one-page card gets a blank second page, so there is a back page to test, and having no
    // shapes it leaves the ">" button off.
    while (doc.PageCount() < 2)
        doc.PageAdd(nullptr);
    // Set again after loading, so that these hold whatever the stream brought along.
    doc.SetReadOnly(true);
    doc.SetMode(vmBrowse);
    doc.ZoomPage();
}

// Index 0 is the front and 1 the back; an index out of range changes nothing.
void TExportImage::ShowPage(int32_t Index)
{
    TdtpDocument& doc = *FCopy;
    if (Index < 0 || Index >= doc.PageCount()) return;
    doc.SetCurrentPageIndex(Index);
    doc.ClearSelection();
    TdtpPage* back = doc.PageCount() > 1 ? doc.Pages(1) : nullptr;
    // The page has to be loaded before its shapes are counted, or a back not yet read could pass
    // for a blank one.
    if (back) back->LoadPageAsNeeded();
    const bool hasBack = back && back->GetShapeCount() > 0;
    sBitBtn8->setEnabled(Index > 0);
    // With a blank back, both buttons are off on the front page. On the back only "<" is on.
    sBitBtn9->setEnabled(Index == 0 && hasBack);
    RebuildBorder();
}

void TExportImage::RebuildBorder()
{
    TdtpPage* page = FCopy->CurrentPage();
    if (!page) return;
    TNoUpdates frozen(*this);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct TCursorBack
    {
        ~TCursorBack() { QApplication::restoreOverrideCursor(); }
    } cursorBack;
    page->LoadPageAsNeeded();
    // The card's size is that of the main document's first page.
    float w = page->PageWidth(), h = page->PageHeight();
    // The copy's own page may already include the border. A 91 mm card reads as 111 mm there, and
    // building from that would give 131 mm.
    if (MainDocument && MainDocument->PageCount() > 0) {
        w = MainDocument->Pages(0)->PageWidth();
        h = MainDocument->Pages(0)->PageHeight();
    }
    const float bleed = BleedMm ? BleedMm() : 0.0f;
    {
        // The group closes before ZoomPage() fits the view to the changed page size.
        TdtpUpdateGroup update(*FCopy);
        BuildExportBorder(*page, cutmarks->isChecked(), w, h, bleed);
    }
    FCopy->ZoomPage();
}

void TExportImage::cutmarksClick()
{
    // The box has already changed its state when clicked arrives, so the rebuild reads the new
    // choice.
    if (FOpen) RebuildBorder();
}

void TExportImage::PreviousPage()
{
    if (FOpen && FCopy->CurrentPageIndex() > 0) ShowPage(FCopy->CurrentPageIndex() - 1);
}

void TExportImage::NextPage()
{
    if (FOpen && FCopy->CurrentPageIndex() + 1 < FCopy->PageCount())
        ShowPage(FCopy->CurrentPageIndex() + 1);
}

int32_t TExportImage::SelectedDpi() const
{
    // checkedId() is -1 when no button is checked, which falls to the default of 300.
    switch (FDpiButtons->checkedId()) {
    case 1:
        return 600;
    case 2:
        return 1200;
    default:
        return 300;
    }
}

void TExportImage::SelectDpiIndex(int32_t Index)
{
    // An index out of range takes the nearest entry: 5 becomes 2, which is 1200 dpi.
    if (QAbstractButton* b = FDpiButtons->button(std::clamp(Index, 0, 2))) b->setChecked(true);
}

void TExportImage::saveimage1Click()
{
    if (!FOpen || !OnSave) return;
    // The guard also enables the dialog again when OnSave throws.
    TDialogBusy busy(*this);
    OnSave(SelectedDpi());
}

// A report of any type other than ptCreate arrives with Create false and resets the gauge.
void TExportImage::RenderProgress(bool Create, float Fraction)
{
    if (!Create) {
        sg1->setValue(0);
        return;
    }
    // The gauge repaints itself; other events wait, so nothing paints the copy while it
    // renders at the export's resolution.
    if (Fraction < 1) sg1->setValue(std::clamp(Round(double(Fraction) * 100), 0, 100));
}

} // namespace plakora

// The main window's insert actions: every shape kind of the Insert menu and the "Add" buttons
// with its set-up and placement, the button that repeats the last simple shape, the page
// background as an image or a colour, pasting the program's own shapes or a picture, text
// files dropped on the page, and a new picture for an image placeholder on a double-click.
#include "frmMain.h"
#include "forms/ImageDialogRules.h"

#include "InsertShapes.h"
#include "LangConstants.h"
#include "LangMessageDlg.h"
#include "ShellServices.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "engine/model/dtpShellServices.h"
#include "engine/shapes/dtpBitmapShape.h"
#include "engine/shapes/dtpCropBitmap.h"
#include "engine/shapes/dtpExposedMetafile.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "engine/storage/dtpRasterFormats.h"
#include "engine/text/dtpPolygonText.h"
#include "engine/view/dtpDocumentControl.h"
#include "panels/effects/CropBitmapConversion.h"
#include "panels/frames/frTextBaseShape.h"

#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

namespace plakora {

namespace {

// A picture or clipart file beyond the readers' limits is refused by its size and its
// header, with a message that names the file and the limit, before anything is read or added.
bool WithinLimits(const QString& Path, bool Metafile)
{
    try {
        if (Metafile)
            TdtpExposedMetafile::CheckFileLimits(Path);
        else
            CheckImageFileLimits(Path);
        return true;
    } catch (const EDtpError& e) {
        LangMessageDlg(FormatLangText(LangConst(QStringLiteral("strPictureNotPlaced")),
                                      {QFileInfo(Path).fileName(), e.Message()}),
                       mtWarning, TMsgDlgButtons{mbOK}, MessageLanguage(), 0);
        return false;
    }
}

// Why a picture file added nothing: the reason its picture gives (a limit it meets, damage)
// when it gives one.
QString UnplacedPictureText(const QString& FileName, const TdtpBitmapShape& Shape)
{
    const QString reason = Shape.PictureProblem();
    if (!reason.isEmpty())
        return FormatLangText(LangConst(QStringLiteral("strPictureNotPlaced")), {FileName, reason});
    return FormatLangText(LangConst(QStringLiteral("strPictureFileUnreadable")), {FileName});
}

// The filter of the background and placeholder dialogs.
QString ExplicitImageFilter()
{
    // Only what our image layer reads is offered.
    return BuildImageFilter(ImageDialogFormats(), false);
}

QString MetafileFilter()
{
    return LangConst(QStringLiteral("strMetafileFiles")) +
           QStringLiteral(" (*.wmf, *.emf)|*.wmf;*.emf|");
}

// A text file larger than this does not become a memo.
constexpr qint64 kMaxDroppedText = MaxDroppedTextBytes;

bool IsBackground(const TdtpShape* Shape)
{
    return Shape && Shape->Name() == QLatin1String("tlo");
}

} // namespace

// ---- the actions, menus and buttons ----------------------------------------------------------

void TfrmMain::BuildInsertActions()
{
    for (const TInsertActionRow& row : InsertActionRows)
        AddAction(QString::fromLatin1(row.Action), QString::fromLatin1(row.Caption));
    AddAction(QStringLiteral("acshapeaddbackground"), QStringLiteral("Background"));
    AddAction(QStringLiteral("addcolorbackground"), QStringLiteral("Color"));
}

void TfrmMain::BuildInsertMenu()
{
    N31Insert = new QMenu(QStringLiteral("&Insert"), this);
    N31Insert->setObjectName(QStringLiteral("N31Insert"));
    for (const TInsertActionRow& row : InsertActionRows)
        N31Insert->addAction(Action(QString::fromLatin1(row.Action)));
    N31Insert->addSeparator();
    auto* background = N31Insert->addMenu(Action("acshapeaddbackground")->text());
    background->setObjectName(QStringLiteral("popback"));
    QAction* image = background->addAction(Action("acShapeAddBitmap")->text());
    image->setObjectName(QStringLiteral("MenuImage"));
    connect(image, &QAction::triggered, Action("acshapeaddbackground"), &QAction::trigger);
    QAction* colour = background->addAction(Action("addcolorbackground")->text());
    colour->setObjectName(QStringLiteral("MenuItem201"));
    connect(colour, &QAction::triggered, Action("addcolorbackground"), &QAction::trigger);
    FBackgroundMenu = background;
    // After the Edit menu.
    QMenu* page = menuBar()->findChild<QMenu*>(QStringLiteral("Page1"));
    menuBar()->insertMenu(page ? page->menuAction() : nullptr, N31Insert);
}

void TfrmMain::BuildAddButtons()
{
    // "Add" opens the list of every shape kind on a plain click.
    pmShapeAdd = new QMenu(this);
    pmShapeAdd->setObjectName(QStringLiteral("pmShapeAdd"));
    for (const TInsertActionRow& row : InsertActionRows)
        pmShapeAdd->addAction(Action(QString::fromLatin1(row.Action)));
    auto* add = new QToolButton(ToolBar1);
    add->setObjectName(QStringLiteral("tbAdd"));
    add->setText(QStringLiteral("Add"));
    add->setMenu(pmShapeAdd);
    add->setPopupMode(QToolButton::InstantPopup);
    ToolBar1->addWidget(add);
    // The simple shape used last, with the simple shapes to choose another.
    Popshape = new QMenu(this);
    Popshape->setObjectName(QStringLiteral("Popshape"));
    for (const TInsertActionRow& row : InsertActionRows)
        if (row.Simple) Popshape->addAction(Action(QString::fromLatin1(row.Action)));
    auto* shape = new QToolButton(ToolBar1);
    shape->setObjectName(QStringLiteral("sSpeedButton8"));
    shape->setDefaultAction(Action("acShape"));
    shape->setMenu(Popshape);
    shape->setPopupMode(QToolButton::MenuButtonPopup);
    ToolBar1->addWidget(shape);
    // The page background: an image or a colour.
    auto* background = new QToolButton(ToolBar1);
    background->setObjectName(QStringLiteral("sSpeedButton13"));
    background->setText(Action("acshapeaddbackground")->text());
    popback = new QMenu(this);
    popback->setObjectName(QStringLiteral("popbackButton"));
    popback->addAction(Action("acshapeaddbackground"));
    popback->addAction(Action("addcolorbackground"));
    background->setMenu(popback);
    background->setPopupMode(QToolButton::InstantPopup);
    ToolBar1->addWidget(background);
}

void TfrmMain::WireInsertActions()
{
    auto on = [this](const QString& Name, auto Handler) {
        QAction* a = Action(Name);
        connect(a, &QAction::triggered, this, Handler);
        FWired.insert(Name);
    };
    for (const TInsertActionRow& row : InsertActionRows) {
        const QString name = QString::fromLatin1(row.Action);
        on(name, [this, name] { acShapeAddExecute(name); });
    }
    on(QStringLiteral("acShape"), [this] { acShapeExecute(); });
    on(QStringLiteral("acshapeaddbackground"), [this] { acshapeaddbackgroundExecute(); });
    on(QStringLiteral("addcolorbackground"), [this] { addcolorbackgroundExecute(); });
    on(QStringLiteral("acPaste"), [this] { acPasteExecute(); });
    // Image placeholders read from a file take a new picture on a double-click.
    FDocument->OnShapeLoadAdditionalInfo = [this](TdtpDocument*, TdtpShape* Shape, TXmlNode*) {
        DocumentShapeLoadAdditionalInfo(Shape);
    };
}

void TfrmMain::DocumentShapeLoadAdditionalInfo(TdtpShape* Shape)
{
    if (Shape && Shape->ClassType() == TdtpSnapBitmap::StaticClass())
        Shape->OnDblClick = [this](TdtpShape* Sender) { SnapBitmapDblClick(Sender); };
}

// ---- shapes ------------------------------------------------------------------------------------

float TfrmMain::ImageLoadDpi() const
{
    return FDocument->RenderDPI() / float(std::clamp(FGlobals.ImageLoadDivisor, 1, 4));
}

std::unique_ptr<TOpenImageEnDialog> TfrmMain::NewImageDialog(const QString& Folder) const
{
    std::unique_ptr<TOpenImageEnDialog> dlg = CreateOpenImageDialog();
    if (!dlg) return nullptr;
    dlg->SetInitialDir(Folder);
    dlg->MsgLanguage = LangConst(QStringLiteral("effectsdialog")).toInt();
    dlg->ShowAVI = false;
    return dlg;
}

void TfrmMain::acShapeAddExecute(const QString& Name)
{
    FGlobals.ShapeJustInserted = true;
    const TInsertActionRow* row = FindInsertAction(Name);
    if (!row) return;
    if (Name == QLatin1String("acShapeAddBitmap")) {
        acShapeAddBitmapExecute();
        return;
    }
    if (Name == QLatin1String("acShapeAddMeta")) {
        acShapeAddMetaExecute();
        return;
    }
    std::unique_ptr<TdtpShape> shape =
        NewInsertShape(Name, {FGlobals.SampleText, FGlobals.SampleMemoText});
    if (!shape) return;
    if (row->Simple) FShapeAction = Action(Name);
    if (Name == QLatin1String("acShapeAddFreehand")) SetStatusText(FreehandStatusText());
    if (row->Placement == ipByClick)
        FDocumentControl->InsertShapeByClick(std::move(shape));
    else
        FDocumentControl->InsertShapeByDrag(std::move(shape));
    if (row->Simple) UpdateActions();
}

void TfrmMain::acShapeExecute()
{
    QAction* a = FShapeAction ? FShapeAction : Action("acShapeAddRectangle");
    acShapeAddExecute(a->objectName());
}

void TfrmMain::acShapeAddBitmapExecute()
{
    std::unique_ptr<TOpenImageEnDialog> dlg = NewImageDialog(FFolders.ClipartsDir);
    if (!dlg || !dlg->Execute()) return;
    const QFileInfo file(dlg->FileName());
    if (!WithinLimits(file.absoluteFilePath(), false)) return;
    auto shape = std::make_unique<TdtpCropBitmap>();
    shape->SetPreserveAspect(true);
    if (file.exists()) FFolders.ClipartsDir = file.absolutePath();
    shape->Image()->LoadFromFile(file.absoluteFilePath(), FDocument->PageWidth(),
                                 FDocument->PageHeight(), ImageLoadDpi());
    int32_t w = 0, h = 0;
    if (!shape->PictureSize(w, h)) {
        // A file without a picture we can read adds nothing.
        LangMessageDlg(UnplacedPictureText(file.fileName(), *shape), mtWarning,
                       TMsgDlgButtons{mbOK}, MessageLanguage(), 0);
        return;
    }
    shape->SetCropRect(TRect{0, 0, w, h});
    // A click without a drag gives the picture at a thousandth of a millimetre per pixel; a
    // drag keeps its proportions.
    shape->DocResize(float(w) / 1000, float(h) / 1000);
    shape->FixAspectRatio();
    shape->SetPreserveAspect(true);
    FDocumentControl->InsertShapeByDrag(std::move(shape));
    ShowPlaceByDragHint();
}

void TfrmMain::ShowPlaceByDragHint()
{
    // A picture is placed by dragging its rectangle: a click alone gives a speck.
    SetStatusText(LangConst(QStringLiteral("strPlaceByDrag")));
    FStatusWording = [] { return LangConst(QStringLiteral("strPlaceByDrag")); };
    FPlaceHintShown = true;
}

void TfrmMain::acShapeAddMetaExecute()
{
    std::unique_ptr<TOpenImageEnDialog> dlg = NewImageDialog(FFolders.ClipartsDir);
    if (!dlg) return;
    dlg->AutoSetFilter = false;
    dlg->Filter = MetafileFilter();
    if (!dlg->Execute()) return;
    const QFileInfo file(dlg->FileName());
    FFolders.ClipartsDir = file.absolutePath();
    if (!WithinLimits(file.absoluteFilePath(), true)) return;
    auto shape = std::make_unique<TdtpExposedMetafile>();
    QString problem;
    try {
        shape->Image()->LoadFromFile(file.absoluteFilePath(), FDocument->PageWidth(),
                                     FDocument->PageHeight(), ImageLoadDpi());
        problem = shape->PictureProblem();
    } catch (const std::exception& e) {
        problem = QString::fromUtf8(e.what());
    }
    // A drawing that does not read is said so, not placed as an empty shape.
    if (!problem.isEmpty()) {
        LangMessageDlg(FormatLangText(LangConst(QStringLiteral("strMetafileUnreadable")),
                                      {file.fileName(), problem}),
                       mtError, TMsgDlgButtons{mbOK}, MessageLanguage(), 0);
        return;
    }
    FDocumentControl->InsertShapeByDrag(std::move(shape));
    ShowPlaceByDragHint();
}

// ---- the page background
// -------------------------------------------------------------------------

void TfrmMain::ReplaceBackground(std::unique_ptr<TdtpShape> Shape)
{
    TdtpDocument& doc = *FDocument;
    {
        // The old background goes and the new one comes as one step.
        const TdtpUndoGroup undo(&doc);
        if (doc.ShapeCount() > 0 && IsBackground(doc.Shapes(0))) doc.ShapeRemove(doc.Shapes(0));
        doc.ShapeInsert(0, std::move(Shape));
    }
    doc.ClearSelection();
    DocumentShapeInsertClosed(doc.Shapes(0));
}

namespace {

void MakeBackground(TdtpShape& Shape, float Width, float Height)
{
    Shape.SetDocBounds(0, 0, Width, Height);
    Shape.SetName(QStringLiteral("tlo"));
    Shape.SetAllowSelect(true);
    Shape.SetAllowResize(false);
    Shape.SetAllowMove(false);
    Shape.SetAllowRotate(false);
}

} // namespace

void TfrmMain::acshapeaddbackgroundExecute()
{
    if (FUpdating || !FDocument->CurrentPage()) return;
    FGlobals.ShapeJustInserted = true;
    FDocument->ClearSelection();
    std::unique_ptr<TOpenImageEnDialog> dlg = NewImageDialog(FFolders.BackgroundsDir);
    if (!dlg) return;
    dlg->AutoSetFilter = false;
    dlg->Filter = ExplicitImageFilter();
    if (!dlg->Execute()) return;
    const QFileInfo file(dlg->FileName());
    // A file that is gone or holds no picture we can read leaves the old background.
    if (!file.exists() || !WithinLimits(file.absoluteFilePath(), false)) return;
    const float w = FDocument->PageWidth(), h = FDocument->PageHeight();
    auto shape = std::make_unique<TdtpCropBitmap>();
    shape->Image()->LoadFromFile(file.absoluteFilePath(), w, h, ImageLoadDpi());
    int32_t pw = 0, ph = 0;
    if (!shape->PictureSize(pw, ph)) {
        LangMessageDlg(UnplacedPictureText(file.fileName(), *shape), mtWarning,
                       TMsgDlgButtons{mbOK}, MessageLanguage(), 0);
        return;
    }
    MakeBackground(*shape, w, h);
    // The largest centred part of the picture with the page's proportions.
    shape->SetCropRect(shape->GetDefaultCropRect());
    shape->FixAspectRatio();
    shape->SetPreserveAspect(true);
    FFolders.BackgroundsDir = file.absolutePath();
    if (auto* services = dynamic_cast<TMainShellServices*>(ShellServices()))
        services->SetImageDialogDir(FFolders.BackgroundsDir);
    ReplaceBackground(std::move(shape));
}

void TfrmMain::addcolorbackgroundExecute()
{
    if (FUpdating || !FDocument->CurrentPage()) return;
    FGlobals.ShapeJustInserted = true;
    FDocument->ClearSelection();
    auto shape = std::make_unique<TdtpRectangleShape>();
    MakeBackground(*shape, FDocument->PageWidth(), FDocument->PageHeight());
    shape->SetOutlineWidth(0);
    shape->SetUseOutline(false);
    ReplaceBackground(std::move(shape));
}

// ---- paste
// -----------------------------------------------------------------------------------------

namespace {

// The clipboard's picture on opaque white, no larger than a picture decodes to; empty when
// there is none.
TBitmap32 ClipboardPicture(const QMimeData* Data)
{
    TBitmap32 bitmap;
    if (!Data || !Data->hasImage()) return bitmap;
    QImage image = qvariant_cast<QImage>(Data->imageData());
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) return bitmap;
    const int limit = TdtpBitmapResource::cMaxDecodeSize;
    if (image.width() > limit || image.height() > limit)
        image = image.scaled(limit, limit, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QImage onWhite(image.size(), QImage::Format_ARGB32);
    onWhite.fill(0xFFFFFFFFu);
    QPainter p(&onWhite);
    p.drawImage(0, 0, image);
    p.end();
    bitmap.AssignFromImage(onWhite);
    return bitmap;
}

// The size a pasted picture is held to on a page Page millimetres long: 5 mm clear on both
// sides, or half the page when it is too small for that.
float PasteLimit(float Page)
{
    return Page > 10 ? Page - 10 : Page / 2;
}

} // namespace

void TfrmMain::acPasteExecute()
{
    TdtpDocument& doc = *FDocument;
    if (!doc.CurrentPage()) return;
    doc.ClearSelection();
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    try {
        if (doc.HasClipboardData() || !data || !data->hasImage()) {
            // The program's own shapes.
            doc.Paste();
            if (doc.ShapeCount() > 0) {
                TdtpShape* top = doc.Shapes(doc.ShapeCount() - 1);
                doc.SetFocusedShape(top);
                top->SetSelected(true);
            }
            UpdateEditFrame();
            UpdateActions();
            return;
        }
        TBitmap32 picture = ClipboardPicture(data);
        if (picture.Empty()) return;
        FGlobals.ShapeJustInserted = true;
        auto shape = std::make_unique<TdtpBitmapShape>();
        shape->Image()->LoadFromBitmap(&picture, QStringLiteral(".hck"));
        shape->SetDocRect(shape->CurbedRect());
        TdtpShape* s = shape.get();
        s->SetLeft(5);
        s->SetTop(5);
        doc.ShapeAdd(std::move(shape));
        {
            const TdtpUndoOff undoOff(&doc);
            s->SetPreserveAspect(true);
            // Held to the page with its proportions.
            const float pw = doc.PageWidth(), ph = doc.PageHeight();
            if (s->DocWidth() > pw) {
                const float k = PasteLimit(pw) / s->DocWidth();
                s->DocResize(s->DocWidth() * k, s->DocHeight() * k);
            }
            if (s->DocHeight() > ph) {
                const float k = PasteLimit(ph) / s->DocHeight();
                s->DocResize(s->DocWidth() * k, s->DocHeight() * k);
            }
            ConvertBitmapsToCropBitmaps(doc);
        }
        TdtpShape* top = doc.Shapes(doc.ShapeCount() - 1);
        top->Regenerate();
        DocumentShapeInsertClosed(top);
    } catch (const std::exception&) {
        // A clipboard that cannot be read pastes nothing, silently.
        RefreshMainUI();
    }
}

// ---- dropped text files and placeholders ------------------------------------------------------

bool TfrmMain::DropTextFile(const QString& FileName, const TFloatPoint& At)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly)) return false;
    if (file.size() > kMaxDroppedText) {
        LangMessageDlg(FormatLangText(LangConst(QStringLiteral("strDropTextLarge")),
                                      {QFileInfo(FileName).fileName()}),
                       mtWarning, TMsgDlgButtons{mbOK}, MessageLanguage(), 0);
        return false;
    }
    QString text;
    switch (DroppedTextToMemo(file.read(kMaxDroppedText + 1), text)) {
    case dtText:
        break;
    case dtNotText:
        LangMessageDlg(FormatLangText(LangConst(QStringLiteral("strDropNoText")),
                                      {QFileInfo(FileName).fileName()}),
                       mtWarning, TMsgDlgButtons{mbOK}, MessageLanguage(), 0);
        return false;
    case dtEmpty:
        return false;
    }
    FGlobals.ShapeJustInserted = true;
    auto memo = std::make_unique<TdtpPolygonMemo>();
    memo->SetText(text);
    memo->SetFontHeightPts(16);
    memo->SetShowHint(true);
    ApplyMemoDefaults(memo.get());
    memo->SetDocPosition(At.X, At.Y);
    TdtpShape* s = memo.get();
    FDocument->ShapeAdd(std::move(memo));
    s->Regenerate();
    DocumentShapeInsertClosed(s);
    return true;
}

void TfrmMain::SnapBitmapDblClick(TdtpShape* Sender)
{
    std::unique_ptr<TOpenImageEnDialog> dlg = NewImageDialog(FFolders.ClipartsDir);
    if (!dlg) return;
    dlg->AutoSetFilter = true;
    dlg->Filter = ExplicitImageFilter();
    if (!dlg->Execute()) return;
    auto* snap = dynamic_cast<TdtpSnapBitmap*>(Sender);
    if (!snap || snap->Document() != FDocument.get()) return;
    if (!WithinLimits(dlg->FileName(), false)) return;
    // One step; a file without a picture leaves the placeholder as it was.
    if (!snap->ReplaceImageFromFile(dlg->FileName(), FDocument->PageWidth(),
                                    FDocument->PageHeight(), ImageLoadDpi()))
        return;
    RefreshMainUI();
}

} // namespace plakora

// The main window's document files: opening a file into the main document and bringing the
// window in line with it, saving it as a ".pkd" file, the New, Open, Save and Save As
// actions, a click on a recent file, the question that protects unsaved changes, and the
// values the window keeps in the document's "Index.xml" (paper maker, paper format, bleed
// display). The file format itself is DocumentFile's.
#include "frmMain.h"

#include "BleedSpinEdit.h"
#include "DocumentFile.h"
#include "ExceptionHandler.h"
#include "FileDialogs.h"
#include "HistoryFiles.h"
#include "LangConstants.h"
#include "LangMessageDlg.h"
#include "PlakoraApplication.h"
#include "UnitText.h"
#include "UnreadablePictures.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "engine/model/dtpShape.h"
#include "engine/shapes/dtpLineShape.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "engine/storage/sdStorage.h"
#include "engine/text/dtpTextBaseShape.h"
#include "engine/view/dtpDocumentControl.h"
#include "panels/effects/CropBitmapConversion.h"
#include "platform/xml/XmlDocument.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QTabWidget>

#include <algorithm>
#include <cmath>
#include <vector>

namespace plakora {

namespace {

// The hourglass for the length of a scope.
struct TWaitCursor
{
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
};

// The document control stays hidden for the length of a scope.
struct THidden
{
    QWidget* W;
    bool WasHidden;
    explicit THidden(QWidget* AW) : W(AW), WasHidden(AW->isHidden()) { W->hide(); }
    ~THidden()
    {
        if (!WasHidden) W->show();
    }
};

// What a load could not read: the pages in their order, and every message.
struct TUnreadable
{
    std::vector<int32_t> Pages;
    QStringList Messages;
};

// The one message about the parts of a card that could not be read: every page by number,
// then the first of the engine's messages (a damaged card may have hundreds).
QString UnreadablePartsMessage(const QString& FileName, const TUnreadable& What)
{
    constexpr qsizetype Shown = 10;
    QString text;
    if (!What.Pages.empty()) {
        QStringList numbers;
        for (const int32_t p : What.Pages)
            numbers << QString::number(p + 1);
        text = FormatLangText(
            LangConst(QStringLiteral("strUnreadablePages")),
            {QString::number(What.Pages.size()), FileName, numbers.join(QStringLiteral(", "))});
    } else {
        text = FormatLangText(LangConst(QStringLiteral("strUnreadableParts")), {FileName});
    }
    for (qsizetype i = 0; i < What.Messages.size() && i < Shown; ++i)
        text += QStringLiteral("\n") + What.Messages[i];
    if (What.Messages.size() > Shown)
        text += u'\n' + FormatLangText(LangConst(QStringLiteral("strUnreadableMore")),
                                       {QString::number(What.Messages.size() - Shown)});
    return text;
}

} // namespace

// ---- the values in Index.xml -------------------------------------------------------------

void TfrmMain::DocumentSaveAdditionalInfo(TXmlNode* Node)
{
    if (!Node) return;
    // The "Show Bleed" box as it stands.
    Node->WriteString("ShowBleeds",
                      sCheckBox4->isChecked() ? QStringLiteral("TAK") : QStringLiteral("NIE"));
    Node->WriteString("PaperVendor", FGlobals.Vendor);
    Node->WriteString("PaperModel", FGlobals.PaperModel);
}

void TfrmMain::DocumentLoadAdditionalInfo(TXmlNode* Node)
{
    if (!Node) return;
    FGlobals.Vendor = Node->ReadString("PaperVendor");
    FGlobals.PaperModel = Node->ReadString("PaperModel");
    FGlobals.DocShowBleeds = Node->ReadString("ShowBleeds", QStringLiteral("NIE"));
}

// ---- opening -----------------------------------------------------------------------------

bool TfrmMain::LoadTemplates(const QString& FileName)
{
    pcEdit->setCurrentWidget(tsUser);
    return LoadDocument(FileName);
}

bool TfrmMain::LoadDocument(const QString& AFileName)
{
    const QString problem = CheckDocumentPath(AFileName);
    if (!problem.isEmpty()) {
        LangMessageDlg(problem, mtError, TMsgDlgButtons{mbOK}, MessageLanguage(), 0);
        return false;
    }
    // Hand-overs wait until the card is in.
    struct TLoadDepth
    {
        int32_t& Depth;
        explicit TLoadDepth(int32_t& D) : Depth(D) { ++Depth; }
        ~TLoadDepth() { --Depth; }
    } depth{FLoadDepth};
    // What the engine cannot read of the card (pages, settings) is told in one message at the
    // end, not one box for each.
    TUnreadable unreadable;
    struct TCollectLoadErrors
    {
        TdtpDocument& Doc;
        TdtpLoadErrorEvent Old;
        TdtpPageLoadErrorEvent OldPage;
        TCollectLoadErrors(TdtpDocument& D, TUnreadable& Into)
            : Doc(D), Old(D.OnLoadError), OldPage(D.OnPageLoadError)
        {
            Doc.OnLoadError = [&Into](TdtpDocument*, TdtpShape* Shape, const QString& Message) {
                if (const auto* page = dynamic_cast<const TdtpPage*>(Shape)) {
                    const int32_t index = page->PageIndex();
                    if (std::find(Into.Pages.begin(), Into.Pages.end(), index) == Into.Pages.end())
                        Into.Pages.push_back(index);
                }
                // Many shapes may fail alike (texts of one missing face): each reason once.
                if (!Into.Messages.contains(Message)) Into.Messages << Message;
            };
            // A page that cannot be read is told in the user's language.
            Doc.OnPageLoadError = [this](TdtpDocument* Sender, TdtpPage* Page, int32_t Number,
                                         const QString& Reason) {
                Doc.OnLoadError(Sender, Page,
                                FormatLangText(LangConst(QStringLiteral("strPageUnreadable")),
                                               {QString::number(Number), Reason}));
            };
        }
        ~TCollectLoadErrors()
        {
            Doc.OnLoadError = Old;
            Doc.OnPageLoadError = OldPage;
        }
    } collect(*FDocument, unreadable);
    {
        // However the load ends, the view shows again and undo is back on.
        THidden hidden(FDocumentControl);
        TdtpUndoOff undoOff(FDocument.get());
        // What is open now comes back when the file cannot be read.
        QBuffer before;
        before.open(QIODevice::ReadWrite);
        bool haveBefore = false;
        const bool wasModified = FDocument->Modified();
        const TMainGlobals globalsBefore = FGlobals;
        try {
            FDocument->SaveToStream(before);
            haveBefore = true;
        } catch (const std::exception&) {
        }
        try {
            TWaitCursor wait;
            ReadDocumentFile(*FDocument, *FStorage, AFileName);
        } catch (const std::exception& e) {
            if (haveBefore) {
                try {
                    // The open card's data may go beside it, as when it was opened.
                    const TsdSpillFolder spill(
                        FFileName.isEmpty() ? QString() : QFileInfo(FFileName).absolutePath());
                    before.seek(0);
                    FDocument->LoadFromStream(before);
                } catch (const std::exception&) {
                    haveBefore = false;
                }
            }
            if (!haveBefore || FDocument->PageCount() == 0) ResetToNewCard();
            FGlobals = globalsBefore;
            FDocument->SetModified(wasModified);
            RefillPageTabs();
            SwitchToPage(std::max(0, FDocument->CurrentPageIndex()), false);
            RefreshMainUI();
            // The file is named once, with the reason.
            const QString text = DocumentOpenFailureText(AFileName, e);
            LangMessageDlg(text, mtError, TMsgDlgButtons{mbOK}, MessageLanguage(), 0);
            return false;
        }

        FFileName = QFileInfo(AFileName).absoluteFilePath();
        // A card has a front and a back.
        while (FDocument->PageCount() < 2)
            FDocument->PageAdd(nullptr);
        DocumentToOptions();

        // The bleed travels in the back page's left margin; a value that cannot be a bleed
        // is none.
        TdtpPage* back = FDocument->Pages(1);
        const float margin = back->MarginLeft();
        FGlobals.BleedSize = std::isfinite(margin) && margin >= 0 && margin <= 5 ? margin : 0;
        // A page that could not be read stays as it is stored (it cannot be changed).
        for (int32_t i = 0; i < FDocument->PageCount() && i < 2; ++i)
            if (!FDocument->Pages(i)->LoadFailed()) FDocument->Pages(i)->SetMarginLeft(0);
        FGlobals.AppliedBleed = FGlobals.BleedSize;
        // The card says whether its bleed shows.
        sCheckBox4->setChecked(FGlobals.DocShowBleeds == QLatin1String("TAK"));
        sCheckBox4Click();

        if (FGlobals.GalleryMode == QLatin1String("nowy"))
            FFileName.clear();
        else if (HistoryFiles)
            HistoryFiles->UpdateList(FFileName);

        if (FGlobals.GalleryMode != QLatin1String("style")) {
            OptionsToDocument();
            // The card's size without bleed, and the pages with it.
            if (TdtpPage* page = FDocument->CurrentPage()) {
                FDocument->SetDefaultPageWidth(page->PageWidth());
                FDocument->SetDefaultPageHeight(page->PageHeight());
            }
            const double bleed = FGlobals.BleedSize;
            FGlobals.CardWidth100 =
                int32_t(std::lround((FDocument->DefaultPageWidth() - 2 * bleed) * 100));
            FGlobals.CardHeight100 =
                int32_t(std::lround((FDocument->DefaultPageHeight() - 2 * bleed) * 100));
            const float width = float(FGlobals.CardWidth100 / 100.0 + 2 * bleed);
            const float height = float(FGlobals.CardHeight100 / 100.0 + 2 * bleed);
            if (width > 0 && height > 0) {
                for (int32_t i = 0; i < FDocument->PageCount(); ++i) {
                    if (FDocument->Pages(i)->LoadFailed()) continue;
                    FDocument->Pages(i)->SetPageWidth(width);
                    FDocument->Pages(i)->SetPageHeight(height);
                }
                FDocument->SetDefaultPageWidth(width);
                FDocument->SetDefaultPageHeight(height);
            }
            FDocument->SetThumbnailWidth(40);
            FDocument->SetThumbnailHeight(40);
            FDocument->SetStoreThumbnails(false);
            // Showing the bleed in the edit applies it; the shapes stay (the bleed applied
            // is the document's already).
            spinbleed->SetValue(FGlobals.BleedSize * 36000 / FGlobals.UnitScale);
            // The paper labels, with the card's size as the name of a format not recorded.
            svendor->setText(FGlobals.Vendor.isEmpty() ? QStringLiteral("Standard")
                                                       : FGlobals.Vendor);
            if (FGlobals.Vendor.isEmpty()) FGlobals.Vendor = svendor->text();
            FCardFormatNamed = !FGlobals.PaperModel.isEmpty();
            if (FGlobals.PaperModel.isEmpty()) {
                const auto part = [this](float v) {
                    return ShortestText(RoundShown(v, FGlobals.UnitDecimals));
                };
                QString name = QStringLiteral("Standard ") + part(FDocument->DefaultPageWidth()) +
                               u'x' + part(FDocument->DefaultPageHeight());
                FGlobals.PaperModel = name.replace(u'.', u',');
            }
            spaper->setText(FGlobals.PaperModel);
            FCardFormatPending = true;
            SelectVendorInList();
            cbbDefaultPageSizeChange();
            AfterLoadNormalise();
            // The loaded proofing effects take the settings of the CMYK tab.
            ReapplyProofing();
            FDocument->SetRenderDPI(300);
            FDocument->UndoClear();
            // Every picture of the card can be cropped; no step, no change of its own.
            ConvertBitmapsToCropBitmaps(*FDocument);
        }
    }
    // Pictures whose bytes do not decode would show as empty shapes without a word.
    const std::vector<TUnreadablePicture> pictures = FindUnreadablePictures(
        *FDocument, [this](const QString& Name) { return FrameActionCaption(Name); });
    FDocument->SetModified(false);
    RefillPageTabs();
    SwitchToPage(std::max(0, FDocument->CurrentPageIndex()), false);
    // The bound shapes show the current contact.
    daneztabeli();
    FDocument->SetModified(false);
    RefreshMainUI();
    // What could not be read or shown is told in one message.
    QStringList told;
    if (!unreadable.Messages.isEmpty())
        told << UnreadablePartsMessage(QFileInfo(AFileName).fileName(), unreadable);
    if (!pictures.empty())
        told << UnreadablePicturesMessage(QFileInfo(AFileName).fileName(), pictures);
    if (!told.isEmpty())
        LangMessageDlg(told.join(QStringLiteral("\n\n")), mtWarning, TMsgDlgButtons{mbOK},
                       MessageLanguage(), 0);
    return true;
}

void TfrmMain::AfterLoadNormalise()
{
    for (int32_t p = 0; p < FDocument->PageCount(); ++p) {
        TdtpPage* page = FDocument->Pages(p);
        page->LoadPageAsNeeded();
        page->SetBHandleEdgeColor(0xFFFFFF);
        const TdtpPage* current = FDocument->CurrentPage();
        const uint32_t pageColor = current ? current->PageColor() : 0xFFFFFF;
        for (const auto& owned : page->ShapeList()) {
            TdtpShape* shape = owned.get();
            // A line of no length cannot be seen or grabbed; it is kept, hidden.
            if (dynamic_cast<TdtpLineShape*>(shape) &&
                (shape->DocHeight() == 0 || shape->DocWidth() == 0)) {
                shape->SetDocWidth(1);
                shape->SetDocHeight(1);
                shape->SetVisible(false);
            }
            if (shape->Name() == QLatin1String("tlo") && !shape->AllowMove())
                shape->SetDocBounds(0, 0, page->PageWidth(), page->PageHeight());
            uint32_t edge = pageColor;
            if (const auto* text = dynamic_cast<const TdtpTextBaseShape*>(shape))
                edge = text->FontUseOutline() ? text->FontOutlineColor() : text->FontColor();
            else if (const auto* polygon = dynamic_cast<const TdtpPolygonShape*>(shape))
                edge = polygon->UseOutline() ? polygon->OutlineColor() : polygon->FillColor();
            shape->SetBHandleEdgeColor(edge);
        }
    }
}

// ---- saving ------------------------------------------------------------------------------

void TfrmMain::SaveDocument(const QString& AFileName)
{
    struct TEmptied
    {
        TsdStorage& S;
        ~TEmptied()
        {
            try {
                S.Clear();
            } catch (...) {
            }
        }
    } emptied{*FStorage};
    FStorage->Clear();
    FDocument->ClearSelection();
    FDocument->SetFontEmbedding(false);
    const QString path = QFileInfo(AFileName).absoluteFilePath();
    {
        TWaitCursor wait;
        SaveDocumentFile(*FDocument, *FStorage, path);
    }
    if (HistoryFiles) HistoryFiles->UpdateList(path);
    FFileName = path;
    // An older document kept its thumbnail beside it; the file now holds its own.
    RemoveOldSideThumbnail(path);
    FDocument->SetModified(false);
    RefreshMainUI();
}

bool TfrmMain::acFileSaveExecute()
{
    const QFileInfo info(FFileName);
    if (FFileName.isEmpty() || !info.exists() || !info.isWritable()) return acFileSaveAsExecute();
    FDocument->Pages(1)->SetMarginLeft(float(FGlobals.BleedSize));
    try {
        SaveDocument(FFileName);
        return true;
    } catch (const EDocumentFileNotCreated&) {
        // The folder takes no new file: the user picks another place.
        return acFileSaveAsExecute();
    } catch (...) {
        HandleApplicationException(this, std::current_exception());
        return false;
    }
}

bool TfrmMain::acFileSaveAsExecute()
{
    TFileDialogRequest request;
    request.Save = true;
    request.Title = Action("acFileSaveAs")->text();
    request.Filter = QStringLiteral("Plakora   (*.pkd)");
    request.DefaultSuffix = QStringLiteral("pkd");
    if (FFileName.isEmpty()) {
        request.Directory = FFolders.TemplatesDir;
    } else if (QFileInfo::exists(FFileName)) {
        request.Directory = QFileInfo(FFileName).absolutePath();
        request.Selected = FFileName;
    }
    const QString chosen = ExecuteFileDialog(request, this);
    if (chosen.isEmpty()) return false;
    try {
        FDocument->Pages(1)->SetMarginLeft(float(FGlobals.BleedSize));
        SaveDocument(chosen);
        return true;
    } catch (...) {
        // The box says "save file error !!!"; the log keeps why.
        HandleApplicationException(this, std::make_exception_ptr(ESaveFileError(
                                             ExceptionMessage(std::current_exception()))));
        return false;
    }
}

// ---- the other file actions ----------------------------------------------------------------

int32_t TfrmMain::AskSaveChanges()
{
    QString message = LangConst(QStringLiteral("save"));
    const QString name = QFileInfo(FFileName).fileName();
    if (!name.isEmpty()) message = FormatLangText(message, {name});
    return LangMessageDlg(message, mtWarning, TMsgDlgButtons{mbYes, mbNo, mbCancel},
                          MessageLanguage(), 0);
}

bool TfrmMain::AskSaveGuard()
{
    if (!FDocument->Modified()) return true;
    switch (AskSaveChanges()) {
    case ModalResults::mrCancel:
        return false;
    case ModalResults::mrYes:
        // A document that could not be saved is not given up.
        return acFileSaveExecute();
    default:
        return true;
    }
}

void TfrmMain::acFileNewExecute()
{
    if (!AskSaveGuard()) return;
    FStorage->Clear();
    ResetToNewCard();
    // The new card takes the chosen format's size with the bleed.
    ApplyPageSizeAndBleed();
    FDocumentControl->show();
    FDocument->SetModified(false);
    pcEdit->setCurrentWidget(tsUser);
    FFileName.clear();
    RefreshMainUI();
    if (QWidget* welcome = Form(QStringLiteral("welcome"))) {
        welcome->show();
        welcome->raise();
    }
}

void TfrmMain::HistoryFilesClickHistoryItem(const QString& Filename)
{
    if (!AskSaveGuard()) return;
    FGlobals.GalleryMode.clear();
    if (LoadTemplates(Filename)) {
        sdblselectClick();
        FDocument->SetModified(false);
    }
    UpdateActions();
}

} // namespace plakora

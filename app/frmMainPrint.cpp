// The main window's printing: the print preview of the card on its sheet format, and "Print
// current page" of the card page itself on the chosen printer.
#include "frmMain.h"

#include "DocumentFile.h"
#include "LangConstants.h"
#include "LangMessageDlg.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "engine/storage/sdStorage.h"
#include "forms/ImageDialogs.h"
#include "output/DataModule.h"
#include "output/FormatLayoutSource.h"
#include "output/PrintDialogEx.h"
#include "output/PrinterSettings.h"
#include "output/SheetPrint.h"
#include "output/frmDemo.h"
#include "panels/dialogs/stats.h"

#include <QDir>
#include <QFileInfo>
#include <QPrinter>
#include <QStandardPaths>

#include <exception>
#include <optional>

namespace plakora {

namespace {

void ShowError(const QString& Text)
{
    LangMessageDlg(Text, mtError, TMsgDlgButtons{mbOK}, MessageLanguage(), 0);
}

} // namespace

std::vector<TPreviewLayoutRecord> TfrmMain::PreviewLayouts() const
{
    if (PreviewLayoutsProvider) return PreviewLayoutsProvider();
    // Without a sheet-format database: the card as many times as fit on A4.
    TPreviewLayoutRecord r;
    r.Name = FGlobals.PaperPrint.isEmpty() ? QStringLiteral("A4") : FGlobals.PaperPrint;
    r.Paper = QStringLiteral("A4");
    r.MLeft = r.BLeft = r.MTop = r.BTop = int32_t(15 * SheetUnitsPerMm);
    return {r};
}

void TfrmMain::acprintpreviewExecute()
{
    // The modal preview belongs to a shown window (a hidden one has no user to close it).
    if (!isVisible() && !PreviewOpened) return;
    TListLayoutSource list(PreviewLayouts());
    // The layouts of the applied format come from the sheet-format table, where Post stores
    // them; without the table (or without usable rows) the plain list stands in.
    std::optional<TFormatLayoutSource> formats;
    if (!PreviewLayoutsProvider && FData && FData->dbf12) {
        formats.emplace(*FData->dbf12, FGlobals.Vendor, FGlobals.PaperModel);
        if (formats->Layouts().empty()) formats.reset();
    }
    TPrinterRegistry registry(QDir(FFolders.AppDataDir).filePath(QStringLiteral("registry.ini")));
    TPreviewContext ctx;
    ctx.MainDocument = FDocument.get();
    ctx.Layouts = formats ? static_cast<TPreviewLayoutSource*>(&*formats) : &list;
    ctx.Registry = &registry;
    ctx.Progress = dynamic_cast<Tstats*>(Form(QStringLiteral("stats")));
    ctx.BleedMm = FGlobals.BleedSize;
    ctx.UnitFactor = FGlobals.UnitFactor;
    ctx.UnitDecimals = FGlobals.UnitDecimals;
    ctx.UnitIncrement = FGlobals.UnitIncrement;
    ctx.CutType = FGlobals.CutType;
    ctx.ParserColor = uint32_t(FGlobals.ParserColor) & 0xFFFFFF;
    ctx.PaperPrint = FGlobals.PaperPrint;
    ctx.Title = windowTitle();
    ctx.PdfFileName = PdfFileNameToOffer();
    ctx.ExportFileBase = DefaultExportFileBase();
    ctx.ChooseImageFile = [this](const QString& Title, const QString& Proposed) {
        return SavePageImageFileName(this, Title, Proposed, nullptr);
    };
    if (QAction* a = Action(QStringLiteral("acPagePrev")); a && !a->text().isEmpty())
        ctx.FrontCaption = a->text();
    if (QAction* a = Action(QStringLiteral("acPageNext")); a && !a->text().isEmpty())
        ctx.BackCaption = a->text();
    ctx.ReadDocument = [this](TdtpDocument& Doc, const QString& File) {
        // Whatever stops the read is told as the window tells it: the file named once.
        try {
            ReadDocumentFile(Doc, *FStorage, File);
        } catch (const EDocumentReadError&) {
            throw;
        } catch (const std::exception& e) {
            throw EDocumentReadError(DocumentOpenFailureText(File, e));
        }
    };
    ctx.ChooseSlotDocument = [this] { return ExecuteGallery(QStringLiteral("creator")); };
    ctx.ReportError = [](const QString& Text) { ShowError(Text); };
    ctx.TranslateConstant = [](const QString& Name) { return LangConst(Name); };
    if (Form(QStringLiteral("ExportCMYK")))
        ctx.ExportCmyk = [this](TdtpPage& Sheet) { ExportCmykSheet(Sheet); };
    ctx.AskStoreEdits = [](const QString& Question) {
        const int32_t r = LangMessageDlg(
            Question, mtConfirmation, TMsgDlgButtons{mbYes, mbNo, mbCancel}, MessageLanguage(), 0);
        return r == ModalResults::mrYes ? saStore : r == ModalResults::mrCancel ? saStay : saDrop;
    };
    try {
        TfrmDemo form(std::move(ctx), this);
        form.Prepare();
        if (PreviewOpened) PreviewOpened(form);
        form.Execute();
        FGlobals.CutType = form.CutType();
        FGlobals.ParserColor = int32_t(form.ParserColor());
        FGlobals.PaperPrint = form.PaperPrint();
        if (!form.LastPdfFile().isEmpty()) {
            FLastPdfFileName = form.LastPdfFile();
            FLastPdfCard = FFileName;
        }
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
    RefreshMainUI();
}

QString TfrmMain::DefaultExportFileBase() const
{
    const QString base =
        FFileName.isEmpty() ? QStringLiteral("Plakora") : QFileInfo(FFileName).completeBaseName();
    // The Documents folder, or the home folder where there is none yet.
    QString folder = FFolders.DocumentsDir.isEmpty()
                         ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                         : FFolders.DocumentsDir;
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::homePath();
    return QDir(folder).filePath(base);
}

QString TfrmMain::DefaultPdfFileName() const
{
    return DefaultExportFileBase() + QStringLiteral(".pdf");
}

QString TfrmMain::PdfFileNameToOffer() const
{
    if (FLastPdfFileName.isEmpty()) return DefaultPdfFileName();
    if (FLastPdfCard == FFileName) return FLastPdfFileName;
    // Another card: its own name, where the last PDF went.
    return QDir(QFileInfo(FLastPdfFileName).absolutePath())
        .filePath(QFileInfo(DefaultPdfFileName()).fileName());
}

void TfrmMain::acPrintPageExecute()
{
    const QStringList printers = AvailablePrinterNames();
    QString pdf = PrintPageOutput;
    if (printers.isEmpty() && pdf.isEmpty()) {
        // No printer: the page goes into a PDF file, as the print dialog offers it.
        TPrintDialogEx dialog(QString(), this);
        dialog.TranslateConstant = [](const QString& Name) { return LangConst(Name); };
        dialog.SetOutputFileName(PdfFileNameToOffer());
        if (!(ExecPrintDialog ? ExecPrintDialog(dialog) : dialog.Execute())) return;
        pdf = dialog.OutputFileName();
        FLastPdfFileName = pdf;
        FLastPdfCard = FFileName;
    }
    try {
        if (!pdf.isEmpty()) {
            // Into the file as every save goes: the old file stays until the new one is whole.
            PrintDocumentPageToPdf(*FDocument, pdf, FDocument->CurrentPageIndex(), windowTitle(),
                                   MaxPdfFileDpi);
            return;
        }
        QPrinter printer(QPrinter::HighResolution);
        if (const TdtpPage* p = FDocument->CurrentPage())
            printer.setPageSize(QPageSize(QSizeF(p->PageWidth(), p->PageHeight()),
                                          QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
        PrintDocumentPage(*FDocument, printer, FDocument->CurrentPageIndex(), windowTitle());
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
}

} // namespace plakora

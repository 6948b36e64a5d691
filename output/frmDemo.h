// The print preview form: the card laid out on the sheets of the chosen paper (the front sheet
// and, for a card with a back, the back sheet) in a read-only document view of its own, with
// the layout picker, margin and gap edits that are stored only by Post, cut-mark options, the
// slot map, printer choice, printing, image export, sheet navigation, zoom and the fill gauge.
// It reads the main window through TPreviewContext and never changes the main document.
#pragma once

#include "output/PreviewSheets.h"
#include "output/SheetLayout.h"
#include "platform/core/NamedText.h"

#include <QDialog>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QPrinter;

namespace plakora {

class TsColorSelect;

class TdtpDocument;
class TdtpDocumentControl;
class TdtpPage;
class TdtpPrintCanvas;
class TdtpUndoOff;
class TPrintDialogEx;
class TPrinterRegistry;
class TSlotMap;
class Tstats;

// The layouts of the current sheet format and where an edited layout is stored.
class TPreviewLayoutSource
{
public:
    virtual ~TPreviewLayoutSource() = default;
    virtual std::vector<TPreviewLayoutRecord> Layouts() const = 0;
    // Stores the edited layout Index (the user pressed Post): its margins, gaps and cut-mark
    // choice. Raises with the reason when it cannot be stored (the stored layout stays).
    virtual void PostLayout(int32_t Index, const TPreviewLayoutRecord& Record) = 0;
};

// A layout source over a plain list (tests and a main window without a format database).
class TListLayoutSource : public TPreviewLayoutSource
{
public:
    explicit TListLayoutSource(std::vector<TPreviewLayoutRecord> Records = {})
        : FRecords(std::move(Records))
    {
    }
    std::vector<TPreviewLayoutRecord> Layouts() const override { return FRecords; }
    void PostLayout(int32_t Index, const TPreviewLayoutRecord& Record) override
    {
        if (Index < 0 || Index >= int32_t(FRecords.size()))
            throw std::out_of_range(NamedText(QStringLiteral("strLayoutNotInList"),
                                              QStringLiteral("The layout is not in the list."), {})
                                        .toStdString());
        FRecords[size_t(Index)] = Record;
        ++PostCount;
    }
    int32_t PostCount = 0;

private:
    std::vector<TPreviewLayoutRecord> FRecords;
};

// What the user wants done with the unstored edits of a layout before another layout is shown
// or the form closes.
enum TStoreAnswer : uint8_t
{
    saStore, // store them (Post)
    saDrop,  // drop them
    saStay   // neither: stay on the edited layout
};

// What the preview reads of the main window and what it calls back.
struct TPreviewContext
{
    TdtpDocument* MainDocument = nullptr;
    TPreviewLayoutSource* Layouts = nullptr;
    TPrinterRegistry* Registry = nullptr; // null: printer choices are not kept
    Tstats* Progress = nullptr;           // the print progress form, or null
    double BleedMm = 0;
    double UnitFactor = 1;    // millimetres per shown unit
    int32_t UnitDecimals = 2; // of the margin and gap edits
    double UnitIncrement = 1;
    int32_t CutType = 1;
    uint32_t ParserColor = 0; // cut-mark colour, $BBGGRR
    QString PaperPrint;       // the layout name to start with
    QString Title;            // the print job's title (the main window's caption)
    QString PdfFileName;      // the PDF file "Print to File (PDF)" offers first
    // The file "Export as image..." proposes, without its extension (the card's name in the
    // documents folder); the chosen type's extension follows it.
    QString ExportFileBase;
    QString FrontCaption = QStringLiteral("Front");
    QString BackCaption = QStringLiteral("Back");
    // Reads a document file (the three file forms of a card document, with their limits).
    std::function<void(TdtpDocument& Doc, const QString& FileName)> ReadDocument;
    // A right click on a slot: the document file to put into it, or an empty name.
    std::function<QString()> ChooseSlotDocument;
    // Errors of a user step, after the step's state came back.
    std::function<void(const QString& Message)> ReportError;
    // The translated constant of a name, or its English text.
    std::function<QString(const QString& Name)> TranslateConstant;
    // "Export CMYK": the CMYK export of the sheet on show (null: the button stays disabled).
    std::function<void(TdtpPage& Sheet)> ExportCmyk;
    // "Export as image...": the image save dialog with Title, proposing Proposed; answers the
    // chosen file with its type's extension, empty when cancelled (a file dialog when not set).
    std::function<QString(const QString& Title, const QString& Proposed)> ChooseImageFile;
    // Asks the question about unstored layout edits (a message box when not set).
    std::function<TStoreAnswer(const QString& Question)> AskStoreEdits;
};

class TfrmDemo : public QDialog
{
public:
    explicit TfrmDemo(TPreviewContext Context, QWidget* Parent = nullptr);
    ~TfrmDemo() override;

    // The built-in captions of the cut-mark check box and of "Close", which the image export
    // shows as well.
    static QString CutMarksCaption() { return QStringLiteral("Draw cut-marks"); }
    static QString CloseCaption() { return QStringLiteral("Close"); }

    // Shows the form modally: prepares the sheets, runs the dialog, cleans up on close.
    int Execute();
    // The opening work without the modal loop (Execute does it): the working copy, the layout
    // list and both sheets filled. Open() stays true until Finish().
    void Prepare();
    void Finish();
    bool IsOpen() const { return FOpen; }

    // ---- state the main window reads back ----
    int32_t CutType() const { return FContext.CutType; }
    uint32_t ParserColor() const { return FContext.ParserColor; }
    const QString& PaperPrint() const { return FContext.PaperPrint; }

    // ---- the sheets ----
    TdtpDocument& Preview() const { return *FPreview; }
    TdtpDocument* WorkingCopy() const { return FCopy.get(); }
    const TSheetLayout& Layout() const { return FLayout; }
    int32_t FilledSlotCount() const { return FFilledSlotCount; }
    int32_t FilledFormatRecord() const { return FFilledFormatRecord; }
    int32_t FillCount() const { return FFillCount; }
    int32_t RecordIndex() const { return FRecordIndex; }
    const TPreviewLayoutRecord& Record() const { return FRecords.at(size_t(FRecordIndex)); }
    bool RecordEdited() const { return FEdited; }

    // ---- steps the controls run (public for tests) ----
    void UpdatePreview();
    void BuildSheetLayout();
    // Shows layout Index; unstored edits of the layout on show are stored or dropped first, as
    // the user answers (or the layout stays on show).
    void SelectLayout(int32_t Index);
    // Stores the edits of the layout on show; false, with the reason reported, when that fails
    // (the edits stay).
    bool PostRecord();
    void CancelRecord();
    // Before the layout on show goes (another layout, closing): true when it may go.
    bool ResolveEdits();
    void ShowSheet(int32_t PageIndex);
    void SlotToggled(int32_t K, bool Enabled);
    void SlotContextClick(int32_t K);
    // Puts a document file's first page into every slot named SlotName; raises when the file
    // cannot be read (the slots keep their content).
    void LoadDocument(const QString& AFileName, const QString& BPageName);
    void SetCutStyle(int32_t Style);
    void SetCutColor(uint32_t Color);
    void PrintClick();
    void ExportClick();
    void ExportCmykClick();
    void PrinterListChange(int32_t Index);
    void PrinterSettingsClick();
    // The printer's unprintable margins on every sheet, while the sheets show their margins
    // (from the form's creation to the first update of the sheets); the sheets then show them.
    void ShowPrinterMargins();

    // The print dialog opens with "Print to File (PDF)" on and this file (a run of the program
    // that prints by itself, tests); empty: it opens on the printer, when there is one.
    void SetPdfOutput(const QString& FileName) { FPdfOutput = FileName; }
    // Whether the system has a printer (a CUPS queue). Without one, printing goes to a PDF file.
    bool PrinterInstalled() const;
    // The PDF file the print dialog offers: the last one printed to, else the context's.
    QString PdfFileName() const;
    // The PDF file last printed to while the form was open; empty when none was.
    const QString& LastPdfFile() const { return FLastPdf; }
    QPrinter& Printer() const { return *FPrinter; }
    // The file "Export as image..." proposes: the context's name with ".jpg", the type the save
    // dialog starts on.
    QString ExportFileProposal() const;
    // The title of the export's save dialog.
    QString ExportDialogTitle() const;
    // The print dialog and the export file choice; tests replace them.
    std::function<bool(TPrintDialogEx& Dialog)> ExecPrintDialog;
    std::function<QString(int32_t Dpi)> ChooseExportFile;

    // ---- controls (names as the form's own) ----
    QComboBox* sclist1 = nullptr;
    QGroupBox* sGroupBox1 = nullptr;
    QTabWidget* sPageControl1 = nullptr;
    QWidget* sTabSheet1 = nullptr;
    QWidget* sTabSheet2 = nullptr;
    QDoubleSpinBox* sfmargx = nullptr;
    QDoubleSpinBox* sfmargy = nullptr;
    QDoubleSpinBox* sbmargx = nullptr;
    QDoubleSpinBox* sbmargy = nullptr;
    QGroupBox* sGroupBox2 = nullptr;
    QDoubleSpinBox* sbetx = nullptr;
    QDoubleSpinBox* sbety = nullptr;
    QCheckBox* chbDrawCutmarks = nullptr;
    QRadioButton* srd1 = nullptr;
    QRadioButton* srd2 = nullptr;
    QRadioButton* srd3 = nullptr;
    TsColorSelect* cpbParserCol = nullptr;
    QPushButton* btnPost = nullptr;
    QPushButton* btnCancel = nullptr;
    QComboBox* sPrinterList1 = nullptr;
    QPushButton* sBitBtn10 = nullptr; // Printer Settings
    QPushButton* sBitBtn6 = nullptr;  // Print
    QGroupBox* sgroupselbc = nullptr;
    TSlotMap* SlotMap = nullptr;
    QPushButton* sclose1 = nullptr;
    TdtpDocumentControl* dtpPrintPreview = nullptr;
    QPushButton* sBitBtn1 = nullptr; // zoom to width
    QPushButton* sBitBtn2 = nullptr; // zoom to page
    QPushButton* sBitBtn3 = nullptr; // zoom out
    QPushButton* sBitBtn4 = nullptr; // zoom in
    QProgressBar* sg1 = nullptr;
    QLabel* sLabel4 = nullptr;
    QPushButton* sBitBtn8 = nullptr; // previous sheet
    QPushButton* sBitBtn9 = nullptr; // next sheet
    QPushButton* sBitBtn5 = nullptr; // Export as image...
    QPushButton* sBitBtn7 = nullptr; // Export CMYK
    QComboBox* scombdpi = nullptr;
    QLabel* ImageEnView1 = nullptr; // the frozen picture while printing or exporting

    void reject() override;

protected:
    void closeEvent(QCloseEvent* Event) override;

private:
    class TBusy;
    void BuildControls();
    void RecordToControls();
    void MarkEdited();
    void DropEdits();
    void SpinChanged(QDoubleSpinBox* Spin);
    void UpdatePageText();
    void UpdateNavigation();
    void SetWorkControlsEnabled(bool Enabled);
    // The printer list and "Printer Settings" as the printers installed allow.
    void UpdatePrinterControls();
    void FillSheet(int32_t PageIndex);
    // The export's file through a plain save dialog (no image save dialog in the context).
    QString ChooseExportFileByDialog();
    void FreezePicture();
    void ReleasePicture();
    void Report(const std::exception& E);
    QString Translate(const QString& Name, const QString& English) const;
    TSheetLayout LayoutFor(int32_t PageIndex) const;
    int32_t* FieldOf(QDoubleSpinBox* Spin);

    TPreviewContext FContext;
    std::unique_ptr<TdtpDocument> FPreview;
    std::unique_ptr<TdtpDocument> FCopy;
    std::unique_ptr<QPrinter> FPrinter;
    QStringList FPrinterNames;
    QString FPdfOutput;
    QString FLastPdf;
    std::vector<TPreviewLayoutRecord> FRecords; // as shown, with the edits
    std::vector<TPreviewLayoutRecord> FStored;  // as read or last stored
    int32_t FRecordIndex = 0;
    bool FEdited = false;
    TSheetLayout FLayout;
    int32_t FFilledSlotCount = 0;
    int32_t FFilledFormatRecord = -1;
    int32_t FFillCount = 0;
    int32_t FDontChange = 0; // the form is setting its own controls
    bool FFilling = false;   // a fill is under way: no second one starts
    bool FOpen = false;
    // The main document's undo stays off while the form is open.
    std::unique_ptr<TdtpUndoOff> FMainUndo;
};

} // namespace plakora

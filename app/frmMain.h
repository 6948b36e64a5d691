// The main window: the card's document with its rulers and page tabs, the menus and tool bar
// over the action list, the status bar, and the window's life: creation of everything it
// owns, the first show with its fade-in ending in the start dialog, resizing, the keys it
// keeps from the document, and closing. What the actions do, the settings tab, the layers
// and contact panels and the property frames live in their own units.
#pragma once

#include "AppFolders.h"
#include "MainGlobals.h"
#include "ProgramSettings.h"
#include "output/PreviewSheets.h"

#include "panels/frBase.h"
#include "platform/gfx/GfxTypes.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QMainWindow>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLayout;
class QLineEdit;
class QPainter;
class QProgressBar;
class QPushButton;
class QGroupBox;
class QListWidget;
class QRadioButton;
class QSlider;
class QMenu;
class QStatusBar;
class QTabBar;
class QTabWidget;
class QTimer;
class QToolBar;
class QToolButton;
class QUrl;

namespace plakora {

class TdtpDocument;
class TsColorSelect;
class TdtpDocumentControl;
class TdtpPage;
class TExportCMYK;
class TExportImage;
struct TCmykProofChoice;
class TdtpRsRuler;
class TdtpRsRulerCorner;
class TdtpShape;
class TBleedSpinEdit;
class TDbTable;
class Tdatamod;
class THandOverQueue;
class TSheetMiniature;
class TExceptionHandler;
class TfrmDemo;
class TPrintDialogEx;
class TFrameHost;
class THistoryFiles;
class TOptionsManager;
class TOpenImageEnDialog;
class TLangManager;
class TfmHistogram;
class TSkinManager;
class TsdStorage;
class TXmlNode;
class TWelcomeHost;
class TCreatorHost;
class TContactPanel;
class TLayers;
struct TLayerRow;
class TContactPanelHost;
struct TCreatorCard;
enum TdtpProgressType : uint8_t;
enum TRulerUnit : uint8_t;

enum TFadeType : uint8_t
{
    ftIn,
    ftOut
};

class TfrmMain : public QMainWindow, public TfrHost
{
public:
    // Builds the window's controls; FormCreate then sets them and the document up.
    TfrmMain(const TAppFolders& Folders, const QStringList& Arguments, QWidget* Parent = nullptr);
    ~TfrmMain() override;

    // ---- life cycle ------------------------------------------------------------------------
    // Everything the window does when it is created, in order. Raises when a step fails;
    // such a window must not be shown, and closing it writes no settings.
    void FormCreate();
    bool Created() const { return FCreated; }
    // The first show: the command-line document, the fade-in, undo switched on.
    void FormShow();
    // One tick of the fade-in timer.
    void fadetimerTimer();
    void FormResize();
    // The key filter of the window: true when the key is swallowed.
    bool FormKeyPress(QChar Key);
    // Whether the window may close (asks to save a modified document).
    bool FormCloseQuery();
    void FormClose();

    // ---- operations other forms call -------------------------------------------------------
    // Makes the settings tab current and opens a document file (LoadDocument).
    bool LoadTemplates(const QString& FileName);
    // Reads a document file into the main document and brings the window in line with it.
    // A file that cannot be read leaves the open document and its file name as they were,
    // says why and answers false.
    bool LoadDocument(const QString& AFileName);
    // Writes the main document to a ".pkd" file (through a temporary file beside it, so that
    // a failure leaves the old file); raises on failure. The file becomes the current one
    // and the top of the recent list, and the document is no longer modified.
    void SaveDocument(const QString& AFileName);
    // The save question: 6 Yes, 7 No, 2 Cancel.
    int32_t AskSaveChanges();
    // The guard before New, Open, a recent file and closing: asks when the document is
    // modified; false when the user cancels or the asked-for save failed.
    bool AskSaveGuard();

    // ---- file actions ----------------------------------------------------------------------
    void acFileNewExecute();
    // Asks to save, then opens the document chosen in the gallery ("loadnew").
    void acFileOpenExecute();
    // Asks to save, then opens a shipped template chosen by its picture ("nowy") as a new card.
    void acfilenew2Execute();
    // The Save action; true when the document was written.
    bool acFileSaveExecute();
    // The Save As action; true when the document was written.
    bool acFileSaveAsExecute();
    void HistoryFilesClickHistoryItem(const QString& Filename);

    // ---- printing --------------------------------------------------------------------------
    // The print preview of the card on the layouts of its sheet format.
    void acprintpreviewExecute();
    // Prints the current page on the default printer; without one, into a PDF file the print
    // dialog names ("Print to File (PDF)").
    void acPrintPageExecute();
    // The PDF file printing to a file offers: the card's name in the Documents folder (the home
    // folder where there is none).
    QString DefaultPdfFileName() const;
    // The PDF file the print dialogs offer: the last one printed to for this card, else one of
    // the card's name in the folder last printed to, else the default above.
    QString PdfFileNameToOffer() const;
    // The card's name in the Documents folder, without an extension: what the exports propose.
    QString DefaultExportFileBase() const;
    // The layouts the preview offers: the provider's when one is set, else the card on A4.
    std::vector<TPreviewLayoutRecord> PreviewLayouts() const;
    std::function<std::vector<TPreviewLayoutRecord>()> PreviewLayoutsProvider;
    // Tests see the preview once it is built, and print the page to a PDF file or answer the
    // print dialog of a page printed without a printer.
    std::function<void(TfrmDemo& Form)> PreviewOpened;
    QString PrintPageOutput;
    std::function<bool(TPrintDialogEx& Dialog)> ExecPrintDialog;
    // The document's events for the window's own values in "Index.xml".
    void DocumentLoadAdditionalInfo(TXmlNode* Node);
    void DocumentSaveAdditionalInfo(TXmlNode* Node);

    // ---- settings --------------------------------------------------------------------------
    void LoadOptions();
    // Writes the settings file (also the "Save settings" button).
    void SaveOptions();
    // The "Save settings" button; a file that cannot be written says why.
    void bestClick();
    void DocumentToOptions();
    void OptionsToDocument();
    TRenderSettings& RenderSettings() { return FRender; }

    // ---- refresh ---------------------------------------------------------------------------
    void RefreshMainUI();
    void UpdateCaption();
    void UpdateActions();
    void UpdateEditFrame();
    void DocumentChanged();
    // Writes status panel 1 and repaints it at once (no other event is handled meanwhile).
    void SetStatusText(const QString& Text);
    void DocumentProgress(TdtpProgressType AType, int32_t ACount, int32_t ATotal, float APercent);
    // The focused shape when it is selected.
    TdtpShape* CurrentShape() const { return FShape; }
    TFrameHost* ShapeFrameHost() const { return FShapeFrame.get(); }
    TFrameHost* EffectFrameHost() const { return FEffectFrame.get(); }
    bool ClipboardHasData() const { return FClipboardHasData; }
    // A document handed over by a later start of the program: asks to save unsaved changes
    // (Cancel keeps everything), then opens it; the window stays.
    void OpenHandedOver(const QString& Path);
    // The queue the hand-overs wait in until the window is idle; it serves them with
    // OpenHandedOver.
    THandOverQueue* HandOvers() const { return FHandOvers; }
    // True while a document is being read into the window.
    bool Loading() const { return FLoadDepth > 0; }
    // Goes to a page (tabs, previous and next).
    void SwitchToPage(int32_t Index, bool FromTabs);

    // ---- exports and CMYK proofing (frmMainCmyk.cpp) ----------------------------------------
    // The "Export as Image..." entries: the resolution 300, 600 or 1200 chosen and the dialog
    // shown.
    void N300DPIClick();
    void N600DPIClick();
    void N1200DPIClick();
    // The export dialog's "Save": its current page rendered at Dpi and written in the type the
    // chosen file's name asks for; "Show Bleed", undo and the cursor come back however it ends.
    void acPageExportAsImageExecute(int32_t Dpi);
    // "CMYK Export": the current page (mode 1) in the CMYK export dialog.
    void CMYKExport1Click();
    // The print preview's "Export CMYK": its sheet on show (mode 2).
    void ExportCmykSheet(TdtpPage& Sheet);
    // Proofing: every proofing effect of the current page's shapes takes the settings (and
    // shapes without one get one), or only the existing effects are updated.
    void tocmykClick();
    void tocmykClick2();
    // After a document is opened and at the first show: apply with "CMYK" ticked, else
    // update (which switches the effects off), while the CMYK tab is shown.
    void ReapplyProofing();
    void ProofingClick();
    void srgbprofilnewClick();
    void scmykprofilnewChange();
    void sintentnewChange();
    void sblackpointnewClick();
    // Whether the settings' CMYK tab is shown (not necessarily the current tab).
    bool CmykTabVisible() const;
    // The proofing settings as the export and the colour dialog read them: the chosen paths,
    // the intent index and black-point compensation.
    TCmykProofChoice ProofingSettings() const;
    QCheckBox* ProofingBox() const { return Proofing; }
    QComboBox* RgbProfileList() const { return srgbprofilnew; }
    QComboBox* CmykProfileList() const { return scmykprofilnew; }
    QComboBox* IntentList() const { return sintentnew; }
    QCheckBox* BlackPointBox() const { return sblackpointnew; }
    QProgressBar* ProofingProgress() const { return sProgressCmyk; }
    QWidget* CmykTab() const { return stscmyk; }
    QTabWidget* SettingsTabs() const { return tcpaper; }
    // The largest the proofing progress bar went in its last run, and how often it was shown.
    int32_t ProofingProgressMaximum() const { return FProofProgressMax; }

    // ---- display units and bleed ------------------------------------------------------------
    void sRadioButton1Click(); // inch
    void sRadioButton2Click(); // millimetre
    void sRadioButton3Click(); // centimetre
    // The ruler corner: centimetre to inch, millimetre to centimetre, inch to millimetre.
    void rsrCornerClick();
    void spinbleedChange();
    void spinbleedExit();
    void spinbleedKeyDown(int32_t Key);
    void BleedSpinUp();
    void BleedSpinDown();
    void sCheckBox4Click();
    // The card with bleed in a unit: "94mm x 54mm", with "  ( A4 )" for makers other than
    // "Standard".
    QString PageSizeText(TRulerUnit Unit) const;
    TBleedSpinEdit* BleedSpinEdit() const { return spinbleed; }

    // ---- sheet formats -----------------------------------------------------------------------
    // Applies Vendor, PaperModel and PaperPrint: the layout's card size and unit, both pages
    // card + 2 x bleed, the labels and the miniature; falls back once to "Standard 90x50".
    void sdblselectClick();
    // Both pages (and the document's default page) := card + 2 x bleed. With RecordResize
    // the pages' and backgrounds' new size is one undo step.
    void ApplyPageSizeAndBleed(bool RecordResize = false);
    // After an undo or redo: a card size the pages no longer have follows the pages.
    void CardSizeFollowsPages();
    // The format labels and the miniature from the current layout record.
    void DrawSheetLayout();
    void RemoveSheetMiniature();
    // The maker list's change: the format names of that maker.
    void cbbDefaultPageSizeChange();
    void sBitBtn4Click();
    // Copies Source's current record into Dest's inserted or edited one; a failure says
    // "Could not copy record from <Source> to <Dest>." and the caller goes on.
    void CopyRecordFields(const TDbTable& Source, TDbTable& Dest);
    Tdatamod* DataModule() const { return FData.get(); }
    TSheetMiniature* SheetMiniature() const;

    // ---- state -----------------------------------------------------------------------------
    TdtpDocument* Document() const { return FDocument.get(); }
    TdtpDocumentControl* DocumentControl() const { return FDocumentControl; }
    TsdStorage* GlobalStorage() const { return FStorage.get(); }
    TOptionsManager* Options() const { return FOptions.get(); }
    const TAppFolders& Folders() const { return FFolders; }
    TMainGlobals& Globals() { return FGlobals; }
    const QString& FileName() const { return FFileName; }
    const QStringList& Arguments() const { return FArguments; }
    QString IniFileName() const;
    THistoryFiles* History() const { return HistoryFiles; }
    TExceptionHandler* ExceptionHandler() const { return ExceptionHandler1; }
    QWidget* LeftPanel() const { return pnlLeft; }
    QTabWidget* EditTabs() const { return pcEdit; }

    TFadeType FadeType() const { return fFadeType; }
    QTimer* FadeTimer() const { return fadetimer; }
    // The window's opacity, 0..255, counted by the fade-in's ticks.
    int32_t Alpha() const { return FAlpha; }

    QAction* Action(const QString& Name) const { return FActions.value(Name); }
    QStatusBar* StatusBar() const { return sbMain; }
    QLabel* StatusPanel(int Index) const;
    QTabBar* PageTabs() const { return sTabPages1; }
    QToolBar* MainToolBar() const { return ToolBar1; }
    QToolButton* SmallPrintButton() const { return ToolButton21; }
    QToolButton* PrintPreviewButton() const { return sprintbuton; }
    TdtpRsRuler* RulerTop() const { return FRulerTop; }
    TdtpRsRuler* RulerLeft() const { return FRulerLeft; }

    // The long-lived forms the window shows (the start dialog is "welcome").
    void SetForm(const QString& Name, QWidget* Form);
    QWidget* Form(const QString& Name) const { return FForms.value(Name); }

    // ---- languages and skins (frmMainLanguage.cpp) -----------------------------------------
    TLangManager* LangManager() const { return FLang.get(); }
    TSkinManager* SkinManager() const { return FSkin.get(); }
    // The language combo's change: the chosen language on every open form, then the texts
    // the program writes itself put back or derived again.
    void cbLanguageChange();
    // The skin combo's change ("Office 2007" gets the saturation -120).
    void swglChange();
    // The hue and saturation track bars.
    void sTrackBar1Change();
    void sTrackBar2Change();
    QComboBox* LanguageList() const { return cbLanguage; }
    QComboBox* SkinList() const { return swgl; }
    QSlider* HueBar() const { return sTrackBar1; }
    QSlider* SaturationBar() const { return sTrackBar2; }
    // The skin's background as last sampled (invalid before the first sampling).
    QColor SkinBackColor() const { return FSkinBackColor; }
    // Samples the skin's background into SkinBackColor and paints the panels with it.
    void SampleSkinBackColor();
    // The translated constant, or Default when the language has none.
    QString TranslatedConstant(const QString& Name, const QString& Default) const;

    // ---- the gallery, the start dialog and the wizard (frmMainForms.cpp) ------------------
    // Shows the gallery in a mode (GalleryMode := Mode) and answers what it chose for that
    // mode (the texture picture, the style file or the document), empty for nothing.
    QString ExecuteGallery(const QString& Mode);
    // What the start dialog and the wizard reach of the window.
    TWelcomeHost& WelcomeHost();
    TCreatorHost& CreatorHost();
    // The wizard's card: its template opened as a new card with the chosen format, the texts
    // and the font put on the matching shapes.
    void FinishWizardCard(const TCreatorCard& Card);

    // Tests answer the histogram dialog of the Histogram action instead of showing it.
    std::function<void(TfmHistogram& Form)> ExecHistogram;
    // Called after the window accepted to close.
    std::function<void()> OnClosed;
    // Tests make creation fail at a step (1 to 27) by raising from this.
    std::function<void(int32_t Step)> CreateStepProbe;

    // ---- actions (frmMainActions*.cpp) ------------------------------------------------------
    // The align actions: one shape centred on the page by Center and Middle, else the
    // document's alignment; the last one used is what "Align" repeats.
    void acAlignExecute(QAction* Which);
    QAction* LastAlignAction() const { return FAlignAction; }
    // The selection to the bottom (above the page background) or the top, one undo step.
    void acMoveToBgExecute();
    void acMoveToFgExecute();
    void acShapeDeleteExecute();
    // Deletes the selection, asking first when it holds two shapes or more.
    void ConfirmDeleteShapes();
    // Shows the page at 300 pixels per inch.
    void acZoomWidthExecute();
    // Deletes the current page (asking first when it holds shapes) when the document has more
    // pages than the card's two sides.
    void acPageDeleteExecute();
    // Undo or redo of one step; the page tabs follow when pages came back or went.
    void UndoRedoStep(bool Redo);
    // The application became active: the paste action follows the clipboard.
    void ApplicationActivate();
    // The document's context menu is about to show: no cut or copy of the page background.
    void PopupEditChange();
    QMenu* EditPopup() const { return PopupEdit; }
    // Opens an address of a translated constant, only when it is an http or https address.
    static bool OpenWebPage(const QString& Address);
    // The same for a command the user gave: a page that cannot be shown (no browser could be
    // started) is told with its address, to be opened by hand.
    static void ShowWebPage(const QString& Address);
    // What opens a checked address: the desktop's browser unless a test sets its own.
    static std::function<bool(const QUrl& Url)>& WebPageOpener();
    // The settings tab's handlers (they do nothing while the window copies settings in).
    void cpbDefaultGridColChange(uint32_t Color);
    void edDefaultGridSizeChange();
    void edRenderDPIExit();
    void cbbResampleMethodChange();
    void rgMultiSelectMethodClick();
    void rgPerformanceClick();
    // The settings controls from the document and the settings.
    void SettingsToControls();

    // ---- inserting shapes, backgrounds and pictures (frmMainInsert.cpp) ---------------------
    // Arms the insertion of a new shape of an insert action ("acShapeAddStar"): set up, then
    // placed by the next click or dragged out; the image and metafile actions ask for a file.
    void acShapeAddExecute(const QString& Name);
    // The "Add" button: the simple shape added last, rectangles before any.
    void acShapeExecute();
    QAction* ShapeAction() const { return FShapeAction; }
    void acShapeAddBitmapExecute();
    void acShapeAddMetaExecute();
    // The page background, an image or a colour, replacing the one there (one undo step).
    void acshapeaddbackgroundExecute();
    void addcolorbackgroundExecute();
    // Pastes the program's own shapes, or the clipboard's picture as an image at 5/5 mm.
    void acPasteExecute();
    // A text file dropped at At (page millimetres) becomes a memo; false when it adds none.
    bool DropTextFile(const QString& FileName, const TFloatPoint& At);
    // A new picture for an image placeholder that was double-clicked.
    void SnapBitmapDblClick(TdtpShape* Sender);
    void DocumentShapeLoadAdditionalInfo(TdtpShape* Shape);
    QMenu* InsertMenu() const { return N31Insert; }

    // ---- the document's events (frmMainEvents.cpp) -----------------------------------------
    void DocumentFocusShape(TdtpShape* Shape);
    // Key is a virtual key code (0 when consumed); Shift the shift-state bits of the view.
    void DocumentKeyDown(uint16_t& Key, uint16_t Shift);
    void DocumentKeyUp(uint16_t& Key, uint16_t Shift);
    // The pointer at X, Y in the view's client pixels.
    void DocumentMouseMove(int32_t X, int32_t Y);
    // The trim line and the tent fold line over the painted page (PageRect in its pixels).
    void DocumentPaintForeground(QPainter& Canvas);
    // The lines themselves: Page is the page's rectangle on the canvas (its pixels per
    // millimetre are its width over PageWidthMm); the trim line BleedMm inside its edges
    // when Trim, with 3 mm round corners when Rounded; the fold line across its middle.
    static void PaintTrimLines(QPainter& Canvas, const QRect& Page, double PageWidthMm,
                               double BleedMm, bool Trim, bool Rounded, bool Fold);
    void DocumentSelectionChanged();
    void DocumentShapeChanged(TdtpShape* Shape);
    void DocumentShapeEditClosed(TdtpShape* Shape);
    void DocumentShapeInsertClosed(TdtpShape* Shape);
    void DocumentStartDrag();
    // Whether a drop is taken; Copy tells the cursor.
    bool DocumentDragOver(bool Ctrl);
    // Moves (or with Ctrl copies) the dragged selection to the page shown now.
    void DocumentDragDrop(bool Ctrl);
    void snaroza1Click();
    // The handle edge colour of a shape by its kind (OnInsert: every shape with a gradient
    // takes the page colour).
    void ApplyHandleEdgeColor(TdtpShape* Shape, bool OnInsert);
    // Closes the undo step of an arrow-key move (key up, focus lost, application left).
    void EndArrowMove();
    bool ArrowMoveOpen() const { return FArrowMoveOpen; }

    // ---- what the property frames need of the window (frmMainFrames.cpp) ------------------
    TfrDisplayUnit FrameDisplayUnit() const override;
    QString FrameShapeTabCaption() const override;
    int32_t FrameWindowHeight() const override;
    QWidget* FrameLeftPanel() const override { return pnlLeft; }
    QString FrameActionCaption(const QString& Name) const override;
    TfrContactFields* FrameContactFields() const override;
    QString FramePictureFolder() const override { return FFolders.ClipartsDir; }
    void FramePictureChosen(const QString& File) override;

    // ---- the contact panel and its database menu (frmMainContacts.cpp) --------------------
    TContactPanel* ContactPanel() const { return Panel3; }
    QCheckBox* DefaultConnectBox() const { return sCheckBox3; }
    // Connect or disconnect the panel; fill the current page's bound shapes.
    void ssc1Click();
    void daneztabeli();
    void sCheckBox3Click();
    // The logo file for the current contact, from the image open dialog; empty for none.
    QString ChooseLogoFile();
    // "Import" and "Export" ask for the file, run with a progress bar and say how it went.
    void Import1Click();
    void Export1Click();
    // The work of both without the dialogs; false (and why) on failure, nothing changed.
    bool ImportContactFile(const QString& FileName, QString& Message);
    bool ExportContactFile(const QString& FileName, QString& Message);
    // Rebuilds the layer list when the Layers page is shown.
    void RefreshLayersIfShown();

    // ---- the layers list (frmMainLayers.cpp) -------------------------------------------------
    // The edit tabs changed: the focused shape's frame, or the rows of the current page.
    void pcEditChange();
    void OnVisibleShape();
    void OnLockedShape();
    void OnMoveLockedShape();
    void LayersSelectionChanged();
    TLayers* LayersList() const { return Layers; }
    QWidget* LayersPage() const { return tsLayer; }
    // A changed shape's icon is drawn again at the next rebuild.
    void ForgetLayerIcon(const TdtpShape* Shape);

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* Watched, QEvent* e) override;

private:
    void BuildActions();
    void BuildMenus();
    void BuildToolBar();
    void BuildDocumentArea();
    void BuildStatusBar();
    // Shows Text on a status bar panel, the panel as wide as its text needs (never narrower
    // than its own width), laid out at once so that a panel written during a load shows whole.
    void SetPanelText(int Index, const QString& Text);
    QAction* AddAction(const QString& Name, const QString& Caption,
                       const QKeySequence& Shortcut = QKeySequence());
    void WireActions();
    void ShowForm(const QString& Name);
    void NotAvailable(const QString& What);
    void Step(int32_t N);
    void CopyTranslatedTexts();
    void BuildLanguageControls(QWidget* Box);
    void ScanLanguages();
    void ScanSkins();
    void ApplyStartLanguageAndSkin();
    void ApplyHelpItemRule();
    void RefillPageTabs();
    void ResetToNewCard();
    void BuildEditPanel(QWidget* Parent);
    void BuildInsertActions();
    void BuildInsertMenu();
    void BuildAddButtons();
    void WireInsertActions();
    void ReplaceBackground(std::unique_ptr<TdtpShape> Shape);
    // The status line says that the armed picture is placed by dragging its rectangle.
    void ShowPlaceByDragHint();
    // Pictures load for the document at its render resolution over the load divisor.
    float ImageLoadDpi() const;
    std::unique_ptr<TOpenImageEnDialog> NewImageDialog(const QString& Folder) const;
    // Image files dropped on the page and the engine's shell services (frmMainDrop.cpp).
    void InstallImageDrop();
    bool ImageDropEvent(QEvent* e);
    void AfterLoadNormalise();
    void ReadClipboardState();
    void WireMainActions();
    void BuildSettingsControls(QWidget* Tab);
    void BindCheckBox(QCheckBox* Box, const char* ActionName);
    void WireDocumentEvents();
    void MoveSelectionByKey(uint16_t Key, uint16_t Shift);
    // A text bound to a contact field whose data edit the contact panel has.
    bool IsBoundFieldText(const TdtpShape* Shape) const;
    void SnapSelectionToGrid();
    void BuildPaperControls(QWidget* Tab);
    void OpenDatabases();
    void SwitchUnit(TRulerUnit Unit);
    void WriteSizeText(TRulerUnit Unit);
    // KeepCard: an opened card keeps its size (the format's layout of that size is taken, or
    // the card keeps its size on the layout found). RecordResize: a change of the card's size
    // is an undo step and is said in the status line.
    bool ApplyFormat(QStringList& Skipped, bool KeepCard, bool RecordResize);
    // Whether a layout's card (mm) is the card's size.
    bool SameCardSize(double WidthMm, double HeightMm) const;
    // A card size in hundredths of a millimetre in the shown unit: "90 x 55 mm".
    QString CardSizeText(int32_t Width100, int32_t Height100) const;
    // A status text worded anew on every change of language.
    void SetWordedStatus(std::function<QString()> Wording);
    // Whether the sheet-format table has any layout of the maker and format name.
    bool FormatInDatabase(const QString& AVendor, const QString& APaperModel) const;
    // A loaded card whose format the table lacks keeps its size and names; the user is told
    // when the card named that format itself.
    void KeepCardFormat(bool Tell);
    void SelectVendorInList();
    void BuildCmykControls();
    void BuildContactPanel(QWidget* Parent);
    void BuildContactSettings(QWidget* Tab, QLayout* Layout);
    void BuildContactActions();
    void BuildContactMenu();
    void WireContactActions();
    void AttachContactTable();
    void StartContactConnection();
    void BuildLayersPage();
    void ScheduleLayers();
    bool LayersMatchShapes() const;
    QImage LayerIcon(TdtpShape& Shape, const TLayerRow& Row);
    void FillProfileLists();
    void ApplyProofing(bool AddMissing);
    void AddProofEffect(TdtpShape* Shape);
    void WireExportImage(TExportImage& Form);
    void WireExportCmyk(TExportCMYK& Form);
    void ShowExportImage(int32_t DpiIndex);

    TAppFolders FFolders;
    QStringList FArguments;
    TMainGlobals FGlobals;
    std::unique_ptr<TdtpDocument> FDocument;
    TdtpDocumentControl* FDocumentControl = nullptr;
    std::unique_ptr<TsdStorage> FStorage;
    std::unique_ptr<TOptionsManager> FOptions;
    TRenderSettings FRender;
    THistoryFiles* HistoryFiles = nullptr;
    TExceptionHandler* ExceptionHandler1 = nullptr;
    std::unique_ptr<TFrameHost> FShapeFrame;
    std::unique_ptr<TFrameHost> FEffectFrame;
    std::unique_ptr<TWelcomeHost> FWelcomeHost;
    std::unique_ptr<TCreatorHost> FCreatorHost;
    TdtpShape* FShape = nullptr;
    bool FUpdating = false;
    bool FClipboardHasData = false;
    // Actions whose commands are not built yet stay disabled whatever the refresh computes.
    QSet<QString> FUnavailable;
    // Actions whose handlers are connected by the action units.
    QSet<QString> FWired;
    QAction* FAlignAction = nullptr;
    // The simple shape added last (the "Add" button repeats it).
    QAction* FShapeAction = nullptr;
    QMenu* N31Insert = nullptr;
    QMenu* pmShapeAdd = nullptr;
    QMenu* Popshape = nullptr;
    QMenu* popback = nullptr;
    QMenu* FBackgroundMenu = nullptr;
    QMenu* PopupEdit = nullptr;
    QMenu* pmAlignment = nullptr;
    TsColorSelect* cpbDefaultGridCol = nullptr;
    uint32_t FGridColorShown = 0;
    QDoubleSpinBox* edDefaultGridSize = nullptr;
    QLineEdit* edRenderDPI = nullptr;
    QComboBox* cbbResampleMethod = nullptr;
    QButtonGroup* rgMultiSelectMethod = nullptr;
    QButtonGroup* rgPerformance = nullptr;
    QCheckBox* snaroza1 = nullptr;
    // Languages and skins.
    std::unique_ptr<TLangManager> FLang;
    std::unique_ptr<TSkinManager> FSkin;
    QComboBox* cbLanguage = nullptr;
    QComboBox* swgl = nullptr;
    QSlider* sTrackBar1 = nullptr;
    QSlider* sTrackBar2 = nullptr;
    QColor FSkinBackColor;
    // The arrow-key move's undo step, the arrow keys held down, the snapping guard.
    bool FArrowMoveOpen = false;
    QSet<uint16_t> FArrowsDown;
    bool FSnapping = false;
    // A shape drag between the card's sides.
    QWidget* FDragSource = nullptr;
    bool FDragClassShape = false;
    TdtpShape* FDragObject = nullptr;
    int32_t FDragPage = -1;
    int32_t FDragIndex = -1;
    QString FFileName;
    bool FCreated = false;
    bool FShown = false;
    bool FUpdatingTabs = false;
    int32_t FLoadDepth = 0;
    THandOverQueue* FHandOvers = nullptr;

    TFadeType fFadeType = ftIn;
    QTimer* fadetimer = nullptr;
    int32_t FAlpha = 255;

    QHash<QString, QAction*> FActions;
    QHash<QString, QWidget*> FForms;
    QMenu* File1 = nullptr;
    QMenu* Help1 = nullptr;
    QWidget* pnlLeft = nullptr;
    QTabWidget* pcEdit = nullptr;
    QWidget* tsUser = nullptr;
    QWidget* tsShape = nullptr;
    QWidget* tsEffect = nullptr;
    QStatusBar* sbMain = nullptr;
    QLabel* FPanels[3] = {};
    // How the status panel's text is worded while it shows a progress, so that a language
    // change words it anew; empty for a text set as it is.
    std::function<QString()> FStatusWording;
    // The status line shows how to place an armed picture.
    bool FPlaceHintShown = false;
    QTabBar* sTabPages1 = nullptr;
    QToolBar* ToolBar1 = nullptr;
    QToolButton* ToolButton21 = nullptr;
    QToolButton* sprintbuton = nullptr;
    QAction* FToolButton21Item = nullptr;
    QAction* FPrintButtonItem = nullptr;
    QWidget* pnlRulerTop = nullptr;
    QWidget* pnlRulerLeft = nullptr;
    TdtpRsRulerCorner* FRulerCorner = nullptr;
    TdtpRsRuler* FRulerTop = nullptr;
    TdtpRsRuler* FRulerLeft = nullptr;

    // The databases, the units and bleed, and the sheet format on the settings tab.
    std::unique_ptr<Tdatamod> FData;
    bool FApplyingFormat = false;
    // The PDF file last printed to, and the card it was printed from.
    QString FLastPdfFileName;
    QString FLastPdfCard;
    // Set by loading a card: the next apply of its format keeps the card when the format is
    // not in the table.
    bool FCardFormatPending = false;
    // The next format applied is a new card's own (the wizard's): no undo step, no word.
    bool FNewCardFormat = false;
    // The loaded card named its format (else the name was made from its size).
    bool FCardFormatNamed = false;
    QTabWidget* tcpaper = nullptr;
    QWidget* tspaper = nullptr;
    QRadioButton* sRadioButton1 = nullptr;
    QRadioButton* sRadioButton2 = nullptr;
    QRadioButton* sRadioButton3 = nullptr;
    QButtonGroup* FUnitButtons = nullptr;
    TBleedSpinEdit* spinbleed = nullptr;
    QCheckBox* sCheckBox4 = nullptr;
    QLabel* edDefaultPageWidth = nullptr;
    QLabel* svendor = nullptr;
    QLabel* spaper = nullptr;
    QLabel* smanuf1 = nullptr;
    QLabel* sfmtname1 = nullptr;
    QLabel* sbuswidth1 = nullptr;
    QLabel* sbusheight1 = nullptr;
    QGroupBox* sLayout1 = nullptr;
    QCheckBox* stentcard1 = nullptr;
    QComboBox* cbbDefaultPageSize = nullptr;
    QListWidget* sdblselect = nullptr;
    QCheckBox* chbDefaultLandscape = nullptr;
    QPushButton* sBitBtn4 = nullptr;

    // The contact panel under the card and the default-connect box of the settings.
    std::unique_ptr<TContactPanelHost> FContactHost;
    TContactPanel* Panel3 = nullptr;
    QCheckBox* sCheckBox3 = nullptr;
    // The layers page and its icons by shape (with the SessionRef they were drawn for).
    QWidget* tsLayer = nullptr;
    TLayers* Layers = nullptr;
    bool FLayersPending = false;
    QHash<const TdtpShape*, std::pair<int32_t, QImage>> FLayerIcons;

    // The CMYK proofing tab.
    QWidget* stscmyk = nullptr;
    QCheckBox* Proofing = nullptr;
    QComboBox* srgbprofilnew = nullptr;
    QComboBox* scmykprofilnew = nullptr;
    QComboBox* sintentnew = nullptr;
    QCheckBox* sblackpointnew = nullptr;
    QProgressBar* sProgressCmyk = nullptr;
    int32_t FProofProgressMax = 0;
};

} // namespace plakora

// The "Export as Image" dialog: a read-only copy of the card in a document view of its own,
// front and back, a choice of 300, 600 or 1200 dpi and a 10 mm white border with cut marks at
// the card's trim lines. The copy is taken anew on every showing and dropped on closing, so the
// main document is never touched. Saving itself is the main window's (OnSave): it renders the
// page shown here and writes it in the type the file name asks for. The border rules are plain
// functions below, on any page.
#pragma once

#include <QDialog>
#include <QSize>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class QCheckBox;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QButtonGroup;

namespace plakora {

class TdtpDocument;
class TdtpDocumentControl;
class TdtpPage;

// ---- the border rules ----------------------------------------------------------------------

namespace ExportNames {
inline const QString CutMarks = QStringLiteral("cutmarks"); // the border and its lines
inline const QString Moved = QStringLiteral("przes");       // moved by the border
inline const QString NotMoved = QStringLiteral("nieprzes"); // not moved
} // namespace ExportNames

// The white band around the card, in millimetres.
inline constexpr float ExportBorderMm = 10;

// One cut line of the border, in the page's millimetres.
struct TExportCutLine
{
    float x1, y1, x2, y2;
};
// The eight cut lines of a card of CardWidth x CardHeight mm (bleed included) with Bleed mm on
// each side, on a page with the 10 mm border: at the trim lines, from 8 mm to 1 mm before the
// card, two at each side.
std::array<TExportCutLine, 8> ExportCutLines(float CardWidthMm, float CardHeightMm, float BleedMm);

// Builds or removes the border on Page, whose card is CardWidth x CardHeight mm: every shape
// named "cutmarks" goes, the margins become 10 mm; with Cutmarks the page grows by 20 mm, every
// shape not yet moved moves 10 mm right and down and all are named "przes", and the white band
// and the eight black 0.1 mm lines are added; without, the page takes the card's size, the moved
// shapes move back and all are named "nieprzes". So switching on, off and on moves every shape
// by 10 mm once, never twice.
void BuildExportBorder(TdtpPage& Page, bool Cutmarks, float CardWidthMm, float CardHeightMm,
                       float BleedMm);

// ---- the dialog --------------------------------------------------------------------------

class TExportImage : public QDialog
{
public:
    explicit TExportImage(QWidget* Parent = nullptr);
    ~TExportImage() override;

    // What the dialog reads of the main window.
    TdtpDocument* MainDocument = nullptr;
    std::function<float()> BleedMm; // the bleed in millimetres (0 when not set)
    // "Save": the main window renders Copy()'s current page at Dpi and writes it.
    std::function<void(int32_t Dpi)> OnSave;
    // Texts the dialog takes from other forms when it shows, so that they follow the current
    // language: the caption (the main window's "Export as Image..."), "Cutmarks" (the print
    // preview's cut-mark check box), "Save" (the main window's save action) and "Close" (the
    // print preview's close button). An empty text keeps the dialog's own.
    struct TOtherFormsTexts
    {
        QString Caption;
        QString Cutmarks;
        QString Save;
        QString Close;
    };
    std::function<TOtherFormsTexts()> OtherFormsTexts;

    // The showing's work: the copy of the card, the front page, the border (showEvent runs it).
    void Open();
    // The copy is dropped (every way of closing ends here).
    void Close();
    bool IsOpen() const { return FOpen; }

    // "Cutmarks" clicked; previous and next page.
    void cutmarksClick();
    void PreviousPage();
    void NextPage();
    // "Save": the chosen resolution handed to OnSave, with the dialog disabled meanwhile.
    void saveimage1Click();
    // 300, 600 or 1200 for the three resolution entries.
    int32_t SelectedDpi() const;
    void SelectDpiIndex(int32_t Index);

    TdtpDocument& Copy() const { return *FCopy; }
    // The view's progress gauge as the rendering reports it.
    void RenderProgress(bool Create, float Fraction);

    // ---- controls (names as the form's own) ----
    QFrame* Shape1 = nullptr;
    TdtpDocumentControl* DocumentSave1 = nullptr;
    QWidget* sRadioGroup1 = nullptr;
    QButtonGroup* FDpiButtons = nullptr;
    QCheckBox* cutmarks = nullptr;
    QLabel* sLabel2 = nullptr;
    QPushButton* sBitBtn8 = nullptr; // previous page
    QPushButton* sBitBtn9 = nullptr; // next page
    QPushButton* saveimage1 = nullptr;
    QPushButton* sBitBtn1 = nullptr; // Close
    QProgressBar* sg1 = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void done(int r) override;

private:
    void TakeOtherFormsTexts();
    void CopyCard();
    void RebuildBorder();
    void ShowPage(int32_t Index);

    std::unique_ptr<TdtpDocument> FCopy;
    bool FOpen = false;
};

} // namespace plakora

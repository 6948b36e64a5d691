// The text base frame, shared by every text frame: the font name and size in points, bold,
// italic, underline and strike-out, alignment, font colour, the outline with its colour and
// width, character spacing, and the binding of the shape to a field of the contact panel
// ("Data from table"). It also keeps the font name and size last chosen, which new text and
// memo shapes receive (ApplyTextDefaults, ApplyMemoDefaults). The text, memo and
// polygon-text frames build on it and add the text itself.
#pragma once

#include "panels/frShape.h"

#include <QString>

#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QToolButton;

namespace plakora {

class TdtpTextBaseShape;
class TFontNameBox;
class TFrameColorButton;
class TsColorPanel;
class TmxSymbolDlg;

// The font new texts and memos get: the one last chosen in a text frame, from the start of
// the run (not kept between runs).
struct TTextDefaults
{
    QString DefFontName = QStringLiteral("Tahoma");
    float DefFontHeightPts = 8;
};
TTextDefaults& TextDefaults();

// Give a new text (or memo) the remembered font name and size; a null shape is ignored.
void ApplyTextDefaults(TdtpTextBaseShape* Shape);
void ApplyMemoDefaults(TdtpTextBaseShape* Shape);

class TfrTextBaseShape : public TfrShape
{
public:
    // The ranges the edits hold.
    static constexpr double MinFontHeightPts = 1, MaxFontHeightPts = 250;
    static constexpr double MaxOutlineWidth = 3; // mm
    static constexpr double MinCharacterSpacing = -1, MaxCharacterSpacing = 5;

    explicit TfrTextBaseShape(QWidget* Parent = nullptr);
    ~TfrTextBaseShape() override;

    void UpdateControls() override;

    // Handlers of the controls.
    void datatableClick();
    void combpolaSelect();
    void cbbFontNameChange();
    void edFontHeightPtsChange();
    void sBitBoldClick();
    void sBitItalClick();
    void sBitUnderClick();
    void sBitstrikeClick();
    // The three alignment buttons; Sender is the button clicked.
    void sBitcenterClick(QToolButton* Sender);
    void sColorPanel1Change(); // font colour
    void sBitoutlineClick();
    void soutlinecolorChange();
    void soutlinewidthChange();
    void sSpinEdit1Change(); // character spacing
    // Adds (On) or removes a font style bit (fsBold, ...) on every text shape.
    void ChangeFontStyle(uint8_t Style, bool On);
    // The typing guard of the three edits: Enter, Up and Down apply, other keys hold back.
    void TextEditKeyDown(TFrameSpinEdit* Edit, int Key);
    // The spin buttons: the size by 1 point, outline width and spacing by 0.05.
    void SpinUp(TFrameSpinEdit* Edit) { TextSpin(Edit, +1); }
    void SpinDown(TFrameSpinEdit* Edit) { TextSpin(Edit, -1); }

    // The typing guard of the three edits.
    bool DontChange = false;

    QCheckBox* datatable = nullptr;
    QComboBox* combpola = nullptr;
    QToolButton* symbolbutton = nullptr;
    QLabel* Label7 = nullptr;
    TFontNameBox* cbbFontName = nullptr;
    TFrameSpinEdit* edFontHeightPts = nullptr;
    QGroupBox* sGroupBox2 = nullptr;
    QToolButton* sBitBold = nullptr;
    QToolButton* sBitItal = nullptr;
    QToolButton* sBitUnder = nullptr;
    QToolButton* sBitstrike = nullptr;
    QToolButton* sBitleft = nullptr;
    QToolButton* sBitcenter = nullptr;
    QToolButton* sBitright = nullptr;
    QGroupBox* sGroupBox5 = nullptr;
    TsColorPanel* sColorPanel1 = nullptr;
    QGroupBox* sGroutline = nullptr;
    QToolButton* sBitoutline = nullptr;
    TFrameColorButton* soutlinecolor = nullptr;
    QLabel* sLabel2 = nullptr;
    QLabel* sLabel3 = nullptr;
    TFrameSpinEdit* soutlinewidth = nullptr;
    QGroupBox* sGroupBox3 = nullptr;
    QLabel* sLabel1 = nullptr;
    TFrameSpinEdit* sSpinEdit1 = nullptr;
    // The symbol dialog (the frames that insert symbols show the symbol button).
    std::unique_ptr<TmxSymbolDlg> mxSymbolDlg1;

protected:
    bool eventFilter(QObject* Watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void StyleClick(QToolButton* Button, uint8_t Style);
    void TextSpin(TFrameSpinEdit* Edit, int Direction);
    void ApplyTextEdit(TFrameSpinEdit* Edit);
    // Binds the focused shape to field row Row: its name and Tag, its text from the panel
    // while the database is connected, and the panel's frame around the field.
    void BindField(int32_t Row);
    void PlaceDataTable();
    TFrameSpinEdit* NewTextEdit(const char* Name, double Step, QWidget* Parent);
};

} // namespace plakora

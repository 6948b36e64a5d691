// The frame of the memo (multi-line outline text): the text base frame with the lines of the
// text, applied key by key, word wrap, auto-size and the line height. The character-spacing
// group of the base is hidden. A memo read as a device-drawn memo gets this frame too; only
// the base's controls act on it.
#pragma once

#include "frTextBaseShape.h"

class QDoubleSpinBox;
class QPlainTextEdit;

namespace plakora {

class TfrMemoShape : public TfrTextBaseShape
{
public:
    // The line-height edit's range; value v stands for the factor v / 10 + 1 (0.7 .. 2.0).
    static constexpr double MinLineHeightEdit = -3, MaxLineHeightEdit = 10;
    static float LineHeightOfEdit(double Value);
    static double EditOfLineHeight(float LineHeight);

    explicit TfrMemoShape(QWidget* Parent = nullptr);

    void UpdateControls() override;

    // Handlers of the controls.
    void re1TextExit(); // leaving the box and every key release in it
    void sLineHeightEdit1Change();
    void chbWordWrapClick();
    void chbAutoSizeClick();
    void cbbAlignmentChange();

    // Write-back guard of the line-height edit: the reload that follows an edit leaves it.
    bool DontChange = false;

    QPlainTextEdit* reText = nullptr;
    QCheckBox* chbWordWrap = nullptr;
    QCheckBox* chbAutoSize = nullptr;
    QLabel* lbLineHeight = nullptr;
    QDoubleSpinBox* sLineHeightEdit1 = nullptr;
    QLabel* lbAlignment = nullptr;
    QComboBox* cbbAlignment = nullptr;

protected:
    bool eventFilter(QObject* Watched, QEvent* e) override;

private:
    // The box's text as the last load or apply left it: only a change by the user from it
    // is written to the memos.
    QString FShownText;
};

} // namespace plakora

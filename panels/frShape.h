// The common shape frame: master alpha, position, size and rotation of the selected shapes,
// lengths in the display unit. Every shape gets it when no more specific frame applies, and
// the polygon, text, image and metafile frames build on it. It does not know shape kinds
// beyond the star, whose width and height stay equal.
#pragma once

#include "frBase.h"

#include <QDoubleSpinBox>

#include <functional>
#include <utility>
#include <vector>

class QFrame;
class QGroupBox;
class QLabel;
class QSlider;

namespace plakora {

// A decimal spin edit whose spin buttons (and wheel) call OnSpin instead of stepping by the
// increment; the arrow keys step by the increment.
class TFrameSpinEdit : public QDoubleSpinBox
{
public:
    explicit TFrameSpinEdit(QWidget* Parent = nullptr);
    void stepBy(int Steps) override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Up is +1, down -1; unset, the edit steps by its increment.
    std::function<void(TFrameSpinEdit*, int)> OnSpin;
    // Loaded blank (the shapes differ) and not typed into since: applies nothing.
    bool Blank = false;
    // The value the last load showed (rounded to the edit's decimals): leaving the edit at it
    // writes nothing back.
    double Loaded = 0;

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    bool FFromKey = false;
};

class TfrShape : public TfrBase
{
public:
    explicit TfrShape(QWidget* Parent = nullptr);

    void UpdateControls() override;

    // Handlers of the controls.
    void edLeftExit();
    void edTopExit();
    void edWidthExit();
    void edHeightExit();
    void edAngleExit();
    void trbAlphaChange();
    // The typing guard of the five edits: Enter, Up and Down apply, other keys hold back.
    void EditKeyDown(TFrameSpinEdit* Edit, int Key);
    // The spin buttons: the grid step when snapping, else 1 (mm or degrees).
    void SpinUp(TFrameSpinEdit* Edit) { Spin(Edit, +1); }
    void SpinDown(TFrameSpinEdit* Edit) { Spin(Edit, -1); }

    bool DontChange = false;

    QSlider* trbAlpha = nullptr;
    QLabel* lbAlpha = nullptr;
    TFrameSpinEdit* edleft = nullptr;
    TFrameSpinEdit* edTop = nullptr;
    TFrameSpinEdit* edWidth = nullptr;
    TFrameSpinEdit* edHeight = nullptr;
    TFrameSpinEdit* edAngle = nullptr;

protected:
    bool eventFilter(QObject* Watched, QEvent* e) override;
    // Places a control of a derived frame above the common ones. DesignTop is its top in the
    // frame's design: the controls of the frames built on this one are stacked in that order,
    // so that a derived frame can put its controls between those of its base.
    void AddFrameWidget(QWidget* W, int32_t DesignTop);

private:
    enum TLength : uint8_t
    {
        lnLeft,
        lnTop,
        lnWidth,
        lnHeight
    };
    void ApplyLength(TLength Which);
    void Spin(TFrameSpinEdit* Edit, int Direction);
    void ApplyEdit(TFrameSpinEdit* Edit);
    TFrameSpinEdit* NewEdit(const char* Name, QWidget* Parent);

    QGroupBox* sGroupBox1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QFrame* sBevel1pion = nullptr;
    // The derived frames' controls by their design top, in the order they are shown.
    std::vector<std::pair<int32_t, QWidget*>> FFrameWidgets;
};

} // namespace plakora

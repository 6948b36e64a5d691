// The base of the effect inlays, the small frames the effect-stack editor shows under its lists
// for the selected effect: the effect, its title with the "Enabled"/"Disabled" state, a scroll
// box for the inlay's own controls and the update guard that keeps control events from writing
// back while the controls load. An inlay changes its effect only through the effect's setters
// and opens no undo group of its own, except to make one gesture one step.
//
// TInlaySlider is the track bar with its number edit that most inlays use, in one of its two
// protocols: applied when the bar is released, or applied on every change (a drag then records
// one step, and may switch the shape to preview rendering while the bar is held).
#pragma once

#include <QByteArray>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>

class QDoubleSpinBox;
class QGridLayout;
class QLabel;
class QScrollArea;
class QSlider;

namespace plakora {

class TdtpDocument;
class TdtpEffect;
class TdtpEffectShape;
class TfrEffectHost;

// The whole of an effect at one moment, for an undo step of an effect whose setters record
// nothing: the effect it was taken of and its binary image (empty when nothing is recorded).
struct TEffectImage
{
    TdtpEffect* Effect = nullptr;
    std::weak_ptr<const void> Life;
    QByteArray Image;
};

class TfrInlay : public QWidget
{
public:
    explicit TfrInlay(QWidget* Parent = nullptr);
    ~TfrInlay() override;

    // The edited effect; null once it has been freed (an undo replaces the effects it brings
    // back by new objects), until the editor hands the inlay the effect again.
    TdtpEffect* Effect() const { return FEffectLife.expired() ? nullptr : FEffect; }
    // Stores the effect and loads the controls from it under the update guard.
    void SetEffect(TdtpEffect* Value);
    // The effect's shape's document; null without an effect or a shape.
    TdtpDocument* Document() const;
    TdtpEffectShape* Shape() const;
    bool IsUpdating() const { return FUpdating; }

    void SetHost(TfrEffectHost* Host) { FHost = Host; }
    TfrEffectHost* Host() const { return FHost; }

    // Loads the controls; every inlay overrides it and runs the inherited one first.
    virtual void UpdateControls();

    QLabel* pnlEffectName = nullptr;
    QLabel* lbEnabled = nullptr;
    QScrollArea* sPanel1 = nullptr;
    // Where an inlay puts its controls.
    QWidget* Content() const { return FContent; }

protected:
    // The caption of the title panel.
    void SetTitle(const QString& Title);
    // A label, a number edit and a track bar, named and placed for the inlays.
    QLabel* NewLabel(const char* Name, const QString& Caption);
    QSlider* NewBar(const char* Name, int32_t Min, int32_t Max, int32_t Line, int32_t Page,
                    int32_t Ticks);
    QDoubleSpinBox* NewEdit(const char* Name, double Min, double Max, double Step,
                            int32_t Decimals);
    // The controls go in rows of a grid at the top of the scroll box: a row of widgets from
    // column 0 (a null leaves its column empty), or a widget over all three columns.
    void AddRow(std::initializer_list<QWidget*> Widgets);
    void AddWideRow(QWidget* Widget);
    // A caption above a bar with its edit and its value label.
    void AddBarRows(QLabel* Caption, QSlider* Bar, QWidget* Edit, QLabel* Value);

    // One edit, one undo step, for the effects whose setters record nothing (the frame, the
    // gradient): the effect is recorded as it was before the edit and as it is after.
    // The effect as it is now; its image is empty while the document records no undo.
    TEffectImage TakeEffectImage() const;
    // The step from Before to the effect as it is now, when it is still the inlay's effect,
    // the document records undo and something changed.
    void RecordEffectImageStep(const TEffectImage& Before);
    // Runs Change with undo recording off, then records it as such a step.
    void EditAsOneStep(const std::function<void()>& Change);

    bool FUpdating = false;

private:
    TdtpEffect* FEffect = nullptr;
    std::weak_ptr<const void> FEffectLife;
    TfrEffectHost* FHost = nullptr;
    QWidget* FContent = nullptr;
    QGridLayout* FGrid = nullptr;
    int32_t FRows = 0;
};

// Changes of one effect property that make one undo step: while a gesture runs (a bar held,
// a knob dragged) they are applied without recording; when it ends the old values come back
// unrecorded and the final ones are set again inside one undo group.
class TGestureStep
{
public:
    // Applies Change: recorded at once when no gesture runs, else unrecorded. Save reads the
    // values to restore; it is called once, at the first change of a gesture.
    void Apply(TfrInlay& Inlay, bool InGesture, const std::function<void()>& Change,
               const std::function<std::function<void()>()>& Save);
    // Ends the gesture: Restore() puts back the values from before it without recording, then
    // Final() (the values of now, as Save gave them) is applied in one undo group.
    void End(TfrInlay& Inlay);
    bool Running() const { return bool(FRestore); }

private:
    TdtpEffect* FEffect = nullptr;
    std::weak_ptr<const void> FEffectLife;
    std::function<void()> FRestore;
    std::function<std::function<void()>()> FSave;
};

enum TSliderProtocol : uint8_t
{
    // Sharpen, Blur: a drag applies once, when the bar is released.
    spApplyOnRelease,
    // Noise, Sepia, HSL, brightness/contrast, reflection: every change applies.
    spApplyOnChange,
    // The bevel's depth and smoothness: every change applies unless the guard is set, and the
    // bar's position goes into the edit.
    spApplyOnChangeGuarded,
};

class TInlaySlider
{
public:
    // Edit and ValueLabel may be null. DontChange is the inlay's guard, shared by its bars.
    TInlaySlider(TfrInlay* Owner, QSlider* Bar, QDoubleSpinBox* Edit, TSliderProtocol Protocol,
                 bool& DontChange);

    // The effect property in its own units, read and written through the effect's setter.
    std::function<double()> Read;
    std::function<void(double)> Write;
    // Effect value of a bar position, and the position of an effect value.
    std::function<double(int32_t)> ValueOfPosition = [](int32_t p) { return double(p); };
    std::function<int32_t(double)> PositionOfValue;
    // The edit's value of an effect value, and the bar position of an edit value.
    std::function<double(double)> EditOfValue = [](double v) { return v; };
    std::function<int32_t(double)> PositionOfEdit;
    // Switch the shape to preview rendering while the bar is held.
    bool PreviewWhilePressed = false;

    QSlider* Bar() const { return FBar; }
    QDoubleSpinBox* Edit() const { return FEdit; }
    // Loaders, with the controls' signals blocked.
    void LoadBar(double Value);
    void LoadEdit(double Value);
    void LoadBarAndEdit(double Value)
    {
        LoadBar(Value);
        LoadEdit(Value);
    }
    // The bar's change handler of the protocol.
    void BarChange();

private:
    void Pressed();
    void Moved(int32_t Position);
    void Released();
    void EditChange();
    // Writes the value of the bar's position: unrecorded while a drag of an applied-on-change
    // bar runs, else as one recorded change.
    void Apply();

    TfrInlay* FOwner;
    QSlider* FBar;
    QDoubleSpinBox* FEdit;
    TSliderProtocol FProtocol;
    bool& FDontChange;
    TGestureStep FStep;
    bool FPreviewSet = false;
};

// The text of a value label: a C format of one number, with '.' as the decimal point.
QString FormatValue(const char* Format, double Value);
QString FormatValue(const char* Format, int32_t Value);

} // namespace plakora

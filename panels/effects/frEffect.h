// The effect-stack editor of the "Effects" tab: the focused shape's effects in their stacking
// order with a check mark for each one's Enabled, the kinds that can be added, buttons to add,
// remove and reorder, and below them the inlay of the selected effect. TfrEffectBase is the
// part every shape gets (mirrored and flipped); TfrEffect the whole editor for effect shapes.
// Each button is one undo step; the lists follow the document through the host's refresh and
// through a refresh of their own after each of their engine calls.
#pragma once

#include "frInlay.h"
#include "panels/frBase.h"

#include "engine/effects/dtpEffect.h"

#include <QPointer>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QListWidget;
class QListWidgetItem;
class QToolButton;

namespace plakora {

class TdtpEffectShape;
class TfrEffectHost;

// The effects the installed list shows, by their index in the stack: all except the image
// operations, transparent colours and CMYK proofing, which belong to the image frame and to
// proofing, wherever they sit. Row r of the list stands for effect Result[r].
std::vector<int32_t> VisibleEffectIndices(const TdtpEffectShape* Shape);

// The effect kinds of the editor's two hidden lists, in the rows of its form: the effect names
// (the engine's EffectName of each kind) and the built-in English captions the language files
// translate. The editor removes the rows of "AlphaToColor" (7) and "Mask" (0) at creation,
// which leaves the published kinds in the engine's order.
struct TEffectKindRow
{
    const char* EffectName;
    const char* Caption;
};
extern const std::array<TEffectKindRow, 16> EffectKindRows;

// The inlay classes, by the effect classes they edit.
using TInlayFactory = std::function<TfrInlay*(QWidget* Parent)>;
struct TInlayClass
{
    QString Name;
    TInlayFactory Create;
};
// Makes Name the inlay of effects of EffectClass and of classes derived from it, in place of
// an earlier registration for the same class.
void RegisterInlayClass(TdtpEffectClass EffectClass, const QString& Name, TInlayFactory Create);
// Every registered inlay class, in registration order.
std::vector<TInlayClass> RegisteredInlayClasses();
// The inlay class for an effect; the plain "TfrInlay" for none and for effects without one.
TInlayClass InlayClassFor(const TdtpEffect* Effect);

class TfrEffectBase : public TfrBase
{
public:
    explicit TfrEffectBase(QWidget* Parent = nullptr);
    void UpdateControls() override;
    void chbMirroredClick();
    void chbFlippedClick();

    QCheckBox* chbMirrored = nullptr;
    QCheckBox* chbFlipped = nullptr;
};

class TfrEffect : public TfrEffectBase
{
public:
    explicit TfrEffect(QWidget* Parent = nullptr);
    ~TfrEffect() override;

    void UpdateControls() override;
    // The edited shape's effect count; 0 without one.
    int32_t EffectCount() const;

    void SetEffectHost(std::shared_ptr<TfrEffectHost> Host);
    TfrEffectHost* EffectHost() const { return FHost.get(); }

    // Handlers of the controls.
    void btnAddEffectsClick();
    void btnRemovesEffectClick();
    void btnEffectUp2Click();
    void btnEffectDn2Click();
    void clbInstalledClick();
    void clbInstalledClickCheck();
    // "Load styles": a style from the gallery in place of the shown effects, one undo step.
    void sButton1Click();
    // "Save": the edited shape's effects as a style file; "Save Text FX": as a Text FX file.
    void stylesClick();
    void savetext1Click();

    // The caption the lists show for an effect name: the row of sListBox1 beside the name's
    // row in sListBox2 (translated by the language files); "effect <row>" for a name without
    // one.
    QString CaptionOf(const QString& EffectName, int32_t Row) const;

    // The effect of the selected row; null without a shape or a selection.
    TdtpEffect* GetSelectedEffect() const;
    // The effect at Index of the stack; null without a shape.
    TdtpEffect* GetEffect(int32_t Index) const;
    TfrInlay* InlayFrame() const { return FInlayFrame; }
    const QString& InlayClass() const { return FInlayClass; }
    const std::vector<int32_t>& VisibleIndices() const { return FVisible; }
    int32_t EffectIndex() const { return FEffectIndex; }

    QListWidget* clbInstalled = nullptr;
    QListWidget* lbAvailable = nullptr;
    QToolButton* btnAddEffect = nullptr;
    QToolButton* btnRemoveEffect = nullptr;
    QToolButton* btnEffectUp = nullptr;
    QToolButton* btnEffectDn = nullptr;
    QToolButton* sButton1 = nullptr;
    QToolButton* styles = nullptr;
    QToolButton* savetext1 = nullptr;
    QWidget* pnlEffect = nullptr;
    // The captions and the effect names of the kinds, row by row; never shown.
    QListWidget* sListBox1 = nullptr;
    QListWidget* sListBox2 = nullptr;

    // The lists' box: its height where the frame has room, the least it takes in a short
    // frame, the top of the lists in it and the rows under them.
    static constexpr int kListsBox = 224;
    static constexpr int kCompactListsBox = 150;
    static constexpr int kListsTop = 24;
    static constexpr int kUnderLists = 38;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    // The lists' box as high as the frame can give it beside the chosen effect's settings.
    void FitListsBox();
    void FillAvailableList();
    void FillInstalledList();
    // The captions of both lists again (the language changed).
    void RefreshCaptions();
    void ShowInlay();
    void SaveStyle(int Kind);
    // Loads the controls again after an engine call of this editor's own.
    void Reload();

    // The first effect is shown until another is chosen.
    int32_t FEffectIndex = 0;
    TdtpEffectShape* FShape = nullptr;
    QPointer<TfrInlay> FInlayFrame;
    QString FInlayClass;
    std::vector<int32_t> FVisible;
    std::vector<TdtpEffectClass> FAvailable;
    std::vector<QString> FAvailableNames;
    std::shared_ptr<TfrEffectHost> FHost;
};

} // namespace plakora

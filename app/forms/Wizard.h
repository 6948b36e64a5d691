// TWizard: the step controller of a wizard window. It owns nothing: it steps a page control
// (a tab widget whose tabs it hides) between FirstIndex and LastIndex with a Back, a Next and
// a Finish button, lets handlers veto a step before it and follow it after, and enables the
// buttons for the page shown: Finish only on the last page, Next on every other, Back after
// the first.
#pragma once

#include <QAbstractButton>
#include <QObject>
#include <QPointer>
#include <QTabWidget>

#include <cstdint>
#include <functional>

namespace plakora {

class TWizard : public QObject
{
public:
    explicit TWizard(QObject* Owner = nullptr);

    QTabWidget* PageCtrl() const { return FPageCtrl; }
    // Selects FirstIndex, hides the tabs unless Designer, allows both steps again and sets
    // CurrIndex to FirstIndex.
    void SetPageCtrl(QTabWidget* Value);
    QAbstractButton* Prior() const { return FPrior; }
    // Back: disabled until a step was made; its click steps back.
    void SetPrior(QAbstractButton* Value);
    QAbstractButton* Next() const { return FNext; }
    // Next: the default button; its click steps on.
    void SetNext(QAbstractButton* Value);
    QAbstractButton* Finish() const { return FFinish; }
    // Finish: disabled until the last page; its click runs OnFinishClick.
    void SetFinish(QAbstractButton* Value);

    int32_t FirstIndex() const { return FFirstIndex; }
    // Also selects that page.
    void SetFirstIndex(int32_t Value);
    // -1: the page control's last page.
    int32_t LastIndex() const { return FLastIndex; }
    void SetLastIndex(int32_t Value) { FLastIndex = Value; }
    int32_t CurrIndex() const { return FCurrIndex; }
    bool DefImages() const { return FDefImages; }
    // Glyphs on the buttons (and "Next", "Finish", "Back" on buttons captioned with their
    // object names); off removes them.
    void SetDefImages(bool Value);
    bool Designer() const { return FDesigner; }
    // Shows the page tabs (a design aid); off hides them and selects FirstIndex.
    void SetDesigner(bool Value);

    // The handlers may veto a step by clearing CanJump.
    std::function<void(int32_t PageIndex, bool& CanJump)> BeforeNext;
    std::function<void(int32_t PageIndex, bool& CanJump)> BeforePrior;
    std::function<void(int32_t PageIndex)> AfterNext;
    std::function<void(int32_t PageIndex)> AfterPrior;
    std::function<void()> OnFinishClick;

    // The steps the buttons make.
    void NextStep();
    void PriorStep();

private:
    int32_t LastPage() const;
    int32_t ActiveIndex() const;
    void Select(int32_t Index);
    void UpdateButtons();
    void ApplyImages();

    QPointer<QTabWidget> FPageCtrl;
    QPointer<QAbstractButton> FPrior;
    QPointer<QAbstractButton> FNext;
    QPointer<QAbstractButton> FFinish;
    int32_t FFirstIndex = 0;
    int32_t FLastIndex = -1;
    int32_t FCurrIndex = 0;
    bool FDefImages = false;
    bool FDesigner = false;
    bool FCanJumpNext = true;
    bool FCanJumpBack = true;
};

} // namespace plakora

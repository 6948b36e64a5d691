/*
 * Walks a tab widget page by page. A click on a button enters NextStep or PriorStep, which asks
 * the Before handler, moves FCurrIndex by one, selects that page, tells the After handler and lets
 * UpdateButtons set the buttons from the page shown. The page control and the buttons sit in
 * QPointers, so one deleted elsewhere reads as null and is passed over. Without a page control a
 * step does nothing.
 */
#include "Wizard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>

namespace plakora {

TWizard::TWizard(QObject* Owner) : QObject(Owner) {}

int32_t TWizard::LastPage() const
{
    // A set last index is returned as it stands, unchecked against the page count. The fallback
    // gives 2 for three pages.
    if (FLastIndex >= 0) return FLastIndex;
    return FPageCtrl ? FPageCtrl->count() - 1 : -1;
}

int32_t TWizard::ActiveIndex() const
{
    return FPageCtrl ? FPageCtrl->currentIndex() : -1;
}

void TWizard::Select(int32_t Index)
{
    if (FPageCtrl && Index >= 0 && Index < FPageCtrl->count()) FPageCtrl->setCurrentIndex(Index);
}

void TWizard::SetPageCtrl(QTabWidget* Value)
{
    FPageCtrl = Value;
    if (!FPageCtrl) return;
    Select(FFirstIndex);
    if (!FDesigner) {
        FPageCtrl->tabBar()->hide();
        Select(FFirstIndex);
    }
    FCanJumpNext = true;
    FCanJumpBack = true;
    FCurrIndex = FFirstIndex;
}

void TWizard::SetFirstIndex(int32_t Value)
{
    FFirstIndex = Value;
    Select(Value);
}

void TWizard::SetDesigner(bool Value)
{
    FDesigner = Value;
    if (!FPageCtrl) return;
    FPageCtrl->tabBar()->setVisible(Value);
    if (!Value) Select(FFirstIndex);
}

void TWizard::SetNext(QAbstractButton* Value)
{
    // Drops the connection of the button held so far; otherwise a replaced button would still
    // step, and the same button set twice would step twice per click.
    if (FNext) disconnect(FNext, nullptr, this, nullptr);
    FNext = Value;
    if (!FNext) return;
    if (auto* push = qobject_cast<QPushButton*>(FNext.data())) push->setDefault(true);
    connect(FNext, &QAbstractButton::clicked, this, [this] { NextStep(); });
    ApplyImages();
}

void TWizard::SetPrior(QAbstractButton* Value)
{
    if (FPrior) disconnect(FPrior, nullptr, this, nullptr);
    FPrior = Value;
    if (!FPrior) return;
    FPrior->setEnabled(false);
    connect(FPrior, &QAbstractButton::clicked, this, [this] { PriorStep(); });
    ApplyImages();
}

void TWizard::SetFinish(QAbstractButton* Value)
{
    if (FFinish) disconnect(FFinish, nullptr, this, nullptr);
    FFinish = Value;
    if (!FFinish) return;
    FFinish->setEnabled(false);
    connect(FFinish, &QAbstractButton::clicked, this, [this] {
        if (OnFinishClick) OnFinishClick();
    });
    ApplyImages();
}

void TWizard::SetDefImages(bool Value)
{
    FDefImages = Value;
    ApplyImages();
}

void TWizard::ApplyImages()
{
    const auto apply = [this](QAbstractButton* b, QStyle::StandardPixmap glyph,
                              const char* caption) {
        if (!b) return;
        if (!FDefImages) {
            b->setIcon(QIcon());
            return;
        }
        b->setIcon(QApplication::style()->standardIcon(glyph));
        // Only a text still equal to the object name is replaced. Turning the images off clears
        // the icons but leaves such captions in place.
        if (b->text() == b->objectName()) b->setText(QLatin1String(caption));
    };
    apply(FNext, QStyle::SP_ArrowForward, "Next");
    apply(FFinish, QStyle::SP_DialogApplyButton, "Finish");
    apply(FPrior, QStyle::SP_ArrowBack, "Back");
}

void TWizard::NextStep()
{
    if (!FPageCtrl) return;
    // The flag goes in by reference and keeps its value between clicks: after a veto it stays
    // false until the handler sets it, PriorStep runs or SetPageCtrl is called.
    if (BeforeNext) BeforeNext(ActiveIndex(), FCanJumpNext);
    if (FCanJumpNext && FCurrIndex < LastPage()) {
        ++FCurrIndex;
        Select(FCurrIndex);
        if (AfterNext) AfterNext(ActiveIndex());
    }
    FCanJumpBack = true;
    UpdateButtons();
}

void TWizard::PriorStep()
{
    if (!FPageCtrl) return;
    if (BeforePrior) BeforePrior(ActiveIndex(), FCanJumpBack);
    if (FCanJumpBack && FFirstIndex < FCurrIndex) {
        --FCurrIndex;
        Select(FCurrIndex);
        if (AfterPrior) AfterPrior(ActiveIndex());
    }
    FCanJumpNext = true;
    UpdateButtons();
}

void TWizard::UpdateButtons()
{
    // With pages 0 to 2 and page 2 shown, Finish and Back are enabled and Next is not.
    const bool last = ActiveIndex() == LastPage();
    if (FFinish) FFinish->setEnabled(last);
    if (FNext) FNext->setEnabled(!last);
    if (FPrior) FPrior->setEnabled(FFirstIndex < ActiveIndex());
}

} // namespace plakora

/*
 * Redirects wheel events from unfocused spin boxes and combo boxes to the viewport of their scroll
 * area. One event filter per scroll area serves all its controls, and a property on each control
 * marks it as done, which makes repeated calls harmless.
 */
#include "PageWheel.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QScrollArea>
#include <QWheelEvent>

namespace plakora {

namespace {

const char* const kGuarded = "pageWheelGuarded";

class TPageWheelFilter : public QObject
{
public:
    explicit TPageWheelFilter(QScrollArea* Scroll) : QObject(Scroll), FScroll(Scroll) {}

    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Event->type() != QEvent::Wheel) return false;
        auto* w = qobject_cast<QWidget*>(Watched);
        // An edit of a control has the focus when its control has it.
        if (!w || !FScroll || w->hasFocus()) return false;
        // The viewport itself is not filtered, so the event cannot come back here; returning true
        // keeps it from the control.
        QCoreApplication::sendEvent(FScroll->viewport(), Event);
        return true;
    }

private:
    QPointer<QScrollArea> FScroll;
};

TPageWheelFilter* FilterOf(QScrollArea* Scroll)
{
    for (QObject* child : Scroll->children())
        if (auto* f = dynamic_cast<TPageWheelFilter*>(child)) return f;
    // The scroll area owns the filter as its parent, and the next call finds it among the
    // children.
    return new TPageWheelFilter(Scroll);
}

void Guard(QWidget* Control, TPageWheelFilter* Filter)
{
    if (Control->property(kGuarded).toBool()) return;
    Control->setProperty(kGuarded, true);
    // With WheelFocus the wheel itself would give the control the focus, and the filter would then
    // let the wheel through.
    if (Control->focusPolicy() == Qt::WheelFocus) Control->setFocusPolicy(Qt::StrongFocus);
    Control->installEventFilter(Filter);
    // The wheel reaches the control's own edit first.
    for (QWidget* part : Control->findChildren<QWidget*>())
        part->installEventFilter(Filter);
}

} // namespace

void GuardPageWheel(QScrollArea* Scroll)
{
    if (!Scroll || !Scroll->widget()) return;
    TPageWheelFilter* filter = FilterOf(Scroll);
    for (auto* s : Scroll->widget()->findChildren<QAbstractSpinBox*>())
        Guard(s, filter);
    for (auto* c : Scroll->widget()->findChildren<QComboBox*>())
        Guard(c, filter);
}

} // namespace plakora

#include "HandOverQueue.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>

namespace plakora {

namespace {

// How long the queue waits before it looks again at a window that is not idle.
constexpr int RetryMs = 100;

} // namespace

THandOverQueue::THandOverQueue(QObject* Parent) : QObject(Parent)
{
    FTimer.setSingleShot(true);
    connect(&FTimer, &QTimer::timeout, this, [this] { Pump(); });
}

bool THandOverQueue::Add(const QString& Path)
{
    if (std::find(FPending.begin(), FPending.end(), Path) == FPending.end()) {
        if (int32_t(FPending.size()) >= MaxPending) return false;
        FPending.push_back(Path);
    }
    if (!FTimer.isActive()) FTimer.start(0);
    return true;
}

bool THandOverQueue::Idle() const
{
    if (FServing) return false;
    if (Busy && Busy()) return false;
    return !QApplication::activeModalWidget() && !QApplication::activePopupWidget();
}

void THandOverQueue::Pump()
{
    if (FPending.empty()) return;
    if (!Idle()) {
        FTimer.start(RetryMs);
        return;
    }
    const QString path = FPending.front();
    FPending.pop_front();
    FServing = true;
    ++FServed;
    struct TDone
    {
        THandOverQueue& Q;
        ~TDone()
        {
            Q.FServing = false;
            if (!Q.FPending.empty()) Q.FTimer.start(0);
        }
    } done{*this};
    if (Serve) Serve(path);
}

} // namespace plakora

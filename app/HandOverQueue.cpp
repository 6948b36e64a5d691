/*
 * Stores the paths handed over and works through them from the event loop, doing one job per pass
 * of a single-shot timer. Adding or taking over paths only stores them and starts the timer; Pump
 * then serves one document or shows one report, and its guard starts the next pass. FServing is
 * set for that whole job, so a timer that fires inside a dialog's own event loop finds the queue
 * busy and merely tries again later. Paths that fail the check run on their own clocks, which
 * decide when their report is due.
 */
#include "HandOverQueue.h"

#include "DocumentFile.h"
#include "LangConstants.h"
#include "LangMessageDlg.h"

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
    if (!Path.isEmpty() && !CheckDocumentPath(Path).isEmpty()) {
        if (!FListed.contains(Path)) {
            if (int32_t(FListed.size()) < MaxListed)
                FListed << Path;
            else
                ++FMore;
        }
        Gathered();
        return true;
    }
    // The duplicate test comes before the limit, so a path already waiting is accepted even when
    // 64 are queued. Empty paths are merged in the same way.
    if (std::find(FPending.begin(), FPending.end(), Path) == FPending.end()) {
        if (int32_t(FPending.size()) >= MaxPending) return false;
        FPending.push_back(Path);
    }
    if (!FTimer.isActive()) FTimer.start(0);
    return true;
}

void THandOverQueue::TakeOver(THandOverQueue& Other)
{
    for (const QString& path : Other.FPending)
        if (std::find(FPending.begin(), FPending.end(), path) == FPending.end() &&
            int32_t(FPending.size()) < MaxPending)
            FPending.push_back(path);
    for (const QString& path : Other.FListed) {
        if (FListed.contains(path)) continue;
        if (int32_t(FListed.size()) < MaxListed)
            FListed << path;
        else
            ++FMore;
    }
    FMore += Other.FMore;
    if (!Other.FListed.empty()) Gathered();
    Other.FPending.clear();
    Other.FListed.clear();
    Other.FMore = 0;
    Other.FTimer.stop();
    if ((!FPending.empty() || !FListed.empty()) && !FTimer.isActive()) FTimer.start(0);
}

bool THandOverQueue::Idle() const
{
    if (FServing) return false;
    if (Busy && Busy()) return false;
    return !QApplication::activeModalWidget() && !QApplication::activePopupWidget();
}

void THandOverQueue::Gathered()
{
    if (!FFirstGathered.isValid()) FFirstGathered.start();
    FLastGathered.start();
    if (!FTimer.isActive()) FTimer.start(0);
}

void THandOverQueue::Report()
{
    // The reasons are asked now, in the language the window has by now (a path may have come
    // before it was made); a card that has come meanwhile is opened after all.
    QString text = LangConst(QStringLiteral("strHandOverCannotOpen"));
    // Starts from the uncounted rest, so a message still appears when every listed path can be
    // opened by now but FMore is above zero.
    int64_t told = FMore;
    for (const QString& path : FListed) {
        if (const QString why = CheckDocumentPath(path); !why.isEmpty()) {
            text += QLatin1Char('\n') + why;
            ++told;
        } else if (std::find(FPending.begin(), FPending.end(), path) == FPending.end() &&
                   int32_t(FPending.size()) < MaxPending)
            FPending.push_back(path);
    }
    if (FMore > 0)
        text += QLatin1Char('\n') + FormatLangText(LangConst(QStringLiteral("strHandOverMore")),
                                                   {QString::number(FMore)});
    // What comes while the box is open is gathered for the next one.
    FListed.clear();
    FMore = 0;
    FFirstGathered.invalidate();
    if (told == 0) return;
    ++FReports;
    LangMessageDlg(text, mtError, TMsgDlgButtons{mbOK}, MessageLanguage(), 0);
}

void THandOverQueue::Pump()
{
    if (FPending.empty() && FListed.empty()) return;
    if (!Idle()) {
        FTimer.start(RetryMs);
        return;
    }
    // Documents are served meanwhile; the message waits until the paths have settled.
    const bool settled = !FListed.empty() && (FLastGathered.elapsed() >= GatherMs ||
                                              FFirstGathered.elapsed() >= MaxGatherMs);
    if (FPending.empty() && !settled) {
        // Sleeps for the rest of the quiet time: 300 ms after the last path it waits 700 ms. The
        // lower bound of 1 covers the clock passing GatherMs between the two readings.
        FTimer.start(int(std::clamp<qint64>(GatherMs - FLastGathered.elapsed(), 1, GatherMs)));
        return;
    }
    FServing = true;
    // The destructor runs on either way out, also when Serve throws; otherwise FServing would stay
    // set and the queue would never be idle again.
    struct TDone
    {
        THandOverQueue& Q;
        ~TDone()
        {
            Q.FServing = false;
            if (!Q.FPending.empty() || !Q.FListed.empty()) Q.FTimer.start(0);
        }
    } done{*this};
    if (settled) {
        Report();
        return;
    }
    const QString path = FPending.front();
    // Removed before serving, so the same path arriving while Serve runs is queued anew instead of
    // being taken for a duplicate.
    FPending.pop_front();
    ++FServed;
    if (Serve) Serve(path);
}

} // namespace plakora

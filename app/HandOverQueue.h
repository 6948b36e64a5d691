// The documents later starts hand over, served one at a time: a hand-over is only queued when
// it comes, and the queue serves the next one when the window is idle (no load, no modal box
// or menu open, none being served), so a box a hand-over shows never serves another inside
// its own event loop. A document already waiting is not queued twice; a full queue takes no
// more (the later start then opens its document itself).
// A path that cannot be opened at all (not there, a folder, a device, too large) takes no
// place in the queue: the reasons are gathered and told in one message once no more such
// paths have come for a moment and the window is idle, so that however many came together
// they neither fill the queue nor ask one box each.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <functional>

namespace plakora {

class THandOverQueue : public QObject
{
public:
    static constexpr int32_t MaxPending = 64;
    // Reasons one message lists; the paths beyond them are counted.
    static constexpr int32_t MaxListed = 12;
    // The message waits until no such path came for this long (cards opened together come
    // within it), but no longer than MaxGatherMs after the first.
    static constexpr int GatherMs = 1000;
    static constexpr int MaxGatherMs = 3000;

    explicit THandOverQueue(QObject* Parent = nullptr);

    // Queues a document (an empty path: only bring the window forward); false when the
    // queue is full. A path that cannot be opened is gathered for the message instead (and
    // taken).
    bool Add(const QString& Path);
    int32_t Pending() const { return int32_t(FPending.size()); }
    int32_t Served() const { return FServed; }
    bool Serving() const { return FServing; }
    // Paths that could not be opened, waiting for their message.
    int64_t Unopenable() const { return int64_t(FListed.size()) + FMore; }
    // Messages shown about such paths.
    int32_t Reports() const { return FReports; }
    // Takes what waits in Other (in its order) into this queue and leaves Other empty.
    void TakeOver(THandOverQueue& Other);

    // True while the window cannot take a document now (a load runs).
    std::function<bool()> Busy;
    // Opens one document.
    std::function<void(const QString&)> Serve;

private:
    bool Idle() const;
    void Pump();
    void Report();
    void Gathered();

    std::deque<QString> FPending;
    // The paths that cannot be opened, in the order they came; beyond MaxListed, a count.
    QStringList FListed;
    int64_t FMore = 0;
    QElapsedTimer FFirstGathered;
    QElapsedTimer FLastGathered;
    QTimer FTimer;
    bool FServing = false;
    int32_t FServed = 0;
    int32_t FReports = 0;
};

} // namespace plakora

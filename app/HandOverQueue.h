// The documents later starts hand over, served one at a time: a hand-over is only queued when
// it comes, and the queue serves the next one when the window is idle (no load, no modal box
// or menu open, none being served), so a box a hand-over shows never serves another inside
// its own event loop. A document already waiting is not queued twice; a full queue takes no
// more (the later start then opens its document itself).
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <functional>

namespace plakora {

class THandOverQueue : public QObject
{
public:
    static constexpr int32_t MaxPending = 64;

    explicit THandOverQueue(QObject* Parent = nullptr);

    // Queues a document (an empty path: only bring the window forward); false when the
    // queue is full.
    bool Add(const QString& Path);
    int32_t Pending() const { return int32_t(FPending.size()); }
    int32_t Served() const { return FServed; }
    bool Serving() const { return FServing; }

    // True while the window cannot take a document now (a load runs).
    std::function<bool()> Busy;
    // Opens one document.
    std::function<void(const QString&)> Serve;

private:
    bool Idle() const;
    void Pump();

    std::deque<QString> FPending;
    QTimer FTimer;
    bool FServing = false;
    int32_t FServed = 0;
};

} // namespace plakora

/*
 * Picks a screen colour through the desktop portal over D-Bus, without blocking while the user
 * chooses. A pick is a request object that subscribes to the answer's path, sends the call, and
 * ends on the first of a Response signal, a failed call or a timeout. Each of these goes through
 * one finishing step that delivers the callback once, while deleting a pending request abandons it
 * silently. The support check is separate and blocks for up to its timeout.
 */
#include "ScreenPortal.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace plakora {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kScreenshot = QStringLiteral("org.freedesktop.portal.Screenshot");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
const char* const kRequestName = "plakora-portal-pick";

std::optional<QDBusConnection>& TestBus()
{
    static std::optional<QDBusConnection> bus;
    return bus;
}

int& PickTimeout()
{
    static int ms = 120000;
    return ms;
}

// One pick: listens on the request object the portal will answer on, calls PickColor and
// hands the answer to Done once. Lives as a child of the pick's owner.
class TPortalRequest : public QObject
{
    Q_OBJECT

public:
    TPortalRequest(QDBusConnection Bus, std::function<void(TColor)> Done, QObject* Owner)
        : QObject(Owner), FBus(std::move(Bus)), FDone(std::move(Done))
    {
        setObjectName(QLatin1String(kRequestName));
        FTimer.setSingleShot(true);
        connect(&FTimer, &QTimer::timeout, this, [this] {
            // The request is closed before Finish, which clears FPath and with it the address
            // Close is sent to.
            CloseRequest();
            Finish(clNone);
        });
    }

    ~TPortalRequest() override
    {
        // Destroyed without an answer, by its owner's end or a newer pick: the portal is asked to
        // close the request, and Done is not called.
        if (!FAnswered) CloseRequest();
        Listen(QString());
    }

    bool Pending() const { return !FAnswered; }

    void Start(int TimeoutMs)
    {
        static uint32_t count = 0;
        const QString token = QStringLiteral("plakora%1").arg(++count);
        // The portal answers on a path made of the caller's bus name and the token. Listening
        // there before the call means an answer sent before the call's reply is not missed.
        QString sender = FBus.baseService();
        // A bus name of :1.42 becomes 1_42, so the first pick listens on
        // /org/freedesktop/portal/desktop/request/1_42/plakora1.
        if (sender.startsWith(u':')) sender.remove(0, 1);
        sender.replace(u'.', u'_');
        Listen(kPath + QStringLiteral("/request/") + sender + u'/' + token);
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kScreenshot,
                                                           QStringLiteral("PickColor"));
        call << QString() << QVariantMap{{QStringLiteral("handle_token"), token}};
        // This reply only carries the request's path; the colour comes with the Response signal.
        // The watcher is a child, so it goes when the request does and its handler cannot run on a
        // deleted one.
        auto* watcher = new QDBusPendingCallWatcher(FBus.asyncCall(call, TimeoutMs), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this](QDBusPendingCallWatcher* W) {
                    W->deleteLater();
                    // The signal may have overtaken the reply; going on could subscribe a finished
                    // request again.
                    if (FAnswered) return;
                    const QDBusPendingReply<QDBusObjectPath> reply = *W;
                    if (reply.isError()) {
                        Finish(clNone);
                        return;
                    }
                    // An older portal answers on a path of its own choosing.
                    const QString path = reply.value().path();
                    if (path != FPath) Listen(path);
                });
        // Covers the wait for the user, which the call's own timeout does not: that one ends with
        // the reply.
        FTimer.start(TimeoutMs);
    }

public Q_SLOTS:
    void Response(uint Code, const QVariantMap& Results)
    {
        // 0: picked; 1: cancelled by the user; 2: ended otherwise.
        Finish(Code == 0 ? PortalColorOf(Results) : clNone);
    }

private:
    void Listen(const QString& Path)
    {
        // One subscription at a time: the old path is dropped first, and an empty Path only
        // unsubscribes. SLOT matches by text, so the signature must stay in step with Response.
        if (!FPath.isEmpty())
            FBus.disconnect(kService, FPath, kRequest, QStringLiteral("Response"), this,
                            SLOT(Response(uint, QVariantMap)));
        FPath = Path;
        if (!FPath.isEmpty())
            FBus.connect(kService, FPath, kRequest, QStringLiteral("Response"), this,
                         SLOT(Response(uint, QVariantMap)));
    }

    void CloseRequest()
    {
        if (FPath.isEmpty()) return;
        FBus.send(QDBusMessage::createMethodCall(kService, FPath, kRequest,
                                                 QStringLiteral("Close")));
    }

    void Finish(TColor Color)
    {
        if (FAnswered) return;
        // Set before Done runs, so a new pick started from Done does not find this request
        // pending, and the destructor sends no Close.
        FAnswered = true;
        FTimer.stop();
        Listen(QString());
        // Done may destroy the owner and this request with it, so the callback is moved to a local
        // and no member is touched after the call.
        std::function<void(TColor)> done = std::move(FDone);
        deleteLater();
        if (done) done(Color);
    }

    QDBusConnection FBus;
    std::function<void(TColor)> FDone;
    QString FPath;
    QTimer FTimer;
    bool FAnswered = false;
};

TPortalRequest* PendingRequest(const QObject* Owner)
{
    if (!Owner) return nullptr;
    // Answered requests stay children until their deferred deletion, hence the Pending test.
    for (auto* r : Owner->findChildren<TPortalRequest*>(QLatin1String(kRequestName),
                                                        Qt::FindDirectChildrenOnly))
        if (r->Pending()) return r;
    return nullptr;
}

} // namespace

QDBusConnection PortalBus()
{
    return TestBus() ? *TestBus() : QDBusConnection::sessionBus();
}

void SetPortalBus(const QDBusConnection* Bus)
{
    if (Bus)
        TestBus() = *Bus;
    else
        TestBus().reset();
}

bool PortalCanPickColor(QString& Reason, int TimeoutMs)
{
    const QDBusConnection bus = PortalBus();
    if (!bus.isConnected()) {
        Reason = QStringLiteral("There is no session bus to reach the desktop portal through, "
                                "so colours cannot be picked from the screen under Wayland.");
        return false;
    }
    QDBusMessage get = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << kScreenshot << QStringLiteral("version");
    const QDBusMessage reply = bus.call(get, QDBus::Block, TimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        Reason = QStringLiteral("The desktop portal offers no screen colour pick (%1), so "
                                "colours cannot be picked from the screen under Wayland.")
                     .arg(reply.errorMessage().isEmpty() ? reply.errorName()
                                                         : reply.errorMessage());
        return false;
    }
    bool ok = false;
    // Get wraps the property in a variant, so the number is unpacked twice; a missing or
    // non-numeric one leaves ok false and is reported as unknown.
    const QVariant v = reply.arguments().value(0);
    const uint version = v.value<QDBusVariant>().variant().toUInt(&ok);
    // The colour pick came with version 2 of the screenshot interface.
    if (!ok || version < 2) {
        Reason = QStringLiteral("The desktop portal is too old to pick colours from the screen "
                                "(screenshot interface version %1).")
                     .arg(ok ? QString::number(version) : QStringLiteral("unknown"));
        return false;
    }
    Reason.clear();
    return true;
}

TColor PortalColorOf(const QVariantMap& Results)
{
    const QVariant v = Results.value(QStringLiteral("color"));
    // QtDBus hands over a structure inside a variant map undecoded, as a QDBusArgument. Its
    // signature is checked before extraction, since the reads below must follow the actual types.
    if (v.metaType() != QMetaType::fromType<QDBusArgument>()) return clNone;
    const QDBusArgument arg = v.value<QDBusArgument>();
    if (arg.currentSignature() != QLatin1String("(ddd)")) return clNone;
    double rgb[3] = {0, 0, 0};
    arg.beginStructure();
    arg >> rgb[0] >> rgb[1] >> rgb[2];
    arg.endStructure();
    uint32_t c = 0;
    for (int i = 0; i < 3; ++i) {
        // Infinities and NaN are refused before the clamp; converting NaN to an integer would be
        // undefined.
        if (!std::isfinite(rgb[i])) return clNone;
        // Clamped, scaled to 255 and rounded, with red in the low byte: (1.0, 0.5, 0.0) gives 255,
        // 128, 0 and so 0x0080FF.
        c |= uint32_t(std::nearbyint(std::clamp(rgb[i], 0.0, 1.0) * 255)) << (8 * i);
    }
    return TColor(c);
}

void StartPortalPick(QObject* Owner, std::function<void(TColor)> Done)
{
    // Deleted at once rather than later, so its Close is sent before the new PickColor call.
    if (TPortalRequest* old = PendingRequest(Owner)) delete old;
    auto* request = new TPortalRequest(PortalBus(), std::move(Done), Owner);
    request->Start(PickTimeout());
}

bool PortalPickPending(const QObject* Owner)
{
    return PendingRequest(Owner) != nullptr;
}

int SetPortalPickTimeout(int Ms)
{
    return std::exchange(PickTimeout(), Ms);
}

} // namespace plakora

#include "ScreenPortal.moc"

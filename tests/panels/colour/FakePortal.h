// A D-Bus session bus of the test's own (a dbus-daemon started for it, which activates no
// services) and a desktop portal on it, on a connection and a thread of its own: it tells its
// screenshot interface's version and answers PickColor with a request path and then (or,
// as a portal may, before the call's reply) the Response signal the test chose. It records
// the picks' tokens and the requests closed.
#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

namespace plakora::test {

// Gives a test a session bus and a colour-picking portal it controls. TPrivateBus runs the daemon
// and keeps its address, TFakePortalHost connects through it and registers a TFakePortal from a
// second thread, and the portal then answers messages sent to its path and below. The chosen
// answer and the recorded lists are shared between the test's thread and the portal's, so one
// mutex guards them, while Version is atomic. The bus must be up before the host starts and should
// outlive it, because the host's destructor still gives its service name back.
class TPrivateBus
{
public:
    static bool DaemonInstalled()
    {
        return !QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty();
    }
    // Starts the bus; false with Why when it does not come up.
    bool Start(QString& Why)
    {
        if (!FDir.isValid()) {
            Why = QStringLiteral("no temporary folder");
            return false;
        }
        const QString config = FDir.filePath(QStringLiteral("bus.conf"));
        QFile f(config);
        if (!f.open(QIODevice::WriteOnly)) {
            Why = QStringLiteral("cannot write the bus configuration");
            return false;
        }
        // The socket goes into the temporary folder, so parallel runs do not meet. No service
        // directory is named, hence nothing to activate, and the policy has to allow owning names
        // or the portal could not claim its own.
        f.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                "<busconfig><type>session</type><listen>unix:dir=" +
                FDir.path().toUtf8() +
                "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                "<allow own=\"*\"/></policy></busconfig>\n");
        // Flushes the text to disk before the daemon reads it.
        f.close();
        // Without forking the daemon stays this QProcess's child, so the destructor can stop it.
        // The printed address arrives on its standard output.
        FDaemon.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                       QStringLiteral("--print-address")});
        if (!FDaemon.waitForStarted(5000)) {
            Why = QStringLiteral("dbus-daemon did not start: ") + FDaemon.errorString();
            return false;
        }
        // Waits for a whole line, up to 5 s for each piece of output. The loop also ends when the
        // daemon exits or stays quiet, and the address is then found empty below.
        while (!FDaemon.canReadLine() && FDaemon.waitForReadyRead(5000)) {
        }
        Address = QString::fromUtf8(FDaemon.readLine()).trimmed();
        if (Address.isEmpty()) {
            Why = QStringLiteral("dbus-daemon told no address: ") +
                  QString::fromUtf8(FDaemon.readAllStandardError());
            return false;
        }
        return true;
    }
    ~TPrivateBus()
    {
        for (const QString& name : FNames)
            QDBusConnection::disconnectFromBus(name);
        // Asks politely first and kills after 3 s. When the daemon has already gone, the second
        // wait returns at once.
        if (FDaemon.state() != QProcess::NotRunning) {
            FDaemon.terminate();
            if (!FDaemon.waitForFinished(3000)) FDaemon.kill();
            FDaemon.waitForFinished(3000);
        }
    }
    // Needs a started bus. Qt finds connections by name and hands back an existing one, so a
    // separate connection needs a name of its own.
    QDBusConnection Connect(const QString& Name)
    {
        FNames << Name;
        return QDBusConnection::connectToBus(Address, Name);
    }

    QString Address;

private:
    // Declared before FDaemon and so destroyed after it: the folder with the socket outlasts the
    // process.
    QTemporaryDir FDir;
    QProcess FDaemon;
    QStringList FNames;
};

class TFakePortal : public QDBusVirtualObject
{
public:
    struct TAnswer
    {
        uint Code = 0;
        // Made on the portal's thread; "color" as the portal sends it by default.
        std::function<QVariantMap()> Results;
        bool BeforeReply = false;
        bool Silent = false; // never answers
    };
    // A (ddd) colour as a portal's results hold it.
    static QVariantMap Rgb(double R, double G, double B)
    {
        // The structure makes the three doubles one (ddd) value. Rgb(1, 0.5, 0) gives "color"
        // holding (1, 0.5, 0).
        QDBusArgument arg;
        arg.beginStructure();
        arg << R << G << B;
        arg.endStructure();
        return {{QStringLiteral("color"), QVariant::fromValue(arg)}};
    }

    // 0: the portal has no screenshot interface.
    std::atomic<uint> Version = 2;

    // The answer holds for every later pick until replaced; a pick that has already copied its
    // answer keeps the old one.
    void SetAnswer(TAnswer A)
    {
        QMutexLocker lock(&FMutex);
        FAnswer = std::move(A);
    }
    QStringList Tokens() const
    {
        QMutexLocker lock(&FMutex);
        return FTokens;
    }
    QStringList Requests() const
    {
        QMutexLocker lock(&FMutex);
        return FRequests;
    }
    QStringList Closed() const
    {
        QMutexLocker lock(&FMutex);
        return FClosed;
    }

    QString introspect(const QString&) const override
    {
        return QStringLiteral("<interface name=\"org.freedesktop.portal.Screenshot\">"
                              "<method name=\"PickColor\"><arg type=\"s\" direction=\"in\"/>"
                              "<arg type=\"a{sv}\" direction=\"in\"/>"
                              "<arg type=\"o\" direction=\"out\"/></method>"
                              "<property name=\"version\" type=\"u\" access=\"read\"/>"
                              "</interface>");
    }

    // Runs on the portal's thread. True means the message was dealt with here, false leaves it to
    // Qt to refuse.
    bool handleMessage(const QDBusMessage& Msg, const QDBusConnection& Bus) override
    {
        QDBusConnection bus = Bus;
        const QString iface = Msg.interface();
        if (iface == QLatin1String("org.freedesktop.DBus.Properties") &&
            Msg.member() == QLatin1String("Get")) {
            // value() gives an empty QVariant for a missing argument, so a call that is too short
            // gets an error reply.
            const QList<QVariant> a = Msg.arguments();
            if (Version == 0 || a.value(0).toString() != QLatin1String("org.freedesktop.portal.Screenshot"))
                bus.send(Msg.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("No such interface")));
            else if (a.value(1).toString() != QLatin1String("version"))
                bus.send(Msg.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("No such property")));
            else
                bus.send(Msg.createReply(QVariant::fromValue(QDBusVariant(Version.load()))));
            return true;
        }
        if (iface == QLatin1String("org.freedesktop.portal.Request") &&
            Msg.member() == QLatin1String("Close")) {
            QMutexLocker lock(&FMutex);
            FClosed << Msg.path();
            return true;
        }
        if (Version == 0 || iface != QLatin1String("org.freedesktop.portal.Screenshot") ||
            Msg.member() != QLatin1String("PickColor"))
            return false;
        // The options map arrives still marshalled, as a QDBusArgument, so it needs qdbus_cast.
        const QVariantMap options = qdbus_cast<QVariantMap>(Msg.arguments().value(1));
        const QString token = options.value(QStringLiteral("handle_token")).toString();
        // A caller can work out this path before calling and listen there early: sender ":1.7"
        // with token "t1" ends in "1_7/t1".
        QString sender = Msg.service().mid(1);
        sender.replace(u'.', u'_');
        const QString path =
            QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender + u'/' + token;
        TAnswer answer;
        {
            // Recorded before the reply, so a caller that has it finds its token listed. The lock
            // ends before Results runs, which may therefore call the portal's own locking methods.
            QMutexLocker lock(&FMutex);
            FTokens << token;
            FRequests << path;
            answer = FAnswer;
        }
        QDBusMessage response = QDBusMessage::createSignal(
            path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        response << answer.Code << (answer.Results ? answer.Results() : QVariantMap());
        const QDBusMessage reply = Msg.createReply(QVariant::fromValue(QDBusObjectPath(path)));
        // Silent wins over BeforeReply: the caller gets its request path but no Response.
        if (answer.Silent) {
            bus.send(reply);
        } else if (answer.BeforeReply) {
            bus.send(response);
            bus.send(reply);
        } else {
            bus.send(reply);
            bus.send(response);
        }
        return true;
    }

private:
    mutable QMutex FMutex;
    TAnswer FAnswer;
    QStringList FTokens;
    QStringList FRequests;
    QStringList FClosed;
};

// The portal on a thread of its own, so that a blocking call of the program to it is answered.
class TFakePortalHost
{
public:
    // Registers the portal's name and object on Bus; false when the bus refuses. The object
    // is registered from its own thread, where the bus makes its helpers.
    bool Start(TPrivateBus& Bus)
    {
        // The thread must be running before the blocking call below, which would otherwise wait
        // forever.
        FThread.start();
        Portal = std::make_unique<TFakePortal>();
        Portal->moveToThread(&FThread);
        FBus = std::make_unique<QDBusConnection>(Bus.Connect(QStringLiteral("fake-portal")));
        if (!FBus->isConnected() ||
            !FBus->registerService(QStringLiteral("org.freedesktop.portal.Desktop")))
            return false;
        bool registered = false;
        QMetaObject::invokeMethod(
            Portal.get(),
            [&] {
                // SubPath also brings in messages for the request paths below this one, which is
                // how Close arrives.
                registered = FBus->registerVirtualObject(
                    QStringLiteral("/org/freedesktop/portal/desktop"), Portal.get(),
                    QDBusConnection::SubPath);
            },
            Qt::BlockingQueuedConnection);
        return registered;
    }
    ~TFakePortalHost()
    {
        // Without FBus the thread was never started and a blocking call would hang. Unregistering
        // on the portal's own thread means no message is being handled when the portal goes.
        if (FBus) {
            QMetaObject::invokeMethod(
                Portal.get(),
                [&] {
                    FBus->unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"),
                                           QDBusConnection::UnregisterTree);
                },
                Qt::BlockingQueuedConnection);
            FBus->unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        }
        FThread.quit();
        FThread.wait();
    }
    // Null until Start. Declared first and so deleted last, when its thread has ended.
    std::unique_ptr<TFakePortal> Portal;

private:
    QThread FThread;
    std::unique_ptr<QDBusConnection> FBus;
};

} // namespace plakora::test

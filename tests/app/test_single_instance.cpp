// One program per user, between real processes: a second start of the plakora executable
// hands its document to the running one (this test process) and ends without creating
// anything; a lock left by a killed program does not block the next start; every line a
// connection brings is answered and the connection closed; a second start whose hand-over
// fails opens its card itself; the lock and socket live only in a folder of the user's own.
#include "app/SingleInstance.h"
#include "app/DocumentFile.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/model/dtpPage.h"
#include "engine/shapes/dtpShapeKinds.h"
#include "engine/storage/sdStorage.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using plakora::TSingleInstance;

namespace {

// Runs the event loop (so that the running side answers) until the process ends.
bool WaitForExit(QProcess& p, int Ms)
{
    QElapsedTimer t;
    t.start();
    while (p.state() != QProcess::NotRunning && t.elapsed() < Ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        p.waitForFinished(5);
    }
    return p.state() == QProcess::NotRunning;
}

template <class F> bool WaitUntil(F Condition, int Ms)
{
    QElapsedTimer t;
    t.start();
    while (!Condition() && t.elapsed() < Ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
    return Condition();
}

// A runtime folder as the desktop makes it: only its owner may enter.
void MakeRuntimeFolder(const QTemporaryDir& Dir)
{
    QDir().mkpath(Dir.filePath("runtime"));
    QDir().mkpath(Dir.filePath("home"));
    QFile::setPermissions(Dir.filePath("runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QProcessEnvironment ProgramEnvironment(const QTemporaryDir& Dir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", Dir.filePath("runtime"));
    env.insert("XDG_DATA_HOME", Dir.filePath("data"));
    env.insert("XDG_CONFIG_HOME", Dir.filePath("config"));
    env.insert("HOME", Dir.filePath("home"));
    env.insert("PLAKORA_CONTENT_DIR", Dir.filePath("content"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    return env;
}

} // namespace

TEST(SingleInstance, ASecondStartHandsItsDocumentOverAndEnds)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    MakeRuntimeFolder(dir);
    TSingleInstance running(dir.filePath("runtime"));
    ASSERT_TRUE(running.Acquire());
    QStringList received;
    running.OnDocument = [&](const QString& path) {
        received << path;
        return true;
    };

    // A relative path reaches the running program as an absolute one.
    for (const QStringList& args : {QStringList{"card one.pkd"}, QStringList{}}) {
        QProcess second;
        second.setProcessEnvironment(ProgramEnvironment(dir));
        second.setWorkingDirectory(dir.path());
        second.start(PLAKORA_EXECUTABLE, args);
        ASSERT_TRUE(second.waitForStarted(10000));
        ASSERT_TRUE(WaitForExit(second, 20000));
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    }
    ASSERT_EQ(received.size(), 2);
    EXPECT_EQ(received[0], QFileInfo(dir.filePath("card one.pkd")).absoluteFilePath());
    EXPECT_EQ(received[1], QString());
    // The second program created none of its folders: it never got as far as a window.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("data/Quillmar/Plakora")));

    // Within this process too, a second instance sees the lock.
    TSingleInstance other(dir.filePath("runtime"));
    EXPECT_FALSE(other.Acquire());
}

TEST(SingleInstance, ALockLeftByAKilledProgramIsTakenOver)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    MakeRuntimeFolder(dir);
    QDir().mkpath(dir.filePath("content"));
    const TSingleInstance probe(dir.filePath("runtime"));

    QProcess first;
    first.setProcessEnvironment(ProgramEnvironment(dir));
    first.start(PLAKORA_EXECUTABLE, {});
    ASSERT_TRUE(first.waitForStarted(10000));
    // The program runs once its lock and its socket are there.
    ASSERT_TRUE(WaitUntil(
        [&] {
            return QFileInfo::exists(probe.LockPath()) && QFileInfo::exists(probe.SocketPath());
        },
        20000));
    TSingleInstance meanwhile(dir.filePath("runtime"));
    EXPECT_FALSE(meanwhile.Acquire());

    first.kill(); // no chance to clean up
    ASSERT_TRUE(first.waitForFinished(10000));
    EXPECT_TRUE(QFileInfo::exists(probe.LockPath()));

    TSingleInstance next(dir.filePath("runtime"));
    EXPECT_TRUE(next.Acquire());
    EXPECT_TRUE(next.IsPrimary());
    // And it listens: a hand-over reaches it.
    QString got = "none";
    next.OnDocument = [&](const QString& p) {
        got = p;
        return true;
    };
    QProcess second;
    second.setProcessEnvironment(ProgramEnvironment(dir));
    second.start(PLAKORA_EXECUTABLE, {"/tmp/x.pkd"});
    ASSERT_TRUE(second.waitForStarted(10000));
    ASSERT_TRUE(WaitForExit(second, 20000));
    EXPECT_EQ(got, "/tmp/x.pkd");
}

namespace {

// The history file of a program started with ProgramEnvironment(Dir): it lists a card once
// the window has opened it.
QString HistoryOf(const QTemporaryDir& Dir)
{
    QFile f(Dir.filePath("data/Quillmar/Plakora/history.ini"));
    if (!f.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(f.readAll());
}

QString WriteCard(const QTemporaryDir& Dir)
{
    plakora::InitializeEngine();
    plakora::RegisterShapeKindClasses();
    plakora::TdtpDocument doc;
    doc.SetPageCount(2);
    doc.SetCurrentPageIndex(0);
    plakora::TsdStorage storage;
    const QString path = Dir.filePath("other.pkd");
    plakora::SaveDocumentFile(doc, storage, path);
    return path;
}

// Starts the program with the card and waits until it shows the card in its own window
// (which it then keeps open: it is ended here). Answers what it wrote on its error output.
QString StartsAndOpensItself(const QTemporaryDir& Dir, const QString& Runtime,
                             const QString& Card)
{
    QProcess second;
    QProcessEnvironment env = ProgramEnvironment(Dir);
    env.insert("XDG_RUNTIME_DIR", Runtime);
    second.setProcessEnvironment(env);
    second.start(PLAKORA_EXECUTABLE, {Card});
    EXPECT_TRUE(second.waitForStarted(10000));
    const bool opened = WaitUntil(
        [&] { return second.state() != QProcess::Running || HistoryOf(Dir).contains(Card); },
        60000);
    EXPECT_TRUE(opened);
    EXPECT_EQ(second.state(), QProcess::Running) << "the second start ended without a window";
    EXPECT_TRUE(HistoryOf(Dir).contains(Card));
    second.kill();
    second.waitForFinished(10000);
    return QString::fromLocal8Bit(second.readAllStandardError());
}

mode_t Mode(const QString& Path)
{
    struct stat st{};
    EXPECT_EQ(lstat(QFile::encodeName(Path).constData(), &st), 0) << Path.toStdString();
    return st.st_mode & 07777;
}

} // namespace

TEST(SingleInstance, EveryLineIsAnsweredAndTheConnectionClosed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    MakeRuntimeFolder(dir);
    TSingleInstance running(dir.filePath("runtime"));
    ASSERT_TRUE(running.Acquire());
    QStringList received;
    running.OnDocument = [&](const QString& path) {
        received << path;
        return path != "refused";
    };
    // Three lines in one write, then the peer waits: each is answered, then the running
    // side closes the connection.
    std::atomic<bool> done{false};
    QByteArray answers;
    bool closed = false;
    std::thread peer([&] {
        QLocalSocket socket;
        socket.connectToServer(running.SocketPath());
        if (socket.waitForConnected(5000)) {
            socket.write("/a.pkd\n/b.pkd\nrefused\n");
            socket.waitForBytesWritten(5000);
            while (answers.count('\n') < 3 && socket.waitForReadyRead(5000))
                answers += socket.readAll();
            answers += socket.readAll();
            closed = socket.state() == QLocalSocket::UnconnectedState ||
                     socket.waitForDisconnected(5000);
        }
        done = true;
    });
    WaitUntil([&] { return done.load(); }, 20000);
    peer.join();
    EXPECT_EQ(received, (QStringList{"/a.pkd", "/b.pkd", "refused"}));
    EXPECT_EQ(answers, "ok\nok\nbusy\n");
    EXPECT_TRUE(closed);
}

TEST(SingleInstance, ASecondStartWhoseHandOverFailsOpensTheCardItself)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    MakeRuntimeFolder(dir);
    const QString card = WriteCard(dir);
    {
        // The running program's socket is gone (removed by a clean-up of the folder).
        TSingleInstance running(dir.filePath("runtime"));
        ASSERT_TRUE(running.Acquire());
        ASSERT_TRUE(QFile::remove(running.SocketPath()));
        const QString said = StartsAndOpensItself(dir, dir.filePath("runtime"), card);
        EXPECT_TRUE(said.contains("did not take the card")) << said.toStdString();
    }
    QDir(dir.filePath("data")).removeRecursively();
    {
        // The runtime folder's path is too long for a socket: the running program holds the
        // lock but cannot listen.
        const QString deep = dir.filePath("runtime/" + QString(120, u'r'));
        ASSERT_TRUE(QDir().mkpath(deep));
        QFile::setPermissions(deep, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        TSingleInstance running(deep);
        ASSERT_TRUE(running.Acquire());
        EXPECT_TRUE(QFileInfo::exists(running.LockPath()));
        QString why;
        EXPECT_FALSE(TSingleInstance(deep).HandOver(card, 500, &why));
        EXPECT_TRUE(why.contains("too long")) << why.toStdString();
        const QString said = StartsAndOpensItself(dir, deep, card);
        EXPECT_TRUE(said.contains("did not take the card")) << said.toStdString();
    }
}

TEST(SingleInstance, TheLockAndSocketLiveOnlyInAFolderOfTheUsersOwn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir().mkpath(dir.filePath("private"));
    QFile::setPermissions(dir.filePath("private"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir().mkpath(dir.filePath("shared"));
    QFile::setPermissions(dir.filePath("shared"), QFile::ReadOwner | QFile::WriteOwner |
                                                      QFile::ExeOwner | QFile::ReadOther |
                                                      QFile::WriteOther | QFile::ExeOther);
    QFile::link(dir.filePath("private"), dir.filePath("link"));
    {
        QFile f(dir.filePath("file"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    struct Case
    {
        const char* Folder;
        const char* Problem; // part of the reason, empty: usable
    };
    for (const Case& c : {Case{"private", ""}, Case{"shared", "open to other users"},
                          Case{"link", "is a link"}, Case{"file", "not a folder"},
                          Case{"gone", "cannot be read"}}) {
        SCOPED_TRACE(c.Folder);
        const QString why = TSingleInstance::CheckPrivateFolder(dir.filePath(c.Folder));
        if (*c.Problem == 0)
            EXPECT_TRUE(why.isEmpty()) << why.toStdString();
        else
            EXPECT_TRUE(why.contains(c.Problem)) << why.toStdString();
    }
    // A folder that is missing is made for the user alone.
    {
        TSingleInstance made(dir.filePath("made"));
        EXPECT_TRUE(made.Acquire());
        EXPECT_TRUE(made.IsPrimary());
        EXPECT_TRUE(made.Problem().isEmpty());
        EXPECT_EQ(Mode(dir.filePath("made")), mode_t(0700));
    }
    // In a folder others may enter, the program runs on its own: no lock, no socket there.
    for (const char* folder : {"shared", "link"}) {
        TSingleInstance alone(dir.filePath(folder));
        EXPECT_TRUE(alone.Acquire());
        EXPECT_FALSE(alone.IsPrimary());
        EXPECT_FALSE(alone.Problem().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(alone.LockPath()));
    }
    // Without XDG_RUNTIME_DIR the folder is the user's own in the temporary folder, never the
    // temporary folder itself.
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("XDG_RUNTIME_DIR");
    const QString folder = TSingleInstance::DefaultFolder();
    qputenv("XDG_RUNTIME_DIR", saved);
    EXPECT_NE(QDir::cleanPath(folder), QDir::cleanPath(QDir::tempPath()));
    EXPECT_EQ(folder, QDir::tempPath() + QStringLiteral("/plakora-%1").arg(uint(geteuid())));

    // Someone else's lock and socket in a shared runtime folder get nothing: the program
    // opens the card itself and says once why it runs on its own.
    MakeRuntimeFolder(dir);
    const QString card = WriteCard(dir);
    QLockFile theirs(dir.filePath("shared/Plakora.lock"));
    ASSERT_TRUE(theirs.tryLock(0));
    QLocalServer listener;
    QLocalServer::removeServer(dir.filePath("shared/Plakora.socket"));
    ASSERT_TRUE(listener.listen(dir.filePath("shared/Plakora.socket")));
    QByteArray overheard;
    QObject::connect(&listener, &QLocalServer::newConnection, [&] {
        while (QLocalSocket* s = listener.nextPendingConnection()) {
            QObject::connect(s, &QLocalSocket::readyRead, [&overheard, s] {
                overheard += s->readAll();
                s->write("ok\n");
            });
        }
    });
    const QString said = StartsAndOpensItself(dir, dir.filePath("shared"), card);
    EXPECT_TRUE(overheard.isEmpty()) << overheard.toStdString();
    EXPECT_EQ(said.count("without its single-instance check"), 1) << said.toStdString();
}

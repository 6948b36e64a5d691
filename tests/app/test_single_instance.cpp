// One program per user, between real processes: a second start of the plakora executable
// hands its document to the running one (this test process) and ends without creating
// anything; a lock left by a killed program does not block the next start.
#include "app/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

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
    running.OnDocument = [&](const QString& path) { received << path; };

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
    next.OnDocument = [&](const QString& p) { got = p; };
    QProcess second;
    second.setProcessEnvironment(ProgramEnvironment(dir));
    second.start(PLAKORA_EXECUTABLE, {"/tmp/x.pkd"});
    ASSERT_TRUE(second.waitForStarted(10000));
    ASSERT_TRUE(WaitForExit(second, 20000));
    EXPECT_EQ(got, "/tmp/x.pkd");
}

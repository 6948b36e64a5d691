// The scripted print run of the real program (PLAKORA_PRINT_TO_PDF) on the offscreen platform:
// a card that does not open ends the run at once with the error on stderr and a non-zero
// code, without waiting for anyone to answer its box and without a PDF.
#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>

namespace {

QProcessEnvironment RunEnvironment(const QTemporaryDir& Dir, const QString& Pdf)
{
    QDir().mkpath(Dir.filePath("runtime"));
    QFile::setPermissions(Dir.filePath("runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir().mkpath(Dir.filePath("home"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", Dir.filePath("runtime"));
    env.insert("XDG_DATA_HOME", Dir.filePath("data"));
    env.insert("XDG_CONFIG_HOME", Dir.filePath("config"));
    env.insert("HOME", Dir.filePath("home"));
    env.insert("PLAKORA_CONTENT_DIR", PLAKORA_SOURCE_CONTENT_DIR);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    env.insert("PLAKORA_PRINT_TO_PDF", Pdf);
    return env;
}

} // namespace

TEST(PrintToPdfRun, ACardThatDoesNotOpenEndsTheRunWithItsError)
{
    struct Case
    {
        const char* Name;
        QByteArray Content; // of the card file; empty: no file at all
    };
    const Case cases[] = {
        {"garbage", QByteArray("this is no card at all\x01\x02\x03", 25).repeated(40)},
        {"a container cut short", QByteArray("STOR\x05\x00\x00", 7)},
        {"missing", QByteArray()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString card = dir.filePath("broken card.pkd");
        if (!c.Content.isEmpty()) {
            QFile f(card);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.Content);
        }
        const QString pdf = dir.filePath("sheets.pdf");
        QProcess program;
        program.setProcessEnvironment(RunEnvironment(dir, pdf));
        QElapsedTimer clock;
        clock.start();
        program.start(PLAKORA_EXECUTABLE, {card});
        ASSERT_TRUE(program.waitForStarted(10000));
        // Far less than the run's own time-out (which would end it with 124).
        const bool ended = program.waitForFinished(90000);
        if (!ended) {
            program.kill();
            program.waitForFinished(5000);
        }
        const QString err = QString::fromLocal8Bit(program.readAllStandardError());
        ASSERT_TRUE(ended) << "the run waits: " << err.toStdString();
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 1) << err.toStdString();
        // The box's text, naming the card, is on stderr; nothing was printed.
        EXPECT_TRUE(err.contains("plakora: ") && err.contains("broken card.pkd"))
            << err.toStdString();
        EXPECT_TRUE(err.contains("nothing was printed")) << err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(pdf));
        std::cout << c.Name << ": ended with " << program.exitCode() << " after " << clock.elapsed()
                  << " ms\n";
    }
}

// The scripted print run of the real program (PLAKORA_PRINT_TO_PDF) on the offscreen platform:
// a card that does not open ends the run at once with the error on stderr and a non-zero
// code, without waiting for anyone to answer its box and without a PDF; a run while Plakora
// runs already prints the card itself (it is not handed to the running window), at the
// resolution the print dialog gives a PDF file.
#include "app/SingleInstance.h"
#include "output/SheetPrint.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <iostream>
#include <utility>
#include <vector>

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

// Whether the program of Probe's folder answers a hand-over (of no card: its window only comes
// forward) within two minutes: it runs then.
bool AnswersHandOvers(const plakora::TSingleInstance& Probe, QString& Why)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 120000) {
        if (Probe.HandOver(QString(), 10000, &Why)) return true;
        QThread::msleep(200);
    }
    return false;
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

namespace {

// The resolutions (x, y in pixels per inch) of the pictures in a PDF, as pdfimages lists them.
std::vector<std::pair<int, int>> PdfImageResolutions(const QString& Pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), Pdf});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
    std::vector<std::pair<int, int>> found;
    // page num type width height color comp bpc enc interp object ID x-ppi y-ppi size ratio
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        const QStringList f = QString::fromLatin1(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        bool page = false;
        if (f.size() < 14 || (f[0].toInt(&page), !page)) continue;
        found.emplace_back(f[12].toInt(), f[13].toInt());
    }
    return found;
}

} // namespace

TEST(PrintToPdfRun, ARunWhilePlakoraRunsPrintsItselfAsTheUsersPrintDoes)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("pdfimages")).isEmpty())
        << "pdfimages (poppler-utils) is needed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pdf = dir.filePath("sheets.pdf");
    const QProcessEnvironment env = RunEnvironment(dir, pdf);
    // The user's Plakora runs already.
    QProcessEnvironment plain = env;
    plain.remove("PLAKORA_PRINT_TO_PDF");
    QProcess running;
    running.setProcessEnvironment(plain);
    running.start(PLAKORA_EXECUTABLE, {});
    ASSERT_TRUE(running.waitForStarted(10000));
    const plakora::TSingleInstance probe(dir.filePath("runtime"));
    QString why;
    ASSERT_TRUE(AnswersHandOvers(probe, why)) << why.toStdString();

    const QString card = QStringLiteral(PLAKORA_SOURCE_CONTENT_DIR "/new/Business/Classic.pkd");
    QProcess program;
    program.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    program.start(PLAKORA_EXECUTABLE, {card});
    ASSERT_TRUE(program.waitForStarted(10000));
    const bool ended = program.waitForFinished(300000);
    if (!ended) {
        program.kill();
        program.waitForFinished(5000);
    }
    const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(program.readAllStandardError());
    ASSERT_TRUE(ended) << "the run waits: " << err.toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << err.toStdString();
    const auto printed =
        QRegularExpression(
            QStringLiteral("^printed (\\d+) sheet\\(s\\) of ([\\d.]+) x ([\\d.]+) mm$"),
            QRegularExpression::MultilineOption)
            .match(out);
    EXPECT_TRUE(printed.hasMatch()) << out.toStdString() << err.toStdString();
    ASSERT_TRUE(QFileInfo(pdf).isFile() && QFileInfo(pdf).size() > 0) << err.toStdString();
    // Every picture of the sheets at the resolution the print dialog gives a PDF file.
    const auto resolutions = PdfImageResolutions(pdf);
    ASSERT_FALSE(resolutions.empty());
    for (const auto& [x, y] : resolutions) {
        EXPECT_NEAR(x, plakora::MaxPdfFileDpi, 1);
        EXPECT_NEAR(y, plakora::MaxPdfFileDpi, 1);
    }
    // The running program is still there: the run did not end it, nor take its place.
    EXPECT_EQ(running.state(), QProcess::Running);
    std::cout << "printed while Plakora runs, in " << clock.elapsed()
              << " ms: " << out.trimmed().toStdString() << ", " << resolutions.size()
              << " picture(s) at " << resolutions.front().first << " ppi\n";
    running.kill();
    running.waitForFinished(10000);
}

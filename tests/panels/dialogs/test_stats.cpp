// The print progress form: its look, the translated "Abort", aborting a job once, the event
// processing on gauge changes and the busy sequence of the file writers.
#include "panels/dialogs/stats.h"

#include "engine/print/dtpQtPrinter.h"

#include <QFrame>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace plakora;

namespace {

// A job whose state the test sets; counts the aborts that reach it.
class FakeJob : public TdtpPrintCanvas
{
public:
    bool printing = false;
    int aborts = 0;
    bool Printing() const override { return printing; }
    void Abort() override
    {
        ++aborts;
        TdtpPrintCanvas::Abort();
    }
};

} // namespace

TEST(PrintProgress, LookAndCaption)
{
    Tstats form;
    EXPECT_EQ(form.windowTitle(), "Plakora - progress");
    EXPECT_EQ(form.size(), QSize(705, 48));
    EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(form.sg12->geometry(), QRect(8, 8, 585, 32));
    EXPECT_EQ(form.sBitBtn1->geometry(), QRect(600, 8, 97, 32));
    EXPECT_EQ(form.sPanel1->geometry(), QRect(0, 0, 705, 48));
    form.sg12->setValue(42);
    EXPECT_EQ(form.sg12->text(), "42%");
    // The form's own grey shows beside the controls.
    const QImage img = form.grab().toImage();
    EXPECT_EQ(img.pixelColor(3, 44), QColor(0xDA, 0xDA, 0xDA));

    QStringList asked;
    form.TranslateConstant = [&](const QString& name) {
        asked << name;
        return QStringLiteral("Przerwij");
    };
    form.show();
    EXPECT_EQ(asked, QStringList{"dlgabort"});
    EXPECT_EQ(form.sBitBtn1->text(), "Przerwij");
    form.hide();
    form.TranslateConstant = [](const QString&) { return QString(); };
    form.show();
    EXPECT_EQ(form.sBitBtn1->text(), "Abort");
}

TEST(PrintProgress, AbortOnceAndOnlyWhilePrinting)
{
    Tstats form;
    FakeJob job;
    form.show();
    // Nothing prints: only the gauge goes.
    QTest::mouseClick(form.sBitBtn1, Qt::LeftButton);
    EXPECT_FALSE(form.sg12->isVisible());
    form.SetPrintJob(&job);
    form.AbortClick();
    EXPECT_EQ(job.aborts, 0);
    // Showing again shows the gauge.
    form.hide();
    form.show();
    EXPECT_TRUE(form.sg12->isVisible());

    job.printing = true;
    QTest::mouseClick(form.sBitBtn1, Qt::LeftButton);
    QTest::mouseClick(form.sBitBtn1, Qt::LeftButton);
    EXPECT_EQ(job.aborts, 1);
    EXPECT_TRUE(job.Aborted());
    EXPECT_TRUE(form.isVisible()); // "Abort" does not close the form
}

TEST(PrintProgress, AbortsARealPrintJob)
{
    QTemporaryDir dir;
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("job.pdf"));
    TdtpQtPrinter job(printer);
    job.BeginDoc();
    ASSERT_TRUE(job.Printing());
    Tstats form;
    form.SetPrintJob(&job);
    form.show();
    form.AbortClick();
    EXPECT_TRUE(job.Aborted());
    form.AbortClick(); // a second click finds the job aborted
    EXPECT_TRUE(job.Aborted());
}

TEST(PrintProgress, GaugeChangesLetEventsRun)
{
    Tstats form;
    form.show();
    int ran = 0;
    QTimer::singleShot(0, [&] {
        ++ran;
        form.sg12->setValue(80); // a nested change does not nest the event processing
    });
    form.sg12->setValue(10);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(form.sg12->value(), 80);
}

TEST(PrintProgress, BusySequenceOfTheWriters)
{
    Tstats form;
    std::vector<std::chrono::milliseconds> pauses;
    form.Pause = [&](std::chrono::milliseconds ms) {
        EXPECT_EQ(form.sg12->value(), form.sg12->maximum()); // full while it pauses
        EXPECT_TRUE(form.isVisible());
        pauses.push_back(ms);
    };
    form.sg12->setValue(70);
    form.BeginBusy();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.sg12->value(), 0);
    form.EndBusy();
    EXPECT_FALSE(form.isVisible());
    ASSERT_EQ(pauses.size(), 1u);
    EXPECT_EQ(pauses[0], std::chrono::milliseconds(500));
    // Ending while hidden fills the gauge without a pause.
    form.EndBusy();
    EXPECT_EQ(pauses.size(), 1u);
    EXPECT_EQ(form.sg12->value(), 100);
}

// Printing a sheet on a real CUPS queue: where a queue backed by cups-pdf exists, the preview
// prints a 2-up sheet to it through its own print path (the printer chosen in its list, its
// print dialog, the CUPS job) and the PDF that cups-pdf writes has the sheet's page size and the
// cards where the layout puts them. scripts/test.sh runs a CUPS server of its own with such a
// queue and names its socket in PLAKORA_CUPS_SERVER: the test then prints there (and fails
// when that queue is missing). Without it the machine's queues serve; the test is skipped
// where none is backed by cups-pdf.
#include "PreviewFixture.h"

#include "output/PrintDialogEx.h"
#include "output/PrinterSettings.h"
#include "output/frmDemo.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPrinter>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

using namespace plakora;
using namespace plakora::test;

namespace {

// The first queue whose device is cups-pdf, by `lpstat -v` ("device for PDF: cups-pdf:/"),
// Wanted when that is one.
QString CupsPdfQueue(const QString& Wanted)
{
    if (QStandardPaths::findExecutable(QStringLiteral("lpstat")).isEmpty()) return QString();
    QProcess p;
    p.start(QStringLiteral("lpstat"), {QStringLiteral("-v")});
    if (!p.waitForFinished(10000) || p.exitCode() != 0) return QString();
    const QStringList queues = AvailablePrinterNames();
    const QRegularExpression line(QStringLiteral("^device for (\\S+): cups-pdf:"),
                                  QRegularExpression::MultilineOption);
    QString first;
    for (auto it = line.globalMatch(QString::fromUtf8(p.readAllStandardOutput())); it.hasNext();) {
        const QString name = it.next().captured(1);
        if (!queues.contains(name)) continue;
        if (name == Wanted) return name;
        if (first.isEmpty()) first = name;
    }
    return first;
}

// Where cups-pdf puts the files of this user: the "Out" folder of its configuration (with
// ${HOME} and ${USER}), else its default spool folder.
QStringList CupsPdfFolders()
{
    const passwd* pw = getpwuid(getuid());
    const QString user = pw ? QString::fromLocal8Bit(pw->pw_name) : QString();
    const QString home = pw ? QString::fromLocal8Bit(pw->pw_dir) : QDir::homePath();
    QStringList folders;
    QFile conf(QStringLiteral("/etc/cups/cups-pdf.conf"));
    if (conf.open(QIODevice::ReadOnly | QIODevice::Text)) {
        for (const QString& l : QString::fromUtf8(conf.readAll()).split(u'\n')) {
            const QString t = l.trimmed();
            if (!t.startsWith(QLatin1String("Out ")) && !t.startsWith(QLatin1String("Out\t")))
                continue;
            QString out = t.mid(4).trimmed();
            out.replace(QLatin1String("${HOME}"), home).replace(QLatin1String("${USER}"), user);
            folders << out;
        }
    }
    folders << QStringLiteral("/var/spool/cups-pdf/") + user << home + QStringLiteral("/PDF");
    return folders;
}

QSet<QString> PdfFilesIn(const QStringList& Folders)
{
    QSet<QString> files;
    for (const QString& f : Folders)
        for (const QFileInfo& i : QDir(f).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files))
            files.insert(i.absoluteFilePath());
    return files;
}

// The PDF of the job titled Token (cups-pdf names its files after the job's title) that was
// not there before and that pdfinfo reads (cups-pdf writes it in steps), or an empty name after
// TimeoutMs. Other jobs may reach the same queue meanwhile.
QString WaitForNewPdf(const QStringList& Folders, const QSet<QString>& Before, const QString& Token,
                      int TimeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < TimeoutMs) {
        for (const QString& f : PdfFilesIn(Folders))
            if (!Before.contains(f) && QFileInfo(f).fileName().contains(Token) &&
                PdfPageCount(PdfInfo(f)) > 0)
                return f;
        QThread::msleep(200);
    }
    return QString();
}

} // namespace

TEST(CupsPdf, TheChosenQueuePrintsATwoUpSheetWithItsSizeAndCards)
{
    // The test run's own server, before anything in this process reaches CUPS.
    const QByteArray server = qgetenv("PLAKORA_CUPS_SERVER");
    if (!server.isEmpty()) qputenv("CUPS_SERVER", server);
    const QString queue = CupsPdfQueue(qEnvironmentVariable("PLAKORA_CUPS_QUEUE"));
    if (queue.isEmpty()) {
        if (!server.isEmpty())
            FAIL() << "the CUPS server at " << server.constData() << " has no cups-pdf queue";
        GTEST_SKIP() << "no CUPS queue backed by cups-pdf";
    }
    if (!PopplerThere()) GTEST_SKIP() << "poppler-utils not installed";
    QTemporaryDir dir;
    std::unique_ptr<TdtpDocument> card = QuarterCard(90, 50, false);
    struct Case
    {
        const char* paper;
        double w4, h3;
        int across, down;
    };
    // A standard paper and a custom one (a strip of two cards side by side).
    int n = 0;
    for (const Case& c : {Case{"A5", 0, 0, 1, 2}, Case{"Single", 200, 70, 2, 1}}) {
        SCOPED_TRACE(c.paper);
        const QString token = QStringLiteral("PlakoraCupsCheck%1n%2")
                                  .arg(QCoreApplication::applicationPid())
                                  .arg(++n);
        TPreviewLayoutRecord rec;
        rec.Name = QStringLiteral("Two");
        rec.Paper = QString::fromLatin1(c.paper);
        rec.Width4 = c.w4;
        rec.Height3 = c.h3;
        rec.MLeft = rec.BLeft = Units(8);
        rec.MTop = rec.BTop = Units(9);
        rec.GX = rec.GY = Units(6);
        rec.NumAcross = c.across;
        rec.NumDown = c.down;
        rec.Cut = false;
        TListLayoutSource source({rec});
        TPrinterRegistry registry(dir.filePath(QStringLiteral("registry.ini")));
        TPreviewContext ctx;
        ctx.MainDocument = card.get();
        ctx.Layouts = &source;
        ctx.Registry = &registry;
        ctx.Title = token;
        QStringList errors;
        ctx.ReportError = [&](const QString& M) { errors << M; };
        TfrmDemo form(ctx);
        form.Prepare();
        ASSERT_EQ(form.FilledSlotCount(), 2);
        const TSheetLayout layout = form.Layout();
        // The queue chosen in the form's printer list.
        const int index = form.sPrinterList1->findText(queue);
        ASSERT_GE(index, 0);
        form.sPrinterList1->setCurrentIndex(index);
        ASSERT_EQ(form.Printer().printerName(), queue);
        form.Printer().setResolution(150);
        int shown = 0;
        form.ExecPrintDialog = [&](TPrintDialogEx& D) {
            ++shown;
            EXPECT_EQ(D.FComboBox->text(), queue.left(TPrintDialogEx::MaxShownNameLength));
            return true;
        };
        const QStringList folders = CupsPdfFolders();
        const QSet<QString> before = PdfFilesIn(folders);
        form.PrintClick();
        EXPECT_EQ(shown, 1);
        EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
        // The printer's settings are kept under its name.
        QPrinter reread;
        EXPECT_TRUE(registry.LoadPrinterSettings(queue, reread));

        const QString pdf = WaitForNewPdf(folders, before, token, 20000);
        ASSERT_FALSE(pdf.isEmpty())
            << "no PDF from cups-pdf in " << folders.join(u' ').toStdString();
        EXPECT_EQ(PdfPageCount(PdfInfo(pdf)), 1);
        // The sheet's size; a sheet wider than high may come back as its portrait turned.
        const QRectF box = PdfMediaBox(pdf, 1);
        const double w = layout.sheetWidthMm / 25.4 * 72, h = layout.sheetHeightMm / 25.4 * 72;
        const bool turned = (box.width() > box.height()) != (w > h);
        EXPECT_NEAR(turned ? box.height() : box.width(), w, 2);
        EXPECT_NEAR(turned ? box.width() : box.height(), h, 2);
        const int dpi = 72;
        const QImage img = PdfPageImage(pdf, 1, dpi, dir);
        ASSERT_FALSE(img.isNull());
        auto at = [&](double X, double Y) {
            // Sheet millimetres to the page's pixels (a turned page: a quarter turn to the left).
            const double px = X / 25.4 * dpi, py = Y / 25.4 * dpi;
            return turned ? img.pixel(int(py), int(img.height() - 1 - px))
                          : img.pixel(int(px), int(py));
        };
        for (const TSheetSlot& s : layout.sheetSlots) {
            SCOPED_TRACE(s.k);
            const TSheetRectMm& t = s.trimMm;
            EXPECT_TRUE(Near(at(t.left + t.width / 4, t.top + t.height / 4), TopLeftColor));
            EXPECT_TRUE(Near(at(t.left + t.width * 3 / 4, t.top + t.height / 4), TopRightColor));
            EXPECT_TRUE(Near(at(t.left + t.width / 4, t.top + t.height * 3 / 4), BottomLeftColor));
        }
        QFile::remove(pdf);
    }
}

#include "PrintToPdfRun.h"

#include "LangMessageDlg.h"
#include "frmMain.h"

#include "engine/model/dtpDocument.h"
#include "output/PrintDialogEx.h"
#include "output/frmDemo.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

namespace plakora {

namespace {

void Say(const QString& Text)
{
    std::fprintf(stderr, "plakora: %s\n", Text.toLocal8Bit().constData());
    std::fflush(stderr);
}

// Every few milliseconds, until Step answers true. The timer rests while Step runs, so a step
// that runs a modal loop is not entered again from it.
void Poll(QObject* Context, std::function<bool()> Step)
{
    auto* timer = new QTimer(Context);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, Step = std::move(Step)] {
        timer->stop();
        if (Step())
            timer->deleteLater();
        else
            timer->start();
    });
    timer->start();
}

// Inside the modal preview: "Print", OK on the print dialog once it shows, then "Close".
void PrintAndClose(TfrmDemo& Form)
{
    Poll(&Form, [] {
        auto* dialog = dynamic_cast<TPrintDialogEx*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) return false;
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        return true;
    });
    Form.sBitBtn6->click();
    Form.sclose1->click();
}

} // namespace

QString PrintToPdfFile()
{
    return qEnvironmentVariable("PLAKORA_PRINT_TO_PDF");
}

namespace {

struct TRunState
{
    QString Pdf;
    bool Failed = false;
};

TRunState& RunState()
{
    static TRunState state;
    return state;
}

} // namespace

void BeginPrintToPdfRun(const QString& PdfFile, int TimeoutMs)
{
    RunState().Pdf = QFileInfo(PdfFile).absoluteFilePath();
    RunState().Failed = false;
    QFile::remove(RunState().Pdf);
    // A message box would wait for a user: its text goes to stderr and the run fails.
    SetMessageDialogHandler([](const TMessageRequest& R) {
        Say(R.Msg);
        RunState().Failed = true;
        return int32_t(ModalResults::mrOk);
    });
    QTimer::singleShot(TimeoutMs, qApp, [] {
        Say(QStringLiteral("the print run did not end in time"));
        std::_Exit(124);
    });
}

void StartPrintToPdfRun(TfrmMain& Main)
{
    const QString pdf = RunState().Pdf;
    bool* failed = &RunState().Failed;
    Poll(&Main, [&Main, pdf, failed] {
        // The window fades in, then shows the start dialog; the user closes it.
        if (Main.FadeTimer()->isActive()) return false;
        if (QWidget* welcome = Main.Form(QStringLiteral("welcome"));
            welcome && welcome->isVisible()) {
            welcome->close();
            return false;
        }
        if (!Main.isEnabled()) return false;
        // The card did not open (or another box came up): there is nothing to print.
        if (*failed) {
            Say(QStringLiteral("nothing was printed"));
            QCoreApplication::exit(1);
            return true;
        }
        int opened = 0, sheets = 0;
        double widthMm = 0, heightMm = 0;
        Main.PreviewOpened = [&](TfrmDemo& Form) {
            ++opened;
            sheets = Form.Preview().PageCount();
            widthMm = Form.Layout().sheetWidthMm;
            heightMm = Form.Layout().sheetHeightMm;
            // The job goes into the file at the resolution the user's print to a file has:
            // the run checks that print, so it prints as the user does.
            Form.SetPdfOutput(pdf);
            QTimer::singleShot(0, &Form, [&Form] { PrintAndClose(Form); });
        };
        Main.Action(QStringLiteral("acprintpreview1"))->trigger();
        Main.PreviewOpened = nullptr;
        const QFileInfo written(pdf);
        const bool ok = opened == 1 && !*failed && written.isFile() && written.size() > 0;
        if (opened != 1) Say(QStringLiteral("the print preview did not open"));
        if (!written.isFile()) Say(QStringLiteral("no PDF was written"));
        // What the preview laid out, for the checker to compare with the PDF.
        if (ok) std::printf("printed %d sheet(s) of %.1f x %.1f mm\n", sheets, widthMm, heightMm);
        std::fflush(stdout);
        QCoreApplication::exit(ok ? 0 : 1);
        return true;
    });
}

} // namespace plakora

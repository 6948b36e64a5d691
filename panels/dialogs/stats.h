// The print progress form: a small borderless window on top of all others with a percentage
// gauge and "Abort". The print job shows it and moves the gauge; file writers use it as a busy
// indicator. Every gauge change lets pending events run, so the window repaints and "Abort"
// can be clicked while long work runs on the GUI thread. It prints nothing itself.
#pragma once

#include <QWidget>

#include <chrono>
#include <functional>

class QFrame;
class QProgressBar;
class QPushButton;

namespace plakora {

class TdtpPrintCanvas;

class Tstats : public QWidget
{
public:
    explicit Tstats(QWidget* Parent = nullptr);

    QFrame* sPanel1 = nullptr;
    QProgressBar* sg12 = nullptr;
    QPushButton* sBitBtn1 = nullptr;

    // The job "Abort" stops; not owned, null when nothing prints.
    void SetPrintJob(TdtpPrintCanvas* Job) { FJob = Job; }
    TdtpPrintCanvas* PrintJob() const { return FJob; }

    // The translated text of a named constant; the button shows "dlgabort" on every show (its
    // English caption when the language has none).
    std::function<QString(const QString& Name)> TranslateConstant;

    // The "Abort" button: aborts the job when it prints and is not aborted yet, and hides the
    // gauge in any case.
    void AbortClick();

    // File writers: position 0 and shown (unless showing) when writing starts; at the end the
    // gauge is full and, when the form shows, it stays a moment (Pause) and hides.
    void BeginBusy();
    void EndBusy();
    std::function<void(std::chrono::milliseconds)> Pause; // waits; tests replace it
    static constexpr std::chrono::milliseconds BusyEndPause{500};

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void GaugeChange();
    TdtpPrintCanvas* FJob = nullptr;
    bool FInGaugeChange = false;
};

} // namespace plakora

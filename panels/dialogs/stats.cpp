/*
 * Runs a small progress window whose gauge doubles as the point where waiting events are handled.
 * A changed gauge value calls GaugeChange, which processes events, and a click on the button can
 * reach AbortClick from there. Other slots may therefore run inside a setValue that changes the
 * value, in BeginBusy and EndBusy too.
 */
#include "panels/dialogs/stats.h"

#include "engine/model/dtpDocument.h"

#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QThread>

namespace plakora {

Tstats::Tstats(QWidget* Parent)
    : QWidget(Parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("stats"));
    setWindowTitle(QStringLiteral("Plakora - progress"));
    setFixedSize(705, 48);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xDA, 0xDA, 0xDA));
    setPalette(pal);
    setAutoFillBackground(true);

    sPanel1 = new QFrame(this);
    sPanel1->setObjectName(QStringLiteral("sPanel1"));
    sPanel1->setGeometry(0, 0, 705, 48);
    sPanel1->setFrameShape(QFrame::StyledPanel);

    sg12 = new QProgressBar(sPanel1);
    sg12->setObjectName(QStringLiteral("sg12"));
    sg12->setGeometry(8, 8, 585, 32);
    sg12->setFormat(QStringLiteral("%p%"));
    sg12->setTextVisible(true);
    sg12->setAlignment(Qt::AlignCenter);
    QPalette gp = sg12->palette();
    gp.setColor(QPalette::Text, Qt::black);
    gp.setColor(QPalette::WindowText, Qt::black);
    sg12->setPalette(gp);
    sg12->setRange(0, 100);
    sg12->setValue(0);
    // Connected after the first setValue, so building the form processes no events.
    QObject::connect(sg12, &QProgressBar::valueChanged, this, [this] { GaugeChange(); });

    sBitBtn1 = new QPushButton(QStringLiteral("Abort"), sPanel1);
    sBitBtn1->setObjectName(QStringLiteral("sBitBtn1"));
    sBitBtn1->setGeometry(600, 8, 97, 32);
    QObject::connect(sBitBtn1, &QPushButton::clicked, this, [this] { AbortClick(); });

    Pause = [](std::chrono::milliseconds Ms) { QThread::msleep(uint64_t(Ms.count())); };
}

void Tstats::showEvent(QShowEvent* Event)
{
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect r = screen->availableGeometry();
        move(r.center() - QPoint(width() / 2, height() / 2));
    }
    // AbortClick hides the gauge, so each show has to bring it back.
    sg12->show();
    const QString caption =
        TranslateConstant ? TranslateConstant(QStringLiteral("dlgabort")) : QString();
    sBitBtn1->setText(caption.isEmpty() ? QStringLiteral("Abort") : caption);
    QWidget::showEvent(Event);
}

void Tstats::GaugeChange()
{
    // Events run here may move the gauge again; one level of event processing is enough.
    if (FInGaugeChange) return;
    FInGaugeChange = true;
    QCoreApplication::processEvents();
    FInGaugeChange = false;
}

void Tstats::AbortClick()
{
    // FJob is null while no job is set, as when a file writer uses the form; the click then just
    // hides the gauge, and the window stays.
    if (FJob && FJob->Printing() && !FJob->Aborted()) FJob->Abort();
    sg12->hide();
}

void Tstats::BeginBusy()
{
    sg12->setValue(sg12->minimum());
    if (!isVisible()) show();
}

void Tstats::EndBusy()
{
    // Filled before the pause, which by default blocks this thread. Visibility is tested
    // afterwards, because events handled during this call may have hidden the form.
    sg12->setValue(sg12->maximum());
    if (!isVisible()) return;
    if (Pause) Pause(BusyEndPause);
    hide();
}

} // namespace plakora

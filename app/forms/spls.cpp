/*
 * Shows one fixed-size dialog in two roles, told apart by its height alone. The constructor builds
 * the controls of both roles, Prepare stores the height and starts or stops the timer, and
 * FormShow then shows, hides and fills the controls for the role. As a splash it closes itself
 * through Timer1Timer and Schedule; as the About box it waits for the user, and eventFilter turns
 * a click on a link label into a call of OpenLink. Prepare has to run before the form is shown.
 */
#include "spls.h"

#include "LangConstants.h"
#include "frmMain.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace plakora {

namespace {

// Serves as both the label's first text and the mark FormShow compares with: a credit still equal
// to it names nobody and stays hidden.
const QString DesignTranslated = QStringLiteral("Translated by:");

// The product picture: the name on a blue band with a card drawn beside it.
QPixmap ProductPicture()
{
    QPixmap pm(419, 178);
    QPainter p(&pm);
    QLinearGradient g(0, 0, 419, 178);
    g.setColorAt(0, QColor(0x1f, 0x4e, 0x8c));
    g.setColorAt(1, QColor(0x5b, 0x9b, 0xd5));
    // A new pixmap has undefined content, so the gradient has to cover all of it before anything
    // else is drawn.
    p.fillRect(pm.rect(), g);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 230));
    p.drawRoundedRect(QRectF(270, 40, 120, 68), 6, 6);
    p.setBrush(QColor(0x1f, 0x4e, 0x8c, 160));
    p.drawRect(QRectF(282, 54, 60, 6));
    p.drawRect(QRectF(282, 68, 90, 4));
    p.drawRect(QRectF(282, 78, 76, 4));
    p.setPen(Qt::white);
    QFont f(QStringLiteral("Tahoma"), 34, QFont::Bold);
    p.setFont(f);
    p.drawText(QRect(24, 30, 240, 60), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Plakora"));
    // The tagline under the name is a label on the picture, in the language in use.
    return pm;
}

// The rows of the About box under the picture strip.
constexpr int kStripHeight = 115;
// 115 + 8 = 123, the top of the heading under the strip.
constexpr int kInfoTop = kStripHeight + 8;
constexpr int kRowHeight = 18;
// A link's address has a row of its own under its caption: the box is too narrow for both
// side by side.
constexpr int kLinkIndent = 28;

// The parent owns the label. The height is fixed at 18, so a text that needs more room does not
// push the rows below it down.
QLabel* NewLabel(QWidget* Parent, const char* Name, const QString& Text, int X, int Y, int W)
{
    auto* l = new QLabel(Text, Parent);
    l->setObjectName(QString::fromLatin1(Name));
    l->setGeometry(X, Y, W, 18);
    return l;
}

} // namespace

Tspls::Tspls(const TsplsTexts& Texts, QWidget* Parent) : QDialog(Parent), FTexts(Texts)
{
    setObjectName(QStringLiteral("spls"));
    setWindowTitle(QStringLiteral("Plakora"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint);
    setFixedSize(419, 369);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xDA, 0xDA, 0xDA));
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, 419, 178);
    Image1->setPixmap(ProductPicture());
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    pgb1 = new QProgressBar(this);
    pgb1->setObjectName(QStringLiteral("pgb1"));
    // Starts 10 pixels left of the form and ends at its right edge (-10 + 429 = 419), so the bar's
    // left end is cut off.
    pgb1->setGeometry(-10, 119, 429, 18);
    pgb1->setRange(0, 100);
    pgb1->setValue(0);
    pgb1->setTextVisible(false);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(50);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

    // A child of the picture, so it is drawn over it and its position counts from the picture's
    // corner.
    lbTagline = new QLabel(QStringLiteral("Business cards, designed and printed"), Image1);
    lbTagline->setObjectName(QStringLiteral("lbTagline"));
    {
        QFont f(QStringLiteral("Tahoma"), 11);
        lbTagline->setFont(f);
        QPalette tp = lbTagline->palette();
        tp.setColor(QPalette::WindowText, Qt::white);
        lbTagline->setPalette(tp);
        // Left of the card drawn at 270.
        lbTagline->setGeometry(26, 88, 270 - 26 - 8, 24);
    }

    const int width = 419 - 2 * 16;
    sLabelFX3 = NewLabel(this, "sLabelFX3", QStringLiteral("Information"), 16, kInfoTop, width);
    QFont heading = sLabelFX3->font();
    heading.setBold(true);
    heading.setPointSize(heading.pointSize() + 3);
    sLabelFX3->setFont(heading);
    sLabelFX3->setFixedHeight(24);
    int y = kInfoTop + 28;
    // Places a caption with its link below and moves y on by 2 * 18 + 6 = 42. The captions land at
    // 151, 193 and 235, and y ends at 277 for the lines that follow.
    const auto linkRow = [&](const char* Caption, const char* Link, const QString& Text,
                             QLabel*& CaptionLabel, QLabel*& LinkLabel) {
        CaptionLabel = NewLabel(this, Caption, Text, 16, y, width);
        LinkLabel =
            NewLabel(this, Link, QString(), kLinkIndent, y + kRowHeight, 419 - kLinkIndent - 8);
        y += 2 * kRowHeight + 6;
    };
    linkRow("sLabel6", "sWebLabel1", FTexts.TemplatesCaption, sLabel6, sWebLabel1);
    linkRow("sLabel7", "sWebLabel2", FTexts.UpdateCaption, sLabel7, sWebLabel2);
    linkRow("sLabel1", "sWebLabel4", QStringLiteral("Official web site"), sLabel1, sWebLabel4);
    for (QLabel* link : {sWebLabel1, sWebLabel2, sWebLabel4}) {
        link->setProperty("lngSkip", true);
        link->setCursor(Qt::PointingHandCursor);
        QPalette lp = link->palette();
        lp.setColor(QPalette::WindowText, QColor(0x1c, 0x5a, 0xb3));
        link->setPalette(lp);
        // A QLabel has no clicked signal, so the form watches the label's events itself.
        link->installEventFilter(this);
    }
    sLabel5 =
        NewLabel(this, "sLabel5", LangConst(QStringLiteral("strAboutLine")), 16, y + 4, width);
    sLabel5->setProperty("lngSkip", true);
    stranslated1 =
        NewLabel(this, "stranslated1", DesignTranslated, 16, y + 4 + kRowHeight + 4, width);
    sBitBtn1 = new QPushButton(QStringLiteral("Ok"), this);
    sBitBtn1->setObjectName(QStringLiteral("sBitBtn1"));
    // Placed by the About height and not by the size set above: 397 - 28 - 10 = 359, which leaves
    // 10 pixels under the button.
    sBitBtn1->setGeometry(165, AboutHeight - 28 - 10, 90, 28);
    connect(sBitBtn1, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });

    Schedule = [this](int32_t Ms, std::function<void()> Then) {
        // With the form as context object, a callback still waiting when the form is destroyed is
        // dropped.
        QTimer::singleShot(Ms, this, std::move(Then));
    };
    // A page no browser could show is told with its address.
    OpenLink = [](const QString& Address) {
        TfrmMain::ShowWebPage(Address);
        // The answer is true whatever came of the page; eventFilter does not read it.
        return true;
    };
}

Tspls::~Tspls() = default;

int Tspls::Execute(int32_t Height, const TsplsTexts& Texts)
{
    Tspls form(Texts);
    form.Prepare(Height);
    return form.exec();
}

void Tspls::Prepare(int32_t Height)
{
    // IsAbout reads this height, so it must be stored before the role is asked for below.
    FHeight = Height;
    setFixedHeight(Height);
    if (IsAbout()) {
        // A plain window border for the About box.
        setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                       Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
        // Only the splash closes by the timer; the About box stays until the user closes it.
        Timer1->stop();
    } else {
        Timer1->start();
    }
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

QString Tspls::LinkAddress(int32_t Link) const
{
    // The numbers follow the sWebLabel names, which have no 3; a number without a link gives an
    // empty string.
    switch (Link) {
    case 1:
        return LangConst(QStringLiteral("template"));
    case 2:
        return LangConst(QStringLiteral("update"));
    case 4:
        return LangConst(QStringLiteral("officialsite"));
    default:
        return {};
    }
}

void Tspls::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    FormShow();
}

void Tspls::FitTagline()
{
    // The tagline in one line before the card: a longer translation gets a smaller font.
    QFont f = lbTagline->font();
    // Starts from 11 again on every show, so a shorter text gets its larger font back. The loop
    // ends at 7 even if the text is still wider than the 236 pixels of the label.
    f.setPointSize(11);
    while (f.pointSize() > 7 &&
           QFontMetrics(f).horizontalAdvance(lbTagline->text()) > lbTagline->width())
        f.setPointSize(f.pointSize() - 1);
    lbTagline->setFont(f);
}

void Tspls::FormShow()
{
    FitTagline();
    // The credit shows only when a language file put a translator there.
    stranslated1->setVisible(stranslated1->text() != DesignTranslated);
    // The splash is the picture with its progress bar; the rest is the About box's.
    for (QWidget* w : {static_cast<QWidget*>(sLabelFX3), static_cast<QWidget*>(sLabel6),
                       static_cast<QWidget*>(sWebLabel1), static_cast<QWidget*>(sLabel7),
                       static_cast<QWidget*>(sWebLabel2), static_cast<QWidget*>(sLabel1),
                       static_cast<QWidget*>(sWebLabel4), static_cast<QWidget*>(sLabel5),
                       static_cast<QWidget*>(sBitBtn1)})
        w->setVisible(IsAbout());
    if (!IsAbout()) {
        // Undoes the choice made above: the splash shows no credit, even when there is a
        // translator.
        stranslated1->hide();
        return;
    }
    // The pixmap is aligned to the top, so the label cuts off its lower 63 pixels. The card ends
    // at 108 and the tagline at 112, both inside the strip.
    Image1->setFixedHeight(kStripHeight);
    sWebLabel1->setText(LinkAddress(1));
    sWebLabel2->setText(LinkAddress(2));
    sWebLabel4->setText(LinkAddress(4));
    sLabel6->setText(FTexts.TemplatesCaption);
    sLabel7->setText(FTexts.UpdateCaption);
    sLabel1->setText(LangConst(QStringLiteral("official")));
    pgb1->hide();
    update();
}

void Tspls::Timer1Timer()
{
    // The closing step is scheduled once; a tick after that changes nothing.
    if (FClosing) return;
    // 25 ticks of 4 fill the bar. QProgressBar ignores a value beyond its range, so without the
    // cap a bar standing at 98 would never reach 100 and the splash would not close.
    pgb1->setValue(std::min(100, pgb1->value() + 4));
    if (pgb1->value() < 100) return;
    Timer1->stop();
    FClosing = true;
    Schedule(100, [this] { done(QDialog::Accepted); });
}

void Tspls::closeEvent(QCloseEvent* e)
{
    // A form closed early must not go on ticking and schedule its closing a second time.
    Timer1->stop();
    e->accept();
}

bool Tspls::eventFilter(QObject* Watched, QEvent* e)
{
    if (e->type() == QEvent::MouseButtonRelease) {
        for (int link : {1, 2, 4}) {
            QLabel* l = link == 1 ? sWebLabel1 : link == 2 ? sWebLabel2 : sWebLabel4;
            if (Watched == l && OpenLink) {
                // The address is looked up at the click and not read from the label's text.
                // Returning true keeps the release from the label itself.
                OpenLink(LinkAddress(link));
                return true;
            }
        }
    }
    return QDialog::eventFilter(Watched, e);
}

} // namespace plakora

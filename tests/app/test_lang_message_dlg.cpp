// The message box and the input box: buttons, captions, default and Escape buttons per set
// and language, the layout rules (wrapping, centring, text beside the icon), the modal
// result through exec, placement, and the handlers that answer instead of a user.
#include "app/LangMessageDlg.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace plakora;

namespace {

// Builds a button set from its raw bit mask, so a case can name a set as one number. Bit n stands
// for the button with enum value n: 11 is binary 1011, that is bits 0, 1 and 3, which the first
// test reads back as Yes, No and Cancel.
TMsgDlgButtons FromBits(uint16_t Bits)
{
    return TMsgDlgButtons::FromBits(Bits);
}

// Describes the buttons as "objectName=caption" from left to right. findChildren follows the
// object tree and not the screen, so the list is sorted by x first; otherwise a wrong order on
// screen could go unnoticed.
QStringList ButtonNames(const QDialog& d)
{
    QList<QPushButton*> buttons = d.findChildren<QPushButton*>();
    std::sort(buttons.begin(), buttons.end(),
              [](QPushButton* a, QPushButton* b) { return a->x() < b->x(); });
    QStringList out;
    for (QPushButton* b : buttons)
        out << b->objectName() + "=" + b->text();
    return out;
}

// Runs f once the next modal box is up.
void WhenModal(std::function<void(QWidget*)> f)
{
    // The shot is queued before the caller opens its box and fires in the event loop that the
    // modal call runs. So WhenModal has to come before the blocking call, and f has to end the box
    // or that call does not return. ASSERT_NE leaves only this lambda, not the test.
    QTimer::singleShot(0, [f] {
        QWidget* w = QApplication::activeModalWidget();
        ASSERT_NE(w, nullptr);
        f(w);
    });
}

} // namespace

TEST(LangMessageDlg, ButtonsDefaultAndEscapePerSetAndLanguage)
{
    struct Case
    {
        uint16_t Buttons;
        int32_t Language;
        QStringList Expected; // name=caption, left to right
        const char* Default;  // object name, "" for none
        int32_t Escape;       // result after Escape; 0 means the box stays open
        int32_t Enter;        // result after Enter
    };
    // The sets cover the choice of the Escape answer: Cancel (2) if there is one, else No (7),
    // else a lone OK (1). With Yes alone, or with Abort, Retry and Ignore, Escape has no answer
    // and the box stays open. Languages 45 and -1 lie outside the caption table and must give the
    // English captions.
    const Case cases[] = {
        {11, 0, {"Yes=Yes", "No=No", "Cancel=Cancel"}, "Yes", 2, 6},
        {3, 0, {"Yes=Yes", "No=No"}, "Yes", 7, 6},
        {4, 0, {"OK=OK"}, "OK", 1, 1},
        {1, 0, {"Yes=Yes"}, "Yes", 0, 6},
        {1 << 5 | 1 << 6 | 1 << 4,
         0,
         {"Abort=Abort", "Retry=Retry", "Ignore=Ignore"},
         "Retry",
         0,
         4},
        {11, 9, {"Yes=Tak", "No=Nie", "Cancel=Anuluj"}, "Yes", 2, 6},
        {11, 29, {"Yes=Da", "No=Ne", "Cancel=Prekliči"}, "Yes", 2, 6},
        {11, 45, {"Yes=Yes", "No=No", "Cancel=Cancel"}, "Yes", 2, 6},
        {11, -1, {"Yes=Yes", "No=No", "Cancel=Cancel"}, "Yes", 2, 6},
        {1 << 7 | 1 << 8 | 1 << 9,
         9,
         {"All=Wszystkie", "NoToAll=Nie dla wszystkich", "YesToAll=Tak dla wszystkich"},
         "",
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "buttons " << c.Buttons << " language " << c.Language);
        {
            // Escape and Enter each get a box of their own, because the first key that works
            // closes the box and sets its result.
            auto d = CreateLangMessageDialog("Save changes?", mtWarning, FromBits(c.Buttons),
                                             c.Language);
            EXPECT_EQ(ButtonNames(*d), c.Expected);
            EXPECT_EQ(d->DefaultButton() ? d->DefaultButton()->objectName() : QString(),
                      QString(c.Default));
            d->show();
            QTest::keyClick(d.get(), Qt::Key_Escape);
            // Where Escape has no answer, the box must still be visible and its result must still
            // be 0, so one case value serves both checks.
            EXPECT_EQ(d->isVisible(), c.Escape == 0);
            EXPECT_EQ(d->result(), c.Escape);
        }
        // A set without a default button has Enter 0 in its row and is skipped here, as Return has
        // no button to press.
        if (c.Enter != 0) {
            auto d = CreateLangMessageDialog("Save changes?", mtWarning, FromBits(c.Buttons),
                                             c.Language);
            d->show();
            QTest::keyClick(d.get(), Qt::Key_Return);
            EXPECT_FALSE(d->isVisible());
            EXPECT_EQ(d->result(), c.Enter);
        }
    }
}

TEST(LangMessageDlg, CaptionsAndIconsPerType)
{
    // mtCustom has no caption of its own and shows the application's display name, so the name is
    // fixed here to make the expected title known. The setting belongs to the whole process and is
    // not put back.
    QGuiApplication::setApplicationDisplayName("Plakora test");
    struct Case
    {
        TMsgDlgType Type;
        int32_t Language;
        const char* Caption;
        bool Icon;
    };
    const Case cases[] = {
        {mtWarning, 0, "Warning", true},         {mtError, 0, "Error", true},
        {mtInformation, 0, "Information", true}, {mtConfirmation, 0, "Confirm", true},
        {mtCustom, 0, "Plakora test", false},    {mtWarning, 9, "Ostrzeżenie", true},
        {mtError, 29, "Napaka", true},           {mtCustom, 9, "Plakora test", false},
        {mtConfirmation, 77, "Confirm", true},
    };
    for (const Case& c : cases) {
        auto d = CreateLangMessageDialog("Text", c.Type, TMsgDlgButtons{mbOK}, c.Language);
        EXPECT_EQ(d->windowTitle(), QString(c.Caption));
        EXPECT_EQ(d->IconLabel() != nullptr, c.Icon) << c.Caption;
        EXPECT_EQ(d->findChild<QLabel*>("Image") != nullptr, c.Icon);
        EXPECT_EQ(d->MessageLabel()->objectName(), "Message");
        // The box is wide enough for its title bar to show the caption whole, with the
        // program's name that the window system adds, beside the icon and three buttons.
        QFont bold = QApplication::font();
        bold.setBold(true);
        const QString shown = d->windowTitle().endsWith(QGuiApplication::applicationDisplayName())
                                  ? d->windowTitle()
                                  : d->windowTitle() + QString::fromUtf8(" \u2014 ") +
                                        QGuiApplication::applicationDisplayName();
        EXPECT_GE(d->width(), QFontMetrics(bold).horizontalAdvance(shown) + 100) << c.Caption;
    }
    // Every language has every caption, and the rows differ from English where they should.
    for (int32_t l = 0; l < MessageLanguageCount; ++l) {
        // Both loops walk the enums by value, so they rely on mbYes to mbHelp and mtWarning to
        // mtConfirmation being unbroken ranges. mtCustom is left out because it has no entry in
        // the language rows.
        for (int b = mbYes; b <= mbHelp; ++b)
            EXPECT_FALSE(MessageButtonCaption(l, TMsgDlgBtn(b)).isEmpty()) << l << " " << b;
        for (int t = mtWarning; t <= mtConfirmation; ++t)
            EXPECT_FALSE(MessageTypeCaption(l, TMsgDlgType(t)).isEmpty());
        EXPECT_TRUE(MessageButtonCaption(l, mbUnnamed).isEmpty());
        if (l != 0) {
            EXPECT_NE(MessageButtonCaption(l, mbYes), "Yes") << l;
        }
    }
    EXPECT_EQ(MessageButtonCaption(22, mbCancel), MessageButtonCaption(20, mbCancel));
}

// Checks four boxes, a short and a long text each with an icon (mtWarning) and without one
// (mtCustom). All distances are derived from the box's own UnitX and UnitY, so the test holds for
// whatever font the machine uses.
TEST(LangMessageDlg, LayoutWrapsWithinHalfTheScreenAndCentres)
{
    const int screenWidth = QGuiApplication::primaryScreen()->geometry().width();
    const QString shortText = "Short.";
    QString longText;
    for (int i = 0; i < 12; ++i)
        longText += "A long message that has to wrap over several lines. ";
    for (const QString& text : {shortText, longText}) {
        for (TMsgDlgType type : {mtWarning, mtCustom}) {
            auto d = CreateLangMessageDialog(text, type, FromBits(11), 0);
            const QLabel* m = d->MessageLabel();
            SCOPED_TRACE(testing::Message() << text.size() << " type " << int(type));
            EXPECT_LE(m->width(), screenWidth / 2);
            // The icon stands at the margins, the text beside it; the box is as wide as the
            // text block or the buttons, whichever is wider, plus the margins.
            const int hMargin = 2 * d->UnitX();
            // The gap has to be rounded as the dialog rounds it. With UnitX 7 the margin is 14 and
            // the gap is 17.5, which lround takes up to 18.
            const int hSpacing = int(std::lround(2.5 * d->UnitX()));
            if (d->IconLabel()) {
                EXPECT_EQ(d->IconLabel()->pos(), QPoint(hMargin, d->MessageLabel()->y()));
                // QRect::right() is the last pixel inside the rectangle, x + width - 1, hence the
                // extra 1. An icon at x 14 that is 32 wide has right() 45; with the text at 64 the
                // gap is 64 - 45 - 1 = 18.
                EXPECT_EQ(m->x() - d->IconLabel()->geometry().right() - 1, hSpacing);
            } else {
                EXPECT_EQ(m->x(), hMargin);
            }
            EXPECT_LE(m->geometry().right() + 1 + hMargin, d->width());
            // Buttons: one row below the text, the same gaps between them, centred.
            QList<QPushButton*> buttons = d->findChildren<QPushButton*>();
            std::sort(buttons.begin(), buttons.end(),
                      [](QPushButton* a, QPushButton* b) { return a->x() < b->x(); });
            ASSERT_EQ(buttons.size(), 3);
            const int left = buttons.first()->x();
            const int right = d->width() - buttons.last()->geometry().right() - 1;
            // An odd remainder cannot be halved evenly: 101 spare pixels give 50 on one side and
            // 51 on the other, so a difference of one is allowed.
            EXPECT_LE(std::abs(left - right), 1);
            EXPECT_EQ(buttons[1]->x() - buttons[0]->geometry().right(),
                      buttons[2]->x() - buttons[1]->geometry().right());
            for (QPushButton* b : buttons) {
                EXPECT_GT(b->y(), m->geometry().bottom());
                EXPECT_EQ(b->y(), buttons.first()->y());
                EXPECT_LT(b->geometry().bottom(), d->height());
            }
            if (text == longText) {
                // With the long text the text block is wider than the button row, so it alone
                // decides the width and the inequality above becomes an equality.
                EXPECT_EQ(m->geometry().right() + 1 + hMargin, d->width());
                EXPECT_GT(m->height(), 3 * d->UnitY()); // it wrapped
                // The upper bound is the widest text, 32 pixels for the icon, and margins and gap.
                // Two margins of 2 units and a gap of 2.5 make 6.5 units, taken as 7, and 2 pixels
                // are left for rounding.
                EXPECT_LE(d->width(), screenWidth / 2 + 32 + 7 * d->UnitX() + 2);
            }
            // Centred on the screen.
            const QRect s = QGuiApplication::primaryScreen()->geometry();
            // Integer halves may differ by one. On a screen 1920 wide, QRect::center() gives 959,
            // while a box 400 wide at x 760 has its middle at 960.
            EXPECT_LE(std::abs(d->x() + d->width() / 2 - s.center().x()), 1);
            EXPECT_LE(std::abs(d->y() + d->height() / 2 - s.center().y()), 1);
        }
    }
}

TEST(LangMessageDlg, AMessageTallerThanHalfTheScreenScrolls)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QString text;
    for (int i = 0; i < 200; ++i)
        text += "A message so long that it would push the buttons off the screen. ";
    auto d = CreateLangMessageDialog(text, mtError, FromBits(4), 0);
    // MessageLabel() still gives the label itself when it sits inside a scroll area, so the label
    // keeps its full height and only the scroll area around it is limited.
    const QLabel* m = d->MessageLabel();
    const auto* scroll = d->findChild<QScrollArea*>("MessageScroll");
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->widget(), m);
    EXPECT_LE(scroll->height(), screen.height() / 2);
    EXPECT_GT(m->height(), scroll->height()) << "the whole text is there to scroll to";
    EXPECT_LE(d->height(), screen.height());
    // The button stays below the text, inside the box.
    const QPushButton* ok = d->DefaultButton();
    ASSERT_NE(ok, nullptr);
    EXPECT_GT(ok->y(), scroll->geometry().bottom());
    EXPECT_LT(ok->geometry().bottom(), d->height());
    // A message that fits has no scroll area.
    EXPECT_EQ(CreateLangMessageDialog("Short.", mtError, FromBits(4), 0)
                  ->findChild<QScrollArea*>("MessageScroll"),
              nullptr);
}

TEST(LangMessageDlg, ModalBoxAnswersThePressedButtonAndCanBePlaced)
{
    // Each block prepares its answer first and then makes the blocking call. The modal result of
    // the clicked button is what the call returns.
    WhenModal([](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), "Confirm");
        w->findChild<QPushButton*>("No")->click();
    });
    EXPECT_EQ(LangMessageDlg("Go on?", mtConfirmation, FromBits(3), 0, 0), ModalResults::mrNo);

    WhenModal([](QWidget* w) {
        EXPECT_EQ(w->pos(), QPoint(40, 30));
        w->findChild<QPushButton*>("Cancel")->click();
    });
    EXPECT_EQ(LangMessageDlgPosHelp("Where?", mtWarning, FromBits(11), 0, 0, 40, 30),
              ModalResults::mrCancel);

    // Help stays open; another button ends the box.
    WhenModal([](QWidget* w) {
        // Help must not end the modal loop: the box is still visible after the click, and the OK
        // click that follows supplies the result.
        w->findChild<QPushButton*>("Help")->click();
        EXPECT_TRUE(w->isVisible());
        w->findChild<QPushButton*>("OK")->click();
    });
    EXPECT_EQ(LangMessageDlg("Help?", mtInformation, TMsgDlgButtons{mbOK, mbHelp}, 0, 17),
              ModalResults::mrOk);
}

TEST(LangMessageDlg, HandlerAnswersInsteadOfAUser)
{
    TMessageRequest seen;
    // The handler replaces the box altogether, so no WhenModal is needed here. It writes to the
    // local variable seen by reference, and must therefore be taken out again before the test
    // returns.
    auto old = SetMessageDialogHandler([&](const TMessageRequest& r) {
        seen = r;
        return ModalResults::mrIgnore;
    });
    EXPECT_EQ(LangMessageDlg("Asked", mtError, FromBits(1 << 4 | 1 << 5 | 1 << 6), 9, 12),
              ModalResults::mrIgnore);
    EXPECT_EQ(seen.Msg, "Asked");
    EXPECT_EQ(seen.DlgType, mtError);
    EXPECT_EQ(seen.Buttons.Bits(), 1 << 4 | 1 << 5 | 1 << 6);
    EXPECT_EQ(seen.Language, 9);
    EXPECT_EQ(seen.HelpCtx, 12);
    // The handler is shared by the whole program. The checks above are EXPECTs, which go on after
    // a failure, so this line is reached and later tests get real boxes again.
    SetMessageDialogHandler(old);
}

TEST(LangInputQuery, KeepsAtMost255CharactersAndChangesValueOnlyOnOk)
{
    QString value = "start";
    WhenModal([](QWidget* w) {
        auto* edit = w->findChild<QLineEdit*>("Edit");
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->selectedText(), "start");
        // The old text is fully selected, so the first key replaces it. The length alone would not
        // show this, since "start" and 250 more characters also make 255; the comparison with 255
        // x after the call does.
        QTest::keyClicks(edit, QString(300, QChar('x')));
        EXPECT_EQ(edit->text().size(), 255);
        EXPECT_EQ(w->findChild<QPushButton*>("OK")->text(), "V redu");
        EXPECT_EQ(w->findChild<QPushButton*>("Cancel")->text(), "Prekliči");
        w->findChild<QPushButton*>("OK")->click();
    });
    EXPECT_TRUE(LangInputQuery("Name", "Page name:", value, 29));
    EXPECT_EQ(value, QString(255, QChar('x')));

    value = "kept";
    WhenModal([](QWidget* w) {
        QTest::keyClicks(w->findChild<QLineEdit*>("Edit"), "other");
        w->findChild<QPushButton*>("Cancel")->click();
    });
    // Cancel and Escape are both checked with text already typed, as value must be written on OK
    // and not while the user is typing.
    EXPECT_FALSE(LangInputQuery("Name", "Page name:", value, 0));
    EXPECT_EQ(value, "kept");

    WhenModal([](QWidget* w) {
        QTest::keyClicks(w->findChild<QLineEdit*>("Edit"), "typed");
        QTest::keyClick(w, Qt::Key_Escape);
    });
    EXPECT_FALSE(LangInputQuery("Name", "Page name:", value, 0));
    EXPECT_EQ(value, "kept");
}

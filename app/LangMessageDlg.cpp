/*
 * Builds the message box and the input box as fixed-size Qt dialogs, measured in pixels from the
 * message font, and runs them modally. The entry functions count the box as open, then let an
 * installed handler answer; without one they construct a form, run it and return its modal result.
 * The form constructors do the whole layout, so position, help context or title can be changed
 * only between construction and exec(). Both handlers and the open count live in function-local
 * statics that the entry functions share without locking, so they belong to the GUI thread.
 */
#include "LangMessageDlg.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace plakora {

namespace {

// Returned by reference so that SetMessageDialogHandler can swap the content in place. An empty
// function tests false, which means the box is really shown. As a local static it is built on
// first use, whatever the start-up order.
TMessageDialogHandler& MessageHandler()
{
    static TMessageDialogHandler handler;
    return handler;
}

TInputQueryHandler& InputHandler()
{
    static TInputQueryHandler handler;
    return handler;
}

// Rises above 1 when a box opens while another is still running, so zero is the only value that
// means no box is open.
int32_t& OpenBoxes()
{
    static int32_t open = 0;
    return open;
}

// Counts a box as open for the length of a scope, shown or answered by a handler.
struct TBoxOpen
{
    TBoxOpen() { ++OpenBoxes(); }
    // Runs on each way out of the scope, including the early return through a handler and an
    // exception, so the count can't stay raised.
    ~TBoxOpen() { --OpenBoxes(); }
    // A copy would be subtracted in its destructor without having been added.
    TBoxOpen(const TBoxOpen&) = delete;
    TBoxOpen& operator=(const TBoxOpen&) = delete;
};

// a * b / c rounded half away from zero, as the dialog-unit conversions round.
int32_t MulDiv(int32_t a, int32_t b, int32_t c)
{
    if (c == 0) return 0;
    // Working in double keeps the product from overflowing 32 bits. With a letter width of 7, 50
    // units give 50 * 7 / 4 = 87.5, rounded to 88 pixels.
    const double v = double(a) * double(b) / double(c);
    return int32_t(std::lround(v));
}

QFont MessageFont()
{
    return QApplication::font("QMessageBox");
}

// The width a title bar needs to show a caption whole: the caption with the program's name the
// window system adds (" — Plakora"), in the bold face title bars use, besides the window's
// icon and its three buttons.
int32_t TitleBarWidth(const QString& Caption)
{
    QFont bold = QApplication::font();
    bold.setBold(true);
    const QString app = QGuiApplication::applicationDisplayName();
    // A caption that already ends with the program's name is measured as it is. The custom type
    // relies on this, since its title is the program's name itself.
    const QString shown = app.isEmpty() || Caption.endsWith(app)
                              ? Caption
                              : Caption + QStringLiteral(" \u2014 ") + app;
    return QFontMetrics(bold).horizontalAdvance(shown) + 100;
}

// The average width of the 52 letters and the text height of a font.
void DialogUnits(const QFont& Font, int32_t& X, int32_t& Y)
{
    const QFontMetrics fm(Font);
    static const QString letters =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // Whole-number division drops the fraction: 390 pixels for the 52 letters give 7, not 7.5.
    X = fm.horizontalAdvance(letters) / 52;
    Y = fm.height();
    // A font that measures as nothing still gives units of 1, so margins and buttons keep a size
    // above zero.
    if (X < 1) X = 1;
    if (Y < 1) Y = 1;
}

QRect ScreenRect()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // The fixed size stands in when there is no screen, so the text still gets a width to wrap in.
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

// Needs the form's final size, so both constructors call it after setFixedSize. A 400 pixel wide
// box on a 1920 pixel screen starting at 0 gets its left edge at 760.
void CentreOnScreen(QWidget& Form)
{
    const QRect s = ScreenRect();
    Form.move(s.left() + (s.width() - Form.width()) / 2,
              s.top() + (s.height() - Form.height()) / 2);
}

QStyle::StandardPixmap IconOf(TMsgDlgType Type)
{
    switch (Type) {
    case mtWarning:
        return QStyle::SP_MessageBoxWarning;
    case mtError:
        return QStyle::SP_MessageBoxCritical;
    case mtInformation:
        return QStyle::SP_MessageBoxInformation;
    default:
        return QStyle::SP_MessageBoxQuestion;
    }
}

} // namespace

// Measures first and creates widgets afterwards: the wrapped text and the icon give the block, the
// button count gives the row, and the widest demand sets the window's width. With units of 7 by 16
// the margins are 14 and 16 pixels and a button is 88 by 28.
TLangMessageForm::TLangMessageForm(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                                   int32_t Language)
{
    setObjectName(QStringLiteral("LangMessageDialog"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    const QFont font = MessageFont();
    setFont(font);
    DialogUnits(font, FUnitX, FUnitY);
    const int32_t X = FUnitX, Y = FUnitY;
    const int32_t hMargin = MulDiv(8, X, 4);
    const int32_t vMargin = MulDiv(8, Y, 8);
    const int32_t hSpacing = MulDiv(10, X, 4);
    const int32_t vSpacing = MulDiv(10, Y, 8);
    const int32_t buttonWidth = MulDiv(50, X, 4);
    const int32_t buttonHeight = MulDiv(14, Y, 8);
    const int32_t buttonSpacing = MulDiv(4, X, 4);

    // The message word-wrapped within half the screen width.
    const QFontMetrics fm(font);
    // The rectangle's height of 0 sets no limit; only the width steers the wrapping, and the
    // result grows downwards with the lines.
    const QRect text = fm.boundingRect(QRect(0, 0, ScreenRect().width() / 2, 0),
                                       Qt::AlignLeft | Qt::TextWordWrap | Qt::TextExpandTabs, Msg);
    // Relies on the order of TMsgDlgType: mtCustom comes after mtConfirmation and is the one type
    // without an icon.
    const bool hasIcon = DlgType <= mtConfirmation;
    // A message taller than half the screen scrolls, so the box and its buttons stay on it.
    const int32_t maxTextHeight = std::max(4 * fm.height(), ScreenRect().height() / 2);
    const bool scrolls = text.height() > maxTextHeight;
    const int32_t scrollBarWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // The bar's width is added to the text's, so the label keeps the width it was measured with
    // and its lines don't break differently.
    const int32_t shownWidth = text.width() + (scrolls ? scrollBarWidth : 0);
    const int32_t shownHeight = scrolls ? maxTextHeight : text.height();
    int32_t blockWidth = shownWidth;
    int32_t blockHeight = shownHeight;
    if (hasIcon) {
        blockWidth += 32 + hSpacing;
        if (blockHeight < 32) blockHeight = 32;
    }
    int32_t count = 0;
    for (int b = mbYes; b <= mbUnnamed; ++b)
        if (Buttons.Contains(TMsgDlgBtn(b))) ++count;
    // There is one gap fewer than buttons: three buttons of 88 with gaps of 7 take 278 pixels. An
    // empty set is handled apart, as it would otherwise count minus one gap.
    const int32_t groupWidth = count > 0 ? buttonWidth * count + buttonSpacing * (count - 1) : 0;
    const QString title = DlgType == mtCustom ? QGuiApplication::applicationDisplayName()
                                              : MessageTypeCaption(Language, DlgType);
    const int32_t clientWidth =
        std::max({blockWidth + 2 * hMargin, groupWidth + 2 * hMargin, TitleBarWidth(title)});
    const int32_t clientHeight = blockHeight + buttonHeight + vSpacing + 2 * vMargin;
    setFixedSize(clientWidth, clientHeight);

    setWindowTitle(title);

    if (hasIcon) {
        FIcon = new QLabel(this);
        FIcon->setObjectName(QStringLiteral("Image"));
        FIcon->setPixmap(style()->standardIcon(IconOf(DlgType)).pixmap(32, 32));
        FIcon->setGeometry(hMargin, vMargin, 32, 32);
    }
    QWidget* messageParent = this;
    // The difference of the widths is 0 without an icon and 32 + hSpacing with one, which puts the
    // text to the right of the icon.
    const QRect messageRect(blockWidth - shownWidth + hMargin, vMargin, shownWidth, shownHeight);
    if (scrolls) {
        auto* scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("MessageScroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        scroll->setGeometry(messageRect);
        messageParent = scroll;
    }
    FMessage = new QLabel(messageParent);
    FMessage->setObjectName(QStringLiteral("Message"));
    FMessage->setTextFormat(Qt::PlainText);
    FMessage->setWordWrap(true);
    FMessage->setText(Msg);
    if (auto* scroll = qobject_cast<QScrollArea*>(messageParent)) {
        // The scroll area leaves its widget's size alone by default, so the label must get the
        // full text height here to have something to scroll.
        FMessage->resize(text.width(), text.height());
        scroll->setWidget(FMessage);
    } else {
        FMessage->setGeometry(messageRect);
    }

    // Indexed by button kind and null where a kind wasn't asked for, so the choices after the loop
    // are plain lookups.
    QPushButton* byKind[mbUnnamed + 1] = {};
    int32_t x = (clientWidth - groupWidth) / 2;
    const int32_t y = blockHeight + vMargin + vSpacing;
    for (int b = mbYes; b <= mbUnnamed; ++b) {
        const auto kind = TMsgDlgBtn(b);
        if (!Buttons.Contains(kind)) continue;
        auto* button = new QPushButton(MessageButtonCaption(Language, kind), this);
        button->setObjectName(MessageButtonName(kind));
        // Without this a focused button would take Enter for itself; so Enter goes to the default
        // button wherever the focus is.
        button->setAutoDefault(false);
        button->setGeometry(x, y, buttonWidth, buttonHeight);
        const int32_t result = MessageButtonResult(kind);
        // Help keeps the box open (there is no help system yet to open at HelpContext).
        if (kind != mbHelp)
            connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
        byKind[b] = button;
        x += buttonWidth + buttonSpacing;
    }
    // Yes, No and Cancel give Yes for Enter and Cancel for Escape. Abort, Retry and Ignore give
    // Retry for Enter and no button for Escape. A lone OK serves both.
    FDefault = byKind[mbOK] ? byKind[mbOK] : byKind[mbYes] ? byKind[mbYes] : byKind[mbRetry];
    FCancel = byKind[mbCancel] ? byKind[mbCancel] : byKind[mbNo] ? byKind[mbNo] : byKind[mbOK];
    // Kept apart from FCancel because closing the window needs an answer even when no button
    // stands for cancelling; that answer is mrCancel.
    FCancelResult = byKind[mbCancel] ? ModalResults::mrCancel
                    : byKind[mbNo]   ? ModalResults::mrNo
                    : byKind[mbOK]   ? ModalResults::mrOk
                                     : ModalResults::mrCancel;
    if (FDefault) {
        FDefault->setDefault(true);
        FDefault->setFocus();
    }
    CentreOnScreen(*this);
}

void TLangMessageForm::keyPressEvent(QKeyEvent* e)
{
    // Handled before QDialog sees the key, as its own Escape handling would call reject() and
    // close even a box without a cancel button.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        if (FCancel) FCancel->click();
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TLangMessageForm::reject()
{
    // QDialog comes here when the window is closed. Its own version would answer 0, which is
    // mrNone here.
    done(FCancelResult);
}

// The box is returned unshown and owned by the caller, who may still move or retitle it before
// running it.
std::unique_ptr<TLangMessageForm> CreateLangMessageDialog(const QString& Msg, TMsgDlgType DlgType,
                                                          TMsgDlgButtons Buttons, int32_t Language)
{
    return std::make_unique<TLangMessageForm>(Msg, DlgType, Buttons, Language);
}

int32_t LangMessageDlgPosHelp(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                              int32_t Language, int32_t HelpCtx, int32_t X, int32_t Y)
{
    // Stands before the handler check so that a box answered by a handler counts as open too.
    const TBoxOpen open;
    if (MessageHandler())
        return MessageHandler()({Msg, DlgType, Buttons, Language, HelpCtx, QString()});
    auto form = CreateLangMessageDialog(Msg, DlgType, Buttons, Language);
    form->SetHelpContext(HelpCtx);
    // Each axis is set alone, so a negative X or Y leaves the centred position from the
    // constructor on that axis. The handler's request carries no position.
    if (X >= 0) form->move(X, form->y());
    if (Y >= 0) form->move(form->x(), Y);
    return form->exec();
}

int32_t LangMessageDlg(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                       int32_t Language, int32_t HelpCtx)
{
    return LangMessageDlgPosHelp(Msg, DlgType, Buttons, Language, HelpCtx, -1, -1);
}

void ApplicationMessageBox(const QString& Text, TMsgDlgType DlgType)
{
    const QString title = QGuiApplication::applicationDisplayName();
    const TBoxOpen open;
    if (MessageHandler()) {
        // The language is fixed to 0, and the handler's answer is dropped because OK is the only
        // button.
        MessageHandler()({Text, DlgType, TMsgDlgButtons{mbOK}, 0, 0, title});
        return;
    }
    auto form = CreateLangMessageDialog(Text, DlgType, TMsgDlgButtons{mbOK}, 0);
    // Replaces the type's caption that the constructor has set, so it must come after the
    // construction.
    form->setWindowTitle(title);
    form->exec();
}

// ---- input box --------------------------------------------------------------------------

TLangInputForm::TLangInputForm(const QString& ACaption, const QString& APrompt,
                               const QString& Value, int32_t Language)
{
    setObjectName(QStringLiteral("LangInputDialog"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(ACaption);
    const QFont font = MessageFont();
    setFont(font);
    int32_t X = 0, Y = 0;
    DialogUnits(font, X, Y);
    // The box is 180 by 63 units, which is 315 by 126 pixels with units of 7 by 16.
    setFixedSize(MulDiv(180, X, 4), MulDiv(63, Y, 8));

    FPrompt = new QLabel(APrompt, this);
    FPrompt->setObjectName(QStringLiteral("Prompt"));
    FPrompt->setTextFormat(Qt::PlainText);
    FPrompt->move(MulDiv(8, X, 4), MulDiv(8, Y, 8));
    FPrompt->adjustSize();

    FEdit = new QLineEdit(this);
    FEdit->setObjectName(QStringLiteral("Edit"));
    // Set before the text, so a longer starting value is cut to 255 characters as well.
    FEdit->setMaxLength(255);
    FEdit->setGeometry(FPrompt->x(), MulDiv(19, Y, 8), MulDiv(164, X, 4),
                       FEdit->sizeHint().height());
    FEdit->setText(Value);
    FEdit->selectAll();

    const int32_t bw = MulDiv(50, X, 4), bh = MulDiv(14, Y, 8);
    FOk = new QPushButton(MessageButtonCaption(Language, mbOK), this);
    FOk->setObjectName(QStringLiteral("OK"));
    // OK spans units 38 to 88 and Cancel 92 to 142, which leaves 38 units free on either side of
    // the pair.
    FOk->setGeometry(MulDiv(38, X, 4), MulDiv(41, Y, 8), bw, bh);
    FOk->setDefault(true);
    connect(FOk, &QPushButton::clicked, this, [this] { done(ModalResults::mrOk); });
    FCancelButton = new QPushButton(MessageButtonCaption(Language, mbCancel), this);
    FCancelButton->setObjectName(QStringLiteral("Cancel"));
    FCancelButton->setAutoDefault(false);
    FCancelButton->setGeometry(MulDiv(92, X, 4), MulDiv(41, Y, 8), bw, bh);
    connect(FCancelButton, &QPushButton::clicked, this, [this] { done(ModalResults::mrCancel); });
    FEdit->setFocus();
    CentreOnScreen(*this);
}

bool LangInputQuery(const QString& ACaption, const QString& APrompt, QString& Value,
                    int32_t Language)
{
    const TBoxOpen open;
    // The handler gets the caller's Value itself and is responsible for changing it only when it
    // answers true.
    if (InputHandler()) return InputHandler()(ACaption, APrompt, Value, Language);
    TLangInputForm form(ACaption, APrompt, Value, Language);
    // Cancel and Escape both end with a result other than mrOk and leave before Value is touched.
    if (form.exec() != ModalResults::mrOk) return false;
    Value = form.Edit()->text();
    return true;
}

int32_t OpenMessageBoxes()
{
    return OpenBoxes();
}

TMessageDialogHandler SetMessageDialogHandler(TMessageDialogHandler Handler)
{
    // The old handler is moved out before the slot is overwritten. Passing the returned function
    // back in restores it, and an empty one makes the boxes show again.
    TMessageDialogHandler old = std::move(MessageHandler());
    MessageHandler() = std::move(Handler);
    return old;
}

TInputQueryHandler SetInputQueryHandler(TInputQueryHandler Handler)
{
    TInputQueryHandler old = std::move(InputHandler());
    InputHandler() = std::move(Handler);
    return old;
}

} // namespace plakora

// The window-less editing model: keys, typed characters and the clipboard.
#include "engine/text/dtpLineEdit.h"

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>

namespace plakora {

namespace {

// Key codes for ProcessKeyDown, not characters: 39 is the right arrow here but an apostrophe in
// ProcessKeyPress, so the two inputs must not be mixed.
constexpr uint16_t vkBack = 8, vkReturn = 13, vkEnd = 35, vkHome = 36, vkLeft = 37, vkUp = 38,
                   vkRight = 39, vkDown = 40, vkDelete = 46;

// Text indices count UTF-16 units, and a character beyond U+FFFF takes two, high then low. Edits
// and caret moves test for both halves so as not to split one.
bool IsHigh(QChar c)
{
    return c.isHighSurrogate();
}
bool IsLow(QChar c)
{
    return c.isLowSurrogate();
}

QClipboard* Clipboard()
{
    // The clipboard needs a GUI application; without one there is none.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance())
               ? QGuiApplication::clipboard()
               : nullptr;
}

} // namespace

QString TdtpLineEdit::CleanInsertedText(const QString& S, bool MultiLine)
{
    QString out;
    out.reserve(S.size());
    const qsizetype n = S.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = S.at(i).unicode();
        if (c == u'\r' || c == u'\n') {
            // The LF is skipped with its CR, so that "a\r\nb" becomes "a b" on a single line, not
            // "a", two blanks and "b".
            if (c == u'\r' && i + 1 < n && S.at(i + 1) == u'\n') ++i;
            out += MultiLine ? QStringLiteral("\r\n") : QStringLiteral(" ");
        } else if (c == u'\t') {
            out += QLatin1Char(' ');
        } else if (c >= 32 && c != 0x7F) {
            // Other control characters are dropped. Surrogates pass this test unit by unit, which
            // leaves pairs as they were.
            out += QChar(c);
        }
    }
    return out;
}

void TdtpLineEdit::SetCaretIndex(int32_t Value)
{
    // An unchanged value fires nothing, so a handler that sets the same index again does not call
    // itself. The value is stored as given; Validate brings it into the text when it next runs.
    if (Value == FCaretIndex) return;
    FCaretIndex = Value;
    Fire(OnChanged, this);
}

void TdtpLineEdit::SetMaxTextLength(int32_t Value)
{
    if (Value == FMaxTextLength) return;
    FMaxTextLength = Value;
    // Comes before the event, so that handlers see the text already shortened. A limit of 0 or
    // less means none.
    Validate();
    Fire(OnChanged, this);
}

void TdtpLineEdit::SetText(const QString& Value)
{
    // Setting equal text keeps the caret and the selection, but OnChanged fires all the same.
    if (Value != FText) {
        FText = Value;
        FCaretIndex = int32_t(FText.size());
        FSelStart = 0;
        FSelLength = 0;
    }
    Fire(OnChanged, this);
}

// The order matters: the text is cut first because its length bounds the caret and the start, and
// the start in turn bounds the length. In a text of 5, start 4 with length 3 becomes length 1.
void TdtpLineEdit::Validate()
{
    if (FMaxTextLength > 0 && FText.size() > FMaxTextLength) {
        qsizetype keep = FMaxTextLength;
        // A pair is kept whole or not at all.
        if (keep > 0 && IsHigh(FText.at(keep - 1))) --keep;
        FText.truncate(keep);
    }
    const int32_t len = int32_t(FText.size());
    FCaretIndex = std::clamp(FCaretIndex, 0, len);
    FSelStart = std::clamp(FSelStart, 0, len);
    FSelLength = std::clamp(FSelLength, 0, len - FSelStart);
}

// Leaves the caret and the selection alone; callers set them afterwards. A start outside the text
// does nothing, and a count past the end is cut to it.
void TdtpLineEdit::DeleteRange(int32_t From, int32_t Count)
{
    if (Count <= 0 || From < 0 || From >= FText.size()) return;
    FText.remove(From, std::min<qsizetype>(Count, FText.size() - From));
}

int32_t TdtpLineEdit::OffPairMiddle(int32_t Index, int32_t From) const
{
    // Steps on in the direction of the move. With a pair at 1 and 2, going left from 3 lands on 2
    // and gives 1; going right from 1 lands on 2 and gives 3.
    if (Index > 0 && Index < FText.size() && IsHigh(FText.at(Index - 1)) && IsLow(FText.at(Index)))
        return Index < From ? Index - 1 : Index + 1;
    return Index;
}

// Replaces the selection, or inserts at the caret, and leaves the caret after the new text. It
// fires no event; the key methods do that once they are done.
void TdtpLineEdit::InsertText(const QString& S)
{
    QString s = S;
    // The case is changed before the length is measured, since upper case can be longer: a sharp s
    // becomes "SS".
    if (FCharCase == ecUpperCase)
        s = s.toUpper();
    else if (FCharCase == ecLowerCase)
        s = s.toLower();
    const bool selection = FSelLength > 0;
    if (FMaxTextLength > 0) {
        // Selected characters count as free room, because they are about to go: with a limit of
        // 10, a full text and 3 selected, 3 may come in.
        const qsizetype kept = FText.size() - (selection ? FSelLength : 0);
        qsizetype room = std::max<qsizetype>(0, FMaxTextLength - kept);
        if (s.size() > room) {
            // A cut just after a high surrogate would leave half a character, so it moves back by
            // one.
            if (room > 0 && IsHigh(s.at(room - 1))) --room;
            s.truncate(room);
        }
    }
    if (!selection) {
        const int32_t at = std::clamp(FCaretIndex, 0, int32_t(FText.size()));
        FText.insert(at, s);
        FCaretIndex = at + int32_t(s.size());
    } else {
        DeleteRange(FSelStart, FSelLength);
        const int32_t at = std::clamp(FSelStart, 0, int32_t(FText.size()));
        FText.insert(at, s);
        FCaretIndex = at + int32_t(s.size());
        FSelLength = 0;
    }
}

QString TdtpLineEdit::GetSelText() const
{
    if (FSelLength <= 0 || FSelStart < 0 || FSelStart >= FText.size()) return {};
    return FText.mid(FSelStart, FSelLength);
}

void TdtpLineEdit::CutSelText()
{
    if (FSelLength <= 0) return;
    DeleteRange(FSelStart, FSelLength);
    FCaretIndex = FSelStart;
    FSelLength = 0;
}

int32_t TdtpLineEdit::DefaultCaretPosition(int32_t Index, uint16_t Key)
{
    int32_t r;
    // A handler replaces the built-in moves entirely, yet its answer still passes OffPairMiddle.
    // The built-in steps may leave the text by one, as -1 from the start; Validate clamps the
    // caret later.
    if (OnCaretPosition) {
        r = OnCaretPosition(this, Index, Key);
    } else {
        switch (Key) {
        case vkEnd:
            r = int32_t(FText.size());
            break;
        case vkHome:
            r = 0;
            break;
        case vkLeft:
        case vkUp:
            r = Index - 1;
            break;
        case vkRight:
        case vkDown:
            r = Index + 1;
            break;
        default:
            r = Index;
            break;
        }
    }
    return OffPairMiddle(r, Index);
}

void TdtpLineEdit::ProcessKeyDown(uint16_t& Key, uint32_t Shift)
{
    switch (Key) {
    case vkBack:
    case vkDelete:
        // With a selection both keys remove just that, whichever side the caret is on.
        if (FSelLength >= 1) {
            DeleteRange(FSelStart, FSelLength);
            FCaretIndex = FSelStart;
            FSelLength = 0;
        } else if (Key == vkBack) {
            if (FCaretIndex > 0 && FCaretIndex <= FText.size()) {
                int32_t n = 1;
                if (FCaretIndex >= 2 && IsLow(FText.at(FCaretIndex - 1)) &&
                    IsHigh(FText.at(FCaretIndex - 2)))
                    n = 2;
                DeleteRange(FCaretIndex - n, n);
                FCaretIndex -= n;
                // A CR LF line break goes in one stroke.
                if (FCaretIndex > 0 && FText.at(FCaretIndex - 1) == u'\r') {
                    DeleteRange(FCaretIndex - 1, 1);
                    --FCaretIndex;
                }
            }
        } else if (FCaretIndex >= 0 && FCaretIndex < FText.size()) {
            const int32_t n = (IsHigh(FText.at(FCaretIndex)) && FCaretIndex + 1 < FText.size() &&
                               IsLow(FText.at(FCaretIndex + 1)))
                                  ? 2
                                  : 1;
            DeleteRange(FCaretIndex, n);
        }
        break;
    case vkReturn:
        InsertText(QStringLiteral("\r\n"));
        break;
    case vkEnd:
    case vkHome:
    case vkLeft:
    case vkUp:
    case vkRight:
    case vkDown: {
        const int32_t target = DefaultCaretPosition(FCaretIndex, Key);
        if (Shift & LineEditShiftBit) {
            // The first shifted move starts an empty selection at the caret, so the branch below
            // takes it.
            if (FSelLength == 0) FSelStart = FCaretIndex;
            const int32_t delta = target - FCaretIndex;
            // The caret marks the end that moves. At the start, moving left from 3 with nothing
            // selected gives start 2, length 1; moving right gives start 4, length -1, which is
            // turned round below.
            if (FSelStart == FCaretIndex) {
                FSelStart += delta;
                FSelLength -= delta;
            } else if (FSelStart + FSelLength == FCaretIndex) {
                FSelLength += delta;
            }
            FCaretIndex += delta;
        } else {
            FSelLength = 0;
            FCaretIndex = target;
        }
        // A caret that passed the fixed end leaves a negative length. Selecting 3 to 5 with the
        // caret at 5 and pressing Home gives start 3, length -3, which becomes start 0, length 3.
        if (FSelLength < 0) {
            FSelStart += FSelLength;
            FSelLength = -FSelLength;
        }
        break;
    }
    default:
        // Other keys leave before the event, so OnChanged stays silent for them.
        return;
    }
    Validate();
    Fire(OnChanged, this);
}

void TdtpLineEdit::ProcessKeyPress(QChar& Key)
{
    const char16_t c = Key.unicode();
    // Control characters as typed with Ctrl: 3 is C, 22 is V and 24 is X, their places in the
    // alphabet.
    if (c == 3) {
        if (QClipboard* cb = Clipboard()) {
            cb->clear();
            cb->setText(GetSelText());
        }
    } else if (c == 22) {
        if (QClipboard* cb = Clipboard()) InsertText(CleanInsertedText(cb->text(), FMultiLine));
    } else if (c == 24) {
        // Read before the cut, which sets the selection's length to 0.
        const QString cut = GetSelText();
        CutSelText();
        if (QClipboard* cb = Clipboard()) {
            cb->clear();
            cb->setText(cut);
        }
    } else if (Key.isHighSurrogate()) {
        // The two halves of a pair arrive as separate key presses. The high one waits and inserts
        // nothing; both then go in together, so the length limit takes or refuses them as one.
        FPendingHigh = c;
    } else if (Key.isLowSurrogate()) {
        if (FPendingHigh) {
            const QChar pair[2] = {QChar(FPendingHigh), Key};
            InsertText(QString(pair, 2));
        }
    } else if (c >= 32 && c != 0x7F) {
        InsertText(QString(Key));
    }
    // Any key other than a high surrogate ends the wait, so a later low half cannot join a stale
    // high one.
    if (!Key.isHighSurrogate()) FPendingHigh = 0;
    Validate();
    Fire(OnChanged, this);
}

void TdtpLineEdit::SelectAll()
{
    // The caret goes to the selection's end, where a following shifted move shortens or extends it
    // from that side.
    FCaretIndex = int32_t(FText.size());
    FSelStart = 0;
    FSelLength = int32_t(FText.size());
    Fire(OnChanged, this);
}

void TdtpLineEdit::UnSelectAll()
{
    // Without a selection nothing changes and no event fires. Otherwise the caret stays where it
    // is.
    if (FSelLength <= 0) return;
    FSelStart = 0;
    FSelLength = 0;
    Fire(OnChanged, this);
}

} // namespace plakora

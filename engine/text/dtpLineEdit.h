// The editing model of in-place text editing: a text with a caret and a selection, without a
// window. Keys arrive as virtual key codes (movement, deletion, Enter) and as typed characters
// (text, and the clipboard on Ctrl+C, Ctrl+V, Ctrl+X as the characters 3, 22 and 24). Indices
// are UTF-16 code units; a surrogate pair is typed, stepped over and deleted as one character.
// The owner hears every change through OnChanged and may place the caret for movement keys
// through OnCaretPosition (lines of a memo).
#pragma once

#include "Events.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace plakora {

class TdtpLineEdit;

enum TEditCharCase : uint8_t
{
    ecNormal = 0,
    ecUpperCase = 1,
    ecLowerCase = 2
};

// The new caret index for the key AKeyCode pressed at ACaretPos.
using TdtpCaretEvent =
    std::function<int32_t(TdtpLineEdit* Sender, int32_t ACaretPos, uint16_t AKeyCode)>;
using TdtpLineEditEvent = TEvent<TdtpLineEdit*>;

// The Shift bit of the shift state handed to ProcessKeyDown.
inline constexpr uint32_t LineEditShiftBit = 1;

class TdtpLineEdit
{
public:
    TdtpLineEdit() = default;
    virtual ~TdtpLineEdit() = default;
    TdtpLineEdit(const TdtpLineEdit&) = delete;
    TdtpLineEdit& operator=(const TdtpLineEdit&) = delete;

    virtual void ProcessKeyDown(uint16_t& Key, uint32_t Shift);
    virtual void ProcessKeyPress(QChar& Key);
    virtual void ProcessKeyUp(uint16_t& /*Key*/, uint32_t /*Shift*/) {}

    void SelectAll();
    void UnSelectAll();
    // Inserts S (in the char case) at the caret or in place of the selection; with a
    // MaxTextLength, only as much of S as still fits.
    void InsertText(const QString& S);
    QString GetSelText() const;
    // Removes the selected characters; the caret stands where the selection began.
    void CutSelText();
    // Cuts the text to MaxTextLength and brings caret and selection into the text.
    void Validate();
    // The caret index for a movement key: OnCaretPosition's answer, else the plain steps.
    int32_t DefaultCaretPosition(int32_t Index, uint16_t Key);

    // The form a pasted text takes: no NUL or other control characters, a tab as a space,
    // line breaks as CR LF when MultiLine and as one space each when not.
    static QString CleanInsertedText(const QString& S, bool MultiLine);

    int32_t CaretIndex() const { return FCaretIndex; }
    // Assigns without clamping and notifies when different.
    void SetCaretIndex(int32_t Value);
    TEditCharCase CharCase() const { return FCharCase; }
    void SetCharCase(TEditCharCase Value) { FCharCase = Value; }
    int32_t MaxTextLength() const { return FMaxTextLength; }
    void SetMaxTextLength(int32_t Value);
    int32_t SelLength() const { return FSelLength; }
    void SetSelLength(int32_t Value) { FSelLength = Value; }
    int32_t SelStart() const { return FSelStart; }
    void SetSelStart(int32_t Value) { FSelStart = Value; }
    const QString& Text() const { return FText; }
    // A different text puts the caret at its end and clears the selection; notifies always.
    void SetText(const QString& Value);
    // Whether pasted line breaks stay line breaks (memos) or become spaces.
    bool MultiLine() const { return FMultiLine; }
    void SetMultiLine(bool Value) { FMultiLine = Value; }

    TdtpCaretEvent OnCaretPosition;
    TdtpLineEditEvent OnChanged;

private:
    void DeleteRange(int32_t From, int32_t Count);
    // The index moved off the middle of a surrogate pair, in the direction it came from.
    int32_t OffPairMiddle(int32_t Index, int32_t From) const;

    int32_t FCaretIndex = 0;
    TEditCharCase FCharCase = ecNormal;
    int32_t FMaxTextLength = 0;
    int32_t FSelLength = 0;
    int32_t FSelStart = 0;
    QString FText;
    bool FMultiLine = true;
    // The first half of a typed surrogate pair, waiting for its second.
    char16_t FPendingHigh = 0;
};

} // namespace plakora

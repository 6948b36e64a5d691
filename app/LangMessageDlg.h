// The program's one message box and its one-line input box. Captions and button texts come
// from built-in tables in 30 languages, chosen by the caller (the number of the constant
// "warning", see LangConstants.h), so the boxes follow the user's language without language
// files translating button texts. The box is laid out in dialog units of the message font.
// Tests and runs without a user answer the boxes through a handler instead of showing them.
#pragma once

#include "SmallSet.h"

#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;

namespace plakora {

enum TMsgDlgType : uint8_t
{
    mtWarning,
    mtError,
    mtInformation,
    mtConfirmation,
    mtCustom
};

// Member n is bit n of the Buttons set.
enum TMsgDlgBtn : uint8_t
{
    mbYes,
    mbNo,
    mbOK,
    mbCancel,
    mbAbort,
    mbRetry,
    mbIgnore,
    mbAll,
    mbNoToAll,
    mbYesToAll,
    mbHelp,
    mbUnnamed
};
using TMsgDlgButtons = TSmallSet<TMsgDlgBtn, uint16_t>;

// The modal results the boxes answer.
namespace ModalResults {
inline constexpr int32_t mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5,
                         mrYes = 6, mrNo = 7, mrAll = 8, mrNoToAll = 9, mrYesToAll = 10;
} // namespace ModalResults

inline constexpr int32_t MessageLanguageCount = 30;

// The built-in texts; a language outside 0..29 gives the English ones.
QString MessageTypeCaption(int32_t Language, TMsgDlgType Type);
QString MessageButtonCaption(int32_t Language, TMsgDlgBtn Button);
// The component name and the modal result of a button kind.
QString MessageButtonName(TMsgDlgBtn Button);
int32_t MessageButtonResult(TMsgDlgBtn Button);

// The built box. Its children are named "Image", "Message" and after the button kinds.
class TLangMessageForm : public QDialog
{
public:
    TLangMessageForm(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                     int32_t Language);

    // The button Enter presses and the one Escape presses (null when there is none).
    QPushButton* DefaultButton() const { return FDefault; }
    QPushButton* CancelButton() const { return FCancel; }
    QLabel* MessageLabel() const { return FMessage; }
    QLabel* IconLabel() const { return FIcon; }
    int32_t HelpContext() const { return FHelpContext; }
    void SetHelpContext(int32_t Value) { FHelpContext = Value; }

    // The dialog units of the message font: the average letter width and the text height.
    int32_t UnitX() const { return FUnitX; }
    int32_t UnitY() const { return FUnitY; }

    // Escape without a cancel button does nothing; closing the window answers Cancel.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    QPushButton* FDefault = nullptr;
    QPushButton* FCancel = nullptr;
    QLabel* FMessage = nullptr;
    QLabel* FIcon = nullptr;
    int32_t FCancelResult = 0;
    int32_t FHelpContext = 0;
    int32_t FUnitX = 0;
    int32_t FUnitY = 0;
};

std::unique_ptr<TLangMessageForm> CreateLangMessageDialog(const QString& Msg, TMsgDlgType DlgType,
                                                          TMsgDlgButtons Buttons, int32_t Language);
// Shows the box modally, centred on the screen, and answers the pressed button's result.
int32_t LangMessageDlg(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                       int32_t Language, int32_t HelpCtx);
// The same with the box's left edge at X and its top edge at Y where they are 0 or more.
int32_t LangMessageDlgPosHelp(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                              int32_t Language, int32_t HelpCtx, int32_t X, int32_t Y);

// The system's plain message box: Text with the icon of DlgType and an OK button, captioned
// with the application's title.
void ApplicationMessageBox(const QString& Text, TMsgDlgType DlgType);

// The input box: the edit keeps at most 255 characters.
class TLangInputForm : public QDialog
{
public:
    TLangInputForm(const QString& ACaption, const QString& APrompt, const QString& Value,
                   int32_t Language);
    QLineEdit* Edit() const { return FEdit; }
    QLabel* Prompt() const { return FPrompt; }
    QPushButton* OkButton() const { return FOk; }
    QPushButton* CancelButton() const { return FCancelButton; }

private:
    QLineEdit* FEdit = nullptr;
    QLabel* FPrompt = nullptr;
    QPushButton* FOk = nullptr;
    QPushButton* FCancelButton = nullptr;
};

// True when OK was pressed; Value then holds the edited text, otherwise it is unchanged.
bool LangInputQuery(const QString& ACaption, const QString& APrompt, QString& Value,
                    int32_t Language);

// How many of these boxes are open now (shown, or being answered by a handler): the window
// serves no hand-over meanwhile.
int32_t OpenMessageBoxes();

// ---- answering the boxes without a user --------------------------------------------------
struct TMessageRequest
{
    QString Msg;
    TMsgDlgType DlgType = mtWarning;
    TMsgDlgButtons Buttons;
    int32_t Language = 0;
    int32_t HelpCtx = 0;
    // The window caption of a system message box; empty for the program's own boxes, whose
    // caption comes from the type and the language.
    QString Caption;
};
using TMessageDialogHandler = std::function<int32_t(const TMessageRequest&)>;
using TInputQueryHandler = std::function<bool(const QString& ACaption, const QString& APrompt,
                                              QString& Value, int32_t Language)>;
// While a handler is installed the boxes are not shown; the handler answers. Each answers
// the previous handler.
TMessageDialogHandler SetMessageDialogHandler(TMessageDialogHandler Handler);
TInputQueryHandler SetInputQueryHandler(TInputQueryHandler Handler);

} // namespace plakora

// The shapes the main window's insert actions add: each action's name, caption and placement,
// whether it is one of the simple shapes the "Add" button repeats, and the new shape with its
// set-up (sample texts, fonts, the wave, corners, the star, freehand recording and the
// remembered fill, outline and font). The actions that need a file (image, metafile) and the
// backgrounds are the window's own (frmMainInsert.cpp).
#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>

namespace plakora {

class TdtpShape;

enum TInsertPlacement : uint8_t
{
    ipByClick, // placed where the user clicks next
    ipByDrag   // the user drags its rectangle
};

struct TInsertActionRow
{
    const char* Action;
    const char* Caption;
    TInsertPlacement Placement;
    // One of the simple shapes (ellipse, rectangle, rounded rectangle, triangle, star) that
    // the "Add" button repeats.
    bool Simple;
};

inline constexpr int32_t InsertActionCount = 17;
// In the order of the Insert menu.
extern const std::array<TInsertActionRow, InsertActionCount> InsertActionRows;
// The row of an action name, or null.
const TInsertActionRow* FindInsertAction(const QString& Action);

struct TInsertTexts
{
    QString SampleText;
    QString SampleMemoText;
};

// The new shape of an action that needs no file, set up for insertion; null for the image
// and metafile actions and for names that are no insert action.
std::unique_ptr<TdtpShape> NewInsertShape(const QString& Action, const TInsertTexts& Texts);

// The status text while a freehand shape is drawn.
QString FreehandStatusText();

// The largest text file that becomes a memo.
inline constexpr int64_t MaxDroppedTextBytes = 1 << 20;

enum TDroppedText : uint8_t
{
    dtText,    // Text holds the memo's text
    dtEmpty,   // nothing but blanks and line breaks
    dtNotText, // binary content (a NUL byte, many control characters), or too large
};
// The memo text of a dropped text file's bytes: UTF-8 or UTF-16 by its byte-order mark, else
// UTF-8 when valid, else the Central European code page of older Windows files; lines joined
// by CR LF without a line break at the end.
TDroppedText DroppedTextToMemo(const QByteArray& Bytes, QString& Text);

} // namespace plakora

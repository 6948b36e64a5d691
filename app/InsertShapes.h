// The shapes the main window's insert actions add: each action's name, caption and placement,
// whether it is one of the simple shapes the "Add" button repeats, and the new shape with its
// set-up (sample texts, fonts, the wave, corners, the star, freehand recording and the
// remembered fill, outline and font). The actions that need a file (image, metafile) and the
// backgrounds are the window's own (frmMainInsert.cpp).
#pragma once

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

} // namespace plakora

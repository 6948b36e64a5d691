// The rules of the layers panel: the caption a row shows for a shape, the caption elided to a
// label's width, and the rows of a page (caption, kind of icon, the three toggles and the
// selection). Building the rows mends one thing on the page: a shape of no width or height
// that is not a line (it could never be seen nor grabbed) becomes 1 x 1 mm and hidden, and its
// row shows a placeholder icon and the hidden state.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace plakora {

class TdtpPage;
class TdtpShape;

// The longest prefix that with "..." is narrower than Width (tried from the full length down);
// the first character and "..." when none fits; the caption itself when it fits.
QString ElideLayerCaption(const QString& Caption, int Width,
                          const std::function<int(const QString&)>& TextWidth);

enum TLayerIcon : uint8_t
{
    liRender,     // the shape drawn at 24 x 24
    liText,       // the text picture
    liLineColour, // a line of no length: its fill colour
    liPlaceholder // another shape of no size: an empty picture
};

struct TLayerRow
{
    QString Caption;
    TLayerIcon Icon = liRender;
    uint32_t LineColour = 0;
    bool Visibility = true;
    bool Locked = false;   // not selectable
    bool Outlined = false; // not movable
    bool Selected = false;
    int32_t SessionRef = 0;
};

// The caption of shape Index: a text's text, "tlo" the background action's caption, else the
// add action's caption of its exact class, a blank and the index ("Shapes " and the index for
// other classes). ActionCaption gives an action's caption by name.
QString LayerCaption(const TdtpShape& Shape, int32_t Index,
                     const std::function<QString(const QString&)>& ActionCaption);

// The caller switches undo recording off around it (the list follows the page; the mend is
// no edit of the user's).
std::vector<TLayerRow> LayerRows(TdtpPage& Page,
                                 const std::function<QString(const QString&)>& ActionCaption);

} // namespace plakora

// The pure rules of the layers panel: the caption a row shows for a shape, the caption elided
// to a label's width, and the rows of a page (caption, kind of icon, the three toggles and the
// selection). Building rows never changes the document: a shape of no width or height gets a
// placeholder icon and is left as it is.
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

std::vector<TLayerRow> LayerRows(const TdtpPage& Page,
                                 const std::function<QString(const QString&)>& ActionCaption);

} // namespace plakora

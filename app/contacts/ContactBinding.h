// Filling a page's bound shapes from the current contact: every shape with Tag 1 whose name is
// a data edit's takes that edit's value; polygon-family texts take the text, image shapes load
// the logo file of the record into their old frame. A logo is read only from a regular file of
// a bounded size (the picture decoder keeps its pixel cap); anything else leaves the image as
// it was. Not the panel: the values come through a function, so that tests and the wizard need
// no widgets.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

namespace plakora {

class TdtpDocument;
class TdtpPage;

// The largest logo file read (bytes).
inline constexpr int64_t MaxLogoFileBytes = int64_t(64) << 20;
// A file a logo may be read from: it exists, is a regular file (no device, pipe or folder,
// links followed) and is not larger than MaxLogoFileBytes.
bool LogoFileUsable(const QString& Path);

struct TContactFillResult
{
    // The edit names whose shapes were filled, in z-order (each once).
    QStringList FilledEdits;
    int32_t Texts = 0;
    int32_t Logos = 0;
};

// The value of a data edit by its name; nullopt when the panel has no such edit.
using TContactEditValue = std::function<std::optional<QString>(const QString& EditName)>;

// Fills the bound shapes of Page (which belongs to Doc). LogoDpi is the resolution pictures
// load at (render resolution over the load divisor). Undo records nothing: the values come from
// the data, not from an edit of the card.
TContactFillResult FillBoundShapes(TdtpDocument& Doc, TdtpPage& Page,
                                   const TContactEditValue& Value, float LogoDpi);

} // namespace plakora

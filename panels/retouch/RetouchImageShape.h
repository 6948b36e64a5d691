// The entry point of photo retouching: opens the retouch dialog on an image shape's picture
// with a starting tool and, when the user confirms, puts the result back as one undo step of
// the document. An externally stored picture is first saved as a new PNG beside it
// ("pfs_<name>.png", a PNG: no quality is lost), so the user's own file is never overwritten. When
// that save fails the user is told why and chooses another place; the edits are kept meanwhile
// (cancelling that choice goes back to the dialog with them).
#pragma once

#include "RetouchRules.h"

#include <QString>

#include <functional>

class QWidget;

namespace plakora {

class TdtpBitmapShape;
class TRDworkshop1;

struct TRetouchServices
{
    // Shows the dialog and answers whether it closed with OK; unset, it runs modally.
    std::function<bool(TRDworkshop1& Dialog)> Exec;
    // The file an external picture's retouch is saved to, starting from Proposal; empty when
    // the user cancelled. Unset, a save dialog asks.
    std::function<QString(const QString& Proposal)> SaveFileName;
    // Tells why a retouch could not be saved (the text ends with the system's reason). Unset,
    // a warning box shows it.
    std::function<void(const QString& Text)> SaveFailed;
    // The folder proposed for another try; unset, the user's pictures folder (or documents, or
    // home, the first that exists).
    std::function<QString()> OtherFolder;
    // The dialog's information box and brush-file dialog (see TRDworkshop1).
    std::function<void(const QString& Text)> Information;
    std::function<QString()> OpenBrushFile;
};

// True when the picture was changed. Nothing happens for a shape without a picture, and
// cancelling the dialog or the save dialog leaves the picture as it was.
bool RetouchImageShape(TdtpBitmapShape& Shape, TRetouchTool StartTool, QWidget* Parent,
                       const TRetouchServices& Services = {});

} // namespace plakora

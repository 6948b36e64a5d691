// The pictures and cliparts of an opened card whose bytes cannot be shown (damaged, not in a
// form the program reads, too large): found once when the card is opened, so that the one
// message after the load names each of them by its page and its caption in the layers list,
// instead of the shapes staying empty without a word. The shapes and their bytes stay in the
// card as they are. The check's decode is the one the first paint of the current page uses
// (that page is checked last), and bytes that do not decode are not decoded again.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace plakora {

class TdtpDocument;

struct TUnreadablePicture
{
    int32_t Page = 0;  // from 0
    QString Shape;     // the caption of the page's shape that holds it (a group for its members)
    QString Reason;    // the reader's own words
    bool TooLarge = false; // refused by a limit of the readers, not for its data
};

// Every picture and clipart of the document's readable pages, groups included, that holds
// bytes which do not decode. ActionCaption gives an action's caption by name (for the shapes'
// captions).
std::vector<TUnreadablePicture>
FindUnreadablePictures(TdtpDocument& Doc,
                       const std::function<QString(const QString&)>& ActionCaption);

// The message that names them (the first ten, then how many more), in the user's language;
// empty for none.
QString UnreadablePicturesMessage(const QString& FileName,
                                  const std::vector<TUnreadablePicture>& Pictures);

} // namespace plakora

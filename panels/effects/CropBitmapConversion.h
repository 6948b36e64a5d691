// Turns every plain image shape of a document into a crop image at the same place in the
// z-order, showing the whole picture: the main window runs it after a document is loaded, a
// picture pasted and a file dropped, so that every image on a card can be cropped. It is not
// an edit of the user's: it records no undo step and leaves the document's modified flag as
// it was. The crop image keeps the old shape's SessionRef, so the steps before still act on it.
#pragma once

#include <cstdint>

namespace plakora {

class TdtpDocument;

// Answers the number of shapes converted. Snap images, crop images and images inside groups
// are left as they are; pages that failed to load are skipped.
int32_t ConvertBitmapsToCropBitmaps(TdtpDocument& Doc);

} // namespace plakora

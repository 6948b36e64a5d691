// Inside the font layer: a face's FreeType and HarfBuzz objects and the layer's lock, shared by
// the device text (FontLibrary.cpp) and the glyph outlines (OutlineFont.cpp). Not for use
// outside platform/fonts.
#pragma once

#include "platform/fonts/FontLibrary.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <mutex>

namespace plakora {

struct TFontFace::TImpl
{
    FT_Face Face = nullptr;
    hb_blob_t* Blob = nullptr;
    hb_face_t* HbFace = nullptr;
    hb_font_t* HbFont = nullptr;
    int32_t CurrentPpem64 = -1;
};

// The one lock of the whole font layer; every use of a face's objects holds it.
std::recursive_mutex& FontLayerLock();

// A face's objects; call with the lock held.
inline TFontFace::TImpl& FaceImpl(const TFontFace& Face)
{
    return *Face.FImpl;
}

} // namespace plakora

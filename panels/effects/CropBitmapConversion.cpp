#include "CropBitmapConversion.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "engine/shapes/dtpBitmapShape.h"
#include "engine/shapes/dtpCropBitmap.h"
#include "platform/xml/XmlDocument.h"

#include <memory>

namespace plakora {

namespace {

// The clip rectangle of the picture: the whole image; empty without one or when its bytes do
// not decode (the shape keeps them as they are). A large picture is not decoded whole for it.
TRect WholePicture(TdtpCropBitmap& Shape)
{
    TdtpBitmapResource* image = Shape.Image();
    if (!image) return {};
    int32_t w = 0, h = 0;
    return image->PictureSize(w, h) ? TRect{0, 0, w, h} : TRect{};
}

} // namespace

int32_t ConvertBitmapsToCropBitmaps(TdtpDocument& Doc)
{
    const bool modified = Doc.Modified();
    int32_t converted = 0;
    {
        const TdtpUndoOff undoOff(&Doc);
        const TdtpUpdateGroup update(Doc);
        for (int32_t p = 0; p < Doc.PageCount(); ++p) {
            TdtpPage* page = Doc.Pages(p);
            page->LoadPageAsNeeded();
            if (page->LoadFailed()) continue;
            for (int32_t j = 0; j < page->ShapeCount(); ++j) {
                TdtpShape* old = page->GetShape(j);
                if (!old || old->ClassType() != TdtpBitmapShape::StaticClass()) continue;
                // The crop image is put into the page first, so that reading the old shape's
                // XML finds its picture in the document's archive under the same entry (the
                // old shape writes bytes not yet stored there). The old shape is then taken
                // out without deleting that entry: the copy, and the page's stored XML until
                // the page is written again, name it.
                auto crop = std::make_unique<TdtpCropBitmap>();
                TdtpCropBitmap* c = crop.get();
                page->ShapeInsert(j + 1, std::move(crop));
                auto xml = CreateXmlDocument("shape");
                old->SaveToXml(xml->Root());
                c->LoadFromXml(xml->Root());
                c->AfterLoad();
                c->AssignEvents(old);
                const bool selected = old->Selected();
                const bool focused = Doc.FocusedShape() == old;
                const std::unique_ptr<TdtpShape> gone = page->ShapeExtract(old);
                // The steps recorded before name the picture by its SessionRef: the crop
                // image takes it over, so they still undo on it.
                c->SetSessionRef(gone->SessionRef());
                c->SetCropRect(WholePicture(*c));
                c->SetBHandleEdgeColor(0xFFFFFF);
                c->Regenerate();
                if (selected) c->SetSelected(true);
                if (focused) Doc.SetFocusedShape(c);
                ++converted;
            }
        }
    }
    Doc.SetModified(modified);
    return converted;
}

} // namespace plakora

// Grouping and ungrouping of the selection.
#include "engine/effects/dtpGroupShape.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"

namespace plakora {

DTP_IMPLEMENT_SHAPE_CLASS(TdtpGroupShape)

void TdtpGroupShape::Group()
{
    TdtpDocument* doc = Document();
    if (!doc) return;
    TdtpPage* page = doc->CurrentPage();
    if (!page) return;
    // From the top down, each one inserted at the bottom: the children keep their z-order.
    for (int32_t i = page->GetShapeCount() - 1; i >= 0; --i) {
        // Extracting shape i shifts only the shapes above it, and the downward loop has already
        // passed those.
        TdtpShape* s = page->GetShape(i);
        if (!s || s == this || !s->Selected()) continue;
        std::unique_ptr<TdtpShape> owned = doc->ShapeExtract(s);
        if (owned) ShapeInsert(0, std::move(owned));
    }
    FitToChildren();
    SetSelected(true);
}

void TdtpGroupShape::Ungroup()
{
    TdtpDocument* doc = Document();
    if (!doc || !Parent()) return;
    // The children go in directly above the group in their own order: with the group at 3, three
    // children land at 4, 5 and 6.
    int32_t index = Index() + 1;
    while (GetShapeCount() > 0) {
        TdtpShape* c = GetShape(0);
        c->SetAllowSelect(true);
        // Must happen while c is still a child, because the conversion uses the group's placement.
        const TFloatPoint p = ShapeToParent({c->DocLeft(), c->DocTop()});
        c->DocMove(p.X, p.Y);
        c->SetDocAngle(c->DocAngle() + DocAngle());
        std::unique_ptr<TdtpShape> owned = ShapeExtract(c);
        // Child 0 would still be there, so going on would loop forever.
        if (!owned) break;
        doc->ShapeInsert(index, std::move(owned));
        // c now belongs to the document; the raw pointer still names the same shape.
        c->SetSelected(true);
        ++index;
    }
}

} // namespace plakora

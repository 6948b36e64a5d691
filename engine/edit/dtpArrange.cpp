// The arrange commands of the document: alignment of the selected shapes to each other and to
// the page, z-order moves, grouping and deleting. They work on the current page only; the
// geometry, undo and group operations they use live with the shapes.
#include "engine/model/dtpDocument.h"

#include "engine/effects/dtpGroupShape.h"
#include "engine/model/dtpPage.h"
#include "engine/model/dtpShape.h"

#include <algorithm>
#include <vector>

namespace plakora {

namespace {

// The selected shapes of the current page from the bottom of the z-order.
std::vector<TdtpShape*> SelectedShapes(const TdtpDocument& doc)
{
    std::vector<TdtpShape*> out;
    for (int32_t i = 0; i < doc.ShapeCount(); ++i)
        if (TdtpShape* s = doc.Shapes(i); s && s->Selected()) out.push_back(s);
    return out;
}

bool IsPageBackground(const TdtpShape* s)
{
    return s && s->Name() == QLatin1String(ReservedNames::Background);
}

enum class TAlignKind
{
    Left,
    Center,
    Right,
    Top,
    Middle,
    Bottom
};

void AlignSelection(TdtpDocument& doc, TAlignKind kind)
{
    doc.CheckNotWorking();
    TdtpUndoGroup undo(&doc);
    const std::vector<TdtpShape*> sel = SelectedShapes(doc);
    const bool horizontal =
        kind == TAlignKind::Left || kind == TAlignKind::Center || kind == TAlignKind::Right;
    // The references start from the page's edges, not from the first shape.
    float lo = horizontal ? doc.PageWidth() : doc.PageHeight();
    float hi = 0;
    for (const TdtpShape* s : sel) {
        lo = std::min(lo, horizontal ? s->Left() : s->Top());
        hi = std::max(hi, horizontal ? s->Right() : s->Bottom());
    }
    for (TdtpShape* s : sel) {
        // A shape that may not move stays; it still served as a reference.
        if (!s->AllowMove()) continue;
        switch (kind) {
        case TAlignKind::Left:
            s->SetLeft(lo);
            break;
        case TAlignKind::Right:
            s->SetRight(hi);
            break;
        case TAlignKind::Top:
            s->SetTop(lo);
            break;
        case TAlignKind::Bottom:
            s->SetBottom(hi);
            break;
        case TAlignKind::Center:
            s->SetLeft((lo + hi) / 2 - (s->Right() - s->Left()) / 2);
            break;
        case TAlignKind::Middle:
            s->SetTop((lo + hi) / 2 - (s->Bottom() - s->Top()) / 2);
            break;
        }
    }
}

// The z-order commands: a new order of the current page's children, then one reorder.
// A page background at index 0 is the floor: nothing goes below it and it never moves.
template <class F> void Reorder(TdtpDocument& doc, F arrange)
{
    doc.CheckNotWorking();
    TdtpPage* page = doc.CurrentPage();
    if (!page) return;
    std::vector<TdtpShape*> order;
    for (int32_t i = 0; i < page->ShapeCount(); ++i)
        order.push_back(page->GetShape(i));
    const size_t floor = !order.empty() && IsPageBackground(order[0]) ? 1 : 0;
    arrange(order, floor);
    TdtpUndoGroup undo(&doc);
    const QString before = page->ChildOrderText();
    page->ShapeReorder(order);
    if (page->ChildOrderText() != before) doc.DoShapeListChanged();
}

bool Selected(const TdtpShape* s)
{
    return s->Selected();
}

} // namespace

void TdtpDocument::AlignLeft()
{
    AlignSelection(*this, TAlignKind::Left);
}

void TdtpDocument::AlignCenter()
{
    AlignSelection(*this, TAlignKind::Center);
}

void TdtpDocument::AlignRight()
{
    AlignSelection(*this, TAlignKind::Right);
}

void TdtpDocument::AlignTop()
{
    AlignSelection(*this, TAlignKind::Top);
}

void TdtpDocument::AlignMiddle()
{
    AlignSelection(*this, TAlignKind::Middle);
}

void TdtpDocument::AlignBottom()
{
    AlignSelection(*this, TAlignKind::Bottom);
}

void TdtpDocument::AlignVerticalPageCenter()
{
    CheckNotWorking();
    TdtpUpdateGroup update(*this);
    TdtpUndoGroup undo(this);
    std::vector<TdtpShape*> sel = SelectedShapes(*this);
    // Only the shapes that move make up the block that is centred.
    sel.erase(std::remove_if(sel.begin(), sel.end(), [](TdtpShape* s) { return !s->AllowMove(); }),
              sel.end());
    const float pageHeight = PageHeight();
    float top = pageHeight, bottom = 0;
    for (const TdtpShape* s : sel) {
        top = std::min(top, s->Top());
        bottom = std::max(bottom, s->Bottom());
    }
    const float offset = (pageHeight - (bottom - top)) / 2 - top;
    for (TdtpShape* s : sel)
        s->SetDocCenter(s->Right() - (s->Right() - s->Left()) / 2,
                        s->Bottom() - (s->Bottom() - s->Top()) / 2 + offset);
}

void TdtpDocument::AlignHorizontalPageCenter()
{
    CheckNotWorking();
    TdtpUpdateGroup update(*this);
    TdtpUndoGroup undo(this);
    const float centre = PageWidth() / 2;
    for (TdtpShape* s : SelectedShapes(*this))
        if (s->AllowMove()) s->SetDocCenter(centre, s->Bottom() - (s->Bottom() - s->Top()) / 2);
}

void TdtpDocument::MoveBack()
{
    // A run of selected shapes moves one place down as a block.
    Reorder(*this, [](std::vector<TdtpShape*>& o, size_t floor) {
        for (size_t a = floor + 1; a < o.size(); ++a)
            if (!Selected(o[a - 1]) && Selected(o[a])) std::swap(o[a - 1], o[a]);
    });
}

void TdtpDocument::MoveFront()
{
    Reorder(*this, [](std::vector<TdtpShape*>& o, size_t floor) {
        for (size_t i = o.size(); i-- > floor + 1;)
            if (!Selected(o[i]) && Selected(o[i - 1])) std::swap(o[i], o[i - 1]);
    });
}

void TdtpDocument::MoveToBackground()
{
    // The selected shapes go to the bottom (above the background) in their present order.
    Reorder(*this, [](std::vector<TdtpShape*>& o, size_t floor) {
        std::stable_partition(o.begin() + std::ptrdiff_t(floor), o.end(), Selected);
    });
}

void TdtpDocument::MoveToForeground()
{
    Reorder(*this, [](std::vector<TdtpShape*>& o, size_t floor) {
        std::stable_partition(o.begin() + std::ptrdiff_t(floor), o.end(),
                              [](const TdtpShape* s) { return !Selected(s); });
    });
}

void TdtpDocument::Group()
{
    CheckNotWorking();
    // The page background stays the bottom of its page, outside any group.
    if (TdtpShape* first = Shapes(0); IsPageBackground(first) && first->Selected())
        first->SetSelected(false);
    const std::vector<TdtpShape*> sel = SelectedShapes(*this);
    if (sel.empty()) return;
    TdtpGroupShape* group = nullptr;
    {
        TdtpUndoGroup undo(this);
        const int32_t index = sel.front()->Index();
        auto owned = std::make_unique<TdtpGroupShape>();
        group = owned.get();
        ShapeInsert(index, std::move(owned));
        group->Group();
    }
    SetFocusedShape(group);
}

void TdtpDocument::Ungroup()
{
    CheckNotWorking();
    TdtpUndoGroup undo(this);
    for (int32_t i = ShapeCount() - 1; i >= 0; --i) {
        auto* group = dynamic_cast<TdtpGroupShape*>(Shapes(i));
        if (!group || !group->Selected()) continue;
        group->Ungroup();
        ShapeDelete(i);
    }
}

void TdtpDocument::DeleteSelectedShapes()
{
    CheckNotWorking();
    TdtpUpdateGroup update(*this);
    for (int32_t i = ShapeCount() - 1; i >= 0; --i) {
        TdtpShape* s = Shapes(i);
        if (s && s->Selected() && s->AllowDelete()) ShapeDelete(i);
    }
}

} // namespace plakora

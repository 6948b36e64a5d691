/*
 * Walks the undo or redo list back from its end, collects the refs named by one step's commands,
 * then looks for the pages that hold them.
 */
#include "dtpUndoStepPage.h"

#include "engine/model/dtpCommand.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"

#include <vector>

namespace plakora {

namespace {

bool Holds(const TdtpShape& Shape, int32_t Ref)
{
    // A page is itself a shape here, so a command that names the page matches without any
    // descendant.
    if (Shape.SessionRef() == Ref) return true;
    bool found = false;
    Shape.ForEachDescendant([&](const TdtpShape& s) { found = found || s.SessionRef() == Ref; });
    return found;
}

} // namespace

int32_t UndoStepPageIndex(const TdtpDocument& Doc, bool Redo)
{
    const int32_t count = Redo ? Doc.RedoCount() : Doc.UndoCount();
    // A step runs from the last command down to the first that does not include the one
    // before it.
    std::vector<int32_t> refs;
    for (int32_t i = count - 1; i >= 0; --i) {
        const TdtpCommand* c = Redo ? Doc.RedoItem(i) : Doc.UndoItem(i);
        if (!c) break;
        if (c->Command() != cmdPageInsert && c->Command() != cmdPageDelete && c->Ref() != 0)
            refs.push_back(c->Ref());
        // Tested after the ref is taken: the command that ends the walk still belongs to the step.
        if (!c->IncludePrev()) break;
    }
    int32_t first = -1;
    for (const int32_t ref : refs)
        for (int32_t p = 0; p < Doc.PageCount(); ++p) {
            const TdtpPage* page = Doc.Pages(p);
            if (!page || !Holds(*page, ref)) continue;
            // The current page wins even when a lower page matched earlier.
            if (p == Doc.CurrentPageIndex()) return p;
            if (first < 0 || p < first) first = p;
        }
    return first;
}

} // namespace plakora

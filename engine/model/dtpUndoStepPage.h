// Which page an undo or redo step changes. The commands of a step name the shapes (or the
// page) they act on by SessionRef; the page that holds one of them is a page the step changes.
// The main window shows that page before the step runs, so that no undo or redo changes a
// page the user cannot see. A plain query: it changes neither the document nor its steps.
#pragma once

#include <cstdint>

namespace plakora {

class TdtpDocument;

// The index of the page the next undo step (Redo: the next redo step) changes: the current
// page when the step changes it, else the first of the pages it changes; -1 when there is no
// step or it names no shape of any page (a page's own insertion or deletion counts as none).
int32_t UndoStepPageIndex(const TdtpDocument& Doc, bool Redo);

} // namespace plakora

// The wheel over a page that scrolls: the page scrolls, also where the pointer passes over one
// of its spin boxes or combo boxes; such a control takes the wheel only once it has the focus
// (clicked or tabbed to), so scrolling never changes a value by the way.
#pragma once

class QScrollArea;

namespace plakora {

// Guards every spin box and combo box inside the page of Scroll (call again after controls
// were added; a control is guarded once).
void GuardPageWheel(QScrollArea* Scroll);

} // namespace plakora

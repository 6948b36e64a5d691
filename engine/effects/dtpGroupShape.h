// The group: an effect shape whose children are other shapes. Grouping moves the selected
// shapes of the current page into it; ungrouping puts them back on the page where they are
// shown. Children follow the group's resize by their anchors, and the group's curbs cover
// what the children paint outside their boxes.
#pragma once

#include "engine/effects/dtpEffectShape.h"

namespace plakora {

class TdtpGroupShape : public TdtpEffectShape
{
    DTP_SHAPE_CLASS(TdtpGroupShape)

public:
    // Called right after the empty group was inserted into the current page: the selected
    // shapes of that page move into the group in their z-order, the group fits around them
    // and is selected.
    void Group();
    // Moves every child onto the current page above the group, keeping its page position
    // and adding the group's angle to its own; the children end selected. The empty group
    // stays where it is (the document deletes it).
    void Ungroup();
};

} // namespace plakora

// What a reader meets when it parses what a document writes (in the compact layout): the
// deepest nesting of elements that have content, which TXmlLimits::MaxDepth bounds (the root
// is level 1), and the nodes and attributes the parse makes at most, which the node cap
// bounds. A writer checks these against the limits of the reader that will read its output,
// so that what it writes reads back.
#pragma once

#include "XmlDocument.h"

#include <cstddef>

namespace plakora {

struct TXmlExtent
{
    int Depth = 0;
    size_t Nodes = 0;
};

TXmlExtent XmlExtent(const TXmlDocument& Doc);
// The node cap of a parse of Bytes bytes under Limits (a fixed MaxNodes, or one node for every
// TXmlLimits::BytesPerNode bytes and TXmlLimits::MinNodes more).
size_t XmlNodeCap(size_t Bytes, const TXmlLimits& Limits);

} // namespace plakora

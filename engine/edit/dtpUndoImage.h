// The record an undo step keeps of a shape or page it must bring back: where it stood, its
// SessionRef, its XML, the SessionRefs of the shapes inside it (so that later steps that name
// any of them find them again) and, beside the record, the pictures it holds. A picture is
// kept as its bytes, not as base64 text inside the XML: the archive entries the shape uses
// and the buffers of its embedded resources leave the XML, which names them by number.
#pragma once

#include "engine/storage/dtpBinaryImage.h"

#include <QByteArray>

#include <cstdint>
#include <vector>

namespace plakora {

class TdtpShape;

// What a note stores: the record, and the pictures it names.
struct TUndoNote
{
    QByteArray Stream;
    std::vector<QByteArray> Pictures;
};

struct TUndoImage
{
    int32_t Index = 0;
    int32_t Ref = 0;
    // The shape's binary image with its pictures back in place, ready for the shape to read.
    TBinaryImage Image;
    std::vector<int32_t> InnerRefs; // in the order TdtpShape::ForEachDescendant walks them
};

TUndoNote WriteUndoImage(const TdtpShape& Shape, int32_t Index);
// Reads what WriteUndoImage wrote; raises on a record cut short or a picture it lacks.
TUndoImage ReadUndoImage(const QByteArray& Stream, const std::vector<QByteArray>& Pictures);
// Gives Shape and the shapes inside it the SessionRefs the record holds (as many as match).
void RestoreSessionRefs(TdtpShape& Shape, const TUndoImage& Image);

} // namespace plakora

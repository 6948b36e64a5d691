// The record an undo step keeps of a shape or page it must bring back: where it stood, its
// SessionRef, its binary image (with the archive entries it uses) and the SessionRefs of the
// shapes inside it, so that later steps that name any of them find them again.
#pragma once

#include <QByteArray>

#include <cstdint>
#include <vector>

namespace plakora {

class TdtpShape;

struct TUndoImage
{
    int32_t Index = 0;
    int32_t Ref = 0;
    QByteArray Image;
    std::vector<int32_t> InnerRefs; // in the order TdtpShape::ForEachDescendant walks them
};

QByteArray WriteUndoImage(const TdtpShape& Shape, int32_t Index);
// Reads what WriteUndoImage wrote; raises on a record cut short.
TUndoImage ReadUndoImage(const QByteArray& Stream);
// Gives Shape and the shapes inside it the SessionRefs the record holds (as many as match).
void RestoreSessionRefs(TdtpShape& Shape, const TUndoImage& Image);

} // namespace plakora

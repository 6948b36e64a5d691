#include "engine/edit/dtpUndoImage.h"

#include "engine/model/dtpShape.h"
#include "engine/storage/dtpStreamBlocks.h"

namespace plakora {

QByteArray WriteUndoImage(const TdtpShape& Shape, int32_t Index)
{
    QByteArray payload;
    WriteInt32(payload, Index);
    WriteInt32(payload, Shape.SessionRef());
    WriteLenPrefixedStream(payload, Shape.AsBinaryString().toBase64());
    std::vector<int32_t> refs;
    Shape.ForEachDescendant([&](TdtpShape& d) { refs.push_back(d.SessionRef()); });
    WriteInt32(payload, int32_t(refs.size()));
    for (int32_t r : refs)
        WriteInt32(payload, r);
    return payload;
}

TUndoImage ReadUndoImage(const QByteArray& Stream)
{
    TBlockReader r(Stream);
    TUndoImage u;
    u.Index = r.ReadInt32();
    u.Ref = r.ReadInt32();
    u.Image = QByteArray::fromBase64(r.ReadLenPrefixedStream());
    if (r.Remaining() >= 4) {
        const int64_t count = r.ReadInt32();
        if (count >= 0 && count * 4 <= r.Remaining()) {
            u.InnerRefs.resize(static_cast<size_t>(count));
            for (int32_t& v : u.InnerRefs)
                v = r.ReadInt32();
        }
    }
    return u;
}

void RestoreSessionRefs(TdtpShape& Shape, const TUndoImage& Image)
{
    Shape.SetSessionRef(Image.Ref);
    size_t next = 0;
    Shape.ForEachDescendant([&](TdtpShape& d) {
        if (next < Image.InnerRefs.size()) d.SetSessionRef(Image.InnerRefs[next++]);
    });
}

} // namespace plakora

/*
 * Packs a shape into a byte record with a separate list of raw pictures, and unpacks that pair
 * again. Writing saves the shape as XML, moves decodable embedded buffers into the picture list,
 * adds the archive entries the shape uses and ends with the SessionRefs of its descendants.
 * Reading takes the fields in the order they were written and puts the buffers back into the XML.
 * The SessionRefs are applied in a later step, once the shape has been rebuilt from the image. A
 * picture's number is its position in the list, so record and list must stay together.
 */
#include "engine/edit/dtpUndoImage.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpError.h"
#include "engine/model/dtpShape.h"
#include "engine/storage/dtpReadFailure.h"
#include "engine/storage/dtpStreamBlocks.h"
#include "engine/storage/sdStorage.h"

#include <string_view>

namespace plakora {

namespace {

// The child of an embedded resource's "Data" element that names the picture holding its
// buffer.
constexpr std::string_view kPictureElement = "UndoPicture";

// An element that fails this test is not skipped altogether: ForEachEmbeddedData still searches
// the elements below it.
bool IsEmbeddedResource(const TXmlNode* Node)
{
    return Node->NodeByName("ArchiveName") && Node->NodeByName("Storage") &&
           Node->ReadString("Storage") == QLatin1String("Embedded");
}

// Walks the resource elements below Node (the resource XML of every shape, effect and mask
// inside it) and calls Visit with each one's "Data" element.
template <class F> void ForEachEmbeddedData(TXmlNode* Node, F&& Visit, int Depth = 0)
{
    // The limit bounds the recursion on deeply nested XML. Writing and reading share this walk, so
    // a buffer below the limit stays inline in both directions.
    if (Depth > 512) return;
    for (TXmlNode* child : Node->Elements()) {
        // The visitor may add and delete children of Data, because the list iterated here is
        // Node's own and the descent into child starts afterwards.
        if (IsEmbeddedResource(child))
            if (TXmlNode* data = child->NodeByName("Data")) Visit(data);
        ForEachEmbeddedData(child, Visit, Depth + 1);
    }
}

// Takes the buffers of the embedded resources out of the XML into Pictures.
void LiftEmbeddedBuffers(TXmlNode* Root, std::vector<QByteArray>& Pictures)
{
    ForEachEmbeddedData(Root, [&](TXmlNode* data) {
        TXmlNode* buffer = data->NodeByName("Buffer");
        const QString filter = data->ReadString("Filter");
        // A buffer with a filter other than Base64 stays in the XML as it is, and so does one
        // whose text does not decode.
        if (!buffer || (!filter.isEmpty() && filter != QLatin1String("Base64"))) return;
        std::optional<QByteArray> bytes = buffer->ValueAsBinary();
        if (!bytes) return;
        data->NodeDelete(buffer);
        // The number is the list's size before the push, so the first picture is number 0.
        data->WriteInteger(kPictureElement, int64_t(Pictures.size()));
        Pictures.push_back(std::move(*bytes));
    });
}

// The result refers into Pictures and stays valid while that list is unchanged.
const QByteArray& PictureAt(const std::vector<QByteArray>& Pictures, int64_t Index)
{
    if (Index < 0 || Index >= int64_t(Pictures.size()))
        throw EDtpError(DamagedDataText("binary", QStringLiteral("a picture is missing")));
    return Pictures[size_t(Index)];
}

void PutBuffersBack(TXmlNode* Root, const std::vector<QByteArray>& Pictures)
{
    ForEachEmbeddedData(Root, [&](TXmlNode* data) {
        TXmlNode* ref = data->NodeByName(kPictureElement);
        if (!ref) return;
        // The default of -1 makes an unreadable number fail in PictureAt instead of picking a
        // picture.
        const QByteArray& bytes = PictureAt(Pictures, ref->ValueAsInt64Def(-1));
        data->NodeDelete(ref);
        data->WriteBinary("Buffer", bytes);
    });
}

} // namespace

TUndoNote WriteUndoImage(const TdtpShape& Shape, int32_t Index)
{
    TUndoNote note;
    auto doc = CreateXmlDocument("shape");
    Shape.SaveToXml(doc->Root());
    LiftEmbeddedBuffers(doc->Root(), note.Pictures);
    // The archive entries the shape's resources use travel as pictures too.
    QStringList names;
    Shape.AddArchiveResourceNames(names);
    auto* archive = Shape.Document() ? Shape.Document()->Archive() : nullptr;
    std::vector<std::pair<QString, int32_t>> entries;
    if (archive)
        for (const QString& n : names)
            if (archive->StreamExists(n)) {
                // Numbering continues after the lifted buffers: with two of those, the first entry
                // gets picture 2. Names the archive lacks are left out.
                entries.emplace_back(n, int32_t(note.Pictures.size()));
                note.Pictures.push_back(archive->StreamRead(n));
            }

    QByteArray& out = note.Stream;
    // ReadUndoImage has to read these fields in this same order, as the record carries no tags.
    WriteInt32(out, Index);
    WriteInt32(out, Shape.SessionRef());
    WriteLenPrefixedStream(out, doc->SaveToBytes());
    WriteInt32(out, int32_t(entries.size()));
    for (const auto& [name, picture] : entries) {
        WriteLenPrefixedString(out, name);
        WriteInt32(out, picture);
    }
    std::vector<int32_t> refs;
    Shape.ForEachDescendant([&](TdtpShape& d) { refs.push_back(d.SessionRef()); });
    WriteInt32(out, int32_t(refs.size()));
    for (int32_t r : refs)
        WriteInt32(out, r);
    return note;
}

TUndoImage ReadUndoImage(const QByteArray& Stream, const std::vector<QByteArray>& Pictures)
{
    TBlockReader r(Stream);
    TUndoImage u;
    u.Index = r.ReadInt32();
    u.Ref = r.ReadInt32();
    const QByteArray xml = r.ReadLenPrefixedStream();
    u.Image.Xml = CreateXmlDocument("shape");
    try {
        u.Image.Xml->LoadFromBytes(xml);
    } catch (const EXmlError& e) {
        throw EDtpError(DamagedDataText("binary", ReadFailureText(e)));
    }
    if (!u.Image.Xml->Root())
        throw EDtpError(DamagedDataText("binary", QStringLiteral("no shape element")));
    PutBuffersBack(u.Image.Xml->Root(), Pictures);
    // Held in 64 bits so the product below cannot overflow: 600000000 * 8 does not fit in 32.
    const int64_t entries = r.ReadInt32();
    // Every entry needs at least its name's length and its picture's number.
    if (entries < 0 || entries * 8 > r.Remaining())
        throw EDtpError(DamagedDataText("binary", QStringLiteral("bad entry count")));
    for (int64_t i = 0; i < entries; ++i) {
        // The name is read in a statement of its own, since C++ does not fix the order in which
        // the arguments of one call are evaluated.
        QString name = r.ReadLenPrefixedString();
        u.Image.Entries.emplace_back(std::move(name), PictureAt(Pictures, r.ReadInt32()));
    }
    const int64_t count = r.ReadInt32();
    // An impossible count leaves InnerRefs empty and does not raise, so the shape itself can still
    // be restored.
    if (count >= 0 && count * 4 <= r.Remaining()) {
        u.InnerRefs.resize(static_cast<size_t>(count));
        for (int32_t& v : u.InnerRefs)
            v = r.ReadInt32();
    }
    return u;
}

void RestoreSessionRefs(TdtpShape& Shape, const TUndoImage& Image)
{
    Shape.SetSessionRef(Image.Ref);
    size_t next = 0;
    // Numbers are matched by walk order alone. Surplus shapes keep the SessionRef they have, and
    // surplus numbers are ignored.
    Shape.ForEachDescendant([&](TdtpShape& d) {
        if (next < Image.InnerRefs.size()) d.SetSessionRef(Image.InnerRefs[next++]);
    });
}

} // namespace plakora

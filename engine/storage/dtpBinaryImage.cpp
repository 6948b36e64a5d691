/*
 * Packs archive entries and an XML document into one byte block and unpacks it again. The block is
 * an entry count, then a name and a data stream per entry, then the XML stream, and the reader
 * takes them in that same order. Reading fills a TBinaryImage without touching an archive; the
 * import is a separate, later step.
 */
#include "engine/storage/dtpBinaryImage.h"

#include "engine/model/dtpError.h"
#include "engine/resources/dtpResource.h"
#include "engine/storage/dtpReadFailure.h"
#include "engine/storage/dtpStreamBlocks.h"
#include "engine/storage/sdStorage.h"

namespace plakora {

QByteArray WriteBinaryImage(const QStringList& Names, const TsdStorage* Archive,
                            const TXmlDocument& Xml)
{
    QByteArray out;
    const int32_t n = Archive ? int32_t(Names.size()) : 0;
    WriteInt32(out, n);
    for (int32_t i = 0; i < n; ++i) {
        WriteLenPrefixedString(out, Names[i]);
        auto* archive = const_cast<TsdStorage*>(Archive);
        // A name the archive does not hold is written with empty data, so the count at the front
        // still matches the entries.
        WriteLenPrefixedStream(out, archive->StreamExists(Names[i]) ? archive->StreamRead(Names[i])
                                                                    : QByteArray());
    }
    WriteLenPrefixedStream(out, Xml.SaveToBytes());
    return out;
}

TBinaryImage ReadBinaryImage(const QByteArray& Value, const char* RootName)
{
    TBinaryImage image;
    TBlockReader r(Value);
    const int32_t n = r.ReadInt32();
    // Every entry needs at least its two lengths: a count beyond that is damage.
    if (n < 0 || int64_t(n) * 8 > r.Remaining())
        throw EDtpError(DamagedDataText("binary", QStringLiteral("bad entry count")));
    // The count was checked first, so a damaged one cannot ask for a huge reservation: 10 entries
    // need at least 80 bytes left.
    image.Entries.reserve(size_t(n));
    for (int32_t i = 0; i < n; ++i) {
        QString name = r.ReadLenPrefixedString();
        QByteArray data = r.ReadLenPrefixedStream();
        image.Entries.emplace_back(std::move(name), std::move(data));
    }
    const QByteArray xml = r.ReadLenPrefixedStream();
    image.Xml = CreateXmlDocument(RootName);
    try {
        image.Xml->LoadFromBytes(xml);
    } catch (const EXmlError& e) {
        throw EDtpError(DamagedDataText("binary", ReadFailureText(e)));
    }
    if (!image.Xml->Root())
        throw EDtpError(DamagedDataText("binary", QStringLiteral("no %1 element").arg(RootName)));
    return image;
}

void ImportBinaryImageEntries(TBinaryImage& Image, TsdStorage* Archive)
{
    // Without an archive the image stays as it was read.
    if (Archive) ImportArchiveEntries(Image.Xml->Root(), Image.Entries, *Archive);
}

} // namespace plakora

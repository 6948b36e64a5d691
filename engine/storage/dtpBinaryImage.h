// The binary image that lets a shape or an effect travel without its document: the archive
// entries of its resources, then its XML. Both directions check everything before anything
// changes, and entries arrive in an archive under fresh names.
#pragma once

#include "XmlDocument.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

namespace plakora {

class TsdStorage;

// Packs the named entries of Archive (none without an archive) and the XML document.
QByteArray WriteBinaryImage(const QStringList& Names, const TsdStorage* Archive,
                            const TXmlDocument& Xml);

struct TBinaryImage
{
    std::vector<std::pair<QString, QByteArray>> Entries;
    std::unique_ptr<TXmlDocument> Xml; // holds a root element
};

// Unpacks and checks an image; raises EDtpError("Corrupt binary data: ...") on bad input.
TBinaryImage ReadBinaryImage(const QByteArray& Value, const char* RootName);

// Writes the image's entries into Archive under fresh names and points the XML's resources
// at them.
void ImportBinaryImageEntries(TBinaryImage& Image, TsdStorage* Archive);

} // namespace plakora

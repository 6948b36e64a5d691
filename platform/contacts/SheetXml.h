// Helpers of the spreadsheet readers over our XML layer: names without their namespace
// prefix, parsing an unpacked part with the contact limits.
#pragma once

#include "platform/xml/XmlDocument.h"

#include <QByteArray>
#include <QString>

#include <string_view>

namespace plakora {

// "x:row" -> "row".
std::string_view LocalName(std::string_view Name);
bool IsElement(const TXmlNode* Node, std::string_view Local);
// The first child element with that local name, or nullptr.
TXmlNode* ChildByLocal(const TXmlNode* Node, std::string_view Local);
// The attribute with that local name ("table:number-rows-repeated" by "number-rows-repeated").
const TXmlAttribute* AttrByLocal(const TXmlNode* Node, std::string_view Local);
QString AttrText(const TXmlNode* Node, std::string_view Local);
// Parses a part; raises EContactFile naming the part when it is no well-formed XML, with
// where it breaks or which limit it goes beyond.
void LoadSheetXml(TXmlDocument& Doc, const QByteArray& Bytes, const QString& Part);
// "The part ... of the file is damaged." for a part that cannot be unpacked or parsed.
QString SheetPartDamagedText(const QString& Part);

} // namespace plakora

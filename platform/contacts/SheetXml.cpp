// The spreadsheet readers' XML helpers.
#include "SheetXml.h"

#include "ContactSheet.h"

namespace plakora {

std::string_view LocalName(std::string_view Name)
{
    const size_t colon = Name.rfind(':');
    return colon == std::string_view::npos ? Name : Name.substr(colon + 1);
}

bool IsElement(const TXmlNode* Node, std::string_view Local)
{
    return Node && Node->IsElement() && LocalName(Node->NameUtf8()) == Local;
}

TXmlNode* ChildByLocal(const TXmlNode* Node, std::string_view Local)
{
    if (!Node) return nullptr;
    for (TXmlNode* c : Node->Elements())
        if (LocalName(c->NameUtf8()) == Local) return c;
    return nullptr;
}

const TXmlAttribute* AttrByLocal(const TXmlNode* Node, std::string_view Local)
{
    for (const TXmlAttribute* a = Node->FirstAttribute(); a; a = a->Next())
        if (LocalName(a->NameUtf8()) == Local) return a;
    return nullptr;
}

QString AttrText(const TXmlNode* Node, std::string_view Local)
{
    const TXmlAttribute* a = AttrByLocal(Node, Local);
    return a ? a->Value() : QString();
}

void LoadSheetXml(TXmlDocument& Doc, const QByteArray& Bytes, const QString& Part)
{
    QString error;
    if (!Doc.TryLoadFromBytes(std::string_view(Bytes.constData(), size_t(Bytes.size())), &error))
        throw EContactFile(
            QStringLiteral("The part \"%1\" of the file is damaged: %2").arg(Part, error));
}

} // namespace plakora

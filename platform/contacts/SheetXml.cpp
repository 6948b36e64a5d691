// The spreadsheet readers' XML helpers.
#include "SheetXml.h"

#include "ContactSheet.h"

#include "platform/core/NamedText.h"

#include <new>

namespace plakora {

// Cuts after the last colon, and a name without one comes back whole. The result is a view into
// Name's own characters, so it must not outlive them.
std::string_view LocalName(std::string_view Name)
{
    const size_t colon = Name.rfind(':');
    return colon == std::string_view::npos ? Name : Name.substr(colon + 1);
}

// A null Node gives false, so a lookup's result can be passed straight in. Prefixes are ignored:
// "a:row" and "b:row" both match "row", while "Row" does not.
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

// Node must not be null here, unlike in ChildByLocal.
const TXmlAttribute* AttrByLocal(const TXmlNode* Node, std::string_view Local)
{
    for (const TXmlAttribute* a = Node->FirstAttribute(); a; a = a->Next())
        if (LocalName(a->NameUtf8()) == Local) return a;
    return nullptr;
}

// A missing attribute and an empty one both give an empty string; AttrByLocal tells them apart.
QString AttrText(const TXmlNode* Node, std::string_view Local)
{
    const TXmlAttribute* a = AttrByLocal(Node, Local);
    return a ? a->Value() : QString();
}

QString SheetPartDamagedText(const QString& Part)
{
    return NamedText(QStringLiteral("strSheetPartDamaged"),
                     QStringLiteral("The part \"%s\" of the file is damaged."), {Part});
}

namespace {

// The XML layer's own message is technical English: the user is told the kind of fault.
QString SheetXmlFaultText(const EXmlError& E, const QString& Part)
{
    switch (E.Fault()) {
    // Only these two kinds put the line and column into the message.
    case xfSyntax:
    case xfCharacter:
        return NamedText(QStringLiteral("strSheetPartDamagedAt"),
                         QStringLiteral("The part \"%s\" of the file is damaged at line %s, "
                                        "column %s."),
                         {Part, QString::number(E.Line()), QString::number(E.Column())});
    case xfEncoding:
        return NamedText(QStringLiteral("strSheetPartEncoding"),
                         QStringLiteral("The part \"%s\" of the file is written in an encoding "
                                        "the program does not read."),
                         {Part});
    case xfTooLarge:
    case xfTooManyNodes:
    case xfTooDeep:
        return NamedText(QStringLiteral("strSheetPartTooComplex"),
                         QStringLiteral("The part \"%s\" of the file holds more than the "
                                        "program reads."),
                         {Part});
    // Leaves the switch for the general text below, as does any kind without a case.
    case xfOther:
        break;
    }
    return SheetPartDamagedText(Part);
}

} // namespace

void LoadSheetXml(TXmlDocument& Doc, const QByteArray& Bytes, const QString& Part)
{
    try {
        // The length is passed explicitly, so a zero byte in the part does not cut the text short.
        Doc.LoadFromBytes(std::string_view(Bytes.constData(), size_t(Bytes.size())));
    } catch (const EXmlError& e) {
        throw EContactFile(SheetXmlFaultText(e, Part));
    } catch (const std::bad_alloc&) {
        // The partly built document is dropped before the message text is put together.
        Doc.Clear();
        // Running out of memory is reported like an exceeded limit; "out of memory" itself is not
        // shown, since SheetXmlFaultText reads only the kind and position.
        throw EContactFile(SheetXmlFaultText(EXmlError(xfTooLarge, "out of memory"), Part));
    }
}

} // namespace plakora

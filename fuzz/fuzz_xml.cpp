// Parses arbitrary bytes as XML. Input that parses must write, read back and write again to
// the same bytes, in both layouts; typed readers must not fail on any value.
#include "platform/xml/XmlDocument.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace plakora;

namespace {

void Check(bool condition)
{
    if (!condition) std::abort();
}

void TouchValues(const TXmlNode* node)
{
    int budget = 64;
    for (TXmlNode* child : node->Elements()) {
        if (--budget < 0) break;
        std::string name(child->NameUtf8());
        (void)node->ReadBool(name, false);
        (void)node->ReadInteger(name, 0);
        (void)node->ReadColor(name, 0);
        (void)node->ReadFloat(name, 0);
        (void)node->ReadString(name);
        (void)child->ValueAsBinary();
        for (TXmlAttribute* a = child->FirstAttribute(); a; a = a->Next())
            (void)child->AttributeAsFloatDef(a->NameUtf8(), 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    TXmlDocument doc;
    try {
        doc.LoadFromBytes(input);
    } catch (const EXmlError&) {
        return 0;
    }
    Check(doc.Root() != nullptr);
    TouchValues(doc.Root());

    for (TXmlFormat format : {xfCompact, xfReadable}) {
        doc.SetXmlFormat(format);
        const std::string first = doc.WriteToUtf8();
        TXmlDocument again;
        again.SetXmlFormat(format);
        // A written document is always readable, and writes the same bytes again.
        try {
            again.LoadFromBytes(first);
        } catch (const EXmlError&) {
            std::abort();
        }
        Check(again.WriteToUtf8() == first);
    }
    return 0;
}

// The writer: an iterative walk over the tree (parent links instead of recursion), escaping
// text and attribute values so that the reader gives back exactly the same characters.
#include "XmlExtent.h"
#include "XmlStore.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

namespace plakora {

namespace {

// For each byte: 0 when it is written as it is, else the index of its replacement.
enum : unsigned char
{
    kKeep = 0,
    kEscape = 1
};

constexpr std::array<unsigned char, 256> MakeEscapes(bool attribute)
{
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 0x20; ++c)
        t[size_t(c)] = kEscape;
    t['\n'] = attribute ? kEscape : kKeep;
    t['\r'] = attribute ? kEscape : kKeep;
    t['\t'] = attribute ? kEscape : kKeep;
    t['&'] = t['<'] = t['>'] = kEscape;
    if (attribute) t['"'] = kEscape;
    return t;
}

constexpr std::array<unsigned char, 256> kTextEscapes = MakeEscapes(false);
constexpr std::array<unsigned char, 256> kAttributeEscapes = MakeEscapes(true);

void AppendEscaped(std::string& out, std::string_view s, const std::array<unsigned char, 256>& t)
{
    const char* p = s.data();
    const char* end = p + s.size();
    while (p < end) {
        const char* run = p;
        while (p < end && t[static_cast<unsigned char>(*p)] == kKeep)
            ++p;
        out.append(run, size_t(p - run));
        if (p == end) break;
        char c = *p++;
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default: {
            // Control characters as decimal references, so that they survive unchanged.
            char buf[8];
            int n = std::snprintf(buf, sizeof buf, "&#%d;", int(static_cast<unsigned char>(c)));
            out.append(buf, size_t(n));
            break;
        }
        }
    }
}

bool IsBlankText(std::string_view s)
{
    for (char c : s)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
    return true;
}

} // namespace

class TXmlWriter
{
public:
    // What a parse of the nodes below Top meets (see XmlExtent.h).
    static TXmlExtent Extent(const TXmlNode& Top);

    TXmlWriter(TXmlFormat format, std::string& out) : FReadable(format == xfReadable), FOut(out) {}

    void Write(const TXmlNode& top);

private:
    // Whether the element has content that produces output.
    static bool HasContent(const TXmlNode& e)
    {
        for (const TXmlNode* c = e.FFirstChild; c; c = c->FNext)
            if (c->FElementType != xeText || c->FTextLen > 0) return true;
        return false;
    }
    // Readable layout applies to an element holding markup children and only blank text.
    static bool IsLayoutElement(const TXmlNode& e)
    {
        bool markup = false;
        for (const TXmlNode* c = e.FFirstChild; c; c = c->FNext) {
            if (c->FElementType == xeText) {
                if (!IsBlankText({c->FText, c->FTextLen})) return false;
            } else {
                markup = true;
            }
        }
        return markup;
    }
    void Attributes(const TXmlNode& n)
    {
        for (const TXmlAttribute* a = n.FFirstAttribute; a; a = a->FNext) {
            FOut += ' ';
            FOut.append(a->FName, a->FNameLen);
            FOut += "=\"";
            AppendEscaped(FOut, a->ValueUtf8(), kAttributeEscapes);
            FOut += '"';
        }
    }
    void Indent(int depth)
    {
        FOut += '\n';
        FOut.append(size_t(depth) * 2, ' ');
    }
    // Opens a node; true when it is an element whose children come next.
    bool Open(const TXmlNode& n);
    void Close(const TXmlNode& e) // end tag of an element with content
    {
        FOut += "</";
        FOut.append(e.FText, e.FTextLen);
        FOut += '>';
    }

    bool FReadable;
    int FVerbatimDepth = -1; // depth of the outermost element written as it is, or -1
    std::string& FOut;
};

bool TXmlWriter::Open(const TXmlNode& n)
{
    switch (n.FElementType) {
    case xeElement:
        FOut += '<';
        FOut.append(n.FText, n.FTextLen);
        Attributes(n);
        if (!HasContent(n)) {
            // An empty name cannot close itself: "</>" is an end tag.
            if (n.FTextLen == 0)
                FOut += "></>";
            else
                FOut += "/>";
            return false;
        }
        FOut += '>';
        return true;
    case xeText:
        AppendEscaped(FOut, {n.FText, n.FTextLen}, kTextEscapes);
        return false;
    case xeComment:
        FOut += "<!--";
        FOut.append(n.FText, n.FTextLen);
        FOut += "-->";
        return false;
    case xeDeclaration:
        FOut += "<?xml";
        Attributes(n);
        FOut += "?>";
        return false;
    case xeInstruction:
        FOut += "<?";
        FOut.append(n.FText, n.FTextLen);
        FOut += "?>";
        return false;
    case xeDocument:
        return false;
    }
    return false;
}

void TXmlWriter::Write(const TXmlNode& top)
{
    if (top.FElementType == xeDocument) {
        for (const TXmlNode* c = top.FFirstChild; c; c = c->FNext)
            Write(*c);
        return;
    }
    // Readable layout: for each open element whether its children go on their own lines.
    // Inside an element with real text (or below one) everything is written as it is.
    std::vector<bool> layout;
    int depth = 0;
    const TXmlNode* n = &top;
    for (;;) {
        bool skip = false;
        if (!layout.empty() && layout.back()) {
            if (n->FElementType == xeText)
                skip = true; // blank text between laid-out children
            else
                Indent(depth);
        }
        if (!skip && Open(*n)) {
            bool lay = FReadable && FVerbatimDepth < 0 && IsLayoutElement(*n);
            if (FReadable && FVerbatimDepth < 0 && !lay) FVerbatimDepth = depth;
            layout.push_back(lay);
            ++depth;
            n = n->FFirstChild;
            continue;
        }
        // Climb until a node with a next sibling, closing elements on the way.
        while (n != &top && !n->FNext) {
            n = n->FParent;
            --depth;
            if (layout.back()) Indent(depth);
            layout.pop_back();
            if (FVerbatimDepth == depth) FVerbatimDepth = -1;
            Close(*n);
        }
        if (n == &top) break;
        n = n->FNext;
    }
}

TXmlExtent TXmlWriter::Extent(const TXmlNode& Top)
{
    TXmlExtent e;
    // Walked without recursion, as the writer walks: the tree may be as deep as its builder
    // made it. An element has content when the writer gives it an end tag.
    const TXmlNode* n = Top.FFirstChild;
    int level = 1;
    while (n) {
        if (n->FElementType != xeText || n->FTextLen > 0) ++e.Nodes;
        for (const TXmlAttribute* a = n->FFirstAttribute; a; a = a->FNext)
            ++e.Nodes;
        if (n->FElementType == xeElement && HasContent(*n)) {
            e.Depth = std::max(e.Depth, level);
            n = n->FFirstChild;
            ++level;
            continue;
        }
        while (n != &Top && !n->FNext) {
            n = n->FParent;
            --level;
        }
        n = n == &Top ? nullptr : n->FNext;
    }
    return e;
}

TXmlExtent XmlExtent(const TXmlDocument& Doc)
{
    return TXmlWriter::Extent(*Doc.DocumentNode());
}

size_t XmlNodeCap(size_t Bytes, const TXmlLimits& Limits)
{
    return Limits.MaxNodes ? Limits.MaxNodes
                           : Bytes / TXmlLimits::BytesPerNode + TXmlLimits::MinNodes;
}

void WriteXmlNode(const TXmlNode& node, TXmlFormat format, std::string& out)
{
    TXmlWriter writer(format, out);
    writer.Write(node);
}

} // namespace plakora

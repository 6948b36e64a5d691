// The parser: one pass over a private copy of the input (or over an input block the document
// owns), iterative (a pointer to the open element instead of recursion), names and texts kept
// in place in that copy. Entities are decoded in place, which is safe because a decoded
// character is never longer than its reference. A streamed parse hands the root's children of
// one name over as each is read whole and drops them, giving their input back.
#include "XmlStore.h"

#include <array>
#include <cstring>

namespace plakora {

namespace {

// These are bit flags, since one byte can belong to both classes. Blanks carry both, so a name
// scan ends at white space as well as at markup.
enum : unsigned char
{
    kBlank = 1,
    kNameStop = 2
};

constexpr std::array<unsigned char, 256> MakeCharClasses()
{
    // Bytes not listed below keep class 0. That includes all bytes from 0x80 up, so UTF-8 letters
    // pass through name scans untouched. NUL is a name stop because the sentinel at FEnd relies on
    // it to end a scan.
    std::array<unsigned char, 256> t{};
    for (unsigned char c : {' ', '\t', '\r', '\n'})
        t[c] = kBlank | kNameStop;
    for (unsigned char c : {'<', '>', '/', '=', '"', '\'', '&', '\0'})
        t[c] |= kNameStop;
    return t;
}

constexpr std::array<unsigned char, 256> kCharClasses = MakeCharClasses();

inline bool IsBlank(char c)
{
    // The cast is needed because char may be signed: a byte such as 0xC3 would otherwise give a
    // negative index.
    return kCharClasses[static_cast<unsigned char>(c)] & kBlank;
}
inline bool IsNameStop(char c)
{
    return kCharClasses[static_cast<unsigned char>(c)] & kNameStop;
}

// Returns the first occurrence of seq that lies wholly before end, or nullptr. After a false start
// the search resumes one byte further on, not len bytes, so overlapping candidates are found:
// "-->" in "a--->" fails at index 1 and matches at index 2.
const char* FindSeq(const char* from, const char* end, const char* seq, size_t len)
{
    while (from + len <= end) {
        const char* p = static_cast<const char*>(std::memchr(from, seq[0], size_t(end - from)));
        if (!p || p + len > end) return nullptr;
        if (std::memcmp(p, seq, len) == 0) return p;
        from = p + 1;
    }
    return nullptr;
}

// Writes 1 to 4 bytes at w and returns the position after them; U+20AC becomes E2 82 AC. There is
// no range check here: DecodeEntities has already refused surrogates and values above 0x10FFFF.
char* EncodeUtf8(char* w, uint32_t cp)
{
    if (cp < 0x80) {
        *w++ = char(cp);
    } else if (cp < 0x800) {
        *w++ = char(0xC0 | (cp >> 6));
        *w++ = char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *w++ = char(0xE0 | (cp >> 12));
        *w++ = char(0x80 | ((cp >> 6) & 0x3F));
        *w++ = char(0x80 | (cp & 0x3F));
    } else {
        *w++ = char(0xF0 | (cp >> 18));
        *w++ = char(0x80 | ((cp >> 12) & 0x3F));
        *w++ = char(0x80 | ((cp >> 6) & 0x3F));
        *w++ = char(0x80 | (cp & 0x3F));
    }
    return w;
}

// Folds only ASCII letters, and only in s, so the second argument must be given in lower case.
bool NoCaseIs(std::string_view s, std::string_view lower)
{
    if (s.size() != lower.size()) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != lower[i]) return false;
    }
    return true;
}

} // namespace

// Parse looks at the bytes after each '<' and picks a handler. A handler receives a pointer to the
// start of its construct and returns the position just behind it, or leaves through Fail. The open
// element is `current`: ParseStartTag moves it down and ParseEndTag moves it back up, with depth
// changing in step.
class TXmlReader
{
public:
    // Keeps only a view of the input, which must stay alive until Parse returns: Parse copies from
    // it and Fail counts lines in it.
    TXmlReader(TXmlDocument& doc, std::string_view input)
        : FDoc(doc), FStore(*doc.FStore), FLimits(doc.FLimits), FInput(input)
    {
    }
    // The input is the block Data .. Data + Size of the document's store, NUL after its end.
    TXmlReader(TXmlDocument& doc, char* Data, size_t Size, const TXmlChildStream* Stream)
        : FDoc(doc), FStore(*doc.FStore), FLimits(doc.FLimits), FInput(Data, Size),
          FStream(Stream && Stream->Take ? Stream : nullptr), FInPlace(Data)
    {
    }

    void Parse();

private:
    // Being noreturn, it lets callers go on without a return value or an else branch after a
    // failed check.
    [[noreturn]] void Fail(const std::string& message, const char* at,
                           TXmlFault fault = xfSyntax) const;
    TXmlNode* NewNode(TXmlNode* parent, TXmlElementType type);
    TXmlAttribute* NewAttribute();
    void CheckNoNul(const char* from, const char* to) const;
    char* DecodeEntities(char* from, char* to);
    void AddText(TXmlNode* parent, char* from, char* to);
    char* ParseAttribute(TXmlNode* node, char* p, TXmlAttribute*& tail);
    char* ParseStartTag(char* p, TXmlNode*& current, int& depth);
    char* ParseEndTag(char* p, TXmlNode*& current, int& depth);
    char* ParseInstruction(char* p, TXmlNode* current, bool atStart);
    char* ParseMarkup(char* p, TXmlNode* current, bool& sawDoctype);
    // Whether Node, an element just opened or closed, is a child of the root that the stream
    // takes.
    bool Streamed(const TXmlNode* Node, int depth) const;
    // Hands a streamed child over and drops it; its input ran from FChildStart to End.
    void TakeChild(TXmlNode* Node, const char* End);

    TXmlDocument& FDoc;
    TXmlStore& FStore;
    const TXmlLimits& FLimits;
    std::string_view FInput;
    // Null also when the stream's Take is empty, so a non-null value means that Take can be
    // called.
    const TXmlChildStream* FStream = nullptr;
    char* FInPlace = nullptr;
    const char* FChildStart = nullptr; // where the streamed child being read began
    // Set at the start of Parse; NewNode and NewAttribute compare the store's count with it.
    size_t FMaxNodes = 0;
    char* FBegin = nullptr;
    char* FEnd = nullptr;
};

bool TXmlReader::Streamed(const TXmlNode* Node, int depth) const
{
    // The depth must be the one outside the element: 1 for a child of the root, both before its
    // start tag raises it and after its end tag lowers it. A document may have several top-level
    // elements; the FirstElement test limits streaming to the children of the first.
    return FStream && depth == 1 && Node->FParent &&
           Node->FParent->FParent == FDoc.FDocumentNode &&
           Node->FParent == FDoc.FDocumentNode->FirstElement() && Node->NameUtf8() == FStream->Name;
}

void TXmlReader::TakeChild(TXmlNode* Node, const char* End)
{
    // The order matters: Take needs the whole node, and the node's names and texts point into the
    // input, so the input is given back only after the node is deleted. The reference passed to
    // Take is valid only during that call.
    FStream->Take(*Node);
    Node->FParent->NodeDelete(Node);
    // Nothing left refers to the element's input: names and texts of the nodes just dropped.
    if (FChildStart) FStore.ReleaseInput(FChildStart, End);
    FChildStart = nullptr;
}

void TXmlReader::Fail(const std::string& message, const char* at, TXmlFault fault) const
{
    // Line and column from the original input (the working copy is altered by decoding).
    size_t offset = at && at >= FBegin ? size_t(at - FBegin) : FInput.size();
    if (offset > FInput.size()) offset = FInput.size();
    int line = 1, column = 1;
    for (size_t i = 0; i < offset; ++i) {
        if (FInput[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    throw EXmlError(fault,
                    "XML error at line " + std::to_string(line) + ", column " +
                        std::to_string(column) + ": " + message,
                    int64_t(offset), line, column);
}

TXmlNode* TXmlReader::NewNode(TXmlNode* parent, TXmlElementType type)
{
    if (FStore.Count >= FMaxNodes) Fail("too many nodes", nullptr, xfTooManyNodes);
    return parent->NewChild(type);
}

TXmlAttribute* TXmlReader::NewAttribute()
{
    if (FStore.Count >= FMaxNodes) Fail("too many nodes", nullptr, xfTooManyNodes);
    // Attributes draw on the same counter as nodes, so one cap bounds both together.
    ++FStore.Count;
    return FStore.Attributes.New();
}

// Name scans stop at a NUL by themselves, but texts, values and comments are delimited by searches
// that run past one, so their ranges need this separate check.
void TXmlReader::CheckNoNul(const char* from, const char* to) const
{
    if (const void* z = std::memchr(from, 0, size_t(to - from)))
        Fail("NUL character in the input", static_cast<const char*>(z), xfCharacter);
}

// r reads and w writes behind it in the same buffer; the result is the new end of the text. For
// "&lt;b" the buffer then starts with "<b" and from + 2 is returned. The bytes from there up to
// `to` are leftovers that callers must ignore.
char* TXmlReader::DecodeEntities(char* from, char* to)
{
    // `from` points at the first '&'.
    char* w = from;
    char* r = from;
    while (r < to) {
        if (*r != '&') {
            char* amp = static_cast<char*>(std::memchr(r, '&', size_t(to - r)));
            char* runEnd = amp ? amp : to;
            // Source and destination can overlap once a reference has shrunk, hence memmove rather
            // than memcpy.
            std::memmove(w, r, size_t(runEnd - r));
            w += runEnd - r;
            r = runEnd;
            continue;
        }
        // A reference is short: look for its ';' within a few bytes.
        const char* limit = to - r > 12 ? r + 12 : to;
        // The window of 12 bytes, '&' included, just fits the longest form accepted, such as
        // "&#x0010FFFF;". A stray '&' thus fails at once instead of matching a ';' far away in the
        // text.
        char* semi = static_cast<char*>(std::memchr(r + 1, ';', size_t(limit - (r + 1))));
        if (!semi) Fail("bad entity reference", r, xfCharacter);
        std::string_view name(r + 1, size_t(semi - r - 1));
        if (name == "lt") {
            *w++ = '<';
        } else if (name == "gt") {
            *w++ = '>';
        } else if (name == "amp") {
            *w++ = '&';
        } else if (name == "quot") {
            *w++ = '"';
        } else if (name == "apos") {
            *w++ = '\'';
        } else if (name.size() >= 2 && name[0] == '#') {
            // Only a lower-case x marks hexadecimal; in "&#X41;" the X is taken as a digit and
            // refused. "&#x41;" gives 4 * 16 + 1 = 65, the letter A.
            bool hex = name[1] == 'x';
            std::string_view digits = name.substr(hex ? 2 : 1);
            if (digits.empty() || digits.size() > 8)
                Fail("bad character reference", r, xfCharacter);
            uint32_t cp = 0;
            for (char c : digits) {
                int d;
                if (c >= '0' && c <= '9')
                    d = c - '0';
                else if (hex && c >= 'a' && c <= 'f')
                    d = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F')
                    d = c - 'A' + 10;
                else
                    Fail("bad character reference", r, xfCharacter);
                cp = cp * (hex ? 16 : 10) + uint32_t(d);
                // Checked after every digit, so cp is at most 0x10FFFF before the next
                // multiplication and cannot overflow 32 bits.
                if (cp > 0x10FFFF) Fail("character reference out of range", r, xfCharacter);
            }
            // Surrogates are halves of UTF-16 pairs and have no valid UTF-8 form.
            if (cp >= 0xD800 && cp <= 0xDFFF)
                Fail("character reference to a surrogate", r, xfCharacter);
            w = EncodeUtf8(w, cp);
        } else {
            Fail("unknown entity &" + std::string(name) + ";", r, xfCharacter);
        }
        r = semi + 1;
    }
    return w;
}

// Adds the range as a text child, or joins it to the last child if that is text. An empty range,
// as from an empty CDATA section, makes no node. When a streamed child has been dropped, the texts
// before and after it become neighbours and are joined here too.
void TXmlReader::AddText(TXmlNode* parent, char* from, char* to)
{
    if (from == to) return;
    TXmlNode* last = parent->FLastChild;
    if (last && last->FElementType == xeText) {
        // Adjacent text (text next to CDATA): move the new piece down to join the previous one.
        // Everything between them in the working copy is markup already read.
        char* dest = last->FText + last->FTextLen;
        // In `ab<![CDATA[cd]]>ef` the "cd" moves from offset 11 to 2 and "ef" from 16 to 4,
        // leaving one node "abcdef". The destination lies before the source, so unread input is
        // not touched.
        size_t len = size_t(to - from);
        if (size_t(last->FTextLen) + len > UINT32_MAX) Fail("text too long", from);
        std::memmove(dest, from, len);
        last->FTextLen += uint32_t(len);
        last->FTextCap = last->FTextLen;
        return;
    }
    TXmlNode* t = NewNode(parent, xeText);
    t->FText = from;
    t->FTextLen = t->FTextCap = uint32_t(to - from);
}

// p is at the first character of the name; the result is the position after the closing quote.
// `tail` is the node's last attribute so far, null at first, so that appending keeps the order
// without walking the list.
char* TXmlReader::ParseAttribute(TXmlNode* node, char* p, TXmlAttribute*& tail)
{
    char* name = p;
    while (!IsNameStop(*p))
        ++p;
    if (p == name)
        Fail(p >= FEnd ? "unexpected end of input in a tag" : "attribute name expected", p);
    char* nameEnd = p;
    while (IsBlank(*p))
        ++p;
    if (*p != '=') Fail("\"=\" expected after attribute name", p);
    ++p;
    while (IsBlank(*p))
        ++p;
    char quote = *p;
    if (quote != '"' && quote != '\'') Fail("quoted attribute value expected", p);
    char* value = ++p;
    // Only the same kind of quote closes the value, so the other kind may occur inside it.
    char* close = static_cast<char*>(std::memchr(p, quote, size_t(FEnd - p)));
    if (!close) Fail("unclosed attribute value", value - 1);
    // Tested before decoding, so that a raw '<' is refused while "&lt;" is accepted.
    if (const void* lt = std::memchr(value, '<', size_t(close - value)))
        Fail("\"<\" in an attribute value", static_cast<const char*>(lt));
    CheckNoNul(value, close);
    char* valueEnd = close;
    if (char* amp = static_cast<char*>(std::memchr(value, '&', size_t(close - value))))
        valueEnd = DecodeEntities(amp, close);
    TXmlAttribute* a = NewAttribute();
    a->FOwner = node;
    a->FName = name;
    a->FNameLen = uint32_t(nameEnd - name);
    a->FValue = value;
    // The length is that of the decoded value. Parsing must still go on from close, since valueEnd
    // can lie before it.
    a->FValueLen = a->FValueCap = uint32_t(valueEnd - value);
    if (tail)
        tail->FNext = a;
    else
        node->FFirstAttribute = a;
    tail = a;
    return close + 1;
}

// An element with content becomes `current`; one closed by "/>" leaves current and depth as they
// were. The name may be empty: `<>` gives a node whose name has length 0.
char* TXmlReader::ParseStartTag(char* p, TXmlNode*& current, int& depth)
{
    // p points at '<'.
    char* name = ++p;
    while (!IsNameStop(*p))
        ++p;
    TXmlNode* node = NewNode(current, xeElement);
    node->FText = name;
    node->FTextLen = node->FTextCap = uint32_t(p - name);
    TXmlAttribute* tail = nullptr;
    // Evaluated before the depth is raised, while it still is the depth outside this element.
    const bool streamed = Streamed(node, depth);
    if (streamed) FChildStart = name - 1;
    for (;;) {
        char* blanks = p;
        while (IsBlank(*p))
            ++p;
        if (*p == '>') {
            // Only elements that are opened count as a level, so with MaxDepth 256 an `<a/>`
            // inside 256 open elements is still accepted.
            if (depth >= FLimits.MaxDepth) Fail("elements nested too deeply", name - 1, xfTooDeep);
            ++depth;
            current = node;
            return p + 1;
        }
        if (*p == '/') {
            // Reading p[1] stays within the buffer: *p is not the sentinel, so at worst p[1] is.
            if (p[1] != '>') Fail("\">\" expected after \"/\"", p + 1);
            // The node is deleted by this call, so nothing may use it afterwards. An element with
            // content is handed over in ParseEndTag instead.
            if (streamed) TakeChild(node, p + 2);
            return p + 2;
        }
        if (p >= FEnd) Fail("unexpected end of input in a tag", p);
        // Refuses attributes that touch, as in `<a b="1"c="2">`, where no blank was skipped after
        // the first value.
        if (p == blanks) Fail("white space expected before an attribute", p);
        p = ParseAttribute(node, p, tail);
    }
}

char* TXmlReader::ParseEndTag(char* p, TXmlNode*& current, int& depth)
{
    // p points at "</".
    char* start = p;
    char* name = p + 2;
    p = name;
    while (!IsNameStop(*p))
        ++p;
    std::string_view endName(name, size_t(p - name));
    while (IsBlank(*p))
        ++p;
    if (*p != '>')
        Fail(p >= FEnd ? "unexpected end of input in an end tag" : "\">\" expected in end tag", p);
    // With no element open, current is the document node. Stopping here keeps current from moving
    // up beyond it and depth from falling below 0.
    if (current->FElementType != xeElement)
        Fail("end tag </" + std::string(endName) + "> without a start tag", start);
    // The comparison is exact, including letter case; `</>` closes only `<>`.
    if (current->NameUtf8() != endName)
        Fail("end tag </" + std::string(endName) + "> does not match <" +
                 std::string(current->NameUtf8()) + ">",
             start);
    // current must leave the element before TakeChild deletes it, and depth must be back at the
    // value Streamed expects.
    TXmlNode* closed = current;
    current = current->FParent;
    --depth;
    if (Streamed(closed, depth)) TakeChild(closed, p + 1);
    return p + 1;
}

char* TXmlReader::ParseInstruction(char* p, TXmlNode* current, bool atStart)
{
    // p points at "<?".
    char* start = p;
    char* content = p + 2;
    // The length test comes first because content[3] and content[4] are read. The character after
    // "xml" decides: `<?xml-stylesheet ...?>` is an ordinary instruction.
    bool isDeclaration = FEnd - content >= 5 && std::memcmp(content, "xml", 3) == 0 &&
                         (IsBlank(content[3]) || (content[3] == '?' && content[4] == '>'));
    if (isDeclaration) {
        if (!atStart) Fail("XML declaration not at the start of the document", start);
        TXmlNode* decl = NewNode(current, xeDeclaration);
        p = content + 3;
        TXmlAttribute* tail = nullptr;
        for (;;) {
            char* blanks = p;
            while (IsBlank(*p))
                ++p;
            if (p[0] == '?' && p[1] == '>') break;
            if (p >= FEnd) Fail("unclosed XML declaration", start);
            if (p == blanks) Fail("white space expected in the XML declaration", p);
            p = ParseAttribute(decl, p, tail);
        }
        // Without an encoding item the input is taken as UTF-8. ASCII names are accepted because
        // ASCII text is already valid UTF-8.
        if (TXmlAttribute* enc = decl->AttributeFind("encoding")) {
            std::string_view e = enc->ValueUtf8();
            if (!NoCaseIs(e, "utf-8") && !NoCaseIs(e, "utf8") && !NoCaseIs(e, "us-ascii") &&
                !NoCaseIs(e, "ascii"))
                Fail("unsupported encoding \"" + std::string(e) + "\"", start, xfEncoding);
        }
        return p + 2;
    }
    const char* close = FindSeq(content, FEnd, "?>", 2);
    if (!close) Fail("unclosed processing instruction", start);
    if (close == content || IsBlank(*content))
        Fail("processing instruction without a target", start);
    CheckNoNul(content, close);
    TXmlNode* pi = NewNode(current, xeInstruction);
    // Target and data stay together in one text: `<?a b?>` is stored as "a b".
    pi->FText = content;
    pi->FTextLen = pi->FTextCap = uint32_t(close - content);
    return const_cast<char*>(close) + 2;
}

char* TXmlReader::ParseMarkup(char* p, TXmlNode* current, bool& sawDoctype)
{
    // p points at "<!".
    char* start = p;
    size_t left = size_t(FEnd - p);
    if (left >= 4 && std::memcmp(p, "<!--", 4) == 0) {
        // The search starts after the opening dashes, so `<!-->` does not count as a closed
        // comment.
        char* content = p + 4;
        const char* close = FindSeq(content, FEnd, "-->", 3);
        if (!close) Fail("unclosed comment", start);
        CheckNoNul(content, close);
        TXmlNode* c = NewNode(current, xeComment);
        c->FText = content;
        c->FTextLen = c->FTextCap = uint32_t(close - content);
        return const_cast<char*>(close) + 3;
    }
    if (left >= 9 && std::memcmp(p, "<![CDATA[", 9) == 0) {
        if (current->FElementType != xeElement) Fail("CDATA outside the root element", start);
        char* content = p + 9;
        const char* close = FindSeq(content, FEnd, "]]>", 3);
        if (!close) Fail("unclosed CDATA section", start);
        CheckNoNul(content, close);
        // Added without DecodeEntities, so "&amp;" in a CDATA section stays five characters.
        AddText(current, content, const_cast<char*>(close));
        return const_cast<char*>(close) + 3;
    }
    if (left >= 9 && std::memcmp(p, "<!DOCTYPE", 9) == 0) {
        // Accepted once, and only before the root element. No node is made for it, so it is not
        // there when the document is written.
        if (current->FElementType != xeDocument || sawDoctype || current->FirstElement())
            Fail("misplaced document type declaration", start);
        sawDoctype = true;
        // Skipped; an internal subset (entity definitions) is refused.
        p += 9;
        // Holds the open quote character, or 0 outside quotes. In `<!DOCTYPE a SYSTEM "x>y">` the
        // first '>' is therefore passed over and the second ends the declaration.
        char quote = 0;
        for (; p < FEnd; ++p) {
            char c = *p;
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '[') {
                Fail("document type definitions are not supported", p);
            } else if (c == '>') {
                return p + 1;
            }
        }
        Fail("unclosed document type declaration", start);
    }
    Fail("unknown markup", start);
}

// Runs once per reader and appends to the document node without clearing it, so the document must
// be empty beforehand. An error leaves by exception, with the nodes read so far still attached.
void TXmlReader::Parse()
{
    if (FInput.size() > FLimits.MaxInputBytes)
        throw EXmlError(xfTooLarge, "XML input exceeds the size limit");
    // An input of 4000 bytes may make 4000 / 4 + 1024 = 2024 nodes and attributes; a non-zero
    // MaxNodes replaces that calculation.
    FMaxNodes = FLimits.MaxNodes ? FLimits.MaxNodes
                                 : FInput.size() / TXmlLimits::BytesPerNode + TXmlLimits::MinNodes;
    // Working copy with a NUL sentinel, so that scans stop at the end without bounds checks.
    if (FInPlace) {
        FBegin = FInPlace;
    } else {
        // Allocated from the store, not locally, because names, values and texts keep pointing
        // into this block after the parse.
        FBegin = FStore.AllocBlock(FInput.size() + 1);
        std::memcpy(FBegin, FInput.data(), FInput.size());
    }
    FEnd = FBegin + FInput.size();
    *FEnd = '\0';

    char* p = FBegin;
    if (FInput.size() >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) p += 3;
    // Taken after the byte-order mark, so a declaration that follows the mark still counts as
    // being at the start.
    char* const start = p;
    TXmlNode* const top = FDoc.FDocumentNode;
    TXmlNode* current = top;
    int depth = 0;
    bool sawDoctype = false;

    while (p < FEnd) {
        if (*p != '<') {
            if (current == top) {
                // White space between top-level nodes is dropped; inside an element it reaches
                // AddText and is kept.
                while (p < FEnd && IsBlank(*p))
                    ++p;
                if (p < FEnd && *p != '<')
                    Fail(*p == '\0' ? "NUL character in the input"
                                    : "text outside the root element",
                         p, *p == '\0' ? xfCharacter : xfSyntax);
                continue;
            }
            char* lt = static_cast<char*>(std::memchr(p, '<', size_t(FEnd - p)));
            // Text that runs to the end of the input is still added; the unclosed element is
            // reported after the loop.
            if (!lt) lt = FEnd;
            CheckNoNul(p, lt);
            char* textEnd = lt;
            if (char* amp = static_cast<char*>(std::memchr(p, '&', size_t(lt - p))))
                textEnd = DecodeEntities(amp, lt);
            AddText(current, p, textEnd);
            // Continues at the original '<', not at textEnd, which decoding may have moved back.
            p = lt;
            continue;
        }
        switch (p[1]) {
        case '/':
            p = ParseEndTag(p, current, depth);
            break;
        case '?':
            p = ParseInstruction(p, current, p == start);
            break;
        case '!':
            p = ParseMarkup(p, current, sawDoctype);
            break;
        default:
            if (p + 1 >= FEnd) Fail("unexpected end of input after \"<\"", p);
            p = ParseStartTag(p, current, depth);
            break;
        }
    }
    if (current != top)
        Fail("element <" + std::string(current->NameUtf8()) + "> is not closed", FEnd);
    if (!top->FirstElement()) Fail("no root element", FEnd);
    // Reached only when the whole input was accepted.
    FStore.ParsedCount = FStore.Count;
}

// The reader works on its own copy, so the caller's bytes are needed only during this call.
void ParseXmlInto(TXmlDocument& doc, std::string_view input)
{
    TXmlReader reader(doc, input);
    reader.Parse();
}

// Data must belong to the document's store and have Size + 1 writable bytes: the parse writes the
// sentinel at Data[Size], decodes in place and leaves nodes pointing into the block.
void ParseXmlInPlace(TXmlDocument& doc, char* Data, size_t Size, const TXmlChildStream* Stream)
{
    TXmlReader reader(doc, Data, Size, Stream);
    reader.Parse();
}

} // namespace plakora

/*
 * Holds an XML document as a tree of linked nodes and attributes, and offers typed reading and
 * writing of their texts. Nodes, attributes and text buffers come from the document's store, so
 * the pointers handed out belong to the document and end with Clear, a new load or its
 * destruction. Loading clears the tree, hands the bytes to the parser, and clears again when that
 * throws, so a failed load leaves an empty document. Typed setters turn their value into UTF-8
 * text and go through one replace routine; typed getters parse that text and fall back to a
 * default. Saving builds the whole output in memory before writing it.
 */
#include "XmlDocument.h"

#include "platform/core/AtomicFile.h"
#include "XmlStore.h"

#include <QFile>
#include <QIODevice>

#include <cmath>
#include <cstring>
#include <limits>

#if defined(__unix__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace plakora {

// Takes large blocks straight from the system and small ones from the heap. FMapped records which,
// since the destructor and Release must treat the two differently. Both ways report failure as
// std::bad_alloc.
TXmlBlock::TXmlBlock(size_t Size) : FSize(Size)
{
#if defined(__unix__)
    if (Size >= MappedBytes) {
        void* p = mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
#if defined(MADV_HUGEPAGE)
        // A large input is touched whole as it is read: large pages take far fewer faults.
        if (Size >= HugePageBytes) madvise(p, Size, MADV_HUGEPAGE);
#endif
        FData = p;
        FMapped = true;
        return;
    }
#endif
    FData = ::operator new(Size);
}

// Gives the memory pages between From and To back to the system while the block itself stays
// mapped. Their content is lost (a later read sees zeros), so nothing may still refer to text in
// that range. Heap blocks are left as they are.
void TXmlBlock::Release(const char* From, const char* To)
{
#if defined(__unix__)
    if (!FMapped || !FData) return;
    static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t begin = uintptr_t(FData), end = begin + FSize;
    // The range is clamped to the block and then rounded inwards, so that a page only partly
    // inside it keeps its content. With pages of 4096 bytes, offsets 5000 to 13000 release 8192 to
    // 12288; a range holding no whole page releases nothing.
    uintptr_t from = std::max(uintptr_t(From), begin), to = std::min(uintptr_t(To), end);
    from = (from + page - 1) / page * page;
    to = to / page * page;
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
#else
    (void)From;
    (void)To;
#endif
}

TXmlBlock::~TXmlBlock()
{
    if (!FData) return;
#if defined(__unix__)
    if (FMapped) {
        munmap(FData, FSize);
        return;
    }
#endif
    ::operator delete(FData);
}

// ---------------------------------------------------------------------------------------------
// Helpers

namespace {

// Compares byte by byte, folding A to Z, and leaves at the first difference while only ASCII has
// been seen. Once a byte of 0x80 or more turns up, bytes no longer decide, and Qt compares the
// whole strings by Unicode case rules.
bool IsAsciiNoCaseEqual(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    bool ascii = true;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 0x80 || y >= 0x80) ascii = false;
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y && ascii) return false;
    }
    if (ascii) return true;
    return QString::fromUtf8(a.data(), qsizetype(a.size()))
               .compare(QString::fromUtf8(b.data(), qsizetype(b.size())), Qt::CaseInsensitive) == 0;
}

// Different lengths rule out equality for pure ASCII only. The Kelvin sign takes three bytes in
// UTF-8 but matches the one-byte letter k, so such pairs still go to Qt's comparison.
bool NoCaseEqual(std::string_view a, std::string_view b)
{
    if (a.size() == b.size()) return IsAsciiNoCaseEqual(a, b);
    // UTF-8 lengths may differ between letter cases of non-ASCII letters.
    auto nonAscii = [](std::string_view s) {
        for (char c : s)
            if (static_cast<unsigned char>(c) >= 0x80) return true;
        return false;
    };
    if (!nonAscii(a) && !nonAscii(b)) return false;
    return QString::fromUtf8(a.data(), qsizetype(a.size()))
               .compare(QString::fromUtf8(b.data(), qsizetype(b.size())), Qt::CaseInsensitive) == 0;
}

QString ToQString(std::string_view s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// Lengths are stored in 32 bits; a longer text must throw here, as a silent cast would cut it.
uint32_t CheckedLength(size_t size)
{
    if (size > std::numeric_limits<uint32_t>::max()) throw EXmlError("XML text is too long");
    return static_cast<uint32_t>(size);
}

void CheckName(std::string_view name, bool allowEmpty)
{
    if (!IsValidXmlName(name, allowEmpty))
        throw EXmlError("Invalid XML name \"" + std::string(name) + "\"");
}

} // namespace

EXmlError::EXmlError(const std::string& message, int64_t offset, int line, int column)
    : std::runtime_error(message), FOffset(offset), FLine(line), FColumn(column)
{
}

EXmlError::EXmlError(TXmlFault fault, const std::string& message, int64_t offset, int line,
                     int column)
    : std::runtime_error(message), FFault(fault), FOffset(offset), FLine(line), FColumn(column)
{
}

// Refuses the characters that would end or break a tag when the name is written out. A leading !
// or ? is refused because it would turn the tag into a comment, declaration or instruction. The
// check is narrower than the XML standard: a name starting with a digit passes.
bool IsValidXmlName(std::string_view name, bool allowEmpty)
{
    if (name.empty()) return allowEmpty;
    if (name.front() == '!' || name.front() == '?') return false;
    for (char c : name) {
        switch (c) {
        case ' ':
        case '\t':
        case '\r':
        case '\n':
        case '<':
        case '>':
        case '/':
        case '=':
        case '"':
        case '\'':
        case '&':
        case '\0':
            return false;
        default:
            break;
        }
    }
    return name.size() <= std::numeric_limits<uint32_t>::max();
}

// ---------------------------------------------------------------------------------------------
// TXmlAttribute

QString TXmlAttribute::Name() const
{
    return ToQString(NameUtf8());
}

QString TXmlAttribute::Value() const
{
    return ToQString(ValueUtf8());
}

void TXmlAttribute::SetValue(const QString& value)
{
    QByteArray utf8 = value.toUtf8();
    SetValueUtf8(std::string_view(utf8.constData(), size_t(utf8.size())));
}

// Reuses the present buffer when the new value fits and takes a larger one from the store
// otherwise. Going from "10" to "7" keeps the capacity of 2 and sets the length to 1. Views got
// earlier from ValueUtf8 may therefore show changed bytes afterwards.
void TXmlAttribute::SetValueUtf8(std::string_view value)
{
    uint32_t len = CheckedLength(value.size());
    if (len > FValueCap) {
        char* p = FOwner->FDocument->FStore->AllocText(len);
        FValue = p;
        FValueCap = len;
    }
    // memmove, as the new value may be a view into this very buffer. The text is not
    // zero-terminated; FValueLen alone marks its end.
    if (len) std::memmove(FValue, value.data(), len);
    FValueLen = len;
}

// ---------------------------------------------------------------------------------------------
// TXmlNode: names, text

std::string_view TXmlNode::NameUtf8() const
{
    switch (FElementType) {
    case xeElement:
        return {FText, FTextLen};
    case xeDeclaration:
        return "xml";
    case xeInstruction: {
        std::string_view s(FText, FTextLen);
        size_t end = s.find_first_of(" \t\r\n");
        return end == std::string_view::npos ? s : s.substr(0, end);
    }
    default:
        return {};
    }
}

QString TXmlNode::Name() const
{
    return ToQString(NameUtf8());
}

void TXmlNode::SetName(std::string_view name)
{
    if (FElementType != xeElement) throw EXmlError("Only elements can be renamed");
    CheckName(name, true);
    SetTextRaw(name);
}

// Stores the text without checking it against the node type, so callers check names and comment
// texts first. As with attribute values, the buffer is replaced only when it is too small.
void TXmlNode::SetTextRaw(std::string_view text)
{
    uint32_t len = CheckedLength(text.size());
    if (len > FTextCap) {
        FText = FDocument->FStore->AllocText(len);
        FTextCap = len;
    }
    if (len) std::memmove(FText, text.data(), len);
    FTextLen = len;
}

// ---------------------------------------------------------------------------------------------
// TXmlNode: tree

TXmlNode* TXmlNode::NewChild(TXmlElementType type)
{
    TXmlStore& store = *FDocument->FStore;
    TXmlNode* n = store.Nodes.New();
    ++store.Count;
    n->FDocument = FDocument;
    n->FElementType = type;
    AppendChild(n);
    return n;
}

// The child must not be linked anywhere: its old parent and sibling links are overwritten, not
// undone.
void TXmlNode::AppendChild(TXmlNode* child)
{
    child->FParent = this;
    child->FPrev = FLastChild;
    child->FNext = nullptr;
    if (FLastChild)
        FLastChild->FNext = child;
    else
        FFirstChild = child;
    FLastChild = child;
}

// Takes the node out of its parent's list, mending the first and last child pointers where it
// stood at an end. Its own children stay attached, and its memory is not freed. A node without a
// parent is left alone.
void TXmlNode::Unlink()
{
    if (!FParent) return;
    if (FPrev)
        FPrev->FNext = FNext;
    else
        FParent->FFirstChild = FNext;
    if (FNext)
        FNext->FPrev = FPrev;
    else
        FParent->FLastChild = FPrev;
    FParent = FPrev = FNext = nullptr;
}

TXmlNode* TXmlNode::FirstElement() const
{
    TXmlNode* n = FFirstChild;
    while (n && n->FElementType != xeElement)
        n = n->FNext;
    return n;
}

TXmlNode* TXmlNode::NextElement() const
{
    TXmlNode* n = FNext;
    while (n && n->FElementType != xeElement)
        n = n->FNext;
    return n;
}

int TXmlNode::ElementCount() const
{
    int count = 0;
    for (TXmlNode* n = FFirstChild; n; n = n->FNext)
        if (n->FElementType == xeElement) ++count;
    return count;
}

// Exact, case-sensitive match on the bytes; the first of several children with the name wins. The
// length is compared first, and an empty name skips memcmp, as its pointers may be null.
TXmlNode* TXmlNode::NodeByName(std::string_view name) const
{
    for (TXmlNode* n = FFirstChild; n; n = n->FNext)
        if (n->FElementType == xeElement && n->FTextLen == name.size() &&
            (name.empty() || std::memcmp(n->FText, name.data(), name.size()) == 0))
            return n;
    return nullptr;
}

TXmlNode* TXmlNode::NodeByNameNoCase(std::string_view name) const
{
    for (TXmlNode* n = FFirstChild; n; n = n->FNext)
        if (n->FElementType == xeElement && NoCaseEqual(n->NameUtf8(), name)) return n;
    return nullptr;
}

// The result is a snapshot of pointers: nodes may be added while going through it, but a pointer
// to a node deleted meanwhile must not be used.
std::vector<TXmlNode*> TXmlNode::NodesByName(std::string_view name) const
{
    std::vector<TXmlNode*> result;
    for (TXmlNode* n = FFirstChild; n; n = n->FNext)
        if (n->FElementType == xeElement && n->NameUtf8() == name) result.push_back(n);
    return result;
}

TXmlNode* TXmlNode::NodeNew(std::string_view name)
{
    if (FElementType != xeElement && FElementType != xeDocument)
        throw EXmlError("Only elements can have child elements");
    CheckName(name, true);
    TXmlNode* n = NewChild(xeElement);
    n->SetTextRaw(name);
    return n;
}

// With several children of this name the first is returned; a new one is made only when there is
// none. The Write methods rely on this, so writing twice changes one element and does not add a
// second.
TXmlNode* TXmlNode::NodeFindOrCreate(std::string_view name)
{
    if (TXmlNode* n = NodeByName(name)) return n;
    return NodeNew(name);
}

TXmlNode* TXmlNode::NodeNewText(const QString& text)
{
    if (FElementType != xeElement) throw EXmlError("Text can only be added to an element");
    QByteArray utf8 = text.toUtf8();
    TXmlNode* n = NewChild(xeText);
    n->SetTextRaw(std::string_view(utf8.constData(), size_t(utf8.size())));
    return n;
}

TXmlNode* TXmlNode::NodeNewComment(const QString& text)
{
    if (FElementType != xeElement && FElementType != xeDocument)
        throw EXmlError("Comments can only be added to an element or the document");
    QByteArray utf8 = text.toUtf8();
    // "-->" inside the text would end the comment early, and a final hyphen would run into the
    // closing marker. Checking before NewChild keeps the tree unchanged on a refusal.
    if (utf8.contains("-->") || utf8.endsWith('-') || utf8.contains('\0'))
        throw EXmlError("Invalid comment text");
    TXmlNode* n = NewChild(xeComment);
    n->SetTextRaw(std::string_view(utf8.constData(), size_t(utf8.size())));
    return n;
}

// Copies the source with its attributes and descendants as a new last child of this node. The
// source may belong to another document, since names and texts are copied into this document's
// store. The document node takes elements only.
TXmlNode* TXmlNode::NodeNewCopy(const TXmlNode& source)
{
    if (source.FElementType == xeDocument || source.FElementType == xeDeclaration)
        throw EXmlError("A document or declaration cannot be copied into a node");
    if (FElementType != xeElement && !(FElementType == xeDocument && source.IsElement()))
        throw EXmlError("Only elements can have child nodes");
    // Walk the source iteratively so that deep trees cannot exhaust the stack.
    auto copyOne = [](TXmlNode* parent, const TXmlNode& s) {
        TXmlNode* n = parent->NewChild(s.FElementType);
        n->SetTextRaw({s.FText, s.FTextLen});
        for (TXmlAttribute* a = s.FFirstAttribute; a; a = a->FNext)
            n->SetAttributeUtf8(a->NameUtf8(), a->ValueUtf8());
        return n;
    };
    TXmlNode* top = copyOne(this, source);
    const TXmlNode* s = source.FFirstChild;
    TXmlNode* target = top;
    while (s) {
        TXmlNode* copy = copyOne(target, *s);
        if (s->FFirstChild) {
            s = s->FFirstChild;
            target = copy;
            continue;
        }
        // Climbs to the nearest ancestor with a next sibling, moving target up in step so that it
        // stays the parent for the next copy. For a source holding b (with child c) and d: c is
        // copied under the new b, then s climbs from c to b while target returns to the new top,
        // and d is copied there. Reaching the source itself ends the walk.
        while (s && !s->FNext && s != &source) {
            s = s->FParent;
            target = target->FParent;
        }
        if (!s || s == &source) break;
        s = s->FNext;
    }
    return top;
}

// Deletes a direct child with everything below it; null or a node with another parent is ignored.
// Pointers to any of the deleted nodes or their attributes are invalid afterwards.
void TXmlNode::NodeDelete(TXmlNode* child)
{
    if (!child || child->FParent != this) return;
    child->Unlink();
    // Return the subtree to the pool without recursion.
    TXmlStore& store = *FDocument->FStore;
    TXmlNode* n = child;
    while (n) {
        // Goes down by cutting the first child off its parent, so each return to the parent finds
        // the next child in first place. A node is freed once it has no children left. For a child
        // with leaves x and y the order is x, y, then the child.
        if (n->FFirstChild) {
            TXmlNode* c = n->FFirstChild;
            n->FFirstChild = c->FNext;
            c->FParent = n;
            n = c;
            continue;
        }
        // The parent must be read before the node is freed. The top of the subtree gets null
        // instead, which ends the loop.
        TXmlNode* parent = n == child ? nullptr : n->FParent;
        for (TXmlAttribute* a = n->FFirstAttribute; a;) {
            TXmlAttribute* next = a->FNext;
            store.Attributes.Free(a);
            --store.Count;
            a = next;
        }
        store.Nodes.Free(n);
        --store.Count;
        n = parent;
    }
}

void TXmlNode::NodesClear()
{
    while (FFirstChild)
        NodeDelete(FFirstChild);
}

// ---------------------------------------------------------------------------------------------
// TXmlNode: value

std::string_view TXmlNode::TextView(std::string& scratch) const
{
    if (FElementType == xeText || FElementType == xeComment || FElementType == xeInstruction)
        return {FText, FTextLen};
    if (FElementType != xeElement) return {};
    const TXmlNode* first = nullptr;
    int count = 0;
    for (const TXmlNode* n = FFirstChild; n; n = n->FNext)
        if (n->FElementType == xeText) {
            if (!first) first = n;
            ++count;
        }
    if (count == 0) return {};
    if (count == 1) return {first->FText, first->FTextLen};
    scratch.clear();
    for (const TXmlNode* n = first; n; n = n->FNext)
        if (n->FElementType == xeText) scratch.append(n->FText, n->FTextLen);
    return scratch;
}

QString TXmlNode::ValueAsString() const
{
    std::string scratch;
    return ToQString(TextView(scratch));
}

std::string TXmlNode::ValueUtf8() const
{
    std::string scratch;
    return std::string(TextView(scratch));
}

// Sets the text of a node by its type. An element ends up with one text node, placed before its
// other children, which are kept: for a child element followed by "x" and "y", setting "z" leaves
// "z" and then the child element. The document node and the declaration throw.
void TXmlNode::ReplaceText(std::string_view text)
{
    switch (FElementType) {
    case xeText:
    case xeInstruction:
        SetTextRaw(text);
        return;
    case xeComment:
        if (text.find("-->") != std::string_view::npos || (!text.empty() && text.back() == '-') ||
            text.find('\0') != std::string_view::npos)
            throw EXmlError("Invalid comment text");
        SetTextRaw(text);
        return;
    case xeElement:
        break;
    default:
        throw EXmlError("This node has no text");
    }
    // Keep one text node as the first child: reuse the first text child, drop the others.
    TXmlNode* keep = nullptr;
    for (TXmlNode* n = FFirstChild; n;) {
        // The next pointer is taken first, as NodeDelete frees n.
        TXmlNode* next = n->FNext;
        if (n->FElementType == xeText) {
            if (!keep)
                keep = n;
            else
                NodeDelete(n);
        }
        n = next;
    }
    // An empty value is stored as no text node at all, so the element reads back as an empty text.
    if (text.empty()) {
        if (keep) NodeDelete(keep);
        return;
    }
    if (!keep) {
        keep = NewChild(xeText);
    }
    // Unlink has cleared the kept node's links, so its FPrev is already null. FFirstChild cannot
    // be null here: some other node stood before the kept one.
    if (keep != FFirstChild) {
        keep->Unlink();
        keep->FParent = this;
        keep->FNext = FFirstChild;
        FFirstChild->FPrev = keep;
        FFirstChild = keep;
    }
    keep->SetTextRaw(text);
}

void TXmlNode::SetValueAsString(const QString& value)
{
    QByteArray utf8 = value.toUtf8();
    ReplaceText(std::string_view(utf8.constData(), size_t(utf8.size())));
}

void TXmlNode::SetValueUtf8(std::string_view value)
{
    ReplaceText(value);
}

bool TXmlNode::ValueAsBoolDef(bool def) const
{
    std::string scratch;
    return XmlTextToBool(TextView(scratch)).value_or(def);
}

int32_t TXmlNode::ValueAsIntegerDef(int32_t def) const
{
    std::string scratch;
    return XmlTextToInt32(TextView(scratch)).value_or(def);
}

int64_t TXmlNode::ValueAsInt64Def(int64_t def) const
{
    std::string scratch;
    return XmlTextToInt64(TextView(scratch)).value_or(def);
}

// Read as a signed 32-bit number and reinterpreted, so a parsed -1 comes back as 0xFFFFFFFF.
uint32_t TXmlNode::ValueAsColorDef(uint32_t def) const
{
    std::string scratch;
    auto v = XmlTextToInt32(TextView(scratch));
    return v ? static_cast<uint32_t>(*v) : def;
}

double TXmlNode::ValueAsFloatDef(double def) const
{
    std::string scratch;
    return XmlTextToFloat(TextView(scratch)).value_or(def);
}

float TXmlNode::ValueAsSingleDef(float def) const
{
    std::string scratch;
    auto v = XmlTextToFloat(TextView(scratch));
    // Converting a double beyond the float range is undefined in C++, so a value such as 1e39
    // gives the default.
    if (!v || std::fabs(*v) > double(std::numeric_limits<float>::max())) return def;
    return static_cast<float>(*v);
}

// Returns whatever the decoder makes of the text; for an element without text it is given an empty
// view.
std::optional<QByteArray> TXmlNode::ValueAsBinary() const
{
    std::string scratch;
    return Base64Decode(TextView(scratch));
}

// This and the typed setters below format the value and pass it to ReplaceText, so they keep its
// rules on the single text node and throw for nodes that hold no text.
void TXmlNode::SetValueAsBool(bool value)
{
    ReplaceText(value ? "true" : "false");
}

void TXmlNode::SetValueAsInteger(int64_t value)
{
    ReplaceText(XmlIntToText(value));
}

void TXmlNode::SetValueAsHex(uint64_t value, int digits)
{
    ReplaceText(XmlHexToText(value, digits));
}

void TXmlNode::SetValueAsColor(uint32_t value)
{
    ReplaceText(XmlColorToText(value));
}

void TXmlNode::SetValueAsFloat(double value)
{
    ReplaceText(XmlFloatToText(value));
}

void TXmlNode::SetValueAsBinary(const QByteArray& bytes, int lineLength)
{
    ReplaceText(Base64Encode(bytes, lineLength));
}

// ---------------------------------------------------------------------------------------------
// TXmlNode: element writers and readers

TXmlNode* TXmlNode::WriteString(std::string_view name, const QString& value)
{
    TXmlNode* n = NodeFindOrCreate(name);
    n->SetValueAsString(value);
    return n;
}

TXmlNode* TXmlNode::WriteStringUtf8(std::string_view name, std::string_view value)
{
    TXmlNode* n = NodeFindOrCreate(name);
    n->ReplaceText(value);
    return n;
}

TXmlNode* TXmlNode::WriteBool(std::string_view name, bool value)
{
    return WriteStringUtf8(name, value ? "true" : "false");
}

TXmlNode* TXmlNode::WriteInteger(std::string_view name, int64_t value)
{
    return WriteStringUtf8(name, XmlIntToText(value));
}

TXmlNode* TXmlNode::WriteHex(std::string_view name, uint64_t value, int digits)
{
    return WriteStringUtf8(name, XmlHexToText(value, digits));
}

TXmlNode* TXmlNode::WriteColor(std::string_view name, uint32_t value)
{
    return WriteStringUtf8(name, XmlColorToText(value));
}

TXmlNode* TXmlNode::WriteFloat(std::string_view name, double value)
{
    return WriteStringUtf8(name, XmlFloatToText(value));
}

TXmlNode* TXmlNode::WriteBinary(std::string_view name, const QByteArray& bytes, int lineLength)
{
    return WriteStringUtf8(name, Base64Encode(bytes, lineLength));
}

// The default stands in only for a missing element; one that is present but empty gives an empty
// string. The numeric and boolean readers below also use the default when the text does not parse.
QString TXmlNode::ReadString(std::string_view name, const QString& def) const
{
    TXmlNode* n = NodeByName(name);
    return n ? n->ValueAsString() : def;
}

std::string TXmlNode::ReadStringUtf8(std::string_view name, std::string_view def) const
{
    TXmlNode* n = NodeByName(name);
    return n ? n->ValueUtf8() : std::string(def);
}

bool TXmlNode::ReadBool(std::string_view name, bool def) const
{
    TXmlNode* n = NodeByName(name);
    return n ? n->ValueAsBoolDef(def) : def;
}

int32_t TXmlNode::ReadInteger(std::string_view name, int32_t def) const
{
    TXmlNode* n = NodeByName(name);
    return n ? n->ValueAsIntegerDef(def) : def;
}

int64_t TXmlNode::ReadInt64(std::string_view name, int64_t def) const
{
    TXmlNode* n = NodeByName(name);
    return n ? n->ValueAsInt64Def(def) : def;
}

uint32_t TXmlNode::ReadColor(std::string_view name, uint32_t def) const
{
    TXmlNode* n = NodeByName(name);
    return n ? n->ValueAsColorDef(def) : def;
}

double TXmlNode::ReadFloat(std::string_view name, double def) const
{
    TXmlNode* n = NodeByName(name);
    return n ? n->ValueAsFloatDef(def) : def;
}

float TXmlNode::ReadSingle(std::string_view name, float def) const
{
    TXmlNode* n = NodeByName(name);
    return n ? n->ValueAsSingleDef(def) : def;
}

// ---------------------------------------------------------------------------------------------
// TXmlNode: attributes

int TXmlNode::AttributeCount() const
{
    int count = 0;
    for (TXmlAttribute* a = FFirstAttribute; a; a = a->FNext)
        ++count;
    return count;
}

// A linear search with an exact, case-sensitive match; null when there is no such attribute.
TXmlAttribute* TXmlNode::AttributeFind(std::string_view name) const
{
    for (TXmlAttribute* a = FFirstAttribute; a; a = a->FNext)
        if (a->NameUtf8() == name) return a;
    return nullptr;
}

QString TXmlNode::AttributeByName(std::string_view name, const QString& def) const
{
    TXmlAttribute* a = AttributeFind(name);
    return a ? a->Value() : def;
}

// Returns a copy, so the result outlives later changes to the attribute.
std::string TXmlNode::AttributeByNameUtf8(std::string_view name, std::string_view def) const
{
    TXmlAttribute* a = AttributeFind(name);
    return std::string(a ? a->ValueUtf8() : def);
}

// A missing attribute and a text that does not parse both give the default, so a caller cannot
// tell them apart; AttributeFind shows whether it exists.
int64_t TXmlNode::AttributeAsInt64Def(std::string_view name, int64_t def) const
{
    TXmlAttribute* a = AttributeFind(name);
    return a ? XmlTextToInt64(a->ValueUtf8()).value_or(def) : def;
}

double TXmlNode::AttributeAsFloatDef(std::string_view name, double def) const
{
    TXmlAttribute* a = AttributeFind(name);
    return a ? XmlTextToFloat(a->ValueUtf8()).value_or(def) : def;
}

bool TXmlNode::AttributeAsBoolDef(std::string_view name, bool def) const
{
    TXmlAttribute* a = AttributeFind(name);
    return a ? XmlTextToBool(a->ValueUtf8()).value_or(def) : def;
}

TXmlAttribute* TXmlNode::SetAttribute(std::string_view name, const QString& value)
{
    QByteArray utf8 = value.toUtf8();
    return SetAttributeUtf8(name, std::string_view(utf8.constData(), size_t(utf8.size())));
}

// Overwrites the value of an existing attribute in place, so names stay unique when set this way
// and pointers to the attribute stay valid. The name is checked only for a new attribute, where it
// must not be empty.
TXmlAttribute* TXmlNode::SetAttributeUtf8(std::string_view name, std::string_view value)
{
    if (FElementType != xeElement && FElementType != xeDeclaration)
        throw EXmlError("Only elements have attributes");
    if (TXmlAttribute* a = AttributeFind(name)) {
        a->SetValueUtf8(value);
        return a;
    }
    CheckName(name, false);
    TXmlStore& store = *FDocument->FStore;
    TXmlAttribute* a = store.Attributes.New();
    ++store.Count;
    a->FOwner = this;
    uint32_t len = CheckedLength(name.size());
    char* p = store.AllocText(len);
    std::memcpy(p, name.data(), len);
    a->FName = p;
    a->FNameLen = len;
    a->SetValueUtf8(value);
    // Walks to the final null link and hangs the attribute there, so attributes are kept in the
    // order they were added. With an empty list that link is FFirstAttribute itself.
    TXmlAttribute** tail = &FFirstAttribute;
    while (*tail)
        tail = &(*tail)->FNext;
    *tail = a;
    return a;
}

TXmlAttribute* TXmlNode::SetAttributeInteger(std::string_view name, int64_t value)
{
    return SetAttributeUtf8(name, XmlIntToText(value));
}

TXmlAttribute* TXmlNode::SetAttributeFloat(std::string_view name, double value)
{
    return SetAttributeUtf8(name, XmlFloatToText(value));
}

void TXmlNode::AttributeDelete(std::string_view name)
{
    // link points at the pointer leading to the current attribute, so the first one is removed in
    // the same way as a later one, without a special case.
    for (TXmlAttribute** link = &FFirstAttribute; *link; link = &(*link)->FNext) {
        if ((*link)->NameUtf8() == name) {
            TXmlAttribute* a = *link;
            *link = a->FNext;
            FDocument->FStore->Attributes.Free(a);
            --FDocument->FStore->Count;
            return;
        }
    }
}

void TXmlNode::AttributesClear()
{
    while (FFirstAttribute)
        AttributeDelete(FFirstAttribute->NameUtf8());
}

std::string TXmlNode::WriteToUtf8(TXmlFormat format) const
{
    std::string out;
    WriteXmlNode(*this, format, out);
    return out;
}

// ---------------------------------------------------------------------------------------------
// TXmlDocument

TXmlDocument::TXmlDocument() : FStore(std::make_unique<TXmlStore>())
{
    Clear();
}

TXmlDocument::~TXmlDocument() = default;

// Makes every node and attribute pointer of this document unusable, then creates a fresh document
// node. This node is the invisible parent of the declaration, the root and top-level comments, and
// is not added to Count here.
void TXmlDocument::Clear()
{
    FStore->Reset();
    FDocumentNode = FStore->Nodes.New();
    FDocumentNode->FDocument = this;
    FDocumentNode->FElementType = xeDocument;
}

TXmlNode* TXmlDocument::Reset(std::string_view rootName)
{
    // Checked before Clear, so a refused name leaves the present content as it was.
    CheckName(rootName, true);
    Clear();
    TXmlNode* decl = FDocumentNode->NewChild(xeDeclaration);
    decl->SetAttributeUtf8("version", "1.0");
    decl->SetAttributeUtf8("encoding", "UTF-8");
    return FDocumentNode->NodeNew(rootName);
}

// The first element at the top level, past declaration and comments; null for an empty document.
TXmlNode* TXmlDocument::Root() const
{
    return FDocumentNode->FirstElement();
}

TXmlNode* TXmlDocument::Declaration() const
{
    for (TXmlNode* n = FDocumentNode->FFirstChild; n; n = n->FNext)
        if (n->FElementType == xeDeclaration) return n;
    return nullptr;
}

size_t TXmlDocument::AllocatedCount() const
{
    return FStore->Count;
}

// The old content is gone even when parsing fails. The bytes must not be a view into this
// document's own texts, because the store is reset before they are read.
void TXmlDocument::LoadFromBytes(std::string_view bytes)
{
    Clear();
    try {
        ParseXmlInto(*this, bytes);
    } catch (...) {
        Clear();
        throw;
    }
}

void TXmlDocument::LoadFromBytes(const QByteArray& bytes)
{
    LoadFromBytes(std::string_view(bytes.constData(), size_t(bytes.size())));
}

// Lets Fill write the input straight into a block owned by the store, and parses it there without
// a second copy. Fill may write at most Size bytes. The size limit is tested after Clear, so an
// oversized input leaves an empty document too.
void TXmlDocument::LoadInPlace(size_t Size, const std::function<void(char*)>& Fill,
                               const TXmlChildStream* Stream)
{
    Clear();
    if (Size > FLimits.MaxInputBytes) throw EXmlError(xfTooLarge, "XML input exceeds the size limit");
    try {
        // One byte more than the input, holding a zero that marks its end for the parser.
        char* data = FStore->AllocBlock(Size + 1);
        data[Size] = '\0';
        if (Fill) Fill(data);
        ParseXmlInPlace(*this, data, Size, Stream);
    } catch (...) {
        Clear();
        throw;
    }
}

void TXmlDocument::ReadFromString(const QString& text)
{
    LoadFromBytes(text.toUtf8());
}

void TXmlDocument::LoadFromDevice(QIODevice& device)
{
    // Read at most one byte more than the limit, so that an oversized input is reported
    // without being read whole.
    qint64 cap = qint64(std::min<size_t>(FLimits.MaxInputBytes, size_t(INT64_MAX) - 1)) + 1;
    QByteArray bytes = device.read(cap);
    // With a limit of 100 up to 101 bytes are requested: getting 101 means the input is too large,
    // while exactly 100 is accepted.
    if (bytes.size() >= cap) {
        Clear();
        throw EXmlError(xfTooLarge, "XML input exceeds the size limit");
    }
    LoadFromBytes(bytes);
}

void TXmlDocument::LoadFromFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        // An unopened file also leaves the document empty, in line with the other load failures,
        // so old content is not mistaken for the file's.
        Clear();
        throw EXmlError("Cannot open XML file \"" + fileName.toStdString() + "\"");
    }
    LoadFromDevice(file);
}

// Turns XML errors and lack of memory into false with a message; other exceptions still pass
// through. error may be null and is not written on success. After false the document is empty.
bool TXmlDocument::TryLoadFromBytes(std::string_view bytes, QString* error)
{
    try {
        LoadFromBytes(bytes);
        return true;
    } catch (const EXmlError& e) {
        if (error) *error = QString::fromUtf8(e.what());
        return false;
    } catch (const std::bad_alloc&) {
        Clear();
        if (error) *error = QStringLiteral("Out of memory while reading XML");
        return false;
    }
}

std::string TXmlDocument::WriteToUtf8() const
{
    std::string out;
    // Room for the texts and the markup around each node, so that the output rarely grows;
    // reserved pages that stay unused cost nothing.
    out.reserve(FStore->TextBytes + (FStore->Count - FStore->ParsedCount) * 6 + 64);
    // Line breaks go between the top-level nodes, with none before the first or added here after
    // the last.
    bool first = true;
    for (TXmlNode* n = FDocumentNode->FFirstChild; n; n = n->FNext) {
        if (n->FElementType == xeText) continue; // no text outside the root
        if (!first) out += '\n';
        first = false;
        WriteXmlNode(*n, FXmlFormat, out);
    }
    return out;
}

QByteArray TXmlDocument::SaveToBytes() const
{
    std::string s = WriteToUtf8();
    return QByteArray(s.data(), qsizetype(s.size()));
}

QString TXmlDocument::WriteToString() const
{
    return ToQString(WriteToUtf8());
}

void TXmlDocument::SaveToDevice(QIODevice& device) const
{
    std::string s = WriteToUtf8();
    // A short write counts as a failure, as the output would otherwise end in the middle of the
    // document.
    if (device.write(s.data(), qint64(s.size())) != qint64(s.size()))
        throw EXmlError("Cannot write XML: " + device.errorString().toStdString());
}

// Commit comes last: if writing throws, it is not reached, and its own failure is reported as an
// error as well.
void TXmlDocument::SaveToFile(const QString& fileName) const
{
    TAtomicFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EXmlError("Cannot create XML file \"" + fileName.toStdString() + "\"");
    SaveToDevice(file);
    if (!file.Commit())
        throw EXmlError("Cannot write XML file \"" + fileName.toStdString() +
                        "\": " + file.errorString().toStdString());
}

// The caller owns the document, which already has a declaration and an empty root element. An
// invalid root name throws.
std::unique_ptr<TXmlDocument> CreateXmlDocument(std::string_view rootName)
{
    auto doc = std::make_unique<TXmlDocument>();
    doc->Reset(rootName);
    return doc;
}

} // namespace plakora

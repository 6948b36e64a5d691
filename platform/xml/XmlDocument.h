// A small XML DOM: documents, element nodes with ordered attributes and child nodes, typed
// element values. Reading keeps every character of text as it is (white space included, line
// ends not normalised), decodes entities and CDATA; writing escapes what must be escaped.
// Element names may be empty or begin with a digit: `<>`...`</>` and `<0>` are read and written.
//
// Strings are stored as UTF-8 inside the document; the engine-facing accessors take and give
// QString, the *Utf8 variants give the bytes. Names are UTF-8 std::string_view.
//
// Nodes belong to their document and live until they are deleted or the document is cleared or
// destroyed; pointers to nodes stay valid until then. String views returned by the *Utf8
// accessors stay valid until that node's text is changed.
#pragma once

#include "XmlError.h"
#include "XmlValueText.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QIODevice;

namespace plakora {

class TXmlDocument;
class TXmlNode;
struct TXmlStore;

enum TXmlElementType : uint8_t
{
    xeElement = 0,     // an element: name, attributes, children
    xeText = 1,        // character data (text and CDATA sections are both read as text)
    xeComment = 2,     // <!--value-->
    xeDeclaration = 3, // <?xml version="1.0" encoding="UTF-8"?>, its items as attributes
    xeInstruction = 4, // <?value?>, a processing instruction kept as raw text
    xeDocument = 5     // the invisible parent of the top-level nodes
};

// Writer layouts. xfCompact adds no white space inside the root element, so that
// write -> read -> write is byte-identical. xfReadable puts each child element of an element
// that holds only elements (and white space) on its own line, indented by two spaces; an
// element with text keeps its content as it is.
enum TXmlFormat : uint8_t
{
    xfCompact = 0,
    xfReadable = 1
};

// Bounds on the input that a parse accepts; exceeding one is an EXmlError.
struct TXmlLimits
{
    size_t MaxInputBytes = size_t(256) << 20; // input size
    int MaxDepth = 256;                       // element nesting
    // Nodes and attributes together. 0: one for every BytesPerNode bytes of input (and
    // MinNodes more): every node costs input, so the cap grows with what is read (a page of
    // a hundred thousand shapes loads) while the memory of a parse stays a bounded multiple
    // of the input's size (a dense bomb of empty elements is refused).
    size_t MaxNodes = 0;
    static constexpr size_t BytesPerNode = 4;
    static constexpr size_t MinNodes = 1024;
};

class TXmlAttribute
{
public:
    std::string_view NameUtf8() const { return {FName, FNameLen}; }
    QString Name() const;
    std::string_view ValueUtf8() const { return {FValue, FValueLen}; }
    QString Value() const;
    void SetValue(const QString& value);
    void SetValueUtf8(std::string_view value);
    TXmlAttribute* Next() const { return FNext; }

private:
    friend class TXmlDocument;
    friend class TXmlNode;
    friend struct TXmlStore;
    friend class TXmlReader;
    friend class TXmlWriter;
    TXmlAttribute() = default;

    TXmlNode* FOwner = nullptr;
    TXmlAttribute* FNext = nullptr;
    const char* FName = "";
    char* FValue = nullptr;
    uint32_t FNameLen = 0;
    uint32_t FValueLen = 0;
    uint32_t FValueCap = 0;
};

class TXmlNode
{
public:
    TXmlNode(const TXmlNode&) = delete;
    TXmlNode& operator=(const TXmlNode&) = delete;

    TXmlElementType ElementType() const { return FElementType; }
    bool IsElement() const { return FElementType == xeElement; }
    TXmlDocument* Document() const { return FDocument; }
    TXmlNode* Parent() const { return FParent; }

    // The element name; for a processing instruction its target. Empty for other kinds.
    std::string_view NameUtf8() const;
    QString Name() const;
    // Raises EXmlError for names that cannot be written (see IsValidXmlName).
    void SetName(std::string_view name);

    // --- Navigation over all child nodes (any kind), in document order.
    TXmlNode* FirstChild() const { return FFirstChild; }
    TXmlNode* LastChild() const { return FLastChild; }
    TXmlNode* NextSibling() const { return FNext; }
    TXmlNode* PrevSibling() const { return FPrev; }
    bool HasChildNodes() const { return FFirstChild != nullptr; }

    // --- Child elements only.
    TXmlNode* FirstElement() const;
    TXmlNode* NextElement() const; // the next sibling element
    int ElementCount() const;
    // Range over the child elements: for (TXmlNode* child : node->Elements()) ...
    class ElementRange;
    ElementRange Elements() const;

    // First child element with exactly this name, or nullptr.
    TXmlNode* NodeByName(std::string_view name) const;
    // First child element whose name equals this one without regard to letter case.
    TXmlNode* NodeByNameNoCase(std::string_view name) const;
    // All child elements with exactly this name, in document order.
    std::vector<TXmlNode*> NodesByName(std::string_view name) const;

    // Appends a new child element (always, even when one of that name exists).
    TXmlNode* NodeNew(std::string_view name);
    // The first child element of that name, appended when there is none.
    TXmlNode* NodeFindOrCreate(std::string_view name);
    // Appends a deep copy of `source` (which may belong to another document).
    TXmlNode* NodeNewCopy(const TXmlNode& source);
    // Appends a text or comment node. A comment must not contain "--" at its end or "-->".
    TXmlNode* NodeNewText(const QString& text);
    TXmlNode* NodeNewComment(const QString& text);
    // Deletes a child node and everything below it; the pointer is invalid afterwards.
    void NodeDelete(TXmlNode* child);
    // Deletes every child node.
    void NodesClear();

    // --- The node's text. For an element: the concatenated text of its direct text children;
    // setting it replaces those by one text node placed before any other child. For a text,
    // comment or instruction node: its own content.
    QString ValueAsString() const;
    std::string ValueUtf8() const;
    // The same text without a copy where the node holds it in one piece (a value as it was
    // read), else gathered into Scratch; valid until the node's text changes.
    std::string_view ValueView(std::string& Scratch) const { return TextView(Scratch); }
    void SetValueAsString(const QString& value);
    void SetValueUtf8(std::string_view value);

    // Typed forms of the node's text (see XmlValueText.h); the default when unreadable.
    bool ValueAsBoolDef(bool def) const;
    int32_t ValueAsIntegerDef(int32_t def) const;
    int64_t ValueAsInt64Def(int64_t def) const;
    uint32_t ValueAsColorDef(uint32_t def) const;
    double ValueAsFloatDef(double def) const;
    // As ValueAsFloatDef, also giving the default for values outside the finite float range.
    float ValueAsSingleDef(float def) const;
    // The bytes of base64 text; nullopt when the text is not valid base64.
    std::optional<QByteArray> ValueAsBinary() const;

    void SetValueAsBool(bool value);
    void SetValueAsInteger(int64_t value);
    void SetValueAsHex(uint64_t value, int digits);
    void SetValueAsColor(uint32_t value);
    void SetValueAsFloat(double value);
    void SetValueAsBinary(const QByteArray& bytes, int lineLength = kXmlBase64LineLength);

    // --- Element writers: find the child element of that name or create it, then set its
    // text. They always write, also when the value is a default. Each returns the element.
    TXmlNode* WriteString(std::string_view name, const QString& value);
    TXmlNode* WriteStringUtf8(std::string_view name, std::string_view value);
    TXmlNode* WriteBool(std::string_view name, bool value);
    TXmlNode* WriteInteger(std::string_view name, int64_t value);
    TXmlNode* WriteHex(std::string_view name, uint64_t value, int digits);
    // The caller passes the colour with system colours already resolved to RGB.
    TXmlNode* WriteColor(std::string_view name, uint32_t value);
    TXmlNode* WriteFloat(std::string_view name, double value);
    TXmlNode* WriteBinary(std::string_view name, const QByteArray& bytes,
                          int lineLength = kXmlBase64LineLength);

    // --- Element readers: the typed text of the first child element of that name, or the
    // default when the element is missing or its text unreadable.
    QString ReadString(std::string_view name, const QString& def = QString()) const;
    std::string ReadStringUtf8(std::string_view name, std::string_view def = {}) const;
    bool ReadBool(std::string_view name, bool def) const;
    int32_t ReadInteger(std::string_view name, int32_t def) const;
    int64_t ReadInt64(std::string_view name, int64_t def) const;
    uint32_t ReadColor(std::string_view name, uint32_t def) const;
    double ReadFloat(std::string_view name, double def) const;
    float ReadSingle(std::string_view name, float def) const;

    // --- Attributes, in the order they were added or read.
    int AttributeCount() const;
    TXmlAttribute* FirstAttribute() const { return FFirstAttribute; }
    TXmlAttribute* AttributeFind(std::string_view name) const;
    bool HasAttribute(std::string_view name) const { return AttributeFind(name) != nullptr; }
    // The attribute's value, or `def` when there is no such attribute.
    QString AttributeByName(std::string_view name, const QString& def = QString()) const;
    std::string AttributeByNameUtf8(std::string_view name, std::string_view def = {}) const;
    int64_t AttributeAsInt64Def(std::string_view name, int64_t def) const;
    double AttributeAsFloatDef(std::string_view name, double def) const;
    bool AttributeAsBoolDef(std::string_view name, bool def) const;
    // Sets the attribute's value, appending the attribute when it does not exist.
    TXmlAttribute* SetAttribute(std::string_view name, const QString& value);
    TXmlAttribute* SetAttributeUtf8(std::string_view name, std::string_view value);
    TXmlAttribute* SetAttributeInteger(std::string_view name, int64_t value);
    TXmlAttribute* SetAttributeFloat(std::string_view name, double value);
    void AttributeDelete(std::string_view name);
    void AttributesClear();

    // This node and everything below it as XML text (no declaration).
    std::string WriteToUtf8(TXmlFormat format = xfCompact) const;

private:
    friend class TXmlDocument;
    friend class TXmlAttribute;
    friend struct TXmlStore;
    friend class TXmlReader;
    friend class TXmlWriter;
    TXmlNode() = default;

    void SetTextRaw(std::string_view text);
    // The node's text (see ValueUtf8) without copying when it is held in one piece.
    std::string_view TextView(std::string& scratch) const;
    void ReplaceText(std::string_view text);
    TXmlNode* NewChild(TXmlElementType type);
    void AppendChild(TXmlNode* child);
    void Unlink();

    TXmlDocument* FDocument = nullptr;
    TXmlNode* FParent = nullptr;
    TXmlNode* FFirstChild = nullptr;
    TXmlNode* FLastChild = nullptr;
    TXmlNode* FPrev = nullptr;
    TXmlNode* FNext = nullptr;
    TXmlAttribute* FFirstAttribute = nullptr;
    // Element name, or the content of a text, comment or instruction node. Points into storage
    // owned by the document; FTextCap bytes are available for overwriting in place.
    char* FText = nullptr;
    uint32_t FTextLen = 0;
    uint32_t FTextCap = 0;
    TXmlElementType FElementType = xeElement;
};

class TXmlNode::ElementRange
{
public:
    class Iterator
    {
    public:
        explicit Iterator(TXmlNode* node) : FNode(node) {}
        TXmlNode* operator*() const { return FNode; }
        Iterator& operator++()
        {
            FNode = FNode->NextElement();
            return *this;
        }
        bool operator!=(const Iterator& other) const { return FNode != other.FNode; }
        bool operator==(const Iterator& other) const { return FNode == other.FNode; }

    private:
        TXmlNode* FNode;
    };
    explicit ElementRange(TXmlNode* first) : FFirst(first) {}
    Iterator begin() const { return Iterator(FFirst); }
    Iterator end() const { return Iterator(nullptr); }

private:
    TXmlNode* FFirst;
};

inline TXmlNode::ElementRange TXmlNode::Elements() const
{
    return ElementRange(FirstElement());
}

// The children of the root element that a streamed read hands over one by one.
struct TXmlChildStream
{
    std::string_view Name;
    // Called with each child element of the root of that name as soon as it is read whole;
    // the element then leaves the document and the input it was read from is given back.
    std::function<void(const TXmlNode& Element)> Take;
};

class TXmlDocument
{
public:
    // An empty document: no declaration, no root.
    TXmlDocument();
    ~TXmlDocument();
    TXmlDocument(const TXmlDocument&) = delete;
    TXmlDocument& operator=(const TXmlDocument&) = delete;

    // The first top-level element, or nullptr.
    TXmlNode* Root() const;
    // The invisible parent of the declaration, top-level comments and elements. A document
    // that was read may hold several top-level elements; Root() is the first.
    TXmlNode* DocumentNode() const { return FDocumentNode; }
    // The declaration node, or nullptr.
    TXmlNode* Declaration() const;

    // Removes everything, leaving an empty document.
    void Clear();
    // Clear, then add the declaration (version "1.0", encoding "UTF-8") and a root element.
    TXmlNode* Reset(std::string_view rootName);

    TXmlFormat XmlFormat() const { return FXmlFormat; }
    void SetXmlFormat(TXmlFormat value) { FXmlFormat = value; }
    const TXmlLimits& Limits() const { return FLimits; }
    void SetLimits(const TXmlLimits& value) { FLimits = value; }

    // --- Reading replaces the whole content. Malformed input or an exceeded limit raises
    // EXmlError and leaves the document empty. A UTF-8 byte-order mark is skipped; a declared
    // encoding other than UTF-8 (or ASCII) is an error.
    void LoadFromBytes(std::string_view bytes);
    void LoadFromBytes(const QByteArray& bytes);
    void LoadFromBytes(const char* bytes) { LoadFromBytes(std::string_view(bytes)); }
    void ReadFromString(const QString& text);
    void LoadFromDevice(QIODevice& device);
    void LoadFromFile(const QString& fileName);
    // Reads Size bytes that Fill writes into the document's own input block, parsed there in
    // place: the input is held once, not read into a buffer and copied (for large inputs read
    // from an archive or a file). A size over the limit is refused before anything is
    // allocated. Error positions count in the input as the parse left it (entities decoded).
    // With Stream, the root's children of its name are handed to Stream->Take as they are
    // read and leave the document at once: a parse then never holds them all.
    void LoadInPlace(size_t Size, const std::function<void(char* Data)>& Fill,
                     const TXmlChildStream* Stream = nullptr);
    // Non-throwing form: false and the message in *error on failure.
    bool TryLoadFromBytes(std::string_view bytes, QString* error = nullptr);

    // --- Writing in XmlFormat(): the top-level nodes, each but the last followed by "\n".
    std::string WriteToUtf8() const;
    QByteArray SaveToBytes() const;
    QString WriteToString() const;
    void SaveToDevice(QIODevice& device) const;
    // Writes through a temporary file that replaces the target only when complete.
    void SaveToFile(const QString& fileName) const;

    // Number of nodes and attributes allocated (for tests of the limits).
    size_t AllocatedCount() const;

private:
    friend class TXmlNode;
    friend class TXmlAttribute;
    friend class TXmlReader;
    friend class TXmlWriter;

    std::unique_ptr<TXmlStore> FStore;
    TXmlNode* FDocumentNode = nullptr;
    TXmlFormat FXmlFormat = xfCompact;
    TXmlLimits FLimits;
};

// A new document with the declaration (version "1.0", encoding "UTF-8") and a root element of
// the given name (which may be empty), white space preserved, compact layout. The engine's
// factory for every XML document it reads or writes.
std::unique_ptr<TXmlDocument> CreateXmlDocument(std::string_view rootName);

// Whether an element or attribute name can be written and read back: no white space, none of
// < > / = " ' & and NUL, and not starting with ! or ?. Element names may be empty.
bool IsValidXmlName(std::string_view name, bool allowEmpty = true);

} // namespace plakora

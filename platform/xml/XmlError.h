// The one exception type of the XML layer: malformed input, exceeded limits and invalid names.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace plakora {

// What kind of fault stopped a read, for a reader that tells it in its own words: the message
// itself is English and technical.
enum TXmlFault
{
    xfOther,        // not a parse (invalid names, file access, building a document)
    xfSyntax,       // the markup is not well formed
    xfCharacter,    // a character or a reference to one that XML does not allow
    xfEncoding,     // an encoding other than UTF-8 is declared
    xfTooLarge,     // more bytes than the limit
    xfTooManyNodes, // more nodes than the limit for the input's size
    xfTooDeep,      // elements nested deeper than the limit
};

class EXmlError : public std::runtime_error
{
public:
    // A parse error names the byte offset and the 1-based line and column where it was found;
    // other errors (invalid names, file access) have offset -1 and line/column 0.
    explicit EXmlError(const std::string& message, int64_t offset = -1, int line = 0,
                       int column = 0);
    EXmlError(TXmlFault fault, const std::string& message, int64_t offset = -1, int line = 0,
              int column = 0);

    int64_t Offset() const { return FOffset; }
    int Line() const { return FLine; }
    int Column() const { return FColumn; }
    TXmlFault Fault() const { return FFault; }

private:
    TXmlFault FFault = xfOther;
    int64_t FOffset;
    int FLine;
    int FColumn;
};

} // namespace plakora

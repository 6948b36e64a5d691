// The one exception type of the XML layer: malformed input, exceeded limits and invalid names.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace plakora {

class EXmlError : public std::runtime_error
{
public:
    // A parse error names the byte offset and the 1-based line and column where it was found;
    // other errors (invalid names, file access) have offset -1 and line/column 0.
    explicit EXmlError(const std::string& message, int64_t offset = -1, int line = 0,
                       int column = 0);

    int64_t Offset() const { return FOffset; }
    int Line() const { return FLine; }
    int Column() const { return FColumn; }

private:
    int64_t FOffset;
    int FLine;
    int FColumn;
};

} // namespace plakora

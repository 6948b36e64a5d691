// Why something stored could not be read, as a user is told it: the XML reader's fault by its
// kind and place, a picture that does not decode, memory that ran out; the engine's own texts
// (already the user's) as they are. Every text is named for the program's translations.
#pragma once

#include "engine/storage/dtpRasterFormats.h"

#include <QString>

#include <exception>

namespace plakora {

QString ReadFailureText(const std::exception& E);

// A picture whose bytes the decoder refused; the message is the decoder's own (English),
// which ReadFailureText tells in the user's words.
class EUndecodablePicture : public ERasterError
{
public:
    using ERasterError::ERasterError;
};

// A shape's or a picture's stored bytes that are damaged. Kind ("binary" or "resource") and
// Detail, the reader's own English, are in the engine's own text only; the user's says that
// the data is damaged.
QString DamagedDataText(const char* Kind, const QString& Detail);

// A file that would not open, with the system's reason.
QString FileCannotOpenText(const QString& FileName, const QString& Reason);

} // namespace plakora

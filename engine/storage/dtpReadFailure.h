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
// which ReadFailureText tells in the user's words, by the decoder's fault where it gives one.
class EUndecodablePicture : public ERasterError
{
public:
    using ERasterError::ERasterError;
    explicit EUndecodablePicture(const EImageIOError& E)
        : ERasterError(QString::fromUtf8(E.what())), FFault(E.Fault()), FWidth(E.Width()),
          FHeight(E.Height()), FLimit(E.Limit())
    {
    }
    TImageFault Fault() const { return FFault; }
    int64_t Width() const { return FWidth; }
    int64_t Height() const { return FHeight; }
    int64_t Limit() const { return FLimit; }

private:
    TImageFault FFault = ifOther;
    int64_t FWidth = 0, FHeight = 0, FLimit = 0;
};

// A picture refused by a limit of the readers (its file's size, its pixels), with the message
// that names the limit in the user's words.
class EPictureLimit : public ERasterError
{
public:
    using ERasterError::ERasterError;
};
// Whether E refused a picture by a limit (too large) rather than for damage.
bool IsPictureLimit(const std::exception& E);

// A picture of more pixels than the readers decode, and a picture file larger than the
// program reads, in the user's words.
QString PictureTooLargeText(int64_t Width, int64_t Height, int64_t Limit);
QString PictureFileTooLargeText(int64_t Bytes, int64_t Limit);

// A shape's or a picture's stored bytes that are damaged. Kind ("binary" or "resource") and
// Detail, the reader's own English, are in the engine's own text only; the user's says that
// the data is damaged.
QString DamagedDataText(const char* Kind, const QString& Detail);

// A file that would not open, with the system's reason.
QString FileCannotOpenText(const QString& FileName, const QString& Reason);

} // namespace plakora

/*
 * Turns a caught exception into the text a user reads. ReadFailureText tests the exception's type
 * step by step: XML faults go to XmlFaultText, picture faults are worded by kind and size, then
 * come lack of memory, the engine's own errors and, last, the bare what(). The other text builders
 * take plain values, so code that throws can word its message with them. Texts go through
 * NamedText as a key, an English text and the values for its %s marks, in order.
 */
#include "engine/storage/dtpReadFailure.h"

#include "XmlError.h"
#include "engine/model/dtpError.h"
#include "engine/storage/dtpDocumentLimits.h"
#include "platform/imageio/ImageIO.h"

#include <new>

namespace plakora {

namespace {

QString XmlFaultText(const EXmlError& E)
{
    // Line before column, the order of the %s marks in the three texts that use this list.
    const QStringList at{QString::number(E.Line()), QString::number(E.Column())};
    switch (E.Fault()) {
    case xfSyntax:
        return NamedText(QStringLiteral("strXmlSyntax"),
                         QStringLiteral("The stored data is damaged at line %s, column %s."), at);
    case xfCharacter:
        return NamedText(QStringLiteral("strXmlCharacter"),
                         QStringLiteral("The stored data holds a character that cannot be read "
                                        "at line %s, column %s."),
                         at);
    case xfEncoding:
        return NamedText(QStringLiteral("strXmlEncoding"),
                         QStringLiteral("The stored data is written in an encoding the program "
                                        "does not read (line %s, column %s)."),
                         at);
    // The shift by 20 gives whole MB of 1048576 bytes: a limit of 67108864 would show as 64.
    case xfTooLarge:
        return NamedText(QStringLiteral("strXmlTooLarge"),
                         QStringLiteral("The stored data is larger than %s MB, the most the "
                                        "program reads."),
                         {QString::number(DocumentLimits().PageXmlBytes >> 20)});
    case xfTooManyNodes:
        return NamedText(QStringLiteral("strXmlTooManyNodes"),
                         QStringLiteral("The stored data holds more items than the program "
                                        "reads from data of its size."),
                         {});
    case xfTooDeep:
        return NamedText(QStringLiteral("strXmlTooDeep"),
                         QStringLiteral("The stored data nests its items more than %s deep, the "
                                        "most the program reads."),
                         {QString::number(DocumentLimits().PageXmlDepth)});
    // Leaves the switch for the general text below, as does a fault that has no case here.
    case xfOther:
        break;
    }
    return NamedText(QStringLiteral("strXmlUnreadable"),
                     QStringLiteral("The stored data cannot be read."), {});
}

} // namespace

QString DamagedDataText(const char* Kind, const QString& Detail)
{
    return NamedText(QStringLiteral("strDataCorrupt"), QStringLiteral("Corrupt %s data: %s"),
                     {QString::fromLatin1(Kind), Detail});
}

QString FileCannotOpenText(const QString& FileName, const QString& Reason)
{
    return NamedText(QStringLiteral("strFileCannotOpen"), QStringLiteral("Cannot open \"%s\": %s"),
                     {FileName, Reason});
}

bool IsPictureLimit(const std::exception& E)
{
    // A limit can arrive as three types. EPictureLimit means one by its type alone; the other two
    // also report damage, so their fault decides.
    if (dynamic_cast<const EPictureLimit*>(&E)) return true;
    if (const auto* image = dynamic_cast<const EImageIOError*>(&E))
        return image->Fault() == ifTooLarge;
    if (const auto* undecodable = dynamic_cast<const EUndecodablePicture*>(&E))
        return undecodable->Fault() == ifTooLarge;
    return false;
}

QString PictureTooLargeText(int64_t Width, int64_t Height, int64_t Limit)
{
    // The limit is cut to whole millions, so 100000000 shows as 100.
    return NamedText(
        QStringLiteral("strLimitPicturePixels"),
        QStringLiteral("The picture has %s x %s pixels; the program reads pictures of at most %s "
                       "million pixels."),
        {QString::number(Width), QString::number(Height), QString::number(Limit / 1000000)});
}

QString PictureFileTooLargeText(int64_t Bytes, int64_t Limit)
{
    // The file's size is rounded up and the limit down. With a limit of 67108864, a file one byte
    // larger shows as 65 MB against 64, not as 64 against 64.
    return NamedText(
        QStringLiteral("strLimitPictureBytes"),
        QStringLiteral("The picture's file holds %s MB; the program reads picture "
                       "files of at most %s MB."),
        {QString::number((Bytes + (1 << 20) - 1) >> 20), QString::number(Limit >> 20)});
}

QString ReadFailureText(const std::exception& E)
{
    if (const auto* xml = dynamic_cast<const EXmlError*>(&E)) return XmlFaultText(*xml);
    const auto* image = dynamic_cast<const EImageIOError*>(&E);
    const auto* undecodable = dynamic_cast<const EUndecodablePicture*>(&E);
    // With neither picture type the fault is ifOther, so the branch for ifTooLarge can use
    // undecodable without a null test when image is null.
    const TImageFault fault = image ? image->Fault() : undecodable ? undecodable->Fault() : ifOther;
    const int64_t w = image ? image->Width() : undecodable ? undecodable->Width() : 0;
    const int64_t h = image ? image->Height() : undecodable ? undecodable->Height() : 0;
    if (fault == ifTooLarge) {
        const int64_t limit = image ? image->Limit() : undecodable->Limit();
        // An error that names no limit (0) is told with DefaultMaxPixels.
        return PictureTooLargeText(w, h, limit > 0 ? limit : DefaultMaxPixels);
    }
    if (fault == ifTruncated)
        return NamedText(QStringLiteral("strPictureDataShort"),
                         QStringLiteral("The picture declares %s x %s pixels, more than its data "
                                        "holds: its file is damaged or cut short."),
                         {QString::number(w), QString::number(h)});
    // Takes the remaining picture faults, including an EUndecodablePicture made from a message
    // alone, whose fault stays ifOther. It stands before the fallbacks below so that the decoder's
    // English is not shown.
    if (image || undecodable)
        return NamedText(QStringLiteral("strPictureUndecodable"),
                         QStringLiteral("The picture's data is damaged or in a form the program "
                                        "does not read."),
                         {});
    if (dynamic_cast<const std::bad_alloc*>(&E))
        return NamedText(QStringLiteral("strReadOutOfMemory"),
                         QStringLiteral("There is not enough memory to read it."), {});
    if (const auto* own = dynamic_cast<const EDtpError*>(&E)) return own->Message();
    return QString::fromUtf8(E.what());
}

} // namespace plakora

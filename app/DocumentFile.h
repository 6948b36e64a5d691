// Card document files. A ".pkd" file is a container of two entries: "thumb", a JPEG of the
// front page (quality 80; 270 x 150, 150 x 270 or 150 x 150 pixels by the page's shape), and
// "page", the zlib-compressed document archive. The reader also takes an archive on its own
// (a file that begins with "STOR" and has no "page" entry) and a bare zlib stream of an
// archive. Every size is bounded, a file that cannot be read raises with the reason, and a
// save goes through a temporary file in the target's folder renamed over the target, so that
// a failure leaves the old file as it was. What the main window does around loading and
// saving is not here.
#pragma once

#include "engine/model/dtpError.h"
#include "engine/storage/dtpDocumentLimits.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <cstdint>

class QIODevice;

namespace plakora {

class TdtpDocument;
class TsdStorage;

// The largest document file and the largest inflated archive the program reads, unless
// other limits are put in force (DocumentLimits(), which the readers and the save check use).
inline constexpr int64_t MaxDocumentFileSize = TDocumentLimits{}.FileBytes;
inline constexpr int64_t MaxDocumentArchiveSize = TDocumentLimits{}.ArchiveBytes;

// The container's entries.
inline constexpr char ThumbEntry[] = "thumb";
inline constexpr char PageEntry[] = "page";

// A save that could not even create its file beside the target (the folder cannot be written,
// the name is no file); nothing was written.
class EDocumentFileNotCreated : public EDtpError
{
public:
    using EDtpError::EDtpError;
};

// A card file that cannot be read, told in the user's words and naming the file once: it is
// not there, no file, cannot be opened (with the system's reason), or holds no card.
class EDocumentReadError : public EDtpError
{
public:
    using EDtpError::EDtpError;
};

// The file could be read but holds no card this program can open (another kind of file, or a
// card that is damaged). Message() says so in the user's words with the reader's own after it.
class ENotACardError : public EDocumentReadError
{
public:
    ENotACardError(const QString& FileName, const QString& Detail);
    const QString& Detail() const { return FDetail; }

private:
    QString FDetail;
};

// Why a path named by the user or the command line cannot be opened as a document (not
// there, a folder, a FIFO, a device, too large), or an empty string when it can be tried.
QString CheckDocumentPath(const QString& Path);

// ---- reading -----------------------------------------------------------------------------

// Reads the bytes of a document file into Doc, using Container as scratch space (left
// empty). Raises EDtpError when the bytes are no document; Doc is then as it was.
void ReadDocumentBytes(TdtpDocument& Doc, TsdStorage& Container, const QByteArray& Bytes);
// CheckDocumentPath, then the file, read in pieces (never whole into memory). Bytes that are
// no card raise ENotACardError.
void ReadDocumentFile(TdtpDocument& Doc, TsdStorage& Container, const QString& Path);
// What the user is told when reading Path failed with E: a read error's own message, else the
// file's name with the reason.
QString DocumentOpenFailureText(const QString& Path, const std::exception& E);

// ---- writing -----------------------------------------------------------------------------

// The thumbnail's pixel size for a page of that size in millimetres.
QSize DocumentThumbnailSize(float PageWidth, float PageHeight);
// The thumbnail of the front page as a JPEG of quality 80 (empty without a first page).
QByteArray DocumentThumbnailJpeg(TdtpDocument& Doc);
// Writes the document file of Doc to Out, using Container as scratch space (left empty).
// Raises EDocumentLimit when the file would exceed a limit of its reader (DocumentLimits()):
// what a save writes, a load reads.
void WriteDocument(TdtpDocument& Doc, TsdStorage& Container, QIODevice& Out);
// WriteDocument into a temporary file beside Path, renamed over Path once it is complete.
// Raises EDocumentFileNotCreated when the temporary file cannot be made, EDtpError for every
// later failure, with the reason in the user's language (a limit of the reader and how to
// get under it, the system's reason of a failed write); the file that was at Path is then
// untouched.
void SaveDocumentFile(TdtpDocument& Doc, TsdStorage& Container, const QString& Path);

// Whether two paths name one file (the same device and inode); false when either is missing.
bool SameFileIdentity(const QString& A, const QString& B);

// ---- the side thumbnail of older documents -------------------------------------------------

// "card.jpg" beside "card.pkd"; empty for a name that does not end in ".pkd".
QString SideThumbnailName(const QString& DocumentPath);
// Whether JpegPath is an old side thumbnail of that document: a small regular JPEG file (no
// link, not the document itself) of one of the thumbnail sizes. A photo of the same name is
// not one.
bool IsOldSideThumbnail(const QString& DocumentPath, const QString& JpegPath);
// Deletes the document's side thumbnail when it is one; answers whether a file was deleted.
bool RemoveOldSideThumbnail(const QString& DocumentPath);

} // namespace plakora

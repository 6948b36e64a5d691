// Reading a card document file into the main document: a ".pkd" container whose "page"
// entry holds the zlib-compressed document archive, an archive on its own (a file that
// begins with "STOR" and has no "page" entry) or a bare zlib stream of an archive. Every
// size is bounded, and a file that cannot be read raises with the reason; the caller keeps
// the file name only after a successful read.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace plakora {

class TdtpDocument;
class TsdStorage;

// The largest document file and the largest inflated archive the program reads.
inline constexpr int64_t MaxDocumentFileSize = int64_t(1) << 30;
inline constexpr int64_t MaxDocumentArchiveSize = int64_t(1) << 30;

// Why a path named by the user or the command line cannot be opened as a document (not
// there, a folder, a FIFO, a device, too large), or an empty string when it can be tried.
QString CheckDocumentPath(const QString& Path);

// Inflates a zlib stream; raises EDtpError for damaged data or more than MaxSize bytes.
QByteArray InflateZlib(const QByteArray& Data, int64_t MaxSize = MaxDocumentArchiveSize);

// Reads the bytes of a document file into Doc, using Container as scratch space (left
// empty). Raises EDtpError when the bytes are no document.
void ReadDocumentBytes(TdtpDocument& Doc, TsdStorage& Container, const QByteArray& Bytes);
// CheckDocumentPath, then the file's bytes through ReadDocumentBytes.
void ReadDocumentFile(TdtpDocument& Doc, TsdStorage& Container, const QString& Path);

} // namespace plakora

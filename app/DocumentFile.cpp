#include "DocumentFile.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpError.h"
#include "engine/storage/sdStorage.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

#include <zlib.h>

#include <filesystem>
#include <system_error>

namespace plakora {

QString CheckDocumentPath(const QString& Path)
{
    if (Path.isEmpty()) return QStringLiteral("No file name was given.");
    const std::filesystem::path p(QFile::encodeName(Path).toStdString());
    std::error_code ec;
    const auto status = std::filesystem::status(p, ec);
    switch (status.type()) {
    case std::filesystem::file_type::not_found:
        return QStringLiteral("Cannot find file \"%1\".").arg(Path);
    case std::filesystem::file_type::regular:
        break;
    case std::filesystem::file_type::directory:
        return QStringLiteral("\"%1\" is a folder, not a card document.").arg(Path);
    case std::filesystem::file_type::fifo:
    case std::filesystem::file_type::socket:
    case std::filesystem::file_type::block:
    case std::filesystem::file_type::character:
        return QStringLiteral("\"%1\" is not a regular file and cannot be opened as a card "
                              "document.")
            .arg(Path);
    default:
        return QStringLiteral("Cannot open \"%1\".").arg(Path);
    }
    const auto size = std::filesystem::file_size(p, ec);
    if (ec) return QStringLiteral("Cannot open \"%1\".").arg(Path);
    if (size > uint64_t(MaxDocumentFileSize))
        return QStringLiteral("\"%1\" is too large for a card document.").arg(Path);
    return QString();
}

QByteArray InflateZlib(const QByteArray& Data, int64_t MaxSize)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK) throw EDtpError(QStringLiteral("Cannot start decompressing"));
    QByteArray out;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.constData()));
    z.avail_in = uInt(Data.size());
    int rc = Z_OK;
    char chunk[65536];
    while (rc != Z_STREAM_END) {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            inflateEnd(&z);
            throw EDtpError(rc == Z_BUF_ERROR ? QStringLiteral("The document's data ends too early")
                                              : QStringLiteral("The document's data is damaged"));
        }
        const qsizetype got = qsizetype(sizeof chunk - z.avail_out);
        if (int64_t(out.size()) + got > MaxSize) {
            inflateEnd(&z);
            throw EDtpError(QStringLiteral("The document's data is too large"));
        }
        out.append(chunk, got);
    }
    inflateEnd(&z);
    return out;
}

namespace {

void LoadArchive(TdtpDocument& Doc, const QByteArray& Archive)
{
    QBuffer buffer;
    buffer.setData(Archive);
    buffer.open(QIODevice::ReadOnly);
    Doc.LoadFromStream(buffer);
}

} // namespace

void ReadDocumentBytes(TdtpDocument& Doc, TsdStorage& Container, const QByteArray& Bytes)
{
    struct TEmptyAfter
    {
        TsdStorage& S;
        ~TEmptyAfter() { S.Clear(); }
    } emptyAfter{Container};

    // A container that does not read is one of the other two forms.
    bool isContainer = false;
    try {
        Container.Clear();
        QBuffer buffer;
        buffer.setData(Bytes);
        buffer.open(QIODevice::ReadOnly);
        Container.LoadCopyFromStream(buffer);
        isContainer = true;
    } catch (const EDtpError&) {
        Container.Clear();
    }
    if (isContainer && Container.StreamExists(QStringLiteral("page"))) {
        const QByteArray page = Container.StreamRead(QStringLiteral("page"));
        Container.Clear();
        LoadArchive(Doc, InflateZlib(page));
        return;
    }
    Container.Clear();
    if (Bytes.startsWith("STOR")) {
        LoadArchive(Doc, Bytes);
        return;
    }
    LoadArchive(Doc, InflateZlib(Bytes));
}

void ReadDocumentFile(TdtpDocument& Doc, TsdStorage& Container, const QString& Path)
{
    const QString problem = CheckDocumentPath(Path);
    if (!problem.isEmpty()) throw EDtpError(problem);
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly))
        throw EDtpError(QStringLiteral("Cannot open \"%1\": %2").arg(Path, file.errorString()));
    if (file.size() > MaxDocumentFileSize)
        throw EDtpError(QStringLiteral("\"%1\" is too large for a card document.").arg(Path));
    // The file's size as it is now, and a byte more to see whether it grew meanwhile.
    const QByteArray bytes = file.read(file.size() + 1);
    if (file.error() != QFileDevice::NoError)
        throw EDtpError(QStringLiteral("Cannot read \"%1\": %2").arg(Path, file.errorString()));
    if (bytes.size() > MaxDocumentFileSize)
        throw EDtpError(QStringLiteral("\"%1\" is too large for a card document.").arg(Path));
    ReadDocumentBytes(Doc, Container, bytes);
}

} // namespace plakora

#include "DocumentFile.h"

#include "FileWriteTexts.h"
#include "LangConstants.h"

#include "engine/storage/ZlibStream.h"
#include "engine/storage/dtpReadFailure.h"
#include "platform/core/AtomicFile.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "engine/storage/sdStorage.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/imageio/ImageIO.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace plakora {

namespace {

// A translated constant with the arguments in place.
QString Constant(const char* Name, const QStringList& Args)
{
    return FormatLangText(LangConst(QString::fromLatin1(Name)), Args);
}

} // namespace

QString CheckDocumentPath(const QString& Path)
{
    if (Path.isEmpty()) return Constant("strOpenNoName", {});
    const std::filesystem::path p(QFile::encodeName(Path).toStdString());
    std::error_code ec;
    const auto status = std::filesystem::status(p, ec);
    switch (status.type()) {
    case std::filesystem::file_type::not_found:
        return Constant("strOpenNotFound", {Path});
    case std::filesystem::file_type::regular:
        break;
    case std::filesystem::file_type::directory:
        return Constant("strOpenIsFolder", {Path});
    case std::filesystem::file_type::fifo:
    case std::filesystem::file_type::socket:
    case std::filesystem::file_type::block:
    case std::filesystem::file_type::character:
        return Constant("strOpenNotRegular", {Path});
    default:
        return Constant("strOpenCannot", {Path});
    }
    const auto size = std::filesystem::file_size(p, ec);
    if (ec) return Constant("strOpenCannot", {Path});
    if (size > uint64_t(DocumentLimits().FileBytes))
        return Constant("strOpenTooLarge", {Path});
    return QString();
}

// ---- reading -----------------------------------------------------------------------------

namespace {

// Leaves the scratch container empty on every way out.
struct TEmptyAfter
{
    TsdStorage& S;
    ~TEmptyAfter()
    {
        try {
            S.Clear();
        } catch (...) {
        }
    }
};

// Loads the archive inflated from Compressed; the inflater's reason for stopping wins over
// the read error the archive then sees.
void LoadInflated(TdtpDocument& Doc, QIODevice& Compressed)
{
    TInflateReader reader(Compressed, DocumentLimits().ArchiveBytes);
    try {
        Doc.LoadFromStream(reader);
    } catch (const EDtpError&) {
        if (reader.Failed()) throw EDtpError(reader.ErrorText());
        throw;
    }
}

void LoadArchiveBytes(TdtpDocument& Doc, const QByteArray& Archive)
{
    QBuffer buffer;
    buffer.setData(Archive);
    buffer.open(QIODevice::ReadOnly);
    Doc.LoadFromStream(buffer);
}

// The compressed archive of a ".pkd" container, or a null array when Container holds none.
QByteArray PageEntryOf(TsdStorage& Container)
{
    if (!Container.StreamExists(QString::fromLatin1(PageEntry))) return QByteArray();
    QByteArray page = Container.StreamRead(QString::fromLatin1(PageEntry));
    if (page.isNull()) page = QByteArray(""); // an empty entry is still an entry
    return page;
}

} // namespace

void ReadDocumentBytes(TdtpDocument& Doc, TsdStorage& Container, const QByteArray& Bytes)
{
    TEmptyAfter emptyAfter{Container};
    // A container that does not read is one of the other two forms.
    QByteArray page;
    try {
        QBuffer buffer;
        buffer.setData(Bytes);
        buffer.open(QIODevice::ReadOnly);
        Container.LoadCopyFromStream(buffer);
        page = PageEntryOf(Container);
    } catch (const EStorageSpillError&) {
        throw; // no room to read it: that says nothing of the bytes
    } catch (const EDtpError&) {
    }
    Container.Clear();
    QBuffer source;
    if (!page.isNull()) {
        source.setData(page);
    } else if (Bytes.startsWith("STOR")) {
        LoadArchiveBytes(Doc, Bytes);
        return;
    } else {
        source.setData(Bytes);
    }
    source.open(QIODevice::ReadOnly);
    LoadInflated(Doc, source);
}

ENotACardError::ENotACardError(const QString& FileName, const QString& Detail)
    : EDocumentReadError(Constant("strNotACard", {FileName, Detail})), FDetail(Detail)
{
}

namespace {

void ReadCardContent(TdtpDocument& Doc, TsdStorage& Container, const QString& Path)
{
    TEmptyAfter emptyAfter{Container};
    // The container reads its index and then only the "page" entry, not the whole file: the
    // entry is inflated as it is read from the file, never held whole.
    std::unique_ptr<QIODevice> page;
    try {
        Container.LoadFromFile(Path);
        if (Container.StreamExists(QString::fromLatin1(PageEntry)))
            page = Container.StreamReader(QString::fromLatin1(PageEntry));
    } catch (const EStorageSpillError&) {
        throw; // no room to read it: that says nothing of the card
    } catch (const EDtpError&) {
    }
    if (page) {
        LoadInflated(Doc, *page);
        page.reset();
        Container.Clear();
        return;
    }
    Container.Clear();
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly))
        throw EDocumentReadError(
            Constant("strOpenFailed", {QFileInfo(Path).fileName(), file.errorString()}));
    if (file.peek(4) == "STOR") {
        file.close();
        Doc.LoadFromFile(Path);
        return;
    }
    LoadInflated(Doc, file);
}

} // namespace

void ReadDocumentFile(TdtpDocument& Doc, TsdStorage& Container, const QString& Path)
{
    const QString problem = CheckDocumentPath(Path);
    if (!problem.isEmpty()) throw EDocumentReadError(problem);
    // A card too large for memory spills into the temporary folder, or else beside itself.
    const TsdSpillFolder spill(QFileInfo(Path).absolutePath());
    try {
        ReadCardContent(Doc, Container, Path);
    } catch (const EDocumentReadError&) {
        throw;
    } catch (const EStorageSpillError& e) {
        // No room to read the card is not a damaged card.
        throw EDocumentReadError(
            Constant("strOpenNoSpillRoom", {QFileInfo(Path).fileName(), e.Message()}));
    } catch (const EDtpError& e) {
        // A file that cannot be opened at all says so; bytes that do not read as a card are
        // said to be none.
        QFile file(Path);
        if (!file.open(QIODevice::ReadOnly))
            throw EDocumentReadError(
                Constant("strOpenFailed", {QFileInfo(Path).fileName(), file.errorString()}));
        throw ENotACardError(QFileInfo(Path).fileName(), e.Message());
    }
}

QString DocumentOpenFailureText(const QString& Path, const std::exception& E)
{
    if (const auto* told = dynamic_cast<const EDocumentReadError*>(&E)) return told->Message();
    return Constant("strOpenFailed", {QFileInfo(Path).fileName(), ReadFailureText(E)});
}

// ---- writing -----------------------------------------------------------------------------

QSize DocumentThumbnailSize(float PageWidth, float PageHeight)
{
    if (PageWidth > PageHeight) return {270, 150};
    if (PageHeight > PageWidth) return {150, 270};
    return {150, 150};
}

QByteArray DocumentThumbnailJpeg(TdtpDocument& Doc)
{
    TdtpPage* page = Doc.Pages(0);
    if (!page) return QByteArray();
    page->LoadPageAsNeeded();
    const QSize size = DocumentThumbnailSize(page->PageWidth(), page->PageHeight());
    TBitmap32 bitmap;
    page->ExportToBitmapDIB(bitmap, size.width(), size.height(), 0, dtPrinter);
    if (bitmap.Width() <= 0 || bitmap.Height() <= 0) return QByteArray();
    TJpegWriteOptions options;
    options.Quality = 80;
    return EncodeJpeg(bitmap, options);
}

void WriteDocument(TdtpDocument& Doc, TsdStorage& Container, QIODevice& Out)
{
    TEmptyAfter emptyAfter{Container};
    Container.Clear();
    const QByteArray thumb = DocumentThumbnailJpeg(Doc);
    TDeflateWriter page;
    Doc.SaveToStream(page);
    page.Finish();
    // The reader inflates at most this much: more would be a card that does not open.
    const TDocumentLimits& limits = DocumentLimits();
    if (page.Consumed() > limits.ArchiveBytes)
        throw EDocumentLimit(dlArchiveBytes, 0, page.Consumed(), limits.ArchiveBytes);
    Container.StreamWrite(QString::fromLatin1(ThumbEntry), thumb);
    Container.StreamWrite(QString::fromLatin1(PageEntry), page.Output());
    const qint64 start = Out.pos();
    Container.SaveToStream(Out);
    if (Out.pos() - start > limits.FileBytes)
        throw EDocumentLimit(dlFileBytes, 0, Out.pos() - start, limits.FileBytes);
}

void SaveDocumentFile(TdtpDocument& Doc, TsdStorage& Container, const QString& Path)
{
    TAtomicFile file(Path);
    if (!file.open(QIODevice::WriteOnly)) throw EDocumentFileNotCreated(file.errorString());
    // What is too large for memory spills into the temporary folder, or else beside the card.
    const TsdSpillFolder spill(QFileInfo(Path).absolutePath());
    try {
        WriteDocument(Doc, Container, file);
    } catch (const EDocumentLimit& e) {
        file.CancelWriting();
        throw EDtpError(DocumentLimitText(e));
    } catch (const EStorageSpillError& e) {
        file.CancelWriting();
        throw EDtpError(Constant("strSaveNoSpillRoom", {Path, e.Message()}));
    } catch (...) {
        // A write that failed says why in the system's words, not the container's.
        const bool writeFailed = file.Failure() == wfWrite;
        file.CancelWriting();
        if (writeFailed) throw EDtpError(file.errorString());
        throw;
    }
    if (!file.Commit()) throw EDtpError(file.errorString());
}

// ---- the side thumbnail --------------------------------------------------------------------

QString SideThumbnailName(const QString& DocumentPath)
{
    if (!DocumentPath.endsWith(QStringLiteral(".pkd"), Qt::CaseInsensitive)) return QString();
    return DocumentPath.chopped(4) + QStringLiteral(".jpg");
}

bool SameFileIdentity(const QString& A, const QString& B)
{
    struct stat sa
    {
    }, sb{};
    if (::stat(QFile::encodeName(A).constData(), &sa) != 0) return false;
    if (::stat(QFile::encodeName(B).constData(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool IsOldSideThumbnail(const QString& DocumentPath, const QString& JpegPath)
{
    // A thumbnail is a few kilobytes; anything large is the user's picture.
    constexpr qint64 kMaxThumbnailFile = 512 * 1024;
    const QFileInfo info(JpegPath);
    if (JpegPath.isEmpty() || info.isSymLink() || !info.isFile()) return false;
    if (info.size() <= 0 || info.size() > kMaxThumbnailFile) return false;
    if (SameFileIdentity(DocumentPath, JpegPath)) return false;
    QFile file(JpegPath);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = file.read(kMaxThumbnailFile + 1);
    try {
        const TImageInfo image = ReadImageInfo(bytes, false);
        if (image.Type != TImageFileType::Jpeg) return false;
        const QSize size(image.Width, image.Height);
        return size == QSize(270, 150) || size == QSize(150, 270) || size == QSize(150, 150);
    } catch (const EImageIOError&) {
        return false;
    }
}

bool RemoveOldSideThumbnail(const QString& DocumentPath)
{
    const QString side = SideThumbnailName(DocumentPath);
    if (!IsOldSideThumbnail(DocumentPath, side)) return false;
    return QFile::remove(side);
}

} // namespace plakora

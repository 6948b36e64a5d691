/*
 * Turns stored image bytes into bitmaps and bitmaps back into bytes, choosing the format class
 * through a mutex-guarded, ordered registry. TdtpImageFiler looks a class up by extension and, for
 * loads from a file, then by content; it creates that class's raster and hands it a stream or a
 * file name. The "All images" raster reads the rest of the stream into memory and passes it to a
 * BMP path, the HCK reader or the shared import decoder, which shrinks pictures to the document
 * size. Formats must be registered before a raster is created, because its constructor copies its
 * options from the registry. The free functions at the end import, resample, check and export
 * without the registry.
 */
#include "engine/storage/dtpRasterFormats.h"

#include "engine/model/dtpError.h"
#include "engine/storage/dtpHckFormat.h"
#include "engine/storage/dtpReadFailure.h"
#include "platform/core/AtomicFile.h"

#include <QBuffer>
#include <QFile>
#include <QIODevice>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace plakora {

// ---- stream helpers ----------------------------------------------------------------------------

int64_t ReadStreamUpTo(QIODevice& s, void* buffer, int64_t count)
{
    if (count <= 0) return 0;
    int64_t done = 0;
    auto* p = static_cast<char*>(buffer);
    // One read may deliver less than was asked for, so reading goes on until count is reached.
    // Both 0 and -1 end the loop, and the caller sees only a smaller total.
    while (done < count) {
        const qint64 r = s.read(p + done, count - done);
        if (r <= 0) break;
        done += r;
    }
    return done;
}

void ReadStreamExact(QIODevice& s, void* buffer, int64_t count)
{
    // On a short read the bytes that did arrive are already in buffer and the position has moved,
    // so a caller that wants to retry must seek back itself.
    if (count < 0 || ReadStreamUpTo(s, buffer, count) != count) throw EStreamReadError();
}

int32_t ReadStreamInt32(QIODevice& s)
{
    uint8_t b[4];
    ReadStreamExact(s, b, 4);
    // Little-endian: the bytes 01 02 00 00 give 1 + 2 * 256 = 513. Each byte is widened to
    // uint32_t before its shift, since shifting a promoted int by 24 could run into the sign bit.
    return int32_t(uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) |
                   (uint32_t(b[3]) << 24));
}

int64_t StreamRemaining(const QIODevice& s)
{
    if (s.isSequential()) return -1;
    // The clamp keeps a position beyond the end from giving a negative number, which callers would
    // confuse with the -1 of a sequential device.
    return std::max<int64_t>(0, s.size() - s.pos());
}

bool SkipStreamBytes(QIODevice& s, int64_t count)
{
    if (count < 0) return false;
    if (count == 0) return true;
    if (!s.isSequential()) {
        // The count is compared with the bytes left rather than added to the position first, so a
        // huge count cannot overflow before it is refused.
        if (count > s.size() - s.pos()) return false;
        return s.seek(s.pos() + count);
    }
    char buf[4096];
    while (count > 0) {
        // A sequential device cannot be rewound, so bytes discarded before an early end stay
        // consumed when false is returned.
        const qint64 r = s.read(buf, std::min<int64_t>(count, sizeof buf));
        if (r <= 0) return false;
        count -= r;
    }
    return true;
}

bool SeekStreamNoGrow(QIODevice& s, int64_t pos)
{
    if (pos < 0 || s.isSequential() || pos > s.size()) return false;
    return s.seek(pos);
}

namespace {
EStreamReadError StreamTooLarge()
{
    return EStreamReadError(NamedText(QStringLiteral("strStreamTooLarge"),
                                      QStringLiteral("Stream too large to read"), {}));
}
} // namespace

QByteArray ReadStreamToEnd(QIODevice& s, int64_t maxBytes)
{
    if (!s.isSequential()) {
        const int64_t left = StreamRemaining(s);
        // With a known size the limit is tested before the buffer is allocated. A remainder of
        // exactly maxBytes is accepted.
        if (left > maxBytes) throw StreamTooLarge();
        QByteArray out;
        out.resize(qsizetype(left));
        ReadStreamExact(s, out.data(), left);
        return out;
    }
    QByteArray out;
    char buf[65536];
    for (;;) {
        const qint64 r = s.read(buf, sizeof buf);
        if (r <= 0) break;
        // A sequential device has no known size, so the limit is tested against the running total
        // before each block is appended; out never grows beyond maxBytes.
        if (out.size() + r > maxBytes) throw StreamTooLarge();
        out.append(buf, qsizetype(r));
    }
    return out;
}

void WriteStreamBytes(QIODevice& s, const void* data, int64_t count)
{
    if (count <= 0) return;
    // A partial write counts as a failure, and the bytes already accepted by the device are not
    // taken back.
    if (s.write(static_cast<const char*>(data), count) != count) throw StreamWriteError(&s);
}

EDtpError StreamWriteError(const QIODevice* s)
{
    const QString why = s ? s->errorString() : QString();
    // "Unknown error" is QIODevice's text when no reason was set, so it is treated like an empty
    // reason and the message without a reason is used.
    if (why.isEmpty() || why == QLatin1String("Unknown error"))
        return EDtpError(NamedText(QStringLiteral("strStreamWriteError"),
                                   QStringLiteral("Stream write error"), {}));
    return EDtpError(NamedText(QStringLiteral("strStreamWriteErrorWhy"),
                               QStringLiteral("Stream write error: %s"), {why}));
}

// ---- registry ------------------------------------------------------------------------------------

namespace {

// A function-local static is built on first use, and thread-safely, so the lock and the list also
// work when a format is registered during static initialisation.
std::mutex& RegistryLock()
{
    static std::mutex m;
    return m;
}
// The reference may be used only while RegistryLock() is held: push_back can move the entries and
// invalidate pointers into the list.
std::vector<TRasterClassHolder>& Registry()
{
    static std::vector<TRasterClassHolder> r;
    return r;
}

// Delphi's ExtractFileExt: from the last dot after the last path delimiter, dot included.
QString ExtractFileExt(const QString& fileName)
{
    // Scanning from the end makes the last dot win: "a.tar.gz" gives ".gz". A delimiter met first
    // ends the search, so "dir.x/name" has no extension.
    for (qsizetype i = fileName.size() - 1; i >= 0; --i) {
        const QChar c = fileName[i];
        if (c == '.') return fileName.mid(i);
        if (c == '/' || c == '\\' || c == ':') break;
    }
    return QString();
}

// The first holder whose extension list holds Ext (lower-cased) + ";", optionally with a
// required option.
const TRasterClassHolder* FindHolderByExt(const std::vector<TRasterClassHolder>& reg,
                                          const QString& ext, int requiredOption = -1)
{
    if (ext.isEmpty()) return nullptr;
    // The dot anchors the start of the key and the semicolon its end, so ".tif" finds ".tif;" but
    // not ".tiff;". An ext passed without its dot could match the tail of a longer entry, as "pg;"
    // does in ".jpg;".
    const QString key = ext.toLower() + ";";
    for (const auto& h : reg) {
        // The parameter is an int so that -1 can mean "no option required"; values from 0 up are
        // members of TdtpRasterOption.
        if (requiredOption >= 0 &&
            !HasRasterOption(h.FOptions, static_cast<TdtpRasterOption>(requiredOption)))
            continue;
        if (h.FExtensions.contains(key)) return &h;
    }
    return nullptr;
}

std::unique_ptr<TdtpRaster> Instantiate(TdtpRasterClassRef cls)
{
    // Gives null for a missing class or factory, so a caller has to test the result before using
    // it.
    return cls && cls->Create ? cls->Create() : nullptr;
}

} // namespace

void RegisterRasterFormat(TdtpRasterClassRef aClass, const QString& formatName,
                          const QString& extensions, TdtpRasterOptions options)
{
    if (!aClass) return;
    std::lock_guard<std::mutex> lock(RegistryLock());
    auto& reg = Registry();
    for (auto& h : reg) {
        // A class is identified by the address of its record, so StaticClass() has to return the
        // same static object on every call. Overwriting in place also keeps the entry's rank,
        // which matters because lookups take the first match.
        if (h.FClass == aClass) {
            h.FFormatName = formatName;
            h.FExtensions = extensions.toLower();
            h.FOptions = options;
            return;
        }
    }
    TRasterClassHolder h;
    h.FClass = aClass;
    h.FFormatName = formatName;
    h.FClassName = QString::fromUtf8(aClass->ClassName);
    h.FExtensions = extensions.toLower();
    h.FOptions = options;
    reg.push_back(h);
}

std::vector<TRasterClassHolder> RasterFormats()
{
    // Callers get a copy so that they can probe and create rasters without the lock. The
    // TdtpRaster constructor calls GetRasterOptions, which takes this same non-recursive mutex, so
    // creating a raster under the lock would deadlock.
    std::lock_guard<std::mutex> lock(RegistryLock());
    return Registry();
}

void ClearRasterFormats()
{
    std::lock_guard<std::mutex> lock(RegistryLock());
    Registry().clear();
}

// The semicolon after the last entry is required: the extension lookup and ExtensionsToMask both
// recognise an entry only by the semicolon that follows it.
const char* const AllImagesExtensions =
    ".TIF;.TIFF;.FAX;.G3N;.G3F;.XIF;.GIF;.JPG;.JPEG;.JPE;.JIF;.PCX;.BMP;.DIB;.RLE;.ICO;.CUR;"
    ".PNG;.DCM;.DIC;.DICOM;.WMF;.EMF;.TGA;.TARGA;.VDA;.ICB;.VST;.PIX;.PXM;.PPM;.PGM;.PBM;"
    ".WBMP;.JP2;.J2K;.JPC;.J2C;.PS;.EPS;.PDF;.DCX;.CRW;.CR2;.NEF;.RAW;.PEF;.RAF;.X3F;.BAY;"
    ".ORF;.SRF;.MRW;.DCR;.SR2;.PSD;.WDP;.HDP;.msk;";

void RegisterRasterFormats()
{
    // This class accepts any content, so registered first it ends every search by content. ".hck"
    // is not in its list, so a lookup by that extension passes on to THckImage.
    RegisterRasterFormat(&TdtpAllFormat::StaticClass(), "All images",
                         QString::fromLatin1(AllImagesExtensions), AllImagesOptions);
    RegisterRasterFormat(&THckImage::StaticClass(), "HCK Image", ".hck;", HckImageOptions);
}

TdtpRasterClassRef FindRasterClass(const QString& fileName)
{
    // Only the extension of the name counts; the file need not exist.
    const QString ext = ExtractFileExt(fileName);
    std::lock_guard<std::mutex> lock(RegistryLock());
    const TRasterClassHolder* h = FindHolderByExt(Registry(), ext);
    return h ? h->FClass : nullptr;
}

TdtpRasterOptions GetRasterOptions(TdtpRasterClassRef aClass)
{
    std::lock_guard<std::mutex> lock(RegistryLock());
    for (const auto& h : Registry())
        if (h.FClass == aClass) return h.FOptions;
    // An unregistered class has no options, so a raster made from it refuses the base class's file
    // load and save.
    return 0;
}

QString ExtensionsToMask(const QString& extensions)
{
    QStringList parts;
    qsizetype start = 0;
    for (qsizetype i = 0; i < extensions.size(); ++i) {
        if (extensions[i] == ';') {
            // ".tif;.tiff;" becomes "*.tif;*.tiff". Text after the last semicolon would be
            // dropped.
            parts << "*" + extensions.mid(start, i - start);
            start = i + 1;
        }
    }
    return parts.join(';');
}

namespace {
QString BuildFilter(TdtpRasterOption option, QStringList* masksOut)
{
    QStringList items, masks;
    for (const auto& h : RasterFormats()) {
        if (!HasRasterOption(h.FOptions, option)) continue;
        const QString mask = ExtensionsToMask(h.FExtensions);
        // The mask appears twice, once in the visible label and once as the pattern, as in "HCK
        // Image (*.hck)|*.hck". Passing both values to one arg call keeps a percent sign in a name
        // from being taken for a placeholder.
        items << QString("%1 (%2)|%2").arg(h.FFormatName, mask);
        masks << mask;
    }
    if (masksOut) *masksOut = masks;
    return items.join('|');
}
} // namespace

QString GetRasterOpenFilter()
{
    QStringList masks;
    const QString items = BuildFilter(ofLoadFile, &masks);
    // The first entry joins the masks of all loadable formats, so one choice shows every
    // registered picture type.
    return QString("Graphic formats|%1|%2|All Formats (*.*)|*.*").arg(masks.join(';'), items);
}

QString GetRasterSaveFilter() { return BuildFilter(ofSaveFile, nullptr); }

QString RasterFilterToQt(const QString& filter)
{
    const QStringList parts = filter.split('|');
    QStringList out;
    // Names and masks alternate, so the loop steps by two and ignores a trailing name that has no
    // mask.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString name = parts[i];
        const qsizetype paren = name.lastIndexOf(" (");
        // The label's own mask is cut off because the Qt form adds it again: "HCK Image (*.hck)"
        // is reduced to "HCK Image" and then gets " (*.hck)" back.
        if (paren > 0 && name.endsWith(')')) name = name.left(paren);
        QString mask = parts[i + 1];
        mask.replace(';', ' ');
        out << QString("%1 (%2)").arg(name, mask);
    }
    return out.join(";;");
}

// ---- TdtpRaster ----------------------------------------------------------------------------------

TdtpRaster::TdtpRaster(TdtpRasterClassRef cls) : FClass(cls), FOptions(GetRasterOptions(cls)) {}
TdtpRaster::~TdtpRaster() = default;

// Accepting a null stream tells FindLoadRaster that the extension alone is enough and the content
// need not be probed.
bool TdtpRaster::BaseCanLoad(QIODevice*) { return true; }

void TdtpRaster::LoadImageFromFile(const QString& fileName, TBitmap32* dib, TPoint maxSize,
                                   int32_t page)
{
    if (!HasRasterOption(FOptions, ofLoadStream)) throw ERasterError("Method not implemented");
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EDtpError(FileCannotOpenText(fileName, f.errorString()));
    // Zero document sizes and dpi mean there is no document to fit; ImportTargetSize then returns
    // the image's own size.
    LoadImageFromStream(&f, dib, maxSize, page, 0, 0, 0);
    // The position after the load is the number of bytes consumed, capped because FStreamSize has
    // only 32 bits.
    FStreamSize = int32_t(std::min<int64_t>(f.pos(), INT32_MAX));
}

void TdtpRaster::LoadImageFromStream(QIODevice*, TBitmap32*, TPoint, int32_t, float, float, float)
{
    throw ERasterError("Loading from stream is not implemented");
}

void TdtpRaster::SaveImageToStream(QIODevice*, const TBitmap32*)
{
    throw ERasterError("Method not implemented");
}

void TdtpRaster::SaveImageToFile(const QString& fileName, const TBitmap32* dib)
{
    if (!HasRasterOption(FOptions, ofSaveStream)) throw ERasterError("Method not implemented");
    TAtomicFile f(fileName);
    if (!f.open(QIODevice::WriteOnly))
        throw EDtpError(NamedText(QStringLiteral("strFileCannotCreate"),
                                  QStringLiteral("Cannot create file \"%s\". %s"),
                                  {fileName, f.errorString()}));
    try {
        SaveImageToStream(&f, dib);
    } catch (...) {
        // Commit is reached only when the encoder returned normally. Any exception cancels the
        // writing first and then goes on to the caller unchanged.
        f.CancelWriting();
        throw;
    }
    FStreamSize = int32_t(std::min<int64_t>(f.pos(), INT32_MAX));
    if (!f.Commit())
        throw EDtpError(NamedText(QStringLiteral("strFileCannotWrite"),
                                  QStringLiteral("Cannot write file \"%s\". %s"),
                                  {fileName, f.errorString()}));
}

// ---- the filer -------------------------------------------------------------------------------------

TdtpImageFiler::TdtpImageFiler() = default;
TdtpImageFiler::~TdtpImageFiler() = default;

void TdtpImageFiler::FreeRaster() { FRaster.reset(); }

void TdtpImageFiler::SetExtension(const QString& v)
{
    if (v == FExtension) return;
    FExtension = v;
    // The raster was chosen for the old extension, so it is dropped and the next load or save
    // chooses again. Setting the same value keeps it, together with its load info.
    FreeRaster();
}

void TdtpImageFiler::SetFileName(const QString& v)
{
    if (v == FFileName) return;
    FFileName = v;
    FreeRaster();
}

const TdtpLoadInfo& TdtpImageFiler::LoadInfo() const
{
    // A reference is returned, so the empty result needs an object that outlives the call. A
    // reference into FRaster is valid only until that raster is dropped.
    static const TdtpLoadInfo none;
    return FRaster ? FRaster->LoadInfo() : none;
}

void TdtpImageFiler::FindLoadRaster()
{
    // A raster already chosen is used again. Assigning Stream does not drop it; only a changed
    // extension or file name does.
    if (FRaster) return;
    // A file name overrules an extension set earlier, even when the name has none and leaves
    // FExtension empty.
    if (!FFileName.isEmpty()) FExtension = ExtractFileExt(FFileName);
    const std::vector<TRasterClassHolder> reg = RasterFormats();

    // Asks Cls about the content: the filer's stream when the class loads from streams, else
    // the file; with neither the class counts as refused. The stream's position is kept.
    auto probe = [&](TdtpRasterClassRef cls, bool allowStream) -> bool {
        if (allowStream && Stream) {
            const int64_t pos = Stream->pos();
            const bool ok = cls->CanLoad(Stream);
            if (!Stream->isSequential()) Stream->seek(pos);
            return ok;
        }
        if (FFileName.isEmpty()) return false;
        QFile f(FFileName);
        if (!f.open(QIODevice::ReadOnly)) return false;
        return cls->CanLoad(&f);
    };

    if (!FExtension.isEmpty()) {
        if (const TRasterClassHolder* h = FindHolderByExt(reg, FExtension)) {
            // Accepting null settles the choice by extension. Otherwise the class must recognise
            // the actual content, and if it refuses, the search by content below takes over.
            if (h->FClass->CanLoad(nullptr)) {
                FRaster = Instantiate(h->FClass);
                return;
            }
            if (probe(h->FClass, HasRasterOption(h->FOptions, ofLoadStream))) {
                FRaster = Instantiate(h->FClass);
                return;
            }
        }
    }
    // By content: only a file can supply it here.
    if (FFileName.isEmpty()) return;
    QFile f(FFileName);
    if (!f.open(QIODevice::ReadOnly)) return;
    for (const auto& h : reg) {
        // Each class is asked from the first byte, wherever the previous probe left the file.
        f.seek(0);
        if (h.FClass->CanLoad(&f)) {
            FRaster = Instantiate(h.FClass);
            return;
        }
    }
}

void TdtpImageFiler::LoadDib(TBitmap32* dib)
{
    if (!dib) throw ERasterError("Input bitmap not assigned");
    FindLoadRaster();
    if (!FRaster)
        throw ERasterError(NamedText(QStringLiteral("strPictureUnknownType"),
                                     QStringLiteral("Unknown raster format \"%s\""), {FExtension}));
    if (Stream) {
        const int64_t start = Stream->pos();
        FRaster->LoadImageFromStream(Stream, dib, MaxSize, Page, DocumentWidth, DocumentHeight,
                                     DocumentDpi);
        // For a random-access stream this is what the raster consumed, not the stream's whole
        // size, so an image embedded in a larger stream is measured by itself.
        FFileSize = Stream->pos() - start;
    } else if (HasRasterOption(FRaster->Options(), ofLoadStream)) {
        QFile f(FFileName);
        if (!f.open(QIODevice::ReadOnly))
            throw EDtpError(FileCannotOpenText(FFileName, f.errorString()));
        // The file is opened here instead of in LoadImageFromFile because only the stream method
        // can receive the document size and dpi that limit the decoded size.
        FRaster->LoadImageFromStream(&f, dib, MaxSize, Page, DocumentWidth, DocumentHeight,
                                     DocumentDpi);
        FFileSize = f.size();
    } else {
        FRaster->LoadImageFromFile(FFileName, dib, MaxSize, Page);
        FFileSize = FRaster->StreamSize();
    }
    FPageCount = FRaster->PageCount();
}

void TdtpImageFiler::SaveDib(const TBitmap32* dib)
{
    if (!dib) throw ERasterError("Input bitmap not assigned");
    if (!FRaster) {
        QString ext = ExtractFileExt(FFileName);
        if (ext.isEmpty()) ext = FExtension;
        const std::vector<TRasterClassHolder> reg = RasterFormats();
        // ofSaveFile is required here even when the output goes to Stream; whether the class can
        // write to a stream is decided separately below.
        const TRasterClassHolder* h = FindHolderByExt(reg, ext, ofSaveFile);
        if (!h) throw ERasterError(QString("Cannot save format \"%1\"").arg(ext));
        FRaster = Instantiate(h->FClass);
        if (!FRaster) throw ERasterError(QString("Cannot save format \"%1\"").arg(ext));
    }
    if (Stream && HasRasterOption(FRaster->Options(), ofSaveStream)) {
        const int64_t start = Stream->pos();
        FRaster->SaveImageToStream(Stream, dib);
        FFileSize = Stream->size() - start;
    } else {
        FRaster->SaveImageToFile(FFileName, dib);
        FFileSize = QFile(FFileName).size();
    }
}

void LoadBitmapFromStream(QIODevice& stream, const QString& extension, TBitmap32* dib,
                          TPoint maxSize, int32_t page, float documentWidth,
                          float documentHeight, float documentDpi, TdtpLoadInfo* loadInfo)
{
    TdtpImageFiler filer;
    // A zero side, such as 0 x 500, keeps the filer's default of 4000 x 4000. The factors are
    // widened first because 70000 x 70000 exceeds 32 bits.
    if (int64_t(maxSize.X) * int64_t(maxSize.Y) > 0) filer.MaxSize = maxSize;
    filer.SetExtension(extension);
    filer.Stream = &stream;
    filer.Page = page;
    filer.DocumentWidth = documentWidth;
    filer.DocumentHeight = documentHeight;
    filer.DocumentDpi = documentDpi;
    filer.LoadDib(dib);
    // The info is copied because it belongs to the raster, which is destroyed with the filer on
    // return.
    if (loadInfo) *loadInfo = filer.LoadInfo();
}

void SaveBitmapToFile(const QString& fileName, const TBitmap32* dib)
{
    TdtpImageFiler filer;
    filer.SetFileName(fileName);
    filer.SaveDib(dib);
}

QByteArray EncodeBitmapForStorage(const TBitmap32& bitmap, const QString& extension,
                                  const QByteArray& original, bool modified,
                                  QString* chosenExtension)
{
    if (!modified && !original.isEmpty()) {
        // Here the extension is returned exactly as given, without the lower-casing or the added
        // dot of the encoding path.
        if (chosenExtension) *chosenExtension = extension;
        return original;
    }
    QString ext = extension.isEmpty() ? QString(".hck") : extension.toLower();
    if (!ext.startsWith('.')) ext.prepend('.');
    TdtpRasterClassRef cls = FindRasterClass("x" + ext);
    // ext itself is replaced, so the filer's lookup and chosenExtension both get ".hck". An
    // extension such as "PNG" has become ".png" by now and was looked up as "x.png".
    if (!cls || !HasRasterOption(GetRasterOptions(cls), ofSaveStream)) ext = ".hck";
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    TdtpImageFiler filer;
    filer.SetExtension(ext);
    filer.Stream = &buffer;
    filer.SaveDib(&bitmap);
    if (chosenExtension) *chosenExtension = ext;
    return buffer.data();
}

// ---- "All images" ---------------------------------------------------------------------------------

namespace {
std::unique_ptr<TdtpRaster> CreateAllFormat() { return std::make_unique<TdtpAllFormat>(); }
} // namespace

const TdtpRasterClass& TdtpAllFormat::StaticClass()
{
    static const TdtpRasterClass cls{"TdtpAllFormat", CreateAllFormat, TdtpRaster::BaseCanLoad};
    return cls;
}

TdtpAllFormat::TdtpAllFormat() : TdtpRaster(&StaticClass()) {}

// The maximum size is left unnamed because it is not applied; reduction follows from the
// document's size and dpi alone.
void TdtpAllFormat::LoadImageFromStream(QIODevice* s, TBitmap32* dib, TPoint, int32_t page,
                                        float documentWidth, float documentHeight,
                                        float documentDpi)
{
    if (page > 0) throw ERasterError("Requested non-existing page");
    if (!s) throw ERasterError("Stream to read/write is unassigned");
    if (!dib) throw ERasterError("Input bitmap not assigned");
    // The record is cleared first and its type and extension are filled in only after a decode
    // succeeds. After a failure they stay unknown and empty, so KeepSourceBytes refuses the entry.
    FLoadInfo = TdtpLoadInfo{};
    const int64_t start = s->isSequential() ? 0 : s->pos();
    const QByteArray data = ReadStreamToEnd(*s);
    FLoadInfo.StartPosition = start;
    FLoadInfo.ByteCount = data.size();
    // A 32-bit uncompressed BMP goes to the bitmap's own reader (alpha kept). Files shorter
    // than the 54 header bytes are simply not such BMP files and go to the other readers, so
    // small images of every format still load.
    const auto* d = reinterpret_cast<const uint8_t*>(data.constData());
    // The size test comes first because it guards the indexed reads. In a BMP header bytes 26-27
    // hold the plane count, 28-29 the bits per pixel and 30-33 the compression, which is zero for
    // plain pixels.
    if (data.size() >= 54 && d[0] == 'B' && d[1] == 'M' && (d[26] | (d[27] << 8)) == 1 &&
        (d[28] | (d[29] << 8)) == 32 && d[30] == 0 && d[31] == 0 && d[32] == 0 && d[33] == 0) {
        try {
            // Like every import, reduced to what the document needs while it is decoded.
            TImageInfo info = ReadImageInfo(d, size_t(data.size()), false);
            const TPoint target = ImportTargetSize(info.Width, info.Height, documentWidth,
                                                   documentHeight, documentDpi);
            TDecodeOptions options;
            options.TargetWidth = target.X;
            options.TargetHeight = target.Y;
            DecodeBmp(d, size_t(data.size()), *dib, options, &info);
            FLoadInfo.FileType = TImageFileType::Bmp;
            FLoadInfo.Extension = ".bmp";
            FLoadInfo.Lossless = true;
            FLoadInfo.Reduced = target.X != info.Width || target.Y != info.Height;
            // This path bypasses LoadImageToBitmap32, which otherwise notifies the bitmap's
            // listeners, so it has to do so itself.
            dib->Changed();
            return;
        } catch (const EImageIOError&) {
            // The image library's reader takes over.
        }
    }
    // HCK content under another name (or none): "All images" is asked first by content probes,
    // so it hands such bytes to the HCK reader instead of failing.
    if (data.size() >= 4 && std::memcmp(d, "HCK\0", 4) == 0) {
        QBuffer inner;
        inner.setData(data);
        inner.open(QIODevice::ReadOnly);
        THckImage hck;
        hck.LoadImageFromStream(&inner, dib, TPoint{4000, 4000}, 0, 0, 0, 0);
        FLoadInfo = hck.LoadInfo();
        // The HCK reader worked on the inner buffer, so its start position is replaced by the one
        // in the caller's stream.
        FLoadInfo.StartPosition = start;
        return;
    }
    LoadImageToBitmap32(*dib, data, documentWidth, documentHeight, documentDpi, &FLoadInfo);
    FLoadInfo.StartPosition = start;
}

void TdtpAllFormat::SaveImageToStream(QIODevice* s, const TBitmap32* dib)
{
    if (!s) throw ERasterError("Stream to read/write is unassigned");
    if (!dib) throw ERasterError("Input bitmap not assigned");
    SaveBitmap32AsPngOrJpeg(*dib, *s);
}

// ---- import and export -------------------------------------------------------------------

TPoint ImportTargetSize(int32_t imageW, int32_t imageH, float widthMM, float heightMM, float dpi)
{
    const TPoint same{imageW, imageH};
    const double d = std::min<double>(dpi, 300.0);
    // Written as !(x > 0), the tests also catch NaN, which a plain x <= 0 would let through.
    if (!(widthMM > 0) || !(heightMM > 0) || !(d > 0) || imageW <= 0 || imageH <= 0) return same;
    // Millimetres become pixels at 25.4 mm per inch: 100 mm at 300 dpi is 1181. The lower bound of
    // 1 keeps a tiny frame from giving an empty target.
    const int64_t tw = std::max<int64_t>(1, Round(double(widthMM) * d / 25.4));
    const int64_t th = std::max<int64_t>(1, Round(double(heightMM) * d / 25.4));
    if (tw >= imageW && th >= imageH) return same;
    int64_t nw, nh;
    // A 4000 x 3000 image for 100 x 75 mm at 300 dpi has a target of 1181 x 886. It is wider than
    // high, so the width is taken and the height follows as 1181 * 3000 / 4000 = 885. Square
    // images take the second branch.
    if (imageH < imageW) {
        nw = tw;
        nh = tw * imageH / imageW;
    } else {
        nw = th * imageW / imageH;
        nh = th;
    }
    // Scaling by the longer side alone could make the image larger than it is; it then keeps
    // its own size (and an import its own bytes).
    if (nw >= imageW || nh >= imageH) return same;
    // Integer division can bring the short side to 0, as for a 3000 x 1 strip reduced to 100 wide,
    // so both sides are kept at 1 or more.
    return TPoint{int32_t(std::max<int64_t>(1, nw)), int32_t(std::max<int64_t>(1, nh))};
}

namespace {

// Decodes Data for an import at WidthMM x HeightMM at Dpi: JPEGs at the smallest DCT scale that
// is not below the target, every image averaged down to the target while it is decoded, so that
// a large image is never held at full size.
void DecodeForImport(const QByteArray& data, TBitmap32& out, float widthMM, float heightMM,
                     float dpi, TImageInfo& info, bool& reduced)
{
    info = ReadImageInfo(data);
    const TPoint target = ImportTargetSize(info.Width, info.Height, widthMM, heightMM, dpi);
    // Without a reduction the options keep their defaults and no target size is passed to the
    // decoder.
    reduced = !(target.X == info.Width && target.Y == info.Height);
    TDecodeOptions options;
    if (reduced) {
        options.Divisor = ChooseJpegDivisor(info, target.X, target.Y);
        options.TargetWidth = target.X;
        options.TargetHeight = target.Y;
    }
    DecodeImage(data, out, options, &info);
}

bool IsLossless(TImageFileType t)
{
    return t == TImageFileType::Png || t == TImageFileType::Bmp || t == TImageFileType::Tiff ||
           t == TImageFileType::Gif;
}

} // namespace

void LoadImageToBitmap32(TBitmap32& target, const QByteArray& data, float widthMM,
                         float heightMM, float dpi, TdtpLoadInfo* loadInfo)
{
    // The destructor notifies on normal return and on an exception alike, since a failed decode
    // may already have changed the pixels. On success loadInfo is filled before the listeners run.
    // Changed() must not throw here, because an exception leaving a destructor ends the program.
    struct Notify
    {
        TBitmap32& b;
        ~Notify() { b.Changed(); }
    } notify{target};
    TImageInfo info;
    bool reduced = false;
    try {
        DecodeForImport(data, target, widthMM, heightMM, dpi, info, reduced);
    } catch (const EImageIOError& e) {
        throw EUndecodablePicture(e);
    } catch (const EGfxError& e) {
        throw ERasterError(
            NamedText(QStringLiteral("strPictureTooLargeToHold"), QString::fromUtf8(e.what()), {}));
    }
    if (loadInfo) {
        loadInfo->FileType = info.Type;
        loadInfo->Extension = QString::fromLatin1(ImageFileTypeExtension(info.Type));
        loadInfo->ByteCount = data.size();
        loadInfo->Reduced = reduced;
        // Orientation 1 is the EXIF value for an image stored upright; any other value means the
        // bitmap differs from the stored pixel order.
        loadInfo->Oriented = info.Orientation != 1;
        loadInfo->Lossless = IsLossless(info.Type);
    }
}

void LoadImageToBitmap32(TBitmap32& target, QIODevice& stream, float widthMM, float heightMM,
                         float dpi, TdtpLoadInfo* loadInfo)
{
    const int64_t start = stream.isSequential() ? 0 : stream.pos();
    QByteArray data;
    try {
        data = ReadStreamToEnd(stream);
    } catch (...) {
        // If reading fails, the overload that notifies is never reached, so the notification is
        // sent here to keep the same promise.
        target.Changed();
        throw;
    }
    LoadImageToBitmap32(target, data, widthMM, heightMM, dpi, loadInfo);
    if (loadInfo) loadInfo->StartPosition = start;
}

TImageFileType ResampleImageStream(QIODevice& source, QIODevice& target, float widthMM,
                                   float heightMM, float dpi)
{
    // The source is read completely before anything is written, since the size decision and the
    // unchanged copy both need the whole file.
    const QByteArray data = ReadStreamToEnd(source);
    try {
        const TImageInfo info = ReadImageInfo(data);
        const TPoint size = ImportTargetSize(info.Width, info.Height, widthMM, heightMM, dpi);
        // A picture the limit does not reduce keeps its bytes, also one whose orientation is
        // recorded: every decode turns it upright, so re-encoding would only cost quality.
        if (size.X == info.Width && size.Y == info.Height) {
            WriteStreamBytes(target, data.constData(), data.size()); // unchanged: no re-encoding
            return info.Type;
        }
        TImageInfo decodedInfo;
        bool reduced = false;
        TBitmap32 bitmap;
        // The target is computed again from the same bytes and limits, so it equals size above and
        // the decode is a reducing one.
        DecodeForImport(data, bitmap, widthMM, heightMM, dpi, decodedInfo, reduced);
        TImageFileType type = CanWriteImageType(info.Type) ? info.Type : TImageFileType::Png;
        QByteArray bytes;
        if (type == TImageFileType::Jpeg) {
            TJpegWriteOptions o;
            o.Quality = 95;
            o.NoSubsampling = true;
            bytes = EncodeJpeg(bitmap, o);
        } else {
            bytes = EncodeImage(bitmap, type);
        }
        WriteStreamBytes(target, bytes.constData(), bytes.size());
        return type;
    } catch (const EImageIOError& e) {
        throw EUndecodablePicture(QString::fromUtf8(e.what()));
    }
}

void CheckImageFileLimits(const QString& path)
{
    QFile f(path);
    // The file size is tested before the file is mapped. An empty file or one that cannot be
    // opened passes without an exception.
    if (!f.open(QIODevice::ReadOnly) || f.size() <= 0) return;
    if (f.size() > MaxPictureFileBytes)
        throw EPictureLimit(PictureFileTooLargeText(f.size(), MaxPictureFileBytes));
    const uchar* data = f.map(0, f.size());
    if (!data) return;
    TImageInfo info;
    try {
        info = ReadImageInfo(data, size_t(f.size()), false);
    } catch (const EImageIOError&) {
        return;
    }
    // The product is formed in 64 bits, so large declared dimensions cannot wrap round to a small
    // number and pass.
    if (int64_t(info.Width) * info.Height <= DefaultMaxPixels) return;
    throw EPictureLimit(PictureTooLargeText(info.Width, info.Height, DefaultMaxPixels));
}

QByteArray SaveBitmap32AsPngOrJpeg(const TBitmap32& source)
{
    const TColor32* p = source.Bits();
    const size_t n = size_t(source.Width()) * size_t(source.Height());
    bool translucent = false;
    // Alpha is the top byte of a pixel. The scan stops at the first one that is not 255, because a
    // single such pixel rules out JPEG, which stores no alpha.
    for (size_t i = 0; i < n && !translucent; ++i) translucent = (p[i] >> 24) != 255;
    try {
        if (translucent) {
            TPngWriteOptions o;
            o.CompressionLevel = 0;
            o.NoFilter = true;
            return EncodePng(source, o);
        }
        TJpegWriteOptions o;
        o.Quality = 100;
        o.NoSubsampling = true;
        o.OptimizeHuffman = false;
        return EncodeJpeg(source, o);
    } catch (const EImageIOError& e) {
        throw ERasterError(
            NamedText(QStringLiteral("strPictureCannotStore"), QString::fromUtf8(e.what()), {}));
    }
}

void SaveBitmap32AsPngOrJpeg(const TBitmap32& source, QIODevice& stream)
{
    // Encoding finishes before the first byte is written, so a picture that cannot be encoded
    // leaves the stream untouched.
    const QByteArray bytes = SaveBitmap32AsPngOrJpeg(source);
    WriteStreamBytes(stream, bytes.constData(), bytes.size());
}

} // namespace plakora

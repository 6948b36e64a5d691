/*
 * Moves bytes between Qt devices and zlib through one z_stream per object, kept in a private state
 * so that the header needs no zlib types. The reader refills its input buffer from the source
 * device and inflates straight into the caller's memory; its errors are kept as text and answered
 * as -1. The writer deflates into a scratch buffer that Pump empties into the output, and Finish
 * must run before that output is a complete stream. The two whole-buffer functions drive these
 * classes and turn their failures into EDtpError.
 */
#include "engine/storage/ZlibStream.h"

#include "engine/model/dtpError.h"

#include <QBuffer>

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace plakora {

namespace {

constexpr qint64 kChunk = 256 * 1024;

QString DamagedText()
{
    return NamedText(QStringLiteral("strDataDamaged"),
                     QStringLiteral("The document's data is damaged"), {});
}

QString EndsEarlyText()
{
    return NamedText(QStringLiteral("strDataEndsEarly"),
                     QStringLiteral("The document's data ends too early"), {});
}

// A compression that could not be done; English says which step stopped.
QString CompressFailedText(const QString& English)
{
    return NamedText(QStringLiteral("strCompressFailed"), English, {});
}

} // namespace

// ---- reader ------------------------------------------------------------------------------

struct TInflateReader::TState
{
    z_stream Z{};
    bool Open = false;
    // Source bytes that inflate has not used yet stay here between reads, with next_in pointing at
    // them, so the buffer must not be resized or refilled while avail_in is above 0.
    QByteArray In = QByteArray(kChunk, Qt::Uninitialized);
    bool SourceDone = false;
};

TInflateReader::TInflateReader(QIODevice& Source, int64_t MaxSize)
    : FSource(Source), FMaxSize(MaxSize), FState(std::make_unique<TState>())
{
    // A failed start is kept as error text instead of being thrown, so the first read answers -1.
    // Open also tells the destructor whether zlib has anything to release.
    FState->Open = inflateInit(&FState->Z) == Z_OK;
    if (!FState->Open) FError = QStringLiteral("Cannot start decompressing");
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

TInflateReader::~TInflateReader()
{
    if (FState->Open) inflateEnd(&FState->Z);
}

// A failure counts as the end too, so a loop on atEnd stops either way; Failed() tells the two
// apart.
bool TInflateReader::atEnd() const
{
    return FFinished || Failed();
}

qint64 TInflateReader::Fail(const QString& Text)
{
    // The first reason wins; a later failure does not overwrite it.
    if (FError.isEmpty()) FError = Text;
    setErrorString(FError);
    return -1;
}

qint64 TInflateReader::readData(char* Data, qint64 MaxSize)
{
    if (Failed()) return -1;
    if (FFinished || MaxSize <= 0) return 0;
    z_stream& z = FState->Z;
    // zlib counts the free room in a uInt, so a larger request is cut down and answered with fewer
    // bytes.
    const qint64 want = std::min<qint64>(MaxSize, std::numeric_limits<uInt>::max());
    z.next_out = reinterpret_cast<Bytef*>(Data);
    z.avail_out = uInt(want);
    while (z.avail_out > 0 && !FFinished) {
        if (z.avail_in == 0 && !FState->SourceDone) {
            const qint64 n = FSource.read(FState->In.data(), FState->In.size());
            if (n < 0)
                return Fail(NamedText(QStringLiteral("strDataUnreadable"),
                                      QStringLiteral("The document's data cannot be read"), {}));
            if (n == 0) FState->SourceDone = true;
            z.next_in = reinterpret_cast<Bytef*>(FState->In.data());
            z.avail_in = uInt(n);
        }
        // zlib can answer Z_OK after taking in input without giving any output, so the room before
        // and after the call shows whether it made progress.
        const uInt before = z.avail_out;
        const int rc = inflate(&z, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) {
            FFinished = true;
        } else if (rc == Z_BUF_ERROR || (rc == Z_OK && before == z.avail_out && z.avail_in == 0)) {
            // No progress: either more input is needed or the input is used up.
            if (FState->SourceDone) return Fail(EndsEarlyText());
        } else if (rc != Z_OK) {
            return Fail(DamagedText());
        }
        // FProduced grows only when the call succeeds, so this call's bytes are added here. With a
        // cap of 100 and 60 bytes handed out, a call may give 40 more; the 41st makes the whole
        // call fail.
        if (FProduced + int64_t(want - z.avail_out) > FMaxSize)
            return Fail(NamedText(QStringLiteral("strDataTooLarge"),
                                  QStringLiteral("The document's data is too large"), {}));
    }
    const qint64 got = want - qint64(z.avail_out);
    FProduced += got;
    return got;
}

// ---- writer ------------------------------------------------------------------------------

struct TDeflateWriter::TState
{
    z_stream Z{};
    bool Open = false;
    QByteArray Out = QByteArray(kChunk, Qt::Uninitialized);
};

TDeflateWriter::TDeflateWriter() : FState(std::make_unique<TState>())
{
    FState->Open = deflateInit(&FState->Z, Z_DEFAULT_COMPRESSION) == Z_OK;
    if (!FState->Open)
        throw EDtpError(CompressFailedText(QStringLiteral("Cannot start compressing")));
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

TDeflateWriter::~TDeflateWriter()
{
    if (FState->Open) deflateEnd(&FState->Z);
}

// Runs deflate until it has nothing more to give for the current input, emptying the same scratch
// buffer into FOutput on each pass. A full scratch buffer may mean that more output is waiting, so
// the loop goes round again; the extra pass may answer Z_BUF_ERROR, which is harmless, and only
// Z_STREAM_ERROR stops the work. With Z_FINISH the end is Z_STREAM_END instead.
bool TDeflateWriter::Pump(int Flush)
{
    z_stream& z = FState->Z;
    for (;;) {
        z.next_out = reinterpret_cast<Bytef*>(FState->Out.data());
        z.avail_out = uInt(FState->Out.size());
        const int rc = deflate(&z, Flush);
        if (rc == Z_STREAM_ERROR) return false;
        FOutput.append(FState->Out.constData(), FState->Out.size() - qsizetype(z.avail_out));
        if (Flush == Z_FINISH) {
            if (rc == Z_STREAM_END) return true;
        } else if (z.avail_in == 0 && z.avail_out > 0) {
            return true;
        }
    }
}

qint64 TDeflateWriter::writeData(const char* Data, qint64 Size)
{
    if (FFinished || Size < 0) return -1;
    z_stream& z = FState->Z;
    qint64 done = 0;
    while (done < Size) {
        // avail_in is a uInt as well, so a very large block goes in as several pieces; the result
        // is the full Size or -1, not a partial count.
        const qint64 n = std::min<qint64>(Size - done, std::numeric_limits<uInt>::max());
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data + done));
        z.avail_in = uInt(n);
        if (!Pump(Z_NO_FLUSH)) return -1;
        done += n;
    }
    return Size;
}

int64_t TDeflateWriter::Consumed() const
{
    return int64_t(FState->Z.total_in);
}

void TDeflateWriter::Finish()
{
    // A second call does nothing, so the end of the stream is not written twice.
    if (FFinished) return;
    FState->Z.avail_in = 0;
    if (!Pump(Z_FINISH))
        throw EDtpError(CompressFailedText(QStringLiteral("Cannot compress the document")));
    FFinished = true;
}

// ---- whole buffers -------------------------------------------------------------------------

QByteArray InflateZlib(const QByteArray& Data, int64_t MaxSize)
{
    QBuffer source;
    source.setData(Data);
    source.open(QIODevice::ReadOnly);
    TInflateReader reader(source, MaxSize);
    QByteArray out;
    QByteArray chunk(kChunk, Qt::Uninitialized);
    for (;;) {
        const qint64 n = reader.read(chunk.data(), chunk.size());
        if (n < 0) throw EDtpError(reader.ErrorText());
        if (n == 0) break;
        out.append(chunk.constData(), qsizetype(n));
    }
    if (!reader.Finished()) throw EDtpError(EndsEarlyText());
    return out;
}

QByteArray DeflateZlib(const QByteArray& Data)
{
    TDeflateWriter writer;
    if (writer.write(Data) != Data.size())
        throw EDtpError(CompressFailedText(QStringLiteral("Cannot compress")));
    // The end of the stream reaches the output only here, so the output must be taken afterwards.
    writer.Finish();
    return writer.TakeOutput();
}

} // namespace plakora

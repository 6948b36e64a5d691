// zlib streams (deflate with the zlib header) as Qt devices: a reader that inflates what it
// pulls from a source device, and a writer that deflates what is written into an output
// buffer. The reader has an output cap, so that a small file cannot inflate into gigabytes,
// and says why it stopped (damaged data, data that ends too early, too much output).
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <cstdint>
#include <memory>

namespace plakora {

// Reads the inflated bytes of the zlib stream in Source (read from its current position).
// Sequential; a read fails (answers -1) on damage, on a source that ends before the stream
// does and on more output than MaxSize; ErrorText() then says which.
class TInflateReader : public QIODevice
{
public:
    TInflateReader(QIODevice& Source, int64_t MaxSize);
    ~TInflateReader() override;

    bool isSequential() const override { return true; }
    bool atEnd() const override;
    bool Failed() const { return !FError.isEmpty(); }
    const QString& ErrorText() const { return FError; }
    // Inflated bytes handed out so far.
    int64_t Produced() const { return FProduced; }
    // The whole stream was read (its end mark and check sum were seen).
    bool Finished() const { return FFinished; }

protected:
    qint64 readData(char* Data, qint64 MaxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    struct TState;
    qint64 Fail(const QString& Text);

    QIODevice& FSource;
    int64_t FMaxSize;
    std::unique_ptr<TState> FState;
    int64_t FProduced = 0;
    bool FFinished = false;
    QString FError;
};

// Deflates, at zlib's default level, everything written to it into Output(); Finish() ends
// the stream. Sequential and write-only.
class TDeflateWriter : public QIODevice
{
public:
    TDeflateWriter();
    ~TDeflateWriter() override;

    bool isSequential() const override { return true; }
    // Writes the end of the stream; nothing can be written afterwards.
    void Finish();
    const QByteArray& Output() const { return FOutput; }
    // Bytes written into it so far (before compression).
    int64_t Consumed() const;
    QByteArray TakeOutput() { return std::move(FOutput); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* Data, qint64 Size) override;

private:
    struct TState;
    bool Pump(int Flush);

    std::unique_ptr<TState> FState;
    QByteArray FOutput;
    bool FFinished = false;
};

// Inflates a whole zlib stream in memory; raises EDtpError with the reader's reason.
QByteArray InflateZlib(const QByteArray& Data, int64_t MaxSize);
// Deflates at zlib's default level.
QByteArray DeflateZlib(const QByteArray& Data);

} // namespace plakora

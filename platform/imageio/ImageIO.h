// Image files to and from TBitmap32 (straight-alpha ARGB).
//
// Readers: JPEG (libjpeg-turbo, with DCT scaling by a divisor of 1, 2, 4 or 8), PNG (libpng),
// TIFF (libtiff, any directory, from memory), GIF (giflib, any frame), BMP (our own: 1, 4,
// 8, 16, 24 and 32 bits, BI_RGB, RLE8, RLE4, BI_BITFIELDS, bottom-up and top-down) and, as a
// fallback for other content, Qt's QImageReader (ICO, CUR, PBM, PGM, PPM, XBM, XPM, ... as far
// as the installed Qt reads them).
// Writers: JPEG (quality, optional 4:4:4, standard Huffman tables), PNG (level, optional no
// filter), TIFF (RGBA, deflate) and BMP (24 or 32 bits).
//
// The format is always chosen by content (SniffImageType), never by a file name.
//
// Orientation policy: every reader returns the image upright. The orientation that the file
// records (JPEG: the EXIF APP1 Orientation tag 0x0112; PNG: the eXIf chunk; TIFF: the
// Orientation tag 274) is applied once during decoding, so the bitmap's width and height are
// those of the upright image (swapped for orientations 5 to 8). No writer ever writes an
// orientation, so an imported image that is written again cannot be turned twice.
// TDecodeOptions::ApplyOrientation = false gives the pixels as stored (for diagnostics only).
//
// Pixel cap: a reader reads the header first and refuses an image whose output would exceed
// TDecodeOptions::MaxPixels pixels (never more than DefaultMaxPixels = 2^28) before it
// allocates pixel memory. Sizes of 0 or below are refused too. For JPEG the cap applies to the
// scaled output; libjpeg's own working memory is bounded as well (MaxDecoderMemory).
//
// Declared sizes are checked against the data present before any pixel memory is taken: an
// image whose pixels cannot fit in the bytes the file holds (at the best ratio its coding can
// reach) is refused as truncated. Reduced decoding (TDecodeOptions::TargetWidth/TargetHeight)
// averages the rows down as they come, so the image never exists at full size; only an
// interlaced PNG keeps a grid of at most four times the reduced size. Decoded pixels reach the
// caller's bitmap by moving the pixel memory, never by a copy.
//
// Errors: every failure (garbage, truncation, absurd header fields, unsupported variants) is
// an EImageIOError with a clear English message; the libraries' errors are caught inside
// (libjpeg and libpng through their error managers with setjmp/longjmp, libtiff and giflib
// through their return codes and error handlers), nothing calls exit() or prints to stderr.
// A truncated file is an error, not a partly grey image.
#pragma once

#include "platform/gfx/Bitmap32.h"

#include <QByteArray>
#include <QIODevice>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace plakora {

// Why a reader refuses an image, for the program to word it in the user's language.
enum TImageFault : uint8_t
{
    ifOther = 0,     // damaged, garbage, a variant no reader knows
    ifTooLarge = 1,  // more pixels than the readers decode: Width x Height against Limit
    ifTruncated = 2, // the file holds too little data for the size it declares
};

class EImageIOError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
    // Width and Height: the size the file declares; Limit: the pixels a decode may give.
    EImageIOError(TImageFault Fault, const std::string& What, int64_t Width = 0, int64_t Height = 0,
                  int64_t Limit = 0)
        : std::runtime_error(What), FFault(Fault), FWidth(Width), FHeight(Height), FLimit(Limit)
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

enum class TImageFileType : uint8_t
{
    Unknown = 0,
    Jpeg = 1,
    Png = 2,
    Tiff = 3,
    Gif = 4,
    Bmp = 5,
    Other = 6 // content that Qt's image reader recognises (ICO, PPM, ...)
};

// "JPEG", "PNG", "TIFF", "GIF", "BMP", "Other", "Unknown".
const char* ImageFileTypeName(TImageFileType type);
// The usual lower-case extension with its dot: ".jpg", ".png", ".tif", ".gif", ".bmp"; empty
// for Other and Unknown.
const char* ImageFileTypeExtension(TImageFileType type);
// The type a file name's extension (without the dot, any case) names: "jpg"/"jpeg", "png",
// "tif"/"tiff", "gif", "bmp"; Unknown for any other.
TImageFileType ImageFileTypeOfExtension(const QString& Extension);
// Whether WriteImage can write the type (JPEG, PNG, TIFF, BMP).
bool CanWriteImageType(TImageFileType type);

// The type by the first bytes (signatures only; Qt's reader is not asked, so Other is never
// returned here).
TImageFileType SniffImageType(const uint8_t* data, size_t size);
inline TImageFileType SniffImageType(const QByteArray& data)
{
    return SniffImageType(reinterpret_cast<const uint8_t*>(data.constData()),
                          static_cast<size_t>(data.size()));
}

constexpr int64_t DefaultMaxPixels = TBitmap32::MaxPixels; // 2^28
constexpr int64_t MaxDecoderMemory = int64_t(1) << 30;      // libjpeg/libtiff working memory

struct TDecodeOptions
{
    // JPEG only: 1, 2, 4 or 8; the output is ceil(width / d) x ceil(height / d) as libjpeg's
    // DCT scaling gives it. Other formats decode at full size whatever the divisor.
    int Divisor = 1;
    // The reduced output size of the upright image (both above 0 to take effect): the image
    // (after the JPEG divisor) is averaged down to at most this size in each direction while it
    // is decoded; a direction in which the image is not larger keeps its size.
    int32_t TargetWidth = 0;
    int32_t TargetHeight = 0;
    // The largest output in pixels; values above DefaultMaxPixels or below 1 mean
    // DefaultMaxPixels.
    int64_t MaxPixels = DefaultMaxPixels;
    bool ApplyOrientation = true;
    // Also try Qt's QImageReader for content none of our readers knows.
    bool AllowQtFallback = true;
    // The picture to decode, from 0: the page of a TIFF, the frame of a GIF (composed as a
    // viewer shows it at that frame: the frames before it drawn with their disposal methods).
    // The other types hold frame 0 only. A frame the file does not hold is an EImageIOError.
    int32_t FrameIndex = 0;
    // Looked at between the frames a GIF composes: once set, the decode stops with an
    // EImageIOError.
    const std::atomic<bool>* Cancel = nullptr;
    // JPEG only: the DCT scale in eighths, 1 to 8 (the output is ceil(width * M / 8) wide);
    // 0 leaves the scale to Divisor.
    int32_t ScaleEighths = 0;
    // Quarter turns clockwise (0 to 3) added after the recorded orientation, when
    // ApplyOrientation: the picture of the decode is the upright one turned so.
    int32_t QuarterTurns = 0;
    // Only this part of the picture (in the pixels of the upright picture at full scale,
    // turned by QuarterTurns); empty for the whole. The output is the part alone (JPEG: at
    // its DCT scale, the rows below the part not decoded), reduced to at most TargetWidth x
    // TargetHeight when those are given; TImageInfo::Area says which part it covers. A part
    // outside the picture is an error.
    TRect Region;
};

// A rectangle of the picture in the pixels of the upright picture at full scale; fractional
// where a scaled decode's pixels do not fall on whole picture pixels.
struct TPictureArea
{
    double Left = 0, Top = 0, Right = 0, Bottom = 0;
    double Width() const { return Right - Left; }
    double Height() const { return Bottom - Top; }
};

struct TImageInfo
{
    TImageFileType Type = TImageFileType::Unknown;
    int32_t StoredWidth = 0;  // as stored in the file, before orientation and scaling
    int32_t StoredHeight = 0;
    int32_t Orientation = 1;  // EXIF/TIFF orientation 1-8 found in the file (1 when none)
    int32_t Width = 0;        // the upright size at full scale (swapped for orientations 5-8)
    int32_t Height = 0;
    int32_t BitsPerPixel = 0; // of the stored pixels (BMP: the header's bit count)
    // Samples per stored pixel, colour and alpha (PNG channels, JPEG components, TIFF samples);
    // 0 where the format does not say (BMP, GIF, Qt's formats).
    int32_t Samples = 0;
    bool HasAlpha = false;    // the file can carry transparency
    // The resolution the file records, in dots per inch (JPEG: the JFIF density; PNG: pHYs;
    // TIFF: X/YResolution; BMP: pixels per metre); 0 when it records none.
    double DpiX = 0;
    double DpiY = 0;
    // Set by a decode: the part of the picture (turned by the options' QuarterTurns) that the
    // output covers; the whole picture unless a Region was asked for.
    TPictureArea Area;
};

// The orientation (1-8, EXIF meaning) of a picture recorded with Orientation and then turned
// clockwise by QuarterTurns.
int TurnedOrientation(int orientation, int32_t quarterTurns);
// A rectangle of the upright picture (turned by Orientation from the stored one of
// StoredWidth x StoredHeight) in the stored picture, and back.
TPictureArea StoredArea(const TPictureArea& upright, int orientation, double storedWidth,
                        double storedHeight);
TPictureArea UprightArea(const TPictureArea& stored, int orientation, double storedWidth,
                         double storedHeight);

// Reads the header only (no pixel memory). Raises EImageIOError like the decoders; Other
// content is read through Qt's reader when AllowQtFallback.
TImageInfo ReadImageInfo(const uint8_t* data, size_t size, bool allowQtFallback = true);
inline TImageInfo ReadImageInfo(const QByteArray& data, bool allowQtFallback = true)
{
    return ReadImageInfo(reinterpret_cast<const uint8_t*>(data.constData()),
                         static_cast<size_t>(data.size()), allowQtFallback);
}

// The pictures a file holds: the pages of a TIFF, the frames of a GIF (walked without decoding
// them), 1 for the other types. Counting stops at MaxCount; a damaged part ends it there, and
// content that no reader knows counts 0. Never raises.
constexpr int32_t MaxCountedFrames = 100000;
int32_t CountImageFrames(const uint8_t* data, size_t size, int32_t maxCount = MaxCountedFrames);
inline int32_t CountImageFrames(const QByteArray& data, int32_t maxCount = MaxCountedFrames)
{
    return CountImageFrames(reinterpret_cast<const uint8_t*>(data.constData()),
                            static_cast<size_t>(data.size()), maxCount);
}

// Decodes the image (the page or frame of options.FrameIndex) into Out, replacing its size and
// pixels. On failure Out is left as it was. Info (when given) receives what ReadImageInfo
// gives, for a TIFF page that of the page.
void DecodeImage(const uint8_t* data, size_t size, TBitmap32& out,
                 const TDecodeOptions& options = {}, TImageInfo* info = nullptr);
inline void DecodeImage(const QByteArray& data, TBitmap32& out, const TDecodeOptions& options = {},
                        TImageInfo* info = nullptr)
{
    DecodeImage(reinterpret_cast<const uint8_t*>(data.constData()),
                static_cast<size_t>(data.size()), out, options, info);
}

// The frames of one file decoded one after another (the dialogs' frame thumbnails, an
// animation played): a GIF's composed canvas is kept between calls, so frames asked for in
// increasing order cost one frame each, an earlier one starts again from the first. Each
// Decode is DecodeImage with options.FrameIndex = Index. The data must outlive the reader.
class TImageFrameReader
{
public:
    TImageFrameReader(const uint8_t* data, size_t size);
    explicit TImageFrameReader(const QByteArray& data)
        : TImageFrameReader(reinterpret_cast<const uint8_t*>(data.constData()),
                            static_cast<size_t>(data.size()))
    {
    }
    ~TImageFrameReader();
    TImageFrameReader(const TImageFrameReader&) = delete;
    TImageFrameReader& operator=(const TImageFrameReader&) = delete;
    void Decode(int32_t index, TBitmap32& out, const TDecodeOptions& options = {},
                TImageInfo* info = nullptr);
    // The header of frame Index without its pixels: a TIFF page's own, a GIF's screen (every
    // frame has it); the other types hold frame 0 only. Raises like Decode.
    TImageInfo Info(int32_t index);

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

// The single-format readers (no sniffing; content of another type is an error).
void DecodeJpeg(const uint8_t* data, size_t size, TBitmap32& out, const TDecodeOptions& options = {},
                TImageInfo* info = nullptr);
void DecodePng(const uint8_t* data, size_t size, TBitmap32& out, const TDecodeOptions& options = {},
               TImageInfo* info = nullptr);
void DecodeTiff(const uint8_t* data, size_t size, TBitmap32& out, const TDecodeOptions& options = {},
                TImageInfo* info = nullptr);
void DecodeGif(const uint8_t* data, size_t size, TBitmap32& out, const TDecodeOptions& options = {},
               TImageInfo* info = nullptr);
// 32-bit BMP pixels keep their alpha bytes as stored, except that a 32-bit image whose alpha
// bytes are all 0 (the usual form of "no alpha") is read as opaque.
void DecodeBmp(const uint8_t* data, size_t size, TBitmap32& out, const TDecodeOptions& options = {},
               TImageInfo* info = nullptr);

// The largest JPEG divisor (8, 4, 2 or 1) whose output is still at least WantW x WantH in
// the upright orientation of Info; 1 when the wanted size is not above 0 or Info is no JPEG.
int ChooseJpegDivisor(const TImageInfo& info, int32_t wantW, int32_t wantH);

// ---- writers -------------------------------------------------------------------------------

// Every writer records a resolution above 0 (dots per inch) in the file: JPEG as the JFIF
// density (whole dots per inch), PNG as pHYs and BMP as pixels per metre, TIFF as
// X/YResolution in inches.
struct TJpegWriteOptions
{
    int Quality = 90;           // 1..100
    bool NoSubsampling = false; // 4:4:4 instead of 4:2:0
    bool OptimizeHuffman = false;
    bool Progressive = false;
    double Dpi = 0;
};
struct TPngWriteOptions
{
    int CompressionLevel = 6; // 0..9
    bool NoFilter = false;    // PNG_FILTER_NONE on every row
    double Dpi = 0;
    bool Alpha = true; // RGBA; without it plain RGB (the alpha bytes are dropped)
    // Rows are taken in batches whose filtering and deflating the worker pool shares: the
    // same pixels, a file a few tenths of a percent larger at most. The file's bytes do not
    // depend on the number of workers.
    bool SharedWork = false;
};
struct TTiffWriteOptions
{
    double Dpi = 0;
    bool Alpha = true; // RGBA; without it plain RGB (the alpha bytes are dropped)
    bool Compress = true; // deflate; without it the strips are stored uncompressed
};

// JPEG drops alpha (the colour bytes are written as they are). An empty bitmap raises.
QByteArray EncodeJpeg(const TBitmap32& bitmap, const TJpegWriteOptions& options = {});
// 8-bit RGBA PNG.
QByteArray EncodePng(const TBitmap32& bitmap, const TPngWriteOptions& options = {});
// An image written row by row into a device, so that a large image never has to be held as a
// whole: rows top to bottom, Width straight ARGB pixels each, then Finish. Errors (also a failing
// device, too many or too few rows) raise EImageIOError; after one, nothing more is written.
class TImageRowWriter
{
public:
    virtual ~TImageRowWriter();
    TImageRowWriter(const TImageRowWriter&) = delete;
    TImageRowWriter& operator=(const TImageRowWriter&) = delete;
    void WriteRow(const TColor32* row);
    void Finish();
    int32_t RowsWritten() const { return FRows; }

protected:
    // Format names the format in messages ("PNG").
    TImageRowWriter(const char* format, int32_t height);
    // The format's own steps: false on failure, with the message in ErrorText.
    virtual bool DoWriteRow(const TColor32* row) = 0;
    virtual bool DoFinish() = 0;
    virtual std::string ErrorText() const = 0;
    [[noreturn]] void Fail(const std::string& message);

private:
    std::string FFormat;
    int32_t FHeight = 0, FRows = 0;
    bool FFailed = false, FFinished = false;
};
// The same PNG as EncodePng, row by row.
class TPngRowWriter : public TImageRowWriter
{
public:
    TPngRowWriter(QIODevice& device, int32_t width, int32_t height,
                  const TPngWriteOptions& options = {});
    ~TPngRowWriter() override;

private:
    bool DoWriteRow(const TColor32* row) override;
    bool DoFinish() override;
    std::string ErrorText() const override;
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};
// The same JPEG as EncodeJpeg (alpha dropped), row by row.
class TJpegRowWriter : public TImageRowWriter
{
public:
    TJpegRowWriter(QIODevice& device, int32_t width, int32_t height,
                   const TJpegWriteOptions& options = {});
    ~TJpegRowWriter() override;

private:
    bool DoWriteRow(const TColor32* row) override;
    bool DoFinish() override;
    std::string ErrorText() const override;
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};
// 8-bit RGBA TIFF with unassociated alpha (or plain RGB), deflate compression (or none), one
// directory.
QByteArray EncodeTiff(const TBitmap32& bitmap, const TTiffWriteOptions& options = {});
// The same TIFF as EncodeTiff, row by row, from the device's position on. libtiff seeks back
// while it writes (the header's directory offset), so the device must be random-access: a
// sequential one raises.
class TTiffRowWriter : public TImageRowWriter
{
public:
    TTiffRowWriter(QIODevice& device, int32_t width, int32_t height,
                   const TTiffWriteOptions& options = {});
    ~TTiffRowWriter() override;

private:
    bool DoWriteRow(const TColor32* row) override;
    bool DoFinish() override;
    std::string ErrorText() const override;
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};
// Bottom-up BI_RGB BMP with a 40-byte information header: 24 bits (alpha dropped, rows padded
// to 4 bytes) or 32 bits (alpha bytes kept).
QByteArray EncodeBmp(const TBitmap32& bitmap, int bitsPerPixel = 32, double dpi = 0);
// The same BMP as EncodeBmp, row by row, from the device's position on. The rows arrive top
// first but the file keeps them bottom first, so each row is written at its place by seeking:
// the device must be random-access, a sequential one raises.
class TBmpRowWriter : public TImageRowWriter
{
public:
    TBmpRowWriter(QIODevice& device, int32_t width, int32_t height, int bitsPerPixel = 32,
                  double dpi = 0);
    ~TBmpRowWriter() override;

private:
    bool DoWriteRow(const TColor32* row) override;
    bool DoFinish() override;
    std::string ErrorText() const override;
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};
// ---- CMYK writers --------------------------------------------------------------------------

// What a CMYK file records besides its pixels.
struct TCmykWriteOptions
{
    int Quality = 100;     // JPEG only, 1..100
    double Dpi = 0;        // JPEG: X/YResolution in an Exif APP1 segment; TIFF: X/YResolution
    QByteArray IccProfile; // embedded when not empty (JPEG: APP2 ICC_PROFILE; TIFF: its tag)
};

// A CMYK image written row by row into a device: rows top to bottom, Width pixels of four
// bytes C, M, Y, K each (0 no ink .. 255 full ink), then Finish. Errors raise EImageIOError;
// after one, nothing more is written.
class TCmykRowWriter
{
public:
    virtual ~TCmykRowWriter();
    TCmykRowWriter(const TCmykRowWriter&) = delete;
    TCmykRowWriter& operator=(const TCmykRowWriter&) = delete;
    void WriteRow(const uint8_t* row);
    void Finish();
    int32_t RowsWritten() const { return FRows; }

protected:
    TCmykRowWriter(const char* format, int32_t height);
    virtual bool DoWriteRow(const uint8_t* row) = 0;
    virtual bool DoFinish() = 0;
    virtual std::string ErrorText() const = 0;
    [[noreturn]] void Fail(const std::string& message);

private:
    std::string FFormat;
    int32_t FHeight = 0, FRows = 0;
    bool FFailed = false, FFinished = false;
};
// A four-component CMYK JPEG as Adobe applications write it: an Adobe APP14 marker (no colour
// transform) and the ink values stored inverted (255 no ink), which is how readers that honour
// the marker (libjpeg's users, Photoshop, GIMP) expect them.
class TCmykJpegRowWriter : public TCmykRowWriter
{
public:
    TCmykJpegRowWriter(QIODevice& device, int32_t width, int32_t height,
                       const TCmykWriteOptions& options = {});
    ~TCmykJpegRowWriter() override;

private:
    bool DoWriteRow(const uint8_t* row) override;
    bool DoFinish() override;
    std::string ErrorText() const override;
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};
// An 8-bit separated TIFF (PHOTOMETRIC_SEPARATED, INKSET_CMYK), deflate compression at zlib's
// fastest level (the strips deflated in parallel on the worker pool), one directory; the device
// must be random-access, as for TTiffRowWriter.
class TCmykTiffRowWriter : public TCmykRowWriter
{
public:
    TCmykTiffRowWriter(QIODevice& device, int32_t width, int32_t height,
                       const TCmykWriteOptions& options = {});
    ~TCmykTiffRowWriter() override;

private:
    bool DoWriteRow(const uint8_t* row) override;
    bool DoFinish() override;
    std::string ErrorText() const override;
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};
// The Exif block (from "Exif\0\0" on) that records Dpi as X/YResolution in inches.
QByteArray ExifResolutionBlock(double dpi);

// By type (JPEG with the given quality); raises for types without a writer.
QByteArray EncodeImage(const TBitmap32& bitmap, TImageFileType type, int jpegQuality = 90);

// ---- helpers shared with the engine --------------------------------------------------------

// Turns Bitmap upright from the stored orientation (1-8, EXIF meaning); other values do
// nothing.
void ApplyOrientation(TBitmap32& bitmap, int orientation);
// The EXIF orientation in a TIFF-structured EXIF block (starting with "II" or "MM"); 1 when
// absent or unreadable.
int ParseExifOrientation(const uint8_t* tiff, size_t size);
// The orientation recorded in a JPEG file's APP1 Exif segment; 1 when none.
int JpegExifOrientation(const uint8_t* data, size_t size);

} // namespace plakora

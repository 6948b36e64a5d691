// JPEG through libjpeg-turbo. Errors leave libjpeg through error_exit -> longjmp back into the
// one function that called setjmp; every C++ object that must survive the jump lives in the
// state record created before setjmp, so nothing is skipped by the jump.
#include "ImageIOInternal.h"

#include <QBuffer>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

namespace plakora {

using namespace imageio_detail;

namespace {

constexpr int kMaxScans = 1000; // progressive files with more scans are refused (CPU bomb)

struct JpegErr
{
    jpeg_error_mgr pub;
    jmp_buf jmp;
    char message[JMSG_LENGTH_MAX];
};

void ErrorExit(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<JpegErr*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    longjmp(err->jmp, 1);
}
void OutputMessage(j_common_ptr) {}

struct JpegSrc
{
    jpeg_source_mgr pub;
    bool truncated;
};

const JOCTET kFakeEoi[2] = {0xFF, JPEG_EOI};

void InitSource(j_decompress_ptr) {}
boolean FillInputBuffer(j_decompress_ptr cinfo)
{
    // All data was consumed: the file is truncated. Hand libjpeg an EOI so that it stops; the
    // caller checks the flag and reports the truncation.
    auto* src = reinterpret_cast<JpegSrc*>(cinfo->src);
    src->truncated = true;
    src->pub.next_input_byte = kFakeEoi;
    src->pub.bytes_in_buffer = 2;
    return TRUE;
}
void SkipInputData(j_decompress_ptr cinfo, long numBytes)
{
    auto* src = reinterpret_cast<JpegSrc*>(cinfo->src);
    if (numBytes <= 0) return;
    while (static_cast<size_t>(numBytes) > src->pub.bytes_in_buffer) {
        numBytes -= static_cast<long>(src->pub.bytes_in_buffer);
        FillInputBuffer(cinfo);
        if (src->truncated) return;
    }
    src->pub.next_input_byte += numBytes;
    src->pub.bytes_in_buffer -= static_cast<size_t>(numBytes);
}
void TermSource(j_decompress_ptr) {}

void ProgressMonitor(j_common_ptr cinfo)
{
    if (!cinfo->is_decompressor) return;
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > kMaxScans) {
        auto* err = reinterpret_cast<JpegErr*>(cinfo->err);
        std::snprintf(err->message, sizeof err->message, "too many progressive scans (over %d)",
                      kMaxScans);
        longjmp(err->jmp, 1);
    }
}

struct DecodeState
{
    jpeg_decompress_struct cinfo;
    JpegErr err;
    JpegSrc src;
    jpeg_progress_mgr progress;
    std::vector<uint8_t> row; // CMYK rows
    std::unique_ptr<TRowSink> sink;
    bool decode = false; // pixels too, not the header only
    std::string error;
    DecodeState()
    {
        std::memset(&cinfo, 0, sizeof cinfo);
        std::memset(&err, 0, sizeof err);
        std::memset(&src, 0, sizeof src);
        std::memset(&progress, 0, sizeof progress);
    }
    ~DecodeState() { jpeg_destroy_decompress(&cinfo); }
};

int OrientationFromMarkers(j_decompress_ptr cinfo)
{
    for (jpeg_saved_marker_ptr m = cinfo->marker_list; m; m = m->next) {
        if (m->marker != JPEG_APP0 + 1 || m->data_length < 14) continue;
        if (std::memcmp(m->data, "Exif\0\0", 6) != 0) continue;
        return ParseExifOrientation(m->data + 6, m->data_length - 6);
    }
    return 1;
}

// The fewest coded bytes the blocks of the image can take: every block codes at least its DC
// difference and an end of block (two bits with the shortest Huffman codes); a progressive
// file at least one bit per block in its DC scans. Arithmetic coding has no such floor.
uint64_t BlocksPerByte(const jpeg_decompress_struct& cinfo)
{
    if (cinfo.arith_code) return 0;
    return cinfo.progressive_mode ? 8 : 4;
}

// St.decode false: the header only. Returns false with st.error set on a libjpeg error; the
// rows go into st.sink.
bool RunDecode(DecodeState& st, const uint8_t* data, size_t size, const TDecodeOptions& options,
               TImageInfo& info)
{
    st.cinfo.err = jpeg_std_error(&st.err.pub);
    st.err.pub.error_exit = ErrorExit;
    st.err.pub.output_message = OutputMessage;
    if (setjmp(st.err.jmp)) {
        st.error = st.err.message;
        return false;
    }
    jpeg_create_decompress(&st.cinfo);
    // Whole-image buffers (progressive files keep every coefficient) are granted in proportion
    // to the file: a small file that declares a huge image cannot claim the memory of one.
    st.cinfo.mem->max_memory_to_use = static_cast<long>(
        std::min<uint64_t>(uint64_t(MaxDecoderMemory), (uint64_t(64) << 20) + 16 * uint64_t(size)));
    st.src.pub.init_source = InitSource;
    st.src.pub.fill_input_buffer = FillInputBuffer;
    st.src.pub.skip_input_data = SkipInputData;
    st.src.pub.resync_to_restart = jpeg_resync_to_restart;
    st.src.pub.term_source = TermSource;
    st.src.pub.next_input_byte = data;
    st.src.pub.bytes_in_buffer = size;
    st.cinfo.src = &st.src.pub;
    st.progress.progress_monitor = ProgressMonitor;
    st.cinfo.progress = &st.progress;
    jpeg_save_markers(&st.cinfo, JPEG_APP0 + 1, 0xFFFF);

    jpeg_read_header(&st.cinfo, TRUE);
    if (st.src.truncated) {
        st.error = "file is truncated in its header";
        return false;
    }
    info.Type = TImageFileType::Jpeg;
    info.StoredWidth = static_cast<int32_t>(st.cinfo.image_width);
    info.StoredHeight = static_cast<int32_t>(st.cinfo.image_height);
    info.BitsPerPixel = 8 * st.cinfo.num_components;
    info.Samples = st.cinfo.num_components;
    info.HasAlpha = false;
    info.Orientation = OrientationFromMarkers(&st.cinfo);
    if (st.cinfo.saw_JFIF_marker && st.cinfo.X_density > 0 && st.cinfo.Y_density > 0) {
        const double perInch = st.cinfo.density_unit == 1   ? 1.0
                               : st.cinfo.density_unit == 2 ? 2.54
                                                            : 0.0;
        info.DpiX = st.cinfo.X_density * perInch;
        info.DpiY = st.cinfo.Y_density * perInch;
    }
    FillInfoOrientation(info);
    if (!st.decode) return true;

    // The readers take pictures of at most the largest bitmap: a larger JPEG is refused even
    // though DCT scaling could make it small, since its data would still be decoded whole.
    CheckOutputSize("JPEG", info.StoredWidth, info.StoredHeight, TDecodeOptions{});
    uint64_t blocks = 0;
    for (int c = 0; c < st.cinfo.num_components; ++c)
        blocks += uint64_t(st.cinfo.comp_info[c].width_in_blocks) *
                  uint64_t(st.cinfo.comp_info[c].height_in_blocks);
    CheckDataPresent("JPEG", blocks, st.src.pub.bytes_in_buffer, BlocksPerByte(st.cinfo),
                     info.StoredWidth, info.StoredHeight);

    const int d = options.Divisor;
    if (options.ScaleEighths >= 1 && options.ScaleEighths <= 8) {
        st.cinfo.scale_num = unsigned(options.ScaleEighths);
        st.cinfo.scale_denom = 8;
    } else {
        st.cinfo.scale_num = 1;
        st.cinfo.scale_denom = (d == 2 || d == 4 || d == 8) ? static_cast<unsigned>(d) : 1u;
    }
    const bool cmyk =
        st.cinfo.jpeg_color_space == JCS_CMYK || st.cinfo.jpeg_color_space == JCS_YCCK;
    st.cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    st.cinfo.dct_method = JDCT_ISLOW;
    jpeg_calc_output_dimensions(&st.cinfo);
    const uint32_t outW = st.cinfo.output_width, outH = st.cinfo.output_height;
    // The part asked for, in the scaled stored image: whole output pixels around it (output
    // pixel i covers stored pixels i / f to (i + 1) / f at the scale f).
    const double f = double(st.cinfo.scale_num) / double(st.cinfo.scale_denom);
    uint32_t x0 = 0, x1 = outW, y0 = 0, y1 = outH;
    const bool part = !options.Region.IsEmpty();
    if (part) {
        const TRect r =
            StoredRegion("JPEG", options, info.Orientation, info.StoredWidth, info.StoredHeight);
        x0 = uint32_t(std::floor(r.Left * f));
        y0 = uint32_t(std::floor(r.Top * f));
        x1 = std::clamp<uint32_t>(uint32_t(std::ceil(r.Right * f)), x0 + 1, outW);
        y1 = std::clamp<uint32_t>(uint32_t(std::ceil(r.Bottom * f)), y0 + 1, outH);
    }
    TDecodeOptions rest = options;
    rest.Region = TRect{};
    // Every row is decoded whole (a row left out is an error), so the output is not cleared.
    st.sink = std::make_unique<TRowSink>("JPEG", x1 - x0, y1 - y0, rest, info.Orientation, false,
                                         TRowSink::TStart::Overwrite);
    jpeg_start_decompress(&st.cinfo);
    // A part: libjpeg decodes only the columns of the iMCUs around it (one column more on each
    // side, so that the upsampling at the crop's edge never reaches the part) and skips the
    // rows above it; the rows below it are not read.
    JDIMENSION cropX = 0, cropW = outW;
    if (part && (x0 > 0 || x1 < outW)) {
        cropX = x0 > 0 ? x0 - 1 : 0;
        cropW = std::min(outW, x1 + 1) - cropX;
        jpeg_crop_scanline(&st.cinfo, &cropX, &cropW);
    }
    if (y0 > 0 && jpeg_skip_scanlines(&st.cinfo, y0) != y0) {
        st.error = "file is truncated";
        return false;
    }
    const bool direct = !cmyk && cropX == x0 && cropW == x1 - x0;
    if (!direct) st.row.resize(size_t(st.cinfo.output_width) * 4);
    const bool inverted = st.cinfo.saw_Adobe_marker;
    const size_t skip = size_t(x0 - cropX);
    while (st.cinfo.output_scanline < y1) {
        if (st.src.truncated) {
            st.error = "file is truncated";
            return false;
        }
        TColor32* dst = st.sink->Row();
        if (direct) {
            JSAMPROW row = reinterpret_cast<JSAMPROW>(dst);
            jpeg_read_scanlines(&st.cinfo, &row, 1);
        } else if (!cmyk) {
            JSAMPROW row = st.row.data();
            jpeg_read_scanlines(&st.cinfo, &row, 1);
            std::memcpy(dst, st.row.data() + skip * 4, size_t(x1 - x0) * 4);
        } else {
            JSAMPROW row = st.row.data();
            jpeg_read_scanlines(&st.cinfo, &row, 1);
            const uint32_t width = st.sink->RowWanted() ? x1 - x0 : 0;
            for (uint32_t x = 0; x < width; ++x) {
                const uint8_t* p = &st.row[4 * (skip + x)];
                uint32_t c = p[0], m = p[1], yy = p[2], k = p[3];
                if (!inverted) {
                    c = 255 - c;
                    m = 255 - m;
                    yy = 255 - yy;
                    k = 255 - k;
                }
                // Inverted form: value 255 means no ink.
                const uint32_t r = (c * k + 127) / 255, g = (m * k + 127) / 255,
                               b = (yy * k + 127) / 255;
                dst[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
            }
        }
        st.sink->RowDone();
    }
    if (st.src.truncated) {
        st.error = "file is truncated";
        return false;
    }
    // The part of the picture the output covers.
    const int o = DecodeOrientation(options, info.Orientation);
    info.Area = UprightArea(TPictureArea{x0 / f, y0 / f, x1 / f, y1 / f}, o, info.StoredWidth,
                            info.StoredHeight);
    // The end of the file may lack its EOI marker; every row is there, so that is accepted.
    jpeg_abort_decompress(&st.cinfo);
    return true;
}

} // namespace

namespace imageio_detail {
TImageInfo JpegInfo(const uint8_t* data, size_t size)
{
    DecodeState st;
    TImageInfo info;
    if (!RunDecode(st, data, size, TDecodeOptions{}, info))
        throw EImageIOError("JPEG: " + st.error);
    return info;
}
} // namespace imageio_detail

void DecodeJpeg(const uint8_t* data, size_t size, TBitmap32& out, const TDecodeOptions& options,
                TImageInfo* infoOut)
{
    if (!data || size < 3 || data[0] != 0xFF || data[1] != 0xD8)
        throw EImageIOError("JPEG: not a JPEG file");
    CheckSingleFrame("JPEG", options);
    TImageInfo info;
    DecodeState st;
    st.decode = true;
    if (!RunDecode(st, data, size, options, info)) throw EImageIOError("JPEG: " + st.error);
    st.sink->Finish(out);
    if (infoOut) *infoOut = info;
}

int ChooseJpegDivisor(const TImageInfo& info, int32_t wantW, int32_t wantH)
{
    if (info.Type != TImageFileType::Jpeg || wantW <= 0 || wantH <= 0) return 1;
    for (int d : {8, 4, 2}) {
        const int64_t w = (int64_t(info.Width) + d - 1) / d;
        const int64_t h = (int64_t(info.Height) + d - 1) / d;
        if (w >= wantW && h >= wantH) return d;
    }
    return 1;
}

QByteArray EncodeJpeg(const TBitmap32& bitmap, const TJpegWriteOptions& options)
{
    return imageio_detail::EncodeThroughWriter<TJpegRowWriter>(bitmap, options);
}

int JpegExifOrientation(const uint8_t* data, size_t size)
{
    if (!data || size < 4 || data[0] != 0xFF || data[1] != 0xD8) return 1;
    size_t pos = 2;
    while (pos + 4 <= size) {
        if (data[pos] != 0xFF) return 1;
        const uint8_t marker = data[pos + 1];
        if (marker == 0xFF) {
            ++pos;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) return 1; // EOI, SOS: no more headers
        if (marker >= 0xD0 && marker <= 0xD7) {
            pos += 2;
            continue;
        }
        const size_t len = (size_t(data[pos + 2]) << 8) | data[pos + 3];
        if (len < 2 || pos + 2 + len > size) return 1;
        if (marker == 0xE1 && len >= 16 && std::memcmp(data + pos + 4, "Exif\0\0", 6) == 0)
            return ParseExifOrientation(data + pos + 10, len - 8);
        pos += 2 + len;
    }
    return 1;
}

// ---- row by row ----------------------------------------------------------------------------

namespace {

// A destination manager that hands every full buffer to the device; a refused write is a
// libjpeg error (and so a longjmp to the calling step).
struct TJpegDevDest
{
    jpeg_destination_mgr pub;
    QIODevice* Device;
    JOCTET Buffer[65536];
};

void DevInit(j_compress_ptr cinfo)
{
    auto* d = reinterpret_cast<TJpegDevDest*>(cinfo->dest);
    d->pub.next_output_byte = d->Buffer;
    d->pub.free_in_buffer = sizeof d->Buffer;
}

boolean DevEmpty(j_compress_ptr cinfo)
{
    auto* d = reinterpret_cast<TJpegDevDest*>(cinfo->dest);
    if (d->Device->write(reinterpret_cast<const char*>(d->Buffer), qint64(sizeof d->Buffer)) !=
        qint64(sizeof d->Buffer))
        ERREXIT(cinfo, JERR_FILE_WRITE);
    d->pub.next_output_byte = d->Buffer;
    d->pub.free_in_buffer = sizeof d->Buffer;
    return TRUE;
}

void DevTerm(j_compress_ptr cinfo)
{
    auto* d = reinterpret_cast<TJpegDevDest*>(cinfo->dest);
    const qint64 n = qint64(sizeof d->Buffer - d->pub.free_in_buffer);
    if (n > 0 && d->Device->write(reinterpret_cast<const char*>(d->Buffer), n) != n)
        ERREXIT(cinfo, JERR_FILE_WRITE);
}

} // namespace

struct TJpegRowWriter::TImpl
{
    jpeg_compress_struct Cinfo;
    JpegErr Err;
    TJpegDevDest Dest;
    bool Created = false;

    TImpl()
    {
        std::memset(&Cinfo, 0, sizeof Cinfo);
        std::memset(&Err, 0, sizeof Err);
    }
    ~TImpl()
    {
        if (Created) jpeg_destroy_compress(&Cinfo);
    }
    // Each libjpeg step runs under a setjmp of its own, so a longjmp never crosses a C++
    // frame with destructors.
    bool Start(int32_t width, int32_t height, const TJpegWriteOptions& options);
    bool Row(const TColor32* row);
    bool End();
};

bool TJpegRowWriter::TImpl::Start(int32_t width, int32_t height, const TJpegWriteOptions& options)
{
    TImpl& st = *this;
    st.Cinfo.err = jpeg_std_error(&st.Err.pub);
    st.Err.pub.error_exit = ErrorExit;
    st.Err.pub.output_message = OutputMessage;
    if (setjmp(st.Err.jmp)) return false;
    jpeg_create_compress(&st.Cinfo);
    st.Created = true;
    st.Dest.pub.init_destination = DevInit;
    st.Dest.pub.empty_output_buffer = DevEmpty;
    st.Dest.pub.term_destination = DevTerm;
    st.Cinfo.dest = &st.Dest.pub;
    st.Cinfo.image_width = static_cast<JDIMENSION>(width);
    st.Cinfo.image_height = static_cast<JDIMENSION>(height);
    st.Cinfo.input_components = 4;
    st.Cinfo.in_color_space = JCS_EXT_BGRA;
    jpeg_set_defaults(&st.Cinfo);
    jpeg_set_quality(&st.Cinfo, std::clamp(options.Quality, 1, 100), TRUE);
    if (options.NoSubsampling) {
        for (int i = 0; i < st.Cinfo.num_components; ++i) {
            st.Cinfo.comp_info[i].h_samp_factor = 1;
            st.Cinfo.comp_info[i].v_samp_factor = 1;
        }
    }
    st.Cinfo.optimize_coding = options.OptimizeHuffman ? TRUE : FALSE;
    if (options.Dpi > 0) {
        const auto dpi = UINT16(std::clamp(std::lround(options.Dpi), 1L, 65535L));
        st.Cinfo.density_unit = 1;
        st.Cinfo.X_density = dpi;
        st.Cinfo.Y_density = dpi;
    }
    if (options.Progressive) jpeg_simple_progression(&st.Cinfo);
    st.Cinfo.dct_method = JDCT_ISLOW;
    jpeg_start_compress(&st.Cinfo, TRUE);
    return true;
}

bool TJpegRowWriter::TImpl::Row(const TColor32* row)
{
    TImpl& st = *this;
    if (setjmp(st.Err.jmp)) return false;
    JSAMPROW r = reinterpret_cast<JSAMPROW>(const_cast<TColor32*>(row));
    jpeg_write_scanlines(&st.Cinfo, &r, 1);
    return true;
}

bool TJpegRowWriter::TImpl::End()
{
    TImpl& st = *this;
    if (setjmp(st.Err.jmp)) return false;
    jpeg_finish_compress(&st.Cinfo);
    return true;
}

TJpegRowWriter::TJpegRowWriter(QIODevice& device, int32_t width, int32_t height,
                               const TJpegWriteOptions& options)
    : TImageRowWriter("JPEG", height), FImpl(std::make_unique<TImpl>())
{
    if (width <= 0 || height <= 0) Fail("cannot write an empty bitmap");
    if (width > 65500 || height > 65500)
        Fail("image too large for JPEG (at most 65500 pixels per side)");
    FImpl->Dest.Device = &device;
    if (!FImpl->Start(width, height, options)) Fail(FImpl->Err.message);
}

TJpegRowWriter::~TJpegRowWriter() = default;

bool TJpegRowWriter::DoWriteRow(const TColor32* row)
{
    return FImpl->Row(row);
}

bool TJpegRowWriter::DoFinish()
{
    return FImpl->End();
}

std::string TJpegRowWriter::ErrorText() const
{
    return FImpl->Err.message;
}

// ---- CMYK ----------------------------------------------------------------------------------

struct TCmykJpegRowWriter::TImpl
{
    jpeg_compress_struct Cinfo;
    JpegErr Err;
    TJpegDevDest Dest;
    bool Created = false;
    std::vector<uint8_t> Row; // one row, inverted

    TImpl()
    {
        std::memset(&Cinfo, 0, sizeof Cinfo);
        std::memset(&Err, 0, sizeof Err);
    }
    ~TImpl()
    {
        if (Created) jpeg_destroy_compress(&Cinfo);
    }
    bool Start(int32_t width, int32_t height, const TCmykWriteOptions& options);
    bool Write(const uint8_t* row);
    bool End();
};

bool TCmykJpegRowWriter::TImpl::Start(int32_t width, int32_t height,
                                      const TCmykWriteOptions& options)
{
    TImpl& st = *this;
    st.Cinfo.err = jpeg_std_error(&st.Err.pub);
    st.Err.pub.error_exit = ErrorExit;
    st.Err.pub.output_message = OutputMessage;
    if (setjmp(st.Err.jmp)) return false;
    jpeg_create_compress(&st.Cinfo);
    st.Created = true;
    st.Dest.pub.init_destination = DevInit;
    st.Dest.pub.empty_output_buffer = DevEmpty;
    st.Dest.pub.term_destination = DevTerm;
    st.Cinfo.dest = &st.Dest.pub;
    st.Cinfo.image_width = static_cast<JDIMENSION>(width);
    st.Cinfo.image_height = static_cast<JDIMENSION>(height);
    st.Cinfo.input_components = 4;
    st.Cinfo.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&st.Cinfo);
    // Four full-resolution components, stored as they come, with the Adobe marker.
    jpeg_set_colorspace(&st.Cinfo, JCS_CMYK);
    st.Cinfo.write_Adobe_marker = TRUE;
    jpeg_set_quality(&st.Cinfo, std::clamp(options.Quality, 1, 100), TRUE);
    st.Cinfo.dct_method = JDCT_ISLOW;
    jpeg_start_compress(&st.Cinfo, TRUE);
    if (options.Dpi > 0) {
        const QByteArray exif = ExifResolutionBlock(options.Dpi);
        jpeg_write_marker(&st.Cinfo, JPEG_APP0 + 1,
                          reinterpret_cast<const JOCTET*>(exif.constData()), unsigned(exif.size()));
    }
    if (!options.IccProfile.isEmpty())
        jpeg_write_icc_profile(&st.Cinfo,
                               reinterpret_cast<const JOCTET*>(options.IccProfile.constData()),
                               unsigned(options.IccProfile.size()));
    return true;
}

bool TCmykJpegRowWriter::TImpl::Write(const uint8_t* row)
{
    TImpl& st = *this;
    for (size_t i = 0; i < st.Row.size(); ++i)
        st.Row[i] = uint8_t(255 - row[i]);
    if (setjmp(st.Err.jmp)) return false;
    JSAMPROW r = st.Row.data();
    jpeg_write_scanlines(&st.Cinfo, &r, 1);
    return true;
}

bool TCmykJpegRowWriter::TImpl::End()
{
    TImpl& st = *this;
    if (setjmp(st.Err.jmp)) return false;
    jpeg_finish_compress(&st.Cinfo);
    return true;
}

TCmykJpegRowWriter::TCmykJpegRowWriter(QIODevice& device, int32_t width, int32_t height,
                                       const TCmykWriteOptions& options)
    : TCmykRowWriter("JPEG", height), FImpl(std::make_unique<TImpl>())
{
    if (width <= 0 || height <= 0) Fail("cannot write an empty bitmap");
    if (width > 65500 || height > 65500)
        Fail("image too large for JPEG (at most 65500 pixels per side)");
    // An ICC profile is cut into at most 255 APP2 segments of 65519 bytes.
    if (options.IccProfile.size() > qsizetype(255) * 65519) Fail("the ICC profile is too large");
    FImpl->Dest.Device = &device;
    FImpl->Row.resize(size_t(width) * 4);
    if (!FImpl->Start(width, height, options)) Fail(FImpl->Err.message);
}

TCmykJpegRowWriter::~TCmykJpegRowWriter() = default;

bool TCmykJpegRowWriter::DoWriteRow(const uint8_t* row)
{
    return FImpl->Write(row);
}

bool TCmykJpegRowWriter::DoFinish()
{
    return FImpl->End();
}

std::string TCmykJpegRowWriter::ErrorText() const
{
    return FImpl->Err.message;
}

} // namespace plakora

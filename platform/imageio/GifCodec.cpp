// GIF through giflib: the first frame only, read record by record (the later frames of an
// animation are never decoded), drawn at its place on the logical screen. Pixels outside the
// frame and the frame's transparent index are transparent (0).
#include "ImageIOInternal.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <gif_lib.h>

namespace plakora {

using namespace imageio_detail;

namespace {

struct GifMem
{
    const uint8_t* data;
    size_t size;
    size_t pos;
};

int GifRead(GifFileType* gif, GifByteType* buf, int n)
{
    auto* m = static_cast<GifMem*>(gif->UserData);
    if (n <= 0) return 0;
    const size_t k = std::min<size_t>(size_t(n), m->size - m->pos);
    std::memcpy(buf, m->data + m->pos, k);
    m->pos += k;
    return int(k);
}

struct GifHandle
{
    GifFileType* gif = nullptr;
    ~GifHandle()
    {
        int err = 0;
        if (gif) DGifCloseFile(gif, &err);
    }
};

std::string GifReason(GifFileType* gif, const char* what)
{
    const char* s = gif ? GifErrorString(gif->Error) : nullptr;
    return std::string("GIF: ") + what + (s ? std::string(": ") + s : std::string());
}

GifFileType* Open(GifMem& mem)
{
    int err = 0;
    GifFileType* gif = DGifOpen(&mem, GifRead, &err);
    if (!gif) {
        const char* s = GifErrorString(err);
        throw EImageIOError(std::string("GIF: not a readable GIF file") +
                            (s ? std::string(": ") + s : std::string()));
    }
    return gif;
}

// Reads records up to the first image descriptor; the transparent index of a graphic control
// extension before it goes to Transparent. False when the file has no image.
bool SeekFirstImage(GifFileType* gif, int& transparent)
{
    transparent = -1;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR)
            throw EImageIOError(GifReason(gif, "damaged file"));
        if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif) == GIF_ERROR)
                throw EImageIOError(GifReason(gif, "damaged image descriptor"));
            return true;
        }
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR)
                throw EImageIOError(GifReason(gif, "damaged extension"));
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
                GraphicsControlBlock gcb;
                if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK)
                    transparent = gcb.TransparentColor;
            }
            while (ext) {
                if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR)
                    throw EImageIOError(GifReason(gif, "damaged extension"));
            }
            continue;
        }
        if (type == TERMINATE_RECORD_TYPE) return false;
        throw EImageIOError("GIF: damaged file: unknown record");
    }
}

TImageInfo InfoOf(GifFileType* gif)
{
    TImageInfo info;
    info.Type = TImageFileType::Gif;
    info.StoredWidth = gif->SWidth;
    info.StoredHeight = gif->SHeight;
    info.BitsPerPixel = 8;
    info.HasAlpha = true;
    FillInfoOrientation(info);
    return info;
}

} // namespace

namespace imageio_detail {
TImageInfo GifInfo(const uint8_t* data, size_t size)
{
    GifMem mem{data, size, 0};
    GifHandle h;
    h.gif = Open(mem);
    TImageInfo info = InfoOf(h.gif);
    if (info.StoredWidth <= 0 || info.StoredHeight <= 0) {
        int transparent = -1;
        if (SeekFirstImage(h.gif, transparent)) {
            info.StoredWidth = h.gif->Image.Width;
            info.StoredHeight = h.gif->Image.Height;
            FillInfoOrientation(info);
        }
    }
    return info;
}

int32_t GifFrameCount(const uint8_t* data, size_t size, int32_t maxCount)
{
    GifMem mem{data, size, 0};
    GifHandle h;
    h.gif = Open(mem);
    GifFileType* gif = h.gif;
    // Only the record structure is walked: a frame's coded blocks are skipped undecoded.
    int32_t frames = 0;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) break;
        if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif) == GIF_ERROR) break;
            // giflib keeps every descriptor it read; the count needs none of them.
            if (gif->SavedImages) {
                GifFreeSavedImages(gif);
                gif->ImageCount = 0;
            }
            int codeSize = 0;
            GifByteType* block = nullptr;
            if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR) break;
            bool damaged = false;
            while (block) {
                if (DGifGetCodeNext(gif, &block) == GIF_ERROR) {
                    damaged = true;
                    break;
                }
            }
            if (damaged) break;
            if (++frames >= maxCount) break;
        } else if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) break;
            bool damaged = false;
            while (ext) {
                if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) {
                    damaged = true;
                    break;
                }
            }
            if (damaged) break;
        } else {
            break;
        }
    }
    return frames;
}
} // namespace imageio_detail

void DecodeGif(const uint8_t* data, size_t size, TBitmap32& out, const TDecodeOptions& options,
               TImageInfo* infoOut)
{
    if (!data || size < 6 || std::memcmp(data, "GIF", 3) != 0)
        throw EImageIOError("GIF: not a GIF file");
    GifMem mem{data, size, 0};
    GifHandle h;
    h.gif = Open(mem);
    GifFileType* gif = h.gif;
    TImageInfo info = InfoOf(gif);
    int transparent = -1;
    if (!SeekFirstImage(gif, transparent)) throw EImageIOError("GIF: the file holds no image");
    const GifImageDesc& d = gif->Image;
    if (d.Width <= 0 || d.Height <= 0)
        throw EImageIOError("GIF: invalid frame size " + std::to_string(d.Width) + " x " +
                            std::to_string(d.Height));
    if (info.StoredWidth <= 0 || info.StoredHeight <= 0) {
        info.StoredWidth = d.Width;
        info.StoredHeight = d.Height;
        FillInfoOrientation(info);
    }
    // The frame is decoded row by row; its rows may be larger than the screen (then clipped),
    // but not absurdly so, and LZW codes give at most 4096 pixels for 9 bits.
    CheckOutputSize("GIF", d.Width, d.Height, TDecodeOptions{});
    CheckDataPresent("GIF", uint64_t(d.Width) * uint64_t(d.Height), mem.size - mem.pos, 3641);
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    if (!map || map->ColorCount <= 0 || !map->Colors)
        throw EImageIOError("GIF: the image has no colour table");

    TRowSink sink("GIF", info.StoredWidth, info.StoredHeight, options, 1);
    std::vector<TColor32> palette(256, 0xFF000000u);
    for (int i = 0; i < std::min(map->ColorCount, 256); ++i) {
        const GifColorType& c = map->Colors[i];
        palette[size_t(i)] = 0xFF000000u | (uint32_t(c.Red) << 16) | (uint32_t(c.Green) << 8) |
                             uint32_t(c.Blue);
    }
    if (transparent >= 0 && transparent < 256) palette[size_t(transparent)] = 0;

    auto getLine = [&](GifPixelType* line) {
        if (DGifGetLine(gif, line, d.Width) == GIF_ERROR)
            throw EImageIOError(GifReason(gif, "damaged or truncated image data"));
    };
    // The next screen row: the frame's pixels where the frame covers it (Line), transparent
    // elsewhere.
    auto putRow = [&](const GifPixelType* line) {
        if (!line) return sink.EmptyRow();
        if (!sink.RowWanted()) return sink.RowDone();
        TColor32* dst = sink.Row();
        std::fill(dst, dst + sink.StoredWidth(), TColor32(0));
        for (int x = 0; x < d.Width; ++x) {
            const int64_t tx = int64_t(d.Left) + x;
            if (tx < 0 || tx >= sink.StoredWidth()) continue;
            dst[tx] = palette[line[size_t(x)]];
        }
        sink.RowDone();
    };
    const int32_t top = d.Top, screenH = sink.StoredHeight();
    if (d.Interlace) {
        // The passes come out of order: the frame's colour indexes are kept until the last.
        std::vector<GifPixelType> frame(size_t(d.Width) * size_t(d.Height));
        static const int offsets[4] = {0, 4, 2, 1};
        static const int steps[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int row = offsets[pass]; row < d.Height; row += steps[pass])
                getLine(frame.data() + size_t(row) * size_t(d.Width));
        for (int32_t y = 0; y < screenH; ++y) {
            const int64_t row = int64_t(y) - top;
            putRow(row >= 0 && row < d.Height ? frame.data() + size_t(row) * size_t(d.Width)
                                              : nullptr);
        }
    } else {
        std::vector<GifPixelType> line(size_t(d.Width));
        for (int32_t y = 0; y < screenH; ++y) {
            const int64_t row = int64_t(y) - top;
            if (row >= 0 && row < d.Height) {
                getLine(line.data());
                putRow(line.data());
            } else {
                putRow(nullptr);
            }
        }
    }
    sink.Finish(out);
    if (infoOut) *infoOut = info;
}

} // namespace plakora

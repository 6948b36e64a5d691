// GIF through giflib, read record by record. The first frame is drawn at its place on the
// logical screen straight into the output (the later frames are never decoded); pixels outside
// the frame and the frame's transparent index are transparent (0). A later frame is composed
// as a viewer shows it: the frames up to it drawn on a canvas, each disposed of as its graphic
// control extension says before the next one.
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
    GifHandle() = default;
    GifHandle(const GifHandle&) = delete;
    GifHandle& operator=(const GifHandle&) = delete;
    ~GifHandle() { Reset(); }
    void Reset(GifFileType* g = nullptr)
    {
        int err = 0;
        if (gif) DGifCloseFile(gif, &err);
        gif = g;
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

// Reads records up to the next image descriptor; the transparent index and the disposal
// method of a graphic control extension before it go to Transparent and Disposal (-1 and 0
// without one). False at the end of the file.
bool SeekNextImage(GifFileType* gif, int& transparent, int& disposal)
{
    transparent = -1;
    disposal = DISPOSAL_UNSPECIFIED;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR)
            throw EImageIOError(GifReason(gif, "damaged file"));
        if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif) == GIF_ERROR)
                throw EImageIOError(GifReason(gif, "damaged image descriptor"));
            // giflib keeps every descriptor it read; none is needed after this one.
            if (gif->ImageCount > 1) {
                const GifImageDesc keep = gif->Image;
                GifFreeSavedImages(gif);
                gif->ImageCount = 0;
                gif->Image = keep;
            }
            return true;
        }
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR)
                throw EImageIOError(GifReason(gif, "damaged extension"));
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
                GraphicsControlBlock gcb;
                if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK) {
                    transparent = gcb.TransparentColor;
                    disposal = gcb.DisposalMode;
                }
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

bool SeekFirstImage(GifFileType* gif, int& transparent)
{
    int disposal = 0;
    return SeekNextImage(gif, transparent, disposal);
}

// The frame's colours with its transparent index transparent (0).
std::vector<TColor32> PaletteOf(GifFileType* gif, int transparent)
{
    const GifImageDesc& d = gif->Image;
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    if (!map || map->ColorCount <= 0 || !map->Colors)
        throw EImageIOError("GIF: the image has no colour table");
    std::vector<TColor32> palette(256, 0xFF000000u);
    for (int i = 0; i < std::min(map->ColorCount, 256); ++i) {
        const GifColorType& c = map->Colors[i];
        palette[size_t(i)] = 0xFF000000u | (uint32_t(c.Red) << 16) | (uint32_t(c.Green) << 8) |
                             uint32_t(c.Blue);
    }
    if (transparent >= 0 && transparent < 256) palette[size_t(transparent)] = 0;
    return palette;
}

// The current frame's size checks: a sane size, and coded data enough for it.
void CheckFrame(GifFileType* gif, const GifMem& mem)
{
    const GifImageDesc& d = gif->Image;
    if (d.Width <= 0 || d.Height <= 0)
        throw EImageIOError("GIF: invalid frame size " + std::to_string(d.Width) + " x " +
                            std::to_string(d.Height));
    // The frame's rows may be larger than the screen (then clipped), but not absurdly so, and
    // LZW codes give at most 4096 pixels for 9 bits.
    CheckOutputSize("GIF", d.Width, d.Height, TDecodeOptions{});
    CheckDataPresent("GIF", uint64_t(d.Width) * uint64_t(d.Height), mem.size - mem.pos, 3641,
                     d.Width, d.Height);
}

// Reads the current frame's rows in their top-to-bottom order, interlaced or not, and hands
// each to Row(y, indexes) with y the frame row.
template <class TRow> void ReadFrameRows(GifFileType* gif, TRow&& row)
{
    const GifImageDesc& d = gif->Image;
    auto getLine = [&](GifPixelType* line) {
        if (DGifGetLine(gif, line, d.Width) == GIF_ERROR)
            throw EImageIOError(GifReason(gif, "damaged or truncated image data"));
    };
    if (d.Interlace) {
        // The passes come out of order: the frame's colour indexes are kept until the last.
        std::vector<GifPixelType> frame(size_t(d.Width) * size_t(d.Height));
        static const int offsets[4] = {0, 4, 2, 1};
        static const int steps[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = offsets[pass]; y < d.Height; y += steps[pass])
                getLine(frame.data() + size_t(y) * size_t(d.Width));
        for (int y = 0; y < d.Height; ++y)
            row(y, frame.data() + size_t(y) * size_t(d.Width));
    } else {
        std::vector<GifPixelType> line(size_t(d.Width));
        for (int y = 0; y < d.Height; ++y) {
            getLine(line.data());
            row(y, line.data());
        }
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

// Walks the record structure up to MaxCount frames (a frame's coded blocks are skipped
// undecoded) and hands each frame's descriptor to Frame; a damaged part ends the walk there.
// The frames walked.
template <class TFrame>
int32_t WalkGifFrames(const uint8_t* data, size_t size, int32_t maxCount, TFrame&& frame)
{
    GifMem mem{data, size, 0};
    GifHandle h;
    h.gif = Open(mem);
    GifFileType* gif = h.gif;
    int32_t frames = 0;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) break;
        if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif) == GIF_ERROR) break;
            // giflib keeps every descriptor it read; the walk needs none of them.
            if (gif->SavedImages) {
                GifFreeSavedImages(gif);
                gif->ImageCount = 0;
            }
            const GifImageDesc d = gif->Image;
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
            frame(d);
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
    return WalkGifFrames(data, size, maxCount, [](const GifImageDesc&) {});
}
} // namespace imageio_detail

// ---- composed frames -----------------------------------------------------------------------

struct TGifComposer::TImpl
{
    const uint8_t* Data = nullptr;
    size_t Size = 0;
    int32_t Frames = 0;
    TImageInfo Info;
    // The canvas covers the frames' area of the screen, clipped to it.
    int32_t AreaX = 0, AreaY = 0, AreaW = 0, AreaH = 0;
    std::vector<TColor32> Canvas;
    // The reader's place: the next frame it draws, and how to dispose of the last drawn.
    GifMem Mem{nullptr, 0, 0};
    GifHandle Handle;
    int32_t Next = 0;
    int LastDisposal = DISPOSAL_UNSPECIFIED;
    int32_t LastX = 0, LastY = 0, LastW = 0, LastH = 0; // the last frame on the canvas
    std::vector<TColor32> Saved; // what was under it, for "restore to previous"

    void Restart()
    {
        Handle.Reset();
        Mem = GifMem{Data, Size, 0};
        Handle.Reset(Open(Mem));
        std::fill(Canvas.begin(), Canvas.end(), TColor32(0));
        Next = 0;
        LastDisposal = DISPOSAL_UNSPECIFIED;
        LastW = LastH = 0;
    }
    void Dispose()
    {
        if (LastW <= 0 || LastH <= 0) return;
        for (int32_t y = 0; y < LastH; ++y) {
            TColor32* row = Canvas.data() + size_t(LastY + y) * size_t(AreaW) + size_t(LastX);
            if (LastDisposal == DISPOSE_BACKGROUND)
                std::fill(row, row + LastW, TColor32(0));
            else if (LastDisposal == DISPOSE_PREVIOUS)
                std::copy_n(Saved.data() + size_t(y) * size_t(LastW), size_t(LastW), row);
        }
    }
    // Draws the next frame on the canvas.
    void DrawNext()
    {
        GifFileType* gif = Handle.gif;
        int transparent = -1, disposal = 0;
        if (!SeekNextImage(gif, transparent, disposal))
            throw EImageIOError("GIF: frame " + std::to_string(Next) + " is missing");
        CheckFrame(gif, Mem);
        const std::vector<TColor32> palette = PaletteOf(gif, transparent);
        const GifImageDesc& d = gif->Image;
        Dispose();
        // The frame's part of the canvas.
        const int64_t x0 = std::max<int64_t>(d.Left, AreaX);
        const int64_t y0 = std::max<int64_t>(d.Top, AreaY);
        const int64_t x1 = std::min<int64_t>(int64_t(d.Left) + d.Width, int64_t(AreaX) + AreaW);
        const int64_t y1 = std::min<int64_t>(int64_t(d.Top) + d.Height, int64_t(AreaY) + AreaH);
        LastDisposal = disposal;
        LastX = int32_t(x0 - AreaX);
        LastY = int32_t(y0 - AreaY);
        LastW = int32_t(std::max<int64_t>(0, x1 - x0));
        LastH = int32_t(std::max<int64_t>(0, y1 - y0));
        if (disposal == DISPOSE_PREVIOUS) {
            Saved.resize(size_t(LastW) * size_t(LastH));
            for (int32_t y = 0; y < LastH; ++y)
                std::copy_n(Canvas.data() + size_t(LastY + y) * size_t(AreaW) + size_t(LastX),
                            size_t(LastW), Saved.data() + size_t(y) * size_t(LastW));
        }
        ReadFrameRows(gif, [&](int y, const GifPixelType* line) {
            const int64_t cy = int64_t(d.Top) + y;
            if (cy < y0 || cy >= y1) return;
            TColor32* row = Canvas.data() + size_t(cy - AreaY) * size_t(AreaW);
            for (int64_t cx = x0; cx < x1; ++cx) {
                const TColor32 c = palette[line[size_t(cx - d.Left)]];
                if (line[size_t(cx - d.Left)] != transparent) row[cx - AreaX] = c;
            }
        });
        ++Next;
    }
};

TGifComposer::TGifComposer(const uint8_t* data, size_t size) : FImpl(std::make_unique<TImpl>())
{
    if (!data || size < 6 || std::memcmp(data, "GIF", 3) != 0)
        throw EImageIOError("GIF: not a GIF file");
    TImpl& m = *FImpl;
    m.Data = data;
    m.Size = size;
    {
        GifMem mem{data, size, 0};
        GifHandle h;
        h.gif = Open(mem);
        m.Info = InfoOf(h.gif);
    }
    int64_t sw = m.Info.StoredWidth, sh = m.Info.StoredHeight;
    int64_t ax0 = INT64_MAX, ay0 = INT64_MAX, ax1 = INT64_MIN, ay1 = INT64_MIN;
    bool first = true;
    m.Frames = WalkGifFrames(data, size, MaxCountedFrames, [&](const GifImageDesc& d) {
        if (first && (sw <= 0 || sh <= 0)) {
            // No screen size: the first frame's, as the first frame's decode takes it.
            sw = d.Width;
            sh = d.Height;
            m.Info.StoredWidth = d.Width;
            m.Info.StoredHeight = d.Height;
            FillInfoOrientation(m.Info);
        }
        first = false;
        ax0 = std::min<int64_t>(ax0, std::max<int64_t>(0, d.Left));
        ay0 = std::min<int64_t>(ay0, std::max<int64_t>(0, d.Top));
        ax1 = std::max<int64_t>(ax1, std::min<int64_t>(sw, int64_t(d.Left) + d.Width));
        ay1 = std::max<int64_t>(ay1, std::min<int64_t>(sh, int64_t(d.Top) + d.Height));
    });
    if (m.Frames == 0) throw EImageIOError("GIF: the file holds no image");
    CheckOutputSize("GIF", sw, sh, TDecodeOptions{});
    if (ax1 > ax0 && ay1 > ay0) {
        m.AreaX = int32_t(ax0);
        m.AreaY = int32_t(ay0);
        m.AreaW = int32_t(ax1 - ax0);
        m.AreaH = int32_t(ay1 - ay0);
    }
}

TGifComposer::~TGifComposer() = default;

int32_t TGifComposer::FrameCount() const
{
    return FImpl->Frames;
}

void TGifComposer::Decode(int32_t index, TBitmap32& out, const TDecodeOptions& options,
                          TImageInfo* infoOut)
{
    TImpl& m = *FImpl;
    if (index < 0 || index >= m.Frames)
        throw EImageIOError("GIF: frame " + std::to_string(index) + " does not exist (the file " +
                            "holds " + std::to_string(m.Frames) + " frames)");
    // The output is checked before the canvas is taken.
    TRowSink sink("GIF", m.Info.StoredWidth, m.Info.StoredHeight, options, 1);
    try {
        if (m.Canvas.size() != size_t(m.AreaW) * size_t(m.AreaH))
            m.Canvas.assign(size_t(m.AreaW) * size_t(m.AreaH), TColor32(0));
        if (!m.Handle.gif || index < m.Next - 1) m.Restart();
        while (m.Next <= index) {
            if (options.Cancel && options.Cancel->load(std::memory_order_relaxed))
                throw EImageIOError("GIF: cancelled");
            m.DrawNext();
        }
    } catch (...) {
        // A reader that failed half-way starts again next time.
        m.Handle.Reset();
        throw;
    }
    for (int32_t y = 0; y < sink.StoredHeight(); ++y) {
        const int64_t row = int64_t(y) - m.AreaY;
        if (row < 0 || row >= m.AreaH) {
            sink.EmptyRow();
            continue;
        }
        if (!sink.RowWanted()) {
            sink.RowDone();
            continue;
        }
        TColor32* dst = sink.Row();
        std::fill(dst, dst + sink.StoredWidth(), TColor32(0));
        std::copy_n(m.Canvas.data() + size_t(row) * size_t(m.AreaW), size_t(m.AreaW),
                    dst + m.AreaX);
        sink.RowDone();
    }
    TImageInfo info = m.Info;
    sink.Finish(out, info);
    if (infoOut) *infoOut = info;
}

void DecodeGif(const uint8_t* data, size_t size, TBitmap32& out, const TDecodeOptions& options,
               TImageInfo* infoOut)
{
    if (!data || size < 6 || std::memcmp(data, "GIF", 3) != 0)
        throw EImageIOError("GIF: not a GIF file");
    if (options.FrameIndex != 0) {
        TGifComposer composer(data, size);
        return composer.Decode(options.FrameIndex, out, options, infoOut);
    }
    GifMem mem{data, size, 0};
    GifHandle h;
    h.gif = Open(mem);
    GifFileType* gif = h.gif;
    TImageInfo info = InfoOf(gif);
    int transparent = -1;
    if (!SeekFirstImage(gif, transparent)) throw EImageIOError("GIF: the file holds no image");
    const GifImageDesc& d = gif->Image;
    CheckFrame(gif, mem);
    if (info.StoredWidth <= 0 || info.StoredHeight <= 0) {
        info.StoredWidth = d.Width;
        info.StoredHeight = d.Height;
        FillInfoOrientation(info);
    }
    const std::vector<TColor32> palette = PaletteOf(gif, transparent);
    TRowSink sink("GIF", info.StoredWidth, info.StoredHeight, options, 1);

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
    sink.Finish(out, info);
    if (infoOut) *infoOut = info;
}

} // namespace plakora

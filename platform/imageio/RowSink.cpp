// The output of a decode: rows into the bitmap, or averaged down to the reduced size as they
// come (an area average with exact fractional weights in integer arithmetic), and the check of
// a declared size against the data a file holds.
#include "ImageIOInternal.h"

#include <algorithm>

namespace plakora::imageio_detail {

namespace {

// A reduced decode runs rows of the whole width through memory: wider images are refused.
constexpr int64_t kMaxReducedSide = int64_t(1) << 24;
// A reduction by more than this in one direction averages every k-th row or column only,
// still at least this many per output pixel: the work stays a bounded multiple of the output
// (a header may declare a screen of 2^28 transparent pixels around one small frame).
constexpr int64_t kSamplesPerOutput = 32;

int64_t SampleStep(int64_t stored, int64_t output)
{
    return std::max<int64_t>(1, stored / output / kSamplesPerOutput);
}

} // namespace

void CheckDataPresent(const char* format, uint64_t needed, uint64_t presentBytes, uint64_t maxRatio,
                      int64_t width, int64_t height)
{
    // 64 bytes of slack for headers and trailers inside the counted data.
    if (maxRatio == 0 || presentBytes > UINT64_MAX / 2 / maxRatio) return;
    if (needed <= (presentBytes + 64) * maxRatio) return;
    throw EImageIOError(ifTruncated,
                        std::string(format) + ": file is truncated (" +
                            std::to_string(presentBytes) +
                            " bytes of image data are too few for the size it "
                            "declares)",
                        width, height);
}

// Source pixel x covers [x * DW, (x + 1) * DW) and output pixel X covers [X * SW, (X + 1) * SW)
// on a common scale, so every overlap is a whole number; as DW <= SW a source pixel touches at
// most two output pixels. The same holds for rows. Sums are of alpha and of alpha-weighted
// colour, so transparent pixels lend no colour to their neighbours.
struct TRowSink::TReducer
{
    uint64_t SW, SH, DW, DH;
    std::vector<uint64_t> H; // the current source row reduced across: DW x (a, ra, ga, ba)
    std::vector<uint64_t> V; // the output row being collected
    uint64_t Y = 0;          // source rows added
    uint64_t J = 0;          // the output row V collects
    TBitmap32* Out;

    TReducer(uint64_t sw, uint64_t sh, uint64_t dw, uint64_t dh, TBitmap32* out)
        : SW(sw), SH(sh), DW(dw), DH(dh), H(size_t(dw) * 4), V(size_t(dw) * 4), Out(out)
    {
    }

    static void Add(uint64_t* acc, uint64_t w, TColor32 c)
    {
        const uint64_t a = c >> 24;
        if (a == 0) return;
        const uint64_t wa = w * a;
        acc[0] += wa;
        acc[1] += wa * ((c >> 16) & 255);
        acc[2] += wa * ((c >> 8) & 255);
        acc[3] += wa * (c & 255);
    }

    void Across(const TColor32* row)
    {
        std::fill(H.begin(), H.end(), 0);
        uint64_t X = 0, boundary = SW, pos = 0;
        for (uint64_t x = 0; x < SW; ++x) {
            const uint64_t end = pos + DW;
            if (end <= boundary) {
                Add(&H[size_t(X) * 4], DW, row[x]);
                if (end == boundary) {
                    ++X;
                    boundary += SW;
                }
            } else {
                Add(&H[size_t(X) * 4], boundary - pos, row[x]);
                ++X;
                Add(&H[size_t(X) * 4], end - boundary, row[x]);
                boundary += SW;
            }
            pos = end;
        }
    }

    void AddTo(uint64_t w)
    {
        for (size_t i = 0; i < V.size(); ++i)
            V[i] += w * H[i];
    }

    void Emit()
    {
        const uint64_t total = SW * SH;
        TColor32* dst = Out->ScanLine(int32_t(J));
        for (uint64_t X = 0; X < DW; ++X) {
            const uint64_t* p = &V[size_t(X) * 4];
            const uint64_t a = p[0];
            if (a == 0) {
                dst[X] = 0;
                continue;
            }
            const uint64_t alpha = (a + total / 2) / total;
            auto ch = [a](uint64_t v) { return std::min<uint64_t>(255, (v + a / 2) / a); };
            dst[X] = TColor32((std::min<uint64_t>(alpha, 255) << 24) | (ch(p[1]) << 16) |
                              (ch(p[2]) << 8) | ch(p[3]));
        }
        std::fill(V.begin(), V.end(), 0);
        ++J;
    }

    // Row null: a row of transparent pixels, which adds nothing.
    void AddRow(const TColor32* row)
    {
        if (row) Across(row);
        const uint64_t pos = Y * DH, end = pos + DH, boundary = (J + 1) * SH;
        if (end < boundary) {
            if (row) AddTo(DH);
        } else {
            if (row) AddTo(boundary - pos);
            Emit();
            if (row && end > boundary) AddTo(end - boundary);
        }
        ++Y;
    }
};

void StoredTargetSize(const TDecodeOptions& options, int orientation, int64_t& width,
                      int64_t& height)
{
    width = options.TargetWidth;
    height = options.TargetHeight;
    if (width <= 0 || height <= 0) {
        width = height = 0;
        return;
    }
    if (options.ApplyOrientation && orientation >= 5 && orientation <= 8) std::swap(width, height);
}

TRowSink::TRowSink(const char* format, int64_t storedW, int64_t storedH,
                   const TDecodeOptions& options, int orientation, bool bottomUp, TStart start)
    : FFormat(format), FOrientation(orientation), FApplyOrientation(options.ApplyOrientation),
      FBottomUp(bottomUp)
{
    int64_t tw = 0, th = 0;
    StoredTargetSize(options, orientation, tw, th);
    const bool wanted = tw > 0 && th > 0 && (tw < storedW || th < storedH);
    if (!wanted) {
        CheckOutputSize(format, storedW, storedH, options);
        FStoredW = int32_t(storedW);
        FStoredH = int32_t(storedH);
        if (start == TStart::Overwrite)
            FOut.SetSizeForOverwrite(FStoredW, FStoredH);
        else
            FOut.SetSize(FStoredW, FStoredH);
        return;
    }
    // The whole image is still run through, row by row: it must stay within the largest
    // bitmap, and a row within reach.
    TDecodeOptions whole;
    CheckOutputSize(format, storedW, storedH, whole);
    if (storedW > kMaxReducedSide || storedH > kMaxReducedSide)
        throw EImageIOError(std::string(format) + ": image too large (" + std::to_string(storedW) +
                            " x " + std::to_string(storedH) + " pixels)");
    const int64_t dw = std::min(tw, storedW), dh = std::min(th, storedH);
    CheckOutputSize(format, dw, dh, options);
    FStoredW = int32_t(storedW);
    FStoredH = int32_t(storedH);
    FReduced = true;
    FOut.SetSize(int32_t(dw), int32_t(dh));
    FScratch.resize(size_t(storedW));
    // The samples: the middle column or row of every step (the last step may be short).
    FStepX = int32_t(SampleStep(storedW, dw));
    FStepY = int32_t(SampleStep(storedH, dh));
    const int64_t sw = (storedW + FStepX - 1) / FStepX, sh = (storedH + FStepY - 1) / FStepY;
    if (FStepX > 1) FSamples.resize(size_t(sw));
    FReducer =
        std::make_unique<TReducer>(uint64_t(sw), uint64_t(sh), uint64_t(dw), uint64_t(dh), &FOut);
}

bool TRowSink::RowWanted() const
{
    if (!FReduced || FStepY == 1) return true;
    // Row y is the sample of its step: the middle row, or the last row of a short last step.
    const int32_t step = FRows / FStepY, middle = step * FStepY + FStepY / 2;
    return FRows == std::min(middle, FStoredH - 1);
}

void TRowSink::AddSampled(const TColor32* row)
{
    if (!row || FStepX == 1) {
        FReducer->AddRow(row);
        return;
    }
    for (size_t i = 0; i < FSamples.size(); ++i) {
        const int64_t x = int64_t(i) * FStepX + FStepX / 2;
        FSamples[i] = row[std::min<int64_t>(x, FStoredW - 1)];
    }
    FReducer->AddRow(FSamples.data());
}

TRowSink::~TRowSink() = default;

TColor32* TRowSink::Row()
{
    if (FRows >= FStoredH) throw EImageIOError(FFormat + ": more rows than the image has");
    if (FReduced) return FScratch.data();
    return FOut.ScanLine(FBottomUp ? FStoredH - 1 - FRows : FRows);
}

void TRowSink::RowDone()
{
    if (FRows >= FStoredH) throw EImageIOError(FFormat + ": more rows than the image has");
    if (FReduced && RowWanted()) AddSampled(FScratch.data());
    ++FRows;
}

TColor32* TRowSink::OutputRow(int32_t y)
{
    if (FReduced || y < 0 || y >= FStoredH) throw EImageIOError(FFormat + ": no such output row");
    return FOut.ScanLine(y);
}

void TRowSink::AllRowsDone()
{
    if (FReduced) throw EImageIOError(FFormat + ": a reduced image takes its rows in order");
    FRows = FStoredH;
}

void TRowSink::EmptyRow()
{
    if (FRows >= FStoredH) throw EImageIOError(FFormat + ": more rows than the image has");
    if (!FReduced) {
        // The output starts transparent.
        ++FRows;
        return;
    }
    if (RowWanted()) AddSampled(nullptr);
    ++FRows;
}

void TRowSink::Finish(TBitmap32& out)
{
    if (FRows != FStoredH) throw EImageIOError(FFormat + ": the image data ends early");
    // A reduced image that arrived bottom first was averaged upside down.
    if (FReduced && FBottomUp) FOut.Flip();
    if (FApplyOrientation) ApplyOrientation(FOut, FOrientation);
    out.TakePixels(FOut);
}

} // namespace plakora::imageio_detail

// The output of a decode: rows into the bitmap, or averaged down to the reduced size as they
// come (an area average with exact fractional weights in integer arithmetic), and the check of
// a declared size against the data a file holds.
#include "ImageIOInternal.h"

#include <algorithm>
#include <cstring>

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

namespace {

// An orientation's linear part on centred coordinates, x' = A x + B y, y' = C x + D y.
struct TOrientationMatrix
{
    int A, B, C, D;
};
constexpr TOrientationMatrix kOrientations[9] = {
    {1, 0, 0, 1}, {1, 0, 0, 1},  {-1, 0, 0, 1},  {-1, 0, 0, -1}, {1, 0, 0, -1},
    {0, 1, 1, 0}, {0, -1, 1, 0}, {0, -1, -1, 0}, {0, 1, -1, 0},
};

} // namespace

} // namespace plakora::imageio_detail

namespace plakora {

using namespace imageio_detail;

int TurnedOrientation(int orientation, int32_t quarterTurns)
{
    if (orientation < 1 || orientation > 8) orientation = 1;
    TOrientationMatrix m = kOrientations[orientation];
    // A clockwise quarter turn is orientation 6: x' = -y, y' = x.
    for (int32_t t = ((quarterTurns % 4) + 4) % 4; t > 0; --t)
        m = TOrientationMatrix{-m.C, -m.D, m.A, m.B};
    for (int o = 1; o <= 8; ++o) {
        const TOrientationMatrix& k = kOrientations[o];
        if (k.A == m.A && k.B == m.B && k.C == m.C && k.D == m.D) return o;
    }
    return 1;
}

namespace {

// The continuous position of stored point (X, Y) in the upright picture, and back; W x H is
// the stored size.
void ToUpright(int o, double W, double H, double x, double y, double& X, double& Y)
{
    switch (o) {
    case 2:
        X = W - x;
        Y = y;
        return;
    case 3:
        X = W - x;
        Y = H - y;
        return;
    case 4:
        X = x;
        Y = H - y;
        return;
    case 5:
        X = y;
        Y = x;
        return;
    case 6:
        X = H - y;
        Y = x;
        return;
    case 7:
        X = H - y;
        Y = W - x;
        return;
    case 8:
        X = y;
        Y = W - x;
        return;
    default:
        X = x;
        Y = y;
        return;
    }
}

void ToStored(int o, double W, double H, double X, double Y, double& x, double& y)
{
    switch (o) {
    case 2:
        x = W - X;
        y = Y;
        return;
    case 3:
        x = W - X;
        y = H - Y;
        return;
    case 4:
        x = X;
        y = H - Y;
        return;
    case 5:
        x = Y;
        y = X;
        return;
    case 6:
        x = Y;
        y = H - X;
        return;
    case 7:
        x = W - Y;
        y = H - X;
        return;
    case 8:
        x = W - Y;
        y = X;
        return;
    default:
        x = X;
        y = Y;
        return;
    }
}

template <class TMap> TPictureArea MapArea(const TPictureArea& a, const TMap& map)
{
    double x0, y0, x1, y1;
    map(a.Left, a.Top, x0, y0);
    map(a.Right, a.Bottom, x1, y1);
    return TPictureArea{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

} // namespace

TPictureArea StoredArea(const TPictureArea& upright, int orientation, double storedWidth,
                        double storedHeight)
{
    return MapArea(upright, [&](double X, double Y, double& x, double& y) {
        ToStored(orientation, storedWidth, storedHeight, X, Y, x, y);
    });
}

TPictureArea UprightArea(const TPictureArea& stored, int orientation, double storedWidth,
                         double storedHeight)
{
    return MapArea(stored, [&](double x, double y, double& X, double& Y) {
        ToUpright(orientation, storedWidth, storedHeight, x, y, X, Y);
    });
}

} // namespace plakora

namespace plakora::imageio_detail {

int DecodeOrientation(const TDecodeOptions& options, int recorded)
{
    return options.ApplyOrientation ? TurnedOrientation(recorded, options.QuarterTurns) : 1;
}

TRect StoredRegion(const char* format, const TDecodeOptions& options, int recorded, int64_t storedW,
                   int64_t storedH)
{
    const TRect& r = options.Region;
    const int o = DecodeOrientation(options, recorded);
    const TPictureArea a =
        StoredArea(TPictureArea{double(r.Left), double(r.Top), double(r.Right), double(r.Bottom)},
                   o, double(storedW), double(storedH));
    const TRect s{int32_t(std::clamp<double>(a.Left, 0, double(storedW))),
                  int32_t(std::clamp<double>(a.Top, 0, double(storedH))),
                  int32_t(std::clamp<double>(a.Right, 0, double(storedW))),
                  int32_t(std::clamp<double>(a.Bottom, 0, double(storedH)))};
    if (s.Right <= s.Left || s.Bottom <= s.Top)
        throw EImageIOError(std::string(format) + ": the part asked for lies outside the image");
    return s;
}

TRowSink::TRowSink(const char* format, int64_t storedW, int64_t storedH,
                   const TDecodeOptions& options, int orientation, bool bottomUp, TStart start)
    : FFormat(format), FOrientation(DecodeOrientation(options, orientation)),
      FApplyOrientation(options.ApplyOrientation), FBottomUp(bottomUp)
{
    int64_t tw = 0, th = 0;
    StoredTargetSize(options, FOrientation, tw, th);
    const bool region = !options.Region.IsEmpty();
    if (region) {
        // The rows and columns of the part, the output the part at most at the target size.
        CheckOutputSize(format, storedW, storedH, TDecodeOptions{});
        FRegion = StoredRegion(format, options, orientation, storedW, storedH);
    } else {
        FRegion = TRect{0, 0, int32_t(std::clamp<int64_t>(storedW, 0, INT32_MAX)),
                        int32_t(std::clamp<int64_t>(storedH, 0, INT32_MAX))};
    }
    const int64_t rw = region ? FRegion.Width() : storedW;
    const int64_t rh = region ? FRegion.Height() : storedH;
    if (!(tw > 0 && th > 0)) {
        tw = rw;
        th = rh;
    }
    const bool wanted = region || tw < rw || th < rh;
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
        ThrowTooLarge(format, storedW, storedH, EffectiveMaxPixels(whole));
    const int64_t dw = std::min(tw, rw), dh = std::min(th, rh);
    CheckOutputSize(format, dw, dh, options);
    FStoredW = int32_t(storedW);
    FStoredH = int32_t(storedH);
    FReduced = true;
    FOut.SetSize(int32_t(dw), int32_t(dh));
    FScratch.resize(size_t(storedW));
    // The samples: the middle column or row of every step (the last step may be short).
    FStepX = int32_t(SampleStep(rw, dw));
    FStepY = int32_t(SampleStep(rh, dh));
    const int64_t sw = (rw + FStepX - 1) / FStepX, sh = (rh + FStepY - 1) / FStepY;
    if (FStepX > 1) FSamples.resize(size_t(sw));
    // A part at its own size is its pixels as they are, copied; only a smaller one is averaged.
    if (dw == rw && dh == rh) return;
    FReducer =
        std::make_unique<TReducer>(uint64_t(sw), uint64_t(sh), uint64_t(dw), uint64_t(dh), &FOut);
}

TPictureArea TRowSink::Area() const
{
    return UprightArea(TPictureArea{double(FRegion.Left), double(FRegion.Top),
                                    double(FRegion.Right), double(FRegion.Bottom)},
                       FApplyOrientation ? FOrientation : 1, FStoredW, FStoredH);
}

int32_t TRowSink::RegionRow() const
{
    // The stored row the next one is, and its place among the part's rows in arrival order.
    const int32_t y = FBottomUp ? FStoredH - 1 - FRows : FRows;
    if (y < FRegion.Top || y >= FRegion.Bottom) return -1;
    return FBottomUp ? FRegion.Bottom - 1 - y : y - FRegion.Top;
}

bool TRowSink::RowWanted() const
{
    if (!FReduced) return true;
    const int32_t k = RegionRow();
    if (k < 0) return false;
    if (FStepY == 1) return true;
    // Row k is the sample of its step: the middle row, or the last row of a short last step.
    const int32_t step = k / FStepY, middle = step * FStepY + FStepY / 2;
    return k == std::min(middle, FRegion.Height() - 1);
}

void TRowSink::AddSampled(const TColor32* row)
{
    if (row) row += FRegion.Left;
    if (!FReducer) {
        // A part at its own size: the row's pixels in the part (a row of no data stays clear).
        TColor32* out = FOut.ScanLine(RegionRow());
        if (row)
            std::memcpy(out, row, size_t(FRegion.Width()) * sizeof(TColor32));
        else
            std::memset(out, 0, size_t(FRegion.Width()) * sizeof(TColor32));
        return;
    }
    if (!row || FStepX == 1) {
        FReducer->AddRow(row);
        return;
    }
    const int64_t width = FRegion.Width();
    for (size_t i = 0; i < FSamples.size(); ++i) {
        const int64_t x = int64_t(i) * FStepX + FStepX / 2;
        FSamples[i] = row[std::min<int64_t>(x, width - 1)];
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

void TRowSink::Finish(TBitmap32& out, TImageInfo& info)
{
    Finish(out);
    info.Area = Area();
}

} // namespace plakora::imageio_detail

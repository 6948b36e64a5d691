#include "output/SheetLayout.h"

#include "engine/model/dtpPage.h"
#include "platform/core/NamedText.h"
#include "platform/core/Rounding.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace plakora {

namespace {

// The sheet names a layout record may carry besides "Single": the first rows of the paper table.
constexpr size_t LayoutPaperCount = 6;

// A block of cards that fills the sheet exactly must count, whatever way the float arithmetic
// of margins and gaps rounds: the available length gets this much slack before the division.
constexpr double CountSlackMm = 1e-6;

// The shown sheet size is written with one decimal and read back, so every count works with
// the sheet size rounded to 0.1 mm (locale-free, halves follow the binary value).
double RoundThroughText(double Mm)
{
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof(buf), Mm, std::chars_format::fixed, 1);
    if (ec != std::errc()) return Mm;
    double back = 0;
    auto res = std::from_chars(buf, end, back);
    return res.ec == std::errc() ? back : Mm;
}

bool IsDivisorThree(std::string_view Paper)
{
    return Paper == "A3" || Paper == "SRA3" || Paper == "SRA3+";
}

// A refusal in the user's language: the named text with its arguments.
TSheetLayout Refuse(const char* Name, const char* English, const QStringList& Args = {})
{
    TSheetLayout L;
    L.ok = false;
    L.error = NamedText(QLatin1String(Name), QString::fromUtf8(English), Args).toStdString();
    return L;
}

// Cards along one axis: the record's count, or as many as fit (at least one).
bool CountAlong(int32_t Fixed, double SheetMm, double MarginMm, double GapMm, double PitchMm,
                int32_t& Count)
{
    if (Fixed > 0) {
        if (Fixed > MaxSheetSlotsPerAxis) return false;
        Count = Fixed;
        return true;
    }
    return CardsThatFit(SheetMm, MarginMm, GapMm, PitchMm, Count);
}

// An outside tick beside a block edge at Edge on a sheet of Length: 5 mm long and 1 mm from
// the block where the room allows; shortened to the room there is (at least 1 mm long, still
// 1 mm away); with less room, 5 mm long at the sheet's edge. Before: the tick lies before the
// edge (left of or above the block), else after it. Always on the sheet.
void OutsideTick(double Edge, double Length, bool Before, double& From, double& To)
{
    const double room = Before ? Edge : Length - Edge;
    if (room >= 6) {
        From = Before ? Edge - 6 : Edge + 6;
        To = Before ? Edge - 1 : Edge + 1;
    } else if (room >= 2) {
        From = Before ? 0 : Length;
        To = Before ? Edge - 1 : Edge + 1;
    } else {
        From = Before ? 0 : Length;
        To = Before ? std::min(5.0, Length) : std::max(0.0, Length - 5);
    }
}

} // namespace

bool LayoutPaperSize(std::string_view Name, double& WidthMm, double& HeightMm)
{
    for (size_t i = 0; i < LayoutPaperCount && i < PaperSizeInfo.size(); ++i)
        if (Name == PaperSizeInfo[i].Name) {
            // The table holds floats; its sizes are whole tenths of a millimetre.
            WidthMm = std::round(double(PaperSizeInfo[i].Width) * 10) / 10;
            HeightMm = std::round(double(PaperSizeInfo[i].Height) * 10) / 10;
            return true;
        }
    return false;
}

bool CardsThatFit(double SheetMm, double MarginMm, double GapMm, double PitchMm, int32_t& Count)
{
    if (!(PitchMm > 0)) return false;
    const double q = (SheetMm - MarginMm + GapMm + CountSlackMm) / PitchMm;
    if (!std::isfinite(q) || q > MaxSheetSlotsPerAxis) return false;
    Count = std::max(1, Trunc(q));
    return true;
}

bool LayoutSheetSize(const TSheetLayoutInput& In, double& WidthMm, double& HeightMm)
{
    double w = In.singleWidthMm;
    double h = In.singleHeightMm;
    LayoutPaperSize(In.paperName, w, h);
    if (!IsUsablePageSize(static_cast<float>(w)) || !IsUsablePageSize(static_cast<float>(h)))
        return false;
    if (In.landscape) std::swap(w, h);
    WidthMm = RoundThroughText(w);
    HeightMm = RoundThroughText(h);
    return true;
}

TSheetLayout ComputeSheetLayout(const TSheetLayoutInput& In)
{
    const double B = In.bleedMm;
    const double PW = In.pageWidthMm;
    const double PH = In.pageHeightMm;
    if (!std::isfinite(B) || B < 0)
        return Refuse("strLayoutBleedNegative", "The bleed must be a number of 0 mm or more.");
    if (!IsUsablePageSize(static_cast<float>(PW)) || !IsUsablePageSize(static_cast<float>(PH)))
        return Refuse("strLayoutCardPageSize",
                      "The card page size must lie between 1 mm and 10 m.");
    if (PW - 2 * B <= 0 || PH - 2 * B <= 0)
        return Refuse("strLayoutBleedNoRoom", "The bleed leaves no room for the card.");

    TSheetLayout L;
    // The sheet: a known paper from the table, otherwise the record's "Single" size.
    double paperW = 0, paperH = 0;
    L.paperKnown = LayoutPaperSize(In.paperName, paperW, paperH);
    if (!LayoutSheetSize(In, L.sheetWidthMm, L.sheetHeightMm))
        return Refuse("strLayoutSheetSize", "The sheet size must lie between 1 mm and 10 m.");
    L.mapDivisor = IsDivisorThree(In.paperName) ? 3.0 : 2.12;
    L.mapSheetPx = {0, 0, Round(L.sheetWidthMm / L.mapDivisor),
                    Round(L.sheetHeightMm / L.mapDivisor)};

    L.pageWidthMm = PW;
    L.pageHeightMm = PH;
    L.bleedMm = B;
    L.cardWidthMm = PW - 2 * B;
    L.cardHeightMm = PH - 2 * B;

    const double frontLeft = In.mLeft / SheetUnitsPerMm;
    const double frontTop = In.mTop / SheetUnitsPerMm;
    const double shownLeft = (In.backShown ? In.bLeft : In.mLeft) / SheetUnitsPerMm;
    const double shownTop = (In.backShown ? In.bTop : In.mTop) / SheetUnitsPerMm;
    const double rawGapX = In.gapX / SheetUnitsPerMm;
    const double rawGapY = In.gapY / SheetUnitsPerMm;

    // The gap between slot pages is the record's gap less both bleeds, so neighbouring bleeds
    // overlap. Where the record's gap is 0 the slots stand side by side with their full bleeds
    // and the block moves back by one bleed per card, centred where a block sharing its bleeds
    // would stand. Columns and rows each keep their own shift: one shift for both would move
    // the cards of the direction that has a gap off pre-perforated stock.
    const double mx = shownLeft - 2 * B;
    const double my = shownTop - 2 * B;
    L.gapXMm = rawGapX - 2 * B;
    L.gapYMm = rawGapY - 2 * B;
    if (B > 0 && In.gapX == 0) {
        L.gapXMm = 0;
        L.shiftXMm = B;
    }
    if (B > 0 && In.gapY == 0) {
        L.gapYMm = 0;
        L.shiftYMm = B;
    }
    L.pitchXMm = PW + L.gapXMm;
    L.pitchYMm = PH + L.gapYMm;
    if (!(L.pitchXMm > 0) || !(L.pitchYMm > 0))
        return Refuse("strLayoutGapsOverlap", "The gaps between the cards overlap the cards.");
    if (!CountAlong(In.numAcross, L.sheetWidthMm, mx, L.gapXMm, L.pitchXMm, L.nx) ||
        !CountAlong(In.numDown, L.sheetHeightMm, my, L.gapYMm, L.pitchYMm, L.ny))
        return Refuse("strLayoutTooManyCards",
                      "The sheet would hold more than %s cards across or down.",
                      {QString::number(MaxSheetSlotsPerAxis)});

    const double ex = L.shiftXMm;
    const double ey = L.shiftYMm;
    const int32_t nx = L.nx;
    const int32_t ny = L.ny;
    // The front sheet's page margins come from the front margins whatever sheet is on show;
    // the right and bottom ones use the record's own gaps.
    L.frontMargins.left = frontLeft - B - (nx - 1) * ex;
    L.frontMargins.top = frontTop - B - (ny - 1) * ey;
    L.frontMargins.right =
        L.sheetWidthMm - (frontLeft + nx * PW + (nx - 1) * rawGapX + (nx - 1) * ex);
    L.frontMargins.bottom =
        L.sheetHeightMm - (frontTop + ny * PH + (ny - 1) * rawGapY + (ny - 1) * ey);

    L.sheetSlots.reserve(static_cast<size_t>(nx) * static_cast<size_t>(ny));
    const double D = L.mapDivisor;
    for (int32_t row = 0; row < ny; ++row) {
        for (int32_t col = 0; col < nx; ++col) {
            TSheetSlot s;
            s.k = row * nx + col + 1;
            s.row = row;
            s.column = col;
            s.xMm = shownLeft + col * L.pitchXMm - B - (nx - 1) * ex;
            s.yMm = shownTop + row * L.pitchYMm - B - (ny - 1) * ey;
            s.frontXMm = frontLeft + col * L.pitchXMm - B - (nx - 1) * ex;
            s.frontYMm = frontTop + row * L.pitchYMm - B - (ny - 1) * ey;
            s.trimMm = {s.xMm + B, s.yMm + B, L.cardWidthMm, L.cardHeightMm};
            s.frontTrimMm = {s.frontXMm + B, s.frontYMm + B, L.cardWidthMm, L.cardHeightMm};
            s.mapPx = {Round(s.xMm / D), Round(s.yMm / D), Round(PW / D), Round(PH / D)};
            L.sheetSlots.push_back(s);
        }
    }
    L.ok = true;
    return L;
}

TCutMarks ComputeCutMarks(const TSheetLayout& Layout, int32_t Style,
                          const std::vector<bool>& enabled)
{
    TCutMarks M;
    if (!Layout.ok || Style < 1 || Style > 3) return M;
    const double B = Layout.bleedMm;
    const double PW = Layout.pageWidthMm;
    const double PH = Layout.pageHeightMm;
    const double CW = Layout.cardWidthMm;
    const double CH = Layout.cardHeightMm;
    const TSheetMargins& fm = Layout.frontMargins;
    // Far edges of the block's outer bleeds, for the outside ticks on the right and below.
    const double Mr = fm.right + 2 * Layout.nx * B;
    const double Mb = fm.bottom + 2 * Layout.ny * B;
    const double farRight = Layout.sheetWidthMm - Mr + B;
    const double farBottom = Layout.sheetHeightMm - Mb + B;
    const double W = Layout.sheetWidthMm, H = Layout.sheetHeightMm;
    auto line = [&M](double x1, double y1, double x2, double y2) {
        M.lines.push_back({x1, y1, x2, y2});
    };

    for (const TSheetSlot& s : Layout.sheetSlots) {
        const size_t i = static_cast<size_t>(s.k - 1);
        if (i < enabled.size() && !enabled[i]) continue;
        const double X = s.frontXMm;
        const double Y = s.frontYMm;
        const double Xt = X + B;
        const double Yt = Y + B;
        switch (Style) {
        case 1:
            // Ticks on the sheet only: a cut that lies off the sheet gets none.
            if (s.row == Layout.ny - 1) {
                for (double x : {X + B, X + PW - B}) {
                    if (x < 0 || x > W) continue;
                    double a = 0, b = 0;
                    OutsideTick(fm.top, H, true, a, b);
                    line(x, a, x, b);
                    OutsideTick(farBottom, H, false, a, b);
                    line(x, a, x, b);
                }
            }
            for (double y : {Y + B, Y + PH - B}) {
                if (y < 0 || y > H) continue;
                double a = 0, b = 0;
                OutsideTick(fm.left, W, true, a, b);
                line(a, y, b, y);
                OutsideTick(farRight, W, false, a, b);
                line(a, y, b, y);
            }
            break;
        case 2:
            M.frames.push_back({Xt, Yt, PW - 2 * B, PH - 2 * B});
            break;
        case 3:
            line(Xt + CW - 2, Yt, Xt + CW + 2, Yt);
            line(Xt + CW - 2, Yt + CH, Xt + CW + 2, Yt + CH);
            line(Xt - 2, Yt, Xt + 2, Yt);
            line(Xt - 2, Yt + CH, Xt + 2, Yt + CH);
            line(Xt, Yt + CH - 2, Xt, Yt + CH + 2);
            line(Xt + CW, Yt + CH - 2, Xt + CW, Yt + CH + 2);
            line(Xt, Yt - 2, Xt, Yt + 2);
            line(Xt + CW, Yt - 2, Xt + CW, Yt + 2);
            break;
        }
    }
    return M;
}

} // namespace plakora

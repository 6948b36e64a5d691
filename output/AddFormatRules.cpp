// The sheet-format editor's rules.
#include "output/AddFormatRules.h"

#include "platform/core/Rounding.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace plakora {

namespace {

// Both ways into stored lengths meet this bound: LengthTag refuses what lies beyond it, TagOfMm
// clamps to it. At 36000 units per mm the largest value is 360,000,000, which a double holds
// exactly.
constexpr double MaxLengthMm = 10000;

double Mm(int64_t Tag)
{
    return double(Tag) / SheetUnitsPerMm;
}

// Cards along a side; one when nothing fits or there is no card, the most a side holds when
// more would fit.
int32_t FitAlong(double SheetMm, double MarginMm, double GapMm, double CardMm)
{
    const double pitch = CardMm + GapMm;
    // A negative gap as wide as the card makes the pitch zero or less. The negated tests also send
    // NaN to the answer of one.
    if (!(pitch > 0) || !(CardMm > 0)) return 1;
    int32_t n = 1;
    if (CardsThatFit(SheetMm, MarginMm, GapMm, pitch, n)) return n;
    return MaxSheetSlotsPerAxis;
}

// The editor's paper size is passed along as the single size whatever the paper, and even when
// EditorPaperSize answers false; LayoutSheetSize then decides whether there is a sheet.
TSheetLayoutInput SheetInput(const TEditorLayout& L)
{
    TSheetLayoutInput in;
    in.paperName = L.Paper.toStdString();
    in.landscape = L.Landscape;
    EditorPaperSize(L, in.singleWidthMm, in.singleHeightMm);
    return in;
}

} // namespace

const QStringList& EditorUnitNames()
{
    static const QStringList n{QStringLiteral("mm"), QStringLiteral("cm"), QStringLiteral("inch")};
    return n;
}

// Index follows the order of EditorUnitNames. An index outside it, such as the -1 of an unknown
// unit, leaves U as it was.
bool EditorUnit(int32_t Index, TEditorUnit& U)
{
    switch (Index) {
    case 0:
        U = {1, 2, 1};
        return true;
    case 1:
        U = {10, 2, 0.1};
        return true;
    case 2:
        U = {25.4, 3, 0.025};
        return true;
    default:
        return false;
    }
}

// Rows spell inches "in" while the list says "inch", hence the case of its own. Text that matches
// neither gives -1.
int32_t EditorUnitIndex(const QString& Units)
{
    if (Units == QLatin1String("in")) return 2;
    return int32_t(EditorUnitNames().indexOf(Units));
}

// Centimetres are stored as "mm", so a layout edited in cm reads back with index 0.
QString StoredUnits(int32_t Index)
{
    return Index == 2 ? QStringLiteral("in") : QStringLiteral("mm");
}

double ShownLength(int64_t Tag, const TEditorUnit& U)
{
    return RoundShown(Mm(Tag) / U.Factor, U.Decimals);
}

QString ShownLengthText(int64_t Tag, const TEditorUnit& U)
{
    return QLocale::c().toString(ShownLength(Tag, U), 'f', U.Decimals);
}

// Negative lengths are accepted within the bound. On false, Tag keeps its previous value.
bool LengthTag(double Shown, const TEditorUnit& U, int64_t& Tag)
{
    const double mm = Shown * U.Factor;
    if (!std::isfinite(mm) || std::fabs(mm) > MaxLengthMm) return false;
    Tag = int64_t(RoundToEvenF(mm * SheetUnitsPerMm));
    return true;
}

int64_t TagOfMm(double V)
{
    // This must come before the clamp, which lets NaN through; converting NaN to an integer is
    // undefined.
    if (!std::isfinite(V)) return 0;
    return int64_t(RoundToEvenF(std::clamp(V, -MaxLengthMm, MaxLengthMm) * SheetUnitsPerMm));
}

const QStringList& EditorPaperNames()
{
    static const QStringList n{QStringLiteral("A3"),
                               QStringLiteral("A4"),
                               QStringLiteral("A5"),
                               QStringLiteral("Letter"),
                               QStringLiteral("SRA3"),
                               QStringLiteral("SRA3+"),
                               SinglePaper};
    return n;
}

// DOCW and DOCH are millimetres in the row and are converted here, whereas margins and gaps are
// already in units and are copied as they are. Negative counts become 0.
TEditorLayout EditorLayoutOf(const TSheetFormatRow& R)
{
    TEditorLayout L;
    L.Paper = R.PAPER;
    L.Landscape = R.LANDSCAPE;
    L.WidthTag = TagOfMm(R.DOCW);
    L.HeightTag = TagOfMm(R.DOCH);
    L.MarginLeftTag = R.MLEFT;
    L.MarginTopTag = R.MTOP;
    L.GapXTag = R.GX;
    L.GapYTag = R.GY;
    L.Columns = std::max(0, R.NUMACROSS);
    L.Rows = std::max(0, R.NUMDOWN);
    L.Tent = R.LAYOUTGROU == QLatin1String("Tent Cards");
    L.UnitIndex = EditorUnitIndex(R.UNITS);
    L.StoredSheetWidthMm = R.WIDTH4;
    L.StoredSheetHeightMm = R.HEIGHT3;
    return L;
}

// Gives the size before any landscape turn. For SinglePaper the sheet is the card itself; a paper
// missing from the editor's list uses the size stored with the row, even if LayoutPaperSize would
// know the name. W and H are written even when the answer is false.
bool EditorPaperSize(const TEditorLayout& L, double& W, double& H)
{
    if (L.Paper == SinglePaper) {
        W = Mm(L.WidthTag);
        H = Mm(L.HeightTag);
    } else if (!EditorPaperNames().contains(L.Paper) ||
               !LayoutPaperSize(L.Paper.toStdString(), W, H)) {
        W = L.StoredSheetWidthMm;
        H = L.StoredSheetHeightMm;
    }
    return std::isfinite(W) && std::isfinite(H) && W > 0 && H > 0;
}

bool EditorSheetSize(const TEditorLayout& L, double& W, double& H)
{
    return LayoutSheetSize(SheetInput(L), W, H);
}

// Judged on the unturned paper: a single 90 x 50 card is already wide, so turning it makes it
// vertical, while 50 x 90 turns horizontal.
bool LandscapeTurnsVertical(const TEditorLayout& L)
{
    double w = 0, h = 0;
    EditorPaperSize(L, w, h);
    return w > h;
}

QString LandscapeCaption(const TEditorLayout& L)
{
    return LandscapeTurnsVertical(L) ? QStringLiteral("Vertical") : QStringLiteral("Horizontal");
}

// Counts from the sheet's edge, ignoring the current margins, because ArrangeCards replaces them
// afterwards. MaxCardCounts is the variant that respects them.
TCardCounts FitCardCounts(const TEditorLayout& L)
{
    double w = 0, h = 0;
    if (!EditorSheetSize(L, w, h)) return {};
    return {FitAlong(w, 0, Mm(L.GapXTag), Mm(L.WidthTag)),
            FitAlong(h, 0, Mm(L.GapYTag), Mm(L.HeightTag))};
}

TCardCounts MaxCardCounts(const TEditorLayout& L)
{
    double w = 0, h = 0;
    if (!EditorSheetSize(L, w, h)) return {};
    return {FitAlong(w, Mm(L.MarginLeftTag), Mm(L.GapXTag), Mm(L.WidthTag)),
            FitAlong(h, Mm(L.MarginTopTag), Mm(L.GapYTag), Mm(L.HeightTag))};
}

// Without a usable sheet size the margins stay as they were.
TArrangement ArrangeCards(const TEditorLayout& L)
{
    TArrangement A;
    A.Counts = FitCardCounts(L);
    A.MarginLeftTag = L.MarginLeftTag;
    A.MarginTopTag = L.MarginTopTag;
    double w = 0, h = 0;
    if (!EditorSheetSize(L, w, h)) return A;
    // Half of what the block leaves; a card larger than the sheet starts at its edge.
    const auto centred = [](double Sheet, double Gap, double Card, int32_t N) {
        // N cards have N - 1 gaps, so one gap is added back. Sheet 210, card 90, gap 10, two
        // cards: (10 + 210 - 200) / 2 = 10 on each side.
        return TagOfMm(std::max(0.0, (Gap + Sheet - N * (Gap + Card)) / 2));
    };
    A.MarginLeftTag = centred(w, Mm(L.GapXTag), Mm(L.WidthTag), A.Counts.Columns);
    A.MarginTopTag = centred(h, Mm(L.GapYTag), Mm(L.HeightTag), A.Counts.Rows);
    return A;
}

// Starts from Base so that columns the editor does not handle survive the save.
TSheetFormatRow EditorRow(const TEditorLayout& L, const TSheetFormatRow& Base)
{
    TSheetFormatRow r = Base;
    // An untouched size keeps Base's exact double. Going through units would shift it: 85.123456
    // mm becomes 3,064,444 units, which is about 85.123444 mm.
    r.DOCW = L.WidthTag == TagOfMm(Base.DOCW) ? Base.DOCW : Mm(L.WidthTag);
    r.DOCH = L.HeightTag == TagOfMm(Base.DOCH) ? Base.DOCH : Mm(L.HeightTag);
    r.MLEFT = r.BLEFT = L.MarginLeftTag;
    r.MTOP = r.BTOP = L.MarginTopTag;
    r.GX = L.GapXTag;
    r.GY = L.GapYTag;
    r.NUMACROSS = L.Columns;
    r.NUMDOWN = L.Rows;
    r.LANDSCAPE = L.Landscape;
    r.UNITS = StoredUnits(L.UnitIndex);
    r.PAPER = L.Paper;
    r.CUT = true;
    double w = 0, h = 0;
    // An unusable paper size leaves Base's sheet size in place. The size written is the unturned
    // one, as LANDSCAPE is stored separately.
    if (EditorPaperSize(L, w, h)) {
        r.WIDTH4 = w;
        r.HEIGHT3 = h;
    }
    // EditorLayoutOf recognises tent cards by this exact text, so the two must stay alike. Any
    // other group in Base becomes "Business Cards".
    r.LAYOUTGROU = L.Tent ? QStringLiteral("Tent Cards") : QStringLiteral("Business Cards");
    return r;
}

// Built from the row that a save would produce, so preview and stored layout agree. The bleed is
// added on both sides: a 90 x 50 card with 3 mm bleed is laid out as 96 x 56.
TSheetLayout EditorSheetLayout(const TEditorLayout& L, const TSheetFormatRow& Base, double BleedMm)
{
    const TSheetFormatRow r = EditorRow(L, Base);
    return ComputeSheetLayout(
        SheetLayoutInput(r, r.DOCW + 2 * BleedMm, r.DOCH + 2 * BleedMm, BleedMm));
}

double EditorPreviewScale(const QString& Paper, double W, double H)
{
    const double base = Paper == QLatin1String("A3") || Paper == QLatin1String("SRA3") ||
                                Paper == QLatin1String("SRA3+")
                            ? 1.5
                            : 1.0;
    // Dividing the sheet by this scale keeps it within 360 x 380; a sheet 720 wide gives at least
    // 2.
    return std::max({base, W / 360, H / 380});
}

namespace {

// A card side as a format name writes it: millimetres, at most two decimals, no trailing zeros.
QString SideText(double Mm, QChar Point)
{
    // The fixed two decimals guarantee a point, which stops the trimming below from eating whole
    // tens: "90.00" ends as "90", not "9".
    QString t = QLocale::c().toString(RoundShown(Mm, 2), 'f', 2);
    while (t.endsWith(u'0'))
        t.chop(1);
    if (t.endsWith(u'.')) t.chop(1);
    return t.replace(u'.', Point);
}

// Accepts either decimal mark and allows half of the last written decimal, so "88,9" matches 88.9.
bool SameSide(const QString& Text, double Mm)
{
    bool ok = false;
    const double v = QString(Text).replace(u',', u'.').toDouble(&ok);
    return ok && std::fabs(v - Mm) < 0.005;
}

} // namespace

// Replaces the first size equal to the old one, width first: with 90 x 50 changed to 85 x 55,
// "Cards 90x50" becomes "Cards 85x55". "Cards 50x90" does not match and becomes "Cards 50x90
// 85x55".
QString FormatNameForCardSize(const QString& Name, double OldWidthMm, double OldHeightMm,
                              double NewWidthMm, double NewHeightMm)
{
    if (std::fabs(OldWidthMm - NewWidthMm) < 0.005 && std::fabs(OldHeightMm - NewHeightMm) < 0.005)
        return Name;
    // "90x50", "90 x 50", "88,9x50,8": the old size where the name states it.
    static const QRegularExpression size(
        QStringLiteral("(\\d+(?:[.,]\\d+)?)(\\s*[xX\u00D7]\\s*)(\\d+(?:[.,]\\d+)?)"));
    for (auto m = size.globalMatch(Name); m.hasNext();) {
        const QRegularExpressionMatch found = m.next();
        if (!SameSide(found.captured(1), OldWidthMm) || !SameSide(found.captured(3), OldHeightMm))
            continue;
        // A comma in either number makes both new sides use one; the separator is kept with its
        // spacing.
        const QChar point = found.captured(0).contains(u',') ? u',' : u'.';
        QString renamed = Name;
        renamed.replace(found.capturedStart(), found.capturedLength(),
                        SideText(NewWidthMm, point) + found.captured(2) +
                            SideText(NewHeightMm, point));
        return renamed;
    }
    const QString sized = SideText(NewWidthMm, u'.') + u'x' + SideText(NewHeightMm, u'.');
    return Name.trimmed().isEmpty() ? sized : Name.trimmed() + u' ' + sized;
}

bool SameName(const QString& A, const QString& B)
{
    return A.compare(B, Qt::CaseInsensitive) == 0;
}

// A format name belongs to its maker, so the same name under another maker still counts as new
// unless it is listed. Names differing only in case are the same.
TSaveAsNewPlan SaveAsNewPlan(const TFormatNames& Copied, const TFormatNames& New,
                             bool FormatNameListed, bool VendorListed)
{
    TSaveAsNewPlan p;
    const bool otherVendor = !SameName(Copied.Vendor, New.Vendor);
    p.AddFormatName = (otherVendor || !SameName(Copied.Format, New.Format)) && !FormatNameListed;
    p.AddVendor = otherVendor && !VendorListed;
    return p;
}

} // namespace plakora

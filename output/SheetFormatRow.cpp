// data2 rows as values, and their check.
#include "SheetFormatRow.h"

#include "output/PreviewSheets.h"
#include "output/SheetLayout.h"
#include "platform/core/NamedText.h"
#include "platform/core/NumberText.h"
#include "platform/db/DbTable.h"

#include <cmath>

namespace plakora {

namespace {

// Lengths beyond ten metres and offsets beyond that in database units are no sheet.
constexpr double MaxLengthMm = 10000;
// The product is taken in floating point and then cut to a whole number; at 36000 units per mm the
// limit is 360,000,000.
constexpr int64_t MaxDbLength = int64_t(MaxLengthMm * SheetUnitsPerMm);

// Turns a field value of whatever stored type into a number. Null and blank text count as 0, so an
// unfilled column reads as 0 instead of failing the row; Out may already be overwritten when false
// is returned.
bool ToDouble(const QVariant& V, double& Out)
{
    // Tested before the type, because a null value without a type would otherwise end in the
    // default branch and be refused.
    if (V.isNull()) {
        Out = 0;
        return true;
    }
    switch (V.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Bool:
        Out = V.toDouble();
        // NaN has to stop here: the callers' test fabs(x) > limit is false for NaN and would let
        // it through.
        return std::isfinite(Out);
    case QMetaType::QString: {
        const QString s = V.toString().trimmed();
        if (s.isEmpty()) {
            Out = 0;
            return true;
        }
        const auto d = TextToFloat(s);
        if (!d) return false;
        Out = *d;
        return true;
    }
    default:
        return false;
    }
}

// Words are tried first, then numbers. The single letters count only as capitals, while the full
// words match in either case.
bool ToBool(const QVariant& V, bool& Out)
{
    if (V.typeId() == QMetaType::QString) {
        const QString s = V.toString().trimmed();
        if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || s == u'T') {
            Out = true;
            return true;
        }
        if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || s == u'F' ||
            s.isEmpty()) {
            Out = false;
            return true;
        }
    }
    // Reached by numbers, nulls and text that is none of the words: "0" gives false, "1" and "-1"
    // give true, "maybe" fails.
    double d = 0;
    if (!ToDouble(V, d)) return false;
    Out = d != 0;
    return true;
}

} // namespace

// Reads the fields one after another and stops at the first that fails, with that field's name in
// Error. R is filled as the reading goes, so after false it holds a mix of new and old values and
// must not be used.
bool ReadSheetFormatRow(const TDbTable& T, TSheetFormatRow& R, QString& Error)
{
    const auto field = [&](const char* Name, QVariant& Out) {
        const int32_t i = T.FindField(QLatin1String(Name));
        if (i < 0) {
            Error = NamedText(QStringLiteral("strRowFieldMissing"),
                              QStringLiteral("the field %s is missing"), {QLatin1String(Name)});
            return false;
        }
        Out = T.Value(i);
        return true;
    };
    // One buffer shared by the readers below; each refills it through field() before looking at
    // it.
    QVariant v;
    // A null becomes an empty string and replaces the row's default, so a null PAPER does not stay
    // "A4".
    const auto text = [&](const char* Name, QString& Out) {
        if (!field(Name, v)) return false;
        Out = v.isNull() ? QString() : v.toString();
        return true;
    };
    // Bounds the size only, not the sign: a DOCW of -5 is read here and refused later by
    // CheckSheetFormatRow.
    const auto real = [&](const char* Name, double& Out) {
        if (!field(Name, v)) return false;
        if (!ToDouble(v, Out) || std::fabs(Out) > MaxLengthMm) {
            Error = NamedText(QStringLiteral("strRowNoLength"),
                              QStringLiteral("%s is no usable length"), {QLatin1String(Name)});
            return false;
        }
        return true;
    };
    // The limit is tested before rounding, which keeps llround within its range. Halves round away
    // from zero: 2.5 becomes 3 and -2.5 becomes -3.
    const auto integer = [&](const char* Name, int64_t& Out, double Limit) {
        double d = 0;
        if (!field(Name, v)) return false;
        if (!ToDouble(v, d) || std::fabs(d) > Limit) {
            Error = NamedText(QStringLiteral("strRowNoNumber"),
                              QStringLiteral("%s is no usable number"), {QLatin1String(Name)});
            return false;
        }
        Out = int64_t(std::llround(d));
        return true;
    };
    const auto flag = [&](const char* Name, bool& Out) {
        if (!field(Name, v)) return false;
        if (!ToBool(v, Out)) {
            Error = NamedText(QStringLiteral("strRowNoYesNo"), QStringLiteral("%s is no yes or no"),
                              {QLatin1String(Name)});
            return false;
        }
        return true;
    };
    // integer() writes 64-bit values, so the three 32-bit fields are read through these locals.
    int64_t across = 0, down = 0, cutType = 0;
    // Counts are checked against their own limit later; here only against the range of a
    // number of cards at all.
    if (!text("VENDOR", R.VENDOR) || !text("LOCNAME", R.LOCNAME) || !text("NAME", R.NAME) ||
        !real("DOCW", R.DOCW) || !real("DOCH", R.DOCH) || !integer("MLEFT", R.MLEFT, MaxDbLength) ||
        !integer("MTOP", R.MTOP, MaxDbLength) || !integer("BLEFT", R.BLEFT, MaxDbLength) ||
        !integer("BTOP", R.BTOP, MaxDbLength) || !integer("GX", R.GX, MaxDbLength) ||
        !integer("GY", R.GY, MaxDbLength) || !integer("NUMACROSS", across, 1e9) ||
        !integer("NUMDOWN", down, 1e9) || !flag("LANDSCAPE", R.LANDSCAPE) ||
        !text("UNITS", R.UNITS) || !text("PAPER", R.PAPER) || !flag("CUT", R.CUT) ||
        !real("HEIGHT3", R.HEIGHT3) || !real("WIDTH4", R.WIDTH4) ||
        !text("LAYOUTGROU", R.LAYOUTGROU) || !integer("CUTTYPE1", cutType, 1e9))
        return false;
    // The limit of 1e9 lies below 2,147,483,647, so these casts lose nothing.
    R.NUMACROSS = int32_t(across);
    R.NUMDOWN = int32_t(down);
    R.CUTTYPE1 = int32_t(cutType);
    return true;
}

// Only sets fields: the caller puts the record into insert or edit state beforehand and posts it
// afterwards. The values are not checked here.
void WriteSheetFormatRow(TDbTable& T, const TSheetFormatRow& R)
{
    T.SetFieldByName(QStringLiteral("VENDOR"), R.VENDOR);
    T.SetFieldByName(QStringLiteral("LOCNAME"), R.LOCNAME);
    T.SetFieldByName(QStringLiteral("NAME"), R.NAME);
    T.SetFieldByName(QStringLiteral("DOCW"), R.DOCW);
    T.SetFieldByName(QStringLiteral("DOCH"), R.DOCH);
    T.SetFieldByName(QStringLiteral("MLEFT"), qlonglong(R.MLEFT));
    T.SetFieldByName(QStringLiteral("MTOP"), qlonglong(R.MTOP));
    T.SetFieldByName(QStringLiteral("BLEFT"), qlonglong(R.BLEFT));
    T.SetFieldByName(QStringLiteral("BTOP"), qlonglong(R.BTOP));
    T.SetFieldByName(QStringLiteral("GX"), qlonglong(R.GX));
    T.SetFieldByName(QStringLiteral("GY"), qlonglong(R.GY));
    T.SetFieldByName(QStringLiteral("NUMACROSS"), R.NUMACROSS);
    T.SetFieldByName(QStringLiteral("NUMDOWN"), R.NUMDOWN);
    // Flags are stored as 1 or 0, which ToBool reads back through its number branch.
    T.SetFieldByName(QStringLiteral("LANDSCAPE"), R.LANDSCAPE ? 1 : 0);
    T.SetFieldByName(QStringLiteral("UNITS"), R.UNITS);
    T.SetFieldByName(QStringLiteral("PAPER"), R.PAPER);
    T.SetFieldByName(QStringLiteral("CUT"), R.CUT ? 1 : 0);
    T.SetFieldByName(QStringLiteral("HEIGHT3"), R.HEIGHT3);
    T.SetFieldByName(QStringLiteral("WIDTH4"), R.WIDTH4);
    T.SetFieldByName(QStringLiteral("LAYOUTGROU"), R.LAYOUTGROU);
    T.SetFieldByName(QStringLiteral("CUTTYPE1"), R.CUTTYPE1);
}

// The name must match the table exactly, including case; W and H stay untouched when it does not.
bool PaperSheetSize(const QString& Paper, double& W, double& H)
{
    return LayoutPaperSize(Paper.toStdString(), W, H);
}

// A known paper name wins over WIDTH4 and HEIGHT3. The swap follows either source, as in
// LayoutSheetSize, so margins are checked against the sheet that is laid out: A4 in landscape
// gives 297 x 210.
bool RowSheetSize(const TSheetFormatRow& R, double& W, double& H)
{
    if (!PaperSheetSize(R.PAPER, W, H)) {
        W = R.WIDTH4;
        H = R.HEIGHT3;
        if (!(W > 0) || !(H > 0)) return false;
    }
    if (R.LANDSCAPE) std::swap(W, H);
    return true;
}

// The card size is not carried over; it reaches the layout as the page size given to
// SheetLayoutInput. Counts of 0 or less pass unchanged and still mean as many as fit.
TPreviewLayoutRecord PreviewLayoutRecordOf(const TSheetFormatRow& Row)
{
    TPreviewLayoutRecord r;
    r.Name = Row.NAME;
    r.Paper = Row.PAPER;
    r.Landscape = Row.LANDSCAPE;
    // The row check keeps these within 10 m in database units, well inside 32 bits.
    r.MLeft = int32_t(Row.MLEFT);
    r.MTop = int32_t(Row.MTOP);
    r.BLeft = int32_t(Row.BLEFT);
    r.BTop = int32_t(Row.BTOP);
    r.GX = int32_t(Row.GX);
    r.GY = int32_t(Row.GY);
    r.NumAcross = Row.NUMACROSS;
    r.NumDown = Row.NUMDOWN;
    r.Width4 = Row.WIDTH4;
    r.Height3 = Row.HEIGHT3;
    r.Cut = Row.CUT;
    return r;
}

// The page must already include the bleed, since ComputeSheetLayout takes it off again: an 85 x 55
// card with 3 mm bleed is passed as 91 x 61.
TSheetLayoutInput SheetLayoutInput(const TSheetFormatRow& R, double PageWidthMm,
                                   double PageHeightMm, double BleedMm)
{
    return LayoutInputOf(PreviewLayoutRecordOf(R), PageWidthMm, PageHeightMm, BleedMm, false);
}

// Returns the first failure found. The order matters: the margin test needs the sheet size that
// the step before it finds.
QString CheckSheetFormatRow(const TSheetFormatRow& R)
{
    // Written as !(x > 0) so that NaN is refused as well.
    if (!(R.DOCW > 0) || !(R.DOCH > 0))
        return NamedText(QStringLiteral("strRowNoCard"), QStringLiteral("the card has no size"),
                         {});
    double w = 0, h = 0;
    if (!RowSheetSize(R, w, h))
        return NamedText(QStringLiteral("strRowUnknownSheet"),
                         QStringLiteral("the sheet \"%s\" is not known"), {R.PAPER});
    // A negative gap is allowed while the pitch stays positive. For an 85 mm card a GX of
    // -3,060,000 is -85 mm and gives pitch 0, which is refused.
    if (!(R.DOCW + R.GX / SheetUnitsPerMm > 0) || !(R.DOCH + R.GY / SheetUnitsPerMm > 0))
        return NamedText(QStringLiteral("strRowNoPitch"),
                         QStringLiteral("the distance from card to card is not above 0"), {});
    // The lower end is included and the far edge is not: on a sheet 210 mm wide, -20 passes and
    // 210 fails.
    const auto within = [](int64_t Margin, double Sheet) {
        return Margin / SheetUnitsPerMm >= MinSheetMarginMm && Margin / SheetUnitsPerMm < Sheet;
    };
    if (!within(R.MLEFT, w) || !within(R.MTOP, h) || !within(R.BLEFT, w) || !within(R.BTOP, h))
        return NamedText(QStringLiteral("strRowMarginOutside"),
                         QStringLiteral("a margin lies outside the sheet"), {});
    // With bleed 0 the page is the card itself. This catches counts over the limit: an 85 mm card
    // with a gap of -84 mm has a pitch of 1 mm, and with no left margin 126 would fit across 210
    // mm. A bleed can change the count, so a layout made with one needs its own look at ok.
    const TSheetLayout layout = ComputeSheetLayout(SheetLayoutInput(R, R.DOCW, R.DOCH, 0));
    if (!layout.ok) return QString::fromStdString(layout.error);
    return QString();
}

} // namespace plakora

/*
 * Turns an insert action's name into a shape ready for placing, and the bytes of a dropped text
 * file into memo text. The row table tells how an action is placed, while NewInsertShape compares
 * the same names again to build the shape, so a new action needs an entry in both. In the shape
 * set-up the order of calls matters: a value set after the remembered defaults are applied has the
 * last word. Dropped bytes are first judged to be text or not, then decoded, and last brought to
 * one kind of line end.
 */
#include "InsertShapes.h"

#include "LangConstants.h"

#include "engine/shapes/dtpCropBitmap.h"
#include "engine/shapes/dtpFreehandShape.h"
#include "engine/shapes/dtpLineShape.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "engine/text/dtpPolygonText.h"
#include "engine/text/dtpProjectiveText.h"
#include "engine/text/dtpTextShape.h"
#include "engine/text/dtpTransformText.h"
#include "panels/frames/frPolygonShape.h"
#include "panels/frames/frTextBaseShape.h"

#include <QStringDecoder>

namespace plakora {

const std::array<TInsertActionRow, InsertActionCount> InsertActionRows = {{
    {"acShapeAddText", "Add Text Shape", ipByClick, false},
    {"acShapeAddPolygonText", "Add Text", ipByClick, false},
    {"acShapeAddCurvedText", "Add Curved Text", ipByClick, false},
    {"acShapeAddProjectiveText", "Add Projective Text", ipByClick, false},
    {"acShapeAddWavyText", "Add Wavy Text", ipByClick, false},
    {"acShapeAddMemo", "Add Memo Shape", ipByClick, false},
    {"acShapeAddBitmap", "Add Image", ipByDrag, false},
    {"acShapeAddCropBitmap", "Add Crop Bitmap", ipByDrag, false},
    {"acShapeAddMeta", "Add Metafile", ipByDrag, false},
    {"acShapeAddLine", "Add Line Shape", ipByDrag, false},
    {"acShapeAddPolyline", "Add Polyline", ipByClick, false},
    {"acShapeAddFreehand", "Add Freehand", ipByClick, false},
    {"acShapeAddEllipse", "Add Ellipse", ipByDrag, true},
    {"acShapeAddRectangle", "Add Rectangle", ipByDrag, true},
    {"acShapeAddRoundRect", "Add Rounded Rectangle", ipByDrag, true},
    {"acShapeAddTriangle", "Add Triangle", ipByDrag, true},
    {"acShapeAddStar", "Add Star", ipByDrag, true},
}};

const TInsertActionRow* FindInsertAction(const QString& Action)
{
    // The comparison is exact, including case. The pointer returned leads into the constant table,
    // so it stays valid and must not be freed.
    for (const TInsertActionRow& row : InsertActionRows)
        if (Action == QLatin1String(row.Action)) return &row;
    return nullptr;
}

QString FreehandStatusText()
{
    return LangConst(QStringLiteral("strFreehandStatus"));
}

namespace {

// Whether the bytes are text: no NUL byte (besides those of UTF-16 with its byte-order mark)
// and few control characters.
bool LooksLikeText(const QByteArray& Bytes)
{
    // UTF-16 units take two bytes, so an odd length cannot be whole text. NUL bytes are normal
    // here, which is why this test precedes the loop.
    if (Bytes.startsWith("\xFF\xFE") || Bytes.startsWith("\xFE\xFF")) return Bytes.size() % 2 == 0;
    qsizetype control = 0;
    for (const char ch : Bytes) {
        const auto c = uint8_t(ch);
        if (c == 0) return false;
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') ++control;
    }
    // At most one control character in a hundred bytes: 200 bytes may hold two, 199 only one.
    // Empty input passes and is reported as dtEmpty later.
    return control * 100 <= Bytes.size();
}

QString DecodeText(const QByteArray& Bytes)
{
    if (auto encoding = QStringConverter::encodingForData(Bytes)) {
        QStringDecoder decoder(*encoding); // drops the byte-order mark
        return decoder.decode(Bytes);
    }
    QStringDecoder utf8(QStringConverter::Utf8);
    const QString text = utf8.decode(Bytes);
    // Bytes above 0x7F in a single-byte code page seldom form valid UTF-8, so an error here is the
    // sign to try the older encoding.
    if (!utf8.hasError()) return text;
    QStringDecoder cp1250("windows-1250");
    // Whether this codec exists depends on how Qt was built. Latin-1, the last resort, has a
    // character for every byte and so cannot fail.
    if (cp1250.isValid()) return cp1250.decode(Bytes);
    return QString::fromLatin1(Bytes);
}

template <class T> std::unique_ptr<T> SampleText(const QString& Text)
{
    auto s = std::make_unique<T>();
    s->SetText(Text);
    return s;
}

template <class T> std::unique_ptr<T> Polygon()
{
    auto s = std::make_unique<T>();
    ApplyPolygonDefaults(s.get());
    return s;
}

} // namespace

std::unique_ptr<TdtpShape> NewInsertShape(const QString& Action, const TInsertTexts& Texts)
{
    const auto is = [&Action](const char* Name) { return Action == QLatin1String(Name); };
    if (is("acShapeAddText") || is("acShapeAddPolygonText")) {
        std::unique_ptr<TdtpTextBaseShape> s;
        if (is("acShapeAddText"))
            s = SampleText<TdtpTextShape>(Texts.SampleText);
        else
            s = SampleText<TdtpPolygonText>(Texts.SampleText);
        s->SetShowHint(false);
        ApplyTextDefaults(s.get());
        return s;
    }
    if (is("acShapeAddCurvedText")) {
        auto s = SampleText<TdtpCurvedText>(Texts.SampleText);
        s->SetCurveAngle(10);
        ApplyTextDefaults(s.get());
        return s;
    }
    if (is("acShapeAddProjectiveText")) {
        auto s = SampleText<TdtpProjectiveText>(Texts.SampleText);
        ApplyTextDefaults(s.get());
        // Set after the defaults, so a new projective text has 24 points whatever height they
        // bring. The wavy text and the memo set theirs before, which leaves the defaults free to
        // change it.
        s->SetFontHeightPts(24);
        return s;
    }
    if (is("acShapeAddWavyText")) {
        auto s = SampleText<TdtpWavyText>(Texts.SampleText);
        s->SetFontHeightPts(8);
        s->WaveX()->SetWaveLength(20);
        s->WaveX()->SetAmplitude(2);
        ApplyTextDefaults(s.get());
        return s;
    }
    if (is("acShapeAddMemo")) {
        auto s = std::make_unique<TdtpPolygonMemo>();
        s->SetFontHeightPts(8);
        s->SetText(Texts.SampleMemoText);
        s->SetShowHint(false);
        ApplyMemoDefaults(s.get());
        return s;
    }
    if (is("acShapeAddCropBitmap")) return std::make_unique<TdtpCropBitmap>();
    // A line is drawn in its own colours: the polygon defaults are not for it.
    if (is("acShapeAddLine")) return std::make_unique<TdtpLineShape>();
    if (is("acShapeAddPolyline")) return Polygon<TdtpPolygonShape>();
    if (is("acShapeAddFreehand")) {
        auto s = Polygon<TdtpFreehandShape>();
        // Polygon has already applied the remembered fill; switching it off before that could be
        // undone by the defaults.
        s->SetUseFill(false);
        s->SetRecording(true);
        return s;
    }
    if (is("acShapeAddEllipse")) return Polygon<TdtpEllipseShape>();
    if (is("acShapeAddRectangle")) return Polygon<TdtpRectangleShape>();
    if (is("acShapeAddRoundRect")) {
        auto s = std::make_unique<TdtpRoundRectShape>();
        s->SetCornerWidth(3);
        s->SetCornerHeight(3);
        ApplyPolygonDefaults(s.get());
        return s;
    }
    if (is("acShapeAddTriangle")) return Polygon<TdtpTriangleShape>();
    if (is("acShapeAddStar")) {
        auto s = std::make_unique<TdtpStarShape>();
        s->SetDocWidth(1);
        s->SetDocHeight(1);
        s->SetPreserveAspect(true);
        ApplyPolygonDefaults(s.get());
        // Comes after the defaults for the same reason as the freehand fill: a remembered outline
        // must not reappear on the star.
        s->SetUseOutline(false);
        return s;
    }
    return nullptr;
}

TDroppedText DroppedTextToMemo(const QByteArray& Bytes, QString& Text)
{
    // Cleared first, so the caller's text is empty for every result other than dtText.
    Text.clear();
    if (Bytes.size() > MaxDroppedTextBytes || !LooksLikeText(Bytes)) return dtNotText;
    QString text = DecodeText(Bytes);
    // Lines end as the memo keeps them.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
    // Every break is a single LF by now, so no CR can be doubled. "a\r\nb\rc\n" became
    // "a\nb\nc\n", turns into "a\r\nb\r\nc\r\n" here, and ends as "a\r\nb\r\nc" after the loop
    // below.
    text.replace(u'\n', QLatin1String("\r\n"));
    while (text.endsWith(QLatin1String("\r\n")))
        text.chop(2);
    // Trimming serves only this test; blanks at the start of a text that is kept stay in the memo.
    if (text.trimmed().isEmpty()) return dtEmpty;
    Text = std::move(text);
    return dtText;
}

} // namespace plakora

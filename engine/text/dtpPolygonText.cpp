// The glyph-outline text and memo: the font held from the document's manager, measuring and
// caret positions through the renderer, and painting each line as a filled polygon with an
// optional outline stroked under it.
#include "engine/text/dtpPolygonText.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpUiServices.h"
#include "engine/render/dtpGraphics.h"
#include "platform/core/Rounding.h"
#include "platform/gfx/Polygon32.h"
#include "platform/gfx/WorkerPool.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace plakora {

DTP_IMPLEMENT_SHAPE_CLASS(TdtpPolygonText)
DTP_IMPLEMENT_SHAPE_CLASS(TdtpPolygonMemo)

TdtpPolygonText::TdtpPolygonText() = default;

// The font reference goes back when the shape leaves its document (BeforeRemove, or
// SetDocument for the children of a removed group); a destructor cannot know whether its
// document still exists.
TdtpPolygonText::~TdtpPolygonText() = default;

namespace {

// Shows Message once the current event is done (a font is acquired while a text is measured
// or painted, where no dialog may open), once however many texts failed the same way.
void ShowFontErrorLater(const QString& Message)
{
    static QStringList pending;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        ShowEngineMessage(Message);
        return;
    }
    if (pending.contains(Message)) return;
    pending << Message;
    QMetaObject::invokeMethod(
        app,
        [Message] {
            pending.removeAll(Message);
            ShowEngineMessage(Message);
        },
        Qt::QueuedConnection);
}

} // namespace

void TdtpPolygonText::NoteFontError(const QString& Message)
{
    if (Message == FFontError) return; // told already
    FFontError = Message;
    // A card being opened tells its faults in one message at the end; an edit tells at once.
    if (TdtpDocument* doc = Document(); doc && doc->IsLoading())
        doc->DoLoadError(this, Message);
    else
        ShowFontErrorLater(Message);
}

TdtpFont* TdtpPolygonText::Font() const
{
    const TdtpFontManager* m = TdtpFontManager::OfDocument(Document());
    return m && m->Holds(FFont) ? FFont : nullptr;
}

void TdtpPolygonText::ReleaseFont()
{
    if (!FFont) return;
    TdtpFontManager* m = TdtpFontManager::OfDocument(Document());
    TdtpFont* f = FFont;
    FFont = nullptr;
    if (m && m->Holds(f)) m->RemoveFontReference(f->Name(), f->Style());
}

void TdtpPolygonText::AcquireFont()
{
    TdtpFontManager* m = TdtpFontManager::OfDocument(Document());
    if (!m) return;
    if (!m->Holds(FFont)) FFont = nullptr;
    try {
        FFont = m->FontByNameAndStyle(GetFontName(), GetFontStyle(), FFont);
        FFontError.clear();
    } catch (const EDtpError& e) {
        // The manager released the old font; the text stays, without lettering, and the user
        // is told why.
        FFont = nullptr;
        NoteFontError(e.Message());
    }
}

bool TdtpPolygonText::HasFont()
{
    if (!Font()) {
        FFont = nullptr;
        AcquireFont();
    }
    return FFont != nullptr;
}

void TdtpPolygonText::SetupRenderer(TdtpFontRenderer& Renderer)
{
    Renderer.SetFontHeight(GetFontHeight());
    Renderer.SetCorrectBlackBox(true);
    Renderer.SetCharacterSpacing(CharacterSpacing());
    Renderer.SetWordSpacing(WordSpacing());
    Renderer.SetUseKerning(UseKerning());
}

void TdtpPolygonText::TextChanged()
{
    AcquireFont();
    TdtpTextBaseShape::TextChanged();
}

void TdtpPolygonText::SetDocument(TdtpDocument* Value)
{
    // A text that moves to another document gives its font back to the old one first.
    if (Value != Document()) ReleaseFont();
    TdtpTextBaseShape::SetDocument(Value);
    if (Value) TextChanged();
}

void TdtpPolygonText::AfterLoad()
{
    TdtpTextBaseShape::AfterLoad();
    AcquireFont();
}

void TdtpPolygonText::BeforeRemove()
{
    TdtpTextBaseShape::BeforeRemove();
    ReleaseFont();
}

float TdtpPolygonText::GetLineAdvance() const
{
    const TdtpFont* f = Font();
    return f ? float(f->GetLineHeight(GetFontHeight()) * LineHeight()) : 0.0f;
}

void TdtpPolygonText::MeasureText(int32_t CharPos, int32_t CharCount, double& Width, double& Height)
{
    Width = Height = 0;
    const qsizetype len = Text().size();
    const qsizetype from = std::clamp<qsizetype>(qsizetype(CharPos) - 1, 0, len);
    const qsizetype count = std::clamp<qsizetype>(CharCount, 0, len - from);
    WithRenderer([&](TdtpFontRenderer& r) {
        double ww = 0, wh = 0;
        r.TextExtent(u"w", ww, wh);
        r.TextExtent(QStringView(Text()).mid(from, count), Width, Height);
        // An empty stretch is one "w" wide and one line high.
        if (Width <= 0) Width = ww;
    });
}

void TdtpPolygonText::MeasureSpanCarets(TdtpTextSpan* Span, float)
{
    if (!Span || Span->CharCount() <= 0) return;
    const QString text = Span->GetText();
    std::vector<TFloatPoint>& carets = MutableCaretPositions();
    const int64_t at = int64_t(Span->CharPos()) - 1;
    if (text.isEmpty() || at < 0 || at + text.size() + 1 > int64_t(carets.size())) return;
    // Positions in millimetres are exact; the screen scale plays no part.
    std::vector<TFloatPoint> pos(size_t(text.size()) + 1);
    if (!WithRenderer([&](TdtpFontRenderer& r) { r.GetCharacterPositions(text, pos.data()); }))
        return;
    for (size_t k = 0; k < pos.size(); ++k)
        carets[size_t(at) + k].X = pos[k].X;
}

void TdtpPolygonText::SpanInkOverhang(const TdtpTextSpan& Span, float& Left, float& Top,
                                      float& Right, float& Bottom) const
{
    Left = Top = Right = Bottom = 0;
    TdtpFont* font = Font();
    const QString text = Span.GetText();
    if (!font || text.isEmpty()) return;
    // Set up as SetupRenderer does, as far as the glyphs' places depend on it.
    TdtpFontRenderer r(font);
    r.SetFontHeight(GetFontHeight());
    r.SetCorrectBlackBox(true);
    r.SetCharacterSpacing(CharacterSpacing());
    double l = 0, t = 0, rt = 0, b = 0;
    try {
        if (!r.InkExtent(text, l, t, rt, b)) return;
    } catch (const EDtpError&) {
        // A glyph whose face cannot be made: painting tells it and draws nothing of the line.
        return;
    }
    // Painting puts the line's start at the span's left and its baseline the ascent below the
    // span's top.
    const double ascent = r.Ascent();
    const auto out = [](double Mm) { return Mm > 0 && std::isfinite(Mm) ? float(Mm) : 0.0f; };
    Left = out(-l);
    Top = out(-(ascent + t));
    Right = out(rt - double(Span.Width()));
    Bottom = out(ascent + b - double(Span.Height()));
}

namespace {

// The contours of a polygon in 16.16 pixels as float pixels, those of fewer than two points
// left out.
TArrayOfArrayOfFloatPoint FloatContours(const TFixedPolygon& Poly)
{
    TArrayOfArrayOfFloatPoint contours;
    contours.reserve(Poly.size());
    for (const TFixedContour& c : Poly) {
        if (c.size() < 2) continue;
        contours.emplace_back();
        TArrayOfFloatPoint& out = contours.back();
        out.reserve(c.size());
        for (const TFixedPoint& p : c)
            out.push_back({float(p.X / 65536.0), float(p.Y / 65536.0)});
    }
    return contours;
}

// How a text's lines are filled: the fill colour and, when Pen is above 0, an outline of Pen
// pixels in its colour stroked under the fill.
struct TLineFill
{
    TColor32 Fill = 0;
    TColor32 Outline = 0;
    int32_t Pen = 0;
};

// The glyph polygon Poly as a text line fills it: its outline first, then the fill.
void FillLine(TBitmap32& Bitmap, const TFixedPolygon& Poly, const TLineFill& F)
{
    TArrayOfArrayOfFloatPoint contours = FloatContours(Poly);
    if (contours.empty()) return;
    TPolygon32 poly;
    poly.SetAntialiased(true);
    poly.SetFillMode(pfWinding);
    poly.SetPoints(std::move(contours));
    if (F.Pen > 0) poly.StrokeOutline(float(F.Pen), jsMiter).DrawFill(Bitmap, F.Outline);
    poly.DrawFill(Bitmap, F.Fill);
}

// The glyph polygon Poly as a step a deferring bitmap queues, drawn as FillLine draws it.
TRowStep LineFillStep(const TFixedPolygon& Poly, const TLineFill& F, const TRect& Clip,
                      TCombineMode Mode)
{
    TArrayOfArrayOfFloatPoint contours = FloatContours(Poly);
    if (contours.empty()) return nullptr;
    TPolygon32 fill;
    fill.SetAntialiased(true);
    fill.SetFillMode(pfWinding);
    fill.SetPoints(std::move(contours));
    TRowStep outline =
        F.Pen > 0 ? fill.StrokeOutline(float(F.Pen), jsMiter).FillStep(Clip, F.Outline, Mode)
                  : nullptr;
    TRowStep body = fill.FillStep(Clip, F.Fill, Mode);
    if (!outline || !body) return outline ? outline : body;
    return [outline = std::move(outline), body = std::move(body)](TBitmap32& target, int32_t top,
                                                                  int32_t bottom) {
        outline(target, top, bottom);
        body(target, top, bottom);
    };
}

// The step of a line whose outline is placed already: the contours, the outline and the edges
// are made by the queue's makers, a line on each worker.
TStepMaker LineFillMaker(TFixedPolygon Poly, const TLineFill& F, const TRect& Clip,
                         TCombineMode Mode)
{
    return [poly = std::move(Poly), F, Clip, Mode] { return LineFillStep(poly, F, Clip, Mode); };
}

// The same for a line laid out only: its maker places the glyphs too, at (X, Y) and Scale.
TStepMaker LineFillMaker(TdtpLaidOutLine Line, double X, double Y, double Scale, const TLineFill& F,
                         const TRect& Clip, TCombineMode Mode)
{
    return [line = std::move(Line), X, Y, Scale, F, Clip, Mode] {
        TFixedPolygon poly;
        line.ToPolygon(X, Y, Scale, poly);
        return LineFillStep(poly, F, Clip, Mode);
    };
}

// Bitmaps at least this large draw a text of several lines over the workers.
constexpr int64_t kQueuedLinesPixels = 65536;

} // namespace

void TdtpPolygonText::FillOutline(TBitmap32& Bitmap, const TFixedPolygon& Poly,
                                  double PenPixels) const
{
    TLineFill f;
    f.Fill = ColorToColor32(GetFontColor());
    f.Outline = ColorToColor32(FontOutlineColor());
    f.Pen = FontUseOutline() && FontOutlineWidth() > 0 ? Round(PenPixels) : 0;
    FillLine(Bitmap, Poly, f);
}

void TdtpPolygonText::PaintShape(TBitmap32& Bitmap, const TDeviceContext&)
{
    // Pixels per millimetre: cached painting is never turned.
    const double scale = Transform().Matrix().A;
    if (!std::isfinite(scale)) return;
    TLineFill f;
    f.Fill = ColorToColor32(GetFontColor());
    f.Outline = ColorToColor32(FontOutlineColor());
    f.Pen = FontUseOutline() && FontOutlineWidth() > 0 ? Round(scale * FontOutlineWidth()) : 0;
    // The lines are laid out here, one after the other (the font makes its glyphs on this
    // thread); their outlines are then placed and their contours, outlines and edges made over
    // the workers, and their rows drawn there in the order of the lines, as drawn one after
    // the other. A bitmap that defers already (a page of several shapes) takes the lines into
    // its queue.
    const bool queue =
        Bitmap.Deferring() || (SpanCount() > 1 && TWorkerPool::Global().WorkerCount() > 1 &&
                               int64_t(Bitmap.Width()) * Bitmap.Height() >= kQueuedLinesPixels);
    const bool ownQueue = queue && !Bitmap.Deferring();
    TDeferredDrawing queued(Bitmap, ownQueue);
    // A queue of the text's own runs a group of lines at a time, a few lines for each worker
    // (their rows, a few row groups for each, keep every worker busy to the group's end), at
    // most what a queue keeps for each worker, so that the lines' makers share the workers
    // even where one line alone holds more than a queue keeps (a queue that is not ours keeps
    // to its own limit).
    const size_t workers = size_t(TWorkerPool::Global().WorkerCount());
    const size_t groupLines = 4 * workers;
    const size_t groupBytes = workers * TBitmap32::DeferredBytesLimit;
    size_t queuedLines = 0, queuedBytes = 0;
    // The last line with text is placed here and keeps its outlines in FPoly; the others are
    // placed by their makers.
    int32_t last = -1;
    if (queue)
        for (int32_t i = 0; i < SpanCount(); ++i)
            if (!Spans(i)->GetText().isEmpty()) last = i;
    // What the queue holds for a line of Points points until its rows are drawn: the points,
    // and the edges of its fill and outline.
    const auto lineBytes = [&](size_t Points) {
        return Points *
               (sizeof(TFixedPoint) + sizeof(TFloatPoint) + PolygonEdgeBytes * (f.Pen > 0 ? 9 : 1));
    };
    WithRenderer([&](TdtpFontRenderer& r) {
        const double ascent = r.Ascent();
        for (int32_t i = 0; i < SpanCount(); ++i) {
            const TdtpTextSpan& span = *Spans(i);
            const QString text = span.GetText();
            if (text.isEmpty()) continue;
            const TFloatPoint p = ShapeToFloat({span.Left(), float(span.Top() + ascent)});
            if (!queue) {
                FPoly.clear();
                r.TextToPolygon(p.X, p.Y, scale, text, FPoly);
                FillLine(Bitmap, FPoly, f);
                continue;
            }
            const TRect clip = Bitmap.ClipRect();
            const TCombineMode mode = Bitmap.CombineMode();
            size_t bytes = 0;
            if (i == last) {
                FPoly.clear();
                r.TextToPolygon(p.X, p.Y, scale, text, FPoly);
                size_t points = 0;
                for (const TFixedContour& c : FPoly)
                    points += c.size();
                bytes = lineBytes(points);
                Bitmap.DeferMade(LineFillMaker(FPoly, f, clip, mode), ownQueue ? 0 : bytes);
            } else {
                TdtpLaidOutLine line = r.LayOutLine(text);
                bytes = lineBytes(line.PointCount());
                Bitmap.DeferMade(LineFillMaker(std::move(line), p.X, p.Y, scale, f, clip, mode),
                                 ownQueue ? 0 : bytes);
            }
            if (ownQueue && (++queuedLines >= groupLines || (queuedBytes += bytes) >= groupBytes)) {
                Bitmap.FlushDeferred();
                queuedLines = queuedBytes = 0;
            }
        }
    });
    queued.Run();
}

// --- the memo ------------------------------------------------------------------------------

TdtpPolygonMemo::TdtpPolygonMemo()
{
    StoreWordWrap(false);
    StoreMultiLine(true);
    StoreAllowFontSizing(false);
    SetMustCache(false);
}

void TdtpPolygonMemo::KeyDown(uint16_t& Key, uint32_t Shift)
{
    // Enter breaks the line instead of ending the edit.
    if (Key == 13) {
        EditorKeyDown(Key, Shift);
        return;
    }
    TdtpPolygonText::KeyDown(Key, Shift);
}

float TdtpPolygonMemo::GetLineAdvance() const
{
    const TdtpFont* f = Font();
    if (!f) return 0;
    const double h = f->GetLineHeight(GetFontHeight());
    return float(SpanCount() < 2 ? h : h * LineHeight());
}

} // namespace plakora

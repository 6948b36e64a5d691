// The bitmap text and memo with a fixed face (DejaVu Sans from fonts-dejavu-core): measuring
// at 300 dpi, fitting the font to each span's box (against a plain one-pixel walk), the ink box
// independent of the resolution, alignment inside the box, the colour and coverage of the
// rendering, caret positions from the fitted font, the cache oversampling by font size and
// the memo's lines.
#include "TextTestUtil.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/text/dtpTextKinds.h"
#include "engine/text/dtpTextShape.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <cmath>

using namespace plakora;
using namespace plakora::texttest;

namespace {

const QString kFace = QStringLiteral("DejaVu Sans");
constexpr double kR = 300.0 / 25.4;

void Init()
{
    InitializeEngine();
    RegisterTextShapeClasses();
}

template <class T> std::unique_ptr<T> Make(const QString& text, float fontHeight = 5)
{
    Init();
    auto s = std::make_unique<T>();
    s->SetFontName(kFace);
    s->SetFontHeight(fontHeight);
    // Moved only: resizing an auto-sized text would scale its font.
    s->SetDocLeft(10);
    s->SetDocTop(10);
    s->SetText(text);
    return s;
}

// Renders the shape's own drawing (no cache) at Dpm over its box.
TBitmap32 Render(TdtpTextShape& s, double Dpm)
{
    TBitmap32 b;
    b.SetSize(int32_t(std::ceil(s.DocWidth() * Dpm)), int32_t(std::ceil(s.DocHeight() * Dpm)));
    TDeviceContext ctx;
    ctx.ActualDpm = ctx.CacheDpm = float(Dpm);
    const float w = float(b.Width() / Dpm), h = float(b.Height() / Dpm);
    s.PaintToBitmap(b, {0, 0, w, h}, ctx);
    return b;
}

// The ink box in millimetres.
struct TMmBox
{
    double l, t, r, b;
};
TMmBox InkMm(const TBitmap32& b, double Dpm)
{
    const TInkBox i = InkBox(b, 64);
    return {i.Left / Dpm, i.Top / Dpm, (i.Right + 1) / Dpm, (i.Bottom + 1) / Dpm};
}

// The fitting as a plain walk of one pixel per step, without bounds.
int32_t WalkFit(const TDeviceFont& f, const TTextRun& run, int32_t height, double boxW, double boxH)
{
    auto ext = [&](int32_t h) { return f.ExtentAtHeight(run, h); };
    const double eps = 1e-3;
    auto fits = [&](TTextExtent e) { return e.Width <= boxW + eps && e.Height <= boxH + eps; };
    auto below = [&](TTextExtent e) { return e.Width < boxW - eps && e.Height < boxH - eps; };
    TTextExtent e = ext(height);
    if (!fits(e)) {
        while (std::abs(height) > 0 && !fits(e)) {
            height = -(std::abs(height) - 1);
            e = ext(height);
        }
    } else if (below(e)) {
        while (below(e)) {
            height = -(std::abs(height) + 1);
            e = ext(height);
        }
        height = -(std::abs(height) - 1);
        // From a cell height the step back may not fit: smaller until it does.
        while (std::abs(height) > 0 && !fits(ext(height)))
            height = -(std::abs(height) - 1);
    }
    return height;
}

} // namespace

TEST(TextShape, MeasuresAtThreeHundredDpi)
{
    auto s = Make<TdtpTextShape>(QStringLiteral("Anna Nowak"));
    ASSERT_EQ(QFileInfo(TextMeasureFont().Face()->FileName()).fileName(), "DejaVuSans.ttf");
    TDeviceFont f(kFace, -int32_t(std::lround(5 * kR)), 0);
    const TTextExtent e = f.TextExtent(u"Anna Nowak");
    ASSERT_EQ(s->SpanCount(), 1);
    EXPECT_NEAR(s->DocWidth(), e.Width / kR, 1e-4);
    EXPECT_NEAR(s->DocHeight(), e.Height / kR, 1e-4);
    // An empty text and an empty memo line are one "w".
    s->SetText(QString());
    const TTextExtent w = f.TextExtent(u"w");
    EXPECT_NEAR(s->DocWidth(), w.Width / kR, 1e-4);
    EXPECT_NEAR(s->DocHeight(), w.Height / kR, 1e-4);
    auto m = Make<TdtpMemoShape>(QStringLiteral("ab\r\n\r\ncd"));
    ASSERT_EQ(m->SpanCount(), 3);
    EXPECT_NEAR(m->Spans(1)->Width(), w.Width / kR, 1e-4);
    // Bold measures with the bold face.
    auto b = Make<TdtpTextShape>(QStringLiteral("Anna Nowak"));
    b->SetBold(true);
    EXPECT_GT(b->DocWidth(), e.Width / kR * 1.05);
}

TEST(TextShape, FitSpanFontMatchesAOnePixelWalk)
{
    auto s = Make<TdtpMemoShape>(QStringLiteral("Plakora\r\nWizytówki i plakaty\r\nW"), 4);
    TDeviceFont f(kFace, 0, 0);
    for (int32_t i = 0; i < s->SpanCount(); ++i) {
        const TdtpTextSpan& span = *s->Spans(i);
        const TTextRun run = f.Shape(span.GetText());
        for (double dpi : {72.0, 150.0, 300.0, 600.0, 1200.0, 2400.0}) {
            const float dpm = float(dpi / 25.4);
            for (int32_t start : {1, -1, -20, 20, int32_t(std::lround(4 * dpm)),
                                  -int32_t(std::lround(4 * dpm)), 3000}) {
                SCOPED_TRACE(std::to_string(i) + " " + std::to_string(dpi) + " " +
                             std::to_string(start));
                f.SetHeight(start);
                double offset = -1;
                const int32_t steps = s->FitSpanFont(f, run, offset, dpm, span);
                EXPECT_EQ(f.Height(),
                          WalkFit(f, run, start, span.Width() * dpm, span.Height() * dpm));
                EXPECT_LE(steps, 96) << "bounded";
                EXPECT_EQ(offset, 0) << "left aligned";
                const TTextExtent e = f.Extent(run);
                EXPECT_LE(e.Width, span.Width() * dpm + 1e-3);
                EXPECT_LE(e.Height, span.Height() * dpm + 1e-3);
            }
        }
        // At the measuring resolution the measuring height fits as it is.
        f.SetHeight(-int32_t(std::lround(4 * kR)));
        double offset = 0;
        s->FitSpanFont(f, run, offset, float(kR), span);
        EXPECT_EQ(f.Height(), -int32_t(std::lround(4 * kR)));
    }
    // A box far too large for any font: growth stops at the largest em, in few steps.
    TdtpTextShape t;
    t.SetFontName(kFace);
    t.SetAutoSize(false);
    t.SetDocBounds(0, 0, 1e5f, 1e5f);
    t.SetText(QStringLiteral("x"));
    TdtpTextSpan big(&t);
    big.SetCharPos(1);
    big.SetCharCount(1);
    big.SetSize(1e5f, 1e5f);
    f.SetHeight(1);
    double offset = 0;
    EXPECT_LE(t.FitSpanFont(f, f.Shape(u"x"), offset, 100, big), 96);
    EXPECT_EQ(f.Height(), -TFontFace::MaxEmPixels);
}

TEST(TextShape, InkBoxIsTheSameAtEveryResolution)
{
    for (const QString& text :
         {QStringLiteral("Anna Nowak"), QStringLiteral("ul. Świętokrzyska 12/4"),
          QStringLiteral("+48 600 100 200")}) {
        SCOPED_TRACE(text.toStdString());
        auto s = Make<TdtpTextShape>(text, 3.5f);
        const TMmBox a = InkMm(Render(*s, kR), kR);
        const TMmBox b = InkMm(Render(*s, 2 * kR), 2 * kR);
        const double px = 1 / kR;
        EXPECT_NEAR(a.l, b.l, px);
        EXPECT_NEAR(a.t, b.t, px);
        EXPECT_NEAR(a.r, b.r, px);
        EXPECT_NEAR(a.b, b.b, px);
        // The ink fills the measured box.
        EXPECT_GT(a.r - a.l, 0.8 * s->DocWidth());
        EXPECT_LE(a.r, s->DocWidth() + px);
    }
}

TEST(TextShape, RendersColourAndCoverage)
{
    auto s = Make<TdtpTextShape>(QStringLiteral("a&"));
    s->SetFontColor(0x2040C0); // $BBGGRR
    const TBitmap32 b = Render(*s, kR);
    bool opaque = false;
    for (int32_t y = 0; y < b.Height(); ++y)
        for (int32_t x = 0; x < b.Width(); ++x) {
            ASSERT_EQ(b.Pixel(x, y) & 0xFFFFFF, 0xC04020u) << "every pixel in the font colour";
            opaque = opaque || (b.Pixel(x, y) >> 24) == 255;
        }
    EXPECT_TRUE(opaque);
    // The ampersand is drawn, not taken as a prefix mark.
    auto a = Make<TdtpTextShape>(QStringLiteral("a"));
    const TInkBox amp = InkBox(b, 64), plain = InkBox(Render(*a, kR), 64);
    EXPECT_GT(amp.Right - amp.Left, 2 * (plain.Right - plain.Left));
    // Through the cache, as the page paints it: the cache is text in its colour too.
    TBitmap32 page;
    page.SetSize(400, 300);
    page.Clear(0xFFFFFFFFu);
    TDeviceContext ctx;
    ctx.ActualDpm = ctx.CacheDpm = float(kR);
    s->PaintShapeTo(page, {0, 0, 400 / float(kR), 300 / float(kR)}, ctx, false);
    ASSERT_TRUE(s->HasCacheDIB());
    EXPECT_FLOAT_EQ(s->CacheDPM(), float(kR) * s->CacheOversampling());
    bool coloured = false;
    for (int32_t y = 0; y < page.Height(); ++y)
        for (int32_t x = 0; x < page.Width(); ++x)
            coloured = coloured || page.Pixel(x, y) == 0xFFC04020u;
    EXPECT_TRUE(coloured);
}

TEST(TextShape, AlignmentPlacesFittedLinesInTheirBoxes)
{
    for (TAlignment a : {taRightJustify, taCenter, taLeftJustify}) {
        SCOPED_TRACE(int(a));
        auto m = Make<TdtpMemoShape>(QStringLiteral("HHHHHH\r\nHH"));
        m->SetAlignment(a);
        m->SetAutoSize(false);
        m->SetDocSize(m->DocWidth() + 4, m->DocHeight());
        const TBitmap32 b = Render(*m, 2 * kR);
        // The ink of each line, by rows of the line's span.
        auto lineInk = [&](int32_t i) {
            const TdtpTextSpan* s = m->Spans(i);
            TBitmap32 part;
            const int32_t top = int32_t(s->Top() * 2 * kR),
                          bottom = std::min(b.Height(), int32_t((s->Top() + s->Height()) * 2 * kR));
            part.SetSize(b.Width(), bottom - top);
            for (int32_t y = top; y < bottom; ++y)
                for (int32_t x = 0; x < b.Width(); ++x)
                    part.SetPixel(x, y - top, b.Pixel(x, y));
            return InkBox(part, 64);
        };
        const TInkBox l0 = lineInk(0), l1 = lineInk(1);
        ASSERT_FALSE(l0.Empty() || l1.Empty());
        if (a == taRightJustify) {
            EXPECT_NEAR(l0.Right, l1.Right, 1);
        }
        if (a == taCenter) {
            EXPECT_NEAR(l0.Left + l0.Right, l1.Left + l1.Right, 2);
        }
        if (a == taLeftJustify) {
            EXPECT_NEAR(l0.Left, l1.Left, 1);
        }
        // The fitted text ends at the right of its box when right aligned.
        TDeviceFont f(kFace, int32_t(std::lround(5 * 2 * kR)), 0);
        const TdtpTextSpan& s1 = *m->Spans(1);
        const TTextRun run = f.Shape(s1.GetText());
        double offset = 0;
        m->FitSpanFont(f, run, offset, float(2 * kR), s1);
        const double end = s1.Left() + offset + f.Extent(run).Width / (2 * kR);
        if (a == taRightJustify) {
            EXPECT_NEAR(end, m->DocWidth(), 1e-3);
        }
        if (a == taCenter) {
            EXPECT_NEAR(s1.Left() + offset, m->DocWidth() - end, 1e-3);
        }
    }
}

TEST(TextShape, CaretPositionsComeFromTheFittedFont)
{
    Init();
    TdtpDocument doc;
    auto owned = Make<TdtpMemoShape>(QString::fromUtf16(u"Anna\r\nb\U0001F600c"));
    TdtpMemoShape* m = owned.get();
    doc.ShapeAdd(std::move(owned));
    doc.SetState(vsEdit);
    doc.SetEditedShape(m);
    m->Edit();
    const auto& pos = m->CaretPositions();
    const auto& spans = m->CaretSpans();
    ASSERT_EQ(pos.size(), size_t(m->Text().size()) + 1);
    const std::vector<int32_t> lines{0, 0, 0, 0, 0, -1, 1, 1, 1, 1, 1};
    EXPECT_EQ(spans, lines);
    // Within a line the caret moves right with each character; the middle of the pair stands
    // at its start.
    for (int i = 1; i <= 4; ++i)
        EXPECT_GT(pos[size_t(i)].X, pos[size_t(i - 1)].X) << i;
    EXPECT_EQ(pos[8].X, pos[7].X);
    EXPECT_GT(pos[9].X, pos[8].X);
    EXPECT_FLOAT_EQ(pos[6].X, 0);
    EXPECT_NEAR(pos[4].X, m->Spans(0)->Width(), 0.02) << "the line ends at its measured width";
    EXPECT_FLOAT_EQ(pos[6].Y, m->Spans(1)->Top());
    // Up and Down keep the nearest X; End and Home stay on the line.
    auto nearest = [&](int32_t from, int32_t first, int32_t last) {
        int32_t best = first;
        for (int32_t i = first; i <= last; ++i)
            if (std::fabs(pos[size_t(i)].X - pos[size_t(from)].X) <
                std::fabs(pos[size_t(best)].X - pos[size_t(from)].X))
                best = i;
        return best;
    };
    for (int32_t i = 0; i <= 4; ++i)
        EXPECT_EQ(m->CaretPositionFor(i, 40), nearest(i, 6, 10)) << i;
    for (int32_t i = 6; i <= 10; ++i)
        EXPECT_EQ(m->CaretPositionFor(i, 38), nearest(i, 0, 4)) << i;
    EXPECT_EQ(m->CaretPositionFor(10, 40), 10) << "no line below";
    EXPECT_EQ(m->CaretPositionFor(1, 35), 4);
    EXPECT_EQ(m->CaretPositionFor(8, 36), 6);
    EXPECT_EQ(m->CaretPositionFor(5, 35), 5) << "between CR and LF it belongs to no line";
    EXPECT_EQ(m->CaretPositionFor(6, 37), 4) << "Left steps over the line break";
    EXPECT_EQ(m->CaretPositionFor(4, 39), 6) << "Right steps over the line break";
    EXPECT_EQ(m->CaretPositionFor(2, 38), 2) << "no line above";
    doc.SetState(vsNone);
    doc.SetEditedShape(nullptr);
    m->EditClose(true);
}

TEST(TextShape, SmallTextIsCachedFiner)
{
    Init();
    struct Case
    {
        float pts, factor;
    };
    for (const Case c : {Case{8, 6}, Case{9, 6}, Case{12, 4}, Case{20, 4}, Case{24, 2},
                         Case{100, 2}, Case{120, 1}}) {
        TdtpTextShape s;
        s.SetFontHeightPts(c.pts);
        EXPECT_EQ(s.CacheOversampling(), c.factor) << c.pts;
        EXPECT_TRUE(s.GetMustCache());
    }
    // Being typed into, a text is cached at the context's resolution, and finer again after.
    TdtpDocument doc;
    auto owned = std::make_unique<TdtpTextShape>();
    TdtpTextShape* t = owned.get();
    doc.ShapeAdd(std::move(owned));
    t->SetFontHeightPts(8);
    t->SetText(QStringLiteral("Anna"));
    TBitmap32 page;
    page.SetSize(200, 200);
    TDeviceContext ctx;
    ctx.ActualDpm = ctx.CacheDpm = float(kR);
    const TFloatRect r{0, 0, 200 / float(kR), 200 / float(kR)};
    doc.SetState(vsEdit);
    doc.SetEditedShape(t);
    t->Edit();
    EXPECT_EQ(t->CacheOversampling(), 1);
    t->SetText(QStringLiteral("Anna N"));
    t->PaintShapeTo(page, r, ctx, false);
    EXPECT_FLOAT_EQ(t->CacheDPM(), float(kR));
    doc.SetState(vsNone);
    doc.SetEditedShape(nullptr);
    t->EditClose(true);
    EXPECT_EQ(t->CacheOversampling(), 6);
    EXPECT_FALSE(t->HasValidCache());
    t->PaintShapeTo(page, r, ctx, false);
    EXPECT_FLOAT_EQ(t->CacheDPM(), 6 * float(kR));
}

TEST(TextShape, DescendersOfTheLastLineAreNotCut)
{
    // Lines advance by the character height; the cell reaches further down.
    auto m = Make<TdtpMemoShape>(QStringLiteral("gjp\r\nypq"), 5);
    const TdtpTextSpan* last = m->Spans(1);
    const float below = last->Top() + last->Height() - m->DocHeight();
    ASSERT_GT(below, 0.5f);
    EXPECT_GE(m->EffectiveCurbBottom(), below);
    // Painted through the cache onto a page: ink below the box.
    TBitmap32 page;
    const float dpm = float(kR);
    page.SetSize(int32_t((m->DocRight() + 5) * dpm), int32_t((m->DocBottom() + 5) * dpm));
    page.Clear(0);
    TDeviceContext ctx;
    ctx.ActualDpm = ctx.CacheDpm = dpm;
    m->PaintShapeTo(page, {0, 0, page.Width() / dpm, page.Height() / dpm}, ctx, false);
    const TInkBox ink = InkBox(page, 64);
    ASSERT_FALSE(ink.Empty());
    EXPECT_GT(ink.Bottom, m->DocBottom() * dpm + 0.5f * below * dpm);
}

TEST(MemoShape, LinesAndTextStayInStep)
{
    struct Case
    {
        QString text;
        QStringList lines;
    };
    const Case cases[] = {
        {"", {}},
        {"ab", {"ab"}},
        {"ab\r\ncd", {"ab", "cd"}},
        {"ab\r\n", {"ab", ""}},
        {"\r\n\r\n", {"", "", ""}},
        {"a\nb\rc", {"a", "b", "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        auto m = Make<TdtpMemoShape>(QStringLiteral("x"));
        m->SetText(c.text);
        EXPECT_EQ(m->Lines().List(), c.lines);
    }
    auto m = Make<TdtpMemoShape>(QStringLiteral("x"));
    m->Lines().SetText(QStringLiteral("Anna Nowak\nCEO"));
    EXPECT_EQ(m->Text(), "Anna Nowak\r\nCEO");
    EXPECT_EQ(m->SpanCount(), 2);
    m->Lines().Add(QStringLiteral("Plakora"));
    EXPECT_EQ(m->Text(), "Anna Nowak\r\nCEO\r\nPlakora");
    m->Lines().SetStrings(1, QStringLiteral("CTO"));
    m->Lines().Delete(0);
    EXPECT_EQ(m->Text(), "CTO\r\nPlakora");
    m->Lines().Clear();
    EXPECT_EQ(m->Text(), "");
    EXPECT_EQ(m->SpanCount(), 0);
    EXPECT_TRUE(m->MultiLine());
    EXPECT_FALSE(m->WordWrap());
    EXPECT_FALSE(m->AllowFontSizing());
}

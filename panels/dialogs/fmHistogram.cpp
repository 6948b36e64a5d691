/*
 * Counts the channel values of a shape's rendering and draws them as overlaid bars.
 * SetDataFromShape renders the shape into a temporary bitmap, FillHistograms has it counted into
 * FTables and copies the four tables to the chart, and the chart scales and draws them when it
 * paints. SetAutoLevels reads the grey table left by the last such pass, adds or removes the
 * effect and runs the pass again. It therefore needs SetDataFromShape to have been called first.
 */
#include "fmHistogram.h"

#include "engine/effects/dtpColorEffects.h"
#include "engine/effects/dtpEffectShape.h"
#include "engine/model/dtpShape.h"

#include <QCheckBox>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace plakora {

THistogramTables ComputeHistograms(const TBitmap32* Bitmap)
{
    THistogramTables t;
    if (!Bitmap) return t;
    // The grey sums in 64 bits: a large rendering would overflow 32-bit bins before the division.
    std::array<uint64_t, 256> gray{};
    // Widened before the multiplication, so the pixel count does not overflow 32 bits. The bits
    // are read as one unbroken run, row after row.
    const int64_t n = int64_t(Bitmap->Width()) * Bitmap->Height();
    const TColor32* p = Bitmap->Bits();
    for (int64_t i = 0; i < n; ++i) {
        const TColor32 c = p[i];
        const uint32_t b = c & 0xFF, g = (c >> 8) & 0xFF, r = (c >> 16) & 0xFF;
        ++t.BlueH[b];
        // The weights 21, 174 and 61 add up to 256, which the division below takes out again: a
        // hundred white pixels put 25600 into gray[255], and GrayH[255] becomes 100. A pure red
        // pixel adds 61 to gray[255] and 195 to gray[0], so one pixel can spread over several grey
        // bins.
        gray[b] += 21;
        ++t.GreenH[g];
        gray[g] += 174;
        ++t.RedH[r];
        gray[r] += 61;
    }
    for (size_t i = 0; i < 256; ++i)
        t.GrayH[i] = uint32_t(std::min<uint64_t>(gray[i] / 256, UINT32_MAX));
    return t;
}

// ---- chart -----------------------------------------------------------------------------------

THistogramChart::THistogramChart(QWidget* Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("Chart1"));
}

void THistogramChart::SetSeries(TSeries Series, const THistogram& Values)
{
    FValues[Series] = Values;
    FCount[Series] = 256;
    update();
}

// FActive is left alone, so the choice of visible series survives a reload of the data.
void THistogramChart::ClearSeries()
{
    FValues = {};
    FCount = {};
    update();
}

void THistogramChart::SetActive(TSeries Series, bool Active)
{
    FActive[Series] = Active;
    update();
}

void THistogramChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    const QRectF area = QRectF(rect()).adjusted(4, 4, -4, -18);
    // Hidden and cleared series do not count towards the top, so switching off the highest one
    // rescales the others to the full height.
    uint32_t top = 0;
    for (int s = 0; s < 4; ++s)
        if (FActive[s] && FCount[s])
            top = std::max(top, *std::max_element(FValues[s].begin(), FValues[s].end()));
    // The bottom axis: 0 to 255.
    p.setPen(Qt::black);
    p.drawLine(area.bottomLeft(), area.bottomRight());
    p.drawText(QRectF(area.left(), area.bottom() + 2, 40, 14), Qt::AlignLeft, QStringLiteral("0"));
    p.drawText(QRectF(area.right() - 40, area.bottom() + 2, 40, 14), Qt::AlignRight,
               QStringLiteral("255"));
    // With no counts to show, the frame and axis stay and the division by top below is not
    // reached.
    if (!top) return;
    const double w = area.width() / 256.0;
    static const QColor colours[4] = {Qt::black, Qt::blue, QColor(0, 255, 0), Qt::red};
    // Drawn in the chart's order: grey first, red last, as bars 100 % wide.
    for (int s = 0; s < 4; ++s) {
        if (!FActive[s] || !FCount[s]) continue;
        for (int i = 0; i < 256; ++i) {
            const double h = area.height() * double(FValues[s][size_t(i)]) / double(top);
            if (h <= 0) continue;
            p.fillRect(QRectF(area.left() + i * w, area.bottom() - h, w, h), colours[s]);
        }
    }
}

// ---- dialog ----------------------------------------------------------------------------------

TfmHistogram::TfmHistogram(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("fmHistogram"));
    setWindowTitle(QStringLiteral("Histogram"));
    setFixedSize(393, 251);
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setGeometry(0, 0, 393, 251);
    Chart1 = new THistogramChart(panel);
    Chart1->setGeometry(8, 8, 377, 169);
    auto box = [panel](const char* name, const char* text, int x, int y) {
        auto* c = new QCheckBox(QString::fromLatin1(text), panel);
        c->setObjectName(QString::fromLatin1(name));
        c->move(x, y);
        // Set before any signal is connected. It matches the chart's FActive, which starts all
        // true, so the two agree without a signal.
        c->setChecked(true);
        return c;
    };
    chbGrayScale = box("chbGrayScale", "Grayscale", 8, 184);
    chbRed = box("chbRed", "Red", 110, 184);
    chbGreen = box("chbGreen", "Green", 190, 184);
    chbBlue = box("chbBlue", "Blue", 280, 184);
    chbAutoLevels = box("chbAutoLevels", "Auto-Levels", 40, 216);
    chbAutoLevels->setChecked(false);
    btnOK = new QPushButton(QStringLiteral("OK"), panel);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(168, 216, 75, 25);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    const auto link = [this](QCheckBox* c, THistogramChart::TSeries s) {
        connect(c, &QCheckBox::toggled, this, [this, s](bool on) { Chart1->SetActive(s, on); });
    };
    link(chbGrayScale, THistogramChart::srGray);
    link(chbRed, THistogramChart::srRed);
    link(chbGreen, THistogramChart::srGreen);
    link(chbBlue, THistogramChart::srBlue);
    // clicked comes from the user and not from setChecked, so the setChecked in SetAutoLevels does
    // not lead back here.
    connect(chbAutoLevels, &QCheckBox::clicked, this, [this] { chbAutoLevelsClick(); });
}

TfmHistogram::~TfmHistogram() = default;

void TfmHistogram::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Done at each show rather than in the constructor, so captions changed in between are
    // measured at their current length.
    PlaceSeriesBoxes();
}

void TfmHistogram::PlaceSeriesBoxes()
{
    constexpr int Gap = 6;
    const struct
    {
        QCheckBox* Box;
        int X;
    } boxes[] = {{chbGrayScale, 8}, {chbRed, 110}, {chbGreen, 190}, {chbBlue, 280}};
    int next = 0;
    for (const auto& b : boxes) {
        b.Box->adjustSize();
        b.Box->move(std::max(b.X, next), b.Box->y());
        // QRect::right() is the last pixel inside, hence the + 1. If the first box is 110 wide at
        // 8, it ends at 117, next becomes 124, and the red box moves from 110 to 124.
        next = b.Box->geometry().right() + 1 + Gap;
    }
    // Past the right edge: the boxes share the row evenly from the left.
    if (next - Gap > width() - 8) {
        int x = 8;
        for (const auto& b : boxes) {
            b.Box->move(x, b.Box->y());
            x += b.Box->width() + 2;
        }
    }
}

void TfmHistogram::SetDataFromShape(TdtpShape* AShape)
{
    // Kept as a bare pointer, not owned: SetAutoLevels uses it later, so the shape must live until
    // another call replaces it.
    FShape = AShape;
    chbAutoLevels->setEnabled(dynamic_cast<TdtpEffectShape*>(AShape) != nullptr);
    if (!AShape) {
        FillHistograms(nullptr);
        return;
    }
    // About one pixel per millimetre; halves round to even.
    const auto w = int32_t(std::nearbyint(AShape->DocWidth()));
    const auto h = int32_t(std::nearbyint(AShape->DocHeight()));
    std::unique_ptr<TBitmap32> bitmap;
    // A side that rounds to 0 leaves the bitmap null, and FillHistograms then just clears the
    // chart.
    if (w > 0 && h > 0) bitmap = AShape->ExportToBitmap(w, h, 0, dtTransparent);
    FillHistograms(bitmap.get());
}

void TfmHistogram::FillHistograms(const TBitmap32* Bitmap)
{
    Chart1->ClearSeries();
    if (!Bitmap) return;
    FTables = ComputeHistograms(Bitmap);
    Chart1->SetSeries(THistogramChart::srGray, FTables.GrayH);
    Chart1->SetSeries(THistogramChart::srBlue, FTables.BlueH);
    Chart1->SetSeries(THistogramChart::srGreen, FTables.GreenH);
    Chart1->SetSeries(THistogramChart::srRed, FTables.RedH);
}

void TfmHistogram::chbAutoLevelsClick()
{
    SetAutoLevels(chbAutoLevels->isChecked());
}

void TfmHistogram::SetAutoLevels(bool Value)
{
    // Without this, setting true twice would add a second effect.
    if (Value == FAutoLevels) return;
    auto* shape = dynamic_cast<TdtpEffectShape*>(FShape);
    if (!shape) return;
    FAutoLevels = Value;
    // The grey histogram before the effect gives the levels.
    const THistogram gray = FTables.GrayH;
    if (Value) {
        auto effect = std::make_unique<TdtpBrightContrEffect>();
        // The pointer is taken before the move empties effect. Ownership goes to the shape;
        // FEffect merely refers to the object.
        TdtpBrightContrEffect* e = effect.get();
        if (shape->EffectAdd(std::move(effect)) >= 0) FEffect = e;
    } else if (FEffect) {
        shape->EffectRemove(FEffect);
        FEffect = nullptr;
    }
    if (FEffect) {
        float brightness = 0, contrast = 1;
        ComputeAutoLevels(gray, brightness, contrast);
        FEffect->SetBrightness(brightness);
        FEffect->SetContrast(contrast);
    }
    {
        // A call from code has not moved the box yet, so it is brought into step here with its
        // signals held back.
        const QSignalBlocker block(chbAutoLevels);
        chbAutoLevels->setChecked(FAutoLevels);
    }
    // Renders again with the effect added or removed and overwrites FTables, so the levels above
    // had to be computed before this.
    SetDataFromShape(FShape);
}

} // namespace plakora

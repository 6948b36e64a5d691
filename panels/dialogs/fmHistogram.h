// The histogram dialog: the red, green, blue and grey histograms of one shape's rendering as
// four bar series, each switched on and off by its box, and "Auto-Levels", which gives an
// effect shape a brightness/contrast effect with the levels of the grey histogram while the
// box is ticked. The grey histogram mixes the channel counts 61 : 174 : 21; it is not a
// histogram of each pixel's luminance.
#pragma once

#include "platform/gfx/Bitmap32.h"

#include <QDialog>
#include <QWidget>

#include <array>
#include <cstdint>

class QCheckBox;
class QPushButton;

namespace plakora {

class TdtpShape;
class TdtpBrightContrEffect;

using THistogram = std::array<uint32_t, 256>;

struct THistogramTables
{
    THistogram RedH{}, GreenH{}, BlueH{}, GrayH{};
};
// The four histograms of a bitmap (every pixel, transparent ones too); all zero for none.
THistogramTables ComputeHistograms(const TBitmap32* Bitmap);

// The chart: 256 bars per series over a white wall, scaled to the highest count shown.
class THistogramChart : public QWidget
{
public:
    enum TSeries : uint8_t
    {
        srGray,
        srBlue,
        srGreen,
        srRed
    };
    explicit THistogramChart(QWidget* Parent = nullptr);
    void SetSeries(TSeries Series, const THistogram& Values);
    void ClearSeries();
    void SetActive(TSeries Series, bool Active);
    bool Active(TSeries Series) const { return FActive[Series]; }
    // Points of a series (0 when cleared).
    int32_t PointCount(TSeries Series) const { return FCount[Series]; }
    const THistogram& Values(TSeries Series) const { return FValues[Series]; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    std::array<THistogram, 4> FValues{};
    std::array<int32_t, 4> FCount{};
    std::array<bool, 4> FActive{true, true, true, true};
};

class TfmHistogram : public QDialog
{
public:
    explicit TfmHistogram(QWidget* Parent = nullptr);
    ~TfmHistogram() override;

    void SetDataFromShape(TdtpShape* AShape);
    void FillHistograms(const TBitmap32* Bitmap);
    bool AutoLevels() const { return FAutoLevels; }
    void SetAutoLevels(bool Value);
    void chbAutoLevelsClick();

    const THistogramTables& Tables() const { return FTables; }
    TdtpBrightContrEffect* Effect() const { return FEffect; }

    THistogramChart* Chart1 = nullptr;
    QCheckBox* chbGrayScale = nullptr;
    QCheckBox* chbRed = nullptr;
    QCheckBox* chbGreen = nullptr;
    QCheckBox* chbBlue = nullptr;
    QCheckBox* chbAutoLevels = nullptr;
    QPushButton* btnOK = nullptr;

protected:
    void showEvent(QShowEvent* e) override;

private:
    // The series' check boxes side by side at their places, each moved right as far as the
    // one before it needs (a translated caption may be longer).
    void PlaceSeriesBoxes();
    THistogramTables FTables;
    TdtpShape* FShape = nullptr;
    TdtpBrightContrEffect* FEffect = nullptr;
    bool FAutoLevels = false;
};

} // namespace plakora

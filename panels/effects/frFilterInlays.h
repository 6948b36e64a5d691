// The inlays of the sharpen, blur and noise effects: one track bar with its number edit each
// (sharpen and blur apply when the bar is released, noise on every change), and the noise's
// choice of monochromatic noise.
#pragma once

#include "frInlay.h"

#include <memory>

class QCheckBox;

namespace plakora {

// Sharpen and blur: one whole-number depth 0..20, applied when the bar is released.
class TfrDepthInlay : public TfrInlay
{
public:
    void UpdateControls() override;

    QSlider* trbDepth = nullptr;
    QDoubleSpinBox* DSEBlur = nullptr;
    QLabel* lbDepth = nullptr;
    bool DontChange = false;

protected:
    TfrDepthInlay(QWidget* Parent, const char* Form, const QString& Title);
    virtual bool IsMine(const TdtpEffect* E) const = 0;
    virtual int32_t Depth(const TdtpEffect* E) const = 0;
    virtual void SetDepth(TdtpEffect* E, int32_t Value) = 0;

private:
    std::unique_ptr<TInlaySlider> FDepth;
};

class TfrSharpenInlay : public TfrDepthInlay
{
public:
    explicit TfrSharpenInlay(QWidget* Parent = nullptr);

protected:
    bool IsMine(const TdtpEffect* E) const override;
    int32_t Depth(const TdtpEffect* E) const override;
    void SetDepth(TdtpEffect* E, int32_t Value) override;
};

class TfrBlurInlay : public TfrDepthInlay
{
public:
    explicit TfrBlurInlay(QWidget* Parent = nullptr);

protected:
    bool IsMine(const TdtpEffect* E) const override;
    int32_t Depth(const TdtpEffect* E) const override;
    void SetDepth(TdtpEffect* E, int32_t Value) override;
};

class TfrNoiseInlay : public TfrInlay
{
public:
    explicit TfrNoiseInlay(QWidget* Parent = nullptr);
    void UpdateControls() override;
    void sMono1Click();

    QSlider* trbDepth = nullptr;
    QDoubleSpinBox* DSEBlur = nullptr;
    QLabel* lbDepth = nullptr;
    QCheckBox* sMono1 = nullptr;
    bool DontChange = false;

private:
    std::unique_ptr<TInlaySlider> FAmount;
};

} // namespace plakora

// The gradient files the program ships in content/gradients are made by our own writer: the
// 24 preset palettes as colour stops (the spectrum as its preset) and a few gradients of our
// own. The test checks every shipped file against what the writer makes of its gradient now,
// and that each has its marked picture. With PLAKORA_WRITE_GRADIENTS set to a folder it
// writes the files there instead (how the shipped ones were made).
#include "panels/gradients/GradientFile.h"

#include "engine/model/dtpEngine.h"
#include "platform/imageio/ImageIO.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>

using namespace plakora;

namespace {

struct TShipped
{
    QString Name;
    std::function<void(TdtpGradientEffect&)> Make;
};

void Opaque(TdtpGradientEffect& e)
{
    e.StopsAlpha().Clear();
    e.StopsAlpha().AddStop(clBlack32, 0);
    e.StopsAlpha().AddStop(clBlack32, 1);
}

std::vector<TShipped> ShippedGradients()
{
    std::vector<TShipped> v;
    for (int32_t i = 0; i < GradientPresetCount; ++i)
        v.push_back(
            {QString::fromLatin1(GradientPresetNames[size_t(i)]), [i](TdtpGradientEffect& e) {
                 e.SetPaletteMethod(pmPreset);
                 e.SetPreset(i);
                 if (i == GradientPresetRainbow) return;
                 // A preset's palette is built from its stops, which it puts in Stops.
                 e.BuildPalette();
                 Opaque(e);
                 e.SetPaletteMethod(pmColorStops);
             }});
    v.push_back({QStringLiteral("Fade out"), [](TdtpGradientEffect& e) {
                     e.SetPaletteMethod(pmColorStops);
                     e.Stops().AddStop(0xFF1E3C78u, 0);
                     e.Stops().AddStop(0xFF1E3C78u, 1);
                     e.StopsAlpha().AddStop(clBlack32, 0);
                     e.StopsAlpha().AddStop(0xFF808080u, 0.6);
                     e.StopsAlpha().AddStop(clWhite32, 1);
                 }});
    v.push_back({QStringLiteral("Sunburst"), [](TdtpGradientEffect& e) {
                     e.SetColor1(0xFFFFE040u);
                     e.SetColor2(0xFFE05000u);
                     e.SetDirection(8);
                 }});
    v.push_back({QStringLiteral("Ribbon"), [](TdtpGradientEffect& e) {
                     e.SetColor1(0xFF2050A0u);
                     e.SetColor2(0xFFF0F4FFu);
                     e.SetDirection(1);
                     e.SetFillMethod(2);
                 }});
    v.push_back({QStringLiteral("Steel"), [](TdtpGradientEffect& e) {
                     e.SetPaletteMethod(pmColorStops);
                     e.Stops().AddStop(0xFF5A6270u, 0);
                     e.Stops().AddStop(0xFFE8ECF0u, 0.35);
                     e.Stops().AddStop(0xFF8C96A0u, 0.6);
                     e.Stops().AddStop(0xFFD0D6DCu, 1);
                     Opaque(e);
                     e.SetDirection(2);
                 }});
    v.push_back({QStringLiteral("Spotlight"), [](TdtpGradientEffect& e) {
                     e.SetPaletteMethod(pmColorStops);
                     e.Stops().AddStop(0xFFFFFFFFu, 0);
                     e.Stops().AddStop(0xFFFFF4C0u, 1);
                     e.StopsAlpha().AddStop(clWhite32, 0);
                     e.StopsAlpha().AddStop(clBlack32, 1);
                     e.SetDirection(8);
                     e.SetFillMethod(1);
                 }});
    return v;
}

} // namespace

TEST(ShippedGradients, AreWhatOurWriterMakesAndCarryTheirPictures)
{
    InitializeEngine();
    const QByteArray target = qgetenv("PLAKORA_WRITE_GRADIENTS");
    const QDir dir(target.isEmpty() ? QStringLiteral(PLAKORA_SOURCE_CONTENT_DIR "/gradients")
                                    : QString::fromLocal8Bit(target));
    const std::vector<TShipped> shipped = ShippedGradients();
    for (const TShipped& s : shipped) {
        TdtpGradientEffect e;
        s.Make(e);
        const QString file = dir.filePath(s.Name + QStringLiteral(".pkv"));
        if (!target.isEmpty()) {
            SaveGradientFile(e, file);
            continue;
        }
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
        EXPECT_EQ(f.readAll(), GradientFileBytes(e)) << file.toStdString();
        const QString picture = GradientPictureOf(file);
        EXPECT_TRUE(IsGradientPreviewFile(picture)) << picture.toStdString();
        QFile p(picture);
        ASSERT_TRUE(p.open(QIODevice::ReadOnly));
        const TImageInfo info = ReadImageInfo(p.readAll());
        EXPECT_EQ(info.Width, GradientPreviewPixels);
        EXPECT_EQ(info.Height, GradientPreviewPixels);
        // What is read back paints the same palette.
        TdtpGradientEffect back;
        ApplyGradientValues(ReadGradientFile(file), back);
        back.BuildPalette();
        e.BuildPalette();
        EXPECT_EQ(back.Palette(), e.Palette()) << file.toStdString();
    }
    EXPECT_EQ(GradientPictures({dir.path()}).size(), shipped.size()) << "nothing else there";
}

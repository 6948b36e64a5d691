/*
 * Computes colour tables and writes them, together with the built-in main palette, as .pal files
 * under a root folder. The table builders work with channels from 0 to 1 and pass them to FromRgb,
 * which rounds and packs them. MakePalettes prepares the tables before it writes the first file,
 * then throws at the first write that fails.
 */
#include "Palettes.h"

#include "panels/colour/PaletteFile.h"

#include <QDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace plakora {

namespace {

uint32_t Byte(double X)
{
    // Rounds to the nearest step, so 0.5 becomes 127.5 and then 128. The clamp keeps a value
    // outside 0..1 from spilling into the next channel when it is shifted.
    return uint32_t(std::clamp(std::lround(X * 255), 0L, 255L));
}

TColor FromRgb(double R, double G, double B)
{
    return TColor(Byte(R) | Byte(G) << 8 | Byte(B) << 16);
}

void HueRgb(double Hue, double& R, double& G, double& B)
{
    // Each 60 degrees is a sector in which one channel ramps by f. A hue of 22.5 gives h = 0.375,
    // sector 0 and the colour (1, 0.375, 0).
    const double h = std::fmod(Hue, 360.0) / 60.0;
    const int i = std::min(5, int(h));
    const double f = h - i;
    switch (i) {
    case 0: R = 1, G = f, B = 0; break;
    case 1: R = 1 - f, G = 1, B = 0; break;
    case 2: R = 0, G = 1, B = f; break;
    case 3: R = 0, G = 1 - f, B = 1; break;
    case 4: R = f, G = 0, B = 1; break;
    default: R = 1, G = 0, B = 1 - f; break;
    }
}

// Sixteen hues across and a grey column; from pale tints at the top through the pure hues in
// the middle row to dark shades at the bottom.
std::vector<TColor> HuesAndBrightnesses()
{
    std::vector<TColor> cells;
    for (int row = 0; row < 17; ++row) {
        for (int col = 0; col < 17; ++col) {
            double r, g, b;
            if (col == 16)
                r = g = b = 0.5;
            else
                HueRgb(col * 22.5, r, g, b);
            if (row < 8) {
                // Dividing by nine stops the hues short of white and black: pure red gets green
                // and blue of 227 in row 0 and keeps a red of 28 in row 16. Row 8 enters neither
                // branch.
                const double t = (8 - row) / 9.0; // share of white
                r += (1 - r) * t, g += (1 - g) * t, b += (1 - b) * t;
            } else if (row > 8) {
                const double t = 1 - (row - 8) / 9.0; // share of the colour
                r *= t, g *= t, b *= t;
            }
            // The grey column replaces whatever the blending made and does reach both ends, white
            // in row 0 and black in row 16.
            if (col == 16) r = g = b = 1 - row / 16.0;
            cells.push_back(FromRgb(r, g, b));
        }
    }
    return cells;
}

std::vector<TColor> Grays()
{
    std::vector<TColor> cells;
    for (int i = 0; i < kPaletteCells; ++i) {
        const double v = 1 - i / double(kPaletteCells - 1);
        cells.push_back(FromRgb(v, v, v));
    }
    return cells;
}

// The 216 colours of six levels per channel, then white.
std::vector<TColor> WebColors()
{
    std::vector<TColor> cells;
    // Counting down puts white first, and blue changes fastest, so the second cell differs from it
    // only by a blue of 204.
    for (int r = 5; r >= 0; --r)
        for (int g = 5; g >= 0; --g)
            for (int b = 5; b >= 0; --b)
                cells.push_back(FromRgb(r / 5.0, g / 5.0, b / 5.0));
    cells.resize(kPaletteCells, clWhite);
    return cells;
}

} // namespace

void MakePalettes(const QString& Root)
{
    const QString folder = Root + QStringLiteral("/palettes");
    QDir().mkpath(folder);
    const struct
    {
        const char* Name;
        std::vector<TColor> Cells;
    } palettes[] = {
        {"HuesAndBrightnesses", HuesAndBrightnesses()},
        {"HuesAndPastels", BuiltInMainPalette()},
        {"Grays", Grays()},
        {"WebColors", WebColors()},
    };
    for (const auto& p : palettes) {
        QString error;
        if (!WritePaletteFile(folder + u'/' + QLatin1String(p.Name) + QStringLiteral(".pal"),
                              p.Cells, &error))
            throw std::runtime_error(error.toStdString());
        std::printf("palettes/%s.pal\n", p.Name);
    }
}

} // namespace plakora

// The pictures the shipped content is made of, computed pixel by pixel: textures (paper,
// linen, wood, marble, patterns) and the backgrounds of the picture templates (a sunrise,
// waves, a night sky). Every picture comes from a fixed seed, so a rebuild gives the same
// bytes. No drawing program or outside picture is involved.
#pragma once

#include "platform/gfx/Bitmap32.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace plakora::content {

struct TPictureRecipe
{
    QString Category;
    QString Name;
    std::function<void(TBitmap32&)> Paint;
};

// The textures, by category ("Paper", "Nature", "Patterns"), each 256 x 256.
std::vector<TPictureRecipe> TextureRecipes();

// Card backgrounds, W x H pixels.
void PaintSunrise(TBitmap32& B, int32_t W, int32_t H);
void PaintWaves(TBitmap32& B, int32_t W, int32_t H);
void PaintNightSky(TBitmap32& B, int32_t W, int32_t H);

} // namespace plakora::content

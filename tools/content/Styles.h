// The effect styles the program ships: shadows, frames, relief and colour, each a stack of the
// engine's effects on a sample shape (a text for text styles, a rounded box for the others),
// written by the program's own style writer with its preview.
#pragma once

#include <QString>

#include <functional>
#include <vector>

namespace plakora {
class TdtpEffectShape;
}

namespace plakora::content {

struct TStyleRecipe
{
    QString Category;
    QString Name;
    // A text shows "Aa" in the preview; otherwise a rounded box.
    bool OnText = false;
    std::function<void(TdtpEffectShape&)> Effects;
};

std::vector<TStyleRecipe> StyleRecipes();

} // namespace plakora::content

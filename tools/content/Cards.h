// The card templates and blank designs the program ships, built shape by shape with the
// engine: names, company cards with a logo place, two-sided cards, cards on a picture, curved
// texts, and texts bound to the contact fields so that the wizard fills them.
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace plakora {
class TdtpDocument;
}

namespace plakora::content {

struct TCardRecipe
{
    QString Category;
    QString Name;
    std::function<void(TdtpDocument&)> Build;
};

// A card of 90 x 50 mm with a front and a back, paper maker "Standard", format
// "Standard 90x50".
std::unique_ptr<TdtpDocument> NewCard();

std::vector<TCardRecipe> TemplateRecipes();
std::vector<TCardRecipe> BlankRecipes();
// The picture of a card without one and the face of image styles, as documents.
void BuildNoImage(TdtpDocument& Doc);
void BuildFace(TdtpDocument& Doc);

} // namespace plakora::content

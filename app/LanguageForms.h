// Every form whose texts the language files carry, made with its built-in texts: the
// long-lived forms of the program, the dialogs made when they open, one frame of each
// registered frame class and one inlay of each effect inlay class. The language files'
// completeness check and the tool that writes the English file walk them.
#pragma once

#include <QWidget>

#include <memory>
#include <vector>

namespace plakora {

struct TProgramForms;
class TPreviewLayoutSource;

struct TTranslatedForms
{
    std::vector<QWidget*> Forms;
    // The forms made here (the program's own forms stay with the program).
    std::vector<std::unique_ptr<QWidget>> Owned;
    std::unique_ptr<TPreviewLayoutSource> Layouts;
    TTranslatedForms();
    ~TTranslatedForms();
    TTranslatedForms(TTranslatedForms&&) noexcept;
    TTranslatedForms& operator=(TTranslatedForms&&) noexcept;
};

TTranslatedForms MakeTranslatedForms(TProgramForms& Program);

} // namespace plakora

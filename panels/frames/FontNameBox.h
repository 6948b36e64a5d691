// The font-name box of the text frames: the installed font families to choose from, with the
// face of a shape shown even when it is not installed. Every box shares one list, read once
// per run, so that making a frame never walks the fonts again.
#pragma once

#include <QComboBox>

#include <functional>

namespace plakora {

class TFontNameBox : public QComboBox
{
public:
    explicit TFontNameBox(QWidget* Parent = nullptr);

    // Shows Name (selected in the list when it is there); raises nothing.
    void ShowFontName(const QString& Name);
    QString FontName() const { return currentText(); }
    // Raised when the user picks a family or confirms a typed name.
    std::function<void(TFontNameBox* Sender)> OnChange;

private:
    void Confirmed();
};

} // namespace plakora

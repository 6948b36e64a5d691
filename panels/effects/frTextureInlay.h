// The inlay of the texture fill: the channel it replaces, tiling with its offsets and
// resolution, and the picture, chosen from thumbnails of the program's texture categories
// (the sub-folders of its "textures" folder), from the gallery or from any image file.
#pragma once

#include "frInlay.h"

#include <QStringList>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace plakora {

class TdtpTextureEffect;

// The texture categories below a textures folder (its sub-folders, none starting with "."),
// and the pictures of one category, both in name order.
QStringList TextureCategories(const QString& TexturesDir);
QStringList TextureFiles(const QString& CategoryDir);
// The resolution typed in dots per inch as the effect's pixels per millimetre; false for text
// that is no sensible resolution (not a number, not above 0, beyond 10000 dpi).
bool TextureDpmOfText(const QString& Text, float& Dpm);

class TfrTextureInlay : public TfrInlay
{
public:
    explicit TfrTextureInlay(QWidget* Parent = nullptr);
    void UpdateControls() override;

    void ReplaceClick(int32_t Mode);
    void chbTiledClick();
    void edOffsetX2Exit();
    void edOffsetY2Exit();
    void edTextureDpiExit();
    void cbbSourceChange();
    void sComboBox1Change();
    void ImageEnMTexture2ImageSelect(QListWidgetItem* Item);
    void btnChangeClick();
    // "Gallery": a texture picture chosen in the gallery.
    void sBitBtn1Click();
    // Loads a picture into the texture; a file that does not exist is ignored, one that does
    // not read is reported.
    void LoadTexture(const QString& FileName);

    QRadioButton* rbRed = nullptr;
    QRadioButton* rbGreen = nullptr;
    QRadioButton* rbBlue = nullptr;
    QRadioButton* rbAlpha = nullptr;
    QRadioButton* rbAny = nullptr;
    QToolButton* sBitBtn1 = nullptr;
    QPushButton* btnChange = nullptr;
    QCheckBox* chbTiled = nullptr;
    QDoubleSpinBox* edOffsetX = nullptr;
    QDoubleSpinBox* edOffsetY = nullptr;
    QLineEdit* edTextureDpi = nullptr;
    QComboBox* sComboBox1 = nullptr;
    QListWidget* ImageEnMTexture2 = nullptr;
    QComboBox* cbbSource = nullptr;
    QLineEdit* edImageName = nullptr;

private:
    TdtpTextureEffect* Texture() const;
    void FillThumbnails();
    QString CategoryDir() const;
    QLabel* FOffsetXLabel = nullptr;
    QLabel* FOffsetYLabel = nullptr;
    QLabel* FDpiLabel = nullptr;
};

} // namespace plakora

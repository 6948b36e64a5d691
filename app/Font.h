// A font object of the program's forms: family name, size in points, colour and style bits
// (engine/edit/dtpUndoText.h). The options manager stores one as five ini keys; forms turn it
// into a QFont to draw with. It is an object, not a value, because settings and controls
// point at the same font.
#pragma once

#include "engine/edit/dtpUndoText.h"

#include <QFont>
#include <QObject>
#include <QString>

#include <cstdint>

namespace plakora {

class TFont : public QObject
{
public:
    explicit TFont(QObject* Parent = nullptr) : QObject(Parent) {}

    QString Name = QStringLiteral("Tahoma");
    int32_t Size = 8;  // points
    int32_t Color = 0; // a Windows colour value, red in the lowest byte
    uint8_t Style = 0; // TFontStyleBit members

    bool Bold() const { return (Style & fsBold) != 0; }
    bool Italic() const { return (Style & fsItalic) != 0; }
    void SetStyleBit(TFontStyleBit Bit, bool On)
    {
        Style = uint8_t(On ? (Style | Bit) : (Style & ~Bit));
    }
    QFont ToQFont() const
    {
        QFont f(Name);
        if (Size > 0) f.setPointSize(Size);
        f.setBold(Bold());
        f.setItalic(Italic());
        f.setUnderline((Style & fsUnderline) != 0);
        f.setStrikeOut((Style & fsStrikeOut) != 0);
        return f;
    }
};

} // namespace plakora

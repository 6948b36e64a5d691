// Palette files (*.pal): one palette word per line, cell i of the 17 x 17 main palette from
// line i (row by row), later lines ignored and missing cells white. A word is at most six hex
// digits with an optional trailing "H", read as the colour value itself (the last two digits
// are red, the first two blue); anything else reads as black. The palettes live in the
// folders named "palettes" of the content and application-data folders.
#pragma once

#include "platform/gfx/Color32.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace plakora {

constexpr int32_t kPaletteColumns = 17;
constexpr int32_t kPaletteCells = 17 * 17;
// A palette file is a few kilobytes; anything much larger is not one.
constexpr qint64 kMaxPaletteFileBytes = 256 * 1024;
// The palette the dialog shows when none was chosen.
inline const QString kDefaultPaletteName = QStringLiteral("HuesAndBrightnesses");

// The colour of one line by the palette-word rules.
TColor PaletteWordColor(const QString& Line);
// The colours of the first Count lines; cells without a line take Missing.
std::vector<TColor> PaletteCells(const QStringList& Lines, int32_t Count = kPaletteCells,
                                 TColor Missing = clWhite);

// The lines of a palette text: a UTF-8 or UTF-16 signature selects that encoding, otherwise
// the bytes are Latin-1; lines end with CR LF, LF or CR.
QStringList DecodePaletteText(const QByteArray& Bytes);
// Reads a palette file's lines; false with Error set when it cannot be read or is too large.
bool ReadPaletteFile(const QString& Path, QStringList& Lines, QString* Error = nullptr);

// The text of a palette: each colour as its six-digit word, lines ending in CR LF.
QByteArray EncodePalette(const std::vector<TColor>& Cells);
// Writes a palette safely (the old file stays when writing fails); false with Error set.
bool WritePaletteFile(const QString& Path, const std::vector<TColor>& Cells,
                      QString* Error = nullptr);

// The palette names (file names without ".pal") of the folders, in the order the file system
// gives them; a name found in an earlier folder hides the same name further on.
QStringList PaletteNames(const QStringList& Folders);
// The file of a listed palette; empty when Name is not one of PaletteNames(Folders), so that
// typed text never becomes a path.
QString PalettePath(const QStringList& Folders, const QString& Name);
// How a palette is shown: a shipped palette by its name in the language in use, any other by
// its file name.
QString PaletteDisplayName(const QString& Name);

// The folders searched for palettes; set by the program at start.
void SetPaletteFolders(const QStringList& Folders);
const QStringList& PaletteFolders();

// The 40 cells the frames give their colour panels: seven hues and grey in five brightnesses.
std::vector<TColor> PanelPalette();
// Palette words of colours (six hex digits each, as the writer writes them).
QStringList PaletteWords(const std::vector<TColor>& Cells);

// The main palette's built-in cells: hues round a white centre cell, growing paler inward.
std::vector<TColor> BuiltInMainPalette();

} // namespace plakora

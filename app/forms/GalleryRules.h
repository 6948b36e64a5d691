// The gallery's rules without its window: what each mode lists and from where, the category
// folders, the tiles of a category with the paths each stands for, what a click chooses, and
// where the tiles and their names go. The window (Gallery.h) holds only widgets and wiring.
#pragma once

#include "app/AppFolders.h"

#include <QRect>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace plakora {

// The modes that remember a category of their own between showings.
enum TGalleryGroup : uint8_t
{
    ggDocuments, // "loadnew", "creator"
    ggNew,       // "nowy", "creatornew"
    ggTextures,  // "textury"
    ggStyles     // "style"
};

struct TGalleryMode
{
    QString Name;
    // The folders whose sub-folders are the categories, in the order they are searched; a
    // category of the same name in several of them shows the files of all.
    QStringList Roots;
    // The files a category lists: ".pkd" (documents) or ".jpg" (pictures).
    QString Extension;
    bool LoadFromFile = false;
    bool DeleteMenu = false;
    // Roots whose files the program ships and that the mode lists besides the user's own:
    // their tiles offer no "Delete file".
    QStringList ShippedRoots;
    // Roots of the program's own templates: their categories and tiles show their names in
    // the user's language (ShippedName).
    QStringList NamedRoots;
    TGalleryGroup Group = ggDocuments;
    // False for a word that is no mode.
    bool Valid = false;
};

// The mode of a mode word: documents and templates ("loadnew", "creator") from the user's
// templates folder and the shipped templates (which are never deleted from there and open as
// new cards, see IsShippedTemplate), blank designs ("creatornew"), the shipped
// templates by their pictures ("nowy"), textures ("textury"), styles ("style": the user's
// own first, then the shipped ones).
TGalleryMode GalleryModeOf(const QString& Mode, const TAppFolders& Folders);

struct TGalleryCategory
{
    QString Name;
    // Its folders, each with a trailing "/".
    QStringList Folders;
    // The name the list shows: a category of the program's own templates in the user's
    // language, any other its folder's name.
    QString Shown = QString();
};

// The categories of a mode in name order: the sub-folders of its roots (none starting with
// "."), and a root itself, under its own name, when files of the mode lie directly in it.
std::vector<TGalleryCategory> GalleryCategories(const TGalleryMode& Mode);

struct TGalleryEntry
{
    QString Caption;  // the name shown under the tile: the base name, a shipped template's
                      // in the user's language
    QString Folder;   // the folder the file lies in, with a trailing "/"
    QString Listed;   // the file that made the entry
    QString Picture;  // the tile's own picture (the listed picture or the document's side
                      // picture), empty when there is none
    QString Document; // the document of that base name
    QString Texture;  // the picture of that base name
    QString Style;    // the style file of that base name
    // It lies in one of the mode's shipped roots.
    bool Shipped = false;
};

// The name of a shipped template or of a category of them in the user's language: the
// constant "tpl" followed by the name, else the name itself.
QString ShippedName(const QString& Name);

// A document of the shipped templates ("new", "newblank" in the program folder): the program
// never writes to it, so it opens as a new card without a name.
bool IsShippedTemplate(const QString& Path, const TAppFolders& Folders);

// The tiles of a category: one per file of the mode's extension (compared without case), in
// name order. The paths of the other kinds are the existing files of that base name (letter
// case aside), else the names as they would be.
std::vector<TGalleryEntry> GalleryEntries(const TGalleryCategory& Category,
                                          const TGalleryMode& Mode);

// What a tile click chooses: every mode the document; "textury" also the picture, "style"
// also the style file.
struct TGallerySelections
{
    QString Selection;
    QString Texture;
    QString Style;
};
void ChooseGalleryEntry(const TGalleryEntry& Entry, const QString& Mode,
                        TGallerySelections& Selections);

// The question before a tile's files are deleted: the language's question about the file,
// then its name (never read as a format).
QString GalleryDeleteQuestion(const QString& Question, const QString& Caption);
// Deletes the document, the picture and the style file of a tile (each that exists).
void DeleteGalleryEntry(const TGalleryEntry& Entry);

// ---- layout ------------------------------------------------------------------------------

enum TTileShape : uint8_t
{
    tsWide,
    tsTall,
    tsSquare
};
// The shape of a picture of that size.
TTileShape TileShapeOf(int32_t Width, int32_t Height);

struct TGalleryLayout
{
    std::vector<QRect> Tiles;
    // Empty at tile size 2 (no names).
    std::vector<QRect> Labels;
    // The height the tiles need, with a margin below the last row.
    int32_t Height = 0;
};

// Lays the tiles out in rows of an area AreaWidth wide at tile size P (1 large, 2 small): a
// wide tile is 136 x 76 / P, a tall one 42 x 76 / P moved right by 47 / P, a square one
// 76 x 76 / P moved right by 30 / P (integer division); the pitch is 138 / P, a new row starts
// when the width less 139 / P is below the next place, 98 pixels lower at size 1 and 78 / P at
// size 2. Names lie 78 pixels below their tile's row, 136 wide, LabelHeight high.
TGalleryLayout LayoutGallery(const std::vector<TTileShape>& Shapes, int32_t AreaWidth, int32_t P,
                             int32_t LabelHeight);

// The moves of the keyboard among the tiles.
enum TGalleryStep : uint8_t
{
    gsPrevious, // Left
    gsNext,     // Right
    gsRowUp,    // Up: the tile of the row above nearest in x
    gsRowDown,  // Down: the tile of the row below nearest in x
    gsFirst,    // Home
    gsLast      // End
};
// The tile a step leads to from tile From (-1 for none yet: any step leads to the first tile);
// a step past the edge stays where it is; -1 when there are no tiles.
int32_t GalleryStep(const std::vector<QRect>& Tiles, int32_t From, TGalleryStep Step);

} // namespace plakora

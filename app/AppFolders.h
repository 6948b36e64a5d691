// The folders the program uses, resolved once at start: the content root with the folders
// the program ships (backgrounds, cliparts, lang, skins, ...), the user's application-data
// folder with its "data" folder, and the user's Documents with "Plakora templates". Paths end
// in "/" where the program appends file names to them.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

namespace plakora {

// Shell folder numbers the program asks for.
namespace SpecialFolders {
inline constexpr int32_t Desktop = 0;
inline constexpr int32_t Personal = 5; // Documents
inline constexpr int32_t MyPictures = 39;
inline constexpr int32_t AppData = 26;
inline constexpr int32_t LocalAppData = 28;
} // namespace SpecialFolders

// The file search attribute of folders.
inline constexpr int32_t faDirectory = 0x10;

struct TAppFolders
{
    QString ExeDir;         // the content root, with a trailing "/"
    QString AppDataDir;     // <application data>/Quillmar/Plakora/
    QString DataDir;        // AppDataDir + "data", no trailing "/"
    QString TemplatesDir;   // <Documents>/Plakora templates/
    QString DocumentsDir;   // <Documents>, no trailing "/"
    QString BackgroundsDir; // ExeDir + "backgrounds"
    QString ClipartsDir;    // ExeDir + "cliparts"

    // The folders from the user's XDG folders and the content root.
    static TAppFolders Resolve();
    // The folders below the given roots (tests give their own).
    static TAppFolders FromRoots(const QString& ContentRoot, const QString& AppDataRoot,
                                 const QString& DocumentsRoot);
    // The content root: $PLAKORA_CONTENT_DIR, else share/plakora next to the installed
    // program (<prefix>/bin/../share/plakora), else the source tree's content folder of a
    // development build, else the program's own folder.
    static QString ContentRoot();
};

// Puts the pictures the program shows for a card without one ("noimage.jpg") and in the
// style previews of image shapes ("face.jpg") into the application-data folder, from the
// content root, where they are missing; a picture the user put there stays.
void SeedApplicationData(const TAppFolders& Folders);

// Makes the folder Path with every missing folder above it, each new one open to its owner
// alone (mode 0700); folders that exist keep their mode. False when it cannot be made.
bool MakePrivateFolder(const QString& Path);
// Closes a file of the user's own (settings, recent files) to everyone else (mode 0600
// for a file the owner reads and writes).
void MakeOwnerOnly(const QString& File);

// The path of a shell folder, without creating it; empty for folder numbers without a
// counterpart here.
QString GetSpecialFolderPath(int32_t Folder);

// Appends to List the name of every folder matching the pattern Path (a folder and a file
// name pattern such as ".../textures/*") whose name does not begin with "."; nothing when
// Attr does not ask for folders. The list is not cleared; names come in name order.
void FindAllFiles(const QString& Path, int32_t Attr, QStringList& List);

} // namespace plakora

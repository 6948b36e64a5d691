// The recent-files list: the names of the documents opened or saved last, kept in an ini
// file (section IniKey, keys "1", "2", ..., "1" the latest) and shown as numbered items of a
// menu from Position on. A click on an item reports its file. Names of files that no longer
// exist leave the list when the menu is rebuilt. Two names stand for the same entry when they
// are the same path or name the same file. A list that cannot be written (a full disk) is
// told once, not at every change, until it can be written again.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

class QAction;
class QMenu;

namespace plakora {

class TIniFile;

enum TSeparatorStyle : uint8_t
{
    sepNone,
    sepTop,
    sepBottom,
    sepBoth
};

class THistoryFiles : public QObject
{
public:
    explicit THistoryFiles(QObject* AOwner = nullptr);
    ~THistoryFiles() override;

    int32_t MaxItems() const { return FMaxItems; }
    // 1..255; other values are kept in that range.
    void SetMaxItems(int32_t Value);
    const QString& IniKey() const { return FIniKey; }
    void SetIniKey(const QString& Value) { FIniKey = Value; }
    // The folder a name without a folder belongs to, with its trailing "/".
    const QString& LocalPath() const { return FLocalPath; }
    void SetLocalPath(const QString& Value) { FLocalPath = Value; }
    bool ShowFullPath() const { return FShowFullPath; }
    void SetShowFullPath(bool Value) { FShowFullPath = Value; }
    const QString& IniFile() const { return FIniFile; }
    void SetIniFile(const QString& Value) { FIniFile = Value; }
    QMenu* ParentMenu() const { return FParentMenu; }
    // Removes the list's items from the previous menu.
    void SetParentMenu(QMenu* Value);
    TSeparatorStyle Separator() const { return FSeparator; }
    void SetSeparator(TSeparatorStyle Value) { FSeparator = Value; }
    int32_t Position() const { return FPosition; }
    // A position beyond the parent menu's items says "Position out of range" and keeps the
    // old one.
    void SetPosition(int32_t Value);
    bool FileMustExist() const { return FFileMustExist; }
    void SetFileMustExist(bool Value) { FFileMustExist = Value; }
    bool Sorted() const { return FSorted; }
    void SetSorted(bool Value) { FSorted = Value; }
    bool ShowNumber() const { return FShowNumber; }
    void SetShowNumber(bool Value) { FShowNumber = Value; }

    // Sender, the menu item and its file.
    std::function<void(THistoryFiles*, QAction*, const QString&)> OnClickHistoryItem;
    std::function<void(THistoryFiles*, QAction*, const QString&)> OnCreateItem;

    // Puts a file at the top of the list in the ini file, then rebuilds the menu.
    void UpdateList(const QString& thefile);
    // Rebuilds the menu items from the ini file.
    void UpdateParentMenu();

    // The names now shown, in menu order.
    const QStringList& Items() const { return FItems; }
    // The menu items the list inserted (file items and separators), in menu order.
    const std::vector<QAction*>& MenuItems() const { return FMenuItems; }

private:
    // Writes the list when it changed; a list that cannot be written is told once.
    void WriteBack(TIniFile& Ini);
    void RemoveMenuItems();
    QString CaptionOf(int32_t Number, const QString& FileName) const;

    int32_t FMaxItems = 5;
    QString FIniKey;
    QString FLocalPath;
    bool FShowFullPath = true;
    QString FIniFile;
    QMenu* FParentMenu = nullptr;
    int32_t FParentCount = 0;
    TSeparatorStyle FSeparator = sepNone;
    int32_t FPosition = 0;
    bool FFileMustExist = true;
    bool FSorted = false;
    bool FShowNumber = true;
    QStringList FItems;
    std::vector<QAction*> FMenuItems;
    int32_t FFileItemCount = 0;
    bool FWriteFailureTold = false; // until a write succeeds again
};

} // namespace plakora

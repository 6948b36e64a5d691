#include "HistoryFiles.h"

#include "AppFolders.h"
#include "DocumentFile.h"

#include "LangConstants.h"
#include "LangMessageDlg.h"

#include "platform/ini/IniFile.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QMenu>

#include <algorithm>
#include <memory>
#include <optional>

namespace plakora {

namespace {

// Same path, or two paths of one file (a link, "..", another spelling of the folder).
bool SameEntry(const QString& A, const QString& B)
{
    return A == B || SameFileIdentity(A, B);
}

// The list's ini file, or nothing when it exists but cannot be read (it is then neither
// shown nor written over).
std::optional<TIniFile> OpenIni(const QString& FileName)
{
    try {
        return TIniFile(FileName);
    } catch (const EIniError&) {
        return std::nullopt;
    }
}

QString Key(int32_t Number)
{
    return QString::number(Number);
}

} // namespace

THistoryFiles::THistoryFiles(QObject* AOwner) : QObject(AOwner) {}

void THistoryFiles::WriteBack(TIniFile& Ini)
{
    if (Ini.FileName().isEmpty() || !Ini.Modified()) return;
    try {
        Ini.UpdateFile();
        MakeOwnerOnly(Ini.FileName());
        FWriteFailureTold = false;
    } catch (const EIniError& e) {
        // The list stays as it was on disk; the menu shows what was read. The user hears of
        // it once, not at every card opened, until the list can be written again.
        if (FWriteFailureTold) return;
        FWriteFailureTold = true;
        LangMessageDlg(FormatLangText(LangConst(QStringLiteral("strRecentNotSaved")),
                                      {QString::fromUtf8(e.what())}),
                       mtWarning, TMsgDlgButtons{mbOK}, MessageLanguage(), 0);
    }
}

THistoryFiles::~THistoryFiles()
{
    // The menu may go first (it owns the items); only items still there are removed.
    if (FParentMenu) RemoveMenuItems();
}

void THistoryFiles::SetMaxItems(int32_t Value)
{
    FMaxItems = std::clamp(Value, 1, 255);
}

void THistoryFiles::SetParentMenu(QMenu* Value)
{
    if (Value == FParentMenu) return;
    RemoveMenuItems();
    FItems.clear();
    FParentMenu = Value;
    FParentCount = Value ? int32_t(Value->actions().size()) : 0;
    if (Value)
        connect(Value, &QObject::destroyed, this, [this, Value] {
            if (FParentMenu != Value) return;
            FMenuItems.clear();
            FParentMenu = nullptr;
        });
}

void THistoryFiles::SetPosition(int32_t Value)
{
    if (Value < 0 || (FParentMenu && Value > FParentCount)) {
        LangMessageDlg(LangConst(QStringLiteral("strHistoryPositionRange")), mtError,
                       TMsgDlgButtons{mbOK}, MessageLanguage(), 0);
        return;
    }
    FPosition = Value;
}

void THistoryFiles::RemoveMenuItems()
{
    for (QAction* a : FMenuItems) {
        if (FParentMenu) FParentMenu->removeAction(a);
        // The item may be the one whose click runs now.
        a->deleteLater();
    }
    FMenuItems.clear();
    FFileItemCount = 0;
}

QString THistoryFiles::CaptionOf(int32_t Number, const QString& FileName) const
{
    const QFileInfo info(FileName);
    QString text = info.fileName();
    if (FShowFullPath) {
        QString folder = info.absolutePath();
        QString local = FLocalPath;
        while (local.size() > 1 && local.endsWith(u'/'))
            local.chop(1);
        if (folder.compare(local, Qt::CaseInsensitive) != 0) text = FileName;
    }
    // An "&" of the name is shown, not taken as the item's accelerator.
    text.replace(u'&', QStringLiteral("&&"));
    if (FShowNumber) text = QStringLiteral("&") + QString::number(Number) + u' ' + text;
    return text;
}

void THistoryFiles::UpdateList(const QString& thefile)
{
    QString name = thefile;
    if (!name.isEmpty() && !name.contains(u'/')) name = FLocalPath + name;
    QStringList list{name};
    if (std::optional<TIniFile> ini = OpenIni(FIniFile)) {
        for (int32_t k = 1; k <= FMaxItems; ++k) {
            const QString value = ini->ReadString(FIniKey, Key(k), QString());
            if (SameEntry(value, name)) continue;
            if (list.size() > FMaxItems) continue;
            if (value.trimmed().isEmpty()) continue;
            list << value;
        }
        if (FSorted)
            std::sort(list.begin(), list.end(), [](const QString& a, const QString& b) {
                return a.compare(b, Qt::CaseInsensitive) < 0;
            });
        while (list.size() < FMaxItems)
            list << QString();
        for (qsizetype i = 0; i < list.size(); ++i)
            ini->WriteString(FIniKey, Key(int32_t(i + 1)), list[i]);
        WriteBack(*ini);
    }
    UpdateParentMenu();
}

void THistoryFiles::UpdateParentMenu()
{
    if (!FParentMenu) {
        LangMessageDlg(LangConst(QStringLiteral("strHistoryNoMenu")), mtError, TMsgDlgButtons{mbOK},
                       MessageLanguage(), 0);
        return;
    }
    RemoveMenuItems();
    FItems.clear();
    std::optional<TIniFile> ini = OpenIni(FIniFile);
    if (!ini) return;
    auto insert = [this](QAction* a) {
        const QList<QAction*> items = FParentMenu->actions();
        const qsizetype at = FPosition + qsizetype(FMenuItems.size());
        FParentMenu->insertAction(at < items.size() ? items[at] : nullptr, a);
        FMenuItems.push_back(a);
    };
    auto separator = [&] {
        auto* s = new QAction(FParentMenu);
        s->setSeparator(true);
        insert(s);
    };
    for (int32_t k = 1; k <= FMaxItems; ++k) {
        QString value = ini->ReadString(FIniKey, Key(k), QString());
        // A file that is gone leaves the list; the later names move up.
        while (!value.isEmpty() && FFileMustExist && !QFileInfo::exists(value)) {
            for (int32_t j = k; j <= FMaxItems; ++j)
                ini->WriteString(FIniKey, Key(j), ini->ReadString(FIniKey, Key(j + 1), QString()));
            ini->WriteString(FIniKey, Key(FMaxItems + 1), QString());
            value = ini->ReadString(FIniKey, Key(k), QString());
        }
        if (value.isEmpty()) continue;
        if (FFileItemCount == 0 && (FSeparator == sepTop || FSeparator == sepBoth)) separator();
        auto* item = new QAction(CaptionOf(k, value), FParentMenu);
        item->setObjectName(QStringLiteral("HistoryItem%1").arg(k));
        // The item carries its own file, so a gap in the keys cannot open another one.
        item->setData(value);
        connect(item, &QAction::triggered, this, [this, item] {
            const QString file = item->data().toString();
            if (!file.isEmpty() && OnClickHistoryItem) OnClickHistoryItem(this, item, file);
        });
        insert(item);
        ++FFileItemCount;
        FItems << value;
        if (OnCreateItem) OnCreateItem(this, item, value);
    }
    if (FFileItemCount > 0 && (FSeparator == sepBottom || FSeparator == sepBoth)) separator();
    WriteBack(*ini);
}

} // namespace plakora

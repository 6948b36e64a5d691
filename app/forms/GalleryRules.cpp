/*
 * Turns a mode word into folder roots, lists the categories and tiles found under them, and works
 * out tile places and keyboard steps. Data runs one way: GalleryModeOf builds a TGalleryMode,
 * GalleryCategories scans its roots, GalleryEntries expands one category into entries, and
 * ChooseGalleryEntry or DeleteGalleryEntry acts on the paths in an entry. TileShapeOf feeds
 * LayoutGallery, whose tile rectangles are what GalleryStep walks. No state is kept between calls,
 * so each scan reads the folders anew.
 */
#include "GalleryRules.h"

#include "app/LangConstants.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cstdlib>

namespace plakora {

namespace {

// An empty path stays empty instead of becoming "/", the root of the file system; callers test for
// that emptiness to recognise a folder that is not set.
QString WithSlash(const QString& Path)
{
    if (Path.isEmpty() || Path.endsWith(u'/')) return Path;
    return Path + u'/';
}

// Names that differ only in case are ordered by an exact comparison, so "Rose" comes before "rose"
// and the order does not depend on how the folder was read.
bool NameLess(const QString& A, const QString& B)
{
    const int c = A.compare(B, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : A < B;
}

// The files of a folder (not the folders), looked up by their lower-case names.
class TFolderNames
{
public:
    explicit TFolderNames(const QString& Folder)
    {
        const QStringList names = QDir(Folder).entryList(QDir::Files | QDir::Hidden);
        // Where two names differ only in case, the one listed last stays in the hash; the exact
        // spelling is still found because Find asks FNames first.
        for (const QString& n : names)
            FByLower.insert(n.toLower(), n);
        FNames = names;
    }
    const QStringList& Names() const { return FNames; }
    // The file of that name, letter case aside (the exact one first); the name itself when
    // there is none.
    QString Find(const QString& Name) const
    {
        if (FNames.contains(Name)) return Name;
        return FByLower.value(Name.toLower(), Name);
    }
    bool Has(const QString& Name) const
    {
        return FNames.contains(Name) || FByLower.contains(Name.toLower());
    }

private:
    QStringList FNames;
    QHash<QString, QString> FByLower;
};

// Uses the same file filter and the same caseless extension test as GalleryEntries, so a root
// becomes a category only when it has files of the mode to show.
bool HasFilesOf(const QString& Folder, const QString& Extension)
{
    const QStringList names = QDir(Folder).entryList(QDir::Files | QDir::Hidden);
    return std::any_of(names.begin(), names.end(), [&](const QString& n) {
        return n.endsWith(Extension, Qt::CaseInsensitive);
    });
}

// Path lies in Folder or below it (both made absolute and clean; links resolved where they
// exist).
bool IsInFolder(const QString& Path, const QString& Folder)
{
    if (Path.isEmpty() || Folder.isEmpty()) return false;
    // A path that exists is compared by its link-free form, so a folder reached through a link
    // matches its real place; a path that does not exist yet falls back to its absolute form.
    const auto clean = [](const QString& P) {
        const QFileInfo info(P);
        const QString real = info.exists() ? info.canonicalFilePath() : QString();
        return QDir::cleanPath(real.isEmpty() ? info.absoluteFilePath() : real);
    };
    const QString folder = clean(Folder);
    const QString path = clean(Path);
    // The added slash keeps sibling folders apart: without it "/app/newblank" would count as lying
    // in "/app/new".
    return path == folder || path.startsWith(folder + u'/');
}

// A folder of the program's own templates, whose names are shown translated.
bool IsNamedFolder(const QString& Folder, const TGalleryMode& Mode)
{
    return std::any_of(Mode.NamedRoots.begin(), Mode.NamedRoots.end(),
                       [&](const QString& Root) { return IsInFolder(Folder, Root); });
}

} // namespace

// An empty answer from LangConst counts as no translation. The name "Roses" is looked up as
// "tplRoses" and shown as "Roses" when that gives nothing.
QString ShippedName(const QString& Name)
{
    const QString shown = LangConst(QStringLiteral("tpl") + Name);
    return shown.isEmpty() ? Name : shown;
}

bool IsShippedTemplate(const QString& Path, const TAppFolders& Folders)
{
    const QString exe = WithSlash(Folders.ExeDir);
    // Without a program folder the tests below would run against a relative "new" in the working
    // directory.
    if (exe.isEmpty()) return false;
    // The user's templates folder is the user's even where it lies inside the program's.
    if (!Folders.TemplatesDir.isEmpty() && IsInFolder(Path, Folders.TemplatesDir)) return false;
    return IsInFolder(Path, exe + QStringLiteral("new")) ||
           IsInFolder(Path, exe + QStringLiteral("newblank"));
}

TGalleryMode GalleryModeOf(const QString& Mode, const TAppFolders& Folders)
{
    TGalleryMode m;
    m.Name = Mode;
    const QString exe = WithSlash(Folders.ExeDir);
    // Answers an empty string for an unset base folder, so that no relative path gets into the
    // roots; the empty entries are taken out further down.
    const auto in = [](const QString& Root, const char* Sub) {
        return Root.isEmpty() ? QString() : Root + QLatin1String(Sub);
    };
    if (Mode == QLatin1String("loadnew") || Mode == QLatin1String("creator")) {
        m.Roots = {WithSlash(Folders.TemplatesDir), in(exe, "new")};
        m.ShippedRoots = {in(exe, "new")};
        m.NamedRoots = {in(exe, "new")};
        m.Extension = QStringLiteral(".pkd");
        m.LoadFromFile = true;
        m.DeleteMenu = true;
        m.Group = ggDocuments;
    } else if (Mode == QLatin1String("creatornew")) {
        m.Roots = {in(exe, "newblank")};
        m.NamedRoots = {in(exe, "newblank")};
        m.Extension = QStringLiteral(".pkd");
        m.LoadFromFile = true;
        m.DeleteMenu = true;
        m.Group = ggNew;
    } else if (Mode == QLatin1String("nowy")) {
        m.Roots = {in(exe, "new")};
        m.NamedRoots = {in(exe, "new")};
        m.Extension = QStringLiteral(".jpg");
        m.DeleteMenu = true;
        m.Group = ggNew;
    } else if (Mode == QLatin1String("textury")) {
        m.Roots = {in(exe, "textures")};
        m.Extension = QStringLiteral(".jpg");
        m.Group = ggTextures;
    } else if (Mode == QLatin1String("style")) {
        m.Roots = {in(WithSlash(Folders.AppDataDir), "styles"), in(exe, "styles")};
        m.Extension = QStringLiteral(".jpg");
        m.DeleteMenu = true;
        m.Group = ggStyles;
    } else {
        // An unknown word leaves with Valid false and no roots, so GalleryCategories finds nothing
        // for it.
        return m;
    }
    m.Roots.removeAll(QString());
    // This drops only roots spelled alike. The templates folder ends in a slash and the program's
    // folders do not, so the same folder in both forms passes here and is merged in
    // GalleryCategories.
    m.Roots.removeDuplicates();
    m.ShippedRoots.removeAll(QString());
    m.NamedRoots.removeAll(QString());
    // A user's folder that is the shipped one stays the user's.
    if (!Folders.TemplatesDir.isEmpty()) {
        // The shipped roots are stored without a trailing slash, so it is cut off here to make the
        // strings match.
        m.ShippedRoots.removeAll(WithSlash(Folders.TemplatesDir).chopped(1));
        m.NamedRoots.removeAll(WithSlash(Folders.TemplatesDir).chopped(1));
    }
    m.Valid = true;
    return m;
}

std::vector<TGalleryCategory> GalleryCategories(const TGalleryMode& Mode)
{
    std::vector<TGalleryCategory> out;
    const auto add = [&](const QString& Name, const QString& Folder) {
        // Every folder gets one clean spelling with a trailing slash, which lets the check below
        // recognise a folder reached through two roots; GalleryEntries also relies on the slash
        // when it joins file names.
        const QString folder = WithSlash(QDir::cleanPath(Folder));
        for (TGalleryCategory& c : out)
            if (c.Name == Name) {
                if (!c.Folders.contains(folder)) c.Folders << folder;
                return;
            }
        out.push_back({Name, {folder}, Name});
    };
    for (const QString& root : Mode.Roots) {
        const QDir dir(root);
        if (!dir.exists()) continue;
        // Files saved straight into a root have a category too.
        if (HasFilesOf(root, Mode.Extension)) add(dir.dirName(), root);
        for (const QString& sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (!sub.startsWith(u'.')) add(sub, dir.filePath(sub));
    }
    // The order follows the folder names and is settled before Shown is translated, so it is the
    // same in every language.
    std::stable_sort(out.begin(), out.end(),
                     [](const TGalleryCategory& a, const TGalleryCategory& b) {
                         return NameLess(a.Name, b.Name);
                     });
    // One named folder is enough: a user's folder merged with a shipped one of the same name is
    // shown under the translated name too.
    for (TGalleryCategory& c : out)
        if (std::any_of(c.Folders.begin(), c.Folders.end(),
                        [&](const QString& F) { return IsNamedFolder(F, Mode); }))
            c.Shown = ShippedName(c.Name);
    return out;
}

std::vector<TGalleryEntry> GalleryEntries(const TGalleryCategory& Category,
                                          const TGalleryMode& Mode)
{
    std::vector<TGalleryEntry> out;
    for (const QString& folder : Category.Folders) {
        // Decided for each folder, not for the category, because a merged category can hold the
        // user's files beside shipped ones.
        const bool shipped =
            std::any_of(Mode.ShippedRoots.begin(), Mode.ShippedRoots.end(),
                        [&](const QString& Root) { return IsInFolder(folder, Root); });
        const bool named = IsNamedFolder(folder, Mode);
        const TFolderNames names(folder);
        for (const QString& file : names.Names()) {
            if (!file.endsWith(Mode.Extension, Qt::CaseInsensitive)) continue;
            if (!QFileInfo(folder + file).isFile()) continue;
            TGalleryEntry e;
            // Cuts by length, so "Rose.JPG" also gives "Rose", from which the three sibling paths
            // are built.
            e.Caption = file.chopped(Mode.Extension.size());
            e.Folder = folder;
            e.Listed = folder + file;
            e.Document = folder + names.Find(e.Caption + QStringLiteral(".pkd"));
            e.Texture = folder + names.Find(e.Caption + QStringLiteral(".jpg"));
            e.Style = folder + names.Find(e.Caption + QStringLiteral(".pks"));
            e.Shipped = shipped;
            if (Mode.Extension == QLatin1String(".jpg"))
                e.Picture = e.Listed;
            else if (names.Has(e.Caption + QStringLiteral(".jpg")))
                e.Picture = e.Texture;
            // The files are found by the base name; the tile shows it translated.
            if (named) e.Caption = ShippedName(e.Caption);
            out.push_back(std::move(e));
        }
    }
    // Captions are already translated here, so tiles sort by what the user reads; equal captions
    // from different folders keep the order of the category's folders.
    std::stable_sort(out.begin(), out.end(), [](const TGalleryEntry& a, const TGalleryEntry& b) {
        return NameLess(a.Caption, b.Caption);
    });
    return out;
}

// Texture and Style are left untouched in the other modes, so an earlier value survives unless the
// caller empties it first.
void ChooseGalleryEntry(const TGalleryEntry& Entry, const QString& Mode,
                        TGallerySelections& Selections)
{
    Selections.Selection = Entry.Document;
    if (Mode == QLatin1String("textury")) Selections.Texture = Entry.Texture;
    if (Mode == QLatin1String("style")) Selections.Style = Entry.Style;
}

QString GalleryDeleteQuestion(const QString& Question, const QString& Caption)
{
    return Question + QStringLiteral(" -> ") + Caption + u' ';
}

void DeleteGalleryEntry(const TGalleryEntry& Entry)
{
    // Paths in an entry may name files that do not exist, hence the test. The link check is there
    // because isFile follows links and answers false for a broken one.
    for (const QString& f : {Entry.Document, Entry.Texture, Entry.Style})
        if (QFileInfo(f).isFile() || QFileInfo(f).isSymLink()) QFile::remove(f);
}

TTileShape TileShapeOf(int32_t Width, int32_t Height)
{
    if (Width > Height) return tsWide;
    if (Height > Width) return tsTall;
    return tsSquare;
}

TGalleryLayout LayoutGallery(const std::vector<TTileShape>& Shapes, int32_t AreaWidth, int32_t P,
                             int32_t LabelHeight)
{
    // Keeps the divisor from being 0: a P of 0 is laid out as 1, and a P of 5 as 2.
    P = std::clamp(P, 1, 2);
    TGalleryLayout out;
    out.Tiles.reserve(Shapes.size());
    int32_t x = 5, y = 5, lx = 5, ly = 5;
    int32_t bottom = 0;
    for (TTileShape s : Shapes) {
        QRect r;
        switch (s) {
        case tsWide:
            r = QRect(x, y, 136 / P, 76 / P);
            break;
        case tsTall:
            // The offset centres the narrow picture in the 136 pixel slot of a wide one: 47 + 42 +
            // 47. The square one below does the same with 30 + 76 + 30.
            r = QRect(x + 47 / P, y, 42 / P, 76 / P);
            break;
        case tsSquare:
            r = QRect(x + 30 / P, y, 76 / P, 76 / P);
            break;
        }
        out.Tiles.push_back(r);
        // QRect::bottom() is the last pixel inside the rectangle, so one is added to get the edge.
        bottom = std::max(bottom, r.bottom() + 1);
        if (P == 1) {
            const QRect label(lx, ly + 78, 136, LabelHeight);
            out.Labels.push_back(label);
            bottom = std::max(bottom, label.bottom() + 1);
        }
        x += 138 / P;
        // The wrap is tested after placing, so even a very narrow area gets one tile per row. At
        // width 300 and size 1 the limit is 161: tiles start at 5 and 143, and 281 wraps. At size
        // 2 the limit is 231, giving 5, 74, 143 and 212.
        if (AreaWidth - 139 / P < x) {
            x = 5;
            y += P == 1 ? 98 : 78 / P;
        }
        lx += 138;
        if (AreaWidth - 139 < lx) {
            lx = 5;
            ly += 98;
        }
    }
    out.Height = bottom + 5;
    return out;
}

int32_t GalleryStep(const std::vector<QRect>& Tiles, int32_t From, TGalleryStep Step)
{
    const int32_t count = int32_t(Tiles.size());
    if (count == 0) return -1;
    // Covers both "none yet" and an index left over from a longer list.
    if (From < 0 || From >= count) return 0;
    switch (Step) {
    case gsPrevious: return std::max(From - 1, 0);
    case gsNext: return std::min(From + 1, count - 1);
    case gsFirst: return 0;
    case gsLast: return count - 1;
    case gsRowUp:
    case gsRowDown: break;
    }
    // The tiles of a row share their top; the nearest row in the step's direction, and in it
    // the tile whose middle is nearest to the middle of the tile we come from.
    const QRect from = Tiles[size_t(From)];
    const bool up = Step == gsRowUp;
    int32_t rowTop = -1;
    bool found = false;
    // This pass finds only the top of the target row, since tiles come in every row order. Going
    // up it keeps the largest smaller top, going down the smallest larger one.
    for (const QRect& r : Tiles) {
        const bool beyond = up ? r.top() < from.top() : r.top() > from.top();
        if (beyond && (!found || (up ? r.top() > rowTop : r.top() < rowTop))) {
            rowTop = r.top();
            found = true;
        }
    }
    if (!found) return From;
    int32_t best = From;
    int32_t bestDistance = 0;
    for (int32_t i = 0; i < count; ++i) {
        const QRect& r = Tiles[size_t(i)];
        if (r.top() != rowTop) continue;
        const int32_t distance = std::abs(r.center().x() - from.center().x());
        // From is never in the target row, so best == From means no candidate has been taken yet.
        // The strict comparison gives a tie to the lower index. From a middle at 210, candidates
        // at 72 and 210 have distances 138 and 0, and the second wins.
        if (best == From || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace plakora

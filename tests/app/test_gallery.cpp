// The gallery: what each mode lists and from where, the tiles a category gives (letter case,
// side pictures, merged folders), the tile pictures' fallbacks, the layout maths at both tile
// sizes, and the window itself: a listing, a click, "Load from file...", deleting a tile's
// files after a question whose text is never a format, re-flowing without reading a file, and
// what the second showing keeps.
#include "FormsTestSupport.h"

#include "app/FrameClasses.h"
#include "app/HistoryFiles.h"
#include "app/LangConstants.h"
#include "app/MainGlobals.h"
#include "app/ProgramEntry.h"
#include "app/forms/GalleryRules.h"
#include "app/forms/TilePictures.h"
#include "app/frmMain.h"
#include "engine/effects/dtpBlurEffects.h"
#include "engine/effects/dtpShadowEffect.h"
#include "panels/effects/frEffect.h"
#include "platform/lang/LangFile.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QToolButton>
#include <QtTest/QTest>

using namespace plakora;
using namespace plakora::formstest;

namespace {

struct Gallery : TFormsFixture
{
    QString Templates(const QString& Rest) const { return folders.TemplatesDir + Rest; }
    QString Exe(const QString& Rest) const { return folders.ExeDir + Rest; }

    // Templates/Cards: a document with a side picture, one with its thumbnail, one without,
    // a damaged one with an upper-case extension, and files that are no tiles.
    void MakeCards()
    {
        WriteCard(Templates("Cards/Alpha.pkd"), 90, 50, 0x0000FF);
        WriteBytes(Templates("Cards/Alpha.jpg"), Picture(40, 80, 0xFF00FF00)); // tall, green
        WriteCard(Templates("Cards/beta.pkd"), 90, 50, 0xFF0000);              // blue thumb
        WriteCardWithoutThumb(Templates("Cards/Gamma.pkd"));
        WriteBytes(Templates("Cards/Delta.PKD"), "no container at all");
        WriteBytes(Templates("Cards/notes.txt"), "text");
        WriteBytes(Templates("Cards/Loose.jpg"), Picture(10, 10, 0xFF000000));
        WriteBytes(folders.AppDataDir + "noimage.jpg", Picture(50, 50, 0xFFFF0000)); // red
    }
};

QStringList Captions(const std::vector<TGalleryEntry>& Entries)
{
    QStringList out;
    for (const TGalleryEntry& e : Entries)
        out << e.Caption;
    return out;
}

// The dominant channel of a picture's middle pixel: 'r', 'g', 'b' or '?'.
char Hue(const QImage& Picture)
{
    if (Picture.isNull()) return '?';
    const QRgb c = Picture.pixel(Picture.width() / 2, Picture.height() / 2);
    if (qRed(c) > 200 && qGreen(c) < 80 && qBlue(c) < 80) return 'r';
    if (qGreen(c) > 200 && qRed(c) < 80 && qBlue(c) < 80) return 'g';
    if (qBlue(c) > 200 && qRed(c) < 80 && qGreen(c) < 80) return 'b';
    return '?';
}

} // namespace

TEST_F(Gallery, TheModeTable)
{
    struct Row
    {
        const char* Mode;
        QStringList Roots;
        const char* Extension;
        bool LoadFromFile, DeleteMenu;
        TGalleryGroup Group;
    };
    const QString exe = folders.ExeDir, data = folders.AppDataDir, tpl = folders.TemplatesDir;
    const Row rows[] = {
        {"loadnew", {tpl, exe + "new"}, ".pkd", true, true, ggDocuments},
        {"creator", {tpl, exe + "new"}, ".pkd", true, true, ggDocuments},
        {"creatornew", {exe + "newblank"}, ".pkd", true, true, ggNew},
        {"nowy", {exe + "new"}, ".jpg", false, true, ggNew},
        {"textury", {exe + "textures"}, ".jpg", false, false, ggTextures},
        {"style", {data + "styles", exe + "styles"}, ".jpg", false, true, ggStyles},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Mode);
        const TGalleryMode m = GalleryModeOf(r.Mode, folders);
        EXPECT_TRUE(m.Valid);
        EXPECT_EQ(m.Roots, r.Roots);
        EXPECT_EQ(m.Extension, r.Extension);
        EXPECT_EQ(m.LoadFromFile, r.LoadFromFile);
        EXPECT_EQ(m.DeleteMenu, r.DeleteMenu);
        EXPECT_EQ(m.Group, r.Group);
    }
    EXPECT_FALSE(GalleryModeOf("", folders).Valid);
    EXPECT_FALSE(GalleryModeOf("Style", folders).Valid);
}

TEST_F(Gallery, CategoriesAndTilesWithTheirPaths)
{
    MakeCards();
    // The shipped templates share a category name with the user's.
    WriteCard(Exe("new/Cards/Zeta.pkd"), 90, 50, 0x00FF00);
    WriteBytes(Exe("new/Cards/Zeta.jpg"), Picture(27, 15, 0xFF0000FF));
    WriteCard(Exe("new/Shipped/One.pkd"), 90, 50, 0x00FF00);
    WriteBytes(Exe("new/Shipped/One.JPG"), Picture(27, 15, 0xFF0000FF));
    QDir().mkpath(Exe("new/.hidden"));
    WriteCard(Templates("Saved at the top.pkd"), 90, 50, 0x00FF00);

    const TGalleryMode open = GalleryModeOf("loadnew", folders);
    const std::vector<TGalleryCategory> cats = GalleryCategories(open);
    QStringList names;
    for (const auto& c : cats)
        names << c.Name;
    EXPECT_EQ(names, (QStringList{"Cards", "Plakora templates", "Shipped"}));
    ASSERT_EQ(cats[0].Folders.size(), 2);

    // Only documents are tiles, in name order over both folders; a side picture is the tile's.
    const std::vector<TGalleryEntry> tiles = GalleryEntries(cats[0], open);
    EXPECT_EQ(Captions(tiles), (QStringList{"Alpha", "beta", "Delta", "Gamma", "Zeta"}));
    EXPECT_EQ(tiles[0].Picture, Templates("Cards/Alpha.jpg"));
    EXPECT_EQ(tiles[0].Document, Templates("Cards/Alpha.pkd"));
    EXPECT_TRUE(tiles[1].Picture.isEmpty());
    EXPECT_EQ(tiles[2].Document, Templates("Cards/Delta.PKD"));
    EXPECT_EQ(tiles[4].Document, Exe("new/Cards/Zeta.pkd"));

    // By their pictures: a click returns the document of the same base name, letter case aside.
    const TGalleryMode fresh = GalleryModeOf("nowy", folders);
    const std::vector<TGalleryCategory> shipped = GalleryCategories(fresh);
    ASSERT_EQ(shipped.size(), 2u);
    const std::vector<TGalleryEntry> pictures = GalleryEntries(shipped[1], fresh);
    ASSERT_EQ(Captions(pictures), QStringList{"One"});
    EXPECT_EQ(pictures[0].Picture, Exe("new/Shipped/One.JPG"));
    TGallerySelections chosen;
    ChooseGalleryEntry(pictures[0], "nowy", chosen);
    EXPECT_EQ(chosen.Selection, Exe("new/Shipped/One.pkd"));
    EXPECT_TRUE(chosen.Texture.isEmpty());

    // Textures set both; styles name their style file.
    WriteBytes(Exe("textures/Wood/Oak.jpg"), Picture(8, 8, 0xFF804020));
    const TGalleryMode textures = GalleryModeOf("textury", folders);
    const auto oak = GalleryEntries(GalleryCategories(textures)[0], textures);
    ASSERT_EQ(oak.size(), 1u);
    chosen = {};
    ChooseGalleryEntry(oak[0], "textury", chosen);
    EXPECT_EQ(chosen.Texture, Exe("textures/Wood/Oak.jpg"));
    EXPECT_EQ(chosen.Selection, Exe("textures/Wood/Oak.pkd"));
    WriteBytes(folders.AppDataDir + "styles/Mine/Glow.jpg", Picture(8, 8, 0xFF804020));
    const TGalleryMode styles = GalleryModeOf("style", folders);
    const auto glow = GalleryEntries(GalleryCategories(styles)[0], styles);
    ASSERT_EQ(glow.size(), 1u);
    chosen = {};
    ChooseGalleryEntry(glow[0], "style", chosen);
    EXPECT_EQ(chosen.Style, folders.AppDataDir + "styles/Mine/Glow.pks");
    // A category without files of the mode is empty.
    QDir().mkpath(Templates("Empty"));
    EXPECT_TRUE(GalleryEntries({"Empty", {Templates("Empty/")}}, open).empty());
}

TEST_F(Gallery, TilePicturesFallBackToTheThumbAndThenToNoImage)
{
    MakeCards();
    WriteBytes(Templates("Cards/photo.jpg"), Picture(2000, 1000, 0xFF00FF00));
    const QString none = folders.AppDataDir + "noimage.jpg";
    const QSize box(136, 76);
    struct Case
    {
        const char* Name;
        TTileSource Source;
        char Hue;
        QSize Size;
    };
    const Case cases[] = {
        {"side picture",
         {Templates("Cards/Alpha.jpg"), Templates("Cards/Alpha.pkd")},
         'g',
         {40, 80}},
        {"a large photo, scaled while decoded",
         {Templates("Cards/photo.jpg"), QString()},
         'g',
         {136, 68}},
        {"thumb entry", {QString(), Templates("Cards/beta.pkd")}, 'b', {135, 75}},
        {"no thumb entry", {QString(), Templates("Cards/Gamma.pkd")}, 'r', {50, 50}},
        {"no container", {QString(), Templates("Cards/Delta.PKD")}, 'r', {50, 50}},
        {"a picture that is none",
         {Templates("Cards/notes.txt"), Templates("Cards/beta.pkd")},
         'b',
         {135, 75}},
        {"nothing there", {Templates("gone.jpg"), Templates("gone.pkd")}, 'r', {50, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QImage p = LoadTilePicture(c.Source, none, box);
        EXPECT_EQ(Hue(p), c.Hue);
        EXPECT_EQ(p.size(), c.Size);
    }
    EXPECT_TRUE(
        LoadTilePicture({QString(), Templates("Cards/Gamma.pkd")}, QString(), box).isNull());

    // The same through the loader's workers; a second start comes from its cache.
    TTilePictures loader;
    std::vector<TTileSource> sources;
    for (const Case& c : cases)
        sources.push_back(c.Source);
    std::vector<char> hues(sources.size(), '-');
    loader.OnPicture = [&](int32_t i, const QImage& p) { hues[size_t(i)] = Hue(p); };
    loader.Start(sources, none, box);
    ASSERT_TRUE(loader.WaitForAll(20000));
    for (size_t i = 0; i < sources.size(); ++i)
        EXPECT_EQ(hues[i], cases[i].Hue) << cases[i].Name;
    const int32_t cached = loader.CachedCount();
    EXPECT_EQ(cached, 6); // one for each source whose file exists
    hues.assign(sources.size(), '-');
    bool finished = false;
    loader.OnFinished = [&] { finished = true; };
    loader.Start({sources[0], sources[2]}, none, box);
    EXPECT_TRUE(finished); // at once, from the cache
    EXPECT_EQ(hues[0], 'g');
    EXPECT_EQ(hues[1], 'b');
}

TEST(GalleryLayout, SizesOffsetsAndRowsAtBothTileSizes)
{
    const std::vector<TTileShape> three = {tsWide, tsTall, tsSquare};
    struct Case
    {
        const char* Name;
        std::vector<TTileShape> Shapes;
        int32_t Width, P;
        std::vector<QRect> Tiles;
        std::vector<QRect> Labels;
    };
    const Case cases[] = {
        {"large, one row",
         three,
         600,
         1,
         {{5, 5, 136, 76}, {143 + 47, 5, 42, 76}, {281 + 30, 5, 76, 76}},
         {{5, 83, 136, 16}, {143, 83, 136, 16}, {281, 83, 136, 16}}},
        {"large, two to a row",
         three,
         300,
         1,
         {{5, 5, 136, 76}, {190, 5, 42, 76}, {35, 103, 76, 76}},
         {{5, 83, 136, 16}, {143, 83, 136, 16}, {5, 181, 136, 16}}},
        {"small: halved sizes, no names",
         three,
         600,
         2,
         {{5, 5, 68, 38}, {74 + 23, 5, 21, 38}, {143 + 15, 5, 38, 38}},
         {}},
        {"small rows 39 apart",
         {tsWide, tsWide, tsWide, tsWide},
         200,
         2,
         {{5, 5, 68, 38}, {74, 5, 68, 38}, {5, 44, 68, 38}, {74, 44, 68, 38}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const TGalleryLayout l = LayoutGallery(c.Shapes, c.Width, c.P, 16);
        EXPECT_EQ(l.Tiles, c.Tiles);
        EXPECT_EQ(l.Labels, c.Labels);
        EXPECT_GT(l.Height, c.Tiles.back().bottom());
    }
    EXPECT_EQ(TileShapeOf(270, 150), tsWide);
    EXPECT_EQ(TileShapeOf(150, 270), tsTall);
    EXPECT_EQ(TileShapeOf(150, 150), tsSquare);
}

TEST(GalleryLayout, KeyboardStepsAmongTheTiles)
{
    // Two rows of three wide tiles and a last row of one tall tile (moved right), as laid out
    // for a 450 px area.
    const std::vector<TTileShape> shapes = {tsWide, tsWide, tsWide, tsWide, tsWide, tsWide, tsTall};
    const std::vector<QRect> tiles = LayoutGallery(shapes, 450, 1, 16).Tiles;
    ASSERT_EQ(tiles.size(), 7u);
    ASSERT_EQ(tiles[3].top(), tiles[4].top());
    ASSERT_GT(tiles[3].top(), tiles[0].top());
    struct Case
    {
        int32_t From;
        TGalleryStep Step;
        int32_t To;
    };
    const Case cases[] = {
        {-1, gsNext, 0},    {-1, gsLast, 0},    {0, gsPrevious, 0}, {0, gsNext, 1},
        {2, gsNext, 3},     {6, gsNext, 6},     {4, gsFirst, 0},    {1, gsLast, 6},
        {1, gsRowDown, 4},  {4, gsRowUp, 1},    {0, gsRowUp, 0},    {5, gsRowDown, 6},
        {3, gsRowDown, 6},  {6, gsRowDown, 6},  {6, gsRowUp, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.From << " step " << int(c.Step));
        EXPECT_EQ(GalleryStep(tiles, c.From, c.Step), c.To);
    }
    EXPECT_EQ(GalleryStep({}, 0, gsNext), -1);
}

TEST_F(Gallery, TilesAreChosenByTheKeyboard)
{
    MakeCards();
    TMainGlobals globals;
    TForm11 gallery(folders, globals);
    globals.GalleryMode = "loadnew";
    onGallery = [&](TForm11& G) {
        ASSERT_TRUE(G.Pictures()->WaitForAll(20000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return G.TilesShown(); }, 5000));
        ASSERT_EQ(G.Tiles->TileCount(), 4);
        // One Tab from the category list reaches the tiles.
        G.lsf->setFocus();
        QTest::keyClick(G.lsf, Qt::Key_Tab);
        EXPECT_EQ(G.focusWidget(), G.Tiles);
        G.Tiles->setFocus();
        EXPECT_EQ(G.Tiles->CurrentTile(), 0);
        QTest::keyClick(G.Tiles, Qt::Key_Right);
        QTest::keyClick(G.Tiles, Qt::Key_Right);
        QTest::keyClick(G.Tiles, Qt::Key_Left);
        EXPECT_EQ(G.Tiles->CurrentTile(), 1);
        QTest::keyClick(G.Tiles, Qt::Key_End);
        EXPECT_EQ(G.Tiles->CurrentTile(), 3);
        QTest::keyClick(G.Tiles, Qt::Key_Home);
        QTest::keyClick(G.Tiles, Qt::Key_Right);
        QTest::keyClick(G.Tiles, Qt::Key_Return);
    };
    gallery.Execute();
    EXPECT_EQ(globals.GallerySelection, Templates("Cards/beta.pkd"));

    // A small window: moving down to the last row scrolls it into view.
    for (int i = 0; i < 24; ++i)
        WriteCard(Templates(QStringLiteral("Cards/More%1.pkd").arg(i, 2, 10, QLatin1Char('0'))), 90,
                  50, 0x808080);
    onGallery = [&](TForm11& G) {
        ASSERT_TRUE(G.Pictures()->WaitForAll(20000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return G.TilesShown(); }, 5000));
        G.Tiles->setFocus();
        EXPECT_EQ(G.ScrollBox1->verticalScrollBar()->value(), 0);
        QTest::keyClick(G.Tiles, Qt::Key_End);
        const int32_t last = G.Tiles->TileCount() - 1;
        EXPECT_EQ(G.Tiles->CurrentTile(), last);
        const QRect shown(QPoint(0, G.ScrollBox1->verticalScrollBar()->value()),
                          G.ScrollBox1->viewport()->size());
        EXPECT_TRUE(shown.contains(G.Tiles->TileRect(last))) << shown.y();
        EXPECT_GT(shown.y(), 0);
    };
    gallery.Execute();
}

TEST_F(Gallery, TheWindowListsChoosesDeletesAndRemembers)
{
    MakeCards();
    WriteCard(Templates("Other/Odd %s %d.pkd"), 90, 50, 0x00FF00);
    TMainGlobals globals;
    TForm11 gallery(folders, globals);
    globals.GalleryMode = "loadnew";

    // The first showing: the first category, its tiles, the pictures, then a click.
    onGallery = [&](TForm11& G) {
        EXPECT_TRUE(G.lsb1->isVisible());
        ASSERT_EQ(G.lsf->count(), 2);
        EXPECT_EQ(G.lsf->currentRow(), 0);
        ASSERT_EQ(G.Tiles->TileCount(), 4);
        ASSERT_TRUE(G.Pictures()->WaitForAll(20000));
        // The tiles show together once their pictures are there.
        EXPECT_TRUE(QTest::qWaitFor([&] { return G.TilesShown(); }, 5000));
        EXPECT_EQ(G.Tiles->TileRect(0).size(), QSize(42, 76)); // Alpha's tall picture
        EXPECT_EQ(G.Tiles->TileRect(1).size(), QSize(136, 76));
        EXPECT_EQ(Hue(G.Tiles->Picture(3)), 'r'); // Gamma: no image
        G.clicker(1);
    };
    gallery.Execute();
    EXPECT_EQ(globals.GallerySelection, Templates("Cards/beta.pkd"));
    EXPECT_EQ(galleryShows, 1);

    // Resizing re-flows the tiles without reading a file; small tiles halve everything.
    onGallery = [&](TForm11& G) {
        ASSERT_TRUE(G.Pictures()->WaitForAll(20000));
        for (const char* f : {"Alpha.jpg", "Alpha.pkd", "beta.pkd"})
            QFile::remove(Templates(QStringLiteral("Cards/") + f));
        G.resize(760, 600);
        G.FormResize();
        EXPECT_TRUE(G.Tiles->HasPicture(0));
        EXPECT_EQ(G.Tiles->TileRect(0).size(), QSize(42, 76));
        G.str1->setValue(2);
        EXPECT_EQ(G.Tiles->TileRect(1).size(), QSize(68, 38));
        EXPECT_TRUE(G.Tiles->LabelRect(1).isNull());
        EXPECT_TRUE(G.Tiles->HasPicture(1));
        G.lsf->setCurrentRow(1);
    };
    gallery.Execute();

    // The next showing keeps the tile size, the window's size and the group's category; a
    // mode of another group has its own.
    onGallery = [&](TForm11& G) {
        EXPECT_EQ(G.str1->value(), 2);
        EXPECT_EQ(G.width(), 760);
        EXPECT_EQ(G.lsf->currentRow(), 1);
        ASSERT_EQ(G.Tiles->TileCount(), 1);
        // The question names the file as it is: its "%s" and "%d" stay.
        answers = {ModalResults::mrNo, ModalResults::mrYes};
        G.Deletefile1Click(0);
        EXPECT_TRUE(QFile::exists(Templates("Other/Odd %s %d.pkd")));
        G.Deletefile1Click(0);
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_TRUE(messages[1].Msg.endsWith(" -> Odd %s %d ")) << messages[1].Msg.toStdString();
        EXPECT_EQ(messages[1].DlgType, mtConfirmation);
        EXPECT_FALSE(QFile::exists(Templates("Other/Odd %s %d.pkd")));
        EXPECT_EQ(G.Tiles->TileCount(), 0);
    };
    gallery.Execute();
    globals.GalleryMode = "creatornew";
    onGallery = [&](TForm11& G) {
        EXPECT_FALSE(G.lsf->count() > 0);
        EXPECT_EQ(G.Tiles->TileCount(), 0);
    };
    gallery.Execute();

    // "Load from file...": a file that is there is chosen; the textures offer no such button.
    const QString elsewhere = dir.filePath("elsewhere.pkd");
    WriteCard(elsewhere, 90, 50, 0);
    globals.GalleryMode = "creator";
    globals.GallerySelection.clear();
    fileAnswer = dir.filePath("missing.pkd");
    onGallery = [&](TForm11& G) {
        G.lsb1->click();
        EXPECT_TRUE(G.isVisible());
        fileAnswer = elsewhere;
        G.lsb1->click();
    };
    gallery.Execute();
    EXPECT_EQ(globals.GallerySelection, elsewhere);
    ASSERT_EQ(fileRequests.size(), 2u);
    EXPECT_EQ(fileRequests[0].Filter, "Plakora (*.pkd)");
    EXPECT_EQ(fileRequests[0].Directory, folders.TemplatesDir);
    globals.GalleryMode = "textury";
    onGallery = [&](TForm11& G) { EXPECT_FALSE(G.lsb1->isVisible()); };
    gallery.Execute();
    EXPECT_TRUE(globals.GalleryTextureSelection.isEmpty());
}

TEST_F(Gallery, TheEffectEditorSavesAndLoadsStylesThroughTheUsersFolder)
{
    auto forms = CreateProgramForms(folders, {});
    TfrmMain* w = forms->frmMain.get();
    TdtpDocument* doc = w->Document();
    auto add = [&](float Left) {
        auto r = std::make_unique<TdtpRectangleShape>();
        r->SetDocBounds(Left, 5, 20, 15);
        TdtpRectangleShape* p = r.get();
        doc->ShapeAdd(std::move(r));
        return p;
    };
    TdtpRectangleShape* styled = add(5);
    TdtpRectangleShape* plain = add(40);
    styled->EffectAddClass(TdtpShadowEffect::StaticClass(), true);
    styled->EffectAddClass(TdtpBlurEffect::StaticClass(), true);
    const auto focus = [&](TdtpShape* s) {
        doc->ClearSelection();
        s->SetSelected(true);
        doc->SetFocusedShape(s);
        w->RefreshMainUI();
        return dynamic_cast<TfrEffect*>(w->EffectFrameHost()->Frame());
    };
    TfrEffect* editor = focus(styled);
    ASSERT_NE(editor, nullptr);
    // "Save" asks where, starting in the user's own styles folder.
    fileAnswer = folders.AppDataDir + "styles/Deep.pks";
    editor->styles->click();
    ASSERT_FALSE(fileRequests.empty());
    EXPECT_TRUE(fileRequests.back().Save);
    EXPECT_EQ(fileRequests.back().Directory, folders.AppDataDir + "styles");
    EXPECT_EQ(fileRequests.back().DefaultSuffix, "pks");
    ASSERT_TRUE(QFile::exists(folders.AppDataDir + "styles/Deep.pks"));
    ASSERT_TRUE(QFile::exists(folders.AppDataDir + "styles/Deep.jpg"));
    // "Load styles" shows it in the gallery, among the user's styles.
    editor = focus(plain);
    ASSERT_NE(editor, nullptr);
    QStringList categories;
    onGallery = [&](TForm11& G) {
        for (const TGalleryCategory& c : G.Categories())
            categories << c.Name;
        for (int32_t i = 0; i < G.Tiles->TileCount(); ++i)
            if (G.Tiles->Entry(i).Caption == "Deep") G.clicker(i);
    };
    editor->sButton1->click();
    EXPECT_EQ(galleryModes, QStringList{"style"});
    EXPECT_EQ(categories, QStringList{"styles"});
    ASSERT_EQ(plain->EffectCount(), 2);
    EXPECT_EQ(plain->Effects(0)->ClassType(), TdtpShadowEffect::StaticClass());
    EXPECT_EQ(plain->Effects(1)->ClassType(), TdtpBlurEffect::StaticClass());
    doc->SetModified(false);
    w->close();
}

// The shipped templates listed beside the user's are never deleted from the gallery and open
// as new cards without a name, so that saving one never writes into the program's folder.
TEST_F(Gallery, ShippedTemplatesOfferNoDeleteAndOpenUnnamed)
{
    MakeCards();
    const QString zeta = Exe("new/Cards/Zeta.pkd");
    WriteCard(zeta, 90, 50, 0x00FF00);
    WriteBytes(Exe("new/Cards/Zeta.jpg"), Picture(27, 15, 0xFF0000FF));
    const QByteArray shippedBytes = ReadWholeFile(zeta);

    // The rules: which roots are shipped, which entries and paths are.
    for (const char* mode : {"loadnew", "creator"})
        EXPECT_EQ(GalleryModeOf(mode, folders).ShippedRoots, QStringList{Exe("new")}) << mode;
    for (const char* mode : {"creatornew", "nowy", "textury", "style"})
        EXPECT_TRUE(GalleryModeOf(mode, folders).ShippedRoots.isEmpty()) << mode;
    const TGalleryMode open = GalleryModeOf("loadnew", folders);
    const std::vector<TGalleryEntry> tiles = GalleryEntries(GalleryCategories(open)[0], open);
    ASSERT_EQ(Captions(tiles), (QStringList{"Alpha", "beta", "Delta", "Gamma", "Zeta"}));
    for (size_t i = 0; i < tiles.size(); ++i)
        EXPECT_EQ(tiles[i].Shipped, tiles[i].Caption == "Zeta") << i;
    const struct
    {
        QString Path;
        bool Shipped;
    } paths[] = {
        {zeta, true},
        {Exe("newblank/Blank/Plain.pkd"), true},
        {Exe("new/../new/Cards/Zeta.pkd"), true},
        {Exe("newer/Cards/Zeta.pkd"), false},
        {Exe("styles/A.pkd"), false},
        {Templates("Cards/Alpha.pkd"), false},
        {dir.filePath("elsewhere.pkd"), false},
        {QString(), false},
    };
    for (const auto& p : paths)
        EXPECT_EQ(IsShippedTemplate(p.Path, folders), p.Shipped) << p.Path.toStdString();

    // The window: the shipped tile offers no "Delete file", and asking does nothing.
    TMainGlobals globals;
    TForm11 gallery(folders, globals);
    globals.GalleryMode = "loadnew";
    onGallery = [&](TForm11& G) {
        ASSERT_EQ(G.Tiles->TileCount(), 5);
        ASSERT_EQ(G.Tiles->Entry(4).Caption, "Zeta");
        EXPECT_TRUE(G.OffersDelete(0));
        EXPECT_FALSE(G.OffersDelete(4));
        answers = {ModalResults::mrYes};
        G.Deletefile1Click(4);
        EXPECT_TRUE(messages.empty());
        EXPECT_EQ(G.Tiles->TileCount(), 5);
    };
    gallery.Execute();
    EXPECT_EQ(ReadWholeFile(zeta), shippedBytes);
    answers.clear();

    // Opened from the main window: a shipped template has no name and saving asks for one;
    // the user's own template keeps its name.
    auto forms = CreateProgramForms(folders, {});
    TfrmMain* w = forms->frmMain.get();
    const auto choose = [&](const QString& Caption) {
        onGallery = [Caption](TForm11& G) {
            for (int32_t i = 0; i < G.Tiles->TileCount(); ++i)
                if (G.Tiles->Entry(i).Caption == Caption) return G.clicker(i);
        };
        w->acFileOpenExecute();
    };
    choose("Zeta");
    EXPECT_TRUE(w->FileName().isEmpty());
    EXPECT_FALSE(w->History()->Items().contains(zeta));
    EXPECT_GT(w->Document()->CurrentPage()->ShapeList().size(), 0u);
    w->Document()->SetModified(true);
    fileRequests.clear();
    fileAnswer.clear();
    EXPECT_FALSE(w->acFileSaveExecute()); // the save dialog, cancelled
    EXPECT_EQ(fileRequests.size(), 1u);
    EXPECT_EQ(ReadWholeFile(zeta), shippedBytes);
    w->Document()->SetModified(false);
    choose("beta");
    EXPECT_EQ(w->FileName(), QFileInfo(Templates("Cards/beta.pkd")).absoluteFilePath());
    w->Document()->SetModified(false);
    w->close();
}

// The program's own templates show their names in the language in use, in the list of
// categories and under the tiles; the user's own templates keep theirs, and the files are
// still found by their own names.
TEST_F(Gallery, ShippedTemplateNamesShowInTheLanguageInUse)
{
    WriteCard(Exe("new/Business/Classic.pkd"), 90, 50, 0x0000FF);
    WriteCard(Exe("new/Business/Two sides.pkd"), 90, 50, 0x00FF00);
    WriteBytes(Exe("new/Business/Two sides.jpg"), Picture(27, 15, 0xFF0000FF));
    WriteCard(Templates("Business/Classic.pkd"), 90, 50, 0xFF0000);
    WriteCard(Templates("Mine/Classic.pkd"), 90, 50, 0xFF0000);
    WriteCard(Exe("newblank/Blank/White.pkd"), 90, 50, 0xFFFFFF);
    WriteBytes(Exe("new/Pictures/Waves.jpg"), Picture(27, 15, 0xFF0000FF));
    TLangFile polish;
    ASSERT_TRUE(polish.LoadFromFile(QStringLiteral(PLAKORA_SOURCE_CONTENT_DIR) +
                                    "/lang/Polski.lng"));
    const TLangConstantSource previous =
        SetLangConstantSource([&](const QString& Name) { return polish.Constant(Name); });
    struct Case
    {
        const char* Mode;
        QStringList Shown;    // the categories as listed
        QStringList Captions; // the first category's tiles
    };
    const Case cases[] = {
        {"loadnew", {"Firmowe", "Mine", "Obrazy"}, {"Classic", "Dwie strony", "Klasyczna"}},
        {"creatornew", {"Puste"}, {"Biała"}},
        {"nowy", {"Firmowe", "Obrazy"}, {"Dwie strony"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Mode);
        const TGalleryMode mode = GalleryModeOf(c.Mode, folders);
        const std::vector<TGalleryCategory> categories = GalleryCategories(mode);
        QStringList shown;
        for (const TGalleryCategory& cat : categories)
            shown << cat.Shown;
        EXPECT_EQ(shown, c.Shown);
        ASSERT_FALSE(categories.empty());
        const std::vector<TGalleryEntry> tiles = GalleryEntries(categories[0], mode);
        EXPECT_EQ(Captions(tiles), c.Captions);
        for (const TGalleryEntry& e : tiles)
            EXPECT_TRUE(QFileInfo(e.Listed).isFile()) << e.Listed.toStdString();
    }
    // The window lists and shows them so.
    TMainGlobals globals;
    TForm11 gallery(folders, globals);
    globals.GalleryMode = "loadnew";
    onGallery = [&](TForm11& G) {
        ASSERT_EQ(G.lsf->count(), 3);
        EXPECT_EQ(G.lsf->item(0)->text(), "Firmowe");
        EXPECT_EQ(G.lsf->item(1)->text(), "Mine");
        ASSERT_EQ(G.Tiles->TileCount(), 3);
        EXPECT_EQ(G.Tiles->Entry(2).Caption, "Klasyczna");
        G.clicker(2);
    };
    gallery.Execute();
    EXPECT_EQ(globals.GallerySelection, Exe("new/Business/Classic.pkd"));
    SetLangConstantSource(previous);
    // Without the language the names are the files' own.
    EXPECT_EQ(ShippedName("Classic"), "Classic");
}

// Every template and category the program ships has its name in every shipped language.
TEST(ShippedTemplateNames, EveryShippedTemplateIsNamedInEveryLanguage)
{
    const QString content = QStringLiteral(PLAKORA_SOURCE_CONTENT_DIR);
    QStringList names;
    for (const char* root : {"new", "newblank"})
        for (const QString& category :
             QDir(content + "/" + root).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            names << category;
            for (const QString& file :
                 QDir(content + "/" + root + "/" + category).entryList({"*.pkd"}, QDir::Files))
                names << QFileInfo(file).completeBaseName();
        }
    names.removeDuplicates();
    ASSERT_GE(names.size(), 20);
    for (const char* language : {"English", "Polski", "Deutsch"}) {
        SCOPED_TRACE(language);
        TLangFile file;
        ASSERT_TRUE(file.LoadFromFile(content + "/lang/" + language + ".lng"));
        int same = 0;
        for (const QString& name : names) {
            const QString shown = file.Constant("tpl" + name);
            EXPECT_FALSE(shown.isEmpty()) << name.toStdString();
            if (shown == name) ++same;
        }
        // English names itself; the others translate (a word may read the same).
        if (QLatin1String(language) == QLatin1String("English"))
            EXPECT_EQ(same, names.size());
        else
            EXPECT_LE(same, 1);
    }
}

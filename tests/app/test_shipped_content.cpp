// The content the program ships, as the program reads it: the templates and blank designs
// open as cards with their pictures and bind contact fields, of the kinds the program offers
// (two-sided, on a picture, with curved text, with a logo's place); the textures and the style
// previews are pictures, every style file reads and carries effects; "New from a template..."
// opens a shipped template as a new card.
#include "FormsTestSupport.h"

#include "app/ContactFields.h"
#include "app/HistoryFiles.h"
#include "app/ProgramEntry.h"
#include "app/forms/GalleryRules.h"
#include "app/forms/TilePictures.h"
#include "app/frmMain.h"
#include "panels/effects/StyleFiles.h"

#include "engine/effects/dtpShadowEffect.h"
#include "engine/shapes/dtpBitmapShape.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "engine/text/dtpPolygonText.h"
#include "engine/text/dtpTransformText.h"

#include <QAction>

using namespace plakora;
using namespace plakora::formstest;

namespace {

struct ShippedContent : TFormsFixture
{
    void SetUp() override
    {
        TFormsFixture::SetUp();
        shipped = TAppFolders::FromRoots(QStringLiteral(PLAKORA_SOURCE_CONTENT_DIR),
                                         dir.filePath("xdg"), dir.filePath("Documents"));
    }
    std::vector<TGalleryEntry> Tiles(const QString& Mode) const
    {
        const TGalleryMode m = GalleryModeOf(Mode, shipped);
        std::vector<TGalleryEntry> out;
        for (const TGalleryCategory& c : GalleryCategories(m))
            for (TGalleryEntry& e : GalleryEntries(c, m))
                out.push_back(std::move(e));
        return out;
    }
    TAppFolders shipped;
};

} // namespace

TEST_F(ShippedContent, TemplatesAndBlankDesignsOpenAsCards)
{
    const std::vector<TGalleryEntry> templates = Tiles("nowy");
    const std::vector<TGalleryEntry> blanks = Tiles("creatornew");
    EXPECT_GE(templates.size(), 12u);
    EXPECT_GE(blanks.size(), 2u);
    int twoSided = 0, onPicture = 0, curved = 0, logo = 0;
    TsdStorage scratch;
    for (const std::vector<TGalleryEntry>* list : {&templates, &blanks})
        for (const TGalleryEntry& e : *list) {
            SCOPED_TRACE(e.Listed.toStdString());
            ASSERT_TRUE(QFileInfo(e.Document).isFile());
            // Its picture: the thumbnail inside, and for the templates the side picture.
            const QImage thumb = DecodeTilePicture(ReadDocumentThumb(e.Document), {270, 150});
            EXPECT_EQ(thumb.size(), QSize(270, 150));
            if (list == &templates) {
                EXPECT_EQ(DecodeTilePicture(ReadWholeFile(e.Picture), {270, 150}).size(),
                          QSize(270, 150));
            }
            TdtpDocument doc;
            ASSERT_NO_THROW(ReadDocumentFile(doc, scratch, e.Document));
            ASSERT_EQ(doc.PageCount(), 2);
            EXPECT_FLOAT_EQ(doc.Pages(0)->PageWidth(), 90);
            EXPECT_FLOAT_EQ(doc.Pages(0)->PageHeight(), 50);
            int bound = 0;
            for (int32_t p = 0; p < 2; ++p) {
                TdtpPage* page = doc.Pages(p);
                page->LoadPageAsNeeded();
                if (p == 1 && page->ShapeCount() > 0) ++twoSided;
                for (const auto& s : page->ShapeList()) {
                    if (s->Name() == "tlo" && dynamic_cast<TdtpBitmapShape*>(s.get())) ++onPicture;
                    if (dynamic_cast<TdtpCurvedText*>(s.get())) ++curved;
                    if (s->Tag() != 1) continue;
                    // A bound shape names a field; texts bound are outline texts the wizard
                    // fills, the logo is an image.
                    const TContactField* f = ContactFieldOfEdit(s->Name());
                    ASSERT_NE(f, nullptr) << s->Name().toStdString();
                    if (f->Field == "INFO3") {
                        EXPECT_NE(dynamic_cast<TdtpBitmapShape*>(s.get()), nullptr);
                        ++logo;
                    } else {
                        EXPECT_NE(dynamic_cast<TdtpPolygonText*>(s.get()), nullptr);
                    }
                    ++bound;
                }
            }
            if (list == &templates) {
                EXPECT_GT(bound, 0);
            }
        }
    EXPECT_GE(twoSided, 1);
    EXPECT_GE(onPicture, 2);
    EXPECT_GE(curved, 1);
    EXPECT_GE(logo, 1);
}

TEST_F(ShippedContent, TexturesStylesAndPictures)
{
    const std::vector<TGalleryEntry> textures = Tiles("textury");
    EXPECT_GE(textures.size(), 6u);
    for (const TGalleryEntry& e : textures)
        EXPECT_FALSE(DecodeTilePicture(ReadWholeFile(e.Texture), {256, 256}).isNull())
            << e.Texture.toStdString();
    const std::vector<TGalleryEntry> styles = Tiles("style");
    EXPECT_GE(styles.size(), 12u);
    for (const TGalleryEntry& e : styles) {
        SCOPED_TRACE(e.Style.toStdString());
        EXPECT_EQ(DecodeTilePicture(ReadWholeFile(e.Picture), {200, 200}).size(), QSize(100, 100));
        const auto style = ReadStyleFile(e.Style);
        EXPECT_FALSE(style->Root()->NodesByName("Effect").empty());
        // A shipped shadow's intensity is one the effect panel can show (0 to 200 %).
        TdtpRectangleShape shape;
        EXPECT_GT(ApplyStyleEffects(*style->Root(), shape), 0);
        for (int32_t i = 0; i < shape.EffectCount(); ++i)
            if (const auto* shadow = dynamic_cast<const TdtpShadowEffect*>(shape.Effects(i))) {
                EXPECT_GT(shadow->Intensity(), 0.f);
                EXPECT_LE(shadow->Intensity(), 2.f);
            }
    }
    for (const char* picture : {"noimage.jpg", "face.jpg"})
        EXPECT_FALSE(
            DecodeTilePicture(ReadWholeFile(shipped.ExeDir + picture), {300, 300}).isNull())
            << picture;
    // A first start puts them into the application data, without replacing the user's own.
    WriteBytes(shipped.AppDataDir + "face.jpg", "mine");
    SeedApplicationData(shipped);
    EXPECT_TRUE(QFileInfo(shipped.AppDataDir + "noimage.jpg").size() > 1000);
    EXPECT_EQ(ReadWholeFile(shipped.AppDataDir + "face.jpg"), "mine");
}

TEST_F(ShippedContent, NewFromATemplateOpensItAsANewCard)
{
    folders = TAppFolders::FromRoots(QStringLiteral(PLAKORA_SOURCE_CONTENT_DIR),
                                     dir.filePath("xdg"), dir.filePath("Documents"));
    auto forms = CreateProgramForms(folders, {});
    TfrmMain* w = forms->frmMain.get();
    QString chosen;
    onGallery = [&](TForm11& G) {
        ASSERT_GT(G.Tiles->TileCount(), 0);
        chosen = G.Tiles->Entry(0).Document;
        G.clicker(0);
    };
    w->Action("acfilenew2")->trigger();
    EXPECT_EQ(galleryModes, QStringList{"nowy"});
    ASSERT_FALSE(chosen.isEmpty());
    EXPECT_TRUE(w->FileName().isEmpty());
    EXPECT_GT(w->Document()->ShapeCount(), 0);
    EXPECT_TRUE(w->History()->Items().isEmpty());
    w->Document()->SetModified(false);
    w->close();
}

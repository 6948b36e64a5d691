// plakora-content: makes the content the program ships (card templates with their pictures,
// blank designs, textures, effect styles, the "no picture" and the face picture) with the
// program's own engine and file writers, into a content folder:
//
//   plakora-content <content folder>
//
// The folders it makes ("new", "newblank", "textures", "styles") are emptied first, so that
// a rebuild after a format change leaves no stale file behind.
#include "Cards.h"
#include "Palettes.h"
#include "Pictures.h"
#include "Styles.h"

#include "app/DocumentFile.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/model/dtpPage.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "engine/shapes/dtpShapeKinds.h"
#include "engine/storage/sdStorage.h"
#include "engine/text/dtpPolygonText.h"
#include "engine/text/dtpTextKinds.h"
#include "panels/effects/StyleFiles.h"
#include "platform/imageio/ImageIO.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSaveFile>

#include <cstdio>
#include <cstring>
#include <stdexcept>

using namespace plakora;
using namespace plakora::content;

namespace {

// QSaveFile writes to a temporary file and replaces the target on commit. The checks run in this
// order so that a short write is never committed and an existing file survives a failure.
void Write(const QString& Path, const QByteArray& Bytes)
{
    QSaveFile f(Path);
    if (!f.open(QIODevice::WriteOnly) || f.write(Bytes) != Bytes.size() || !f.commit())
        throw std::runtime_error(("cannot write " + Path).toStdString());
}

QString Folder(const QString& Root, const QString& Sub, const QString& Category)
{
    // Creates missing parent folders as well and succeeds if the path already exists, so it can be
    // called for each file. The result ends in a slash, ready for the file name.
    const QString path = Root + u'/' + Sub + u'/' + Category;
    if (!QDir().mkpath(path)) throw std::runtime_error(("cannot make " + path).toStdString());
    return path + u'/';
}

QByteArray PageJpeg(TdtpDocument& Doc, int32_t W, int32_t H)
{
    // Renders whichever page is current into a bitmap of W x H pixels, so the caller chooses the
    // page beforehand.
    TBitmap32 b;
    Doc.CurrentPage()->ExportToBitmapDIB(b, W, H, 0, dtPrinter);
    TJpegWriteOptions options;
    options.Quality = 85;
    return EncodeJpeg(b, options);
}

void MakeCards(const QString& Root, const QString& Sub, const std::vector<TCardRecipe>& Recipes,
               bool SidePictures)
{
    TsdStorage scratch;
    for (const TCardRecipe& r : Recipes) {
        auto doc = NewCard();
        r.Build(*doc);
        // A recipe may leave another page current while building, so the first one is selected
        // again before the document is saved and its thumbnail made.
        doc->SetCurrentPageIndex(0);
        const QString base = Folder(Root, Sub, r.Category) + r.Name;
        // The picture shares the base name, so "new/<category>/<name>.pkd" gets its .jpg beside
        // it.
        SaveDocumentFile(*doc, scratch, base + QStringLiteral(".pkd"));
        // The shipped templates are listed by their pictures.
        if (SidePictures) Write(base + QStringLiteral(".jpg"), DocumentThumbnailJpeg(*doc));
        std::printf("%s/%s/%s.pkd\n", qPrintable(Sub), qPrintable(r.Category), qPrintable(r.Name));
    }
}

void MakeTextures(const QString& Root)
{
    // The painter sets the size of the empty bitmap itself, so a texture of another size needs no
    // change here.
    for (const TPictureRecipe& r : TextureRecipes()) {
        TBitmap32 b;
        r.Paint(b);
        TJpegWriteOptions options;
        options.Quality = 85;
        Write(Folder(Root, QStringLiteral("textures"), r.Category) + r.Name +
                  QStringLiteral(".jpg"),
              EncodeJpeg(b, options));
        std::printf("textures/%s/%s.jpg\n", qPrintable(r.Category), qPrintable(r.Name));
    }
}

void MakeStyles(const QString& Root, const QString& Face)
{
    for (const TStyleRecipe& r : StyleRecipes()) {
        // Each style gets its own document, so no effect carries over from the previous recipe.
        // The page is made and selected before a shape is added to it.
        TdtpDocument doc;
        doc.DisableUndo();
        doc.SetPageCount(1);
        doc.SetCurrentPageIndex(0);
        TdtpEffectShape* shape = nullptr;
        if (r.OnText) {
            auto t = std::make_unique<TdtpPolygonText>();
            // The plain pointer is taken before the move, since t is empty afterwards. The
            // document owns the shape from then on, and the pointer is good as long as doc lives,
            // which is to the end of this pass.
            shape = t.get();
            doc.ShapeAdd(std::move(t));
            auto* text = static_cast<TdtpPolygonText*>(shape);
            text->SetFontName(QStringLiteral("Tahoma"));
            // The lowest byte is red, so this is a dark blue (red 0x1F, green 0x4E, blue 0x9A),
            // and the box's 0xD9A441 below is a light blue.
            text->SetFontColor(TColor(0x9A4E1F));
            text->SetText(QStringLiteral("Aa"));
        } else {
            auto box = std::make_unique<TdtpRoundRectShape>();
            box->SetDocBounds(10, 10, 60, 40);
            box->SetFillColor(TColor(0xD9A441));
            box->SetUseFill(true);
            box->SetUseOutline(false);
            box->SetCornerWidth(8);
            box->SetCornerHeight(8);
            shape = box.get();
            doc.ShapeAdd(std::move(box));
        }
        // Runs once the shape is complete and on its page, whichever branch made it.
        r.Effects(*shape);
        TStyleSaveOptions options;
        options.FacePicture = Face;
        SaveStyleFile(*shape,
                      Folder(Root, QStringLiteral("styles"), r.Category) + r.Name +
                          QStringLiteral(".pks"),
                      sfStyle, options);
        std::printf("styles/%s/%s.pks\n", qPrintable(r.Category), qPrintable(r.Name));
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Must precede the application object, which picks its platform when constructed. Offscreen
    // lets the tool run without a display; a value already set by the user wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // "palettes" as a second argument makes only the palettes.
    if (argc != 2 && !(argc == 3 && std::strcmp(argv[2], "palettes") == 0)) {
        std::fprintf(stderr, "usage: plakora-content <content folder> [palettes]\n");
        return 2;
    }
    // Makes a relative folder absolute against the current directory.
    const QString root = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    InitializeEngine();
    RegisterShapeKindClasses();
    RegisterTextShapeClasses();
    int rc = 0;
    // The short run leaves the other content alone: it returns before the folders are emptied.
    if (argc == 3) {
        try {
            MakePalettes(root);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "plakora-content: %s\n", e.what());
            rc = 1;
        }
        FinalizeEngine();
        return rc;
    }
    try {
        // Deletes everything in these four folders, including files this program did not make. The
        // palettes folder is not emptied; its files are written over.
        for (const char* sub : {"new", "newblank", "textures", "styles"})
            QDir(root + u'/' + QLatin1String(sub)).removeRecursively();
        {
            // The inner blocks destroy each document before the next is made, and well before
            // FinalizeEngine.
            auto doc = NewCard();
            BuildNoImage(*doc);
            Write(root + QStringLiteral("/noimage.jpg"), PageJpeg(*doc, 270, 150));
        }
        {
            auto doc = NewCard();
            BuildFace(*doc);
            // Has to be written before MakeStyles, which passes this path on as the face picture.
            Write(root + QStringLiteral("/face.jpg"), PageJpeg(*doc, 300, 300));
        }
        MakeCards(root, QStringLiteral("new"), TemplateRecipes(), true);
        MakeCards(root, QStringLiteral("newblank"), BlankRecipes(), false);
        MakeTextures(root);
        MakeStyles(root, root + QStringLiteral("/face.jpg"));
        MakePalettes(root);
    } catch (const std::exception& e) {
        // The first failure ends the build, and files made so far remain. Control still reaches
        // FinalizeEngine, and the exit code becomes 1; wrong arguments give 2.
        std::fprintf(stderr, "plakora-content: %s\n", e.what());
        rc = 1;
    }
    FinalizeEngine();
    return rc;
}

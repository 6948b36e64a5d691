// Plain image shapes become crop images after a load: the same places in the z-order, the whole
// picture shown, other kinds left alone, no undo step, the modified flag kept, and, above all,
// every pixel of a picture stored in the document's archive survives a save and a load after
// the conversion, whether or not the page is written again.
#include "panels/effects/CropBitmapConversion.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/model/dtpPage.h"
#include "engine/shapes/dtpBitmapShape.h"
#include "engine/shapes/dtpCropBitmap.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "engine/shapes/dtpShapeKinds.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

using namespace plakora;

namespace {

// Makes an opaque picture whose colours are computed from place and seed, so that shifted, swapped
// or lost pixels show in a comparison. The low 24 bits are x * 37 + y * 11 + Seed * 101: seed 1
// gives 101 at (0, 0) and 138 at (1, 0), seed 2 starts at 202.
TBitmap32 Stripes(int32_t W, int32_t H, uint32_t Seed)
{
    TBitmap32 b(W, H);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            b.SetPixel(x, y, 0xFF000000u | ((x * 37u + y * 11u + Seed * 101u) & 0xFFFFFFu));
    return b;
}

// Copies the pixels row after row while `access` is held, so the result stays usable after the
// access has ended. An image without a bitmap gives an empty vector, which fails the comparison
// with a real picture instead of reading through a null pointer.
std::vector<TColor32> PicturePixels(TdtpBitmapShape* Shape)
{
    TdtpBitmapResource* image = Shape->Image();
    const TResourceAccess access(*image);
    const TBitmap32* b = image->Bitmap();
    if (!b) return {};
    return std::vector<TColor32>(b->Bits(), b->Bits() + size_t(b->Width()) * b->Height());
}

class CropConversion : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeEngine();
        RegisterShapeKindClasses();
        ASSERT_TRUE(dir.isValid());
    }
    // Page 2 holds, bottom up: image A, a rectangle, a snap image, image B, a crop image.
    void BuildCard(TdtpDocument& Doc)
    {
        // Page index 1 is made current while the card is filled, since the shapes are to land
        // there; Classes and the tests read the same index.
        Doc.SetPageCount(2);
        Doc.SetCurrentPageIndex(1);
        auto image = [&](const TBitmap32& Picture, float Left) {
            auto s = std::make_unique<TdtpBitmapShape>();
            s->Image()->SetStorage(rsArchive);
            // The plain pointer is taken before the move, because `s` is null once the document
            // owns the shape.
            TdtpBitmapShape* p = s.get();
            Doc.ShapeAdd(std::move(s));
            p->Image()->LoadFromBitmap(&Picture, QStringLiteral(".png"));
            p->SetDocBounds(Left, 5, 20, 10);
            return p;
        };
        image(pictureA, 2);
        Doc.ShapeAdd(std::make_unique<TdtpRectangleShape>());
        // The snap image and the crop image added below are controls: neither may be counted as
        // converted, and both must keep their class and place.
        Doc.ShapeAdd(std::make_unique<TdtpSnapBitmap>());
        image(pictureB, 40);
        Doc.ShapeAdd(std::make_unique<TdtpCropBitmap>());
        Doc.SetCurrentPageIndex(0);
    }
    QString Saved(TdtpDocument& Doc, const char* Name)
    {
        const QString path = dir.filePath(QString::fromLatin1(Name));
        Doc.SaveToFile(path);
        return path;
    }
    std::vector<QString> Classes(const TdtpDocument& Doc) const
    {
        std::vector<QString> r;
        const TdtpPage* page = Doc.Pages(1);
        for (int32_t i = 0; i < page->ShapeCount(); ++i)
            r.push_back(page->GetShape(i)->ClassName());
        return r;
    }

    QTemporaryDir dir;
    // The pictures differ in width, height and seed, so one cannot pass for the other if a
    // conversion or a save mixes them up.
    const TBitmap32 pictureA = Stripes(37, 23, 1);
    const TBitmap32 pictureB = Stripes(19, 41, 2);
};

} // namespace

TEST_F(CropConversion, ImagesBecomeCropImagesInPlaceWithoutUndoOrModification)
{
    TdtpDocument original;
    BuildCard(original);
    TdtpDocument doc;
    doc.LoadFromFile(Saved(original, "card.stor"));
    // With undo on and its list empty, and the modified flag down, a recorded step or a raised
    // flag can only come from the conversion.
    doc.SetUndoEnabled(true);
    doc.UndoClear();
    doc.SetModified(false);

    EXPECT_EQ(ConvertBitmapsToCropBitmaps(doc), 2);
    const std::vector<QString> expected = {"TdtpCropBitmap", "TdtpRectangleShape", "TdtpSnapBitmap",
                                           "TdtpCropBitmap", "TdtpCropBitmap"};
    EXPECT_EQ(Classes(doc), expected);
    EXPECT_EQ(doc.UndoCount(), 0);
    EXPECT_FALSE(doc.Modified());
    // Shapes 0 and 3 are the two plain images of BuildCard; shape 4 was a crop image from the
    // start.
    for (int32_t i : {0, 3}) {
        auto* c = dynamic_cast<TdtpCropBitmap*>(doc.Pages(1)->GetShape(i));
        ASSERT_NE(c, nullptr);
        const TBitmap32& picture = i == 0 ? pictureA : pictureB;
        EXPECT_EQ(c->CropRect(), (TRect{0, 0, picture.Width(), picture.Height()}));
        EXPECT_EQ(c->BHandleEdgeColor(), 0xFFFFFFu);
        EXPECT_FALSE(c->PlaceholderVisible());
        EXPECT_FLOAT_EQ(c->DocLeft(), i == 0 ? 2 : 40);
    }
    // Nothing is left to convert.
    EXPECT_EQ(ConvertBitmapsToCropBitmaps(doc), 0);
}

TEST_F(CropConversion, ArchivedPicturesSurviveSaveAndLoadAfterTheConversion)
{
    TdtpDocument original;
    BuildCard(original);
    const QString first = Saved(original, "card.stor");
    const struct
    {
        const char* Name;
        bool EditThePage; // the page is written again, else its stored XML is kept
    } cases[] = {{"page kept", false}, {"page written again", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TdtpDocument doc;
        doc.LoadFromFile(first);
        ASSERT_EQ(ConvertBitmapsToCropBitmaps(doc), 2);
        doc.SetModified(false); // as after opening a file
        // Shape 1 is the rectangle, so the page changes without a picture being touched.
        if (c.EditThePage) doc.Pages(1)->GetShape(1)->SetDocLeft(7);
        TdtpDocument reopened;
        // Saved under another name than `first`, which the next case loads again in its
        // unconverted state.
        reopened.LoadFromFile(Saved(doc, "again.stor"));
        ConvertBitmapsToCropBitmaps(reopened);
        TdtpPage* page = reopened.Pages(1);
        ASSERT_EQ(page->ShapeCount(), 5);
        for (int32_t i : {0, 3}) {
            // The cast asks for TdtpBitmapShape only: the pixels count here, and the class is
            // checked in the test above.
            auto* s = dynamic_cast<TdtpBitmapShape*>(page->GetShape(i));
            ASSERT_NE(s, nullptr);
            const TBitmap32& picture = i == 0 ? pictureA : pictureB;
            const std::vector<TColor32> expected(
                picture.Bits(), picture.Bits() + size_t(picture.Width()) * picture.Height());
            EXPECT_EQ(PicturePixels(s), expected) << "shape " << i;
        }
    }
}

// Style and Text FX files: what a saved stack holds and leaves out, its preview and the files
// beside it that are not the program's, loading onto shapes with hidden effects (one undo
// step, a trailing CMYK proof kept), the reader's forms of input and its failures, and the
// editor's "Load styles" and "Save" buttons and the texture inlay's gallery button.
#include "EffectPanelFixture.h"
#include "support/QtPrinters.h"

#include "panels/effects/StyleFiles.h"
#include "panels/effects/frTextureInlay.h"

#include "engine/effects/dtpBlurEffects.h"
#include "engine/effects/dtpCMYKEffect.h"
#include "engine/effects/dtpColorEffects.h"
#include "engine/effects/dtpImageEnEffect.h"
#include "engine/effects/dtpShadowEffect.h"
#include "engine/effects/dtpTextureEffect.h"
#include "engine/effects/dtpTransparentEffect.h"
#include "engine/model/dtpError.h"
#include "engine/shapes/dtpCropBitmap.h"
#include "engine/shapes/dtpShapeKinds.h"
#include "engine/storage/ZlibStream.h"
#include "engine/text/dtpPolygonText.h"
#include "engine/text/dtpTextKinds.h"
#include "platform/imageio/ImageIO.h"
#include "platform/xml/XmlDocument.h"

#include <QFile>
#include <QTemporaryDir>

using namespace plakora;
using namespace plakora::effecttest;

namespace {

// Joins the effect names in stack order, so one comparison checks which effects are there and
// where they stand. An empty stack gives an empty string.
QString Names(const TdtpEffectShape& s)
{
    QStringList n;
    for (int32_t i = 0; i < s.EffectCount(); ++i)
        n << s.Effects(i)->EffectName();
    return n.join(u',');
}

// A file that cannot be opened reads as an empty array, the same as an empty file, so tests that
// care about existence ask QFile::exists themselves.
QByteArray ReadAll(const QString& Path)
{
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns void because ASSERT_TRUE leaves its function with a bare return. A failed open therefore
// ends only this helper, and the calling test goes on with the failure recorded.
void WriteAll(const QString& Path, const QByteArray& Bytes)
{
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Bytes);
}

// Takes direct children only and keeps duplicates: a root with two effects gives "Effect" twice,
// while elements nested inside an effect do not appear.
QStringList ChildNames(const TXmlNode& Node)
{
    QStringList out;
    for (const TXmlNode* c : Node.Elements())
        out << c->Name();
    return out;
}

// The effects a stack of these classes gets, appended without undo.
void Stack(TdtpDocument& Doc, TdtpEffectShape& Shape,
           std::initializer_list<TdtpEffectClass> Classes)
{
    const TdtpUndoOff off(&Doc);
    for (TdtpEffectClass c : Classes)
        Shape.EffectAddClass(c, true);
}

// Each test gets a fresh fixture and so an empty directory. Files written within a test stay there
// for its later steps, which is why each scenario uses its own file name.
struct StyleFiles : TEffectPanelFixture
{
    void SetUp() override
    {
        TEffectPanelFixture::SetUp();
        RegisterShapeKindClasses();
        RegisterTextShapeClasses();
        // A fatal failure here makes googletest skip the test body, so no test runs without a
        // place for its files.
        ASSERT_TRUE(dir.isValid());
    }
    // Only builds a name inside the temporary directory. Nothing is created, so it also serves for
    // files that must be absent.
    QString Path(const char* Name) const { return dir.filePath(QLatin1String(Name)); }

    // A second rectangle of the fixture's document, with the given stack.
    TdtpRectangleShape* Target(std::initializer_list<TdtpEffectClass> Classes)
    {
        // The document takes ownership in ShapeAdd, and r is null after the move, so the raw
        // pointer is fetched first. It stays usable as long as the document holds the shape.
        auto r = std::make_unique<TdtpRectangleShape>();
        r->SetDocBounds(50, 10, 30, 20);
        TdtpRectangleShape* p = r.get();
        {
            const TdtpUndoOff off(&doc);
            doc.ShapeAdd(std::move(r));
        }
        Stack(doc, *p, Classes);
        // Starts the history empty: the next Undo takes back the load under test and not the
        // set-up, and UndoCount() can be compared with 0.
        doc.UndoClear();
        return p;
    }

    QTemporaryDir dir;
};

const TdtpEffectClass kImageEn = TdtpImageEnEffect::StaticClass();
const TdtpEffectClass kTransparent = TdtpTransparentEffect::StaticClass();
const TdtpEffectClass kCmyk = TdtpCMYKEffect::StaticClass();
const TdtpEffectClass kShadow = TdtpShadowEffect::StaticClass();
const TdtpEffectClass kBlur = TdtpBlurEffect::StaticClass();
const TdtpEffectClass kSepia = TdtpSepiaEffect::StaticClass();

} // namespace

TEST_F(StyleFiles, ASavedStackLeavesOutTheHiddenEffectsAndLoadsBeforeAProof)
{
    // Four effects go in and two are expected in the file: ImageEn and CMYK are left out. ImageEn
    // takes index 0, so the shadow is at 1 and the blur at 2.
    Stack(doc, *shape, {kImageEn, kShadow, kBlur, kCmyk});
    // The values 3 and 7 mark these two effects, so the loads below can tell the style's effects
    // from ones the target already had.
    static_cast<TdtpShadowEffect*>(shape->Effects(1))->SetDeltaX(3);
    static_cast<TdtpBlurEffect*>(shape->Effects(2))->SetBlur(7);
    const QString file = Path("deep.pks");
    const TStyleSaveResult saved = SaveStyleFile(*shape, file, sfStyle, {});
    EXPECT_TRUE(saved.PreviewWritten);
    EXPECT_EQ(saved.PreviewFile, Path("deep.jpg"));

    // One zlib stream of XML with an empty root holding the two effects, numbered 1 and 2.
    const QByteArray xml = InflateZlib(ReadAll(file), MaxStyleXmlSize);
    EXPECT_TRUE(xml.startsWith("<?xml")) << xml.left(40).constData();
    // The root's name is empty, hence the bare "<>" and "</>". The indices count the saved effects
    // from 1, not their places in the shape's stack, where the shadow also had an ImageEn before
    // it.
    EXPECT_TRUE(xml.contains("\n<><Effect Index=\"1\">")) << xml.constData();
    EXPECT_TRUE(xml.endsWith("</>")) << xml.right(20).constData();
    const auto style = ReadStyleDocument(ReadAll(file));
    ASSERT_EQ(ChildNames(*style->Root()), (QStringList{"Effect", "Effect"}));
    const std::vector<TXmlNode*> effects = style->Root()->NodesByName("Effect");
    EXPECT_EQ(effects[0]->AttributeByName("Index"), "1");
    EXPECT_EQ(effects[0]->ReadString("ClassName"), "TdtpShadowEffect");
    EXPECT_EQ(effects[1]->AttributeByName("Index"), "2");
    EXPECT_EQ(effects[1]->ReadString("ClassName"), "TdtpBlurEffect");

    // The preview: 100 x 100 on white.
    TBitmap32 preview;
    DecodeImage(ReadAll(saved.PreviewFile), preview);
    // The size is asserted, not just expected, because the pixel at (99, 99) is read next.
    ASSERT_EQ(preview.Width(), StylePreviewSize);
    ASSERT_EQ(preview.Height(), StylePreviewSize);
    // JPEG is lossy, so the corners need not come back as exact white. The lowest colour byte has
    // to reach only 0xF0, 240 of 255.
    for (TColor32 c : {preview.Pixel(0, 0), preview.Pixel(99, 99)})
        EXPECT_GE(c & 0xFF, 0xF0u) << std::hex << c;

    struct Case
    {
        const char* Name;
        std::initializer_list<TdtpEffectClass> Before;
        const char* After;
    };
    // Hidden effects keep their places and the visible ones are replaced. In the second case Sepia
    // goes, Transparent stays in front and the trailing CMYK stays last, so Shadow and Blur land
    // between them. In the third both old blurs go, and the one Blur left is the style's.
    const Case cases[] = {
        {"transparency and sepia", {kTransparent, kSepia}, "Transparent,Shadow,Blur"},
        {"a proof last", {kTransparent, kSepia, kCmyk}, "Transparent,Shadow,Blur,CMYK"},
        {"an image operation first", {kImageEn, kBlur, kBlur}, "ImageEn,Shadow,Blur"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TdtpRectangleShape* target = Target(c.Before);
        // Taken before the load, as this is what Undo has to bring back.
        const QString before = Names(*target);
        // The gallery hands over the preview's name.
        ASSERT_TRUE(LoadStyleFile(*target, Path("deep.jpg")));
        EXPECT_EQ(Names(*target), c.After);
        const auto* shadow = dynamic_cast<TdtpShadowEffect*>(target->EffectByClass(kShadow));
        ASSERT_NE(shadow, nullptr);
        // Compares the product of DeltaS and DeltaX, so the check holds however the offset of 3 is
        // split between the two.
        EXPECT_FLOAT_EQ(shadow->DeltaS() * shadow->DeltaX(), 3);
        // The third target had blurs of its own, so the value 7, not just the presence of a Blur,
        // shows that this one came from the file.
        EXPECT_EQ(static_cast<TdtpBlurEffect*>(target->EffectByClass(kBlur))->Blur(), 7);
        // One step: undo gives the old stack, redo the style's.
        doc.Undo();
        EXPECT_EQ(Names(*target), before);
        doc.Redo();
        EXPECT_EQ(Names(*target), c.After);
    }
    // A file that is not there changes nothing.
    TdtpRectangleShape* target = Target({kSepia});
    // A missing file is reported by the return value, whereas a damaged one throws EDtpError, as
    // the reader's test below shows. Callers have to handle both.
    EXPECT_FALSE(LoadStyleFile(*target, Path("gone.pks")));
    EXPECT_EQ(Names(*target), "Sepia");
}

// Two forms are accepted: plain text behind a byte-order mark, and a zlib stream without one.
// Whatever root the input had, the result's root is called Stylik.
TEST_F(StyleFiles, TheReaderTakesPlainAndCompressedFormsAndRefusesTheRest)
{
    // These three bytes decide the form. The same blur and sepia text is read with them in the
    // first case and refused without them further down.
    const QByteArray bom = "\xEF\xBB\xBF";
    const QByteArray blur = "<Effect><ClassName>TdtpBlurEffect</ClassName><Blur>4</Blur></Effect>";
    const QByteArray sepia = "<Effect><ClassName>TdtpSepiaEffect</ClassName></Effect>";
    struct Case
    {
        const char* Name;
        QByteArray Bytes;
        QStringList Children; // of the Stylik root; empty with Fails
        bool Fails = false;
    };
    // An empty or Stylik root gives its children directly and several roots are gathered under
    // one, but a root of another name becomes a child itself, so its Effect lies one level deeper.
    // The truncated stream loses six bytes, which includes the whole four-byte checksum at the end
    // of a zlib stream.
    const Case cases[] = {
        {"plain effects after a byte-order mark", bom + blur + sepia, {"Effect", "Effect"}},
        {"plain class name first",
         bom + "<ClassName>TdtpPolygonText</ClassName>" + sepia,
         {"ClassName", "Effect"}},
        {"compressed, empty root",
         DeflateZlib("<?xml version=\"1.0\"?>\n<>" + blur + "</>"),
         {"Effect"}},
        {"compressed, Stylik root",
         DeflateZlib("<Stylik>" + blur + sepia + "</Stylik>"),
         {"Effect", "Effect"}},
        {"compressed, another root is wrapped",
         DeflateZlib("<Other>" + blur + "</Other>"),
         {"Other"}},
        {"compressed, several roots", DeflateZlib(blur + sepia), {"Effect", "Effect"}},
        {"plain without the mark is no zlib stream", blur + sepia, {}, true},
        {"five bytes", "\x78\x9C\x01\x02\x03", {}, true},
        {"empty", QByteArray(), {}, true},
        {"garbage", QByteArray(300, '\x5A'), {}, true},
        {"compressed garbage", DeflateZlib(QByteArray("<Effect><unclosed")), {}, true},
        {"truncated stream", DeflateZlib("<>" + blur + "</>").chopped(6), {}, true},
        {"a name read but never written", bom + "<Effect ?a=\"1\"/><Effect/>", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Fails) {
            EXPECT_THROW(ReadStyleDocument(c.Bytes), EDtpError);
            // A refused input yields no document, so there is no root or child list left to check.
            continue;
        }
        // Inside this loop doc is the parsed file and hides the fixture's document of the same
        // name.
        const auto doc = ReadStyleDocument(c.Bytes);
        ASSERT_NE(doc->Root(), nullptr);
        EXPECT_EQ(doc->Root()->Name(), "Stylik");
        EXPECT_EQ(ChildNames(*doc->Root()), c.Children);
    }

    // More XML than a style can hold is refused without inflating it all.
    TDeflateWriter bomb;
    bomb.write("<>");
    const QByteArray spaces(1 << 20, ' ');
    // Because n may equal the limit, one block more than the limit holds is written: with a limit
    // of 4 MiB this would be five blocks of 1 MiB. The spaces alone thus exceed it.
    for (int64_t n = 0; n <= MaxStyleXmlSize; n += spaces.size())
        bomb.write(spaces);
    bomb.write("</>");
    // The stream has to be complete before it is read; otherwise the refusal below could come from
    // truncation and not from the size.
    bomb.Finish();
    // The packed form is under 1 MiB, so the length of the file gives no hint of how much it
    // inflates to.
    EXPECT_LT(bomb.Output().size(), 1 << 20);
    EXPECT_THROW(ReadStyleDocument(bomb.Output()), EDtpError);

    // A damaged file leaves the stack as it was.
    WriteAll(Path("bad.pks"), QByteArray(64, '\x01'));
    TdtpRectangleShape* target = Target({kSepia, kBlur});
    EXPECT_THROW(LoadStyleFile(*target, Path("bad.pks")), EDtpError);
    // The bytes are refused before the stack is touched. Target() cleared the history, so a count
    // of 0 also shows that no empty undo step was left behind.
    EXPECT_EQ(Names(*target), "Sepia,Blur");
    EXPECT_EQ(doc.UndoCount(), 0);
}

TEST_F(StyleFiles, UnknownClassesDoNothingAndValuesAreBounded)
{
    // 2000000000 still fits a 32-bit integer and 1e30 a float, so these values test the bounds of
    // the effects and not the parsing of numbers.
    const QByteArray xml = "\xEF\xBB\xBF"
                           "<Effect><ClassName>TdtpNoSuchEffect</ClassName><Enabled>1</Enabled>"
                           "</Effect>"
                           "<Effect><ClassName>TdtpBlurEffect</ClassName><Enabled>1</Enabled>"
                           "<Blur>2000000000</Blur></Effect>"
                           "<Effect><ClassName>TdtpShadowEffect</ClassName><Enabled>1</Enabled>"
                           "<Blur>1e30</Blur><DeltaX>-1e9</DeltaX></Effect>";
    WriteAll(Path("odd.pks"), xml);
    // With an empty target the loaded effects start at index 0, in the order of the file.
    TdtpRectangleShape* target = Target({});
    ASSERT_TRUE(LoadStyleFile(*target, Path("odd.pks")));
    // The unknown class still takes a place, as a plain TdtpEffect that does nothing. Dropping it
    // would shift the blur and the shadow checked below to 0 and 1.
    ASSERT_EQ(target->EffectCount(), 3);
    EXPECT_EQ(target->Effects(0)->ClassType(), TdtpEffect::StaticClass());
    EXPECT_EQ(static_cast<TdtpBlurEffect*>(target->Effects(1))->Blur(), TdtpBlurEffect::MaxBlur);
    const auto* shadow = static_cast<TdtpShadowEffect*>(target->Effects(2));
    EXPECT_LE(shadow->Blur(), TdtpShadowEffect::MaxBlurMm);
    EXPECT_GE(shadow->DeltaX(), -TdtpShadowEffect::MaxOffsetMm);
    // It renders (the unknown effect passes the picture on).
    TBitmap32 b;
    target->ExportToBitmapDIB(b, 60, 40, 0, dtPrinter);
    EXPECT_EQ(b.Width(), 60);
}

// A Text FX file holds the class name, font and outline beside the effects. The text and line
// height belong to the shape and stay out of the file.
TEST_F(StyleFiles, TextFxKeepsTheShapesFontAndOutline)
{
    auto t = std::make_unique<TdtpPolygonText>();
    TdtpPolygonText* text = t.get();
    {
        const TdtpUndoOff off(&doc);
        doc.ShapeAdd(std::move(t));
        text->SetFontName("Times New Roman");
        text->SetBold(false);
        text->SetFontHeightPts(12);
        text->SetFontUseOutline(true);
        text->SetFontOutlineWidth(0.3f);
        text->SetFontOutlineColor(0x00FF00);
        text->SetText("Hello");
        text->SetLineHeight(1.5f);
    }
    // Two effects are stacked but the list below has a single Effect, since the hidden Transparent
    // is left out here as well.
    Stack(doc, *text, {kShadow, kTransparent});
    const QString file = Path("hello.tfx");
    const TStyleSaveResult saved = SaveStyleFile(*text, file, sfTextFx, {});
    // Text FX previews are PNG where style previews are JPEG, because JPEG cannot carry the alpha
    // checked below.
    EXPECT_EQ(saved.PreviewFile, Path("hello.png"));
    const auto fx = ReadStyleDocument(ReadAll(file));
    QStringList kept = ChildNames(*fx->Root());
    // Sorted so that the check depends on which elements are present and not on the order they
    // were written in.
    kept.sort();
    EXPECT_EQ(kept, (QStringList{"ClassName", "Effect", "Font", "FontOutlineColor",
                                 "FontOutlineWidth", "FontUseOutline"}));
    EXPECT_EQ(fx->Root()->ReadString("ClassName"), "TdtpPolygonText");
    EXPECT_EQ(fx->Root()->NodeByName("Font")->ReadString("Name"), "Times New Roman");
    // The default is the opposite of the expected value, so false can only come from the file.
    // FontUseOutline below is read the same way, with false as default and true expected.
    EXPECT_FALSE(fx->Root()->NodeByName("Font")->ReadBool("Bold", true));
    EXPECT_TRUE(fx->Root()->ReadBool("FontUseOutline", false));
    // The shape itself is as it was.
    EXPECT_EQ(text->Text(), "Hello");
    EXPECT_EQ(text->FontName(), "Times New Roman");
    // A transparent preview with alpha.
    TBitmap32 preview;
    DecodeImage(ReadAll(saved.PreviewFile), preview);
    ASSERT_EQ(preview.Width(), StylePreviewSize);
    EXPECT_EQ(preview.Pixel(0, 0) >> 24, 0u);
    // Both loop conditions test the flag, so the search ends at the first pixel that is more than
    // half opaque.
    bool drawn = false;
    for (int32_t y = 0; y < preview.Height() && !drawn; ++y)
        for (int32_t x = 0; x < preview.Width() && !drawn; ++x)
            drawn = (preview.Pixel(x, y) >> 24) > 128;
    EXPECT_TRUE(drawn);
}

TEST_F(StyleFiles, PicturesOfOthersBesideTheFileAreKept)
{
    Stack(doc, *shape, {kShadow});
    // A photo of the same name: kept, and the style is written without a preview.
    TBitmap32 photo(40, 30);
    photo.Clear(0xFF336699);
    const QByteArray jpeg = EncodeJpeg(photo);
    WriteAll(Path("photo.jpg"), jpeg);
    // The save reports success even though the picture could not be replaced; PreviewWritten is
    // the only sign of it that the caller gets.
    TStyleSaveResult saved = SaveStyleFile(*shape, Path("photo.pks"), sfStyle, {});
    EXPECT_FALSE(saved.PreviewWritten);
    EXPECT_EQ(ReadAll(Path("photo.jpg")), jpeg);
    EXPECT_TRUE(QFile::exists(Path("photo.pks")));
    // Even a picture of the preview's size, while no style of that name existed.
    TBitmap32 square(100, 100);
    square.Clear(0xFF00AA00);
    const QByteArray own = EncodeJpeg(square);
    WriteAll(Path("green.jpg"), own);
    // The right size is not enough to treat a picture as an old preview: green.pks did not exist
    // before this save, so green.jpg cannot belong to it.
    EXPECT_FALSE(SaveStyleFile(*shape, Path("green.pks"), sfStyle, {}).PreviewWritten);
    EXPECT_EQ(ReadAll(Path("green.jpg")), own);
    // Saving a style again replaces its own preview.
    ASSERT_TRUE(SaveStyleFile(*shape, Path("mine.pks"), sfStyle, {}).PreviewWritten);
    const QByteArray first = ReadAll(Path("mine.jpg"));
    // Colour and offset are changed so that the new preview must differ. Saving the same shadow
    // twice could give equal bytes and prove nothing.
    static_cast<TdtpShadowEffect*>(shape->Effects(0))->SetColor(0x0000FF);
    static_cast<TdtpShadowEffect*>(shape->Effects(0))->SetDeltaX(6);
    EXPECT_TRUE(SaveStyleFile(*shape, Path("mine.pks"), sfStyle, {}).PreviewWritten);
    EXPECT_NE(ReadAll(Path("mine.jpg")), first);

    // An image shape's preview needs the face picture; without it nothing is written.
    auto crop = std::make_unique<TdtpCropBitmap>();
    crop->SetDocBounds(5, 5, 20, 20);
    TdtpCropBitmap* image = crop.get();
    {
        const TdtpUndoOff off(&doc);
        doc.ShapeAdd(std::move(crop));
    }
    Stack(doc, *image, {kShadow});
    TStyleSaveOptions options;
    // Names a file that does not exist yet, so the first save has to fail.
    options.FacePicture = Path("no-face.jpg");
    EXPECT_THROW(SaveStyleFile(*image, Path("face.pks"), sfStyle, options), EDtpError);
    // The failure leaves neither file behind, so a style is not found later without the preview it
    // should have had.
    EXPECT_FALSE(QFile::exists(Path("face.pks")));
    EXPECT_FALSE(QFile::exists(Path("face.jpg")));
    // The same options succeed once the picture exists under that name.
    WriteAll(Path("no-face.jpg"), jpeg);
    EXPECT_TRUE(SaveStyleFile(*image, Path("face.pks"), sfStyle, options).PreviewWritten);
}

// These functions work on the text of the path alone, so none of the files has to exist.
TEST(StyleFileNames, ExtensionsAreReplacedWhateverTheirLength)
{
    // Only the last extension goes, so a.b.pks keeps its "a.b". A dot in a directory name does not
    // count, and a name whose only dot comes first has no extension: ".pks" becomes ".pks.jpg".
    const std::pair<const char*, const char*> side[] = {
        {"/s/a.pks", "/s/a.jpg"}, {"/s/a.jpeg", "/s/a.jpg"},    {"/s/a", "/s/a.jpg"},
        {"/s.d/a", "/s.d/a.jpg"}, {"/s/a.b.pks", "/s/a.b.jpg"}, {"/s/.pks", "/s/.pks.jpg"},
        {"a.tfx", "a.jpg"},
    };
    for (const auto& [in, out] : side)
        EXPECT_EQ(StyleSideFileName(in, ".jpg"), out) << in;
    EXPECT_EQ(StyleFileOf("/s/a.jpg"), "/s/a.pks");
    // An extension that matches in another case is kept as written, since on a case-sensitive file
    // system "a.pks" would be a different file.
    EXPECT_EQ(StyleFileOf("/s/a.PKS"), "/s/a.PKS");
    EXPECT_EQ(StyleFileOf("/s/a"), "/s/a.pks");
}

// ---- the editor's buttons --------------------------------------------------------------------

namespace {

// Stands in for the dialogs: each call is recorded and answered at once with the string the test
// has set. An empty Answer means that the user chose nothing.
struct TGalleryHost : TTestEffectHost
{
    QString EffectGallery(const QString& Mode) override
    {
        Modes << Mode;
        return Answer;
    }
    QString EffectSaveStyleFile(const QString& Suffix) override
    {
        Suffixes << Suffix;
        return SaveAs;
    }
    void EffectError(const QString& Text) override { Errors << Text; }
    void EffectBusy(bool Busy) override { BusyCalls << Busy; }
    QStringList Modes, Suffixes, Errors;
    QList<bool> BusyCalls;
    QString Answer, SaveAs;
};

} // namespace

TEST_F(StyleFiles, TheEditorLoadsAndSavesStylesAsTheUserDoes)
{
    // The test keeps its own shared pointer so that it can change the answers between clicks and
    // read the records afterwards.
    auto gallery = std::make_shared<TGalleryHost>();
    editor->SetEffectHost(gallery);
    // Save is offered only when there is something to save.
    editor->SetDocument(&doc);
    // The button called styles is the one that saves and sButton1 the one that loads. Loading is
    // possible onto an empty stack, saving is not.
    EXPECT_FALSE(editor->styles->isEnabled());
    EXPECT_TRUE(editor->sButton1->isEnabled());
    EXPECT_FALSE(editor->savetext1->isVisible());
    AddThroughEditor("Shadow");
    AddThroughEditor("Blur");
    EXPECT_TRUE(editor->styles->isEnabled());
    gallery->SaveAs = Path("two.pks");
    editor->styles->click();
    EXPECT_EQ(gallery->Suffixes, QStringList{"pks"});
    // Exactly one pair: busy is switched on for the save and off again after it.
    EXPECT_EQ(gallery->BusyCalls, (QList<bool>{true, false}));
    ASSERT_TRUE(QFile::exists(Path("two.pks")));
    ASSERT_TRUE(QFile::exists(Path("two.jpg")));

    // Load styles onto another stack: one undo step.
    {
        const TdtpUndoOff off(&doc);
        // Deleting index 0 moves the others down, so the loop empties the stack without tracking
        // an index.
        while (shape->EffectCount() > 0)
            shape->EffectDelete(0);
        shape->EffectAddClass(kTransparent, true);
        shape->EffectAddClass(kSepia, true);
        shape->EffectAddClass(kCmyk, true);
    }
    doc.UndoClear();
    // The stack was changed directly and not through the editor, so the document is set again
    // before the next click.
    editor->SetDocument(&doc);
    gallery->Answer = Path("two.jpg");
    editor->sButton1->click();
    EXPECT_EQ(gallery->Modes, QStringList{"style"});
    EXPECT_EQ(Names(*shape), "Transparent,Shadow,Blur,CMYK");
    // The list shows only the two visible effects of the four in the stack. Row 0 is therefore
    // Shadow, which is at index 1 in the shape, after Transparent.
    ASSERT_EQ(editor->clbInstalled->count(), 2);
    EXPECT_EQ(editor->clbInstalled->item(0)->text(), "Shadow");
    // One step: a single undo gives the old stack back.
    ASSERT_GT(doc.UndoCount(), 0);
    // IncludePrev makes an undo carry on to the item before it. With three items, 2 pulls in 1 and
    // 1 pulls in 0, where the chain ends; if item 0 had the flag too, the step would have no start
    // of its own.
    EXPECT_FALSE(doc.UndoItem(0)->IncludePrev());
    for (int32_t i = 1; i < doc.UndoCount(); ++i)
        EXPECT_TRUE(doc.UndoItem(i)->IncludePrev());
    doc.Undo();
    EXPECT_EQ(Names(*shape), "Transparent,Sepia,CMYK");

    // A damaged file is reported and changes nothing.
    WriteAll(Path("bad.pks"), "garbage");
    gallery->Answer = Path("bad.pks");
    editor->sButton1->click();
    // The reader's exception ends in the editor, which passes it to the host as one EffectError
    // call.
    EXPECT_EQ(gallery->Errors.size(), 1);
    EXPECT_EQ(Names(*shape), "Transparent,Sepia,CMYK");
    // Nothing chosen: nothing happens.
    gallery->Answer.clear();
    editor->sButton1->click();
    EXPECT_EQ(Names(*shape), "Transparent,Sepia,CMYK");
}

// The same EffectGallery call serves textures and styles; the mode string tells the host which
// pictures to offer.
TEST_F(StyleFiles, TheTextureInlayTakesAPictureFromTheGallery)
{
    auto gallery = std::make_shared<TGalleryHost>();
    editor->SetEffectHost(gallery);
    TBitmap32 picture(16, 16);
    picture.Clear(0xFF804020);
    WriteAll(Path("stone.jpg"), EncodeJpeg(picture));
    AddThroughEditor("Texture");
    // The inlay is fetched only after the effect has been added, since it is the panel for that
    // effect.
    auto* inlay = Inlay<TfrTextureInlay>();
    ASSERT_NE(inlay, nullptr);
    ASSERT_TRUE(inlay->sBitBtn1->isEnabled());
    gallery->Answer = Path("stone.jpg");
    inlay->sBitBtn1->click();
    EXPECT_EQ(gallery->Modes, QStringList{"textury"});
    auto* texture =
        dynamic_cast<TdtpTextureEffect*>(shape->EffectByClass(TdtpTextureEffect::StaticClass()));
    ASSERT_NE(texture, nullptr);
    // The effect keeps the path exactly as the gallery returned it, with no change of extension,
    // unlike a style, whose preview name leads to the .pks file.
    EXPECT_EQ(texture->Texture()->FileName(), Path("stone.jpg"));
}

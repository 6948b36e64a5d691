// The image and metafile frames: quarter turns of a crop image, the transparency effect's
// place and the tolerance text, the colour adjustment replayed by the shape's effect exactly
// as the dialog previewed it, the retouch buttons opening the retouch dialog on their tools
// with the result as one undo step, and the metafile frame's aspect switch.
#include "FrameTestFixture.h"

#include "panels/frContactFields.h"
#include "panels/frames/ColorAdjustDlg.h"
#include "panels/frames/frBitmapShape.h"
#include "panels/frames/frExposedMetafile.h"
#include "panels/retouch/RDworkshop1.h"
#include "panels/retouch/RetouchView.h"

#include "engine/effects/dtpImageEnEffect.h"
#include "engine/effects/dtpImageOpList.h"
#include "engine/effects/dtpTransparentEffect.h"
#include "engine/render/dtpBitmapEffects.h"
#include "engine/shapes/dtpBitmapShape.h"
#include "engine/shapes/dtpCropBitmap.h"
#include "engine/shapes/dtpExposedMetafile.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>

namespace plakora::test {
namespace {

// Drives the image and metafile frames over a real document and compares the pictures pixel by
// pixel. Asymmetric paints colours that change along both axes, so a turned or mirrored picture
// differs from its source. The fixture puts such a picture into a selected crop shape; a test then
// builds a frame, works its controls and looks at the shape, its effects and the undo steps.
// Dialogs run without a user: a button hands its dialog to a hook set by the test, and the hook's
// result means OK or cancel. After a change of selection or contact, SetDocument makes the frame
// read its shapes again.
TBitmap32 Asymmetric(int32_t W, int32_t H)
{
    TBitmap32 b(W, H);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            b.SetPixel(x, y, Color32(uint8_t(x * 40), uint8_t(y * 50), uint8_t(x * 7 + y), 255));
    return b;
}

// The sizes come first because the loop reads B at A's coordinates, which could lie outside a
// smaller B. A picture of 6 by 4 and its quarter turn of 4 by 6 already differ here.
bool SamePixels(const TBitmap32& A, const TBitmap32& B)
{
    if (A.Width() != B.Width() || A.Height() != B.Height()) return false;
    for (int32_t y = 0; y < A.Height(); ++y)
        for (int32_t x = 0; x < A.Width(); ++x)
            if (A.Pixel(x, y) != B.Pixel(x, y)) return false;
    return true;
}

class ImageFrame : public FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        crop = Add<TdtpCropBitmap>(5, 5, 30, 20);
        crop->Image()->SetStorage(rsArchive);
        crop->Image()->LoadFromBitmap(&original, QStringLiteral(".png"));
        // The crop is given in picture pixels, 0, 0 to 6, 4, and not in the 30 by 20 of the frame
        // on the page, so each test starts with the whole picture.
        crop->SetCropRect(TRect{0, 0, original.Width(), original.Height()});
        Select({crop}, crop);
    }
    TBitmap32 Shown(TdtpBitmapShape* Shape)
    {
        // The access object lives until the pixels are in b. The result is a bitmap of its own,
        // which a later change of the shape does not touch.
        const TResourceAccess access(*Shape->Image());
        TBitmap32 b;
        b.Assign(*Shape->Image()->Bitmap());
        return b;
    }
    // Red goes up to 200 and green to 150 at this size, so nothing wraps past 255 and no two of
    // the 24 pixels are alike.
    const TBitmap32 original = Asymmetric(6, 4);
    TdtpCropBitmap* crop = nullptr;
};

TEST(ImageFrameRules, ToleranceTextAndTransparencyPlace)
{
    // The rows fit the position times 0.4, rounded and held between 0 and 100: 125 gives 50, 2
    // gives 0.8 and so 1, 1 gives 0.4 and so 0, and 255 gives 102 and so 100.
    const struct
    {
        int32_t Position;
        const char* Text;
    } rows[] = {{125, "50%"}, {255, "100%"}, {251, "100%"}, {250, "100%"}, {-5, "0%"},
                {0, "0%"},    {1, "0%"},     {2, "1%"},     {5, "2%"}};
    for (const auto& r : rows)
        EXPECT_EQ(ToleranceText(r.Position), QString::fromLatin1(r.Text)) << r.Position;

    TdtpBitmapShape plain;
    // A transparency effect already at 0 leaves the place at 0; only a colour adjustment in front
    // moves it to 1. The adjusted picture is then what the transparency works on.
    EXPECT_EQ(TransparencyEffectIndex(plain), 0);
    plain.EffectAddClass(TdtpTransparentEffect::StaticClass(), true);
    EXPECT_EQ(TransparencyEffectIndex(plain), 0);
    plain.EffectInsertClass(0, TdtpImageEnEffect::StaticClass(), true);
    EXPECT_EQ(TransparencyEffectIndex(plain), 1);
}

TEST_F(ImageFrame, RotatingFiveTimesTurnsOnceAndResetsTheCrop)
{
    auto f = Frame<TfrBitmapShape>();
    ASSERT_TRUE(f->srotate1->isEnabled());
    // A crop that differs from the default, so that the check of the reset below cannot pass by
    // chance.
    crop->SetCropRect(TRect{1, 1, 3, 3});
    // Without this, steps recorded while the shape was set up could be counted along with the
    // turns.
    doc.UndoClear();
    // The clicks go through 90, 180, 270, 0 and 90 degrees.
    for (int i = 0; i < 5; ++i)
        f->srotate1->click();
    EXPECT_EQ(crop->ImageRotate(), 90);
    // One turn of the source is enough to compare with: if the four turns before it lost or moved
    // a pixel, the pictures would differ.
    TBitmap32 expected;
    expected.Assign(original);
    Rotate90Right(expected);
    EXPECT_TRUE(SamePixels(Shown(crop), expected));
    EXPECT_EQ(crop->CropRect(), crop->GetDefaultCropRect());
    EXPECT_EQ(UndoSteps(), 5);
    // One undo takes back one turn: four turns are a full circle.
    doc.Undo();
    EXPECT_EQ(crop->ImageRotate(), 0);
    EXPECT_TRUE(SamePixels(Shown(crop), original));
}

TEST_F(ImageFrame, TitleControlsAndTheLogoBindingWithoutContacts)
{
    auto* second = Add<TdtpBitmapShape>(40, 5, 10, 10);
    second->Image()->LoadFromBitmap(&original, QStringLiteral(".png"));
    crop->SetFlipped(true);
    Select({crop, second}, crop);
    auto f = Frame<TfrBitmapShape>();
    EXPECT_EQ(f->TitleLabel()->text(), QStringLiteral("Add Image (2)"));
    EXPECT_TRUE(f->chbFlipped->isChecked());
    EXPECT_FALSE(f->chbMirrored->isChecked());
    EXPECT_TRUE(f->sGroupBox8->isEnabled());
    // Without a contact panel the binding is offered but not enabled.
    EXPECT_FALSE(f->datatable->isEnabled());
    EXPECT_FALSE(f->datatable->toolTip().isEmpty());
    // The preview shows the picture on the chessboard.
    ASSERT_FALSE(f->ImageEnView2->pixmap().isNull());
    const QImage preview = f->ImageEnView2->pixmap().toImage();
    // The board has white at 0, 0 and grey at 8, 0, so its squares are at most 8 pixels wide. 52,
    // 37 is the middle of 105 by 75, where the picture has to cover the board.
    EXPECT_EQ(preview.size(), QSize(105, 75));
    EXPECT_EQ(QColor(preview.pixel(0, 0)), QColor(Qt::white));
    EXPECT_EQ(QColor(preview.pixel(8, 0)), QColor(204, 204, 204));
    EXPECT_NE(QColor(preview.pixel(52, 37)), QColor(Qt::white));
    // Mirroring goes to both shapes.
    f->chbMirrored->click();
    EXPECT_TRUE(crop->Mirrored());
    EXPECT_TRUE(second->Mirrored());
    // Rotating and cropping need a crop image.
    Select({second}, second);
    f->SetDocument(&doc);
    EXPECT_EQ(f->TitleLabel()->text(), QStringLiteral("Add Image"));
    EXPECT_FALSE(f->srotate1->isEnabled());
    // A background shape has no binding box and keeps no aspect.
    crop->SetName(QStringLiteral("tlo"));
    // The aspect is switched on in the shape itself, so the empty check box below comes from the
    // background name and not from the shape's value.
    crop->SetPreserveAspect(true);
    Select({crop}, crop);
    f->SetDocument(&doc);
    // isVisibleTo asks whether the box would show if the frame did, so the answer does not depend
    // on the frame being on screen.
    EXPECT_FALSE(f->datatable->isVisibleTo(f.get()));
    EXPECT_FALSE(f->chbPreserveAspect->isChecked());
}

// Answers in place of the contact panel. A test sets Connected and Logo to choose what the frame
// is told, and Framed holds whether the last call was to show or to hide the logo's frame.
struct TFakeLogoContacts : TfrContactFields
{
    bool ContactsConnected() const override { return Connected; }
    QString FieldCaption(int32_t) const override { return {}; }
    QString FieldText(int32_t) const override { return {}; }
    void ShowFieldFrame(int32_t) override {}
    QString LogoFile() const override { return Logo; }
    void ShowLogoFrame() override { Framed = true; }
    void HideFieldFrame() override { Framed = false; }
    bool Connected = true;
    QString Logo;
    bool Framed = false;
};

TEST_F(ImageFrame, DataFromTableBindsTheLogoInOneStep)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The logo is 5 by 3 while the shape is 30 by 20, so a shape that took over the picture's
    // proportions would fail the size checks below.
    const TBitmap32 logo = Asymmetric(5, 3);
    const QString logoFile = dir.filePath(QStringLiteral("logo.png"));
    ASSERT_TRUE(logo.ImageView().save(logoFile));
    TFakeLogoContacts contacts;
    // The host belongs to the fixture and outlives this local object, so the pointer is cleared at
    // the end of the test.
    host.Contacts = &contacts;
    const float width = crop->DocWidth(), height = crop->DocHeight();

    // Disconnected: nothing to bind to.
    contacts.Connected = false;
    auto f = Frame<TfrBitmapShape>();
    EXPECT_FALSE(f->datatable->isEnabled());
    EXPECT_FALSE(f->datatable->isChecked());

    // A contact without a readable logo file: the shape is bound and keeps its picture. The
    // binding is the shape's name and tag, which (as for texts) are no step of the undo list.
    contacts.Connected = true;
    f->SetDocument(&doc);
    ASSERT_TRUE(f->datatable->isEnabled());
    f->datatable->click();
    EXPECT_EQ(crop->Name(), QStringLiteral("sDBEdit15"));
    EXPECT_EQ(crop->Tag(), BoundShapeTag);
    EXPECT_TRUE(contacts.Framed);
    EXPECT_TRUE(SamePixels(Shown(crop), original));
    EXPECT_EQ(UndoSteps(), 0);
    // Unticked: unbound, the frame hidden.
    f->datatable->click();
    EXPECT_EQ(crop->Tag(), 0);
    EXPECT_FALSE(contacts.Framed);

    // With the contact's logo: loaded into the shape's frame as it stands, one step.
    contacts.Logo = logoFile;
    f->SetDocument(&doc);
    EXPECT_FALSE(f->datatable->isChecked());
    f->datatable->click();
    EXPECT_EQ(crop->Tag(), BoundShapeTag);
    EXPECT_TRUE(SamePixels(Shown(crop), logo));
    EXPECT_FLOAT_EQ(crop->DocWidth(), width);
    EXPECT_FLOAT_EQ(crop->DocHeight(), height);
    // The step is the picture's alone: the binding without a logo above changed the name and tag
    // too and recorded none.
    EXPECT_EQ(UndoSteps(), 1);
    EXPECT_TRUE(f->datatable->isChecked());

    // Showing a bound shape again changes nothing in the document.
    const bool modified = doc.Modified();
    f->SetDocument(&doc);
    EXPECT_TRUE(f->datatable->isChecked());
    EXPECT_EQ(UndoSteps(), 1);
    EXPECT_EQ(doc.Modified(), modified);

    // Undo takes the picture back.
    doc.Undo();
    EXPECT_TRUE(SamePixels(Shown(crop), original));
    host.Contacts = nullptr;
}

TEST_F(ImageFrame, TransparencyGoesBehindTheColourAdjustment)
{
    auto f = Frame<TfrBitmapShape>();
    // The first tick adds the effect. The slider and the colour then edit that same effect, which
    // is why the count is still 1 afterwards.
    f->sTrans1->click();
    ASSERT_EQ(crop->EffectCount(), 1);
    auto* trans = dynamic_cast<TdtpTransparentEffect*>(crop->Effects(0));
    ASSERT_TRUE(trans);
    EXPECT_TRUE(trans->Enabled());
    f->sTrackBar1->setValue(125);
    EXPECT_EQ(f->stol->text(), QStringLiteral("50%"));
    EXPECT_EQ(trans->Tolerance(), 125);
    f->sColorPanel1hex25->setText(QStringLiteral("FF8000"));
    // setText sends neither textEdited nor returnPressed, as typing would, so the handler is
    // called directly.
    f->sColorPanel1hex25Change();
    // The text is in the order red, green, blue, while TColor has red in its lowest byte: FF8000
    // becomes 0x0080FF.
    EXPECT_EQ(trans->TransColor(), TColor(0x0080FF));
    EXPECT_EQ(crop->EffectCount(), 1);

    // A shape with a colour adjustment at 0 gets its transparency at 1.
    auto* other = Add<TdtpCropBitmap>(40, 5, 10, 10);
    other->Image()->LoadFromBitmap(&original, QStringLiteral(".png"));
    other->EffectInsertClass(0, TdtpImageEnEffect::StaticClass(), true);
    Select({other}, other);
    f->SetDocument(&doc);
    EXPECT_FALSE(f->sTrans1->isChecked());
    EXPECT_EQ(f->stol->text(), QStringLiteral("0%"));
    f->sTrans1->click();
    ASSERT_EQ(other->EffectCount(), 2);
    EXPECT_TRUE(dynamic_cast<TdtpImageEnEffect*>(other->Effects(0)));
    EXPECT_TRUE(dynamic_cast<TdtpTransparentEffect*>(other->Effects(1)));
    EXPECT_EQ(UndoSteps(), 1);
}

TEST(ColorAdjust, LinesOfThePagesInOrder)
{
    TColorAdjustValues v;
    EXPECT_TRUE(ColorAdjustLines(v).isEmpty());
    // With no earlier list and nothing changed there is not even a closing line.
    EXPECT_EQ(ColorAdjustList(QString(), v), QString());
    v.Contrast = 30;
    v.Brightness = -10;
    v.HslLum = 5;
    v.Red = 12;
    v.Equalize = true;
    v.Gamma = 1.5;
    v.GammaGreen = false;
    // A page writes all its values as soon as one differs from its neutral setting: HslLum 5 gives
    // "HSL;0;0;5". The untouched HSV page gives no line. The gamma line has two decimals and then
    // a switch for each channel, the middle one being green.
    EXPECT_EQ(ColorAdjustLines(v),
              QStringList({"Contrast;30;0;-10", "HSL;0;0;5", "RGB;12;0;0",
                           "Threshold;0,0,0;255,255,255;0,0,0;255,255,255;",
                           "GammaCorrection;1.50;true;false;true"}));
    TColorAdjustValues w;
    w.HsvHue = 90;
    // AutoLevels writes a Threshold line that ends in (Equalize), while Equalize in the list above
    // writes one without that ending.
    w.AutoLevels = true;
    // Earlier operations stay ahead of the new ones; the closing line never runs.
    EXPECT_EQ(ColorAdjustList(QStringLiteral("Contrast;30;0;-10\nbrak"), w),
              QStringLiteral("Contrast;30;0;-10\nHSV;90;0;0\n"
                             "Threshold;0,0,0;255,255,255;0,0,0;0,0,0;(Equalize)\nbrak"));
}

TEST_F(ImageFrame, TheEffectReplaysWhatTheDialogPreviewed)
{
    const TBitmap32 photo = Asymmetric(7, 5);
    TColorAdjustDlg dlg(photo, QString());
    // Values on five pages, so that the order of the operations and the rounding between them have
    // to match as well.
    TColorAdjustValues v;
    v.Contrast = 40;
    v.Brightness = 12;
    v.HsvHue = 45;
    v.HslSat = -20;
    v.Blue = -30;
    v.Gamma = 1.8;
    dlg.SetValues(v);
    EXPECT_EQ(dlg.edContrast->value(), 40);
    // The dialog's preview changed the picture ...
    EXPECT_FALSE(SamePixels(dlg.PreviewBitmap(), dlg.Reduced()));
    // ... and the effect holding the dialog's list renders exactly those pixels.
    TdtpImageEnEffect effect;
    effect.SetImageEnEffect(dlg.List());
    TBitmap32 replayed;
    // The replay starts from the same reduced picture as the preview. With a large source the full
    // picture would not even have the preview's size.
    replayed.Assign(dlg.Reduced());
    TImageOpBitmapSink sink(replayed);
    RunImageOpList(effect.ImageEnEffect(), sink);
    EXPECT_TRUE(SamePixels(replayed, dlg.PreviewBitmap()));

    // A large picture is previewed on a reduced copy.
    TColorAdjustDlg big(Asymmetric(900, 450), QString());
    // 900 by 450 is twice as wide as high, so the longer side takes the limit and the other half
    // of it.
    EXPECT_EQ(big.Reduced().Width(), ColorAdjustPreviewSide);
    EXPECT_EQ(big.Reduced().Height(), ColorAdjustPreviewSide / 2);
}

TEST_F(ImageFrame, ColourAdjustmentThroughTheFrameIsOneStep)
{
    auto f = Frame<TfrBitmapShape>();
    QString previewedList;
    // The hook changes a spin box as a user would and reads the list while the dialog still
    // exists, so that the effect can be compared with it after the click.
    f->ExecColorAdjust = [&](TColorAdjustDlg& D) {
        D.edHsvVal->setValue(-25);
        previewedList = D.List();
        return true;
    };
    f->sBitBtn2->click();
    ASSERT_GE(crop->EffectCount(), 1);
    auto* adjust = dynamic_cast<TdtpImageEnEffect*>(crop->Effects(0));
    ASSERT_TRUE(adjust);
    EXPECT_EQ(adjust->ImageEnEffect(), previewedList);
    EXPECT_EQ(previewedList, QStringLiteral("HSV;0;0;-25\nbrak"));
    EXPECT_TRUE(adjust->Enabled());
    EXPECT_TRUE(f->sEfect1->isChecked());
    EXPECT_EQ(UndoSteps(), 1);
    // Switching it off keeps the list; a cancelled dialog changes nothing.
    f->sEfect1->click();
    EXPECT_FALSE(adjust->Enabled());
    EXPECT_EQ(adjust->ImageEnEffect(), previewedList);
    f->ExecColorAdjust = [](TColorAdjustDlg&) { return false; };
    f->sBitBtn2->click();
    // The two steps are the adjustment and its switching off; the cancelled dialog adds none.
    // Undoing both also removes the effect that the first one added.
    EXPECT_EQ(UndoSteps(), 2);
    doc.Undo();
    doc.Undo();
    EXPECT_EQ(crop->EffectCount(), 0);
}

TEST_F(ImageFrame, EachRetouchButtonOpensItsToolAndTheResultIsOneStep)
{
    auto f = Frame<TfrBitmapShape>();
    const struct
    {
        QToolButton* Button;
        TRetouchTool Tool;
    } rows[] = {{f->tbtn_1, rtRedEye},
                {f->tbtn_2, rtClone},
                {f->tbtn_3, rtErase},
                {f->tbtn_4, rtRetouch},
                {f->tbtn_5, rtRestore}};
    for (const auto& r : rows) {
        ASSERT_TRUE(r.Button->isEnabled());
        // rtPaint is not among the expected tools, so a button that never reaches the hook fails
        // the check.
        TRetouchTool started = rtPaint;
        // The hook refers to this round's variable and must be replaced before another button is
        // clicked; the next round does so, and so does the painting part after the loop.
        f->RetouchServices.Exec = [&](TRDworkshop1& D) {
            started = D.CurrentTool();
            return false;
        };
        r.Button->click();
        EXPECT_EQ(started, r.Tool) << r.Button->objectName().toStdString();
    }
    EXPECT_EQ(doc.UndoCount(), 0); // cancelled: nothing changed
    EXPECT_TRUE(SamePixels(Shown(crop), original));

    // A dab of paint, then OK: the frame's picture comes back changed as one step.
    f->RetouchServices.Exec = [](TRDworkshop1& D) {
        // The button opens the dialog on the retouch tool, so the hook has to change to the brush
        // first.
        D.DownButton(D.ToolButton(rtPaint));
        D.RadiusBar->setValue(3);
        D.FeatherBar->setValue(0);
        // The point is given in picture pixels and turned into view coordinates, so the dab lands
        // on 2, 2 at whatever scale the view shows the picture.
        const QPointF p = D.View()->BitmapToView(QPointF(2, 2));
        QMouseEvent down(QEvent::MouseButtonPress, p, D.View()->mapToGlobal(p), Qt::LeftButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(D.View(), &down);
        // A press and a release with no move between them make one dab. The release names the left
        // button as the one that changed and no button as still held.
        QMouseEvent up(QEvent::MouseButtonRelease, p, D.View()->mapToGlobal(p), Qt::LeftButton,
                       Qt::NoButton, {});
        QApplication::sendEvent(D.View(), &up);
        D.btn_ok->click();
        // OK leaves its answer in the dialog's result, and the hook passes it on as if the dialog
        // had been run.
        return D.result() == QDialog::Accepted;
    };
    f->tbtn_4->click();
    EXPECT_FALSE(SamePixels(Shown(crop), original));
    EXPECT_EQ(UndoSteps(), 1);
    doc.Undo();
    EXPECT_TRUE(SamePixels(Shown(crop), original));

    // An empty shape offers no retouching.
    auto* empty = Add<TdtpBitmapShape>(40, 5, 10, 10);
    Select({empty}, empty);
    f->SetDocument(&doc);
    EXPECT_FALSE(f->sGroupBox8->isEnabled());
}

TEST_F(ImageFrame, MetafileFrameSwitchesTheAspect)
{
    auto* meta = Add<TdtpExposedMetafile>(5, 40, 20, 20);
    auto* meta2 = Add<TdtpExposedMetafile>(30, 40, 20, 20);
    meta->SetPreserveAspect(false);
    Select({meta, meta2}, meta);
    auto f = Frame<TfrExposedMetafile>();
    EXPECT_EQ(f->TitleLabel()->text(), QStringLiteral("Add Metafile (2)"));
    EXPECT_FALSE(f->chbPreserveAspect->isChecked());
    EXPECT_FALSE(f->chbOverridePen->isVisibleTo(f.get()));
    // Both shapes take the new state of the box instead of each reversing its own, so meta2 ends
    // up like meta whatever it had before.
    f->chbPreserveAspect->click();
    EXPECT_TRUE(meta->PreserveAspect());
    EXPECT_TRUE(meta2->PreserveAspect());
    f->chbPreserveAspect->click();
    EXPECT_FALSE(meta->PreserveAspect());
    EXPECT_FALSE(meta2->PreserveAspect());
}

} // namespace
} // namespace plakora::test

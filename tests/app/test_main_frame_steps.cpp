// Edits made in the property frames of pictures, on the main window: recolouring a clipart in
// the metafile frame is one undo step per change, and the image frame's colour adjustment
// cancelled leaves the shape, the frame and the card as they were.
#include "MainInsertFixture.h"

#include "app/FrameClasses.h"
#include "engine/effects/dtpImageEnEffect.h"
#include "engine/shapes/dtpCropBitmap.h"
#include "engine/shapes/dtpExposedMetafile.h"
#include "panels/frames/ColorAdjustDlg.h"
#include "panels/frames/frBitmapShape.h"
#include "panels/frames/frExposedMetafile.h"
#include "support/MetafileWriter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QToolButton>

#include <functional>

using namespace plakora;
using namespace plakora::test;

namespace {

using MainFrameSteps = MainWindowCard;

// The undo steps on the list (a step's later commands join the one before them).
int Steps(const TdtpDocument& Doc)
{
    int n = 0;
    for (int i = 0; i < Doc.UndoCount(); ++i)
        n += !Doc.UndoItem(i)->IncludePrev();
    return n;
}

// The clipart's pixels in the page drawn at 150 dpi that are close to Color.
int PixelsOf(TdtpDocument& Doc, QRgb Color)
{
    const QImage img = Doc.CurrentPage()->RenderToImage(150);
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y);
            n += std::abs(qRed(c) - qRed(Color)) < 40 && std::abs(qGreen(c) - qGreen(Color)) < 40 &&
                 std::abs(qBlue(c) - qBlue(Color)) < 40;
        }
    return n;
}

} // namespace

// The clipart is recoloured with its forced pen and brush; each change is one step that
// Ctrl+Z takes back, the changes before it staying.
TEST_F(MainFrameSteps, RecolouringAClipartIsOneStepPerChange)
{
    // A blue outlined square on a green fill.
    TEmfWriter emf(100, 100);
    emf.CreatePen(1, 0, 6, 0xFF0000).Select(1).CreateBrush(2, 0, 0x00C000).Select(2);
    emf.Rectangle(10, 10, 90, 90);
    auto* clip = dynamic_cast<TdtpExposedMetafile*>(
        doc->Shapes(doc->ShapeAdd(std::make_unique<TdtpExposedMetafile>())));
    ASSERT_NE(clip, nullptr);
    clip->SetDocBounds(5, 5, 40, 40);
    clip->Image()->LoadFromBytes(emf.Bytes(), QStringLiteral(".emf"));
    clip->Regenerate();
    doc->UndoClear();
    Click(25, 25);
    auto* frame = dynamic_cast<TfrExposedMetafile*>(w->ShapeFrameHost()->Frame());
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(doc->FocusedShape(), clip);
    ASSERT_GT(PixelsOf(*doc, qRgb(0, 0xC0, 0)), 100) << "the clipart's own green";

    const struct
    {
        const char* Change;
        std::function<void()> Do;
        std::function<QString()> Value;
    } changes[] = {
        {"Override Pen",
         [&] {
             frame->chbOverridePen->setChecked(true);
             frame->chbOverridePenClick();
         },
         [&] { return QString::number(clip->OverridePen()); }},
        {"the pen's colour",
         [&] {
             frame->cpbPenColor->SetColor(0x0000FF); // red
             frame->cpbPenColorChange();
         },
         [&] { return QString::number(clip->Pen().Color(), 16); }},
        {"the pen's width", [&] { frame->edPenWidth->setValue(4); },
         [&] { return QString::number(clip->Pen().Width()); }},
        {"Override Brush",
         [&] {
             frame->chbOverrideBrush->setChecked(true);
             frame->chbOverrideBrushClick();
         },
         [&] { return QString::number(clip->OverrideBrush()); }},
        {"the brush's colour",
         [&] {
             frame->cpbBrushColor->SetColor(0x00FFFF); // yellow
             frame->cpbBrushColorChange();
         },
         [&] { return QString::number(clip->Brush().Color(), 16); }},
        {"the brush's style", [&] { frame->cbbBrushStyle->setCurrentIndex(6); }, // cross
         [&] { return QString::number(clip->Brush().Style()); }},
    };
    std::vector<QString> before;
    for (const auto& c : changes) {
        SCOPED_TRACE(c.Change);
        before.push_back(c.Value());
        const int steps = doc->UndoCount();
        frame = dynamic_cast<TfrExposedMetafile*>(w->ShapeFrameHost()->Frame());
        ASSERT_NE(frame, nullptr);
        c.Do();
        EXPECT_NE(c.Value(), before.back()) << "the change is made";
        EXPECT_EQ(doc->UndoCount(), steps + 1) << "as one step";
    }
    clip->Regenerate();
    EXPECT_LT(PixelsOf(*doc, qRgb(0, 0xC0, 0)), 10) << "recoloured: the green is gone";
    EXPECT_GT(PixelsOf(*doc, qRgb(0xFF, 0, 0)), 50) << "the forced red pen";
    for (size_t i = std::size(changes); i-- > 0;) {
        SCOPED_TRACE(changes[i].Change);
        std::vector<QString> now;
        for (const auto& c : changes)
            now.push_back(c.Value());
        Run("acUndo");
        EXPECT_EQ(changes[i].Value(), before[i]) << "Ctrl+Z takes the change back";
        for (size_t j = 0; j < i; ++j)
            EXPECT_EQ(changes[j].Value(), now[j]) << "and leaves " << changes[j].Change;
    }
    clip->Regenerate();
    EXPECT_GT(PixelsOf(*doc, qRgb(0, 0xC0, 0)), 100) << "the clipart's own colours again";
}

// The colour adjustment opened and cancelled changes nothing: "Color Adjust" keeps its state,
// the card is not marked changed and no step is recorded. Confirmed, it is one step.
TEST_F(MainFrameSteps, AColourAdjustmentCancelledChangesNothing)
{
    auto* photo = dynamic_cast<TdtpCropBitmap*>(
        doc->Shapes(doc->ShapeAdd(std::make_unique<TdtpCropBitmap>())));
    ASSERT_NE(photo, nullptr);
    photo->SetDocBounds(5, 5, 40, 30);
    photo->Image()->LoadFromFile(Png("photo.png", 120, 80), doc->PageWidth(), doc->PageHeight(),
                                 150);
    // The card as the user opens it, saved before.
    const QString card = dir.filePath("photo.pkd");
    w->SaveDocument(card);
    ASSERT_TRUE(w->LoadDocument(card));
    photo = dynamic_cast<TdtpCropBitmap*>(doc->Shapes(0));
    ASSERT_NE(photo, nullptr);
    Click(25, 20);
    ASSERT_EQ(doc->FocusedShape(), photo);
    auto* frame = dynamic_cast<TfrBitmapShape*>(w->ShapeFrameHost()->Frame());
    ASSERT_NE(frame, nullptr);
    ASSERT_FALSE(doc->Modified());
    const QString caption = w->windowTitle();
    const struct
    {
        const char* Answer;
        bool Ok;
    } answers[] = {{"Cancel", false}, {"Cancel again", false}, {"OK", true}};
    for (const auto& a : answers) {
        SCOPED_TRACE(a.Answer);
        frame = dynamic_cast<TfrBitmapShape*>(w->ShapeFrameHost()->Frame());
        ASSERT_NE(frame, nullptr);
        const bool ticked = frame->sEfect1->isChecked();
        const int steps = Steps(*doc);
        // The dialog runs as the user sees it; a press on its button closes it.
        frame->ExecColorAdjust = [&](TColorAdjustDlg& D) {
            QTimer::singleShot(0, &D, [&] {
                D.edContrast->setValue(40);
                if (a.Ok)
                    D.accept();
                else
                    D.reject();
            });
            return D.exec() == QDialog::Accepted;
        };
        frame->sBitBtn2->click();
        QApplication::processEvents();
        frame = dynamic_cast<TfrBitmapShape*>(w->ShapeFrameHost()->Frame());
        ASSERT_NE(frame, nullptr);
        const TdtpEffect* adjust = photo->EffectCount() > 0 ? photo->Effects(0) : nullptr;
        const bool adjusted = dynamic_cast<const TdtpImageEnEffect*>(adjust) != nullptr;
        if (!a.Ok) {
            EXPECT_EQ(frame->sEfect1->isChecked(), ticked) << "Color Adjust as it was";
            EXPECT_FALSE(adjusted);
            EXPECT_FALSE(doc->Modified()) << "the card is not changed";
            EXPECT_EQ(w->windowTitle(), caption);
            EXPECT_EQ(Steps(*doc), steps);
        } else {
            EXPECT_TRUE(frame->sEfect1->isChecked());
            EXPECT_TRUE(adjusted);
            EXPECT_TRUE(doc->Modified());
            EXPECT_EQ(Steps(*doc), steps + 1);
            Run("acUndo");
            EXPECT_EQ(photo->EffectCount(), 0);
        }
    }
}

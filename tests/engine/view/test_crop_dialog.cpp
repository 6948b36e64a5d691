// The crop dialog: a crop image without a picture asks for one through the shell's open
// dialog (a stub here) and loads it at the divisor's resolution, the band starts at the crop,
// moves and resizes through the mouse under the band rule, the outside is faded, OK applies
// the crop box with the preview off, "Replace Image" acts on the edited shape only on OK and
// an unreadable file leaves everything as it was; the shape's masks show inside the band.
#include "engine/effects/dtpMaskEffect.h"
#include "engine/effects/dtpMaskKinds.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/model/dtpShellServices.h"
#include "engine/shapes/dtpCropBand.h"
#include "engine/shapes/dtpCropBitmap.h"
#include "engine/shapes/dtpShapeKinds.h"
#include "engine/view/dtpCropImageView.h"
#include "engine/view/frmCropBitmap.h"
#include "platform/imageio/ImageIO.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

using namespace plakora;

namespace {

QString WritePng(const QTemporaryDir& dir, const QString& name, int w, int h, TColor32 c)
{
    TBitmap32 b;
    b.SetSize(w, h, c);
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(EncodePng(b));
    return path;
}

struct StubServices;

class StubDialog : public TOpenImageEnDialog
{
public:
    explicit StubDialog(StubServices& S) : FServices(S) {}

protected:
    bool DoExecute() override;

private:
    StubServices& FServices;
};

struct StubServices : TShellServices
{
    std::unique_ptr<TOpenImageEnDialog> CreateOpenImageDialog() override
    {
        return std::make_unique<StubDialog>(*this);
    }
    QString ImageDialogDir() override { return QStringLiteral("/pictures/cards/"); }
    int32_t ImageLoadDivisor() override { return divisor; }
    QString LangConstant(const QString& Name) override
    {
        return Name == QLatin1String("strselcrop") ? QStringLiteral("Bildausschnitt") : QString();
    }
    QStringList answers; // files to answer in turn; an empty one cancels
    int executed = 0;
    QString lastInitialDir, lastFilter;
    bool lastShowAvi = true;
    int32_t divisor = 4;
};

bool StubDialog::DoExecute()
{
    ++FServices.executed;
    FServices.lastInitialDir = InitialDir();
    FServices.lastFilter = Filter;
    FServices.lastShowAvi = ShowAVI;
    if (FServices.answers.isEmpty()) return false;
    FFileName = FServices.answers.takeFirst();
    return !FFileName.isEmpty();
}

void Mouse(QWidget* w, QEvent::Type t, QPointF p, Qt::MouseButtons buttons)
{
    const Qt::MouseButton b = t == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(t, p, w->mapToGlobal(p), b, buttons, {});
    QApplication::sendEvent(w, &e);
}

void Drag(QWidget* w, QPointF from, QPointF to)
{
    Mouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton);
    Mouse(w, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    Mouse(w, QEvent::MouseMove, to, Qt::LeftButton);
    Mouse(w, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

// Runs Step on the crop dialog once it is shown modally.
void WhenShown(std::function<void(TfrmCropBitmap&)> Step)
{
    QTimer::singleShot(0, [Step] {
        auto* form = dynamic_cast<TfrmCropBitmap*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        Step(*form);
    });
}

struct CropDialog : ::testing::Test
{
    void SetUp() override
    {
        InitializeEngine();
        RegisterShapeKindClasses();
        InstallCropDialog();
        previous = SetShellServices(&services);
        auto owned = std::make_unique<TdtpCropBitmap>();
        shape = owned.get();
        doc.ShapeAdd(std::move(owned));
        shape->SetDocSize(50, 50);
    }
    void TearDown() override
    {
        SetShellServices(previous);
        SetCropDialogRunner(nullptr);
    }
    QTemporaryDir dir;
    StubServices services;
    TShellServices* previous = nullptr;
    TdtpDocument doc;
    TdtpCropBitmap* shape = nullptr;
};

} // namespace

TEST_F(CropDialog, AsksForAPictureThenAppliesTheMovedBand)
{
    services.answers << WritePng(dir, QStringLiteral("p.png"), 300, 200, 0xFF000000u);
    TRect seenBand, seenBox;
    QString caption;
    uint32_t outside = 0, inside = 0;
    WhenShown([&](TfrmCropBitmap& form) {
        caption = form.windowTitle();
        const TFloatRect b = form.ivBitmap->Band();
        seenBand = TRect{int(b.Left), int(b.Top), int(b.Right), int(b.Bottom)};
        // Drag the inside 40 picture pixels to the right (the band may reach the margin).
        const QRectF v = form.ivBitmap->BandInView();
        const double s = form.ivBitmap->Scale();
        Drag(form.ivBitmap, v.center(), v.center() + QPointF(40 * s, 0));
        form.ivBitmap->RenderBuffer();
        const QImage& buf = form.ivBitmap->Buffer();
        const QPointF in = form.ivBitmap->BandInView().center();
        const QPointF out = form.ivBitmap->PictureToView(2, 100);
        inside = buf.pixel(int(in.x()), int(in.y()));
        outside = buf.pixel(int(out.x()), int(out.y()));
        seenBox = form.GetCropBox();
        // The dialog holds no access to the shape's picture: the resource thread may drop it.
        EXPECT_EQ(shape->Image()->AccessCount(), 0);
        shape->Image()->Drop();
        EXPECT_LT(shape->Image()->Level(), 2);
        form.btnOK->click();
    });
    shape->Edit();
    EXPECT_EQ(services.executed, 1);
    EXPECT_EQ(services.lastInitialDir, QStringLiteral("/pictures/cards"));
    EXPECT_FALSE(services.lastShowAvi);
    EXPECT_TRUE(services.lastFilter.contains(QStringLiteral("*.png"), Qt::CaseInsensitive));
    EXPECT_EQ(caption, QStringLiteral("Bildausschnitt"));
    // The shape kept its size and got the default crop, which the band showed.
    EXPECT_FLOAT_EQ(shape->DocWidth(), 50);
    EXPECT_EQ(seenBand, (TRect{50, 0, 250, 200}));
    // Margin: 20 mm at min(300/50, 200/50) = 4 px/mm = 80 px, so 40 px right is allowed.
    EXPECT_EQ(seenBox, (TRect{90, 0, 290, 200}));
    EXPECT_EQ(shape->CropRect(), seenBox);
    EXPECT_FALSE(shape->Preview());
    EXPECT_EQ(inside, 0xFF000000u);
    EXPECT_EQ(outside, 0xFF7F7F7Fu) << "opaque pixels outside the band become half white";
    EXPECT_FLOAT_EQ(shape->DialogLoadDpi(), doc.RenderDPI() * 2 / 4);
}

TEST_F(CropDialog, SideHandleKeepsTheAspectAndTheMargin)
{
    services.answers << WritePng(dir, QStringLiteral("p.png"), 300, 200, 0xFF000000u);
    TRect box;
    WhenShown([&](TfrmCropBitmap& form) {
        const QRectF v = form.ivBitmap->BandInView();
        const double s = form.ivBitmap->Scale();
        // Pull the right handle far out: the band grows in both directions up to the margin.
        const QPointF right(v.right(), v.center().y());
        ASSERT_EQ(form.ivBitmap->GripAt(right), TdtpCropImageView::bgRight);
        Drag(form.ivBitmap, right, right + QPointF(400 * s, 0));
        box = form.GetCropBox();
        form.btnOK->click();
    });
    shape->Edit();
    // 200 x 200 grows by at most (200 + 160) / 200: 360 x 360, its top-left kept in the area.
    EXPECT_EQ(box.Right - box.Left, box.Bottom - box.Top);
    EXPECT_EQ(box.Bottom - box.Top, 360);
    EXPECT_GE(box.Left, -80);
    EXPECT_LE(box.Right, 380);
    EXPECT_EQ(shape->CropRect(), box);
}

TEST_F(CropDialog, MasksOfTheShapeShowFadedInsideTheBand)
{
    services.answers << WritePng(dir, QStringLiteral("p.png"), 300, 300, 0xFF000000u);
    // Black picture; the band's pixels read 0 where nothing fades them.
    auto shade = [](const QImage& img, QPointF p) { return qRed(img.pixel(p.toPoint())); };
    auto measure = [&](int& centre, int& corner) {
        WhenShown([&](TfrmCropBitmap& form) {
            const QRectF v = form.ivBitmap->BandInView();
            const QImage img = form.ivBitmap->grab().toImage();
            centre = shade(img, v.center());
            // Inside the band, outside an ellipse inscribed in it.
            corner = shade(img, v.topLeft() + QPointF(v.width() * 0.12, v.height() * 0.12));
            form.btnOK->click();
        });
        shape->Edit();
    };
    int centre = -1, corner = -1;
    measure(centre, corner);
    EXPECT_LE(centre, 2);
    EXPECT_LE(corner, 2) << "no mask: the band's inside is the picture";

    auto* effect =
        static_cast<TdtpMaskEffect*>(shape->EffectAddClass(TdtpMaskEffect::StaticClass(), true));
    ASSERT_NE(effect, nullptr);
    effect->MaskAdd(std::make_unique<TdtpPolygonMask>()); // an ellipse over the whole box
    measure(centre, corner);
    EXPECT_LE(centre, 2) << "what the mask keeps stays almost unchanged";
    EXPECT_NEAR(corner, 128, 2) << "what the mask takes away is half white";
}

TEST_F(CropDialog, ReplaceImageKeepsThePictureUntilOk)
{
    shape->Image()->LoadFromFile(WritePng(dir, QStringLiteral("a.png"), 300, 200, 0xFF000000u));
    const QString bad = dir.filePath(QStringLiteral("bad.png"));
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
    }
    const QString other = WritePng(dir, QStringLiteral("b.png"), 100, 400, 0xFFFFFFFFu);
    services.answers << bad << other << other;
    int32_t wDuring = 0;
    TRect bandAfter;
    // Cancelled: the replacement chosen in the dialog is not applied.
    WhenShown([&](TfrmCropBitmap& form) {
        form.srepimage1->click(); // unreadable: nothing changes
        EXPECT_EQ(form.ivBitmap->PictureWidth(), 300);
        form.srepimage1->click();
        EXPECT_EQ(form.ivBitmap->PictureWidth(), 100);
        int32_t hDuring = 0;
        shape->PictureSize(wDuring, hDuring);
        form.reject();
    });
    shape->Edit();
    EXPECT_EQ(wDuring, 300) << "the shape's picture is untouched while the dialog is open";
    int32_t w = 0, h = 0;
    ASSERT_TRUE(shape->PictureSize(w, h));
    EXPECT_EQ(w, 300);

    // Accepted: the new picture and the crop arrive as one undo step.
    doc.UndoClear();
    const TRect oldCrop = shape->CropRect();
    WhenShown([&](TfrmCropBitmap& form) {
        form.srepimage1->click();
        const TFloatRect b = form.ivBitmap->Band();
        bandAfter = TRect{int(b.Left), int(b.Top), int(b.Right), int(b.Bottom)};
        form.btnOK->click();
    });
    shape->Edit();
    ASSERT_TRUE(shape->PictureSize(w, h));
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 400);
    EXPECT_EQ(bandAfter, DefaultCropRectFor(100, 400, 50, 50));
    EXPECT_EQ(shape->CropRect(), bandAfter);
    doc.Undo();
    EXPECT_EQ(doc.UndoCount(), 0);
    ASSERT_TRUE(shape->PictureSize(w, h));
    EXPECT_EQ(w, 300);
    EXPECT_EQ(shape->CropRect(), oldCrop);
}

TEST_F(CropDialog, ShapeOfNoSizeOpensWithoutDividingByZero)
{
    shape->Image()->LoadFromFile(WritePng(dir, QStringLiteral("a.png"), 300, 200, 0xFF000000u));
    shape->SetDocSize(0, 0);
    shape->SetCropRect(shape->GetDefaultCropRect());
    ASSERT_EQ(shape->CropRect(), (TRect{150, 100, 150, 100}));
    int32_t scale = -1;
    WhenShown([&](TfrmCropBitmap& form) {
        scale = form.FScale;
        const QPointF c = form.ivBitmap->PictureToView(150, 100);
        Drag(form.ivBitmap, c + QPointF(1, 1), c + QPointF(30, 30));
        form.btnOK->click();
    });
    shape->Edit();
    EXPECT_EQ(scale, 236);
    const TRect r = shape->CropRect();
    EXPECT_GE(r.Left, -236);
    EXPECT_LE(r.Right, 300 + 236);
}

// A picture chosen for the crop image, first or as a replacement, keeps its file's bytes and
// every pixel; the dialog shows it from a copy no larger than it is shown, while its band and
// crop box stay in the picture's own pixels.
TEST_F(CropDialog, ChosenPicturesKeepTheirFileAndResolution)
{
    services.divisor = 4; // the page's size at a quarter of twice the render resolution
    const QString first = WritePng(dir, QStringLiteral("first.png"), 4200, 2800, 0xFF204060u);
    const QString second = WritePng(dir, QStringLiteral("second.png"), 2600, 5200, 0xFF604020u);
    auto fileBytes = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    services.answers << first;
    TRect box;
    int32_t shownW = 0, fullW = 0;
    WhenShown([&](TfrmCropBitmap& form) {
        shownW = form.ivBitmap->ShownPicture().width();
        fullW = form.ivBitmap->PictureWidth();
        box = form.GetCropBox();
        form.btnOK->click();
    });
    shape->Edit();
    int32_t w = 0, h = 0;
    ASSERT_TRUE(shape->PictureSize(w, h));
    EXPECT_EQ(w, 4200);
    EXPECT_EQ(h, 2800);
    EXPECT_TRUE(shape->Image()->Bytes() == fileBytes(first));
    EXPECT_EQ(fullW, 4200);
    EXPECT_LE(shownW, TdtpCropImageView::MaxShownSide);
    EXPECT_EQ(box, DefaultCropRectFor(4200, 2800, 50, 50));

    services.answers << second;
    WhenShown([&](TfrmCropBitmap& form) {
        form.srepimage1->click();
        fullW = form.ivBitmap->PictureWidth();
        form.btnOK->click();
    });
    shape->Edit();
    ASSERT_TRUE(shape->PictureSize(w, h));
    EXPECT_EQ(w, 2600);
    EXPECT_EQ(h, 5200);
    EXPECT_EQ(fullW, 2600);
    EXPECT_TRUE(shape->Image()->Bytes() == fileBytes(second));
    EXPECT_EQ(shape->CropRect(), DefaultCropRectFor(2600, 5200, 50, 50));
}

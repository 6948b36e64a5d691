// A shadow added through the effect panel to a text made in the main window is whole in every
// output the user has: the document view, the print preview's PDF and its exported sheet, the
// PNG exports at 300 and 600 dpi and the CMYK TIFF, also after the card is saved and opened again.
// Whole means: the same pixels as the same card drawn with margins far wider than any shadow needs,
// so that no part of the shadow is cut, not even its faint outer blur; and, for texts in other
// faces, sizes and styles, that the shadow reaches below the letters by as much as it is shifted,
// also in a face whose glyphs reach out of their cells, where the letters reach as far as their
// outlines.
#include "app/MainInsertFixture.h"
#include "app/effects/ShadowEditor.h"

#include "app/FrameClasses.h"
#include "engine/effects/dtpShadowEffect.h"
#include "engine/text/OutlineTestUtil.h"
#include "engine/text/dtpFontRenderer.h"
#include "engine/text/dtpPolygonText.h"
#include "engine/text/dtpTextBaseShape.h"
#include "output/ExportCMYK.h"
#include "output/ExportImage.h"
#include "output/PreviewSheets.h"
#include "output/PrintDialogEx.h"
#include "output/frmDemo.h"
#include "panels/effects/frEffect.h"
#include "panels/effects/frKnobInlays.h"
#include "panels/frames/frTextBaseShape.h"
#include "support/IccTestProfiles.h"
#include "support/PdfCheck.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QtTest/QTest>

#include <tiffio.h>

#include <climits>
#include <functional>
#include <string_view>
#include <vector>

using namespace plakora;
using namespace plakora::test;

namespace {

// A text given margins of 8 mm, which hold any ink, for the scope's life; its own margins come
// back after.
struct TRoomyMargins
{
    explicit TRoomyMargins(TdtpTextBaseShape& AText)
        : Text(AText), L(AText.CurbLeft()), T(AText.CurbTop()), R(AText.CurbRight()),
          B(AText.CurbBottom())
    {
        Text.SetCurbSize(8);
        Text.Invalidate();
    }
    ~TRoomyMargins()
    {
        Text.SetCurbSizes(L, T, R, B);
        Text.Invalidate();
    }
    TRoomyMargins(const TRoomyMargins&) = delete;
    TRoomyMargins& operator=(const TRoomyMargins&) = delete;
    TdtpTextBaseShape& Text;
    float L, T, R, B;
};

// An output as an image, with where the card's top left corner lies in it and its pixels per
// millimetre along each axis.
struct TOutput
{
    QImage Image;
    QPointF Origin;
    double Dx = 0, Dy = 0;
};

QImage ReadCmykTiffAsRgb(const QString& File)
{
    TIFF* t = TIFFOpen(QFile::encodeName(File).constData(), "r");
    if (!t) return {};
    uint32_t w = 0, h = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    QImage img(int(w), int(h), QImage::Format_RGB32);
    std::vector<uint8_t> row(size_t(TIFFScanlineSize(t)));
    for (uint32_t y = 0; y < h && !img.isNull(); ++y) {
        if (TIFFReadScanline(t, row.data(), y, 0) != 1) {
            img = QImage();
            break;
        }
        // The inks as a grey of what they leave of white: enough to see where ink lies.
        auto* out = reinterpret_cast<QRgb*>(img.scanLine(int(y)));
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t* p = &row[4 * x];
            const auto left = [&](int ink) { return (255 - ink) * (255 - p[3]) / 255; };
            out[x] = qRgb(left(p[0]), left(p[1]), left(p[2]));
        }
    }
    TIFFClose(t);
    return img;
}

// How a text is made: where it is placed (by a click, or by a drag of DragWidth x
// DragHeight mm), its size in points, its face (nullptr: the new text's own) and style.
struct TLook
{
    float X = 18, Y = 20;
    float DragWidth = 0, DragHeight = 0;
    double Pts = 14;
    const char* Face = nullptr;
    bool Bold = false, Italic = false;
};

class ShadowOutputs : public MainWindowCard
{
protected:
    void SetUp() override
    {
        MainWindowCard::SetUp();
        ASSERT_TRUE(PopplerThere()) << "poppler-utils not installed";
        ASSERT_TRUE(TExportCMYK::SelectFile(*w->RgbProfileList(), TestRgbProfile()));
        ASSERT_TRUE(TExportCMYK::SelectFile(*w->CmykProfileList(), TestCmykProfile()));
        w->SetForm(image.objectName(), &image);
        w->SetForm(cmyk.objectName(), &cmyk);
    }
    void TearDown() override
    {
        w->PreviewOpened = nullptr;
        w->SetForm(image.objectName(), nullptr);
        w->SetForm(cmyk.objectName(), nullptr);
        MainWindowCard::TearDown();
    }

    template <class T> T* FrameChild(QWidget* Frame, const char* Name)
    {
        return Frame ? Frame->findChild<T*>(QString::fromLatin1(Name)) : nullptr;
    }

    // File > Save As, a new card, and the saved card opened again: its top shape as a text,
    // or null when the card does not open.
    TdtpTextBaseShape* SaveAndReopen()
    {
        FileAnswer = dir.filePath(QStringLiteral("card.pkd"));
        Run("acFileSaveAs");
        Run("acFileNew");
        if (!w->LoadDocument(dir.filePath(QStringLiteral("card.pkd")))) return nullptr;
        QApplication::processEvents();
        return dynamic_cast<TdtpTextBaseShape*>(Top());
    }

    // In the Effects tab: Shadow chosen among the available effects and added, then its Depth
    // typed (or, with ByArrows, stepped up to 8 with the Up key, one repaint a step), and Blur
    // and Intensity typed when given (0 leaves them as a new shadow has them).
    TdtpShadowEffect* AddShadow(TdtpTextBaseShape& Text, double Blur = 0,
                                double IntensityPercent = 0, bool ByArrows = false)
    {
        TfrShadowInlay* inlay = AddShadowInEffectsTab(*w);
        if (!inlay) return nullptr;
        const auto type = [](QAbstractSpinBox* Box, const QString& Value) {
            Box->setFocus();
            Box->selectAll();
            QTest::keyClicks(Box, Value);
            QTest::keyClick(Box, Qt::Key_Return);
        };
        if (ByArrows) {
            EXPECT_LT(inlay->shsize->value(), 8) << "a new shadow is shallower";
            inlay->shsize->setFocus();
            for (int i = 0; i < 20 && inlay->shsize->value() < 8; ++i) {
                QTest::keyClick(inlay->shsize, Qt::Key_Up);
                QApplication::processEvents();
            }
        } else {
            type(inlay->shsize, QStringLiteral("8"));
        }
        if (Blur > 0) type(inlay->DSEBlur, QString::number(Blur));
        if (IntensityPercent > 0) type(inlay->DSEIntensity, QString::number(IntensityPercent));
        QApplication::processEvents();
        auto* shadow =
            dynamic_cast<TdtpShadowEffect*>(Text.EffectByClass(TdtpShadowEffect::StaticClass()));
        EXPECT_NE(shadow, nullptr);
        if (!shadow) return nullptr;
        EXPECT_FLOAT_EQ(shadow->DeltaS(), 0.8f);
        if (Blur > 0) EXPECT_NEAR(shadow->Blur(), Blur, 0.01);
        if (IntensityPercent > 0) EXPECT_NEAR(shadow->Intensity(), IntensityPercent / 100, 1e-4);
        return shadow;
    }

    // What the user does: the text inserted by a click (or by dragging its frame), its words
    // typed into its frame, its size set there and, when given, its face typed into the font
    // box and bold or italic pressed; then in the Effects tab Shadow added and its Depth
    // typed. Blur and Intensity are typed too when given (0 leaves them as a new shadow has
    // them).
    TdtpTextBaseShape* MakeShadowedText(const char* Action, const char* Words, double Blur,
                                        double IntensityPercent, const TLook& Look = {})
    {
        Run(Action);
        if (Look.DragWidth > 0)
            Drag(Look.X, Look.Y, Look.X + Look.DragWidth, Look.Y + Look.DragHeight);
        else
            Click(Look.X, Look.Y);
        auto* text = dynamic_cast<TdtpTextBaseShape*>(Top());
        EXPECT_NE(text, nullptr) << Action;
        if (!text) return nullptr;
        QWidget* frame = w->ShapeFrameHost()->Frame();
        auto* words = FrameChild<QLineEdit>(frame, "edText");
        EXPECT_NE(words, nullptr);
        if (!words) return nullptr;
        words->setFocus();
        words->selectAll();
        QTest::keyClicks(words, QString::fromLatin1(Words));
        QTest::keyClick(words, Qt::Key_Return);
        EXPECT_EQ(text->Text(), QString::fromLatin1(Words));
        auto* size = FrameChild<QDoubleSpinBox>(frame, "edFontHeightPts");
        EXPECT_NE(size, nullptr);
        if (!size) return nullptr;
        size->setFocus();
        size->selectAll();
        QTest::keyClicks(size, QString::number(Look.Pts));
        QTest::keyClick(size, Qt::Key_Return);
        EXPECT_NEAR(text->FontHeightPts(), Look.Pts, 1e-3);
        if (Look.Face) {
            auto* face = FrameChild<QComboBox>(frame, "cbbFontName");
            EXPECT_TRUE(face && face->lineEdit());
            if (!face || !face->lineEdit()) return nullptr;
            face->lineEdit()->setFocus();
            face->lineEdit()->selectAll();
            QTest::keyClicks(face->lineEdit(), QString::fromLatin1(Look.Face));
            QTest::keyClick(face->lineEdit(), Qt::Key_Return);
            EXPECT_EQ(text->FontName(), QString::fromLatin1(Look.Face));
        }
        for (const auto& [on, name] :
             {std::pair{Look.Bold, "sBitBold"}, {Look.Italic, "sBitItal"}}) {
            if (!on) continue;
            auto* button = FrameChild<QAbstractButton>(frame, name);
            EXPECT_NE(button, nullptr) << name;
            if (button) button->click();
        }
        if (Look.Bold) EXPECT_TRUE(text->FontStyle() & fsBold);
        if (Look.Italic) EXPECT_TRUE(text->FontStyle() & fsItalic);

        if (!AddShadow(*text, Blur, IntensityPercent)) return nullptr;
        // A click on an empty place of the card ends the selection.
        Click(80, 45);
        QApplication::processEvents();
        return text;
    }

public:
    // ---- the routes ----------------------------------------------------------------------

    TOutput Screen()
    {
        TdtpDocumentControl* view = w->DocumentControl();
        view->viewport()->update();
        view->viewport()->repaint();
        TOutput o;
        o.Image = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const TFloatPoint a = doc->CurrentPage()->ShapeToScreen({0, 0});
        const TFloatPoint b = doc->CurrentPage()->ShapeToScreen({10, 10});
        o.Origin = {a.X, a.Y};
        o.Dx = (b.X - a.X) / 10;
        o.Dy = (b.Y - a.Y) / 10;
        return o;
    }
    // Printed to PDF from the print preview at Dpi; the first card of the sheet is read back.
    TOutput PreviewPdf(int Dpi)
    {
        TOutput o;
        const QString pdf = dir.filePath(QStringLiteral("sheet.pdf"));
        QFile::remove(pdf);
        QRectF card;
        w->PreviewOpened = [&](TfrmDemo& F) {
            const TdtpPage* slot = SlotShape(*F.Preview().Pages(0), 1);
            EXPECT_NE(slot, nullptr);
            if (slot)
                card = QRectF(slot->DocLeft(), slot->DocTop(), slot->DocWidth(), slot->DocHeight());
            F.SetPdfOutput(pdf);
            F.Printer().setResolution(Dpi);
            F.ExecPrintDialog = [](TPrintDialogEx&) { return true; };
            F.PrintClick();
            QTimer::singleShot(0, &F, [&F] { F.reject(); });
        };
        Run("acprintpreview1");
        w->PreviewOpened = nullptr;
        o.Dx = o.Dy = Dpi / 25.4;
        const int x = int(std::floor(card.left() * o.Dx)), y = int(std::floor(card.top() * o.Dy));
        const int cw = int(std::ceil(card.width() * o.Dx)) + 1;
        const int ch = int(std::ceil(card.height() * o.Dy)) + 1;
        o.Image = PdfPageArea(pdf, 1, Dpi, x, y, cw, ch, dir).convertToFormat(QImage::Format_RGB32);
        o.Origin = QPointF(card.left() * o.Dx - x, card.top() * o.Dy - y);
        return o;
    }
    // The sheet on show exported from the print preview ("Export as image..." at 300 DPI) as
    // PNG; the first card of the sheet is cut out of it.
    TOutput PreviewSheetImage()
    {
        TOutput o;
        const QString png = dir.filePath(QStringLiteral("sheet.png"));
        QFile::remove(png);
        QRectF card;
        QSizeF sheet;
        w->PreviewOpened = [&](TfrmDemo& F) {
            const TdtpPage* page = F.Preview().Pages(0);
            const TdtpPage* slot = page ? SlotShape(*page, 1) : nullptr;
            EXPECT_NE(slot, nullptr);
            if (slot) {
                card = QRectF(slot->DocLeft(), slot->DocTop(), slot->DocWidth(), slot->DocHeight());
                sheet = QSizeF(page->PageWidth(), page->PageHeight());
            }
            F.scombdpi->setCurrentIndex(0);
            F.ChooseExportFile = [&](int32_t) { return png; };
            F.ExportClick();
            QTimer::singleShot(0, &F, [&F] { F.reject(); });
        };
        Run("acprintpreview1");
        w->PreviewOpened = nullptr;
        const QImage whole(png);
        EXPECT_FALSE(whole.isNull()) << "the sheet is exported";
        if (whole.isNull() || sheet.isEmpty()) return o;
        o.Dx = whole.width() / sheet.width();
        o.Dy = whole.height() / sheet.height();
        const int x = int(std::floor(card.left() * o.Dx)), y = int(std::floor(card.top() * o.Dy));
        const int cw = int(std::ceil(card.width() * o.Dx)) + 1;
        const int ch = int(std::ceil(card.height() * o.Dy)) + 1;
        o.Image = whole.copy(x, y, cw, ch).convertToFormat(QImage::Format_RGB32);
        o.Origin = QPointF(card.left() * o.Dx - x, card.top() * o.Dy - y);
        return o;
    }
    TOutput PngExport(int Dpi)
    {
        TOutput o;
        FileAnswer = dir.filePath(QStringLiteral("card%1.png").arg(Dpi));
        QFile::remove(FileAnswer);
        QTimer::singleShot(0, &image, [this] {
            image.saveimage1->click();
            image.close();
        });
        Run(Dpi == 300 ? "N300DPI" : "N600DPI");
        o.Image = QImage(FileAnswer).convertToFormat(QImage::Format_RGB32);
        SetScale(o, doc->CurrentPage());
        return o;
    }
    TOutput CmykTiff()
    {
        TOutput o;
        FileAnswer = dir.filePath(QStringLiteral("card.tif"));
        QFile::remove(FileAnswer);
        QTimer::singleShot(0, &cmyk, [this] {
            cmyk.sRadioGroup1Tiff->click();
            cmyk.sComboBox1->setCurrentIndex(0);
            cmyk.sButton1->click();
            cmyk.close();
        });
        Run("CMYKExport1");
        o.Image = ReadCmykTiffAsRgb(FileAnswer);
        SetScale(o, doc->CurrentPage());
        return o;
    }

protected:
    static void SetScale(TOutput& O, const TdtpPage* Page)
    {
        O.Dx = O.Image.width() / Page->PageWidth();
        O.Dy = O.Image.height() / Page->PageHeight();
    }

    TExportImage image;
    TExportCMYK cmyk;
};

struct TRoute
{
    const char* Name;
    std::function<TOutput(ShadowOutputs&)> Take;
    // How far a channel may differ where the two cards are drawn alike: the rounding of a
    // resampling, and for the TIFF also of the conversion to inks, where a step of one in a
    // colour can move an ink by two and the grey read back from four inks by three.
    int Tolerance = 2;
};

// The text's shadow area of an output: from the text's top left corner to well past its
// shadow's reach below and to the right.
QRect ShadowArea(const TOutput& O, const TdtpShape& Text)
{
    const double l = Text.DocLeft() - 1, t = Text.DocTop() - 1;
    const double r = Text.DocLeft() + Text.DocWidth() + 5;
    const double b = Text.DocTop() + Text.DocHeight() + 5;
    return QRect(QPoint(int(O.Origin.x() + l * O.Dx), int(O.Origin.y() + t * O.Dy)),
                 QPoint(int(O.Origin.x() + r * O.Dx), int(O.Origin.y() + b * O.Dy)));
}

// Output A, the card as made, against B, the card with room for anything: in the text's
// shadow area every pixel the same, give or take the rounding of a resampling.
void ExpectSameShadow(const TOutput& A, const TOutput& B, const QRect& Area, int Tolerance)
{
    ASSERT_FALSE(A.Image.isNull());
    ASSERT_EQ(A.Image.size(), B.Image.size());
    ASSERT_TRUE(A.Image.rect().contains(Area)) << "the text lies inside the output";
    int worst = 0, count = 0, lowest = -1, wx = -1, wy = -1;
    int inked = 0;
    for (int y = Area.top(); y <= Area.bottom(); ++y)
        for (int x = Area.left(); x <= Area.right(); ++x) {
            const QRgb a = A.Image.pixel(x, y), b = B.Image.pixel(x, y);
            if (qGray(b) < 250) ++inked;
            const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                    std::abs(qBlue(a) - qBlue(b))});
            if (d > Tolerance) {
                ++count;
                lowest = std::max(lowest, y);
            }
            if (d > worst) {
                worst = d;
                wx = x;
                wy = y;
            }
        }
    EXPECT_GT(inked, 100) << "the text and its shadow are drawn";
    EXPECT_EQ(count, 0) << count << " pixels differ, by up to " << worst << " at " << wx << ","
                        << wy << ", the lowest in row " << lowest << " (area rows " << Area.top()
                        << " to " << Area.bottom() << ")";
}

const TRoute kRoutes[] = {
    {"the view", [](ShadowOutputs& T) { return T.Screen(); }},
    {"the print preview's PDF at 300 ppi", [](ShadowOutputs& T) { return T.PreviewPdf(300); }},
    {"the print preview's PDF at 600 ppi", [](ShadowOutputs& T) { return T.PreviewPdf(600); }},
    {"the print preview's sheet exported at 300 DPI",
     [](ShadowOutputs& T) { return T.PreviewSheetImage(); }},
    {"the PNG export at 300 dpi", [](ShadowOutputs& T) { return T.PngExport(300); }},
    {"the PNG export at 600 dpi", [](ShadowOutputs& T) { return T.PngExport(600); }},
    {"the CMYK TIFF", [](ShadowOutputs& T) { return T.CmykTiff(); }, 4},
};

} // namespace

TEST_F(ShadowOutputs, AShadowMadeInTheWindowIsWholeInEveryOutput)
{
    struct TCase
    {
        const char* Action; // the Insert menu's entry
        const char* Words;
        double Blur, IntensityPercent; // 0: as a new shadow has them
        // The shadow then at the strongest intensity a card may carry, past the panel's 200 %:
        // there even the faint far end of the blur shows, and a margin short of it cuts it.
        bool Strongest = false;
    };
    const TCase cases[] = {
        {"acShapeAddPolygonText", "Typography, Design", 0, 0},
        {"acShapeAddPolygonText", "Typography, Design", 1, 100},
        {"acShapeAddText", "Typography, Design", 0, 0},
        {"acShapeAddText", "Typography, Design", 1, 100},
        {"acShapeAddPolygonText", "Typography, Design", 1, 200, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.Action << ", blur " << c.Blur << ", intensity "
                     << (c.Strongest ? "the strongest" : "as typed") << " " << c.IntensityPercent);
        Run("acFileNew");
        TdtpTextBaseShape* text = MakeShadowedText(c.Action, c.Words, c.Blur, c.IntensityPercent);
        ASSERT_NE(text, nullptr);
        if (c.Strongest) {
            auto* shadow = dynamic_cast<TdtpShadowEffect*>(
                text->EffectByClass(TdtpShadowEffect::StaticClass()));
            ASSERT_NE(shadow, nullptr);
            shadow->SetIntensity(TdtpShadowEffect::MaxIntensity);
            text->Invalidate();
        }
        for (const bool reopened : {false, true}) {
            SCOPED_TRACE(reopened ? "after saving and opening again" : "as made");
            if (reopened) {
                text = SaveAndReopen();
                ASSERT_NE(text, nullptr);
            }
            std::vector<TOutput> made;
            for (const TRoute& r : kRoutes)
                made.push_back(r.Take(*this));
            {
                // The same card with margins that hold anything.
                const TRoomyMargins roomy(*text);
                for (size_t i = 0; i < std::size(kRoutes); ++i) {
                    SCOPED_TRACE(kRoutes[i].Name);
                    const TOutput wide = kRoutes[i].Take(*this);
                    ExpectSameShadow(made[i], wide, ShadowArea(wide, *text), kRoutes[i].Tolerance);
                }
            }
            doc->SetModified(false);
        }
    }
}

namespace {

// The lowest row of Area (cut to the image) that holds a pixel darker than the paper; -1 when
// none does.
int LowestInkedRow(const TOutput& O, QRect Area)
{
    Area = Area.intersected(O.Image.rect());
    for (int y = Area.bottom(); y >= Area.top(); --y)
        for (int x = Area.left(); x <= Area.right(); ++x)
            if (qGray(O.Image.pixel(x, y)) < 248) return y;
    return -1;
}

// In every route (or the view, the preview's PDF at 600 ppi and the PNG at 300 only), below
// the lowest ink of Text's letters (the same output with the shadow switched off) its shadow
// reaches at least as far as it is shifted down.
void ExpectReachBelowLetters(ShadowOutputs& T, TdtpTextBaseShape& Text, bool AllRoutes)
{
    auto* shadow =
        dynamic_cast<TdtpShadowEffect*>(Text.EffectByClass(TdtpShadowEffect::StaticClass()));
    ASSERT_NE(shadow, nullptr);
    ASSERT_TRUE(shadow->Enabled());
    ASSERT_GT(shadow->DeltaY(), 0) << "the panel's new shadow falls downwards";
    for (size_t i = 0; i < std::size(kRoutes); ++i) {
        if (!AllRoutes && i != 0 && i != 2 && i != 4) continue;
        SCOPED_TRACE(kRoutes[i].Name);
        const TOutput made = kRoutes[i].Take(T);
        ASSERT_FALSE(made.Image.isNull());
        shadow->SetEnabled(false);
        Text.Invalidate();
        const TOutput letters = kRoutes[i].Take(T);
        shadow->SetEnabled(true);
        Text.Invalidate();
        const QRect area = ShadowArea(made, Text);
        const int textBottom = LowestInkedRow(letters, area);
        const int shadowBottom = LowestInkedRow(made, area);
        ASSERT_GE(textBottom, 0) << "the letters are drawn";
        const double offset = double(shadow->DeltaS()) * shadow->DeltaY() * made.Dy;
        EXPECT_GE(shadowBottom, textBottom + int(std::floor(offset)) - 1)
            << "the shadow stops short: letters to row " << textBottom << ", shadow to row "
            << shadowBottom << ", shifted by " << offset << " px";
    }
}

} // namespace

// Whole, measured without a second drawing to compare with: below the lowest ink of the
// letters (the same output with the shadow switched off) the shadow reaches at least as far
// as it is shifted down. This also finds a shadow cut by anything but the text's margins,
// which the same card with wider margins would show cut alike. The texts are made in the
// window in the faces the program ships with or finds installed, small to large, bold and
// italic, placed by a click or by dragging a frame.
TEST_F(ShadowOutputs, AShadowReachesBelowTheLettersByItsOffsetInEveryFaceAndSize)
{
    struct TCase
    {
        const char* Action;
        const char* Words;
        TLook Look;
        bool AllRoutes = false; // else the view, the preview's PDF at 600 ppi and the PNG at 300
    };
    const TCase cases[] = {
        {"acShapeAddPolygonText", "Typography, Design", {}, true},
        {"acShapeAddText", "Typography, Design", {}, true},
        {"acShapeAddPolygonText",
         "Typography, Design",
         {.Pts = 14, .Face = "DejaVu Sans", .Bold = true, .Italic = true}},
        {"acShapeAddPolygonText", "gyp, Qj", {.Pts = 48, .Face = "Liberation Serif"}},
        {"acShapeAddPolygonText", "Typography, Design", {.DragWidth = 20, .DragHeight = 3}},
        {"acShapeAddText",
         "Typography, Design",
         {.Pts = 8, .Face = "Liberation Sans", .Italic = true}},
        {"acShapeAddText", "gyp, Qj", {.Pts = 36, .Face = "DejaVu Serif", .Bold = true}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.Action << " \"" << c.Words << "\" "
                     << (c.Look.Face ? c.Look.Face : "new text's face") << " " << c.Look.Pts
                     << " pt" << (c.Look.Bold ? " bold" : "") << (c.Look.Italic ? " italic" : "")
                     << (c.Look.DragWidth > 0 ? ", framed by a drag" : ""));
        Run("acFileNew");
        TdtpTextBaseShape* text = MakeShadowedText(c.Action, c.Words, 0, 0, c.Look);
        ASSERT_NE(text, nullptr);
        // The cards are also checked after saving and opening again. The card is saved
        // as the user saves it, changed since it was last written.
        for (const bool reopened : c.AllRoutes ? std::vector{false, true} : std::vector{false}) {
            SCOPED_TRACE(reopened ? "after saving and opening again" : "as made");
            if (reopened) {
                text = SaveAndReopen();
                ASSERT_NE(text, nullptr);
            }
            ASSERT_NO_FATAL_FAILURE(ExpectReachBelowLetters(*this, *text, c.AllRoutes));
        }
        doc->SetModified(false);
    }
}

// Whole also when the text is made otherwise than by typing into its frame's line: its words
// typed on the card through key presses while it is edited, its size set and the shadow added
// before the edit ends; the shadow added first and the words and size entered after it; a memo
// of two lines typed into its frame. The Depth is stepped up to 8 with the Up key each time.
TEST_F(ShadowOutputs, AShadowIsWholeHoweverTheTextAndItsShadowAreEntered)
{
    enum TWay
    {
        wTypedOnTheCard,
        wShadowFirst,
        wTwoLineMemo
    };
    const std::pair<TWay, const char*> cases[] = {
        {wTypedOnTheCard, "typed on the card, the shadow added while it is edited"},
        {wShadowFirst, "the shadow added before the words and the size"},
        {wTwoLineMemo, "a memo of two lines"},
    };
    for (const auto& [way, name] : cases) {
        SCOPED_TRACE(name);
        Run("acFileNew");
        Run(way == wTwoLineMemo ? "acShapeAddMemo" : "acShapeAddPolygonText");
        Click(18, 20);
        auto* text = dynamic_cast<TdtpTextBaseShape*>(Top());
        ASSERT_NE(text, nullptr);
        const auto setSize = [&] {
            auto* size =
                FrameChild<QDoubleSpinBox>(w->ShapeFrameHost()->Frame(), "edFontHeightPts");
            ASSERT_NE(size, nullptr);
            size->setFocus();
            size->selectAll();
            QTest::keyClicks(size, QStringLiteral("14"));
            QTest::keyClick(size, Qt::Key_Return);
            EXPECT_NEAR(text->FontHeightPts(), 14, 1e-3);
        };
        switch (way) {
        case wTypedOnTheCard:
            DoubleClick(text->DocLeft() + text->DocWidth() / 2,
                        text->DocTop() + text->DocHeight() / 2);
            ASSERT_EQ(doc->State(), vsEdit);
            QTest::keyClicks(w->DocumentControl(), QStringLiteral("Typography, Design"));
            ASSERT_NO_FATAL_FAILURE(setSize());
            ASSERT_NE(AddShadow(*text, 0, 0, true), nullptr);
            break;
        case wShadowFirst: {
            ASSERT_NE(AddShadow(*text, 0, 0, true), nullptr);
            auto* words = FrameChild<QLineEdit>(w->ShapeFrameHost()->Frame(), "edText");
            ASSERT_NE(words, nullptr);
            words->setFocus();
            words->selectAll();
            QTest::keyClicks(words, QStringLiteral("Typography, Design"));
            QTest::keyClick(words, Qt::Key_Return);
            ASSERT_NO_FATAL_FAILURE(setSize());
            break;
        }
        case wTwoLineMemo: {
            auto* words = FrameChild<QPlainTextEdit>(w->ShapeFrameHost()->Frame(), "reText");
            ASSERT_NE(words, nullptr);
            words->setFocus();
            words->selectAll();
            QTest::keyClicks(words, QStringLiteral("Typography,"));
            QTest::keyClick(words, Qt::Key_Return);
            QTest::keyClicks(words, QStringLiteral("Design gyp"));
            ASSERT_NO_FATAL_FAILURE(setSize());
            ASSERT_NE(AddShadow(*text, 0, 0, true), nullptr);
            break;
        }
        }
        // A click on an empty place of the card ends the edit and the selection.
        Click(80, 45);
        QApplication::processEvents();
        EXPECT_NE(doc->State(), vsEdit);
        EXPECT_EQ(text->SpanCount(), way == wTwoLineMemo ? 2 : 1);
        EXPECT_TRUE(
            text->Text().endsWith(way == wTwoLineMemo ? "Design gyp" : "Typography, Design"))
            << text->Text().toStdString();
        for (const bool reopened : {false, true}) {
            SCOPED_TRACE(reopened ? "after saving and opening again" : "as made");
            if (reopened) {
                text = SaveAndReopen();
                ASSERT_NE(text, nullptr);
            }
            ASSERT_NO_FATAL_FAILURE(ExpectReachBelowLetters(*this, *text, false));
        }
        doc->SetModified(false);
    }
}

namespace {

// The box of the pixels of Area (cut to the image) darker than the paper; Right < 0 when
// there are none.
QRect InkedBox(const TOutput& O, QRect Area)
{
    Area = Area.intersected(O.Image.rect());
    int l = INT_MAX, t = INT_MAX, r = -1, b = -1;
    for (int y = Area.top(); y <= Area.bottom(); ++y)
        for (int x = Area.left(); x <= Area.right(); ++x)
            if (qGray(O.Image.pixel(x, y)) < 248) {
                l = std::min(l, x);
                t = std::min(t, y);
                r = std::max(r, x);
                b = std::max(b, y);
            }
    return r < 0 ? QRect() : QRect(QPoint(l, t), QPoint(r, b));
}

// The mock face of deep glyphs under the name kDeepFace, other names from the font layer.
constexpr const char* kDeepFace = "Deep Flourish";

std::shared_ptr<const TOutlineFont> DeepFaceOrInstalled(const QString& Name, uint8_t Style)
{
    static const std::shared_ptr<const TOutlineFont> deep = outlinetest::DeepFont();
    if (Name == QLatin1String(kDeepFace)) return deep;
    return CreateOutlineFont(Name, Style);
}

std::unique_ptr<TdtpDocumentFonts> DeepFaceFontManager()
{
    auto m = std::make_unique<TdtpFontManager>();
    m->SetFaceResolver(DeepFaceOrInstalled);
    return m;
}

// For its life every document finds the mock face: the window's card, and the copies of it
// that the print preview and the exports make (each with a font manager of its own), also of
// the card opened again (the program's cards keep no outlines of their faces).
class TDeepFaceEverywhere
{
public:
    explicit TDeepFaceEverywhere(TdtpDocument& Main) : FOld(FontManagerFactory())
    {
        SetFontManagerFactory(DeepFaceFontManager);
        TdtpFontManager::OfDocument(&Main)->SetFaceResolver(DeepFaceOrInstalled);
    }
    ~TDeepFaceEverywhere() { SetFontManagerFactory(FOld); }
    TDeepFaceEverywhere(const TDeepFaceEverywhere&) = delete;
    TDeepFaceEverywhere& operator=(const TDeepFaceEverywhere&) = delete;

private:
    TdtpFontManagerFactory FOld;
};

} // namespace

// A face whose glyphs reach out of its cells (stems of g, p, y and the comma far below the
// descent, T above the ascent, g's tail past its advance and past the last letter): the text
// made in the window in that face at 14 points, with the shadow of Depth 8 added in the
// Effects tab, shows its letters and their shadow as far as the outlines go, in every output
// and after saving and opening again. Checked twice: the same pixels as the card drawn with
// margins far wider than the ink, and the letters' ink reaching the outline's bottom, right
// and top, the shadow's reaching the letters' by its offset down and right.
TEST_F(ShadowOutputs, AShadowReachesAsFarAsTheOutlinesOfAFaceWhoseGlyphsLeaveTheirCells)
{
    const TDeepFaceEverywhere deep(*doc);
    Run("acFileNew");
    auto* text = dynamic_cast<TdtpPolygonText*>(MakeShadowedText(
        "acShapeAddPolygonText", "Typography, Design", 0, 0, {.Pts = 14, .Face = kDeepFace}));
    ASSERT_NE(text, nullptr);
    for (const bool reopened : {false, true}) {
        SCOPED_TRACE(reopened ? "after saving and opening again" : "as made");
        if (reopened) {
            text = dynamic_cast<TdtpPolygonText*>(SaveAndReopen());
            ASSERT_NE(text, nullptr);
        }
        ASSERT_NE(text->Font(), nullptr);
        ASSERT_EQ(text->FontName(), QLatin1String(kDeepFace));
        const outlinetest::TOutlineBox outline = outlinetest::OutlineBounds(*text);
        // The face's ink lies out of the text's box below, to the right and above.
        ASSERT_GT(outline.Bottom, text->DocTop() + text->DocHeight() + 1);
        ASSERT_GT(outline.Right, text->DocLeft() + text->DocWidth() + 1);
        ASSERT_LT(outline.Top, text->DocTop() - 0.5);
        auto* shadow =
            dynamic_cast<TdtpShadowEffect*>(text->EffectByClass(TdtpShadowEffect::StaticClass()));
        ASSERT_NE(shadow, nullptr);
        const double dx = double(shadow->DeltaS()) * shadow->DeltaX();
        const double dy = double(shadow->DeltaS()) * shadow->DeltaY();
        ASSERT_GT(dx, 0.5);
        ASSERT_GT(dy, 0.5);
        std::vector<TOutput> made, letters;
        for (const TRoute& r : kRoutes) {
            made.push_back(r.Take(*this));
            shadow->SetEnabled(false);
            text->Invalidate();
            letters.push_back(r.Take(*this));
            shadow->SetEnabled(true);
            text->Invalidate();
        }
        {
            const TRoomyMargins roomy(*text);
            for (size_t i = 0; i < std::size(kRoutes); ++i) {
                SCOPED_TRACE(kRoutes[i].Name);
                const TOutput& o = made[i];
                // From 3 mm above and left of the outline to 3 mm below and right of its shadow.
                const QRect area(QPoint(int(o.Origin.x() + (outline.Left - 3) * o.Dx),
                                        int(o.Origin.y() + (outline.Top - 3) * o.Dy)),
                                 QPoint(int(o.Origin.x() + (outline.Right + dx + 3) * o.Dx),
                                        int(o.Origin.y() + (outline.Bottom + dy + 3) * o.Dy)));
                // The CMYK export shades the edges of a text's ink otherwise, by up to a third of
                // full ink, as its margins change (a text in DejaVu Sans too): there the reach
                // alone is checked.
                if (std::string_view(kRoutes[i].Name) != "the CMYK TIFF")
                    ExpectSameShadow(o, kRoutes[i].Take(*this), area, kRoutes[i].Tolerance);
                const QRect ink = InkedBox(letters[i], area);
                const QRect all = InkedBox(o, area);
                ASSERT_FALSE(ink.isNull()) << "the letters are drawn";
                ASSERT_FALSE(all.isNull());
                // The letters reach the outline's edges (give or take the rounding of a
                // resampling), the shadow beyond them by its offset.
                EXPECT_GE(ink.bottom(), o.Origin.y() + outline.Bottom * o.Dy - 2)
                    << "the letters stop short below";
                EXPECT_GE(ink.right(), o.Origin.x() + outline.Right * o.Dx - 2)
                    << "the letters stop short on the right";
                EXPECT_LE(ink.top(), o.Origin.y() + outline.Top * o.Dy + 2)
                    << "the letters stop short above";
                EXPECT_GE(all.bottom(), ink.bottom() + int(std::floor(dy * o.Dy)) - 1)
                    << "the shadow stops short below: letters to row " << ink.bottom()
                    << ", shadow to row " << all.bottom();
                EXPECT_GE(all.right(), ink.right() + int(std::floor(dx * o.Dx)) - 1)
                    << "the shadow stops short on the right: letters to column " << ink.right()
                    << ", shadow to column " << all.right();
            }
        }
        doc->SetModified(false);
    }
}

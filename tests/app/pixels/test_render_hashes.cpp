// The pixels of the program's renderings, held by their hashes: every shipped card (each of its
// pages) and four made pages (a thousand outlined shapes, the screen page of turned shapes, a
// memo of outline texts, shapes with effects), in the main window's view at two zooms (the
// first paint and a steady one), exported as PNG at several resolutions and printed through the
// band printer, each with one worker and with every worker. Both must give the same pixels, and
// those of the list beside this file, which holds the look as it is: work on speed must leave
// it alone. After a change meant to alter the look, write the list anew with
// PLAKORA_RENDER_HASHES_OUT=<file> and look at what changed before taking it. The list is that
// of the tree the checks build (clang, as CI builds it): another compiler may round a float
// otherwise and draw another pixel.
#include "app/LangMessageDlg.h"
#include "app/MainWindowTestFolders.h"
#include "app/frmMain.h"

#include "engine/effects/dtpShadowEffect.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "engine/shapes/dtpShapeKinds.h"
#include "support/ShapeCrowds.h"
#include "engine/text/dtpPolygonText.h"
#include "engine/text/dtpTextKinds.h"
#include "engine/view/dtpDocumentControl.h"
#include "output/SheetPrint.h"
#include "platform/gfx/WorkerPool.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <vector>

using namespace plakora;

namespace {

const QString Content = QStringLiteral(PLAKORA_SOURCE_CONTENT_DIR);

// The size and ARGB pixels of an image, as a short hexadecimal text.
QString PixelHash(const QImage& In)
{
    const QImage img = In.convertToFormat(QImage::Format_ARGB32);
    QCryptographicHash h(QCryptographicHash::Sha256);
    const int32_t size[2] = {img.width(), img.height()};
    h.addData(QByteArrayView(reinterpret_cast<const char*>(size), sizeof size));
    for (int y = 0; y < img.height(); ++y)
        h.addData(QByteArrayView(reinterpret_cast<const char*>(img.constScanLine(y)),
                                 qsizetype(img.width()) * 4));
    return QString::fromLatin1(h.result().toHex().left(20));
}

// The kept hashes: lines of a hash and the rendering's name after it.
QMap<QString, QString> KeptHashes()
{
    QMap<QString, QString> kept;
    QFile f(QStringLiteral(PLAKORA_RENDER_HASHES));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return kept;
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        const qsizetype space = line.indexOf(u' ');
        if (space > 0 && !line.startsWith(u'#')) kept.insert(line.mid(space + 1), line.left(space));
    }
    return kept;
}

// The hashes this run found, written out at the end when PLAKORA_RENDER_HASHES_OUT names a
// file (one test writes the renderings it made, the others add theirs).
QMap<QString, QString>& FoundHashes()
{
    static QMap<QString, QString> found;
    return found;
}

void WriteFoundHashes()
{
    const QByteArray out = qgetenv("PLAKORA_RENDER_HASHES_OUT");
    if (out.isEmpty()) return;
    QMap<QString, QString> all;
    {
        QFile old(QString::fromLocal8Bit(out));
        if (old.open(QIODevice::ReadOnly | QIODevice::Text)) {
            QTextStream in(&old);
            while (!in.atEnd()) {
                const QString line = in.readLine();
                const qsizetype space = line.indexOf(u' ');
                if (space > 0 && !line.startsWith(u'#'))
                    all.insert(line.mid(space + 1), line.left(space));
            }
        }
    }
    for (auto it = FoundHashes().cbegin(); it != FoundHashes().cend(); ++it)
        all.insert(it.key(), it.value());
    QFile f(QString::fromLocal8Bit(out));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate));
    QTextStream s(&f);
    s << "# The renderings' pixel hashes (tests/app/pixels/test_render_hashes.cpp writes them).\n";
    for (auto it = all.cbegin(); it != all.cend(); ++it)
        s << it.value() << ' ' << it.key() << '\n';
}

class TWorkerLimit
{
public:
    explicit TWorkerLimit(int32_t Count) { TWorkerPool::Global().SetWorkerLimit(Count); }
    ~TWorkerLimit() { TWorkerPool::Global().SetWorkerLimit(0); }
};

// One way of rendering the current page: its name, what sets it up (once for both worker
// counts) and the image it gives.
struct TRendering
{
    QString Name;
    std::function<QImage()> Render;
    std::function<void()> Prepare = [] {};
};

class RenderHashes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const TAppFolders folders = PrepareMainWindowTest(dir);
        RegisterTextShapeClasses();
        old = SetMessageDialogHandler([](const TMessageRequest&) { return ModalResults::mrNo; });
        w = std::make_unique<TfrmMain>(folders, QStringList{});
        w->FormCreate();
        w->resize(1280, 720);
        w->show();
        w->FadeTimer()->stop();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        if (w->Document()) w->Document()->SetModified(false);
        w->close();
        w.reset();
        SetMessageDialogHandler(old);
        WriteFoundHashes();
    }

    // The view as the window shows it: the first paint after the caches went, then a steady
    // one (the third), at the window's zoom and at 400 % from the page's top left corner.
    std::vector<TRendering> ScreenRenderings()
    {
        std::vector<TRendering> r;
        auto zoom = [this](float Zoom) {
            TdtpDocument* doc = w->Document();
            if (Zoom > 0)
                doc->SetZoomPercent(Zoom);
            else
                doc->ZoomWidth();
            QApplication::processEvents();
            w->DocumentControl()->ScrollBy(-(1 << 30), -(1 << 30));
            QApplication::processEvents();
        };
        auto grab = [this](int Paints) {
            w->Document()->CurrentPage()->CacheDrop();
            QImage img;
            for (int k = 0; k < Paints; ++k)
                img = w->DocumentControl()->viewport()->grab().toImage();
            return img;
        };
        for (float z : {0.0f, 400.0f}) {
            const QString name = z > 0 ? QStringLiteral("screen 400 %") : QStringLiteral("screen fitted");
            r.push_back({name + QStringLiteral(", first paint"), [=] { return grab(1); },
                         [=] { zoom(z); }});
            r.push_back({name + QStringLiteral(", steady paint"), [=] { return grab(3); },
                         [=] { zoom(z); }});
        }
        return r;
    }

    // The page exported as PNG at Dpi, read back.
    TRendering Export(int32_t Dpi)
    {
        return {QStringLiteral("PNG export %1 dpi").arg(Dpi), [this, Dpi] {
                    const QString file = dir.filePath(QStringLiteral("export.png"));
                    ExportSheet(*w->Document()->CurrentPage(), file, Dpi);
                    return QImage(file);
                }};
    }

    // The page printed through the band printer onto an image of the page at Dpi.
    TRendering Print(int32_t Dpi)
    {
        return {QStringLiteral("printed %1 dpi").arg(Dpi), [this, Dpi] {
                    TdtpPage& page = *w->Document()->CurrentPage();
                    const double dpm = Dpi / 25.4;
                    QImage img(int(std::lround(page.DocWidth() * dpm)),
                               int(std::lround(page.DocHeight() * dpm)), QImage::Format_RGB32);
                    img.fill(Qt::white);
                    QPainter p(&img);
                    TdtpPrintCanvas canvas(&p);
                    page.Print(canvas, {0, 0, img.width(), img.height()}, float(dpm), 0, false,
                               false);
                    p.end();
                    return img;
                }};
    }

    // Each rendering of every page of the window's document with one worker and with all:
    // the same pixels, and those kept under Card's name.
    void CheckPages(const QString& Card, const std::vector<int32_t>& ExportDpis)
    {
        TdtpDocument* doc = w->Document();
        const QMap<QString, QString> kept = KeptHashes();
        for (int32_t page = 0; page < doc->PageCount(); ++page) {
            doc->SetCurrentPageIndex(page);
            QApplication::processEvents();
            std::vector<TRendering> renderings = ScreenRenderings();
            for (int32_t dpi : ExportDpis)
                renderings.push_back(Export(dpi));
            renderings.push_back(Print(300));
            for (const TRendering& r : renderings) {
                const QString key = QStringLiteral("%1, page %2, %3").arg(Card).arg(page).arg(r.Name);
                SCOPED_TRACE(key.toStdString());
                r.Prepare();
                std::string hash[2];
                for (int k = 0; k < 2; ++k) {
                    TWorkerLimit limit(k == 0 ? 1 : ProcessorCount());
                    const QImage img = r.Render();
                    ASSERT_FALSE(img.isNull());
                    hash[k] = PixelHash(img).toStdString();
                }
                EXPECT_EQ(hash[0], hash[1]) << "one worker and all draw the same";
                FoundHashes().insert(key, QString::fromStdString(hash[0]));
                const auto it = kept.find(key);
                if (it == kept.end())
                    ADD_FAILURE() << "no hash is kept for this rendering";
                else
                    EXPECT_EQ(hash[0], it->toStdString()) << "the pixels are those kept";
            }
        }
        doc->SetModified(false);
    }

    // Every card under the shipped folder Folder (each of its pages) at four export
    // resolutions, from a copy of its file.
    void CheckCards(const char* Folder)
    {
        QStringList cards;
        QDirIterator it(Content + QString::fromLatin1(Folder), {QStringLiteral("*.pkd")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            cards << it.next();
        cards.sort();
        ASSERT_GE(cards.size(), 3);
        for (const QString& card : cards) {
            const QString name = card.mid(Content.size() + 1);
            SCOPED_TRACE(name.toStdString());
            const QString copy = dir.filePath(QStringLiteral("card.pkd"));
            QFile::remove(copy);
            ASSERT_TRUE(QFile::copy(card, copy));
            ASSERT_TRUE(w->LoadDocument(copy));
            QApplication::processEvents();
            CheckPages(name, {150, 300, 600, 1200});
        }
    }

    // A new document of one A4 page in the window, its shapes added by Fill.
    TdtpDocument& NewA4Page()
    {
        TdtpDocument* doc = w->Document();
        doc->New();
        doc->SetPageCount(1);
        doc->SetCurrentPageIndex(0);
        doc->CurrentPage()->SetPageWidth(210);
        doc->CurrentPage()->SetPageHeight(297);
        doc->ZoomWidth();
        QApplication::processEvents();
        return *doc;
    }

    QTemporaryDir dir;
    std::unique_ptr<TfrmMain> w;
    TMessageDialogHandler old;
};

// The shipped cards, a suite for each folder (each stays within a test's time).
class ShippedCardPixels : public RenderHashes
{
};
class ShippedBlankCardPixels : public RenderHashes
{
};

TEST_F(ShippedCardPixels, KeepTheirPixels)
{
    CheckCards("/new");
}

TEST_F(ShippedBlankCardPixels, KeepTheirPixels)
{
    CheckCards("/newblank");
}

// A thousand rectangles, ellipses and stars with outlines, a quarter of them turned.
void AddOutlinedShapes(TdtpDocument& Doc)
{
    testutil::AddOutlinedShapes(Doc, 1000);
}

// The screen page: 300 filled rectangles and ellipses without outline, every other one turned.
void AddScreenPageShapes(TdtpDocument& Doc)
{
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> pos(0, 180), size(5, 30), angle(0, 360);
    for (int i = 0; i < 300; ++i) {
        std::unique_ptr<TdtpPolygonShape> s;
        if (i % 3 == 0)
            s = std::make_unique<TdtpEllipseShape>();
        else
            s = std::make_unique<TdtpRectangleShape>();
        s->SetUseOutline(false);
        s->SetFillColor(TColor(rng() & 0xFFFFFF));
        const float l = pos(rng), t = pos(rng) * 1.5f, w = size(rng), h = size(rng);
        s->SetDocBounds(l, t, w, h);
        if (i % 2) s->SetDocAngle(angle(rng));
        Doc.ShapeAdd(std::move(s));
    }
}

// A memo of twelve lines of outline text with an outline, a turned outline text over it (drawn
// through its cache) and a small one.
void AddOutlineTexts(TdtpDocument& Doc)
{
    const QString words = QStringLiteral(
        "Anna Nowak Senior Graphic Designer Plakora Print Design ul. Swietokrzyska 12/4 "
        "00-001 Warszawa tel. +48 600 100 200 anna.nowak@plakora.example ");
    QStringList lines;
    for (int i = 0; i < 12; ++i)
        lines << (words.mid(i % 20) + words).left(64);
    auto memo = std::make_unique<TdtpPolygonMemo>();
    TdtpPolygonMemo* m = memo.get();
    Doc.ShapeAdd(std::move(memo));
    m->SetFontName(QStringLiteral("DejaVu Sans"));
    m->SetFontHeight(3.5f);
    m->SetFontColor(TColor(0x402010));
    m->SetFontUseOutline(true);
    m->SetFontOutlineWidth(0.15f);
    m->SetFontOutlineColor(TColor(0x20C0F0));
    m->SetDocBounds(8, 10, 190, 70);
    m->SetText(lines.join(QStringLiteral("\r\n")));
    for (auto [angle, height, top] : {std::tuple{25.0f, 12.0f, 150.0f}, {0.0f, 2.0f, 270.0f}}) {
        auto text = std::make_unique<TdtpPolygonText>();
        TdtpPolygonText* t = text.get();
        Doc.ShapeAdd(std::move(text));
        t->SetFontName(QStringLiteral("Liberation Serif"));
        t->SetFontHeight(height);
        t->SetFontColor(TColor(0x2060C0));
        t->SetText(QStringLiteral("Plakora Print & Design"));
        t->SetDocBounds(20, top, 180, height * 1.4f);
        if (angle != 0) t->SetDocAngle(angle);
    }
}

// Shapes of every polygon kind, some translucent, mirrored, flipped or shadowed.
void AddShapesWithEffects(TdtpDocument& Doc)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(0, 1), size(8, 40);
    for (int i = 0; i < 120; ++i) {
        std::unique_ptr<TdtpPolygonShape> s;
        switch (i % 5) {
        case 0:
            s = std::make_unique<TdtpRectangleShape>();
            break;
        case 1:
            s = std::make_unique<TdtpRoundRectShape>();
            break;
        case 2:
            s = std::make_unique<TdtpEllipseShape>();
            break;
        case 3:
            s = std::make_unique<TdtpTriangleShape>();
            break;
        default:
            s = std::make_unique<TdtpStarShape>();
        }
        const float w = size(rng), h = size(rng);
        s->SetDocBounds(pos(rng) * (210 - w), pos(rng) * (297 - h), w, h);
        s->SetFillColor(TColor(rng() & 0xFFFFFF));
        s->SetFillAlpha(i % 3 == 0 ? 160 : 255);
        s->SetOutlineWidth(0.2f + 0.1f * float(i % 5));
        if (i % 4 == 0) s->SetDocAngle(float(10 + i % 70));
        if (i % 10 == 1) s->SetMirrored(true);
        if (i % 10 == 6) s->SetFlipped(true);
        if (i % 10 == 3) s->SetMasterAlpha(180);
        if (i % 6 == 5) {
            auto shadow = std::make_unique<TdtpShadowEffect>();
            shadow->SetBlur(1.0f);
            s->EffectAdd(std::move(shadow));
        }
        Doc.ShapeAdd(std::move(s));
    }
}

// A made A4 page: Fill adds its shapes; exported at two resolutions.
class MadePagePixels : public RenderHashes
{
protected:
    void CheckMadePage(const char* Name, void (*Fill)(TdtpDocument&))
    {
        TdtpDocument& doc = NewA4Page();
        doc.DisableUndo();
        Fill(doc);
        doc.EnableUndo();
        QApplication::processEvents();
        CheckPages(QString::fromLatin1(Name), {150, 300});
    }
};

// A suite for each made page, so that each stays within a test's time.
class OutlinedShapesPixels : public MadePagePixels
{
};
class ScreenPagePixels : public MadePagePixels
{
};
class OutlineTextPixels : public MadePagePixels
{
};
class ShapesWithEffectsPixels : public MadePagePixels
{
};

TEST_F(OutlinedShapesPixels, KeepTheirPixels)
{
    CheckMadePage("a thousand outlined shapes", AddOutlinedShapes);
}

TEST_F(ScreenPagePixels, KeepTheirPixels)
{
    CheckMadePage("the screen page", AddScreenPageShapes);
}

TEST_F(OutlineTextPixels, KeepTheirPixels)
{
    CheckMadePage("outline texts", AddOutlineTexts);
}

TEST_F(ShapesWithEffectsPixels, KeepTheirPixels)
{
    CheckMadePage("shapes with effects", AddShapesWithEffects);
}

} // namespace

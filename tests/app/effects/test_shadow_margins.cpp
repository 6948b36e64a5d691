// A shadow added through the effect panel, as a user adds it, to the name of a shipped card is
// whole below the name's box: in the main window's view, in the page image export and on a
// printed page.
#include "app/LangMessageDlg.h"
#include "app/MainWindowTestFolders.h"
#include "app/effects/ShadowEditor.h"
#include "app/frmMain.h"

#include "app/FrameClasses.h"
#include "engine/effects/dtpShadowEffect.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "engine/text/dtpTextBaseShape.h"
#include "engine/text/dtpTextKinds.h"
#include "engine/view/dtpDocumentControl.h"
#include "panels/effects/frEffect.h"
#include "panels/effects/frKnobInlays.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QRect>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace plakora;

namespace {

// Inside Area: the lowest row and rightmost column of the dark letters, and of anything not
// white (letters and their grey shadow). The shadow's reach below the letters is to be that
// to their right, give or take a pixel of rounding.
void ExpectEvenReach(const QImage& Img, const QRect& Area)
{
    int textBottom = -1, textRight = -1, inkBottom = -1, inkRight = -1;
    const QRect r = Area.intersected(Img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const int g = qGray(Img.pixel(x, y));
            if (g < 100) {
                textBottom = std::max(textBottom, y);
                textRight = std::max(textRight, x);
            }
            if (g < 250) {
                inkBottom = std::max(inkBottom, y);
                inkRight = std::max(inkRight, x);
            }
        }
    ASSERT_GE(textBottom, 0) << "the name is drawn";
    const int below = inkBottom - textBottom, right = inkRight - textRight;
    EXPECT_GT(right, 1) << "the shadow is drawn";
    EXPECT_GE(below, right - 1) << "the shadow is cut off below: it reaches " << below
                                << " px below the letters and " << right << " px to their right";
}

class ShadowMargins : public ::testing::Test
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
        card = dir.filePath("Classic.pkd");
        ASSERT_TRUE(QFile::copy(
            QStringLiteral(PLAKORA_SOURCE_CONTENT_DIR "/new/Business/Classic.pkd"), card));
        ASSERT_TRUE(w->LoadDocument(card));
        QApplication::processEvents();
        doc = w->Document();
        view = w->DocumentControl();
    }
    void TearDown() override
    {
        if (doc) doc->SetModified(false);
        w->close();
        w.reset();
        SetMessageDialogHandler(old);
    }

    TdtpTextBaseShape* Named(const QString& Text) const
    {
        for (int32_t i = 0; i < doc->ShapeCount(); ++i)
            if (auto* t = dynamic_cast<TdtpTextBaseShape*>(doc->Shapes(i)); t && t->Text() == Text)
                return t;
        return nullptr;
    }
    QPoint At(const TdtpShape* s, float x, float y) const
    {
        const TFloatPoint q = s->ShapeToScreen({x, y});
        return {int(std::lround(q.X)), int(std::lround(q.Y))};
    }
    void Click(QPoint P) { QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, P); }
    // What the user does: a click on the text, the Effects tab's Shadow added, Depth typed.
    TdtpShadowEffect* AddShadowThroughThePanel(TdtpTextBaseShape* Text, int Depth)
    {
        Click(At(Text, Text->DocWidth() / 2, Text->DocHeight() / 2));
        QApplication::processEvents();
        EXPECT_EQ(doc->FocusedShape(), Text);
        TfrShadowInlay* inlay = test::AddShadowInEffectsTab(*w);
        if (!inlay) return nullptr;
        inlay->shsize->setValue(Depth);
        QApplication::processEvents();
        return dynamic_cast<TdtpShadowEffect*>(
            Text->EffectByClass(TdtpShadowEffect::StaticClass()));
    }

    QTemporaryDir dir;
    QString card;
    std::unique_ptr<TfrmMain> w;
    TdtpDocument* doc = nullptr;
    TdtpDocumentControl* view = nullptr;
    TMessageDialogHandler old;
};

} // namespace

// The reach of a black shadow of Depth d towards the lower right: as far below the letters
// as to their right. A margin that stops it short shows as a shorter reach below.
TEST_F(ShadowMargins, TheNamesShadowReachesAsFarBelowAsToTheRight)
{
    for (const int depth : {8, 20}) {
        SCOPED_TRACE(depth);
        TdtpTextBaseShape* name = Named(QStringLiteral("Anna Nowak"));
        ASSERT_NE(name, nullptr);
        TdtpShadowEffect* shadow = AddShadowThroughThePanel(name, depth);
        ASSERT_NE(shadow, nullptr);
        EXPECT_FLOAT_EQ(shadow->DeltaS(), float(depth) / 10);
        // A click on the empty page ends the selection; the view paints the page again.
        Click(At(name, name->DocWidth() + 20, name->DocHeight() + 20));
        QApplication::processEvents();
        view->viewport()->repaint();
        // The area around the name, down to just above the next line.
        const TFloatRect area{name->DocLeft() - 1, name->DocTop() - 1,
                              name->DocLeft() + name->DocWidth() + 3,
                              name->DocTop() + name->DocHeight() + 2.4f};
        {
            SCOPED_TRACE("on the screen");
            const QImage shot = view->viewport()->grab().toImage();
            const TFloatPoint a = name->ShapeToScreen({-1, -1});
            const TFloatPoint b =
                name->ShapeToScreen({name->DocWidth() + 3, name->DocHeight() + 2.4f});
            ExpectEvenReach(shot, QRect(QPoint(int(a.X), int(a.Y)), QPoint(int(b.X), int(b.Y))));
        }
        const double dpm = 300 / 25.4;
        const QRect pixels(QPoint(int(area.Left * dpm), int(area.Top * dpm)),
                           QPoint(int(area.Right * dpm), int(area.Bottom * dpm)));
        {
            SCOPED_TRACE("in the page image");
            ExpectEvenReach(doc->CurrentPage()->RenderToImage(300), pixels);
        }
        {
            SCOPED_TRACE("on a printed page");
            QImage img(int(90 * dpm), int(50 * dpm), QImage::Format_RGB32);
            img.fill(0xFFFFFFFFu);
            {
                QPainter p(&img);
                TdtpPrintCanvas canvas(&p);
                doc->CurrentPage()->Print(canvas, {0, 0, img.width(), img.height()}, float(dpm), 0,
                                          false, false);
            }
            ExpectEvenReach(img, pixels);
        }
        // Undone, for the next depth.
        name->EffectRemove(shadow);
    }
}

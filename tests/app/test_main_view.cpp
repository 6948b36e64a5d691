// The main window's view as a user meets it, driven through the real window on the offscreen
// platform: the scroll bars and the wheel of a zoomed page with the rulers following, "Align"
// and its drop-down, dots and margins on screen only, resizing texts by each of their
// handles, clicks on texts lying over other shapes and reflections, and the menu items that
// are offered only where they do something.
#include "MainWindowTestFolders.h"
#include "app/LangConstants.h"
#include "app/LangMessageDlg.h"
#include "app/frmMain.h"

#include "engine/effects/dtpReflectionEffect.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "engine/model/dtpShape.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "engine/text/dtpTextKinds.h"
#include "engine/text/dtpTextShape.h"
#include "engine/view/dtpDocumentControl.h"
#include "engine/view/dtpRuler.h"

#include <QAction>
#include <QApplication>
#include <QHash>
#include <QImage>
#include <QMenu>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace plakora;

namespace {

class MainView : public ::testing::Test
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
        w->resize(1000, 700);
        w->show();
        w->FadeTimer()->stop();
        QApplication::processEvents();
        doc = w->Document();
        view = w->DocumentControl();
        // Each test starts from an empty front, without snapping.
        for (int32_t p = 0; p < doc->PageCount(); ++p) {
            doc->SetCurrentPageIndex(p);
            while (doc->ShapeCount() > 0)
                doc->ShapeDelete(0);
        }
        doc->SetCurrentPageIndex(0);
        w->Globals().SnapGrid = false;
        doc->SetSnapToGrid(false);
        doc->UndoClear();
    }
    void TearDown() override
    {
        doc->SetModified(false);
        w->close();
        w.reset();
        SetMessageDialogHandler(old);
    }
    QWidget* vp() const { return view->viewport(); }
    QPoint At(const TdtpShape* s, float x, float y) const
    {
        const TFloatPoint q = s->ShapeToScreen({x, y});
        return {int(std::lround(q.X)), int(std::lround(q.Y))};
    }
    void Wheel(int Delta, Qt::KeyboardModifiers M = Qt::NoModifier)
    {
        const QPoint p(vp()->width() / 2, vp()->height() / 2);
        QWheelEvent e(QPointF(p), QPointF(vp()->mapToGlobal(p)), QPoint(), QPoint(0, Delta),
                      Qt::NoButton, M, Qt::NoScrollPhase, false);
        QApplication::sendEvent(vp(), &e);
    }
    void Drag(QPoint From, QPoint To, int Steps = 5)
    {
        QTest::mousePress(vp(), Qt::LeftButton, {}, From);
        for (int i = 1; i <= Steps; ++i) {
            const QPoint p = From + (To - From) * i / Steps;
            QMouseEvent e(QEvent::MouseMove, QPointF(p), QPointF(vp()->mapToGlobal(p)),
                          Qt::NoButton, Qt::LeftButton, {});
            QApplication::sendEvent(vp(), &e);
        }
        QTest::mouseRelease(vp(), Qt::LeftButton, {}, To);
    }
    // The shape a plain click at P selects (none when the click selects nothing).
    TdtpShape* ClickAt(QPoint P)
    {
        QTest::mouseClick(vp(), Qt::LeftButton, {}, P);
        return doc->SelectionCount() == 1 ? doc->Selection(0) : nullptr;
    }
    QImage Grab()
    {
        view->viewport()->repaint();
        return vp()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    template <class T> T* Add(std::unique_ptr<T> s)
    {
        T* p = s.get();
        doc->ShapeAdd(std::move(s));
        return p;
    }
    TdtpTextShape* AddText(float L, float T)
    {
        auto t = std::make_unique<TdtpTextShape>();
        t->SetFontName("Tahoma");
        t->SetFontHeightPts(12);
        t->SetDocLeft(L);
        t->SetDocTop(T);
        t->SetText("Anna Nowak");
        return Add(std::move(t));
    }
    TdtpMemoShape* AddMemo(float L, float T)
    {
        auto m = std::make_unique<TdtpMemoShape>();
        m->SetFontName("Tahoma");
        m->SetFontHeightPts(9);
        m->SetDocLeft(L);
        m->SetDocTop(T);
        m->SetText("Graphic designer\r\nemail@plakora.example");
        return Add(std::move(m));
    }

    QTemporaryDir dir;
    std::unique_ptr<TfrmMain> w;
    TdtpDocument* doc = nullptr;
    TdtpDocumentControl* view = nullptr;
    TMessageDialogHandler old;
};

} // namespace

TEST_F(MainView, ZoomedPageShowsBothBarsAndTheWheelScrollsWithTheRulers)
{
    doc->SetZoomPercent(400);
    EXPECT_FLOAT_EQ(doc->ZoomPercent(), 400);
    QApplication::processEvents();
    QScrollBar* h = view->horizontalScrollBar();
    QScrollBar* v = view->verticalScrollBar();
    ASSERT_TRUE(h->isVisible());
    ASSERT_TRUE(v->isVisible());
    // A box below 30,000 px: bar units are pixels, the range is the box, the page the client.
    ASSERT_LT(std::max(view->ScrollWidth(), view->ScrollHeight()), 30000);
    EXPECT_EQ(view->ScrollScale(), 1.0f);
    EXPECT_EQ(h->maximum(), view->ScrollWidth() - view->ClientWidth());
    EXPECT_EQ(h->pageStep(), view->ClientWidth());
    EXPECT_EQ(v->maximum(), view->ScrollHeight() - view->ClientHeight());
    EXPECT_EQ(v->pageStep(), view->ClientHeight());

    // Three notches toward the user: each scrolls n + (n - 1) + ... + 1 pixels down.
    const int n = QApplication::wheelScrollLines();
    const int notch = n * (n + 1) / 2;
    const int top0 = view->ScrollTop(), left0 = view->ScrollLeft();
    const double rulerLeft0 = w->RulerLeft()->Offset(), rulerTop0 = w->RulerTop()->Offset();
    for (int i = 0; i < 3; ++i)
        Wheel(-120);
    EXPECT_EQ(view->ScrollTop(), top0 + 3 * notch);
    EXPECT_EQ(view->ScrollLeft(), left0);
    EXPECT_EQ(v->value(), view->ScrollTop());
    EXPECT_NEAR(w->RulerLeft()->Offset() - rulerLeft0, 3 * notch, 0.01);
    EXPECT_NEAR(doc->WindowTop(), view->ScrollTop() / doc->ScreenDpm(), 1e-4);
    // With Shift sideways, and the top ruler follows.
    for (int i = 0; i < 3; ++i)
        Wheel(-120, Qt::ShiftModifier);
    EXPECT_EQ(view->ScrollLeft(), left0 + 3 * notch);
    EXPECT_EQ(h->value(), view->ScrollLeft());
    EXPECT_NEAR(w->RulerTop()->Offset() - rulerTop0, 3 * notch, 0.01);
    // A fine wheel's half notches add up to one notch; the way back goes up again.
    Wheel(-60);
    Wheel(-60);
    EXPECT_EQ(view->ScrollTop(), top0 + 4 * notch);
    Wheel(120);
    EXPECT_EQ(view->ScrollTop(), top0 + 3 * notch);
    Wheel(0); // a touch pad's gesture end turns nothing
    EXPECT_EQ(view->ScrollTop(), top0 + 3 * notch);

    // A box above 30,000 px is counted in scaled bar units.
    doc->SetScreenDpm(400);
    view->UpdateScrollBounds();
    const int32_t m = std::max(view->ScrollWidth(), view->ScrollHeight());
    ASSERT_GT(m, 30000);
    const float s = view->ScrollScale();
    EXPECT_FLOAT_EQ(s, 30000.0f / float(m));
    EXPECT_EQ(h->maximum(), std::lround(view->ScrollWidth() * double(s)) -
                                std::lround(view->ClientWidth() * double(s)));
    view->ScrollBy(1000, 2000);
    EXPECT_EQ(h->value(), std::lround(view->ScrollLeft() * double(s)));
    EXPECT_EQ(v->value(), std::lround(view->ScrollTop() * double(s)));

    // The whole page in view: no bars.
    doc->ZoomPage();
    QApplication::processEvents();
    EXPECT_FALSE(h->isVisible());
    EXPECT_FALSE(v->isVisible());
}

TEST_F(MainView, AlignRepeatsTheLastAlignmentFromItsDropDown)
{
    auto r = std::make_unique<TdtpRectangleShape>();
    r->SetDocBounds(5, 5, 20, 10);
    TdtpShape* s = Add(std::move(r));
    s->SetSelected(true);
    doc->SetFocusedShape(s);
    w->RefreshMainUI();

    auto* button = w->findChild<QToolButton*>(QStringLiteral("ToolButton20"));
    ASSERT_NE(button, nullptr);
    QMenu* menu = button->menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->objectName(), QStringLiteral("pmAlignment"));
    QStringList names;
    for (const QAction* a : menu->actions())
        names << a->objectName();
    EXPECT_EQ(names, (QStringList{"acAlignLft", "acAlignCtr", "acAlignRgt", "acAlignTop",
                                  "acAlignMid", "acAlignBtm"}));

    // Chosen from the drop-down: one shape is centred on the card.
    const float width = doc->CurrentPage()->PageWidth();
    menu->actions().at(1)->trigger();
    EXPECT_FLOAT_EQ(s->DocLeft(), width / 2 - 10);
    EXPECT_EQ(button->toolTip(), w->Action("acAlignCtr")->toolTip());
    // The button itself repeats it, as "Align" in the Shape menu does.
    s->SetDocLeft(2);
    w->UpdateActions();
    ASSERT_TRUE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, button->height() / 2));
    EXPECT_FLOAT_EQ(s->DocLeft(), width / 2 - 10);
    s->SetDocLeft(2);
    w->Action("acAlign")->trigger();
    EXPECT_FLOAT_EQ(s->DocLeft(), width / 2 - 10);
}

TEST_F(MainView, DotsAndMarginsShowOnScreenOnly)
{
    TdtpPage* page = doc->CurrentPage();
    doc->SetDefaultGridColor(0x0000FF); // red
    doc->SetDefaultGridSize(5);
    page->SetGridSize(5);
    const QRgb red = qRgb(255, 0, 0);
    const auto count = [](const QImage& img, auto match) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (match(img.pixel(x, y))) ++n;
        return n;
    };
    EXPECT_EQ(count(Grab(), [&](QRgb c) { return c == red; }), 0);
    w->Action("acHelpersDots")->trigger();
    EXPECT_EQ(doc->HelperMethod(), hmDots);
    const QImage dots = Grab();
    // One dot at every grid point of the page (those on the right and bottom edge may lie
    // under the board), and nothing between.
    const int n = int(page->DocWidth() / 5), m = int(page->DocHeight() / 5);
    const int shown = count(dots, [&](QRgb c) { return c == red; });
    EXPECT_GE(shown, (n - 1) * (m - 1));
    EXPECT_LE(shown, n * m);
    const QPoint g = At(page, 10, 10);
    bool found = false;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            found = found || dots.pixel(g + QPoint(dx, dy)) == red;
    EXPECT_TRUE(found);
    EXPECT_NE(dots.pixel(At(page, 12.5f, 12.5f)), red);

    // Margins: a dashed frame on the margin rectangle.
    ASSERT_FALSE(doc->ShowMargins());
    w->Action("acHelpersNone")->trigger();
    const QImage before = Grab();
    w->Action("acMargin")->trigger();
    EXPECT_TRUE(doc->ShowMargins());
    EXPECT_TRUE(w->Action("acMargin")->isChecked());
    const QImage margins = Grab();
    const float ml = page->MarginLeft(), mt = page->MarginTop();
    ASSERT_GT(ml, 0);
    const QPoint lt = At(page, ml, mt), rb = At(page, page->DocWidth() - page->MarginRight(),
                                                page->DocHeight() - page->MarginBottom());
    int changed = 0, along = 0;
    for (int y = lt.y() + 2; y < rb.y() - 2; ++y) {
        ++along;
        bool hit = false;
        for (int dx = -1; dx <= 1; ++dx)
            hit = hit || margins.pixel(lt.x() + dx, y) != before.pixel(lt.x() + dx, y);
        if (hit) ++changed;
    }
    EXPECT_GT(changed, along / 3); // the dashes cover about half of the left margin line
    // Nothing drawn away from the frame.
    const QPoint mid = At(page, page->DocWidth() / 2, page->DocHeight() / 2);
    EXPECT_EQ(margins.pixel(mid), before.pixel(mid));

    // Neither dots nor margins reach an export or a print.
    w->Action("acHelpersDots")->trigger();
    const auto exported = page->ExportToBitmap(180, 100, 0, dtPrinter);
    ASSERT_TRUE(exported);
    for (int y = 0; y < exported->Height(); ++y)
        for (int x = 0; x < exported->Width(); ++x)
            ASSERT_EQ(exported->Pixel(x, y) | 0xFF000000u, 0xFFFFFFFFu) << x << "," << y;
    QImage printed(300, 170, QImage::Format_RGB32);
    printed.fill(Qt::white);
    page->PrintScreen(printed, {0, 0, 300, 170}, true, 5.905512f);
    EXPECT_EQ(count(printed, [](QRgb c) { return c != qRgb(255, 255, 255); }), 0);
}

TEST_F(MainView, ResizingATextKeepsTheOppositeCornerOfEachHandle)
{
    struct Case
    {
        THitTestInfo Code;
        float HX, HY; // the handle on the box, as fractions
        float AX, AY; // the point that stays, for left- and top-aligned text
    };
    const Case cases[] = {
        {htLT, 0, 0, 1, 1}, {htLeft, 0, 0.5f, 1, 0},  {htLB, 0, 1, 1, 0}, {htBottom, 0.5f, 1, 0, 0},
        {htRB, 1, 1, 0, 0}, {htRight, 1, 0.5f, 0, 0}, {htRT, 1, 0, 0, 1}, {htTop, 0.5f, 0, 0, 1},
    };
    // A text scales its font with the height; a memo keeps its size (its font does not
    // scale and it sizes itself to its lines); a word-wrapped memo takes the dragged width.
    enum Kind
    {
        Text,
        Memo,
        WrappedMemo
    };
    for (const Kind kind : {Text, Memo, WrappedMemo}) {
        for (const Case& c : cases) {
            while (doc->ShapeCount() > 0)
                doc->ShapeDelete(0);
            TdtpTextShape* t =
                kind == Text ? static_cast<TdtpTextShape*>(AddText(30, 15)) : AddMemo(30, 15);
            if (kind == WrappedMemo) {
                static_cast<TdtpMemoShape*>(t)->SetWordWrap(true);
                t->SetDocWidth(22);
            }
            t->SetSelected(true);
            doc->SetFocusedShape(t);
            view->viewport()->repaint();
            const float w0 = t->DocWidth(), h0 = t->DocHeight(), font0 = t->FontHeight();
            const TFloatPoint anchor = t->ShapeToParent({c.AX * w0, c.AY * h0});
            // Outward from the box by 18 pixels along each axis the handle moves.
            const QPoint from = At(t, c.HX * w0, c.HY * h0);
            const QPoint out(c.HX == 0   ? -18
                             : c.HX == 1 ? 18
                                         : 0,
                             c.HY == 0   ? -18
                             : c.HY == 1 ? 18
                                         : 0);
            THitTestInfo hit = htNone;
            TdtpShape* hitShape = nullptr;
            view->GetHitTestInfoAt(from, hit, hitShape);
            const std::string what =
                "kind " + std::to_string(int(kind)) + " handle " + std::to_string(int(c.Code));
            ASSERT_EQ(hit, c.Code) << what;
            Drag(from, from + out);
            const TFloatPoint after =
                t->ShapeToParent({c.AX * t->DocWidth(), c.AY * t->DocHeight()});
            EXPECT_NEAR(after.X, anchor.X, 0.02) << what;
            EXPECT_NEAR(after.Y, anchor.Y, 0.02) << what;
            if (kind == Text && c.HY != 0.5f) {
                EXPECT_GT(t->FontHeight(), font0 * 1.05f) << what;
                EXPECT_GT(t->DocHeight(), h0) << what;
            }
            if (kind == Memo) {
                EXPECT_FLOAT_EQ(t->DocWidth(), w0) << what;
                EXPECT_FLOAT_EQ(t->DocHeight(), h0) << what;
            }
            if (kind == WrappedMemo && c.HX != 0.5f) {
                EXPECT_GT(t->DocWidth(), w0 + 1) << what;
            }
            EXPECT_EQ(t->FontHeight() != font0, kind == Text && c.HY != 0.5f) << what;
            EXPECT_EQ(doc->UndoNestCount(), 0);
        }
    }

    // A turned text keeps its opposite corner too, and one undo step takes the resize back.
    while (doc->ShapeCount() > 0)
        doc->ShapeDelete(0);
    TdtpTextShape* t = AddText(30, 15);
    t->SetDocAngle(30);
    t->SetSelected(true);
    doc->SetFocusedShape(t);
    view->viewport()->repaint();
    doc->UndoClear();
    const float w0 = t->DocWidth(), h0 = t->DocHeight(), font0 = t->FontHeight();
    const TFloatPoint corner = t->ShapeToParent({w0, h0});
    const TFloatPoint origin = t->ShapeToParent({0, 0});
    Drag(At(t, 0, 0), At(t, -2, -2));
    EXPECT_GT(t->FontHeight(), font0 * 1.2f);
    const TFloatPoint after = t->ShapeToParent({t->DocWidth(), t->DocHeight()});
    EXPECT_NEAR(after.X, corner.X, 0.02);
    EXPECT_NEAR(after.Y, corner.Y, 0.02);
    EXPECT_FLOAT_EQ(t->DocAngle(), 30);
    doc->Undo();
    EXPECT_FLOAT_EQ(t->FontHeight(), font0);
    EXPECT_NEAR(t->ShapeToParent({0, 0}).X, origin.X, 1e-3);
    EXPECT_NEAR(t->ShapeToParent({0, 0}).Y, origin.Y, 1e-3);
    EXPECT_NEAR(t->DocWidth(), w0, 1e-3);
}

TEST_F(MainView, ClicksOnTheLettersOfATextOverAReflectionSelectTheText)
{
    auto e = std::make_unique<TdtpEllipseShape>();
    e->SetDocBounds(30, 4, 22, 18);
    e->SetFillColor(0xC08030);
    TdtpEllipseShape* ellipse = Add(std::move(e));
    static_cast<TdtpReflectionEffect*>(
        ellipse->EffectAddClass(TdtpReflectionEffect::StaticClass(), true))
        ->SetDeltaY(0.5f);
    TdtpTextShape* text = AddText(30, 27);
    text->SetFontColor(0);
    // Where the letters are: the dark pixels of the text alone on the page.
    ellipse->SetVisible(false);
    const QImage alone = Grab();
    ellipse->SetVisible(true);
    Grab();
    const QPoint tl = At(text, 0, 0), br = At(text, text->DocWidth(), text->DocHeight());
    const auto ink = [&](int x, int y) { return qGray(alone.pixel(x, y)) < 110; };
    // Points two pixels right of a letter's stroke, themselves between strokes: a click there
    // is a click on the letter.
    std::vector<QPoint> beside;
    for (int y = tl.y(); y < br.y(); y += 2)
        for (int x = tl.x(); x < br.x(); ++x)
            if (ink(x - 2, y) && !ink(x - 1, y) && !ink(x, y) && !ink(x + 1, y))
                beside.emplace_back(x, y);
    ASSERT_GT(beside.size(), 10u);
    int onText = 0;
    for (const QPoint& p : beside)
        if (ClickAt(p) == text) ++onText;
    EXPECT_EQ(onText, int(beside.size()));

    // The reflection is drawn into the ellipse's own rendering: where it is still strong the
    // click takes the ellipse, where it has faded the click takes nothing.
    EXPECT_EQ(ClickAt(At(ellipse, 11, 20)), ellipse);
    EXPECT_EQ(ClickAt(At(ellipse, 3, 36)), nullptr);
}

TEST_F(MainView, ItemsWithoutEffectAreNotOfferedAndWebPagesNeedAnAddress)
{
    for (const char* name : {"acViewThumbs", "acViewToolbar", "acAnchors", "acPageEditName",
                             "acCutMarks", "acPrint", "acimportplkq"}) {
        QAction* a = w->Action(QString::fromLatin1(name));
        ASSERT_NE(a, nullptr) << name;
        EXPECT_FALSE(a->isVisible()) << name;
    }
    QAction* update = w->findChild<QAction*>(QStringLiteral("Checkupdate1"));
    QAction* templates = w->findChild<QAction*>(QStringLiteral("moretemplates1"));
    ASSERT_NE(update, nullptr);
    ASSERT_NE(templates, nullptr);
    QMenu* help = w->findChild<QMenu*>(QStringLiteral("Help1"));
    ASSERT_NE(help, nullptr);
    // No language names the pages: both are hidden.
    emit help->aboutToShow();
    EXPECT_FALSE(update->isVisible());
    EXPECT_FALSE(templates->isVisible());
    // A language that names them shows them; addresses that are no web pages stay hidden.
    QHash<QString, QString> texts{{"update", "https://example.org/plakora/update"},
                                  {"template", "file:///etc/passwd"}};
    const TLangConstantSource previous =
        SetLangConstantSource([&texts](const QString& n) { return texts.value(n); });
    emit help->aboutToShow();
    EXPECT_TRUE(update->isVisible());
    EXPECT_FALSE(templates->isVisible());
    texts["template"] = "http://example.org/templates";
    texts["update"] = "javascript:alert(1)";
    emit help->aboutToShow();
    EXPECT_FALSE(update->isVisible());
    EXPECT_TRUE(templates->isVisible());
    SetLangConstantSource(previous);
    emit help->aboutToShow();
    EXPECT_FALSE(templates->isVisible());
}

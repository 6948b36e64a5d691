// Plakora's entry. Until the main window exists, the program shows one document with its two
// pages, "Front" and "Back", in a plain window: a tab per page above the document's view.
#include "engine/effects/dtpFrameEffect.h"
#include "engine/effects/dtpReflectionEffect.h"
#include "engine/effects/dtpShadowEffect.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/model/dtpPage.h"

#include "engine/shapes/dtpPolygonShape.h"
#include "engine/shapes/dtpShapeKinds.h"
#include "engine/view/dtpDocumentControl.h"
#include "engine/view/dtpRuler.h"

#include <QApplication>
#include <QGridLayout>
#include <QMainWindow>
#include <QStatusBar>
#include <QTabBar>
#include <QVBoxLayout>
#include <QWidget>

using namespace plakora;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Plakora");
    InitializeEngine();
    RegisterShapeKindClasses();

    TdtpDocument document;
    // A business card: 90 x 50 mm plus 2 mm bleed on every side, front and back.
    document.SetDefaultPageWidth(94);
    document.SetDefaultPageHeight(54);
    document.SetPageCount(2);
    document.Pages(0)->SetName("Front");
    document.Pages(1)->SetName("Back");
    // Until documents can be opened, the front shows one shape of each kind.
    auto place = [&](std::unique_ptr<TdtpPolygonShape> p, float left, float top, float angle,
                     TColor fill) {
        p->SetDocBounds(left, top, 22, 18);
        p->SetFillColor(fill);
        p->SetUseOutline(true);
        p->SetOutlineWidth(0.5f);
        if (angle != 0) p->SetDocAngle(angle);
        TdtpPolygonShape* raw = p.get();
        document.ShapeAdd(std::move(p));
        return raw;
    };
    // The first row carries a drop shadow, a frame and a reflection.
    place(std::make_unique<TdtpRectangleShape>(), 6, 6, 0, 0x3060C0)
        ->EffectAddClass(TdtpShadowEffect::StaticClass(), true);
    place(std::make_unique<TdtpRoundRectShape>(), 36, 6, 0, 0x40A040)
        ->EffectAddClass(TdtpFrameEffect::StaticClass(), true);
    auto* mirrored = place(std::make_unique<TdtpEllipseShape>(), 66, 6, 0, 0xC08030);
    static_cast<TdtpReflectionEffect*>(
        mirrored->EffectAddClass(TdtpReflectionEffect::StaticClass(), true))
        ->SetDeltaY(0.5f);
    place(std::make_unique<TdtpTriangleShape>(), 6, 30, 0, 0x2020C0);
    place(std::make_unique<TdtpStarShape>(), 36, 30, 15, 0x00C0E0);
    document.SetModified(false);

    QMainWindow window;
    window.setWindowTitle("Plakora");
    auto* central = new QWidget(&window);
    auto* layout = new QVBoxLayout(central);
    auto* tabs = new QTabBar(central);
    tabs->setObjectName("PageTabs");
    for (int i = 0; i < document.PageCount(); ++i)
        tabs->addTab(document.Pages(i)->Name());
    // The view with a ruler above and one to the left, flush with its viewport, and the
    // corner between them.
    auto* area = new QWidget(central);
    auto* grid = new QGridLayout(area);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    constexpr int kRuler = 22;
    auto* corner = new TdtpRsRulerCorner(area);
    corner->setFixedSize(kRuler, kRuler);
    auto* top = new TdtpRsRuler(area);
    top->setFixedHeight(kRuler);
    top->SetHairLine(true);
    auto* left = new TdtpRsRuler(area);
    left->SetDirection(rdLeft);
    left->setFixedWidth(kRuler);
    left->SetHairLine(true);
    auto* view = new TdtpDocumentControl(&document, area);
    view->SetBorderStyle(bsNone);
    grid->addWidget(corner, 0, 0);
    grid->addWidget(top, 0, 1);
    grid->addWidget(left, 1, 0);
    grid->addWidget(view, 1, 1);
    document.SetRulerTop(top);
    document.SetRulerLeft(left);
    document.SetRulerCorner(corner);
    layout->addWidget(tabs);
    layout->addWidget(area, 1);
    window.setCentralWidget(central);
    QObject::connect(tabs, &QTabBar::currentChanged, [&](int index) {
        document.SetCurrentPageIndex(index);
        document.ZoomWidth();
    });
    if (argc > 1)
        window.statusBar()->showMessage(QString("Opening documents is not available yet: %1")
                                            .arg(QString::fromLocal8Bit(argv[1])));
    window.resize(900, 650);
    window.show();
    const int rc = app.exec();
    document.SetRulerTop(nullptr);
    document.SetRulerLeft(nullptr);
    document.SetRulerCorner(nullptr);
    FinalizeEngine();
    return rc;
}

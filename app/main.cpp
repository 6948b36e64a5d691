// Plakora's entry. Until the main window exists, the program shows one document with its two
// pages, "Front" and "Back", in a plain window: a tab per page and the page drawn to fit.
#include "dtpDocument.h"
#include "dtpEngine.h"
#include "dtpPage.h"

#include <QApplication>
#include <QColor>
#include <QMainWindow>
#include <QPainter>
#include <QStatusBar>
#include <QTabBar>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

using namespace plakora;

namespace {

QColor FromWinColor(uint32_t c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// Draws the document's current page centred on a grey board, its margins dotted.
class TPagePanel : public QWidget
{
public:
    explicit TPagePanel(TdtpDocument* doc, QWidget* parent = nullptr) : QWidget(parent), FDoc(doc)
    {
        setMinimumSize(320, 240);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(128, 128, 128));
        TdtpPage* page = FDoc->CurrentPage();
        if (!page || page->PageWidth() <= 0 || page->PageHeight() <= 0) return;
        const double scale = std::min((width() - 40) / double(page->PageWidth()),
                                      (height() - 40) / double(page->PageHeight()));
        if (scale <= 0) return;
        const QRectF paper((width() - page->PageWidth() * scale) / 2,
                           (height() - page->PageHeight() * scale) / 2, page->PageWidth() * scale,
                           page->PageHeight() * scale);
        p.fillRect(paper.translated(4, 4), Qt::black);
        p.fillRect(paper, FromWinColor(page->PageColor()));
        if (page->ShowMargins()) {
            const TFloatRect m = page->MarginRect();
            p.setPen(QPen(QColor(160, 160, 160), 1, Qt::DotLine));
            p.drawRect(QRectF(paper.left() + m.Left * scale, paper.top() + m.Top * scale,
                              (m.Right - m.Left) * scale, (m.Bottom - m.Top) * scale));
        }
    }

private:
    TdtpDocument* FDoc;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Plakora");
    InitializeEngine();

    TdtpDocument document;
    // A business card: 90 x 50 mm plus 2 mm bleed on every side, front and back.
    document.SetDefaultPageWidth(94);
    document.SetDefaultPageHeight(54);
    document.SetPageCount(2);
    document.Pages(0)->SetName("Front");
    document.Pages(1)->SetName("Back");
    document.SetModified(false);

    QMainWindow window;
    window.setWindowTitle("Plakora");
    auto* central = new QWidget(&window);
    auto* layout = new QVBoxLayout(central);
    auto* tabs = new QTabBar(central);
    tabs->setObjectName("PageTabs");
    for (int i = 0; i < document.PageCount(); ++i)
        tabs->addTab(document.Pages(i)->Name());
    auto* panel = new TPagePanel(&document, central);
    layout->addWidget(tabs);
    layout->addWidget(panel, 1);
    window.setCentralWidget(central);
    QObject::connect(tabs, &QTabBar::currentChanged, [&](int index) {
        document.SetCurrentPageIndex(index);
        panel->update();
    });
    if (argc > 1)
        window.statusBar()->showMessage(QString("Opening documents is not available yet: %1")
                                            .arg(QString::fromLocal8Bit(argv[1])));
    window.resize(900, 650);
    window.show();
    const int rc = app.exec();
    FinalizeEngine();
    return rc;
}

// The symbol dialog: the codes of the table's cells, the characters they stand for (the
// Windows-1252 ones at 128 to 159, a symbol font's private-area glyphs), what is drawn in a
// cell, the zoom panel, and insertion by double-click and by the Insert button with the
// dialog staying open, "OK" closing it, and the choice kept from one showing to the next.
#include "panels/dialogs/mxSymbolDlg.h"

#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRawFont>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <vector>

using namespace plakora;

namespace {

struct TInserted
{
    Tfrm_Symbols* Sender;
    QString Family;
    QChar Chr;
};

// The table drawn into an image.
QImage Render(TSymbolGrid* Grid)
{
    QImage image(Grid->size(), QImage::Format_ARGB32);
    Grid->render(&image);
    return image;
}

// Pixels of a cell that differ from the cell's corner (its background).
int InkIn(const QImage& Image, const QRect& Cell)
{
    const QRgb background = Image.pixel(Cell.topLeft() + QPoint(1, 1));
    int n = 0;
    for (int y = Cell.top(); y <= Cell.bottom(); ++y)
        for (int x = Cell.left(); x <= Cell.right(); ++x)
            if (Image.pixel(x, y) != background) ++n;
    return n;
}

} // namespace

TEST(SymbolDialog, CellsHoldTheCodes32To255)
{
    EXPECT_EQ(SymbolCellCode(0, 0), 32);
    EXPECT_EQ(SymbolCellCode(27, 7), 255);
    EXPECT_EQ(SymbolCellCode(27, 0), 59);
    EXPECT_EQ(SymbolCellCode(0, 1), 60);
    struct Case
    {
        int32_t Code;
        char16_t Chr;
    } cases[] = {
        {32, u' '}, {65, u'A'},     {126, u'~'},    {127, 0},       {0x80, 0x20AC},
        {0x81, 0},  {0x85, 0x2026}, {0x8A, 0x0160}, {0x96, 0x2013}, {0x99, 0x2122},
        {0x9D, 0},  {0x9F, 0x0178}, {0xA0, 0x00A0}, {0xE9, 0x00E9}, {255, 0x00FF},
        {31, 0},    {256, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Cp1252Character(c.Code), c.Chr) << c.Code;
    const QFont plain(QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(SymbolCharacter(0x80, plain), QChar(0x20AC));
    EXPECT_EQ(SymbolCharacter(65, plain), QChar(u'A'));
}

TEST(SymbolDialog, ASymbolFontShowsItsPrivateAreaGlyphs)
{
    const QString path = QStringLiteral("/usr/share/wine/fonts/marlett.ttf");
    if (!QFile::exists(path)) GTEST_SKIP() << "no symbol font installed";
    const int id = QFontDatabase::addApplicationFont(path);
    ASSERT_GE(id, 0);
    const QFont marlett(QFontDatabase::applicationFontFamilies(id).value(0));
    const QRawFont raw = QRawFont::fromFont(marlett);
    ASSERT_TRUE(raw.supportsCharacter(char32_t(0xF000 + 'r')));
    // Marlett's close cross sits at code 'r': the character chosen for it is one the font
    // has a glyph for (its private-area one where the plain code finds none).
    const QChar chr = SymbolCharacter('r', marlett);
    EXPECT_TRUE(chr == QChar(u'r') || chr == QChar(char16_t(0xF000 + 'r')));
    EXPECT_TRUE(raw.supportsCharacter(char32_t(chr.unicode())));
    TmxSymbolDlg dlg;
    dlg.SetFont(marlett);
    TSymbolGrid* grid = dlg.Form()->DrawGrid;
    const int col = ('r' - 32) % SymbolColumns, row = ('r' - 32) / SymbolColumns;
    grid->SelectCell(col, row);
    EXPECT_EQ(grid->CurrentCharacter(), chr);
    EXPECT_GT(InkIn(Render(grid), grid->CellRect(col, row)), 10) << "the symbol is drawn";
    QFontDatabase::removeApplicationFont(id);
}

TEST(SymbolDialog, CellsDrawTheirCharactersAndTheCurrentCellIsMarked)
{
    TmxSymbolDlg dlg;
    dlg.SetFont(QFont(QStringLiteral("DejaVu Sans"), 12));
    TSymbolGrid* grid = dlg.Form()->DrawGrid;
    grid->SelectCell(0, 0);
    const QImage image = Render(grid);
    const auto cell = [&](int32_t Code) {
        return grid->CellRect((Code - 32) % SymbolColumns, (Code - 32) / SymbolColumns);
    };
    EXPECT_GT(InkIn(image, cell('W')), 10);
    EXPECT_GT(InkIn(image, cell(0x80)), 10) << "the euro sign";
    EXPECT_EQ(InkIn(image, cell(127)), 0) << "no character";
    EXPECT_EQ(InkIn(image, cell(0x81)), 0) << "undefined in Windows-1252";
    // The space of the current cell shows only its highlight.
    const QRect space = cell(32);
    EXPECT_NE(image.pixel(space.center()), image.pixel(cell(127).center()));
}

TEST(SymbolDialog, TheZoomPanelFollowsTheCellWithinTheTable)
{
    TmxSymbolDlg dlg;
    Tfrm_Symbols* form = dlg.Form();
    form->show();
    EXPECT_TRUE(dlg.Zoom()) << "the form zooms after its creation";
    dlg.SetZoom(false);
    for (int32_t c : {0, 13, 27})
        form->DrawGrid->SelectCell(c, 3);
    EXPECT_FALSE(form->Panel->isVisible());
    dlg.SetZoom(true);
    form->DrawGrid->SelectCell(27, 7);
    EXPECT_TRUE(form->Panel->isVisible());
    const QRect grid = form->DrawGrid->geometry();
    EXPECT_EQ(form->Panel->geometry().right(), grid.right());
    EXPECT_EQ(form->Panel->geometry().bottom(), grid.bottom());
    EXPECT_EQ(form->Panel->text(), QString(QChar(0xFF)));
    form->DrawGrid->SelectCell(2, 1);
    EXPECT_EQ(form->Panel->geometry().topLeft(),
              grid.topLeft() + form->DrawGrid->CellRect(2, 1).topLeft());
    QTest::keyClick(form->DrawGrid, Qt::Key_Escape);
    EXPECT_FALSE(form->Panel->isVisible()) << "Esc hides the panel";
    // The arrow keys move the cell within the table.
    form->DrawGrid->setFocus();
    QTest::keyClick(form->DrawGrid, Qt::Key_Right);
    QTest::keyClick(form->DrawGrid, Qt::Key_Up);
    QTest::keyClick(form->DrawGrid, Qt::Key_Up);
    EXPECT_EQ(form->DrawGrid->Col(), 3);
    EXPECT_EQ(form->DrawGrid->Row(), 0);
}

TEST(SymbolDialog, InsertingKeepsTheDialogOpenAndOkClosesIt)
{
    TmxSymbolDlg dlg;
    EXPECT_EQ(dlg.Version(), "1.0");
    EXPECT_TRUE(dlg.Flat());
    dlg.SetCaption(QStringLiteral("Symbol"));
    dlg.SetbtnInsert(QStringLiteral("&Wstaw"));
    EXPECT_EQ(dlg.Form()->btn_Insert->text(), "&Wstaw");
    dlg.SetFontName(QStringLiteral("DejaVu Serif"));
    std::vector<TInserted> inserted;
    dlg.SetOnInsertSymbol([&](Tfrm_Symbols* Sender, const QFont& Font, QChar Chr) {
        inserted.push_back({Sender, Font.family(), Chr});
    });
    Tfrm_Symbols* form = dlg.Form();
    bool openAfterInserts = false;
    QTimer::singleShot(0, form, [&] {
        TSymbolGrid* grid = form->DrawGrid;
        QTest::mouseDClick(grid, Qt::LeftButton, {}, grid->CellRect(1, 1).center()); // '='
        form->btn_Insert->click();                                                   // '=' again
        grid->SelectCell(127 - 32 - 3 * 28, 3);
        form->btn_Insert->click(); // code 127: nothing
        openAfterInserts = form->isVisible();
        form->btn_Cancel->click();
    });
    dlg.Execute();
    EXPECT_TRUE(openAfterInserts);
    EXPECT_FALSE(form->isVisible());
    ASSERT_EQ(inserted.size(), 2u);
    EXPECT_EQ(inserted[0].Chr, QChar(u'='));
    EXPECT_EQ(inserted[1].Chr, QChar(u'='));
    EXPECT_EQ(inserted[0].Sender, form);
    EXPECT_EQ(inserted[0].Family, "DejaVu Serif");

    // Shown again: the last cell and the font are still there; OK alone inserts nothing.
    QTimer::singleShot(0, form, [&] {
        EXPECT_EQ(form->DrawGrid->Col(), 127 - 32 - 3 * 28);
        EXPECT_EQ(form->DrawGrid->Row(), 3);
        form->btn_Cancel->click();
    });
    dlg.Execute();
    EXPECT_EQ(inserted.size(), 2u);
    EXPECT_EQ(dlg.Font().family(), "DejaVu Serif");
}

// The print dialog: the printer name panel, no way to pick another printer, the page range
// kept within the pages and its answer as first page and count, copies, confirm and cancel.
#include "output/PrintDialogEx.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace plakora;

TEST(PrintDialogEx, PrinterNamePanel)
{
    struct Row
    {
        QString name, shown;
    };
    const QString fifty = QString("PrinterName_").repeated(5).left(50);
    // A character outside the BMP straddling the limit is not cut in half.
    const QString wide = QString(35, u'x') + QString::fromUcs4(U"\U0001F5A8") + "tail";
    const Row rows[] = {
        {"Office", "Office"},
        {fifty, fifty.left(36)},
        {QString(36, u'a'), QString(36, u'a')},
        {wide, QString(35, u'x')},
        {"", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name.toStdString());
        TPrintDialogEx d(r.name);
        QLabel* panel = d.findChild<QLabel*>("ComboBox16");
        ASSERT_EQ(panel, d.FComboBox);
        EXPECT_EQ(panel->text(), r.shown);
        EXPECT_TRUE(panel->font().bold());
        EXPECT_EQ(panel->font().pointSize(), 9);
        EXPECT_EQ(panel->parentWidget(), static_cast<QWidget*>(d.PrinterGroup));
        EXPECT_EQ(panel->geometry().topLeft(), QPoint(70, 22));
        EXPECT_EQ(panel->height(), 21);
        EXPECT_EQ(panel->width(), QFontMetrics(panel->font()).horizontalAdvance(r.shown) + 4);
        // Nothing in the dialog chooses a printer.
        EXPECT_TRUE(d.findChildren<QComboBox*>().isEmpty());
    }
}

TEST(PrintDialogEx, PageRangeStaysWithinThePages)
{
    TPrintDialogEx d("Office");
    d.SetMinMaxPage(1, 2);
    d.SetFromPage(1);
    d.SetToPage(2);
    EXPECT_EQ(d.PrintRange(), prAllPages);
    EXPECT_EQ(d.StartIndex(), 0);
    EXPECT_EQ(d.PageCountToPrint(), 2);

    struct Row
    {
        int32_t from, to;
        int32_t shownFrom, shownTo, start, count;
    };
    const Row rows[] = {
        {2, 2, 2, 2, 1, 1}, {1, 1, 1, 1, 0, 1},   {0, 9, 1, 2, 0, 2},
        {5, 5, 2, 2, 1, 1}, {-3, -3, 1, 1, 0, 1},
    };
    d.SetPrintRange(prPageNums);
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.from << ".." << r.to);
        d.SetFromPage(r.from);
        d.SetToPage(r.to);
        EXPECT_EQ(d.FromPage(), r.shownFrom);
        EXPECT_EQ(d.ToPage(), r.shownTo);
        EXPECT_EQ(d.StartIndex(), r.start);
        EXPECT_EQ(d.PageCountToPrint(), r.count);
    }
    // The from page pushes the to page along and the other way round.
    d.SetFromPage(1);
    d.SetToPage(1);
    d.SetFromPage(2);
    EXPECT_EQ(d.ToPage(), 2);
    d.SetToPage(1);
    EXPECT_EQ(d.FromPage(), 1);
    // A page count below 1 still leaves page 1.
    d.SetMinMaxPage(1, 0);
    EXPECT_EQ(d.MaxPage(), 1);
    EXPECT_EQ(d.edTo->maximum(), 1);
}

TEST(PrintDialogEx, TypingAPageChoosesTheRange)
{
    TPrintDialogEx d("Office");
    d.SetMinMaxPage(1, 3);
    d.SetToPage(3);
    d.show();
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    d.edFrom->setFocus();
    ASSERT_TRUE(d.edFrom->hasFocus());
    QTest::keyClick(d.edFrom, Qt::Key_Up);
    EXPECT_EQ(d.PrintRange(), prPageNums);
    EXPECT_EQ(d.StartIndex(), 1);
    EXPECT_EQ(d.PageCountToPrint(), 2);
    // Setting pages from the program leaves the range alone.
    d.rbAll->setChecked(true);
    d.edCopies->setFocus();
    d.SetFromPage(3);
    EXPECT_EQ(d.PrintRange(), prAllPages);
    EXPECT_EQ(d.PageCountToPrint(), 3);
}

TEST(PrintDialogEx, ConfirmOrCancel)
{
    for (bool confirm : {true, false}) {
        SCOPED_TRACE(confirm ? "ok" : "cancel");
        TPrintDialogEx d("Office");
        d.SetMinMaxPage(1, 2);
        QTimer::singleShot(0, [&] {
            ASSERT_EQ(QApplication::activeModalWidget(), &d);
            d.rbPages->click();
            d.SetFromPage(2);
            d.edCopies->setValue(3);
            auto* box = d.findChild<QDialogButtonBox*>();
            box->button(confirm ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
        });
        EXPECT_EQ(d.Execute(), confirm);
        EXPECT_EQ(d.Copies(), 3);
        EXPECT_EQ(d.StartIndex(), 1);
    }
}

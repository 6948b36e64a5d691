// The print dialog: the printer name panel, no way to pick another printer, the page range
// kept within the pages and its answer as first page and count, copies, confirm and cancel,
// and "Print to File (PDF)" with its file name, the only way without a printer.
#include "output/PrintDialogEx.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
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
        {"", TPrintDialogEx::NoPrinterText()},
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

TEST(PrintDialogEx, PrintToFileIsOfferedAlwaysAndIsTheOnlyWayWithoutAPrinter)
{
    // With a printer: offered, off, its file name waiting.
    TPrintDialogEx d("Office");
    EXPECT_EQ(d.chbPrintToFile->text(), "Print to File (PDF)");
    EXPECT_TRUE(d.chbPrintToFile->isEnabled());
    EXPECT_FALSE(d.PrintToFile());
    EXPECT_FALSE(d.edOutputFile->isEnabled());
    EXPECT_TRUE(d.edCopies->isEnabled());
    d.chbPrintToFile->click();
    EXPECT_TRUE(d.PrintToFile());
    EXPECT_TRUE(d.edOutputFile->isEnabled());
    EXPECT_TRUE(d.btnOutputFile->isEnabled());
    EXPECT_FALSE(d.edCopies->isEnabled()); // a file holds the sheets once

    // Without one: on, and it cannot be switched off.
    TPrintDialogEx none("");
    EXPECT_FALSE(none.HasPrinter());
    EXPECT_EQ(none.FComboBox->text(), TPrintDialogEx::NoPrinterText());
    EXPECT_TRUE(none.PrintToFile());
    EXPECT_FALSE(none.chbPrintToFile->isEnabled());
    EXPECT_FALSE(none.chbPrintToFile->toolTip().isEmpty());
    none.SetPrintToFile(false);
    EXPECT_TRUE(none.PrintToFile());
    EXPECT_TRUE(none.edOutputFile->isEnabled());

    // The file name as typed, absolute, with ".pdf" where it has no extension.
    const QString home = QDir::homePath();
    struct Row
    {
        QString typed, file;
    };
    for (const Row& r : {Row{"card", home + "/card.pdf"}, Row{"/tmp/sheet.pdf", "/tmp/sheet.pdf"},
                         Row{"~/Cards/a", home + "/Cards/a.pdf"}, Row{" /tmp/x.PDF ", "/tmp/x.PDF"},
                         Row{"", ""}}) {
        none.SetOutputFileName(r.typed);
        EXPECT_EQ(none.OutputFileName(), r.file) << r.typed.toStdString();
    }
    // The "..." button takes the chosen file.
    none.SetOutputFileName("/tmp/x.PDF");
    none.ChooseOutputFile = [](const QString& Current) {
        EXPECT_TRUE(Current.endsWith("x.PDF"));
        return QStringLiteral("/tmp/chosen.pdf");
    };
    none.btnOutputFile->click();
    EXPECT_EQ(none.OutputFileName(), "/tmp/chosen.pdf");

    // OK is refused, saying why, until the file can be written there.
    QTemporaryDir dir;
    for (const QString& bad : {QString(), dir.filePath("missing/sheet.pdf"), dir.path()}) {
        SCOPED_TRACE(bad.toStdString());
        none.SetOutputFileName(bad);
        none.setResult(QDialog::Rejected);
        none.accept();
        EXPECT_EQ(none.result(), QDialog::Rejected);
        EXPECT_FALSE(none.lbOutputError->isHidden());
        EXPECT_FALSE(none.lbOutputError->text().isEmpty());
    }
    none.SetOutputFileName(dir.filePath("sheet"));
    none.accept();
    EXPECT_EQ(none.result(), QDialog::Accepted);
    EXPECT_EQ(none.OutputFileName(), dir.filePath("sheet.pdf"));
}

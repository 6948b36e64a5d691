/*
 * Builds the print dialog and turns its widgets into the answers a print job reads. The widgets
 * hold the choices, and the getters read them when called, while fields keep the page limits and
 * whether a printer exists. The caller sets the limits and start values first, then calls Execute;
 * accept holds the dialog open until the PDF path passes CheckOutputFile. Signal handlers keep the
 * from page at or below the to page and enable either the file controls or the copies box. Without
 * a printer, file output is forced on.
 */
#include "output/PrintDialogEx.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace plakora {

namespace {

// Upper limit of the copies box. SetCopies leans on the box's own clamping: 20000 becomes 9999 and
// 0 becomes 1.
constexpr int32_t MaxCopies = 9999;

// Drops the "&" that marks a shortcut key in a caption, since a window title would show it: "Print
// to &File" becomes "Print to File".
QString Shown(QString Caption)
{
    return Caption.remove(u'&');
}

// The first characters of a name, never splitting a character made of two UTF-16 units.
QString ShownName(const QString& Name)
{
    // The cut is stepped back only when something is really cut off. For a name of 40 units whose
    // unit at index 35 is a high surrogate, n goes from 36 to 35, so the pair is dropped whole.
    int32_t n = std::min<int32_t>(TPrintDialogEx::MaxShownNameLength, int32_t(Name.size()));
    if (n > 0 && n < Name.size() && Name.at(n - 1).isHighSurrogate()) --n;
    return Name.left(n);
}

} // namespace

// The callbacks TranslateConstant and ChooseOutputFile are still unset while this runs, so texts
// made here are English; showEvent renews the ones that depend on them. The last two calls bring
// the page boxes and the output controls into a consistent state before the caller sets anything.
TPrintDialogEx::TPrintDialogEx(const QString& PrinterName, QWidget* Parent)
    : QDialog(Parent), FHasPrinter(!PrinterName.isEmpty())
{
    setObjectName(QStringLiteral("PrintDialogEx"));
    setWindowTitle(QStringLiteral("Print"));

    PrinterGroup = new QGroupBox(QStringLiteral("Printer"), this);
    PrinterGroup->setObjectName(QStringLiteral("PrinterGroup"));
    PrinterGroup->setMinimumSize(360, 56);
    auto* nameLabel = new QLabel(QStringLiteral("Name:"), PrinterGroup);
    nameLabel->setObjectName(QStringLiteral("lbPrinterName"));
    nameLabel->setGeometry(12, 24, 56, 17);
    // The name stands where a printer list would: bold, read-only, as wide as its text.
    FComboBox = new QLabel(FHasPrinter ? ShownName(PrinterName) : NoPrinterText(), PrinterGroup);
    FComboBox->setObjectName(QStringLiteral("ComboBox16"));
    // A printer's name is no text of the language files; "No printer installed" is.
    if (FHasPrinter) FComboBox->setProperty("lngSkip", true);
    QFont bold = FComboBox->font();
    bold.setBold(true);
    bold.setPointSize(9);
    FComboBox->setFont(bold);
    FComboBox->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    FComboBox->setGeometry(70, 22, QFontMetrics(bold).horizontalAdvance(FComboBox->text()) + 4, 21);
    // The name panel is in no layout, so the group has to be widened by hand for a long name. A
    // text 400 pixels wide gives a panel of 404, a right edge at 70 + 404 - 1 = 473 and a minimum
    // width of 485.
    PrinterGroup->setMinimumWidth(std::max(360, FComboBox->geometry().right() + 12));

    // Below the printer: a PDF file in its place.
    auto* fileGroup = new QWidget(this);
    fileGroup->setObjectName(QStringLiteral("OutputGroup"));
    chbPrintToFile = new QCheckBox(PrintToFileText(), fileGroup);
    chbPrintToFile->setObjectName(QStringLiteral("chbPrintToFile"));
    auto* fileLabel = new QLabel(QStringLiteral("File:"), fileGroup);
    fileLabel->setObjectName(QStringLiteral("lbOutputFile"));
    edOutputFile = new QLineEdit(fileGroup);
    edOutputFile->setObjectName(QStringLiteral("edOutputFile"));
    edOutputFile->setMinimumWidth(260);
    fileLabel->setBuddy(edOutputFile);
    btnOutputFile = new QPushButton(QStringLiteral("..."), fileGroup);
    btnOutputFile->setObjectName(QStringLiteral("btnOutputFile"));
    btnOutputFile->setToolTip(QStringLiteral("Choose the PDF file"));
    lbOutputError = new QLabel(fileGroup);
    lbOutputError->setObjectName(QStringLiteral("lbOutputError"));
    lbOutputError->setStyleSheet(QStringLiteral("color: #b00000"));
    lbOutputError->setWordWrap(true);
    lbOutputError->hide();
    auto* file = new QGridLayout(fileGroup);
    file->setContentsMargins(12, 0, 12, 0);
    file->addWidget(chbPrintToFile, 0, 0, 1, 3);
    file->addWidget(fileLabel, 1, 0);
    file->addWidget(edOutputFile, 1, 1);
    file->addWidget(btnOutputFile, 1, 2);
    file->addWidget(lbOutputError, 2, 0, 1, 3);
    // With no printer the box is checked and locked. This happens before its toggled signal is
    // connected; the UpdateOutputControls call at the end of the constructor brings the other
    // controls in line.
    if (!FHasPrinter) {
        chbPrintToFile->setChecked(true);
        chbPrintToFile->setEnabled(false);
        chbPrintToFile->setProperty("lngSkipHint", true);
        chbPrintToFile->setToolTip(NoPrinterTip());
    }
    connect(chbPrintToFile, &QCheckBox::toggled, this, [this] { UpdateOutputControls(); });
    // textEdited fires for typing but not for setText, so a name put in by code does not clear the
    // message; the file button's handler therefore hides it itself.
    connect(edOutputFile, &QLineEdit::textEdited, this, [this] { lbOutputError->hide(); });
    connect(btnOutputFile, &QPushButton::clicked, this, [this] {
        const QString current = OutputFileName();
        const QString chosen =
            ChooseOutputFile ? ChooseOutputFile(current)
                             : QFileDialog::getSaveFileName(this, Shown(chbPrintToFile->text()),
                                                            current, QStringLiteral("PDF (*.pdf)"));
        // A cancelled choice comes back empty and leaves the typed name as it was.
        if (chosen.isEmpty()) return;
        edOutputFile->setText(chosen);
        lbOutputError->hide();
    });

    auto* rangeGroup = new QGroupBox(QStringLiteral("Print range"), this);
    rangeGroup->setObjectName(QStringLiteral("RangeGroup"));
    rbAll = new QRadioButton(QStringLiteral("All"), rangeGroup);
    rbAll->setObjectName(QStringLiteral("rbAll"));
    rbPages = new QRadioButton(QStringLiteral("Pages"), rangeGroup);
    rbPages->setObjectName(QStringLiteral("rbPages"));
    edFrom = new QSpinBox(rangeGroup);
    edFrom->setObjectName(QStringLiteral("edFrom"));
    edTo = new QSpinBox(rangeGroup);
    edTo->setObjectName(QStringLiteral("edTo"));
    auto* range = new QGridLayout(rangeGroup);
    range->addWidget(rbAll, 0, 0, 1, 5);
    range->addWidget(rbPages, 1, 0);
    auto* fromLabel = new QLabel(QStringLiteral("from:"), rangeGroup);
    fromLabel->setObjectName(QStringLiteral("lbFrom"));
    range->addWidget(fromLabel, 1, 1);
    range->addWidget(edFrom, 1, 2);
    auto* toLabel = new QLabel(QStringLiteral("to:"), rangeGroup);
    toLabel->setObjectName(QStringLiteral("lbTo"));
    range->addWidget(toLabel, 1, 3);
    range->addWidget(edTo, 1, 4);
    rbAll->setChecked(true);

    auto* copiesGroup = new QGroupBox(QStringLiteral("Copies"), this);
    copiesGroup->setObjectName(QStringLiteral("CopiesGroup"));
    edCopies = new QSpinBox(copiesGroup);
    edCopies->setObjectName(QStringLiteral("edCopies"));
    edCopies->setRange(1, MaxCopies);
    auto* copies = new QHBoxLayout(copiesGroup);
    auto* copiesLabel = new QLabel(QStringLiteral("Number of copies:"), copiesGroup);
    copiesLabel->setObjectName(QStringLiteral("lbCopies"));
    copies->addWidget(copiesLabel);
    copies->addWidget(edCopies);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("Buttons"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* column = new QVBoxLayout(this);
    column->addWidget(PrinterGroup);
    column->addWidget(fileGroup);
    auto* row = new QHBoxLayout;
    row->addWidget(rangeGroup);
    row->addWidget(copiesGroup);
    column->addLayout(row);
    column->addWidget(buttons);

    // Typing a page chooses the page range; the from page never passes the to page.
    connect(edFrom, &QSpinBox::valueChanged, this, [this](int v) {
        // The focus test tells the user's input from a value set by code: SetFromPage, or a change
        // of limits, must not switch the choice from All to Pages.
        if (edFrom->hasFocus()) rbPages->setChecked(true);
        // Each handler pushes the other box, and the chain ends once both are equal. With 3 in the
        // to box, a from page of 5 sets it to 5; that box's handler then finds 5 < 5 false and
        // stops.
        if (v > edTo->value()) edTo->setValue(v);
    });
    connect(edTo, &QSpinBox::valueChanged, this, [this](int v) {
        if (edTo->hasFocus()) rbPages->setChecked(true);
        if (v < edFrom->value()) edFrom->setValue(v);
    });
    SetMinMaxPage(1, 1);
    UpdateOutputControls();
}

QString TPrintDialogEx::Text(const QString& Name, const QString& English) const
{
    // Calling an empty std::function would throw, hence the test. An empty translation counts as
    // missing and gives the English text.
    const QString t = TranslateConstant ? TranslateConstant(Name) : QString();
    return t.isEmpty() ? English : t;
}

QString TPrintDialogEx::NoPrinterTip() const
{
    return Text(QStringLiteral("strNoPrinterPdf"),
                QStringLiteral("No printer is installed: the sheets are printed to a PDF file."));
}

void TPrintDialogEx::showEvent(QShowEvent* e)
{
    // The texts are the language's by now: the name panel and the tip follow them.
    if (!FHasPrinter) chbPrintToFile->setToolTip(NoPrinterTip());
    FComboBox->resize(FComboBox->fontMetrics().horizontalAdvance(FComboBox->text()) + 4,
                      FComboBox->height());
    PrinterGroup->setMinimumWidth(std::max(360, FComboBox->geometry().right() + 12));
    QDialog::showEvent(e);
}

// File output and copies exclude each other. Disabling the copies box leaves its number in place,
// so Copies still returns it while a file is chosen.
void TPrintDialogEx::UpdateOutputControls()
{
    const bool on = PrintToFile();
    edOutputFile->setEnabled(on);
    btnOutputFile->setEnabled(on);
    // A file holds the sheets once.
    if (edCopies) edCopies->setEnabled(!on);
    if (!on) lbOutputError->hide();
}

void TPrintDialogEx::SetPrintToFile(bool Value)
{
    // Without a printer a request for false is turned into true, so the box cannot contradict
    // PrintToFile.
    chbPrintToFile->setChecked(Value || !FHasPrinter);
}

bool TPrintDialogEx::PrintToFile() const
{
    return chbPrintToFile->isChecked() || !FHasPrinter;
}

void TPrintDialogEx::SetOutputFileName(const QString& FileName)
{
    edOutputFile->setText(FileName);
}

QString TPrintDialogEx::OutputFileName() const
{
    const QString typed = edOutputFile->text().trimmed();
    // Must come before the path is made absolute: an empty name would otherwise resolve to the
    // home folder.
    if (typed.isEmpty()) return QString();
    // Relative names are taken from the home folder, not from the working directory. With the home
    // /home/u, both "~/cards/a" and "cards/a" become "/home/u/cards/a"; a path that is already
    // absolute keeps its place.
    QString name = QDir::cleanPath(
        QDir(QDir::homePath())
            .absoluteFilePath(typed.startsWith(QLatin1String("~/")) ? typed.mid(2) : typed));
    const QFileInfo info(name);
    // Any extension counts, so "cards.v2" stays as typed while "cards" becomes "cards.pdf". The
    // name of an existing folder is left alone, so that CheckOutputFile can report it as a folder.
    if (info.suffix().isEmpty() && !info.isDir()) name += QStringLiteral(".pdf");
    return name;
}

QString TPrintDialogEx::CheckOutputFile() const
{
    const QString name = OutputFileName();
    if (name.isEmpty())
        return Text(QStringLiteral("strPdfNoName"),
                    QStringLiteral("Type the name of the PDF file."));
    const QFileInfo info(name);
    // Tested before the parent folder, because the parent of an existing folder exists too and the
    // last check would let it pass.
    if (info.isDir())
        return Text(QStringLiteral("strPdfIsFolder"), QStringLiteral("\"%1\" is a folder."))
            .arg(name);
    if (!info.absoluteDir().exists())
        return Text(QStringLiteral("strPdfNoFolder"),
                    QStringLiteral("The folder \"%1\" does not exist."))
            .arg(info.absolutePath());
    return QString();
}

// The OK button is connected to QDialog::accept, but the call is virtual and arrives here.
// Returning without calling the base method keeps the dialog open, with the reason shown and the
// cursor in the file name.
void TPrintDialogEx::accept()
{
    if (PrintToFile()) {
        const QString problem = CheckOutputFile();
        if (!problem.isEmpty()) {
            lbOutputError->setText(problem);
            lbOutputError->show();
            edOutputFile->setFocus();
            return;
        }
    }
    QDialog::accept();
}

void TPrintDialogEx::SetMinMaxPage(int32_t MinPage, int32_t MaxPage)
{
    // Limits are repaired rather than refused: 0 and 0 become 1 and 1, and 3 and 2 become 3 and 3.
    // Widening the range does not move the values: after the constructor, limits of 1 and 5 leave
    // both boxes at 1 until SetToPage is called.
    FMinPage = std::max(1, MinPage);
    FMaxPage = std::max(FMinPage, MaxPage);
    edFrom->setRange(FMinPage, FMaxPage);
    edTo->setRange(FMinPage, FMaxPage);
}

void TPrintDialogEx::SetFromPage(int32_t Page)
{
    edFrom->setValue(Page);
}

void TPrintDialogEx::SetToPage(int32_t Page)
{
    // A to page below the from page pulls the from page down: with from at 4, a to page of 2 gives
    // 2 to 2.
    edTo->setValue(Page);
}

int32_t TPrintDialogEx::FromPage() const
{
    return edFrom->value();
}

int32_t TPrintDialogEx::ToPage() const
{
    return edTo->value();
}

void TPrintDialogEx::SetCopies(int32_t Copies)
{
    edCopies->setValue(Copies);
}

int32_t TPrintDialogEx::Copies() const
{
    return edCopies->value();
}

// Radio buttons in one group exclude each other, so checking one clears the other.
void TPrintDialogEx::SetPrintRange(TPrintRange Range)
{
    (Range == prPageNums ? rbPages : rbAll)->setChecked(true);
}

TPrintRange TPrintDialogEx::PrintRange() const
{
    return rbPages->isChecked() ? prPageNums : prAllPages;
}

int32_t TPrintDialogEx::StartIndex() const
{
    // Page numbers count from 1 and the index from 0: a from page of 3 gives 2, and All with a
    // first page of 1 gives 0.
    return (PrintRange() == prPageNums ? FromPage() : FMinPage) - 1;
}

int32_t TPrintDialogEx::PageCountToPrint() const
{
    // Both ends count, so 3 to 5 is 3 pages. The handlers keep from at or below to, which keeps
    // the result at 1 or more.
    if (PrintRange() == prPageNums) return ToPage() - FromPage() + 1;
    return FMaxPage - FMinPage + 1;
}

bool TPrintDialogEx::Execute()
{
    // exec blocks until the dialog closes; the widgets live on with this object, so the answers
    // can be read afterwards.
    return exec() == QDialog::Accepted;
}

} // namespace plakora

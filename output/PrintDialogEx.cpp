#include "output/PrintDialogEx.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace plakora {

namespace {

constexpr int32_t MaxCopies = 9999;

// The first characters of a name, never splitting a character made of two UTF-16 units.
QString ShownName(const QString& Name)
{
    int32_t n = std::min<int32_t>(TPrintDialogEx::MaxShownNameLength, int32_t(Name.size()));
    if (n > 0 && n < Name.size() && Name.at(n - 1).isHighSurrogate()) --n;
    return Name.left(n);
}

} // namespace

TPrintDialogEx::TPrintDialogEx(const QString& PrinterName, QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("PrintDialogEx"));
    setWindowTitle(QStringLiteral("Print"));

    PrinterGroup = new QGroupBox(QStringLiteral("Printer"), this);
    PrinterGroup->setObjectName(QStringLiteral("PrinterGroup"));
    PrinterGroup->setMinimumSize(360, 56);
    auto* nameLabel = new QLabel(QStringLiteral("Name:"), PrinterGroup);
    nameLabel->setGeometry(12, 24, 56, 17);
    // The name stands where a printer list would: bold, read-only, as wide as its text.
    FComboBox = new QLabel(ShownName(PrinterName), PrinterGroup);
    FComboBox->setObjectName(QStringLiteral("ComboBox16"));
    QFont bold = FComboBox->font();
    bold.setBold(true);
    bold.setPointSize(9);
    FComboBox->setFont(bold);
    FComboBox->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    FComboBox->setGeometry(70, 22, QFontMetrics(bold).horizontalAdvance(FComboBox->text()) + 4, 21);
    PrinterGroup->setMinimumWidth(std::max(360, FComboBox->geometry().right() + 12));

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
    range->addWidget(new QLabel(QStringLiteral("from:"), rangeGroup), 1, 1);
    range->addWidget(edFrom, 1, 2);
    range->addWidget(new QLabel(QStringLiteral("to:"), rangeGroup), 1, 3);
    range->addWidget(edTo, 1, 4);
    rbAll->setChecked(true);

    auto* copiesGroup = new QGroupBox(QStringLiteral("Copies"), this);
    copiesGroup->setObjectName(QStringLiteral("CopiesGroup"));
    edCopies = new QSpinBox(copiesGroup);
    edCopies->setObjectName(QStringLiteral("edCopies"));
    edCopies->setRange(1, MaxCopies);
    auto* copies = new QHBoxLayout(copiesGroup);
    copies->addWidget(new QLabel(QStringLiteral("Number of copies:"), copiesGroup));
    copies->addWidget(edCopies);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("Buttons"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* column = new QVBoxLayout(this);
    column->addWidget(PrinterGroup);
    auto* row = new QHBoxLayout;
    row->addWidget(rangeGroup);
    row->addWidget(copiesGroup);
    column->addLayout(row);
    column->addWidget(buttons);

    // Typing a page chooses the page range; the from page never passes the to page.
    connect(edFrom, &QSpinBox::valueChanged, this, [this](int v) {
        if (edFrom->hasFocus()) rbPages->setChecked(true);
        if (v > edTo->value()) edTo->setValue(v);
    });
    connect(edTo, &QSpinBox::valueChanged, this, [this](int v) {
        if (edTo->hasFocus()) rbPages->setChecked(true);
        if (v < edFrom->value()) edFrom->setValue(v);
    });
    SetMinMaxPage(1, 1);
}

void TPrintDialogEx::SetMinMaxPage(int32_t MinPage, int32_t MaxPage)
{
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
    return (PrintRange() == prPageNums ? FromPage() : FMinPage) - 1;
}

int32_t TPrintDialogEx::PageCountToPrint() const
{
    if (PrintRange() == prPageNums) return ToPage() - FromPage() + 1;
    return FMaxPage - FMinPage + 1;
}

bool TPrintDialogEx::Execute()
{
    return exec() == QDialog::Accepted;
}

} // namespace plakora

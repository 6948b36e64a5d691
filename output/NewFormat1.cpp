// The "New Format" naming dialog.
#include "output/NewFormat1.h"

#include "platform/core/NamedText.h"

#include <QComboBox>

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <tuple>

namespace plakora {

// Asks for the three names under which a copied layout is to be saved and keeps OK disabled while
// they are unusable. The constructor builds the fields and ties their changes to UpdateOk; Prepare
// must run before the dialog is shown, as it stores the copied names that UpdateOk compares with.
// The comparison is exact, so a change of case alone counts as a new name, and an empty layout
// name is accepted. After acceptance the caller reads Names.
bool NewFormatNamesAccepted(const TFormatNames& N, const TFormatNames& C)
{
    if (N.Vendor.trimmed().isEmpty() || N.Format.trimmed().isEmpty()) return false;
    return !(N.Vendor == C.Vendor && N.Format == C.Format && N.Layout == C.Layout);
}

TNewFormat1::TNewFormat1(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("NewFormat1"));
    setWindowTitle(QStringLiteral("New Format"));
    setModal(true);
    resize(493, 246);
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("New Format Name"), this);
    group->setObjectName(QStringLiteral("sGroupBox1"));
    auto* form = new QFormLayout(group);
    Catalog1 = new QComboBox(group);
    Catalog1->setObjectName(QStringLiteral("Catalog1"));
    Catalog1->setEditable(true);
    // Text typed by the user stays in the edit field and is not added to the list on Enter.
    Catalog1->setInsertPolicy(QComboBox::NoInsert);
    sNameLoc1 = new QLineEdit(group);
    sNameLoc1->setObjectName(QStringLiteral("sNameLoc1"));
    sName1 = new QLineEdit(group);
    sName1->setObjectName(QStringLiteral("sName1"));
    // The labels are named, as the language files know them.
    for (const auto& [name, caption, field] :
         {std::tuple<const char*, const char*, QWidget*>{"lbCatalog", "Manufacturer", Catalog1},
          {"lbNameLoc", "Format Name", sNameLoc1},
          {"lbName", "Layout Name", sName1}}) {
        auto* l = new QLabel(QString::fromLatin1(caption), group);
        l->setObjectName(QLatin1String(name));
        l->setBuddy(field);
        form->addRow(l, field);
    }
    layout->addWidget(group);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // Every name counts: a maker or format changed back to the copied one must disable OK
    // as much as the layout name does.
    connect(Catalog1, &QComboBox::currentTextChanged, this, [this] { UpdateOk(); });
    connect(sNameLoc1, &QLineEdit::textChanged, this, [this] { UpdateOk(); });
    connect(sName1, &QLineEdit::textChanged, this, [this] { UpdateOk(); });
}

void TNewFormat1::Prepare(const QStringList& Makers, const TFormatNames& Copied,
                          const std::optional<TFormatNames>& Proposed)
{
    const TFormatNames& shown = Proposed ? *Proposed : Copied;
    // Stored before the fields are filled, because filling them already fires UpdateOk.
    FCopied = Copied;
    QStringList sorted = Makers;
    std::sort(sorted.begin(), sorted.end(),
              [](const QString& A, const QString& B) { return A.localeAwareCompare(B) < 0; });
    // Emptied first, so that a second Prepare does not list the makers twice.
    Catalog1->clear();
    Catalog1->addItems(sorted);
    // The search is exact and case-sensitive; a maker not in the list is shown as typed text
    // instead.
    const int at = Catalog1->findText(shown.Vendor);
    if (at >= 0)
        Catalog1->setCurrentIndex(at);
    else
        Catalog1->setEditText(shown.Vendor);
    sNameLoc1->setText(shown.Format);
    // With the default text "A4 2x5" becomes "A4 2x5 - copy", which already differs from the
    // copied layout when no names are proposed.
    sName1->setText(NamedText(QStringLiteral("strLayoutCopyName"), QStringLiteral("%s - copy"),
                              {shown.Layout}));
    // Called directly as well, since a field whose text did not change sends no signal although
    // FCopied may have.
    UpdateOk();
    sName1->setFocus();
}

TFormatNames TNewFormat1::Names() const
{
    // Trimmed here, so blanks added around a copied name do not make it a new one.
    return {Catalog1->currentText().trimmed(), sNameLoc1->text().trimmed(),
            sName1->text().trimmed()};
}

void TNewFormat1::UpdateOk()
{
    OKBtn->setEnabled(NewFormatNamesAccepted(Names(), FCopied));
}

} // namespace plakora

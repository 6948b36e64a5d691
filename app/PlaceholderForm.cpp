/*
 * Builds a small dialog saying that the titled function is not available yet, and calls OnClose
 * after it has closed.
 */
#include "PlaceholderForm.h"

#include "LangConstants.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace plakora {

TPlaceholderForm::TPlaceholderForm(const QString& Name, const QString& Title, QWidget* Parent)
    : QDialog(Parent), FTitle(Title)
{
    setObjectName(Name);
    setWindowTitle(Title);
    auto* layout = new QVBoxLayout(this);
    auto* label =
        new QLabel(FormatLangText(LangConst(QStringLiteral("strNotAvailableYet")), {Title}), this);
    label->setObjectName(QStringLiteral("NotAvailable"));
    // Keeps markup characters in a title from being shown as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setMargin(12);
    layout->addWidget(label);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// Both accept and reject end here. The base call comes first, so the dialog is already hidden when
// the callback runs.
void TPlaceholderForm::done(int r)
{
    QDialog::done(r);
    if (OnClose) OnClose();
}

} // namespace plakora

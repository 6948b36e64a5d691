#include "FontNameBox.h"

#include "platform/fonts/FontLibrary.h"

#include <QCompleter>
#include <QLineEdit>
#include <QStringListModel>

namespace plakora {

namespace {

QStringListModel* SharedFamilies()
{
    // Lives as long as the program; the boxes only read it.
    static QStringListModel* model = new QStringListModel(InstalledFontFamilies());
    return model;
}

} // namespace

TFontNameBox::TFontNameBox(QWidget* Parent) : QComboBox(Parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(20);
    // The longest family name does not set the frame's width.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(8);
    setModel(SharedFamilies());
    if (completer()) completer()->setCaseSensitivity(Qt::CaseInsensitive);
    connect(this, &QComboBox::textActivated, this, [this] { Confirmed(); });
    connect(lineEdit(), &QLineEdit::returnPressed, this, [this] { Confirmed(); });
}

void TFontNameBox::ShowFontName(const QString& Name)
{
    const QSignalBlocker block(this);
    const int index = findText(Name, Qt::MatchFixedString);
    setCurrentIndex(index);
    setEditText(Name);
}

void TFontNameBox::Confirmed()
{
    if (OnChange) OnChange(this);
}

} // namespace plakora

// The naming dialog "New Format" of the sheet-format editor: the maker (chosen from the list
// or typed), the format name and the layout name under which a copy of a layout is saved. OK
// is enabled only for names that differ from the copied layout's and name a maker and a
// format. Not the saving itself, which is the editor's.
#pragma once

#include "output/AddFormatRules.h"

#include <QDialog>
#include <QStringList>

#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace plakora {

// Whether OK may be pressed: a maker and a format name are given and the three names are not
// all those of the copied layout.
bool NewFormatNamesAccepted(const TFormatNames& Names, const TFormatNames& Copied);

class TNewFormat1 : public QDialog
{
public:
    explicit TNewFormat1(QWidget* Parent = nullptr);

    // Fills the dialog for a copy of Copied: the makers, and the names Proposed (Copied's when
    // none are proposed): its maker selected, its format name and its layout name followed by
    // " - copy". OK then compares the names with Copied's.
    void Prepare(const QStringList& Makers, const TFormatNames& Copied,
                 const std::optional<TFormatNames>& Proposed = std::nullopt);
    TFormatNames Names() const;
    void UpdateOk();

    QComboBox* Catalog1 = nullptr;
    QLineEdit* sNameLoc1 = nullptr;
    QLineEdit* sName1 = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

private:
    TFormatNames FCopied;
};

} // namespace plakora

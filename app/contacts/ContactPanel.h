// The contact panel below the card: the fifteen data edits of the current contact with their
// labels (a value's line breaks show, see TContactFieldEdit), the record navigator, the record
// grid, the search box with its mode and field, the connect and disconnect buttons, the logo file
// button and the red frame around the edit of a bound shape. It fills the bound shapes of the
// current page on every change of the current record while connected, and is what the property
// frames see as the contact fields. It reaches the main window only through TContactPanelHost.
#pragma once

#include "panels/frContactFields.h"

#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QToolButton;

namespace plakora {

class TDbTable;
class TdtpDocument;
class TContactFieldEdit;
class TContactGridModel;

class TContactPanelHost
{
public:
    virtual ~TContactPanelHost() = default;
    virtual TdtpDocument* PanelDocument() const = 0;
    // The main window accepts input (a modal start dialog disables it).
    virtual bool PanelMainEnabled() const = 0;
    // The resolution logos load at.
    virtual float PanelLogoDpi() const = 0;
    // The layer list is rebuilt when the Layers page is shown.
    virtual void PanelRefreshLayers() = 0;
    // The logo file the user picks; empty for none.
    virtual QString PanelChooseLogo() = 0;
};

// The navigator's buttons, in the order they stand.
enum TNavigateBtn : uint8_t
{
    nbFirst,
    nbPrior,
    nbNext,
    nbLast,
    nbInsert,
    nbDelete,
    nbEdit,
    nbPost,
    nbCancel,
    nbRefresh
};

class TContactPanel : public QWidget, public TfrContactFields
{
public:
    TContactPanel(TContactPanelHost& Host, QWidget* Parent = nullptr);
    ~TContactPanel() override;

    // The contact table (dbf1); the panel follows its current record. Null detaches it.
    void SetTable(TDbTable* Table);
    TDbTable* Table() const { return FTable; }

    // Connect or disconnect (the handler of both buttons, also called at start and by the
    // wizard).
    void ssc1Click();
    // The default-connect box: a checked box connects, an unchecked one disconnects.
    void sCheckBox3Click(bool Checked);
    bool Connected() const;
    // Fills the bound shapes of the current page (while connected and the window is enabled).
    void daneztabeli();
    // The current record or a value changed: selection cleared, shapes filled, layers rebuilt.
    void DataSource1DataChange();
    void sEdit1Change();
    // The navigator's button; its delete asks first.
    void sDBNavigator1Click(TNavigateBtn Button);
    void sBitBtn3Click();
    // Empties the table after the question; the database is checked and compacted, and a copy
    // of its file is kept beside it ("data.EDB.bak") until the next start.
    void Deleteallrecords1Click();
    // Reads the grid again (after an import).
    void RefreshView();
    // The labels of the fields in ContactFields() order, as the panel shows them now: the
    // names the grid's title, an import and an export use.
    QStringList DisplayLabels() const;
    // The labels changed (the language did): the grid's title follows them.
    void DisplayLabelsChanged();

    // ---- TfrContactFields ------------------------------------------------------------------
    bool ContactsConnected() const override { return Connected(); }
    QString FieldCaption(int32_t Row) const override;
    QString FieldText(int32_t Row) const override;
    void ShowFieldFrame(int32_t Row) override;
    QString LogoFile() const override;
    void ShowLogoFrame() override { FrameEdit(QString::fromLatin1(LogoEditName)); }
    void HideFieldFrame() override;

    // The data edit of that name (compared without case), or null.
    TContactFieldEdit* DataEdit(const QString& Name) const;
    // The label of the data edit of that name, or null.
    QLabel* DataLabel(const QString& EditName) const;
    QLineEdit* SearchEdit() const { return sEdit1; }
    QComboBox* SearchMode() const { return sfiltr; }
    QComboBox* SearchField() const { return spole; }
    QPushButton* ConnectButton() const { return ssc1; }
    QPushButton* DisconnectButton() const { return ssc2; }
    QPushButton* LogoButton() const { return sBitBtn3; }
    QToolButton* NavigatorButton(TNavigateBtn B) const { return FNavButtons[B]; }
    QWidget* Navigator() const { return sDBNavigator1; }
    QTableView* Grid() const { return DBGrid1; }
    QFrame* FieldFrame() const { return rama1; }
    // The frame placed around a data edit of that name (left − 2, top − 2, width + 4,
    // height + 4) and shown.
    void FrameEdit(const QString& EditName);

    // Called after a fill with the number of shapes it changed (tests, the repaint).
    std::function<void(int32_t Changed)> OnFilled;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void Panel3Resize();
    void ShowRecord();
    void WriteEdit(TContactFieldEdit* Edit);
    void SetInputsEnabled(bool Enabled);
    void SyncGrid();

    TContactPanelHost& FHost;
    TDbTable* FTable = nullptr;
    bool FShowing = false;
    std::array<TContactFieldEdit*, 15> FEdits{};
    std::array<QLabel*, 15> FLabels{};
    QWidget* FFields = nullptr;
    QComboBox* sfiltr = nullptr;
    QComboBox* spole = nullptr;
    QLineEdit* sEdit1 = nullptr;
    QPushButton* ssc1 = nullptr;
    QPushButton* ssc2 = nullptr;
    QPushButton* sBitBtn3 = nullptr;
    QWidget* sDBNavigator1 = nullptr;
    std::array<QToolButton*, 10> FNavButtons{};
    QTableView* DBGrid1 = nullptr;
    TContactGridModel* FGridModel = nullptr;
    QFrame* rama1 = nullptr;
    // The data edit the frame was last placed around.
    QString FFramedEdit;
};

} // namespace plakora

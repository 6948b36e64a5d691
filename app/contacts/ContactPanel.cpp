// The contact panel: its controls, the connection, the record shown in the edits, search and
// filter, the navigator, the logo file and deleting all records.
#include "ContactPanel.h"

#include "ContactBinding.h"
#include "ContactFieldEdit.h"

#include "app/ContactFields.h"
#include "app/LangConstants.h"
#include "app/LangMessageDlg.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "platform/db/DbTable.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace plakora {

namespace {

// The left block: search, connection and the grid; the field edits take the rest.
constexpr int kSearchBlock = 170;
constexpr int kRowPitch = 21;
constexpr int kRowHeight = 20;
constexpr int kTop = 3;
constexpr int kDisconnectWidth = 83;

// The label of each data edit, in the panel's order.
const char* const kLabelNames[15] = {"sLabel3",  "sLabel4",  "sLabel5",  "sLabel6",  "sLabel7",
                                     "sLabel8",  "sLabel9",  "sLabel10", "sLabel11", "sLabel12",
                                     "sLabel13", "sLabel14", "sLabel15", "sLabel16", "sLabel21"};

int PanelRound(double v)
{
    return int(std::lround(v));
}

} // namespace

// The grid's rows: the record ids and companies of the table's view, read in one query.
class TContactGridModel : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    void Load(TDbTable* Table)
    {
        beginResetModel();
        FIds.clear();
        FCompanies.clear();
        if (Table && Table->Active()) {
            QVariantList values;
            QString where;
            if (Table->Filtered() && !Table->Filter().Empty())
                where = Table->Filter().Sql(Table->FieldNames(), values);
            QSqlQuery q = Table->Connection().Exec(
                QStringLiteral("SELECT rowid, COMPANY FROM \"data.\"%1 ORDER BY rowid")
                    .arg(where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where),
                values);
            while (q.next()) {
                FIds.push_back(q.value(0).toLongLong());
                FCompanies << q.value(1).toString();
            }
        }
        endResetModel();
    }
    int64_t RowId(int Row) const
    {
        return Row >= 0 && Row < int(FIds.size()) ? FIds[size_t(Row)] : 0;
    }
    int RowOf(int64_t Id) const
    {
        const auto it = std::lower_bound(FIds.begin(), FIds.end(), Id);
        return it != FIds.end() && *it == Id ? int(it - FIds.begin()) : -1;
    }
    int rowCount(const QModelIndex& p = {}) const override
    {
        return p.isValid() ? 0 : int(FIds.size());
    }
    int columnCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : 1; }
    QVariant data(const QModelIndex& i, int Role) const override
    {
        if (Role != Qt::DisplayRole || !i.isValid() || i.row() >= FCompanies.size()) return {};
        return FCompanies[i.row()];
    }
    QVariant headerData(int Section, Qt::Orientation O, int Role) const override
    {
        if (Role == Qt::DisplayRole && O == Qt::Horizontal && Section == 0) return FTitle;
        return {};
    }
    // The column's title: the company field's label.
    void SetTitle(const QString& Title)
    {
        if (Title == FTitle) return;
        FTitle = Title;
        headerDataChanged(Qt::Horizontal, 0, 0);
    }

private:
    std::vector<int64_t> FIds;
    QStringList FCompanies;
    QString FTitle;
};

TContactPanel::TContactPanel(TContactPanelHost& Host, QWidget* Parent)
    : QWidget(Parent), FHost(Host)
{
    setObjectName(QStringLiteral("Panel3"));
    setFixedHeight(kTop * 2 + 8 * kRowPitch);

    rama1 = new QFrame(this);
    rama1->setObjectName(QStringLiteral("rama1"));
    rama1->setStyleSheet(QStringLiteral("background: red;"));
    rama1->hide();

    sfiltr = new QComboBox(this);
    sfiltr->setObjectName(QStringLiteral("sfiltr"));
    sfiltr->addItems({QStringLiteral("Search"), QStringLiteral("Filter")});
    sfiltr->setProperty("lngItems", true);
    // The window starts the search on its first item.
    sfiltr->setCurrentIndex(0);
    spole = new QComboBox(this);
    spole->setObjectName(QStringLiteral("spole"));
    spole->addItems({QStringLiteral("Company"), QStringLiteral("Name")});
    spole->setProperty("lngItems", true);
    sEdit1 = new QLineEdit(this);
    sEdit1->setObjectName(QStringLiteral("sEdit1"));
    connect(sEdit1, &QLineEdit::textChanged, this, [this] { sEdit1Change(); });
    ssc1 = new QPushButton(QStringLiteral("Connect"), this);
    ssc1->setObjectName(QStringLiteral("ssc1"));
    ssc2 = new QPushButton(QStringLiteral("Disconnect"), this);
    ssc2->setObjectName(QStringLiteral("ssc2"));
    connect(ssc1, &QPushButton::clicked, this, [this] { ssc1Click(); });
    connect(ssc2, &QPushButton::clicked, this, [this] { ssc1Click(); });
    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    FGridModel = new TContactGridModel(DBGrid1);
    DBGrid1->setModel(FGridModel);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->verticalHeader()->setDefaultSectionSize(18);
    DBGrid1->verticalHeader()->hide();
    DBGrid1->setColumnWidth(0, 60);
    connect(DBGrid1, &QTableView::clicked, this, [this](const QModelIndex& i) {
        if (FTable && FTable->Active()) FTable->Locate(FGridModel->RowId(i.row()));
    });

    FFields = new QWidget(this);
    FFields->setObjectName(QStringLiteral("Panel3Fields"));
    const std::vector<TContactField>& fields = ContactFields();
    for (size_t i = 0; i < fields.size(); ++i) {
        FLabels[i] = new QLabel(fields[i].Caption, FFields);
        FLabels[i]->setObjectName(QLatin1String(kLabelNames[i]));
        FEdits[i] = new TContactFieldEdit(FFields);
        FEdits[i]->setObjectName(fields[i].EditName);
        TContactFieldEdit* e = FEdits[i];
        e->OnEditingFinished = [this, e] { WriteEdit(e); };
    }
    sBitBtn3 = new QPushButton(QStringLiteral("..."), FFields);
    sBitBtn3->setObjectName(QStringLiteral("sBitBtn3"));
    sBitBtn3->setToolTip(QStringLiteral("Choose the logo's picture file"));
    connect(sBitBtn3, &QPushButton::clicked, this, [this] { sBitBtn3Click(); });
    sDBNavigator1 = new QWidget(FFields);
    sDBNavigator1->setObjectName(QStringLiteral("sDBNavigator1"));
    auto* nav = new QHBoxLayout(sDBNavigator1);
    nav->setContentsMargins(0, 0, 0, 0);
    nav->setSpacing(0);
    static const char* const navNames[10] = {"nbFirst",  "nbPrior",  "nbNext", "nbLast",
                                             "nbInsert", "nbDelete", "nbEdit", "nbPost",
                                             "nbCancel", "nbRefresh"};
    // Signs rather than words (ten buttons share the row); each says what it does in its hint.
    static const char16_t* const navTexts[10] = {u"|<", u"<", u">", u">|", u"+",
                                                 u"-",  u"✎", u"✓", u"✗",  u"↻"};
    static const char* const navHints[10] = {
        "First record",  "Prior record", "Next record", "Last record", "Insert record",
        "Delete record", "Edit record",  "Post edit",   "Cancel edit", "Refresh data"};
    for (int b = 0; b < 10; ++b) {
        auto* t = new QToolButton(sDBNavigator1);
        t->setObjectName(QLatin1String(navNames[b]));
        t->setText(QString::fromUtf16(navTexts[b]));
        t->setToolTip(QString::fromLatin1(navHints[b]));
        t->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        nav->addWidget(t);
        FNavButtons[size_t(b)] = t;
        connect(t, &QToolButton::clicked, this, [this, b] { sDBNavigator1Click(TNavigateBtn(b)); });
    }
    // Disconnected until the start or the user connects.
    ssc2->resize(0, kRowHeight);
    ssc2->hide();
    SetInputsEnabled(false);
    DisplayLabelsChanged();
    Panel3Resize();
}

TContactPanel::~TContactPanel()
{
    SetTable(nullptr);
}

void TContactPanel::SetTable(TDbTable* Table)
{
    if (FTable) {
        FTable->OnRecordChanged = nullptr;
        FTable->OnFieldChanged = nullptr;
    }
    FTable = Table;
    if (FTable) {
        FTable->OnRecordChanged = [this](TDbTable*) {
            ShowRecord();
            SyncGrid();
            DataSource1DataChange();
        };
        FTable->OnFieldChanged = [this](TDbTable*, int32_t) {
            ShowRecord();
            DataSource1DataChange();
        };
    }
    RefreshView();
}

void TContactPanel::RefreshView()
{
    FGridModel->Load(FTable);
    ShowRecord();
    SyncGrid();
}

void TContactPanel::SyncGrid()
{
    if (!FTable || !FTable->Active()) return;
    const int row = FGridModel->RowOf(FTable->RowId());
    if (row >= 0)
        DBGrid1->selectRow(row);
    else
        DBGrid1->clearSelection();
}

void TContactPanel::ShowRecord()
{
    FShowing = true;
    const std::vector<TContactField>& fields = ContactFields();
    const bool have = FTable && FTable->Active() && !FTable->IsEmpty();
    for (size_t i = 0; i < fields.size(); ++i)
        FEdits[i]->setText(have ? FTable->FieldByName(fields[i].Field).toString() : QString());
    FShowing = false;
}

QStringList TContactPanel::DisplayLabels() const
{
    QStringList labels;
    for (const QLabel* l : FLabels)
        labels << l->text().trimmed();
    return labels;
}

void TContactPanel::DisplayLabelsChanged()
{
    const QString title = FLabels[0]->text().trimmed();
    FGridModel->SetTitle(title);
    // The column is 60 pixels wide, or as wide as its title needs (bold while a row is
    // current).
    QFont bold = DBGrid1->horizontalHeader()->font();
    bold.setBold(true);
    DBGrid1->setColumnWidth(0, std::max(60, QFontMetrics(bold).horizontalAdvance(title) + 16));
    // Labels of another length move the edits.
    Panel3Resize();
}

void TContactPanel::WriteEdit(TContactFieldEdit* Edit)
{
    if (FShowing || !FTable || !FTable->Active() || FTable->IsEmpty() || !Connected()) return;
    const TContactField* f = ContactFieldOfEdit(Edit->objectName());
    if (!f || FTable->FieldByName(f->Field).toString() == Edit->text()) return;
    if (FTable->State() == dsBrowse) FTable->Edit();
    FTable->SetFieldByName(f->Field, Edit->text());
    FTable->Post();
}

bool TContactPanel::Connected() const
{
    // The box's own state: a window disabled under a modal dialog does not disconnect.
    return ssc2->width() == kDisconnectWidth && sEdit1->isEnabledTo(this);
}

void TContactPanel::SetInputsEnabled(bool Enabled)
{
    for (TContactFieldEdit* e : FEdits)
        e->setEnabled(Enabled);
    sEdit1->setEnabled(Enabled);
    sfiltr->setEnabled(Enabled);
    spole->setEnabled(Enabled);
    sBitBtn3->setEnabled(Enabled);
    sDBNavigator1->setEnabled(Enabled);
    DBGrid1->setEnabled(Enabled);
    DBGrid1->viewport()->update();
}

void TContactPanel::ssc1Click()
{
    const TdtpUndoOff undoOff(FHost.PanelDocument());
    if (TdtpDocument* doc = FHost.PanelDocument()) doc->ClearSelection();
    if (sEdit1->isEnabledTo(this)) {
        ssc2->resize(0, kRowHeight);
        ssc2->hide();
        SetInputsEnabled(false);
    } else {
        ssc2->resize(kDisconnectWidth, kRowHeight);
        ssc2->show();
        ssc2->raise();
        SetInputsEnabled(true);
        daneztabeli();
        FHost.PanelRefreshLayers();
    }
    ssc1->setEnabled(true);
    ssc2->setEnabled(true);
}

void TContactPanel::sCheckBox3Click(bool Checked)
{
    sEdit1->setEnabled(!Checked);
    ssc1Click();
}

void TContactPanel::daneztabeli()
{
    TdtpDocument* doc = FHost.PanelDocument();
    int32_t changed = 0;
    if (doc && Connected() && FHost.PanelMainEnabled()) {
        if (TdtpPage* page = doc->CurrentPage()) {
            const TContactFillResult r = FillBoundShapes(
                *doc, *page,
                [this](const QString& Name) -> std::optional<QString> {
                    if (const TContactFieldEdit* e = DataEdit(Name)) return e->text();
                    return std::nullopt;
                },
                FHost.PanelLogoDpi());
            changed = r.Texts + r.Logos;
            for (const QString& e : r.FilledEdits)
                FrameEdit(e);
            if (changed) doc->Invalidate();
        }
    }
    bool anySelected = false;
    if (doc && doc->CurrentPage())
        for (const auto& s : doc->CurrentPage()->ShapeList())
            anySelected = anySelected || (s && s->Selected());
    if (!anySelected) rama1->hide();
    if (OnFilled) OnFilled(changed);
}

void TContactPanel::DataSource1DataChange()
{
    // Following the data is no edit of the card: no undo step.
    const TdtpUndoOff undoOff(FHost.PanelDocument());
    if (TdtpDocument* doc = FHost.PanelDocument()) doc->ClearSelection();
    daneztabeli();
    FHost.PanelRefreshLayers();
}

void TContactPanel::sEdit1Change()
{
    if (!FTable || !FTable->Active()) return;
    const QString field =
        spole->currentIndex() == 0 ? QStringLiteral("COMPANY") : QStringLiteral("NAME");
    const QString text = sEdit1->text();
    if (FTable->Filtered()) FTable->SetFiltered(false);
    if (!text.isEmpty()) {
        TDbFilter filter;
        filter.Prefix(field, text);
        if (sfiltr->currentIndex() == 1) {
            // Goes to the first record whose field begins with the text; every record stays.
            QVariantList values;
            const QString where = filter.Sql(FTable->FieldNames(), values);
            const std::vector<int64_t> ids = FTable->Connection().IntegerColumn(
                QStringLiteral("SELECT rowid FROM \"data.\" WHERE %1 ORDER BY rowid LIMIT 1")
                    .arg(where),
                values);
            if (!ids.empty()) FTable->Locate(ids.front());
        } else {
            FTable->SetFilter(filter);
            FTable->SetFiltered(true);
        }
    }
    FGridModel->Load(FTable);
    SyncGrid();
}

void TContactPanel::sDBNavigator1Click(TNavigateBtn Button)
{
    if (!FTable || !FTable->Active()) return;
    switch (Button) {
    case nbFirst:
        FTable->First();
        break;
    case nbPrior:
        FTable->Prior();
        break;
    case nbNext:
        FTable->Next();
        break;
    case nbLast:
        FTable->Last();
        break;
    case nbInsert:
        FTable->Insert();
        FTable->Post();
        RefreshView();
        DataSource1DataChange();
        break;
    case nbDelete: {
        if (FTable->IsEmpty()) return;
        // The program's own question about the record replaces the navigator's (the shape
        // question "deleter" would ask about shapes).
        if (LangMessageDlg(LangConst(QStringLiteral("strDeleteRecordAsk")), mtConfirmation,
                           TMsgDlgButtons{mbYes, mbNo}, MessageLanguage(),
                           0) != ModalResults::mrYes)
            return;
        FTable->Delete();
        RefreshView();
        DataSource1DataChange();
        break;
    }
    case nbEdit:
        if (!FTable->IsEmpty() && FTable->State() == dsBrowse) FTable->Edit();
        break;
    case nbPost:
        for (TContactFieldEdit* e : FEdits)
            WriteEdit(e);
        if (FTable->State() == dsEdit || FTable->State() == dsInsert) FTable->Post();
        break;
    case nbCancel:
        if (FTable->State() == dsEdit || FTable->State() == dsInsert) FTable->Cancel();
        ShowRecord();
        break;
    case nbRefresh:
        FTable->Refresh();
        RefreshView();
        break;
    }
}

void TContactPanel::sBitBtn3Click()
{
    if (!FTable || !FTable->Active() || FTable->IsEmpty()) return;
    const QString file = FHost.PanelChooseLogo();
    if (file.isEmpty()) return;
    if (FTable->State() == dsBrowse) FTable->Edit();
    FTable->SetFieldByName(QStringLiteral("INFO3"), file);
    FTable->Post();
    ShowRecord();
    DataSource1DataChange();
}

void TContactPanel::Deleteallrecords1Click()
{
    if (!FTable || !FTable->Active()) return;
    // A question about the records, not the shape question "deleter".
    if (LangMessageDlg(LangConst(QStringLiteral("strDeleteAllRecordsAsk")), mtConfirmation,
                       TMsgDlgButtons{mbYes, mbNo}, MessageLanguage(), 0) != ModalResults::mrYes)
        return;
    TDbConnection& db = FTable->Connection();
    try {
        // A consistent copy of the database first, kept until the next start.
        const QString backup = db.FileName() + QStringLiteral(".bak");
        QFile::remove(backup);
        db.Exec(QStringLiteral("VACUUM INTO ?"), {backup});
        db.Exec(QStringLiteral("DELETE FROM \"data.\""));
        const QString check = db.Scalar(QStringLiteral("PRAGMA integrity_check")).toString();
        if (check != QLatin1String("ok"))
            LangMessageDlg(
                FormatLangText(LangConst(QStringLiteral("strContactDatabaseDamage")), {check}),
                mtWarning, TMsgDlgButtons{mbOK}, MessageLanguage(), 0);
        db.Exec(QStringLiteral("VACUUM"));
    } catch (const std::exception& e) {
        LangMessageDlg(FormatLangText(LangConst(QStringLiteral("strRecordsCannotDelete")),
                                      {QString::fromUtf8(e.what())}),
                       mtError, TMsgDlgButtons{mbOK}, MessageLanguage(), 0);
    }
    FTable->Refresh();
    RefreshView();
    DataSource1DataChange();
}

QString TContactPanel::FieldCaption(int32_t Row) const
{
    return Row >= 0 && Row < ContactFieldCount ? FLabels[size_t(Row)]->text() : QString();
}

QString TContactPanel::FieldText(int32_t Row) const
{
    return Row >= 0 && Row < ContactFieldCount ? FEdits[size_t(Row)]->text() : QString();
}

void TContactPanel::ShowFieldFrame(int32_t Row)
{
    if (Row >= 0 && Row < 15) FrameEdit(FEdits[size_t(Row)]->objectName());
}

QString TContactPanel::LogoFile() const
{
    const TContactFieldEdit* e = DataEdit(QString::fromLatin1(LogoEditName));
    const QString path = e ? e->text().trimmed() : QString();
    return !path.isEmpty() && LogoFileUsable(path) ? path : QString();
}

void TContactPanel::HideFieldFrame()
{
    rama1->hide();
}

TContactFieldEdit* TContactPanel::DataEdit(const QString& Name) const
{
    for (TContactFieldEdit* e : FEdits)
        if (e->objectName().compare(Name, Qt::CaseInsensitive) == 0) return e;
    return nullptr;
}

QLabel* TContactPanel::DataLabel(const QString& EditName) const
{
    for (size_t i = 0; i < FEdits.size(); ++i)
        if (FEdits[i]->objectName().compare(EditName, Qt::CaseInsensitive) == 0) return FLabels[i];
    return nullptr;
}

void TContactPanel::FrameEdit(const QString& EditName)
{
    const TContactFieldEdit* e = DataEdit(EditName);
    if (!e) return;
    FFramedEdit = e->objectName();
    const QRect g = e->RowGeometry().translated(FFields->pos());
    rama1->setGeometry(g.left() - 2, g.top() - 2, g.width() + 4, g.height() + 4);
    rama1->show();
    rama1->lower();
}

void TContactPanel::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    Panel3Resize();
}

void TContactPanel::Panel3Resize()
{
    const int h = height();
    const int leftWidth = kSearchBlock - 6;
    sfiltr->setGeometry(3, kTop, leftWidth / 2 - 1, kRowHeight);
    spole->setGeometry(3 + leftWidth / 2, kTop, leftWidth / 2, kRowHeight);
    sEdit1->setGeometry(3, kTop + kRowPitch, leftWidth, kRowHeight);
    ssc1->setGeometry(3, kTop + 2 * kRowPitch, kDisconnectWidth, kRowHeight);
    ssc2->move(3, kTop + 2 * kRowPitch);
    DBGrid1->setGeometry(3, kTop + 3 * kRowPitch, leftWidth, h - (kTop + 3 * kRowPitch) - 3);
    FFields->setGeometry(kSearchBlock, 0, width() - kSearchBlock, h);

    // The fields' formula on the width they have.
    const int w = FFields->width();
    const double d = (w - 522) / 2.0;
    const int edit = PanelRound(d + 140);
    const auto isPerson = [](int N) { return (N >= 6 && N <= 10) || N == 13 || N == 14; };
    // A block's labels are as wide as its widest one needs (at least the formula's 60 and 68
    // pixels); its edits start after them and keep their right edge.
    int companyLabel = 60, personLabel = 68;
    for (size_t i = 0; i < 15; ++i) {
        const int need = FLabels[i]->fontMetrics().horizontalAdvance(FLabels[i]->text()) + 4;
        int& width =
            isPerson(ContactEditNumber(FEdits[i]->objectName())) ? personLabel : companyLabel;
        width = std::max(width, need);
    }
    int companyRow = 0, personRow = 0;
    for (size_t i = 0; i < 15; ++i) {
        const int n = ContactEditNumber(FEdits[i]->objectName());
        const bool person = isPerson(n);
        const int row = person ? personRow++ : companyRow++;
        const int y = kTop + row * kRowPitch;
        if (person) {
            const int extra = personLabel - 68;
            FLabels[i]->setGeometry(PanelRound(d + 307), y, personLabel, kRowHeight);
            FEdits[i]->SetRowGeometry(
                QRect(PanelRound(d + 377) + extra, y, std::max(40, edit - extra), kRowHeight));
        } else {
            const int extra = companyLabel - 60;
            const int width = n == 15 ? PanelRound(d + 107) : edit;
            FLabels[i]->setGeometry(4, y, companyLabel, kRowHeight);
            FEdits[i]->SetRowGeometry(
                QRect(66 + extra, y, std::max(40, width - extra), kRowHeight));
        }
    }
    const TContactFieldEdit* logo = DataEdit(QStringLiteral("sDBEdit15"));
    sBitBtn3->setGeometry(logo->RowGeometry().right() + 3, logo->RowGeometry().y(), 30, kRowHeight);
    sDBNavigator1->setGeometry(PanelRound(d + 310), kTop + personRow * kRowPitch,
                               PanelRound(d + 204), kRowHeight);
    // A shown frame stays around its edit where the edit went.
    if (rama1->isVisibleTo(this) && !FFramedEdit.isEmpty()) FrameEdit(FFramedEdit);
}

} // namespace plakora

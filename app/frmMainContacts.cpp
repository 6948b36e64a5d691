// The main window's side of the contact panel: the panel under the card, what it reaches of
// the window, the default-connect box, the "Database" menu (delete all records, import and
// export with a progress bar) and the fields the property frames see.
#include "frmMain.h"

#include "FileDialogs.h"
#include "LangConstants.h"
#include "LangMessageDlg.h"
#include "contacts/ContactPanel.h"
#include "contacts/ContactTransfer.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpShellServices.h"
#include "output/DataModule.h"
#include "platform/skin/WrapButton.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressDialog>
#include <QTabWidget>

#include <initializer_list>
#include <utility>

namespace plakora {

// Puts the contact panel into the main window and runs its database side. The host gives the panel
// the few things it needs from the window: document, enabled state, logo resolution, layer refresh
// and logo choice. In the other direction, the window forwards clicks to the panel and hands it
// the database table once that is open. FGlobals.ConnectDB, the check box and the panel's
// connection are kept in step, both at start and on a click. Import and export each choose a file,
// run under a progress dialog and end in one message box for success or failure.
class TMainContactHost : public TContactPanelHost
{
public:
    explicit TMainContactHost(TfrmMain& Main) : FMain(Main) {}
    TdtpDocument* PanelDocument() const override { return FMain.Document(); }
    bool PanelMainEnabled() const override { return FMain.isEnabled(); }
    float PanelLogoDpi() const override
    {
        // The divisor is held to 1 to 4 before dividing, so a stored 0 cannot divide by zero. At
        // 300 DPI a divisor of 2 gives 150, and one of 9 counts as 4 and gives 75.
        return FMain.Document()->RenderDPI() /
               float(std::clamp(FMain.Globals().ImageLoadDivisor, 1, 4));
    }
    void PanelRefreshLayers() override { FMain.RefreshLayersIfShown(); }
    QString PanelChooseLogo() override { return FMain.ChooseLogoFile(); }

private:
    TfrmMain& FMain;
};

// The host is made first because the panel's constructor takes it by reference.
void TfrmMain::BuildContactPanel(QWidget* Parent)
{
    FContactHost = std::make_unique<TMainContactHost>(*this);
    Panel3 = new TContactPanel(*FContactHost, Parent);
}

void TfrmMain::BuildContactSettings(QWidget* Tab, QLayout* Layout)
{
    sCheckBox3 = new TWrapCheckBox(QStringLiteral("Default connect to database "), Tab);
    sCheckBox3->setObjectName(QStringLiteral("sCheckBox3"));
    connect(sCheckBox3, &QCheckBox::clicked, this, [this] { sCheckBox3Click(); });
    Layout->addWidget(sCheckBox3);
}

void TfrmMain::BuildContactActions()
{
    AddAction("Deleteallrecords1", "Delete all records");
    AddAction("Import1", "Import");
    AddAction("Export1", "Export");
}

void TfrmMain::BuildContactMenu()
{
    QMenu* m = new QMenu(QStringLiteral("&Database"), this);
    m->setObjectName(QStringLiteral("Database1"));
    m->addAction(Action("Import1"));
    m->addAction(Action("Export1"));
    m->addSeparator();
    m->addAction(Action("Deleteallrecords1"));
    // The menu goes in just before Help, so Help1 must already be on the menu bar.
    menuBar()->insertMenu(Help1->menuAction(), m);
}

// The actions are looked up by name, so BuildContactActions must have run first. Panel3 is read
// only when an action is triggered, not while wiring.
void TfrmMain::WireContactActions()
{
    auto on = [this](const char* name, auto handler) {
        connect(Action(QString::fromLatin1(name)), &QAction::triggered, this, handler);
        FWired.insert(QString::fromLatin1(name));
    };
    on("Deleteallrecords1", [this] { Panel3->Deleteallrecords1Click(); });
    on("Import1", [this] { Import1Click(); });
    on("Export1", [this] { Export1Click(); });
}

// Without a data module the panel gets a null table. The .bak file is removed only while the
// database is connected; otherwise it stays on disk, as it may be the only copy of the deleted
// records.
void TfrmMain::AttachContactTable()
{
    Panel3->SetTable(FData ? FData->dbf1.get() : nullptr);
    // The copy "Delete all records" kept has served once the database opened again.
    if (FData && FData->datadane1.Connected())
        QFile::remove(FData->datadane1.FileName() + QStringLiteral(".bak"));
}

// Needs the settings loaded and the table attached, which FormCreate does in earlier steps.
void TfrmMain::StartContactConnection()
{
    // setChecked does not emit clicked, so sCheckBox3Click does not run here and the connection is
    // left to the lines below.
    sCheckBox3->setChecked(FGlobals.ConnectDB);
    Panel3->SearchEdit()->setEnabled(FGlobals.ConnectDB);
    // ssc1Click toggles. From a disconnected panel, one click is enough when ConnectDB is true;
    // when it is false, the first click connects and the second disconnects again.
    Panel3->ssc1Click();
    // The toggle leaves the panel connected exactly when the setting asks for it.
    if (Panel3->Connected() != FGlobals.ConnectDB) Panel3->ssc1Click();
}

void TfrmMain::sCheckBox3Click()
{
    FGlobals.ConnectDB = sCheckBox3->isChecked();
    Panel3->sCheckBox3Click(sCheckBox3->isChecked());
}

void TfrmMain::ssc1Click()
{
    Panel3->ssc1Click();
}

void TfrmMain::daneztabeli()
{
    Panel3->daneztabeli();
}

// The frames get the panel only through its TfrContactFields base; the window keeps the panel.
TfrContactFields* TfrmMain::FrameContactFields() const
{
    return Panel3;
}

// An empty string means that no dialog could be made or that the user cancelled; otherwise the
// path is absolute.
QString TfrmMain::ChooseLogoFile()
{
    std::unique_ptr<TOpenImageEnDialog> dlg = NewImageDialog(FFolders.ClipartsDir);
    if (!dlg) return QString();
    dlg->AutoSetFilter = true;
    if (!dlg->Execute()) return QString();
    return QFileInfo(dlg->FileName()).absoluteFilePath();
}

namespace {

// A progress bar for a long import or export; the cancel button stops it.
TContactProgress ProgressOf(QProgressDialog& Dialog)
{
    // The callback holds the dialog by reference and must not outlive it. The counts are 64-bit
    // but the dialog takes int, so 3,000,000,000 rows show as 2,147,483,647. The maximum is set
    // before the value because a progress bar ignores a value outside its range.
    return [&Dialog](int64_t Done, int64_t Total) {
        Dialog.setMaximum(int(std::min<int64_t>(Total, INT32_MAX)));
        Dialog.setValue(int(std::min<int64_t>(Done, INT32_MAX)));
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return !Dialog.wasCanceled();
    };
}

} // namespace

namespace {

// A failure outside the contact files' own (the database's, the memory's), with its reason.
QString ContactFailure(const char* Name, const std::exception& Error)
{
    // Name is the key of a translated text, which takes the exception's own words as its argument.
    return FormatLangText(LangConst(QString::fromLatin1(Name)), {QString::fromUtf8(Error.what())});
}

// A file dialog's filter: each translated type name with its patterns.
QString ContactFilter(std::initializer_list<std::pair<const char*, const char*>> Types)
{
    // Qt separates filter entries with two semicolons, and each entry carries its patterns in
    // brackets, as in "Text (*.csv *.txt)".
    QStringList filter;
    for (const auto& [name, patterns] : Types)
        filter << LangConst(QString::fromLatin1(name)) + QStringLiteral(" (") +
                      QString::fromLatin1(patterns) + QLatin1Char(')');
    return filter.join(QStringLiteral(";;"));
}

// What an import left out of the file, each kind by the file's name for it with how many
// values of it there were ("PHOTO (3), BDAY (2)"); a long list ends after a dozen.
QString LeftOutText(const TContactLeftOut& LeftOut)
{
    constexpr size_t most = 12;
    QStringList kinds;
    // With 15 kinds the first 12 are listed and an ellipsis follows; with exactly 12 there is no
    // ellipsis.
    for (size_t i = 0; i < LeftOut.size() && i < most; ++i)
        kinds << QStringLiteral("%1 (%2)").arg(LeftOut[i].first).arg(LeftOut[i].second);
    if (LeftOut.size() > most) kinds << QStringLiteral("\u2026");
    return FormatLangText(LangConst(QStringLiteral("strContactLeftOut")),
                          {kinds.join(QStringLiteral(", "))});
}

} // namespace

// Returns true only after a complete import. Without a table it returns false and leaves Message
// as it was.
bool TfrmMain::ImportContactFile(const QString& FileName, QString& Message)
{
    if (!FData || !FData->dbf1) return false;
    QProgressDialog progress(LangConst(QStringLiteral("strImporting")),
                             LangConst(QStringLiteral("strBtnCancel")), 0, 0, this);
    progress.setWindowTitle(LangConst(QStringLiteral("strImporting")));
    // A transfer expected to take less than half a second shows no dialog.
    progress.setMinimumDuration(500);
    // The namespace is spelled out in the call because this method's own name hides the free
    // function.
    try {
        // The file is read as its rows go into the table, one row in memory at a time.
        const TContactImport done = plakora::ImportContactFile(
            FData->datadane1, FileName, ProgressOf(progress), Panel3->DisplayLabels());
        Message =
            FormatLangText(LangConst(QStringLiteral("strImported")), {QString::number(done.Added)});
        if (!done.LeftOut.empty()) Message += QStringLiteral("\n\n") + LeftOutText(done.LeftOut);
    } catch (const EContactFile& e) {
        Message = e.Message();
        return false;
    } catch (const std::exception& e) {
        Message = ContactFailure("strContactsCannotWrite", e);
        return false;
    }
    // The rows went in through the database connection rather than through this table object, so
    // the table is read again before the panel redraws from it.
    FData->dbf1->Refresh();
    Panel3->RefreshView();
    Panel3->DataSource1DataChange();
    return true;
}

bool TfrmMain::ExportContactFile(const QString& FileName, QString& Message)
{
    if (!FData || !FData->dbf1) return false;
    QProgressDialog progress(LangConst(QStringLiteral("strExporting")),
                             LangConst(QStringLiteral("strBtnCancel")), 0, 0, this);
    progress.setWindowTitle(LangConst(QStringLiteral("strExporting")));
    progress.setMinimumDuration(500);
    try {
        const QStringList labels = Panel3->DisplayLabels();
        // The sheet is an argument, so it is built in full before WriteContactFile starts, and a
        // failure while reading the database leaves the chosen file untouched. The progress covers
        // this reading, not the writing. Both calls take the same labels, so the columns agree.
        WriteContactFile(
            FileName, ContactExportSheet(FData->datadane1, ProgressOf(progress), labels), labels);
        Message = FormatLangText(LangConst(QStringLiteral("strExported")), {FileName});
    } catch (const EContactFile& e) {
        Message = e.Message();
        return false;
    } catch (const std::exception& e) {
        // Failures other than EContactFile carry no translated text of their own, so their reason
        // is set into a general one.
        Message = ContactFailure("strContactsCannotExport", e);
        return false;
    }
    return true;
}

void TfrmMain::Import1Click()
{
    TFileDialogRequest r;
    r.Title = LangConst(QStringLiteral("strFileNameI"));
    r.Filter = ContactFilter({{"strFilterExcel", "*.xlsx"},
                              {"strFilterText", "*.csv *.txt"},
                              {"strFilterOds", "*.ods"},
                              {"strFilterAddressBook", "*.vcf"},
                              {"strFilterAllFiles", "*"}});
    const QString file = ExecuteFileDialog(r, this);
    if (file.isEmpty()) return;
    QString message;
    const bool ok = ImportContactFile(file, message);
    LangMessageDlg(message, ok ? mtInformation : mtError, TMsgDlgButtons{mbOK}, MessageLanguage(),
                   0);
}

void TfrmMain::Export1Click()
{
    TFileDialogRequest r;
    r.Save = true;
    r.Title = LangConst(QStringLiteral("strFileName"));
    r.Filter = ContactFilter({{"strFilterExcel", "*.xlsx"},
                              {"strFilterText", "*.csv"},
                              {"strFilterAddressBook", "*.vcf"}});
    r.DefaultSuffix = QStringLiteral("xlsx");
    const QString file = ExecuteFileDialog(r, this);
    if (file.isEmpty()) return;
    QString message;
    const bool ok = ExportContactFile(file, message);
    LangMessageDlg(message, ok ? mtInformation : mtError, TMsgDlgButtons{mbOK}, MessageLanguage(),
                   0);
}

} // namespace plakora

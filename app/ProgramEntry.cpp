#include "ProgramEntry.h"

#include "DragCursors.h"
#include "HandOverQueue.h"
#include "LangConstants.h"
#include "LangMessageDlg.h"
#include "PlaceholderForm.h"
#include "PlakoraApplication.h"
#include "PrintToPdfRun.h"
#include "SingleInstance.h"
#include "forms/Creator.h"
#include "forms/Gallery.h"
#include "forms/Welcome.h"
#include "forms/spls.h"
#include "frmMain.h"

#include "platform/skin/SkinManager.h"

#include "engine/model/dtpEngine.h"
#include "engine/model/dtpUiServices.h"
#include "engine/shapes/dtpShapeKinds.h"
#include "engine/text/dtpTextKinds.h"
#include "output/AddFormat1.h"
#include "output/ExportCMYK.h"
#include "output/ExportImage.h"
#include "output/NewFormat1.h"
#include "panels/dialogs/stats.h"

#include <QFileInfo>
#include <QIcon>
#include <QStatusBar>

namespace plakora {

TProgramForms::~TProgramForms()
{
    while (!Forms.empty())
        Forms.pop_back();
    frmMain.reset();
}

std::unique_ptr<TProgramForms>
CreateProgramForms(const TAppFolders& Folders, const QStringList& Arguments,
                   const std::function<void(TfrmMain&)>& AfterMainWindow)
{
    auto forms = std::make_unique<TProgramForms>();
    // The databases belong to the main window, which opens them as it is created; the print
    // preview is made each time it opens.
    forms->frmMain = std::make_unique<TfrmMain>(Folders, Arguments);
    TfrmMain* main = forms->frmMain.get();
    main->FormCreate();
    if (AfterMainWindow) AfterMainWindow(*main);
    auto add = [&](const char* name, const char* title) {
        auto form = std::make_unique<TPlaceholderForm>(QString::fromLatin1(name),
                                                       QString::fromLatin1(title));
        TPlaceholderForm* p = form.get();
        main->SetForm(p->objectName(), p);
        forms->Forms.push_back(std::move(form));
        return p;
    };
    // Adds a form of the program's own that lives for the whole run.
    auto keep = [&](std::unique_ptr<QWidget> form) {
        main->SetForm(form->objectName(), form.get());
        forms->Forms.push_back(std::move(form));
    };
    keep(std::make_unique<TExportImage>());
    {
        auto cmyk = std::make_unique<TExportCMYK>();
        cmyk->TranslateConstant = [](const QString& Name) { return LangConst(Name); };
        keep(std::move(cmyk));
    }
    keep(std::make_unique<Tcreator>(main->CreatorHost()));
    keep(std::make_unique<TForm11>(main->Folders(), main->Globals()));
    {
        auto editor = std::make_unique<TAddFormat1>();
        editor->TranslateConstant = [](const QString& Name) { return LangConst(Name); };
        main->SetForm(editor->objectName(), editor.get());
        main->SetForm(editor->NewFormat()->objectName(), editor->NewFormat());
        forms->Forms.push_back(std::move(editor));
    }
    {
        auto stats = std::make_unique<Tstats>();
        stats->TranslateConstant = [](const QString& Name) { return LangConst(Name); };
        main->SetForm(stats->objectName(), stats.get());
        forms->Forms.push_back(std::move(stats));
    }
    add("autonum1", "Numbering");
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    keep(std::make_unique<Twelcome>(main->WelcomeHost()));
    return forms;
}

QString RunsAloneText(bool HandOverFailed, const QString& Why)
{
    return FormatLangText(LangConst(HandOverFailed ? QStringLiteral("strAloneHandOver")
                                                   : QStringLiteral("strAloneNoCheck")),
                          {Why});
}

int RunPlakora(int argc, char** argv)
{
    TPlakoraApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quillmar"));
    QCoreApplication::setApplicationName(QStringLiteral("Plakora"));
    QGuiApplication::setDesktopFileName(QStringLiteral("plakora"));
    // The installed icon theme's picture, or the source tree's in a development build.
    QIcon icon = QIcon::fromTheme(QStringLiteral("plakora"));
#ifdef PLAKORA_SOURCE_DESKTOP_DIR
    if (icon.isNull()) icon = QIcon(QStringLiteral(PLAKORA_SOURCE_DESKTOP_DIR "/plakora.svg"));
#endif
    QGuiApplication::setWindowIcon(icon);
    const QStringList arguments = app.arguments().mid(1);

    // One program per user: a later start hands its document over and ends, no window. A
    // hand-over that fails leaves this start to open the document itself, saying why; without
    // a private runtime folder the program runs on its own and says that once.
    // A scripted print run is a program of its own: it must print its card itself, so it
    // neither hands it over nor holds the lock that later starts would hand theirs to.
    const QString pdf = PrintToPdfFile();
    // The program's own files keep descriptors to spare whatever its peers do.
    TSingleInstance::RaiseDescriptorLimit();
    TSingleInstance instance;
    // What later starts hand over while the window is still being made waits here; the
    // window's own queue takes it over once the window exists.
    THandOverQueue early;
    early.Busy = [] { return true; };
    // Said in the log now and on the status bar, in the user's language, once the window is up.
    bool handOverFailed = false;
    QString aloneWhy;
    if (!pdf.isEmpty()) {
        // Nothing to say: a print run is meant to run on its own.
    } else if (!instance.Acquire()) {
        if (instance.HandOver(arguments.isEmpty() ? QString()
                                                  : QFileInfo(arguments.first()).absoluteFilePath(),
                              TSingleInstance::DefaultListenWaitMs, &aloneWhy))
            return 0;
        handOverFailed = true;
    } else {
        aloneWhy = instance.Problem();
        // The listener answers from the first events on: a later start is never told "busy"
        // only because the window is not there yet.
        instance.OnDocument = [&early](const QString& path) { return early.Add(path); };
    }
    const bool alone = handOverFailed || !aloneWhy.isEmpty();
    if (alone) qWarning("%s", qPrintable(RunsAloneText(handOverFailed, aloneWhy)));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Plakora 4.6"));
    InitializeEngine();
    RegisterShapeKindClasses();
    RegisterTextShapeClasses();
    LoadDragCursors();
    SetShowMessageHandler([](const QString& text) {
        LangMessageDlg(text, mtCustom, TMsgDlgButtons{mbOK}, MessageLanguage(), 0);
    });

    // A scripted print run answers every box from the start, the first show's included.
    if (!pdf.isEmpty()) BeginPrintToPdfRun(pdf);

    std::unique_ptr<TProgramForms> forms;
    try {
        // The splash shows once the main window is made, in the skin of the settings.
        forms = CreateProgramForms(TAppFolders::Resolve(), arguments, [](TfrmMain& main) {
            main.SkinManager()->SetApplyToApplication(true);
            Tspls::Execute(SplashHeight);
        });
    } catch (const std::exception& e) {
        forms.reset();
        ShowErrorMessage(
            QStringLiteral("Plakora cannot start: %1").arg(QString::fromUtf8(e.what())));
        SetShowMessageHandler(nullptr);
        FinalizeEngine();
        return 1;
    }
    TfrmMain* main = forms->frmMain.get();
    main->SampleSkinBackColor();
    // A hand-over only queues the document; the window serves it when it is idle, and not
    // before it has shown and faded in with its own document (so that a card handed over
    // while it starts opens after that one, and the start dialog does not come over it).
    THandOverQueue& queue = *main->HandOvers();
    queue.Busy = [main, busy = queue.Busy] {
        return !main->isVisible() || main->FadeTimer()->isActive() || (busy && busy());
    };
    queue.TakeOver(early);
    if (instance.OnDocument)
        instance.OnDocument = [&queue](const QString& path) { return queue.Add(path); };
    main->OnClosed = [] { QCoreApplication::quit(); };
    QApplication::setQuitOnLastWindowClosed(false);
    main->show();
    if (alone) main->StatusBar()->showMessage(RunsAloneText(handOverFailed, aloneWhy), 30000);
    if (!pdf.isEmpty()) StartPrintToPdfRun(*main);
    const int rc = QApplication::exec();
    instance.OnDocument = nullptr;
    forms.reset();
    SetShowMessageHandler(nullptr);
    FinalizeEngine();
    return rc;
}

} // namespace plakora

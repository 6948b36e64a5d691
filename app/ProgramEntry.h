// The program's entry and the long-lived forms it creates, in their order: the main window
// (created in full with its databases, or the program ends with a message), the forms that
// live for the whole run, then the start dialog. The print preview is made when it opens.
#pragma once

#include "AppFolders.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QObject;

namespace plakora {

class TfrmMain;

struct TProgramForms
{
    std::unique_ptr<TfrmMain> frmMain;
    // ExportImage, ExportCMYK, creator, Form11, AddFormat1 (which holds NewFormat1), stats,
    // autonum1, welcome: in creation order.
    std::vector<std::unique_ptr<QObject>> Forms;

    TProgramForms() = default;
    TProgramForms(const TProgramForms&) = delete;
    TProgramForms& operator=(const TProgramForms&) = delete;
    // Frees the forms in the reverse order of their creation.
    ~TProgramForms();
};

// Creates every form; raises when the main window's creation fails (nothing is then left
// half-built: the forms made so far are freed).
// AfterMainWindow runs right after the main window is created (the program shows its splash
// there).
std::unique_ptr<TProgramForms>
CreateProgramForms(const TAppFolders& Folders, const QStringList& Arguments,
                   const std::function<void(TfrmMain&)>& AfterMainWindow = {});

// Why this start runs on its own, in the user's language: a running program did not take its
// card (HandOverFailed, with that reason), or the single-instance check could not be made
// (with its problem).
QString RunsAloneText(bool HandOverFailed, const QString& Why);

// The whole program: single instance, application object, engine start, forms, message
// loop. Answers the process exit code.
int RunPlakora(int argc, char** argv);

} // namespace plakora

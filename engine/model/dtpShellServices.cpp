/*
 * Keeps one process-wide pointer to the shell's services and routes the engine's requests through
 * it, with a fallback for each when none is installed. The dialog's shared steps run here before
 * its own DoExecute takes over.
 */
#include "engine/model/dtpShellServices.h"

#include "engine/storage/dtpRasterFormats.h"

#include <algorithm>

namespace plakora {

namespace {
TShellServices* gServices = nullptr;
} // namespace

void TOpenImageEnDialog::SetInitialDir(const QString& Value)
{
    QString dir = Value;
    // A lone separator and a drive root such as "C:\" keep theirs, since without it they would
    // name something else.
    if (dir.size() > 1 && (dir.endsWith(QLatin1Char('/')) || dir.endsWith(QLatin1Char('\\'))) &&
        !(dir.size() == 3 && dir.at(1) == QLatin1Char(':')))
        dir.chop(1);
    FInitialDir = dir;
}

bool TOpenImageEnDialog::Execute()
{
    if (AutoSetFilter) Filter = GetRasterOpenFilter();
    // Cleared first, so a cancelled dialog does not report the previous choice.
    FFileName.clear();
    SelectedFrame = 0;
    return DoExecute();
}

TShellServices* SetShellServices(TShellServices* Services)
{
    TShellServices* old = gServices;
    gServices = Services;
    return old;
}

TShellServices* ShellServices()
{
    return gServices;
}

std::unique_ptr<TOpenImageEnDialog> CreateOpenImageDialog()
{
    return gServices ? gServices->CreateOpenImageDialog() : nullptr;
}

QString ShellImageDialogDir()
{
    return gServices ? gServices->ImageDialogDir() : QString();
}

int32_t ShellImageLoadDivisor()
{
    return std::clamp<int32_t>(gServices ? gServices->ImageLoadDivisor() : 2, 1, 4);
}

QString ShellLangConstant(const QString& Name, const QString& Default)
{
    const QString t = gServices ? gServices->LangConstant(Name) : QString();
    return t.isEmpty() ? Default : t;
}

} // namespace plakora

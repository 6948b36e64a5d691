/*
 * Installs itself as the shell services for its lifetime and answers requests through the
 * callbacks in FSources, with a fallback where one is not set.
 */
#include "ShellServices.h"

#include "FileDialogs.h"
#include "LangConstants.h"
#include "engine/storage/dtpRasterFormats.h"

#include <QWidget>

#include <algorithm>

namespace plakora {

TMainShellServices::TMainShellServices(QWidget* MainWindow, TSources Sources,
                                       const QString& ImageDialogDir)
    : QObject(MainWindow), FMainWindow(MainWindow), FSources(std::move(Sources)),
      FImageDialogDir(ImageDialogDir)
{
    FPrevious = SetShellServices(this);
}

TMainShellServices::~TMainShellServices()
{
    // Puts the previous services back only if this object is still the installed one, so a later
    // replacement is not overwritten.
    if (ShellServices() == this) SetShellServices(FPrevious);
}

std::unique_ptr<TOpenImageEnDialog> TMainShellServices::CreateOpenImageDialog()
{
    return std::make_unique<TQtOpenImageDialog>(FMainWindow);
}

TdtpDocument* TMainShellServices::MainDocument()
{
    return FSources.Document ? FSources.Document() : nullptr;
}

int32_t TMainShellServices::ImageLoadDivisor()
{
    // Without a callback the divisor is 2; a callback's 0 becomes 1 and its 9 becomes 4.
    return std::clamp<int32_t>(FSources.ImageLoadDivisor ? FSources.ImageLoadDivisor() : 2, 1, 4);
}

QString TMainShellServices::LangConstant(const QString& Name)
{
    return LangConst(Name);
}

} // namespace plakora

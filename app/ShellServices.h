// The application's side of the engine's shell services: the image open dialog
// (forms/ImageDialogs.h) and the main window's settings
// the engine reads (its document, the image folder, the decoding divisor, translated texts).
#pragma once

#include "engine/model/dtpShellServices.h"
#include "forms/ImageDialogs.h"

#include <QObject>

#include <functional>

class QWidget;

namespace plakora {

// Installed while it lives (a child of the main window).
class TMainShellServices : public QObject, public TShellServices
{
public:
    struct TSources
    {
        std::function<TdtpDocument*()> Document;
        std::function<int32_t()> ImageLoadDivisor;
    };
    TMainShellServices(QWidget* MainWindow, TSources Sources, const QString& ImageDialogDir);
    ~TMainShellServices() override;

    std::unique_ptr<TOpenImageEnDialog> CreateOpenImageDialog() override;
    TdtpDocument* MainDocument() override;
    QString ImageDialogDir() override { return FImageDialogDir; }
    // The main window moves it to the folder of the last background image chosen.
    void SetImageDialogDir(const QString& Value) { FImageDialogDir = Value; }
    int32_t ImageLoadDivisor() override;
    QString LangConstant(const QString& Name) override;

private:
    QWidget* FMainWindow;
    TSources FSources;
    QString FImageDialogDir;
    TShellServices* FPrevious = nullptr;
};

} // namespace plakora

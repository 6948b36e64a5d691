// The set-up every main-window test shares: the engine with every shape kind registered, and
// the program's folders (content, settings, documents) inside the test's temporary directory.
#pragma once

#include "app/AppFolders.h"
#include "engine/model/dtpEngine.h"
#include "engine/shapes/dtpShapeKinds.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace plakora {

inline TAppFolders PrepareMainWindowTest(const QTemporaryDir& Dir)
{
    InitializeEngine();
    RegisterShapeKindClasses();
    QDir().mkpath(Dir.filePath("content"));
    return TAppFolders::FromRoots(Dir.filePath("content"), Dir.filePath("xdg"),
                                  Dir.filePath("Documents"));
}

// Copies the files of a folder (the shipped language files or skins) into the test's folders.
inline void CopyFolder(const QString& From, const QString& To)
{
    QDir().mkpath(To);
    for (const QString& f : QDir(From).entryList(QDir::Files))
        QFile::copy(From + "/" + f, To + "/" + f);
}

} // namespace plakora

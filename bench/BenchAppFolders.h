// The program's folders for the benchmarks that build its windows: content, settings and
// documents under one temporary folder that lasts as long as the benchmark program.
#pragma once

#include "app/AppFolders.h"

#include <QTemporaryDir>

namespace plakora::bench {

inline TAppFolders TempAppFolders()
{
    static QTemporaryDir dir;
    return TAppFolders::FromRoots(dir.filePath("content"), dir.filePath("xdg"),
                                  dir.filePath("Documents"));
}

} // namespace plakora::bench

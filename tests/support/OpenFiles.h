// The files this process holds open in a folder after their names are gone (what /proc says of
// its descriptors), for tests of files that are kept nameless while in use.
#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <unistd.h>

namespace plakora::testutil {

// The former names, in Folder, of the unnamed files the process holds open there.
inline QStringList UnnamedOpenFiles(const QString& Folder)
{
    QStringList found;
    const QString prefix = QDir(Folder).canonicalPath() + u'/';
    const QString gone = QStringLiteral(" (deleted)");
    const QDir::Filters any = QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot;
    for (const QString& fd : QDir(QStringLiteral("/proc/self/fd")).entryList(any)) {
        char target[4096];
        const QByteArray link = QFile::encodeName(QStringLiteral("/proc/self/fd/") + fd);
        const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
        if (n <= 0) continue;
        const QString to = QFile::decodeName(QByteArray(target, n));
        if (to.startsWith(prefix) && to.endsWith(gone))
            found << to.mid(prefix.size(), to.size() - prefix.size() - gone.size());
    }
    return found;
}

} // namespace plakora::testutil

// A zip archive of the given entries, as an office program writes its files (for tests of the
// spreadsheet and workbook readers).
#pragma once

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <zip.h>

#include <utility>
#include <vector>

namespace plakora::test {

inline QByteArray MakeZip(const std::vector<std::pair<const char*, QByteArray>>& Entries)
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath("z.zip"));
    int err = 0;
    zip_t* z = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    EXPECT_NE(z, nullptr);
    if (!z) return QByteArray();
    // The entries' bytes are read when the archive is closed; Entries holds them till then.
    for (const auto& [name, bytes] : Entries) {
        zip_source_t* s = zip_source_buffer(z, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        zip_file_add(z, name, s, ZIP_FL_OVERWRITE);
    }
    zip_close(z);
    QFile f(QFile::decodeName(path));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

} // namespace plakora::test

// Reading entries of a zip archive held in memory (libzip), each unpacked only up to a cap
// whatever its header claims. For the spreadsheet readers; not a general archive layer.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace plakora {

class TZipEntries
{
public:
    // Raises EContactFile when the bytes are no zip archive.
    explicit TZipEntries(const QByteArray& Bytes);
    ~TZipEntries();
    TZipEntries(const TZipEntries&) = delete;
    TZipEntries& operator=(const TZipEntries&) = delete;

    // The unpacked entry of that name (found without case), or nullopt when the archive has
    // none; raises EContactFile when it is damaged or unpacks to more than the input limit.
    std::optional<QByteArray> Read(const QString& Name) const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

} // namespace plakora

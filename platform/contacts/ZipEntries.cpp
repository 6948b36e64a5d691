// The zip reader over libzip.
#include "ZipEntries.h"

#include "ContactSheet.h"
#include "SheetXml.h"

#include "platform/core/NamedText.h"

#include <zip.h>

namespace plakora {

// Opens the archive once, over a buffer it holds itself, and unpacks entries by name on request.
// Bytes that are no archive are refused in the constructor, so Read can rely on an open archive;
// trouble with a single entry shows only when that entry is read.
struct TZipEntries::TImpl
{
    QByteArray Bytes; // libzip reads from this buffer; it must outlive the archive
    zip_t* Archive = nullptr;
};

TZipEntries::TZipEntries(const QByteArray& Bytes) : FImpl(std::make_unique<TImpl>())
{
    FImpl->Bytes = Bytes;
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer, which belongs to the QByteArray.
    zip_source_t* src = zip_source_buffer_create(FImpl->Bytes.constData(),
                                                 zip_uint64_t(FImpl->Bytes.size()), 0, &error);
    if (src) {
        FImpl->Archive = zip_open_from_source(src, ZIP_RDONLY, &error);
        // An opened archive owns its source; only after a failed open must it be freed here.
        if (!FImpl->Archive) zip_source_free(src);
    }
    zip_error_fini(&error);
    if (!FImpl->Archive)
        throw EContactFile(NamedText(QStringLiteral("strSheetNotZip"),
                                     QStringLiteral("The file is no spreadsheet (not a zip "
                                                    "archive)."),
                                     {}));
}

TZipEntries::~TZipEntries()
{
    // Closes without writing anything back.
    if (FImpl->Archive) zip_discard(FImpl->Archive);
}

std::optional<QByteArray> TZipEntries::Read(const QString& Name) const
{
    const zip_int64_t index =
        zip_name_locate(FImpl->Archive, Name.toUtf8().constData(), ZIP_FL_NOCASE);
    if (index < 0) return std::nullopt;
    zip_file_t* f = zip_fopen_index(FImpl->Archive, zip_uint64_t(index), 0);
    if (!f)
        throw EContactFile(NamedText(QStringLiteral("strSheetPartUnreadable"),
                                     QStringLiteral("The part \"%s\" of the file cannot be read."),
                                     {Name}));
    QByteArray out;
    const qint64 cap = ContactLimits().MaxInputBytes;
    char buf[65536];
    for (;;) {
        const zip_int64_t n = zip_fread(f, buf, sizeof buf);
        if (n < 0) {
            // The handle is a plain pointer, so it has to be closed before each throw.
            zip_fclose(f);
            throw EContactFile(SheetPartDamagedText(Name));
        }
        if (n == 0) break;
        // Tested before appending, so the result never grows past the cap.
        if (out.size() + n > cap) {
            zip_fclose(f);
            throw EContactFile(NamedText(QStringLiteral("strSheetPartTooLarge"),
                                         QStringLiteral("The part \"%s\" of the file unpacks "
                                                        "to more than %s MB."),
                                         {Name, QString::number(cap >> 20)}));
        }
        out.append(buf, qsizetype(n));
    }
    zip_fclose(f);
    return out;
}

} // namespace plakora

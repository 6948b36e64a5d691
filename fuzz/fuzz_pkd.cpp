// Reads arbitrary bytes as a card document file (a container with a compressed "page"
// entry, a bare archive or a bare compressed archive). Whatever reads must save and read
// back as a document with the same pages.
#include "app/DocumentFile.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/model/dtpError.h"
#include "engine/model/dtpPage.h"
#include "engine/storage/sdStorage.h"

#include <QBuffer>
#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>

using namespace plakora;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    InitializeEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const QByteArray in(reinterpret_cast<const char*>(Data), qsizetype(Size));
    TdtpDocument doc;
    TsdStorage container;
    try {
        ReadDocumentBytes(doc, container, in);
    } catch (const std::exception&) {
        if (container.StreamCount() != 0) std::abort(); // the scratch space is left empty
        return 0;
    }
    if (container.StreamCount() != 0) std::abort();
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    doc.SaveToStream(out);
    TdtpDocument back;
    try {
        ReadDocumentBytes(back, container, out.data());
    } catch (const std::exception&) {
        std::abort(); // our own archive must read
    }
    if (back.PageCount() != doc.PageCount()) std::abort();
    return 0;
}

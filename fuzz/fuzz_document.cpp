// Loads arbitrary bytes as a document archive, reads every page and saves the document again;
// a document that loaded must save and load back.
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/model/dtpError.h"
#include "engine/model/dtpPage.h"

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
    TdtpDocument doc;
    QByteArray in(reinterpret_cast<const char*>(Data), qsizetype(Size));
    QBuffer buf(&in);
    buf.open(QIODevice::ReadOnly);
    try {
        doc.LoadFromStream(buf);
        for (int i = 0; i < doc.PageCount(); ++i) {
            try {
                doc.Pages(i)->LoadPageAsNeeded();
            } catch (const EDtpError&) {
            }
        }
    } catch (const std::exception&) {
        return 0;
    }
    QByteArray out;
    QBuffer ob(&out);
    ob.open(QIODevice::WriteOnly);
    doc.SaveToStream(ob);
    TdtpDocument back;
    QBuffer ib(&out);
    ib.open(QIODevice::ReadOnly);
    try {
        back.LoadFromStream(ib);
    } catch (const std::exception&) {
        std::abort(); // our own output must load
    }
    if (back.PageCount() != doc.PageCount()) std::abort();
    return 0;
}

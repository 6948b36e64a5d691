// Loads arbitrary bytes as a document archive with every shape kind registered, reads and
// paints every page and saves the document again. No page read or paint may raise (damage
// gives failed pages), a document that loaded must save and load back with the same pages, and
// a page that read well must read well again.
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/model/dtpError.h"
#include "engine/model/dtpPage.h"
#include "engine/model/dtpUiServices.h"
#include "engine/shapes/dtpShapeKinds.h"
#include "engine/text/dtpTextKinds.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>

#include <cstdint>
#include <cstdlib>

using namespace plakora;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // No GUI application: a page that could not be read is painted without its words, so
    // that Qt's font caches (which live to the end of the process) stay out of the leak check.
    static QCoreApplication app(*argc, *argv);
    InitializeEngine();
    RegisterShapeKindClasses();
    RegisterTextShapeClasses();
    SetShowMessageHandler([](const QString&) {});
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
    } catch (const std::exception&) {
        return 0;
    }
    try {
        for (int i = 0; i < doc.PageCount(); ++i) {
            TdtpPage* page = doc.Pages(i);
            page->LoadPageAsNeeded();
            QImage thumb(40, 30, QImage::Format_RGB888);
            page->PrintScreen(thumb, {0, 0, 40, 30}, true, 1.0f);
            (void)page->RenderToImage(10);
        }
    } catch (const std::exception&) {
        std::abort(); // damage must give failed pages, not errors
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
    for (int i = 0; i < back.PageCount(); ++i) {
        back.Pages(i)->LoadPageAsNeeded();
        if (!doc.Pages(i)->LoadFailed() && back.Pages(i)->LoadFailed()) std::abort();
    }
    return 0;
}

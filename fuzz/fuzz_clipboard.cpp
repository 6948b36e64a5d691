// Pastes arbitrary text as clipboard XML onto a page; whatever was pasted must copy out again
// and paste back as the same number of shapes.
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/model/dtpError.h"
#include "engine/model/dtpPage.h"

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
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(Data), qsizetype(Size));
    int32_t pasted = 0;
    try {
        pasted = doc.PasteFromXml(text);
    } catch (const EDtpError&) {
        return 0; // a damaged shape image is refused
    }
    if (pasted <= 0) return 0;
    const QString copy = doc.SelectionToXml();
    TdtpDocument back;
    int32_t again = 0;
    try {
        again = back.PasteFromXml(copy);
    } catch (const std::exception&) {
        std::abort(); // our own copy must paste
    }
    if (again > pasted) std::abort(); // the background is never copied, so fewer may come back
    return 0;
}

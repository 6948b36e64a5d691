// Feeds arbitrary bytes to a shape as its binary image, inside a document with an archive,
// with every shape kind registered for its children; when they are accepted, the shape's own
// image must be accepted again.
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/model/dtpError.h"
#include "engine/model/dtpPage.h"
#include "engine/model/dtpShape.h"
#include "engine/model/dtpUiServices.h"
#include "engine/shapes/dtpShapeKinds.h"
#include "engine/text/dtpTextKinds.h"
#include "platform/gfx/Bitmap32.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>

using namespace plakora;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    InitializeEngine();
    // Children of every kind (image shapes among them) are read from the image.
    RegisterShapeKindClasses();
    RegisterTextShapeClasses();
    SetShowMessageHandler([](const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    TdtpDocument doc;
    doc.ShapeAdd(std::make_unique<TdtpShape>());
    TdtpShape* s = doc.Shapes(0);
    const QByteArray bytes(reinterpret_cast<const char*>(Data), qsizetype(Size));
    try {
        s->SetAsBinaryString(bytes);
    } catch (const std::exception&) {
        return 0;
    }
    // What was accepted paints, copies and travels again.
    TBitmap32 b;
    b.SetSize(32, 32);
    TDeviceContext ctx;
    ctx.ActualDpm = ctx.CacheDpm = 1;
    doc.CurrentPage()->PaintShapeTo(b, {0, 0, 32, 32}, ctx, true);
    const QByteArray again = s->AsBinaryString();
    TdtpShape t;
    try {
        t.SetAsBinaryString(again);
    } catch (const std::exception&) {
        std::abort();
    }
    return 0;
}

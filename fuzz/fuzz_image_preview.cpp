// The image dialogs' preview of a selected file: the frame and page count (GIF records walked,
// TIFF directories followed) and the preview decode reduced to the dialog's box. The first
// byte chooses the counting cap (its value + 1) and whether only the parameters are read (bit
// 7); the rest is the file. Any input must give a count within the cap, a picture no larger
// than the box, or a failure, nothing else.
#include "app/forms/ImagePreview.h"
#include "platform/imageio/ImageIO.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

using namespace plakora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    static int argc = 1;
    static char name[] = "fuzz_image_preview";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr
                                                                : new QCoreApplication(argc, argv);
    (void)app;
    static QTemporaryDir dir;
    const int32_t cap = int32_t(data[0] & 0x7F) + 1;
    const int32_t frames = CountImageFrames(data + 1, size - 1, cap);
    if (frames < 0 || frames > cap) std::abort();

    const QString path = dir.filePath(QStringLiteral("selected.img"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) return 0;
        f.write(reinterpret_cast<const char*>(data + 1), qint64(size - 1));
    }
    const QSize box(61, 47);
    const TImagePreview p = LoadImagePreview(path, box, (data[0] & 0x80) != 0);
    if (!p.Picture.isNull() && (p.Picture.width() > box.width() || p.Picture.height() > box.height()))
        std::abort();
    if (p.Frames < 1) std::abort();
    return 0;
}

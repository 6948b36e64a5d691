// The CMYK export of a page (see CmykExport.h).
#include "output/CmykExport.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpError.h"
#include "engine/model/dtpPage.h"
#include "output/SheetPrint.h"
#include "platform/color/CmykConverter.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/NamedText.h"
#include "platform/imageio/ImageIO.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace plakora {

// Turns a page into a CMYK file: the settings are checked, the page is rendered in strips, and
// each strip is converted and handed row by row to a JPEG or TIFF writer over an atomic file. The
// check returns the first reason against the settings, with empty text meaning none. The export
// runs the same check itself and throws its text, so callers may ask beforehand but need not.
QString CheckCmykExport(const TdtpPage& Page, const TCmykExportSettings& S)
{
    if (S.RgbProfile.isEmpty())
        return NamedText(QStringLiteral("strCmykChooseRgb"),
                         QStringLiteral("Choose the RGB profile of the colours"), {});
    if (S.CmykProfile.isEmpty())
        return NamedText(QStringLiteral("strCmykChooseCmyk"),
                         QStringLiteral("Choose the CMYK profile of the press"), {});
    if (S.Intent < 0 || S.Intent > 3) return UnknownCmykIntentText(S.Intent);
    if (S.Dpi != 300 && S.Dpi != 600)
        return NamedText(QStringLiteral("strCmykDpiUnusable"),
                         QStringLiteral("The resolution %s dpi cannot be used"),
                         {QString::number(S.Dpi)});
    // Comes last because the size test needs a resolution already known to be 300 or 600.
    return CheckSheetExport(Page.PageWidth(), Page.PageHeight(), S.Dpi);
}

void ExportPageCmyk(TdtpPage& Page, const TCmykExportSettings& S, const QString& FileName,
                    const std::function<void(int32_t Done, int32_t Total)>& Progress)
{
    const QString refused = CheckCmykExport(Page, S);
    if (!refused.isEmpty()) throw EDtpError(refused);
    if (!Page.Document()) throw EDtpError(PageWithoutDocumentText());
    // The transform first: profiles that cannot be used stop the export before it renders.
    std::unique_ptr<TCmykConverter> converter;
    try {
        converter = std::make_unique<TCmykConverter>(S.RgbProfile, S.CmykProfile, S.Intent,
                                                     S.BlackPointCompensation);
    } catch (const ECmykError& e) {
        throw EDtpError(QString::fromUtf8(e.what()));
    }
    const QSize size = Page.ImageSizeAtDpi(float(S.Dpi));
    const int32_t w = size.width(), h = size.height();
    // The file's own failures name it and say why; the encoder's reason is put in the same
    // words.
    TAtomicFile file(FileName);
    if (!file.open(QIODevice::WriteOnly)) throw EDtpError(file.errorString());
    // From here on the file is open, so every exception has to pass a handler that cancels the
    // writing.
    try {
        TCmykWriteOptions options;
        // Out-of-range values are pulled in, not refused: 0 becomes 1 and 150 becomes 100.
        options.Quality = std::clamp(S.Quality, 1, 100);
        options.Dpi = S.Dpi;
        if (S.EmbedProfile) options.IccProfile = converter->CmykProfileBytes();
        std::unique_ptr<TCmykRowWriter> writer;
        if (S.FileType == cfTiff)
            writer = std::make_unique<TCmykTiffRowWriter>(file, w, h, options);
        else
            writer = std::make_unique<TCmykJpegRowWriter>(file, w, h, options);
        std::vector<uint8_t> cmyk;
        int32_t done = 0;
        if (Progress) Progress(0, h);
        Page.RenderToStrips(float(S.Dpi), [&](const TBitmap32& Strip, int32_t) {
            // Four bytes a pixel without padding: a page 2480 pixels wide takes 9920 bytes a row.
            const size_t stride = size_t(w) * 4;
            // The buffer is kept between strips and sized anew for each one, as strip heights may
            // differ.
            cmyk.resize(stride * size_t(Strip.Height()));
            converter->ConvertRows(Strip.Bits(), size_t(w), cmyk.data(), stride, w, Strip.Height());
            for (int32_t y = 0; y < Strip.Height(); ++y)
                writer->WriteRow(cmyk.data() + stride * size_t(y));
            done += Strip.Height();
            if (Progress) Progress(done, h);
        });
        // Stays inside the try so that a failure while finishing still cancels the file, and
        // precedes Commit so that only a finished image is committed.
        writer->Finish();
    } catch (const EImageIOError& e) {
        file.CancelWriting();
        throw EDtpError(WriteFailureText(wfWrite, file.TargetName(), QString::fromUtf8(e.what())));
    } catch (...) {
        // Whatever else is thrown, also by the progress callback, cancels the file and goes on
        // unchanged.
        file.CancelWriting();
        throw;
    }
    if (!file.Commit()) throw EDtpError(file.errorString());
}

} // namespace plakora

// The CMYK export of a page: rendered strip by strip at 300 or 600 dpi, each strip converted
// in-process from RGB to CMYK through the chosen profiles (one Little CMS transform, rows in
// parallel) and written as a four-component CMYK JPEG (Adobe APP14) or a separated TIFF, the
// CMYK profile embedded when asked. Nothing is written under the chosen name unless the whole
// file was: it is written beside it and renamed at the end.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>

namespace plakora {

class TdtpPage;

enum TCmykFileType : uint8_t
{
    cfJpeg = 0,
    cfTiff = 1
};

struct TCmykExportSettings
{
    QString RgbProfile;  // the path of the profile the page's colours are in
    QString CmykProfile; // the path of the press's profile
    int32_t Intent = 0;  // 0 perceptual .. 3 absolute colorimetric
    bool BlackPointCompensation = false;
    TCmykFileType FileType = cfJpeg;
    int32_t Quality = 100; // JPEG, 0 .. 100 (0 is written as 1, the lowest libjpeg knows)
    int32_t Dpi = 300;
    bool EmbedProfile = false;
};

// Why Settings cannot be used for Page, empty when they can: a missing profile, an unknown
// intent or resolution, or an image too large (checked before any pixel memory is taken).
QString CheckCmykExport(const TdtpPage& Page, const TCmykExportSettings& Settings);

// Renders Page and writes it to FileName. Progress gets the rows written so far and the rows
// in all. Raises EDtpError with the reason (profiles that cannot be read or do not fit, a
// refused size, a file that cannot be written); an old file of that name is then kept.
void ExportPageCmyk(TdtpPage& Page, const TCmykExportSettings& Settings, const QString& FileName,
                    const std::function<void(int32_t Done, int32_t Total)>& Progress = {});

} // namespace plakora

// Whole images from RGB to CMYK through an RGB and a CMYK ICC profile: one Little CMS
// transform per converter (built once, with the library's precalculated table), shared by the
// worker pool's threads, so the rows of a strip are converted in parallel. The CMYK exports
// write what it gives. One colour at a time is RgbCmyk.h's.
#pragma once

#include "platform/gfx/Color32.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace plakora {

class ECmykError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The rendering intents of the profile choices, in the lists' order.
enum TCmykIntent : uint8_t
{
    ciPerceptual = 0,
    ciRelativeColorimetric = 1,
    ciSaturation = 2,
    ciAbsoluteColorimetric = 3
};

// The user's texts for an intent out of 0 .. 3 and for profiles that cannot serve (the CMYK
// proof says the same as the converter).
QString UnknownCmykIntentText(int32_t Intent);
QString NotAColourProfileText(const QString& Profile);
QString NotAnRgbProfileText(const QString& Profile);
QString ColourManagementFailedText();
QString ProfilesDoNotFitText(const QString& RgbProfile, const QString& CmykProfile);

class TCmykConverter
{
public:
    // Reads both profiles (regular files within the size cap) and builds the transform; raises
    // ECmykError saying which profile or what failed. Intent 0 .. 3.
    TCmykConverter(const QString& RgbProfile, const QString& CmykProfile, int32_t Intent,
                   bool BlackPointCompensation);
    ~TCmykConverter();
    TCmykConverter(const TCmykConverter&) = delete;
    TCmykConverter& operator=(const TCmykConverter&) = delete;

    // Count pixels of straight ARGB (alpha is ignored: the pages are opaque) into Count x 4
    // bytes C, M, Y, K (0 no ink .. 255 full ink). Safe from several threads at once.
    void Convert(const TColor32* In, uint8_t* Out, int32_t Count) const;
    // Rows rows of Width pixels (In rows InStride pixels apart, Out rows OutStride bytes apart),
    // shared over the worker pool's threads.
    void ConvertRows(const TColor32* In, size_t InStride, uint8_t* Out, size_t OutStride,
                     int32_t Width, int32_t Rows) const;
    // The CMYK profile as read, for embedding it in the file.
    const QByteArray& CmykProfileBytes() const { return FCmykBytes; }

private:
    void* FContext = nullptr;
    void* FTransform = nullptr;
    QByteArray FCmykBytes;
    QString FError;
};

} // namespace plakora

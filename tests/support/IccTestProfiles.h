// ICC profiles for tests: this system's sRGB profile and ghostscript's CMYK press
// (default_cmyk.icc, from libgs-common), found in the standard folders whatever the test set
// as the profile folders, and small profiles made on the spot with Little CMS (an sRGB copy with
// a description of our choosing, a garbage file).
#pragma once

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>

#include <lcms2.h>

namespace plakora::test {

// The first file of that name (letters compared without case) below the system's colour
// folders; empty when there is none.
inline QString SystemIccProfile(const QString& Name)
{
    for (const QString& root :
         {QStringLiteral("/usr/share/color/icc"), QStringLiteral("/usr/local/share/color/icc")}) {
        QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            if (it.fileName().compare(Name, Qt::CaseInsensitive) == 0) return f;
        }
    }
    return QString();
}

inline const QString& TestRgbProfile()
{
    static const QString p = [] {
        QString s = SystemIccProfile(QStringLiteral("sRGB.icc"));
        return s.isEmpty() ? SystemIccProfile(QStringLiteral("srgb.icc")) : s;
    }();
    return p;
}

inline const QString& TestCmykProfile()
{
    static const QString p = SystemIccProfile(QStringLiteral("default_cmyk.icc"));
    return p;
}

// Writes an sRGB profile whose English description is Description to Path.
inline bool WriteSrgbProfile(const QString& Path, const char* Description)
{
    cmsHPROFILE h = cmsCreate_sRGBProfile();
    if (!h) return false;
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(mlu, "en", "US", Description);
    cmsWriteTag(h, cmsSigProfileDescriptionTag, mlu);
    cmsMLUfree(mlu);
    const bool ok = cmsSaveProfileToFile(h, QFile::encodeName(Path).constData()) != 0;
    cmsCloseProfile(h);
    return ok;
}

inline bool WriteBytes(const QString& Path, const QByteArray& Bytes)
{
    QFile f(Path);
    return f.open(QIODevice::WriteOnly) && f.write(Bytes) == Bytes.size();
}

inline QByteArray ReadBytes(const QString& Path)
{
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace plakora::test

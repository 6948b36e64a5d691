// Checks of printed PDF files through poppler's command-line tools: pdfinfo's page count, page
// size and MediaBox, pdftoppm's rendering of a page, and a colour test for rendered pixels.
#pragma once

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QSizeF>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace plakora::test {

// Whether pdfinfo, pdftoppm and pdftocairo (all of poppler-utils) can run.
inline bool PopplerThere()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("pdftocairo")).isEmpty();
}

// pdfinfo's answer (with Arguments before the file name), or an empty text when it cannot run.
inline QString PdfInfo(const QString& File, const QStringList& Arguments = {})
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), QStringList(Arguments) << File);
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

inline int PdfPageCount(const QString& Info)
{
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(Info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The page size in points of pdfinfo's "Page size:" line.
inline QSizeF PdfPageSize(const QString& Info)
{
    const auto m =
        QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts")).match(Info);
    return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
}

// The MediaBox of page Page (1-based) in points, or a null rectangle.
inline QRectF PdfMediaBox(const QString& File, int Page)
{
    const QString info =
        PdfInfo(File, {QStringLiteral("-box"), QStringLiteral("-f"), QString::number(Page),
                       QStringLiteral("-l"), QString::number(Page)});
    const auto m = QRegularExpression(QStringLiteral("Page\\s+%1 MediaBox:\\s+([-\\d.]+)\\s+([-\\d."
                                                     "]+)\\s+([-\\d.]+)\\s+([-\\d.]+)")
                                          .arg(Page))
                       .match(info);
    if (!m.hasMatch()) return QRectF();
    const double x1 = m.captured(1).toDouble(), y1 = m.captured(2).toDouble();
    return QRectF(x1, y1, m.captured(3).toDouble() - x1, m.captured(4).toDouble() - y1);
}

// Page Page (1-based) of a PDF rendered by pdftoppm at Dpi, or a null image.
inline QImage PdfPageImage(const QString& File, int Page, int Dpi, const QTemporaryDir& Dir)
{
    const QString base = Dir.filePath(QStringLiteral("page"));
    QProcess p;
    p.start(QStringLiteral("pdftoppm"),
            {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(Dpi),
             QStringLiteral("-f"), QString::number(Page), QStringLiteral("-l"),
             QString::number(Page), QStringLiteral("-singlefile"), File, base});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return QImage();
    return QImage(base + QStringLiteral(".png"));
}

// The pixels X, Y, W x H (at Dpi) of page Page (1-based) in grey, or a null image: a small area
// at a print resolution without the whole page's cost. pdftocairo draws an image exactly where
// the PDF puts it (pdftoppm widens each image to whole pixels), so edges can be measured to a
// fraction of a pixel.
inline QImage PdfPageArea(const QString& File, int Page, int Dpi, int X, int Y, int W, int H,
                          const QTemporaryDir& Dir)
{
    const QString base = Dir.filePath(QStringLiteral("area"));
    QFile::remove(base + QStringLiteral(".png"));
    QProcess p;
    p.start(QStringLiteral("pdftocairo"),
            {QStringLiteral("-gray"), QStringLiteral("-png"), QStringLiteral("-r"),
             QString::number(Dpi), QStringLiteral("-f"), QString::number(Page),
             QStringLiteral("-l"), QString::number(Page), QStringLiteral("-x"), QString::number(X),
             QStringLiteral("-y"), QString::number(Y), QStringLiteral("-W"), QString::number(W),
             QStringLiteral("-H"), QString::number(H), QStringLiteral("-singlefile"), File, base});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return QImage();
    return QImage(base + QStringLiteral(".png")).convertToFormat(QImage::Format_Grayscale8);
}

// Whether a pixel is nearer the colour ($BBGGRR) than its opposite in every channel: an edge
// pixel counts for the side that covers more than half of it (a PDF renderer smooths scaled
// images over a few pixels).
inline bool Near(QRgb Pixel, uint32_t Color)
{
    const int r = int(Color & 0xFF), g = int((Color >> 8) & 0xFF), b = int((Color >> 16) & 0xFF);
    return std::abs(qRed(Pixel) - r) < 128 && std::abs(qGreen(Pixel) - g) < 128 &&
           std::abs(qBlue(Pixel) - b) < 128;
}

} // namespace plakora::test

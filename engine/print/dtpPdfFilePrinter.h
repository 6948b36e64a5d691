// The document's printer into a PDF file. The pages go through an atomic file (a temporary
// file of the user's alone beside the target, every write checked), and only Commit puts
// them in the target's place: a job that fails, runs out of disk or is aborted leaves the file
// that was there as it was, and a link another user planted is not followed. The painter
// starts at the paper's corner; what a print dialog or a spooler does is not here.
#pragma once

#include "engine/model/dtpDocument.h"

#include <QPageLayout>
#include <QPainter>
#include <QString>

#include <memory>

class QPdfWriter;

namespace plakora {

class TAtomicFile;

class TdtpPdfFilePrinter : public TdtpPrinter
{
public:
    // The paper of Layout (its margins are not used) at Dpi device pixels per inch.
    TdtpPdfFilePrinter(const QString& FileName, const QPageLayout& Layout, int32_t Dpi);
    ~TdtpPdfFilePrinter() override;
    TdtpPdfFilePrinter(const TdtpPdfFilePrinter&) = delete;
    TdtpPdfFilePrinter& operator=(const TdtpPdfFilePrinter&) = delete;

    // The document's title and the program that made it, as the PDF names them.
    void SetTitle(const QString& Value) { FTitle = Value; }
    void SetCreator(const QString& Value) { FCreator = Value; }

    QPainter* Painter() const override;
    bool Printing() const override;
    // Stops the job: nothing it printed is committed.
    void Abort() override;
    QString Technology() const override;

    // Opens the temporary file; raises with its reason (a folder that takes no file, a link
    // that is not followed) when it cannot.
    void BeginDoc() override;
    void NewPage() override;
    void EndDoc() override;
    int32_t PhysicalWidth() const override;
    int32_t PhysicalHeight() const override;
    int32_t PhysicalOffsetX() const override { return 0; }
    int32_t PhysicalOffsetY() const override { return 0; }
    double DotsPerMm() const override;

    // Puts the finished job in the file's place; raises with the reason (the system's for a
    // full disk) when it cannot, the old file then kept. An aborted or unfinished job raises.
    void Commit();

private:
    void Release();

    QString FFileName;
    QPageLayout FLayout;
    int32_t FDpi;
    QString FTitle;
    QString FCreator;
    std::unique_ptr<TAtomicFile> FFile;
    std::unique_ptr<QPdfWriter> FWriter;
    mutable QPainter FQtPainter;
    bool FEnded = false;
};

} // namespace plakora

// The document's printer over a Qt printer: a real printer through CUPS, or a PDF file.
#pragma once

#include "engine/model/dtpDocument.h"

#include <QPainter>

class QPrinter;

namespace plakora {

class TdtpQtPrinter : public TdtpPrinter
{
public:
    // The printer is not owned and must outlive this object.
    explicit TdtpQtPrinter(QPrinter& APrinter);
    ~TdtpQtPrinter() override;

    QPrinter& Printer() const { return FPrinter; }

    QPainter* Painter() const override;
    bool Printing() const override;
    bool Aborted() const override;
    void Abort() override;
    // "PDF" (Qt spools every job as PDF; CUPS filters it for the device) unless set otherwise.
    QString Technology() const override;

    void BeginDoc() override;
    void NewPage() override;
    void EndDoc() override;
    int32_t PhysicalWidth() const override;
    int32_t PhysicalHeight() const override;
    int32_t PhysicalOffsetX() const override;
    int32_t PhysicalOffsetY() const override;
    // The printer's resolution: its device pixels are 1 / resolution inch.
    double DotsPerMm() const override;

private:
    QPrinter& FPrinter;
    mutable QPainter FQtPainter;
};

} // namespace plakora

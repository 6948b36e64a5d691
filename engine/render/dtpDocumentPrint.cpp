// Document printing: one print job on the document's printer, one sheet per page, each page
// fitted to the whole sheet and turned a quarter when that makes it larger.
#include "engine/model/dtpDocument.h"

#include "engine/model/dtpError.h"
#include "engine/model/dtpPage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace plakora {

namespace {

// A page whose size differs from the paper's by no more than this is of the paper's size.
constexpr double kSamePaperMm = 1.0;

const std::array<const char*, 4> kPrintQualityCaptions = {
    "Low print quality (150 DPI)", "Medium print quality (300 DPI)", "High print quality (600 DPI)",
    "Device print quality (best possible DPI)"};

} // namespace

float TdtpDocument::PrinterDpm() const
{
    switch (FPrintQuality) {
    case pqLow:
        return 150 / 25.4f;
    case pqMedium:
        return 300 / 25.4f;
    case pqHigh:
        return 600 / 25.4f;
    default:
        return 0;
    }
}

QString TdtpDocument::PrintQualityCaption(TPrintQualityType Value)
{
    if (size_t(Value) >= kPrintQualityCaptions.size()) return QString();
    return QString::fromLatin1(kPrintQualityCaptions[Value]);
}

void TdtpDocument::SetPrintBandBudget(int64_t Value)
{
    FPrintBandBudget = Value <= 0 ? 0 : std::clamp<int64_t>(Value, 16384, int64_t(1) << 26);
}

void TdtpDocument::Print()
{
    Print(0, PageCount());
}

void TdtpDocument::Print(int32_t AStart, int32_t ACount)
{
    std::vector<int32_t> pages;
    for (int64_t i = 0; i < ACount; ++i)
        pages.push_back(int32_t(std::min<int64_t>(int64_t(AStart) + i, INT32_MAX)));
    PrintSelection(pages);
}

void TdtpDocument::Print(int32_t APage)
{
    Print(APage, 1);
}

void TdtpDocument::PrintSelection(const std::vector<int32_t>& Pages)
{
    CheckNotWorking();
    if (!FPrinter)
        throw EDtpError(
            NamedText(QStringLiteral("strPrintNoPrinter"), QStringLiteral("No printer"), {}));
    TdtpPrinter& printer = *FPrinter;
    // Indexes without a page are dropped first, so that no empty sheet is ejected for them.
    std::vector<TdtpPage*> list;
    for (int32_t index : Pages)
        if (TdtpPage* p = this->Pages(index)) list.push_back(p);
    const int32_t N = int32_t(list.size());

    DoProgress(ptPrint, 0, N, 0);
    printer.BeginDoc();
    for (int32_t i = 0; i < N && !printer.Aborted(); ++i) {
        DoProgress(ptPrint, i + 1, N, float(i) / N);
        // A progress handler may have removed the page meanwhile.
        TdtpPage* P = PageIndexOf(list[i]) >= 0 ? list[i] : nullptr;
        if (P) {
            const TRect R{-printer.PhysicalOffsetX(), -printer.PhysicalOffsetY(),
                          printer.PhysicalWidth() - printer.PhysicalOffsetX(),
                          printer.PhysicalHeight() - printer.PhysicalOffsetY()};
            const double W = R.Width(), H = R.Height();
            // A page of the paper's own size (a sheet of cards) prints at actual size from the
            // paper's top left corner: fitted, it would shrink by the paper's rounding to whole
            // points and pixels, some 500 ppm on A4, and its far cards would move by 0.1 mm.
            const double d = printer.DotsPerMm();
            if (d > 0 && std::isfinite(d) &&
                std::fabs(double(P->DocWidth()) * d - W) <= kSamePaperMm * d &&
                std::fabs(double(P->DocHeight()) * d - H) <= kSamePaperMm * d) {
                P->PrintActualSize(printer, {R.Left, R.Top}, d, PrinterDpm());
            } else {
                int32_t rotation = 0;
                if (P->DocWidth() > 0 && P->DocHeight() > 0) {
                    const double s1 = std::min(W / P->DocWidth(), H / P->DocHeight());
                    const double s2 = std::min(W / P->DocHeight(), H / P->DocWidth());
                    rotation = s2 > s1 ? 1 : 0;
                }
                P->Print(printer, R, PrinterDpm(), rotation, false, false);
            }
        }
        // After an abort the job is dead: no further sheet is started.
        if (i < N - 1 && !printer.Aborted()) {
            printer.NewPage();
            DoProgress(ptPrint, i + 1, N, float(i + 1) / N);
        }
    }
    if (!printer.Aborted()) printer.EndDoc();
    DoProgress(ptPrint, N, N, 100);
    // A page printed on its own later is not part of this job's progress.
    FProgressCount = FProgressTotal = 0;
}

} // namespace plakora

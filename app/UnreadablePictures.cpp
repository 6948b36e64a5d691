#include "UnreadablePictures.h"

#include "LangConstants.h"
#include "layers/LayerRules.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "engine/shapes/dtpBitmapShape.h"
#include "engine/shapes/dtpExposedMetafile.h"

#include <algorithm>

namespace plakora {

namespace {

// Why the shape's own picture cannot be shown; empty when it can or when it holds none.
QString ProblemOf(TdtpShape& Shape, bool& TooLarge)
{
    TooLarge = false;
    if (auto* m = dynamic_cast<TdtpExposedMetafile*>(&Shape))
        return m->Image()->IsEmpty() ? QString() : m->PictureProblem(&TooLarge);
    if (const auto* b = dynamic_cast<const TdtpBitmapShape*>(&Shape))
        return b->PictureProblem(&TooLarge);
    return QString();
}

} // namespace

std::vector<TUnreadablePicture>
FindUnreadablePictures(TdtpDocument& Doc,
                       const std::function<QString(const QString&)>& ActionCaption)
{
    // The current page goes last: the resources keep the pictures used last decoded the
    // longest, and those are the ones its first paint shows, so they are not decoded again.
    const int32_t count = Doc.PageCount();
    const int32_t current = Doc.CurrentPageIndex();
    std::vector<int32_t> order;
    for (int32_t p = 0; p < count; ++p)
        if (p != current) order.push_back(p);
    if (current >= 0 && current < count) order.push_back(current);
    std::vector<std::vector<TUnreadablePicture>> byPage(size_t(std::max(0, count)));
    for (const int32_t p : order) {
        TdtpPage* page = Doc.Pages(p);
        page->LoadPageAsNeeded();
        if (page->LoadFailed()) continue; // said as a page that could not be read
        for (int32_t i = 0; i < page->ShapeCount(); ++i) {
            TdtpShape* top = page->GetShape(i);
            if (!top) continue;
            const auto check = [&](TdtpShape& s) {
                bool tooLarge = false;
                const QString why = ProblemOf(s, tooLarge);
                if (!why.isEmpty())
                    byPage[size_t(p)].push_back(
                        {p, LayerCaption(*top, i, ActionCaption), why, tooLarge});
            };
            check(*top);
            top->ForEachDescendant(check);
        }
    }
    // Named in the order of the pages.
    std::vector<TUnreadablePicture> found;
    for (std::vector<TUnreadablePicture>& page : byPage)
        for (TUnreadablePicture& u : page)
            found.push_back(std::move(u));
    return found;
}

QString UnreadablePicturesMessage(const QString& FileName,
                                  const std::vector<TUnreadablePicture>& Pictures)
{
    if (Pictures.empty()) return QString();
    constexpr size_t Shown = 10;
    QString lines;
    for (size_t i = 0; i < Pictures.size() && i < Shown; ++i) {
        const TUnreadablePicture& u = Pictures[i];
        lines += QLatin1Char('\n') +
                 FormatLangText(LangConst(QStringLiteral("strPictureUnreadableLine")),
                                {QString::number(u.Page + 1), u.Shape, u.Reason});
    }
    if (Pictures.size() > Shown)
        lines += QLatin1Char('\n') +
                 FormatLangText(LangConst(QStringLiteral("strPictureUnreadableMore")),
                                {QString::number(Pictures.size() - Shown)});
    // Pictures that are only too large are not said to be damaged.
    const bool tooLarge = std::all_of(Pictures.begin(), Pictures.end(),
                                      [](const TUnreadablePicture& u) { return u.TooLarge; });
    return FormatLangText(LangConst(tooLarge ? QStringLiteral("strPicturesTooLarge")
                                             : QStringLiteral("strPicturesUnreadable")),
                          {FileName, QString::number(Pictures.size())}) +
           lines;
}

} // namespace plakora

#include "UnreadablePictures.h"

#include "LangConstants.h"
#include "layers/LayerRules.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "engine/shapes/dtpBitmapShape.h"
#include "engine/shapes/dtpExposedMetafile.h"

namespace plakora {

namespace {

// Why the shape's own picture cannot be shown; empty when it can or when it holds none.
QString ProblemOf(TdtpShape& Shape)
{
    if (auto* m = dynamic_cast<TdtpExposedMetafile*>(&Shape))
        return m->Image()->IsEmpty() ? QString() : m->PictureProblem();
    if (const auto* b = dynamic_cast<const TdtpBitmapShape*>(&Shape)) return b->PictureProblem();
    return QString();
}

} // namespace

std::vector<TUnreadablePicture>
FindUnreadablePictures(TdtpDocument& Doc,
                       const std::function<QString(const QString&)>& ActionCaption)
{
    std::vector<TUnreadablePicture> found;
    for (int32_t p = 0; p < Doc.PageCount(); ++p) {
        TdtpPage* page = Doc.Pages(p);
        page->LoadPageAsNeeded();
        if (page->LoadFailed()) continue; // said as a page that could not be read
        for (int32_t i = 0; i < page->ShapeCount(); ++i) {
            TdtpShape* top = page->GetShape(i);
            if (!top) continue;
            const auto check = [&](TdtpShape& s) {
                const QString why = ProblemOf(s);
                if (!why.isEmpty()) found.push_back({p, LayerCaption(*top, i, ActionCaption), why});
            };
            check(*top);
            top->ForEachDescendant(check);
        }
    }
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
    return FormatLangText(LangConst(QStringLiteral("strPicturesUnreadable")),
                          {FileName, QString::number(Pictures.size())}) +
           lines;
}

} // namespace plakora

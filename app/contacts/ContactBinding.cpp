// Filling the bound shapes of a page.
#include "ContactBinding.h"

#include "panels/frContactFields.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "engine/shapes/dtpBitmapShape.h"
#include "engine/text/dtpPolygonText.h"

#include <QFileInfo>

namespace plakora {

bool LogoFileUsable(const QString& Path)
{
    if (Path.trimmed().isEmpty()) return false;
    const QFileInfo info(Path);
    return info.exists() && info.isFile() && info.size() <= MaxLogoFileBytes;
}

TContactFillResult FillBoundShapes(TdtpDocument& Doc, TdtpPage& Page,
                                   const TContactEditValue& Value, float LogoDpi)
{
    TContactFillResult result;
    const TdtpUndoOff undoOff(&Doc);
    for (const auto& s : Page.ShapeList()) {
        if (!s || s->Tag() != BoundShapeTag) continue;
        const std::optional<QString> text = Value(s->Name());
        if (!text) continue; // a name no data edit has is skipped
        if (auto* t = dynamic_cast<TdtpPolygonText*>(s.get())) {
            if (t->Text() != *text) t->SetText(*text);
            ++result.Texts;
        } else if (auto* b = dynamic_cast<TdtpBitmapShape*>(s.get())) {
            // The logo's path is the record's "logo" field, whichever edit the shape names.
            const std::optional<QString> logo = Value(QStringLiteral("sDBEdit15"));
            if (!logo || !LogoFileUsable(*logo)) continue;
            const float left = b->DocLeft(), top = b->DocTop();
            const float width = b->DocWidth(), height = b->DocHeight();
            b->Image()->LoadFromFile(*logo, Doc.PageWidth(), Doc.PageHeight(), LogoDpi);
            b->SetDocTop(top);
            b->SetDocLeft(left);
            b->SetDocWidth(width);
            b->SetDocHeight(height);
            ++result.Logos;
        } else {
            continue;
        }
        if (!result.FilledEdits.contains(s->Name())) result.FilledEdits << s->Name();
    }
    return result;
}

} // namespace plakora

// Captions, eliding and the rows of a page.
#include "LayerRules.h"

#include "engine/model/dtpPage.h"
#include "engine/shapes/dtpBitmapShape.h"
#include "engine/shapes/dtpCropBitmap.h"
#include "engine/shapes/dtpExposedMetafile.h"
#include "engine/shapes/dtpLineShape.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "engine/text/dtpTextBaseShape.h"

#include <typeinfo>

namespace plakora {

// Builds the rows that list a page's shapes: LayerRows walks the shapes in list order, takes each
// caption from LayerCaption and copies the shape's state into a row. Eliding is a separate step,
// so the rows carry full captions. Wording and text widths come from the caller's callbacks.
// Building rows can also change the page, since a shape without extent may be resized and hidden.
QString ElideLayerCaption(const QString& Caption, int Width,
                          const std::function<int(const QString&)>& TextWidth)
{
    if (TextWidth(Caption) <= Width) return Caption;
    const QString dots = QStringLiteral("...");
    // The longest prefix is tried first. With 10 units per character and a Width of 60,
    // "Rectangle" gives "Re...": three letters plus dots measure exactly 60, which is not below
    // Width.
    for (qsizetype n = Caption.size(); n > 0; --n) {
        const QString s = Caption.left(n) + dots;
        if (TextWidth(s) < Width) return s;
    }
    // Even when nothing fits, the first character and the dots are returned.
    return Caption.left(1) + dots;
}

QString LayerCaption(const TdtpShape& Shape, int32_t Index,
                     const std::function<QString(const QString&)>& ActionCaption)
{
    // Tested before the name, so a text shape called "tlo" still shows its text.
    if (const auto* t = dynamic_cast<const TdtpTextBaseShape*>(&Shape)) return t->Text();
    if (Shape.Name() == QLatin1String("tlo"))
        return ActionCaption(QStringLiteral("acshapeaddbackground"));
    const std::type_info& type = typeid(Shape);
    struct TByClass
    {
        const std::type_info& Type;
        const char* Action;
    };
    static const TByClass classes[] = {
        {typeid(TdtpEllipseShape), "acShapeAddEllipse"},
        {typeid(TdtpRectangleShape), "acShapeAddRectangle"},
        {typeid(TdtpRoundRectShape), "acShapeAddRoundRect"},
        {typeid(TdtpTriangleShape), "acShapeAddTriangle"},
        {typeid(TdtpLineShape), "acShapeAddLine"},
        {typeid(TdtpStarShape), "acShapeAddStar"},
        {typeid(TdtpBitmapShape), "acShapeAddBitmap"},
        {typeid(TdtpCropBitmap), "acShapeAddBitmap"},
        {typeid(TdtpExposedMetafile), "acShapeAddMeta"},
    };
    // The match is on the exact class; a class derived from a listed one falls through to "Shapes
    // " and its index.
    for (const TByClass& c : classes)
        if (type == c.Type)
            return ActionCaption(QLatin1String(c.Action)) + QLatin1Char(' ') +
                   QString::number(Index);
    return QStringLiteral("Shapes ") + QString::number(Index);
}

std::vector<TLayerRow> LayerRows(TdtpPage& Page,
                                 const std::function<QString(const QString&)>& ActionCaption)
{
    std::vector<TLayerRow> rows;
    int32_t i = 0;
    for (const auto& owned : Page.ShapeList()) {
        TdtpShape& s = *owned;
        TLayerRow r;
        r.Caption = LayerCaption(s, i, ActionCaption);
        if (dynamic_cast<const TdtpTextBaseShape*>(&s)) {
            r.Icon = liText;
        } else if (s.DocWidth() == 0 || s.DocHeight() == 0) {
            if (const auto* line = dynamic_cast<const TdtpLineShape*>(&s)) {
                r.Icon = liLineColour;
                r.LineColour = line->FillColor();
            } else {
                r.Icon = liPlaceholder;
                // Done before the row reads Visible(), so the row already reports the shape as
                // hidden.
                s.SetDocHeight(1);
                s.SetDocWidth(1);
                s.SetVisible(false);
            }
        }
        r.Selected = s.Selected();
        r.Visibility = s.Visible();
        r.Locked = !s.AllowSelect();
        r.Outlined = !s.AllowMove();
        r.SessionRef = s.SessionRef();
        rows.push_back(r);
        ++i;
    }
    return rows;
}

} // namespace plakora

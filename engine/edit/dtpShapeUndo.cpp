// Undo replay of the shape base: commands find their shape by SessionRef.
#include "engine/model/dtpShape.h"

#include "engine/edit/dtpUndoImage.h"
#include "engine/edit/dtpUndoText.h"
#include "engine/model/dtpCommand.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpError.h"

#include <algorithm>

namespace plakora {

bool TdtpShape::PerformCommand(const TdtpCommand& ACommand)
{
    if (ACommand.Ref() == FSessionRef) {
        switch (ACommand.Command()) {
        case cmdSetProp:
            SetPropertyByName(ACommand.Prop(), ACommand.Value());
            break;
        case cmdShapeDelete:
            ShapeDelete(TextToIntStrict(ACommand.Value()));
            break;
        case cmdShapeInsert: {
            TUndoImage u = ReadUndoImage(ACommand.Stream(), ACommand.Pictures());
            std::unique_ptr<TdtpShape> shape = FindShapeClass(ACommand.Value())->Create();
            TdtpShape* s = shape.get();
            ShapeInsert(u.Index, std::move(shape));
            // Reading the image back is a load: it must not record steps of its own.
            if (FDocument) FDocument->BeginLoading();
            try {
                s->SetFromBinaryImage(u.Image);
            } catch (...) {
                if (FDocument) FDocument->EndLoading();
                throw;
            }
            if (FDocument) FDocument->EndLoading();
            // Later commands name the shape and the shapes inside it by the numbers they had.
            RestoreSessionRefs(*s, u);
            break;
        }
        case cmdShapeOrder:
            RestoreChildOrder(ACommand.Value());
            break;
        default:
            break;
        }
        return true;
    }
    for (const auto& c : FShapes)
        if (c->PerformCommand(ACommand)) return true;
    return false;
}

void TdtpShape::RestoreChildOrder(const QString& Refs)
{
    // The listed children take, in the listed order, the places the listed children hold now;
    // children the list does not name stay where they are.
    std::vector<TdtpShape*> listed;
    for (const QString& t : Refs.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int32_t ref = t.toInt(&ok);
        if (!ok) continue;
        for (const auto& c : FShapes)
            if (c->SessionRef() == ref &&
                std::find(listed.begin(), listed.end(), c.get()) == listed.end()) {
                listed.push_back(c.get());
                break;
            }
    }
    std::vector<TdtpShape*> order;
    order.reserve(FShapes.size());
    size_t next = 0;
    for (const auto& c : FShapes) {
        const bool isListed = std::find(listed.begin(), listed.end(), c.get()) != listed.end();
        order.push_back(isListed ? listed[next++] : c.get());
    }
    ShapeReorder(order);
}

void TdtpShape::SetPropertyByName(const QString& AName, const QString& AValue)
{
    auto is = [&](const char* n) {
        return AName.compare(QLatin1String(n), Qt::CaseInsensitive) == 0;
    };
    if (is("DocLeft"))
        SetDocLeft(float(TextToFloatStrict(AValue)));
    else if (is("DocTop"))
        SetDocTop(float(TextToFloatStrict(AValue)));
    else if (is("DocWidth"))
        SetDocWidth(float(TextToFloatStrict(AValue)));
    else if (is("DocHeight"))
        SetDocHeight(float(TextToFloatStrict(AValue)));
    else if (is("DocAngle"))
        SetDocAngle(float(TextToFloatStrict(AValue)));
    else if (is("MasterAlpha"))
        SetMasterAlpha(uint32_t(std::clamp(TextToIntStrict(AValue), 0, 255)));
}

} // namespace plakora

// Helpers of the shape tests: engine start-up, a shape's XML as bytes and back, and a mouse
// move with the left button held on a widget.
#pragma once

#include "XmlDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/model/dtpShape.h"
#include "engine/shapes/dtpShapeKinds.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <memory>

namespace plakora::test {

inline void InitShapes()
{
    InitializeEngine();
    RegisterShapeKindClasses();
}

inline QByteArray ShapeXml(const TdtpShape& s)
{
    auto doc = CreateXmlDocument("Shape");
    s.SaveToXml(doc->Root());
    return doc->SaveToBytes();
}

// A new shape of the class the element names, read from it.
inline std::unique_ptr<TdtpShape> ShapeFromXml(const QByteArray& xml)
{
    auto doc = CreateXmlDocument("Shape");
    doc->LoadFromBytes(xml);
    return TdtpShape::CreateFromXml(FindShapeClass(doc->Root()->ReadString("ClassName")),
                                    doc->Root());
}

inline void MoveWithLeftButton(QWidget* w, QPoint p)
{
    QMouseEvent e(QEvent::MouseMove, QPointF(p), w->mapToGlobal(QPointF(p)), Qt::NoButton,
                  Qt::LeftButton, {});
    QApplication::sendEvent(w, &e);
}

} // namespace plakora::test

// Shape XML helpers shared by the shape tests: a shape's element as bytes, and a shape of the
// registered class its element names, read from bytes.
#pragma once

#include "XmlDocument.h"
#include "engine/model/dtpShape.h"

#include <QByteArray>

#include <memory>

namespace plakora::testutil {

inline QByteArray ShapeXml(const TdtpShape& S)
{
    auto doc = CreateXmlDocument("Shape");
    S.SaveToXml(doc->Root());
    return doc->SaveToBytes();
}

inline std::unique_ptr<TdtpShape> ShapeFromXml(const QByteArray& Xml)
{
    auto doc = CreateXmlDocument("Shape");
    doc->LoadFromBytes(Xml);
    return TdtpShape::CreateFromXml(FindShapeClass(doc->Root()->ReadString("ClassName")),
                                    doc->Root());
}

} // namespace plakora::testutil

// Helpers of the archive tests: a named shape, a document saved to bytes and loaded from them.
#pragma once

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpShape.h"

#include <QBuffer>
#include <QByteArray>

#include <memory>

namespace plakora::testutil {

// A 10 x 10 mm shape named Name at (Left, 5).
inline std::unique_ptr<TdtpShape> Named(const QString& name, float left)
{
    auto s = std::make_unique<TdtpShape>();
    s->SetName(name);
    s->SetDocBounds(left, 5, 10, 10);
    return s;
}

inline QByteArray Save(TdtpDocument& d)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    d.SaveToStream(buf);
    return bytes;
}

// Raises what the load raises.
inline void Load(TdtpDocument& d, const QByteArray& bytes)
{
    QByteArray copy = bytes;
    QBuffer buf(&copy);
    buf.open(QIODevice::ReadOnly);
    d.LoadFromStream(buf);
}

} // namespace plakora::testutil

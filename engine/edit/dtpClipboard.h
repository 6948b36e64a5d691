// The clipboard XML of a selection on its way through the system clipboard or a drag: it
// travels under our own mime type and as plain text, so other programs see the text and our
// own windows find it even when a program replaced the text.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>

class QMimeData;

namespace plakora {

// The mime type that carries clipboard XML beside the plain text.
inline constexpr char ClipboardMimeType[] = "application/x-plakora-selection";
// Most shapes one clipboard XML may bring.
inline constexpr int32_t MaxClipboardShapes = 10000;

// Clipboard XML longer than this many bytes (UTF-8) is not read. Hosts and tests may lower it;
// values below 1 restore the default of 128 MiB.
int64_t MaxClipboardBytes();
void SetMaxClipboardBytes(int64_t Value);

// Whether a text can be clipboard XML: it begins with an XML declaration.
bool LooksLikeClipboardXml(const QString& Text);

// A new mime object holding Xml under ClipboardMimeType and as plain text.
std::unique_ptr<QMimeData> CreateClipboardMimeData(const QString& Xml);
// The clipboard XML a mime object carries (our type first, then the plain text); empty when it
// carries none or more than MaxClipboardBytes.
QString ClipboardXmlFromMimeData(const QMimeData* Data);

// The system clipboard; without a GUI application these read nothing and write nothing.
QString ReadSystemClipboardXml();
void WriteSystemClipboardXml(const QString& Xml);
bool SystemClipboardHasXml();

} // namespace plakora

// The card a start without a document shows: one shape of each polygon kind on the front,
// so that a new user sees shapes to select, move and edit. Added without undo.
#pragma once

namespace plakora {

class TdtpDocument;

void AddSampleShapes(TdtpDocument& Doc);

} // namespace plakora

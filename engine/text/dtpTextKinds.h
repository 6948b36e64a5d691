// Start-up registration of the text shape classes. The program and the tests call it once
// after InitializeEngine(); it also sets up the font layer.
#pragma once

namespace plakora {

// Registers TdtpTextShape and TdtpMemoShape.
void RegisterTextShapeClasses();

} // namespace plakora

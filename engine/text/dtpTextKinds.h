// Start-up registration of the text shape classes. The program and the tests call it once
// after InitializeEngine(); it also sets up the font layer and gives documents their font
// manager.
#pragma once

namespace plakora {

// Registers the bitmap texts (TdtpTextShape, TdtpMemoShape) and the outline texts
// (TdtpPolygonText, TdtpCurvedText, TdtpWavyText, TdtpPolygonMemo, TdtpProjectiveText).
void RegisterTextShapeClasses();

} // namespace plakora

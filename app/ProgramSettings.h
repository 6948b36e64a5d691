// The program's settings in "Plakora.ini": the render and selection settings of the main
// window, the settings kept among its globals, and the table that binds each to its section
// and key in registration order. Values read from the file are brought into their ranges (an
// enumeration outside its values, a render resolution outside 70..300, a grid that is not
// positive), so that nothing downstream sees a value it cannot handle. How the settings meet
// the window's controls is the window's.
#pragma once

#include <cstdint>

namespace plakora {

class TdtpDocument;
class TOptionsManager;
struct TMainGlobals;

// The main window's render and selection settings, with their defaults.
struct TRenderSettings
{
    int32_t FPrintQuality = 2;   // 0 low .. 3 the printer's own
    float FRenderDpi = 300;      // 70..300
    int32_t FResampleMethod = 2; // 0 fast .. 3 superhigh
    bool FAutoPageUpdate = false;
    int32_t FMultiSelectMethod = 1; // 0 with Ctrl, 1 simple
    int32_t FHotzoneScrolling = 0;  // 0 never, 1 always, 2 while the mouse is down
    bool FRenderAtScreenRes = false;
    int32_t FPerformance = 0; // 0 memory over speed, 1 speed over memory
};

// Registers the settings table with Manager, in the file's order.
void RegisterProgramSettings(TOptionsManager& Manager, TRenderSettings& Render,
                             TMainGlobals& Globals);
// Brings every loaded value into its range.
void ClampProgramSettings(TRenderSettings& Render, TMainGlobals& Globals);
// Images are decoded at the render resolution divided by this: 4 - the resample method's
// item, 1 to 4.
int32_t ImageLoadDivisorFor(int32_t ResampleMethod);
// Applies the render, selection and grid settings to Doc.
void ApplyProgramSettings(TdtpDocument& Doc, const TRenderSettings& Render,
                          const TMainGlobals& Globals);

} // namespace plakora

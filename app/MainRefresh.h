// What the main window shows of the document's state, computed without the window: the
// enabled and checked state of its actions for the current page and selection, and the
// status text of a progress event. The window applies them (frmMainRefresh.cpp).
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace plakora {

class TdtpDocument;
enum TdtpProgressType : uint8_t;

struct TActionStateRow
{
    const char* Action;
    // Checked state when true, else enabled state.
    bool Check;
    bool Value;
};

// What the action states depend on besides the document.
struct TActionStateContext
{
    bool ClipboardHasData = false;
    bool EditPaneVisible = true;
    bool SnapGrid = false;
};

// The rows of the action-state table for Doc's current page and selection, in the table's
// order. An action without a row (the margins without a current page) keeps its state.
void ComputeActionStates(const TdtpDocument& Doc, const TActionStateContext& Context,
                         std::vector<TActionStateRow>& Rows);

// The window caption for the current file (its name without the folder): "Plakora [ card.pkd ]";
// a card without a file name is "New card — Plakora". The window system adds the program's
// name to a caption that does not end with it.
QString MainCaption(const QString& FileName);

// "Loading page 1 of 2 (50%)...", "Saving complete", ...; empty for the kinds that show no
// text. A percentage that is no number counts as 0.
QString ProgressStatusText(TdtpProgressType AType, int32_t ACount, int32_t ATotal, float APercent);

} // namespace plakora

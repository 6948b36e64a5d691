// One layout of the sheet-format table "data2" as plain values, read from and written to the
// current record of a cursor, and the check that makes a row usable: card size above 0,
// pitch above 0, 1 to 100 cards a side, margins within a known sheet. Rows that fail are
// skipped by their readers with the message this check gives; nothing divides by a zero
// pitch or loops over a huge count. Not the layout itself (cards on the sheet).
#pragma once

#include "SheetLayout.h"

#include <QString>

#include <cstdint>

namespace plakora {

struct TPreviewLayoutRecord;

class TDbTable;

struct TSheetFormatRow
{
    QString VENDOR;
    QString LOCNAME;
    QString NAME;
    double DOCW = 0; // card, mm
    double DOCH = 0;
    int64_t MLEFT = 0; // 1/36000 mm
    int64_t MTOP = 0;
    int64_t BLEFT = 0;
    int64_t BTOP = 0;
    int64_t GX = 0;
    int64_t GY = 0;
    int32_t NUMACROSS = 0; // 0 or less: as many as fit
    int32_t NUMDOWN = 0;
    bool LANDSCAPE = false;
    QString UNITS = QStringLiteral("mm");
    QString PAPER = QStringLiteral("A4");
    bool CUT = true;
    double HEIGHT3 = 0; // sheet of a "Single" layout, mm, already turned
    double WIDTH4 = 0;
    QString LAYOUTGROU = QStringLiteral("Business Cards");
    int32_t CUTTYPE1 = 0;
};

// Reads the cursor's current record. False, with the reason in Error, when a field is
// missing or holds a value of the wrong kind (text in a number, a number out of range).
bool ReadSheetFormatRow(const TDbTable& Table, TSheetFormatRow& Row, QString& Error);
// Sets every field of the record being inserted or edited.
void WriteSheetFormatRow(TDbTable& Table, const TSheetFormatRow& Row);

// The portrait size of a paper name of the sheet layout's paper table; false for any other.
bool PaperSheetSize(const QString& Paper, double& WidthMm, double& HeightMm);
// The sheet as laid out, as the sheet layout takes it: a named paper (turned when
// LANDSCAPE), any other name the "Single" size WIDTH4 x HEIGHT3. False when there is none.
bool RowSheetSize(const TSheetFormatRow& Row, double& WidthMm, double& HeightMm);

// The row as the print preview takes a layout.
TPreviewLayoutRecord PreviewLayoutRecordOf(const TSheetFormatRow& Row);

// The sheet layout's input for the row and a card page (the card plus a bleed per side).
TSheetLayoutInput SheetLayoutInput(const TSheetFormatRow& Row, double PageWidthMm,
                                   double PageHeightMm, double BleedMm);

// The lowest margin a layout may have: its first cards may start up to 20 mm before the
// sheet's edge (a sheet fed with an offset, a card larger than its place).
inline constexpr double MinSheetMarginMm = -20;

// Empty when the row is usable, else what is wrong with it: the card, a sheet, margins from
// MinSheetMarginMm to the sheet's far edge, and the sheet layout of the bare card (pitch above
// 0, 1 to 100 cards a side).
QString CheckSheetFormatRow(const TSheetFormatRow& Row);

} // namespace plakora

// The sheet formats the program ships: the built-in "Standard 90x50" and the published card
// sheets of content/data/card-sheets.csv (sizes in millimetres), converted to data2 rows in
// database units and written into a new sheet-format database. A product whose cards lie in
// more than one grid cannot be one data2 row and is left out (counted); so is a row that
// fails the row check.
#pragma once

#include "SheetFormatRow.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace plakora {

class TDbConnection;

// The seed's file name in the content folder "data".
inline constexpr const char* CardSheetsFileName = "card-sheets.csv";

struct TFormatSeed
{
    std::vector<TSheetFormatRow> Rows;
    int32_t LeftOutGridRows = 0; // CSV rows of products with several grids
    int32_t LeftOutProducts = 0; // those products
    int32_t LeftOutInvalid = 0;  // rows that failed to read or to pass the row check
    QStringList Problems;        // one line per row left out for a fault
};

// Maker "Standard", format "Standard 90x50": ten 90 x 50 mm cards on A4.
TSheetFormatRow StandardFormatRow();

// Converts the CSV text (header line, then one line per grid). Never raises; lines that
// cannot be read are counted in LeftOutInvalid.
TFormatSeed CardSheetsFromCsv(const QByteArray& Csv);
// Reads the file (at most 4 MB); an unreadable file gives an empty seed and Error.
TFormatSeed ReadCardSheets(const QString& FileName, QString& Error);

// Appends the rows to "data2" (one whose names a row holds already is left out), each new
// maker to "datavend" and each new (maker, format) to "dataname", in the rows' order, in one
// transaction.
void WriteFormatRows(TDbConnection& C, const std::vector<TSheetFormatRow>& Rows);

} // namespace plakora

// The texts, in the user's language, of writes that failed and of saves that a reader's limit
// refused: every atomic file of the program says why it failed with these (they are installed
// into the file layer), and a card save that would exceed a limit of the card reader names the
// limit and how to get under it.
#pragma once

#include "platform/core/AtomicFile.h"

#include <QString>

#include <cstdint>

namespace plakora {

class EDocumentLimit;

QString TranslatedWriteFailure(TWriteFailure Failure, const QString& Target, const QString& Reason);
// Makes every atomic file say its failures with TranslatedWriteFailure.
void InstallWriteFailureTexts();

// The refusal of a save that would exceed a limit of the card reader.
QString DocumentLimitText(const EDocumentLimit& E);
// Bytes as megabytes with at most four significant digits ("525.3", "512").
QString MegabytesText(int64_t Bytes);

} // namespace plakora

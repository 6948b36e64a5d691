/*
 * Turns write failures and exceeded document limits into texts from the language constants.
 * InstallWriteFailureTexts hands TranslatedWriteFailure to the file layer, while DocumentLimitText
 * is called with the limit error itself. Both pick a constant by the kind of failure and pass its
 * arguments in a fixed order that the translated texts have to match.
 */
#include "FileWriteTexts.h"

#include "LangConstants.h"

#include "engine/storage/dtpDocumentLimits.h"

namespace plakora {

namespace {

QString Constant(const char* Name, const QStringList& Args)
{
    return FormatLangText(LangConst(QString::fromLatin1(Name)), Args);
}

} // namespace

// Reason goes into the create, write and replace texts; the other texts name just the target. No
// failure, or a value outside the list, gives an empty string.
QString TranslatedWriteFailure(TWriteFailure Failure, const QString& Target, const QString& Reason)
{
    switch (Failure) {
    case wfNone:
        return QString();
    case wfCreate:
        return Constant("strWriteCreate", {Target, Reason});
    case wfWrite:
    case wfNotOpen:
        return Constant("strWriteFailed", {Target, Reason});
    case wfReplace:
        return Constant("strWriteReplace", {Target, Reason});
    case wfUnsafeLink:
        return Constant("strWriteUnsafeLink", {Target});
    case wfNotAFile:
        return Constant("strWriteNotAFile", {Target});
    case wfCancelled:
        return Constant("strWriteCancelled", {Target});
    case wfChanged:
        return Constant("strWriteChanged", {Target});
    }
    return QString();
}

void InstallWriteFailureTexts()
{
    SetWriteFailureText(TranslatedWriteFailure);
}

QString MegabytesText(int64_t Bytes)
{
    // A megabyte is 1024 times 1024 bytes here: 1572864 bytes give "1.5", with no trailing zeros.
    return QString::number(double(Bytes) / 1048576.0, 'g', 4);
}

QString DocumentLimitText(const EDocumentLimit& E)
{
    const QString page = QString::number(E.Page());
    switch (E.Limit()) {
    case dlArchiveBytes:
    case dlFileBytes:
        return Constant("strCardTooLarge", {MegabytesText(E.Found()), MegabytesText(E.Allowed())});
    case dlPageBytes:
        // Page 0 means that the size belongs to no single page, so the text for the whole card is
        // used.
        if (E.Page() == 0)
            return Constant("strCardTooLarge",
                            {MegabytesText(E.Found()), MegabytesText(E.Allowed())});
        return Constant("strPageTooLarge",
                        {page, MegabytesText(E.Found()), MegabytesText(E.Allowed())});
    case dlPageDepth:
        // The fourth argument is the excess: a depth of 70 with 64 allowed passes 6, the number of
        // levels to remove.
        return Constant("strPageTooDeep",
                        {page, QString::number(E.Found()), QString::number(E.Allowed()),
                         QString::number(E.Found() - E.Allowed())});
    case dlPageNodes:
        return Constant("strPageTooManyItems",
                        {page, QString::number(E.Found()), QString::number(E.Allowed())});
    }
    // A limit without a case above falls back to the error's own message.
    return E.Message();
}

} // namespace plakora

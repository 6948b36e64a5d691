/*
 * Keeps the one set of document limits in force and words the error for each limit a save can
 * exceed. Current owns the shared value; DocumentLimits hands out a reference to it, so a
 * reference taken earlier also shows what SetDocumentLimits puts there later.
 */
#include "engine/storage/dtpDocumentLimits.h"

namespace plakora {

namespace {

TDocumentLimits& Current()
{
    static TDocumentLimits limits;
    return limits;
}

QString EnglishText(TDocumentLimit Limit, int32_t Page, int64_t Found, int64_t Allowed)
{
    switch (Limit) {
    case dlArchiveBytes:
        return QStringLiteral("The card's data would take %1 bytes; a card holds at most %2")
            .arg(Found)
            .arg(Allowed);
    case dlFileBytes:
        return QStringLiteral("The card file would take %1 bytes; a card file holds at most %2")
            .arg(Found)
            .arg(Allowed);
    case dlPageBytes:
        return QStringLiteral("Page %1 would take %2 bytes; a page holds at most %3")
            .arg(Page)
            .arg(Found)
            .arg(Allowed);
    case dlPageDepth:
        return QStringLiteral("The shapes of page %1 are nested %2 levels deep; a page holds at "
                              "most %3")
            .arg(Page)
            .arg(Found)
            .arg(Allowed);
    case dlPageNodes:
        return QStringLiteral("Page %1 holds %2 items; a page of its size holds at most %3")
            .arg(Page)
            .arg(Found)
            .arg(Allowed);
    }
    // Reached only when Limit is none of the enumerators; the error then carries an empty text.
    return QString();
}

} // namespace

const TDocumentLimits& DocumentLimits()
{
    return Current();
}

TDocumentLimits SetDocumentLimits(const TDocumentLimits& Limits)
{
    // Taken as a copy before the assignment, since Current answers a reference that would show the
    // new values; passing the copy back restores the old limits.
    const TDocumentLimits old = Current();
    Current() = Limits;
    return old;
}

EDocumentLimit::EDocumentLimit(TDocumentLimit Limit, int32_t Page, int64_t Found, int64_t Allowed)
    : EDtpError(EnglishText(Limit, Page, Found, Allowed)), FLimit(Limit), FPage(Page),
      FFound(Found), FAllowed(Allowed)
{
}

} // namespace plakora

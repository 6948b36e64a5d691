// What a saved document may hold and still read back: the limits the readers of a document
// file apply, in one place, so that a save checks against the very numbers a load uses and
// refuses (keeping the old file) what a load would refuse. Tests may lower them.
#pragma once

#include "engine/model/dtpError.h"

#include <cstdint>

namespace plakora {

struct TDocumentLimits
{
    // The inflated document archive of a card file.
    int64_t ArchiveBytes = int64_t(512) << 20;
    // A card file on the disk.
    int64_t FileBytes = int64_t(1) << 30;
    // One page's XML. A drawing (metafile) of the largest size the program takes is written
    // into its page as base64 text: a third larger than its bytes, so this is more than that.
    int64_t PageXmlBytes = int64_t(512) << 20;
    // Nesting of a page's XML elements; a group inside a group adds one level.
    int32_t PageXmlDepth = 256;
};

// The limits in force.
const TDocumentLimits& DocumentLimits();
// Puts other limits in force (tests); answers the previous ones.
TDocumentLimits SetDocumentLimits(const TDocumentLimits& Limits);

// Which limit a save would exceed.
enum TDocumentLimit : uint8_t
{
    dlArchiveBytes = 0, // the whole card's data
    dlFileBytes = 1,    // the card file
    dlPageBytes = 2,    // one page's content
    dlPageDepth = 3,    // nesting of one page's shapes
    dlPageNodes = 4     // items (elements, values) of one page
};

// A save refused because what it would write exceeds a limit of the reader. Page is the
// page's number (1 for the first), 0 for the whole card; Found and Limit are in bytes,
// levels or items as the limit counts.
class EDocumentLimit : public EDtpError
{
public:
    EDocumentLimit(TDocumentLimit Limit, int32_t Page, int64_t Found, int64_t Allowed);
    TDocumentLimit Limit() const { return FLimit; }
    int32_t Page() const { return FPage; }
    int64_t Found() const { return FFound; }
    int64_t Allowed() const { return FAllowed; }

private:
    TDocumentLimit FLimit;
    int32_t FPage;
    int64_t FFound, FAllowed;
};

} // namespace plakora

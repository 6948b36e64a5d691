// What the document needs of its font manager: clearing it with the document, the "Fonts.dat"
// stream of the archive, and a bracket around reading a stored page (so that the texts read
// from it take up the references the stream counted for them). The manager itself comes with
// the text shapes (engine/text), which install its factory at start-up.
#pragma once

#include <memory>

class QIODevice;

namespace plakora {

class TdtpDocumentFonts
{
public:
    virtual ~TdtpDocumentFonts() = default;
    virtual void ClearFontList() = 0;
    virtual void SaveToStream(QIODevice& S) = 0;
    // Raises EDtpError for a stream it cannot read; what it read before the damage is kept.
    virtual void LoadFromStream(QIODevice& S) = 0;
    virtual void BeginPageLoad() = 0;
    virtual void EndPageLoad() = 0;
    // An empty manager that makes its faces as this one does, for a document read aside.
    virtual std::unique_ptr<TdtpDocumentFonts> CreateEmpty() const = 0;
};

using TdtpFontManagerFactory = std::unique_ptr<TdtpDocumentFonts> (*)();
void SetFontManagerFactory(TdtpFontManagerFactory Factory);
TdtpFontManagerFactory FontManagerFactory();

// Brackets the reading of a stored page; nothing without a manager.
class TdtpFontPageLoad
{
public:
    explicit TdtpFontPageLoad(TdtpDocumentFonts* Fonts) : FFonts(Fonts)
    {
        if (FFonts) FFonts->BeginPageLoad();
    }
    ~TdtpFontPageLoad()
    {
        if (FFonts) FFonts->EndPageLoad();
    }
    TdtpFontPageLoad(const TdtpFontPageLoad&) = delete;
    TdtpFontPageLoad& operator=(const TdtpFontPageLoad&) = delete;

private:
    TdtpDocumentFonts* FFonts;
};

} // namespace plakora

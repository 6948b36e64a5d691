// What the window says about a card it cannot open, or opens only in part, in every shipped
// language: the reasons the reader gives (damaged XML, limits, settings and sizes that cannot be
// used, compressed data that stops) are the language's own texts, not English inside a
// translated sentence; a file that cannot be opened is named once, with the system's reason.
#include "LanguageTextChecks.h"
#include "LanguageWindowTest.h"

#include "app/LangConstants.h"
#include "app/LangMessageDlg.h"
#include "app/ProgramEntry.h"
#include "app/frmMain.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "engine/storage/sdStorage.h"
#include "platform/lang/LangFile.h"
#include "support/DeflateBytes.h"

#include <QBuffer>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <zlib.h>

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>

using namespace plakora;
using plakora::test::Deflate;

namespace {

// The archive of a two-sided card with a rectangle on its front.
QByteArray CardArchive()
{
    TdtpDocument doc;
    doc.SetDefaultPageWidth(85);
    doc.SetDefaultPageHeight(55);
    doc.SetPageCount(2);
    // ShapeAdd takes no page, so the front has to be the current page before the rectangle is
    // added.
    doc.SetCurrentPageIndex(0);
    auto r = std::make_unique<TdtpRectangleShape>();
    r->SetDocBounds(5, 5, 20, 10);
    doc.ShapeAdd(std::move(r));
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    doc.SaveToStream(out);
    return out.data();
}

// Serves both layers of a card file: the inner archive with the pages and the index, and the outer
// container that PkdFile builds around the compressed form of it.
QByteArray Saved(TsdStorage& Archive)
{
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    Archive.SaveToStream(out);
    return out.data();
}

// The card's archive with one entry changed by Change (or left out when Change gives null).
QByteArray ArchiveWith(const QString& Entry, const std::function<QByteArray(QByteArray)>& Change)
{
    // The archive is built anew on each call, so one damage never carries over into the next.
    QBuffer in;
    in.setData(CardArchive());
    in.open(QIODevice::ReadOnly);
    TsdStorage archive;
    archive.LoadCopyFromStream(in);
    const QByteArray changed = Change(archive.StreamRead(Entry));
    // Null and empty differ here: a default-constructed QByteArray removes the entry, while an
    // empty but non-null one would be written as an entry without content.
    if (changed.isNull())
        archive.StreamDelete(Entry);
    else
        archive.StreamWrite(Entry, changed);
    return Saved(archive);
}

// A ".pkd" file as the program writes it, holding the compressed archive.
QByteArray PkdFile(const QByteArray& Compressed)
{
    TsdStorage container;
    // The space after \xD8 ends the hex escape; a hex digit in its place would be read as part of
    // it.
    container.StreamWrite("thumb", QByteArray("\xFF\xD8 not a real picture"));
    container.StreamWrite("page", Compressed);
    return Saved(container);
}

// XML put right inside the root element of a page or of the index.
QByteArray InsideRoot(QByteArray Xml, const QByteArray& Root, const QByteArray& Inner)
{
    // The first match counts and is only a prefix match: "<Page" would also find "<PageWidth", so
    // the root has to come before such elements. Inner goes right behind the next '>': in <Page
    // a="1"> the start is 0, the '>' is at 11 and the insertion at 12. The root's attributes must
    // therefore hold no '>'.
    const qsizetype start = Xml.indexOf("<" + Root);
    const qsizetype end = Xml.indexOf('>', start);
    EXPECT_GE(start, 0) << Root.constData();
    Xml.insert(end + 1, Inner);
    return Xml;
}

// Pattern is a regular expression, each match of it is replaced, and With may refer to its groups
// as \1. A pattern that matches nothing fails the test, since the card would otherwise go on
// undamaged.
QByteArray Replaced(QByteArray Xml, const char* Pattern, const char* With)
{
    QString text = QString::fromUtf8(Xml);
    const QString before = text;
    text.replace(QRegularExpression(QString::fromLatin1(Pattern)), QString::fromLatin1(With));
    EXPECT_NE(text, before) << Pattern << "\n" << text.left(1500).toStdString();
    return text.toUtf8();
}

// File is a function, so the bytes are made when a case is written to disk. Each of the Texts has
// to occur in the one message; their order is not checked.
struct TDamage
{
    const char* Name;
    std::function<QByteArray()> File;
    // The language's texts that the message is made of.
    std::vector<const char*> Texts;
};

// The lambdas capture by value because they run after this function has returned. The cases damage
// different layers: XML inside an intact archive, a missing entry, the compressed stream, or the
// whole content of "page".
std::vector<TDamage> Damages()
{
    const QString page = TdtpDocument::PageEntryName(1);
    const QString index = QStringLiteral("Index.xml");
    // 300 opening tags matched by 300 closing ones are well-formed XML, so the depth alone is left
    // to be refused.
    const QByteArray deep = QByteArray("<g>").repeated(300) + QByteArray("</g>").repeated(300);
    return {
        {"a page cut short",
         [=] {
             // The cut is made before the archive is saved and compressed, so both outer layers
             // stay whole and just the page's XML ends after 60 bytes.
             return PkdFile(Deflate(ArchiveWith(page, [](QByteArray b) { return b.left(60); })));
         },
         {"strUnreadablePages", "strPageUnreadable", "strXmlSyntax"}},
        {"a page nested too deep",
         [=] {
             return PkdFile(Deflate(
                 ArchiveWith(page, [&](QByteArray b) { return InsideRoot(b, "Page", deep); })));
         },
         {"strUnreadablePages", "strPageUnreadable", "strXmlTooDeep"}},
        {"a page with a character XML does not allow",
         [=] {
             // D800 is a surrogate, which XML excludes even when written as a character reference;
             // the markup around it is well-formed.
             return PkdFile(Deflate(ArchiveWith(
                 page, [](QByteArray b) { return InsideRoot(b, "Page", "<x>&#xD800;</x>"); })));
         },
         {"strUnreadablePages", "strPageUnreadable", "strXmlCharacter"}},
        {"a page of an unusable size",
         [=] {
             // The page stops being a default page and gets its own size in the same step; the
             // height of 55 is usable, the width of -5 is not.
             return PkdFile(Deflate(ArchiveWith(page, [](QByteArray b) {
                 return Replaced(b, "<IsDefaultPage>true</IsDefaultPage>",
                                 "<IsDefaultPage>false</IsDefaultPage><PageWidth>-5</PageWidth>"
                                 "<PageHeight>55</PageHeight>");
             })));
         },
         {"strPageSizeUnusable"}},
        {"damaged settings",
         [=] {
             // An attribute value without quotes is a syntax error in XML.
             return PkdFile(Deflate(ArchiveWith(index, [](QByteArray b) {
                 return Replaced(b, "</Document>", "<Broken a=1/></Document>");
             })));
         },
         {"strUnreadableParts", "strSettingsDamaged", "strXmlSyntax"}},
        {"an unusable default page size",
         [=] {
             // Group 1 keeps the name and the one to three characters up to the number, whether
             // that is an element's '>' or an attribute's '="'. DefaultPageWidth>85 becomes
             // DefaultPageWidth>-5.
             return PkdFile(Deflate(ArchiveWith(index, [](QByteArray b) {
                 return Replaced(b, "(DefaultPageWidth[^0-9-]{1,3})[0-9.]+", "\\1-5");
             })));
         },
         {"strUnreadableParts"}},
        {"an archive without its index",
         [=] {
             // The null result makes ArchiveWith delete the entry.
             return PkdFile(Deflate(ArchiveWith(index, [](QByteArray) { return QByteArray(); })));
         },
         {"strNotACard", "strStreamMissing"}},
        {"compressed data that stops early",
         [] {
             const QByteArray packed = Deflate(CardArchive());
             return PkdFile(packed.left(packed.size() / 2));
         },
         {"strNotACard", "strDataEndsEarly"}},
        {"bytes that are no card",
         [] {
             // A fixed formula instead of random bytes gives the same file on every run: 13, 151,
             // 38 and so on, all below 251. The bytes go in without Deflate.
             QByteArray noise(4000, Qt::Uninitialized);
             for (qsizetype i = 0; i < noise.size(); ++i)
                 noise[i] = char((i * 7919 + 13) % 251);
             return PkdFile(noise);
         },
         {"strNotACard"}},
    };
}

class LoadTexts : public TLanguageWindowTest
{
};

} // namespace

TEST_F(LoadTexts, WhyACardCannotBeReadIsToldInEveryShippedLanguage)
{
    Start();
    const std::vector<TDamage> damages = Damages();
    std::map<std::string, QString> english;
    ForEachLanguage([&](const char* language, const TLangFile& file) {
        for (const TDamage& d : damages) {
            SCOPED_TRACE(d.Name);
            const QString path = dir.filePath(QStringLiteral("damaged card.pkd"));
            {
                // The block closes the file, which flushes it, before LoadDocument reads it;
                // Truncate drops the previous case's bytes at the same path.
                QFile f(path);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                f.write(d.File());
            }
            messages.clear();
            main->LoadDocument(path);
            QCoreApplication::processEvents();
            // A failed ASSERT leaves just this lambda, so the remaining damages of the language
            // are skipped.
            ASSERT_EQ(messages.size(), 1) << messages.join("\n|\n").toStdString();
            const QString& shown = messages[0];
            for (const char* text : d.Texts) {
                const QString wording = file.Constant(QString::fromLatin1(text));
                ASSERT_FALSE(wording.isEmpty()) << text;
                EXPECT_TRUE(HoldsText(shown, wording)) << text << "\n" << shown.toStdString();
            }
            // The English message is kept as the yardstick for the other languages, so English has
            // to be visited before them: operator[] gives an empty string for a case not stored
            // yet, and the comparisons below would then prove nothing.
            if (QLatin1String(language) == QLatin1String("English")) {
                english[d.Name] = shown;
                continue;
            }
            EXPECT_NE(shown, english[d.Name]);
            // The inequality above already holds when a single word is translated; this finds
            // English parts that remain inside the message.
            const QStringList left = EnglishLeftOvers(english[d.Name], shown, file);
            EXPECT_TRUE(left.isEmpty())
                << "stays English: " << left.join(", ").toStdString() << "\n"
                << shown.toStdString();
            main->Document()->SetModified(false);
        }
    });
}

// A card file that cannot be opened (no permission) is named once, with the system's reason
// for it, in the language in use.
TEST_F(LoadTexts, AFileThatCannotBeOpenedIsNamedOnceWithTheSystemsReason)
{
    const QString folder = dir.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/locked card.pkd");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The content is a sound card, so the missing permission is the one cause of failure.
        f.write(PkdFile(Deflate(CardArchive())));
    }
    // Readable by nobody; as root the check runs with another user's file rights.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0), 0);
    // A temporary folder is open to its owner alone. Both folders are made passable so that
    // another user's rights fail at the file itself and not on the way to it.
    for (const QString& p : {dir.path(), folder})
        ASSERT_EQ(::chmod(QFile::encodeName(p).constData(), 0755), 0);

    Start();
    ForEachLanguage([&](const char*, const TLangFile& file) {
        QString reason;
        {
            // The changed rights last to the end of this block, so the probe and LoadDocument meet
            // the same refusal, and they end before the events are processed.
            const TOtherUsersFileRights rights;
            QFile probe(path);
            ASSERT_FALSE(probe.open(QIODevice::ReadOnly)) << "the file must not open";
            // The expected reason is taken from a real attempt on the same file, so the test needs
            // no fixed wording of the system's.
            reason = probe.errorString();
            EXPECT_FALSE(main->LoadDocument(path));
        }
        QCoreApplication::processEvents();
        ASSERT_EQ(messages.size(), 1) << messages.join("\n|\n").toStdString();
        const QString& shown = messages[0];
        EXPECT_EQ(shown, FormatLangText(file.Constant("strOpenFailed"),
                                        {QStringLiteral("locked card.pkd"), reason}));
        // Counted without the suffix, so a reason that repeats the name in either form is noticed.
        // The folder's own name, "locked", does not match.
        EXPECT_EQ(shown.count(QStringLiteral("locked card")), 1) << shown.toStdString();
        EXPECT_FALSE(shown.contains(folder)) << shown.toStdString();
        // With an empty reason the comparison above could still succeed, as both sides would lack
        // it.
        EXPECT_FALSE(reason.isEmpty());
    });
}

// Whatever is damaged in a card — its container, its compressed data, any entry of its archive
// (pages, settings, pictures, fonts) — the user is told why in the chosen language: every
// message the open gives is made of the language's texts, with no English sentence left
// inside it. The cards are the seed cards of the readers' fuzz targets, each entry in turn cut
// short, emptied or with bytes changed.
#include "../MainWindowTestFolders.h"

#include "app/DocumentFile.h"
#include "app/LangConstants.h"
#include "app/UnreadablePictures.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/model/dtpUiServices.h"
#include "engine/shapes/dtpShapeKinds.h"
#include "engine/storage/sdStorage.h"
#include "engine/text/dtpTextKinds.h"
#include "platform/core/NamedText.h"
#include "platform/lang/LangFile.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace plakora;

namespace {

const QString SourceContent = QStringLiteral(PLAKORA_SOURCE_CONTENT_DIR);
const QString Corpus = SourceContent + QStringLiteral("/../fuzz/corpus/");

// Every text of the language comes marked, so that what is left outside the marks of a message
// is what no language text said.
class MarkedLanguage
{
public:
    explicit MarkedLanguage(const QString& Language)
    {
        EXPECT_TRUE(FFile.LoadFromFile(SourceContent + "/lang/" + Language + ".lng"));
        const auto marked = [this](const QString& Name) {
            if (!FFile.HasValue(TLangFile::ConstantsSection, Name)) return QString();
            return QStringLiteral("\u27E6") + FFile.Constant(Name) + QStringLiteral("\u27E7");
        };
        FOldNamed = SetNamedTextSource(marked);
        FOldConstants = SetLangConstantSource(marked);
    }
    ~MarkedLanguage()
    {
        SetNamedTextSource(FOldNamed);
        SetLangConstantSource(FOldConstants);
    }

private:
    TLangFile FFile;
    TNamedTextSource FOldNamed;
    TLangConstantSource FOldConstants;
};

// The words of a message that stand outside every language text: names in quotes and the
// system's own reasons inside a text are the text's.
QString Unmarked(QString Message)
{
    static const QRegularExpression innermost(QStringLiteral("\u27E6[^\u27E6\u27E7]*\u27E7"));
    for (QString before; before != Message;) {
        before = Message;
        Message.replace(innermost, QStringLiteral(" "));
    }
    Message.remove(QRegularExpression(QStringLiteral("\"[^\"]*\"")));
    QStringList words;
    static const QRegularExpression word(QStringLiteral("\\p{L}{4,}"));
    for (auto m = word.globalMatch(Message); m.hasNext();)
        words << m.next().captured();
    return words.join(u' ');
}

QByteArray ReadFile(const QString& Path)
{
    QFile f(Path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << Path.toStdString();
    return f.readAll();
}

QByteArray Saved(TsdStorage& Archive)
{
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    Archive.SaveToStream(out);
    return out.data();
}

// The card's archive with one entry's bytes in place of its own.
QByteArray WithEntry(const QByteArray& Card, const QString& Entry, const QByteArray& Bytes)
{
    QBuffer in;
    in.setData(Card);
    in.open(QIODevice::ReadOnly);
    TsdStorage archive;
    archive.LoadCopyFromStream(in);
    archive.StreamWrite(Entry, Bytes);
    return Saved(archive);
}

// The damages done to one piece of bytes.
std::vector<std::pair<const char*, std::function<QByteArray(const QByteArray&)>>> Damages()
{
    return {
        {"emptied", [](const QByteArray&) { return QByteArray(); }},
        {"cut to 7 bytes", [](const QByteArray& b) { return b.left(7); }},
        {"cut in half", [](const QByteArray& b) { return b.left(b.size() / 2); }},
        {"last byte cut", [](const QByteArray& b) { return b.left(b.size() - 1); }},
        {"bytes changed",
         [](const QByteArray& b) {
             QByteArray c = b;
             for (qsizetype i = c.size() / 3; i < c.size();
                  i += std::max<qsizetype>(1, c.size() / 5))
                 c[i] = char(c[i] ^ 0x5A);
             return c;
         }},
    };
}

// The pictures and drawings a page holds in its XML, each damaged: the bytes inside changed, or
// fewer bytes than the stored size. Null when the entry holds none.
std::vector<std::pair<const char*, std::function<QByteArray(const QByteArray&)>>> BufferDamages()
{
    const auto inBuffers = [](const QByteArray& Xml,
                              const std::function<QByteArray(QByteArray)>& Change) {
        static const QRegularExpression buffer(QStringLiteral("<Buffer>([^<]*)</Buffer>"));
        QString text = QString::fromUtf8(Xml);
        QString out;
        qsizetype at = 0;
        bool any = false;
        for (auto m = buffer.globalMatch(text); m.hasNext();) {
            const QRegularExpressionMatch b = m.next();
            out += text.mid(at, b.capturedStart(1) - at);
            out += QString::fromLatin1(Change(b.captured(1).toLatin1()));
            at = b.capturedEnd(1);
            any = true;
        }
        if (!any) return QByteArray();
        out += text.mid(at);
        return out.toUtf8();
    };
    return {
        {"picture bytes changed",
         [=](const QByteArray& Xml) {
             return inBuffers(Xml, [](QByteArray b) {
                 for (qsizetype i = std::min<qsizetype>(24, b.size()); i < b.size(); ++i)
                     b[i] = 'Q';
                 return b;
             });
         }},
        {"picture bytes cut",
         [=](const QByteArray& Xml) {
             return inBuffers(Xml, [](const QByteArray& b) { return b.left(b.size() / 2 & ~3); });
         }},
    };
}

// Everything the opening of the bytes tells the user, as the window gathers it: why the file
// cannot be opened, the parts and pages that could not be read, the pictures that cannot be
// shown.
QStringList OpenMessages(const QByteArray& Bytes, const QString& Path)
{
    QFile f(Path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(Bytes);
    f.close();
    QStringList messages;
    SetShowMessageHandler([&](const QString& m) { messages << m; });
    TdtpDocument doc;
    doc.OnLoadError = [&](TdtpDocument*, TdtpShape*, const QString& m) { messages << m; };
    doc.OnPageLoadError = [&](TdtpDocument*, TdtpPage*, int32_t, const QString& m) {
        messages << m;
    };
    TsdStorage container;
    try {
        ReadDocumentFile(doc, container, Path);
        for (const TUnreadablePicture& p :
             FindUnreadablePictures(doc, [](const QString& Name) { return Name; }))
            messages << p.Reason;
    } catch (const std::exception& e) {
        messages << DocumentOpenFailureText(Path, e);
    }
    SetShowMessageHandler(nullptr);
    return messages;
}

} // namespace

TEST(ReaderTexts, EveryReasonADamagedCardGivesIsInTheUsersLanguage)
{
    // Every kind of shape the program knows, as at its start.
    InitializeEngine();
    RegisterShapeKindClasses();
    RegisterTextShapeClasses();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("card.pkd"));
    std::vector<std::pair<QString, QByteArray>> cards;
    for (const char* folder : {"fuzz_pkd", "fuzz_document", "fuzz_storage"})
        for (const QFileInfo& i : QDir(Corpus + folder).entryInfoList(QDir::Files))
            cards.emplace_back(QString::fromLatin1(folder) + u'/' + i.fileName(),
                               ReadFile(i.filePath()));
    ASSERT_GE(cards.size(), 15u);

    for (const char* language : {"Polski", "Deutsch"}) {
        SCOPED_TRACE(language);
        MarkedLanguage marked(QString::fromLatin1(language));
        // What is left over, with one case that shows it.
        std::map<QString, QString> left;
        int messages = 0, pictures = 0;
        const auto check = [&](const QString& Case, const QByteArray& Bytes) {
            for (const QString& m : OpenMessages(Bytes, path)) {
                ++messages;
                const QString rest = Unmarked(m);
                if (!rest.isEmpty() && !left.count(rest)) left[rest] = Case + ": " + m;
            }
        };
        for (const auto& [name, bytes] : cards) {
            for (const auto& [damage, change] : Damages())
                check(name + " " + damage, change(bytes));
            // Each entry of a card whose archive reads as it is, damaged in turn.
            QBuffer in;
            in.setData(bytes);
            in.open(QIODevice::ReadOnly);
            TsdStorage archive;
            try {
                archive.LoadCopyFromStream(in);
            } catch (const std::exception&) {
                continue;
            }
            for (int32_t e = 0; e < archive.StreamCount(); ++e) {
                const QString entry = archive.StreamNames(e);
                const QByteArray original = archive.StreamRead(entry);
                for (const auto& [damage, change] : Damages())
                    check(name + " entry " + entry + " " + damage,
                          WithEntry(bytes, entry, change(original)));
                if (!entry.endsWith(QLatin1String(".xml"))) continue;
                for (const auto& [damage, change] : BufferDamages()) {
                    const QByteArray changed = change(original);
                    if (changed.isNull()) continue;
                    check(name + " entry " + entry + " " + damage,
                          WithEntry(bytes, entry, changed));
                    ++pictures;
                }
            }
        }
        EXPECT_GT(messages, 100);
        EXPECT_GE(pictures, 10);
        for (const auto& [rest, example] : left)
            ADD_FAILURE() << "English left: \"" << rest.toStdString() << "\" in "
                          << example.toStdString();
    }
}

// ---- KNOWN, STILL TO BE MENDED ----
// Literal texts of the sheet formats and the print preview that are not named texts yet:
// listed by file and text, each must still be found (take it off when it is not).
const QSet<QString> KnownFormatsLiterals = {
};
// ---- end of the known literals ----

// Literal texts of controls no user ever sees: kept hidden for good, or always replaced before
// they show. By file and text, each must still be found.
const QSet<QString> NeverShownLiterals = {
    // The help entry's caption is set by the language's help rule before the menu shows.
    QStringLiteral("app/frmMain.cpp: Contents"),
    // The alignment lists of the text frames stay hidden (the alignment buttons show it).
    QStringLiteral("panels/frames/frTextShape.cpp: Center"),
    QStringLiteral("panels/frames/frMemoShape.cpp: Center"),
    // The forced pen and brush of a picture's frame are kept hidden and disabled.
    QStringLiteral("panels/frames/frExposedMetafile.cpp: Solid"),
    QStringLiteral("panels/frames/frExposedMetafile.cpp: Cross"),
    QStringLiteral("panels/frames/frExposedMetafile.cpp: Style"),
    // The source lists of the gradient and the texture stay hidden.
    QStringLiteral("panels/effects/frGradientInlay.cpp: Previous effect"),
    QStringLiteral("panels/effects/frGradientInlay.cpp: Original shape"),
    QStringLiteral("panels/effects/frGradientInlay.cpp: Effect %1 (%2)"),
    QStringLiteral("panels/effects/frTextureInlay.cpp: Previous effect"),
    QStringLiteral("panels/effects/frTextureInlay.cpp: Original shape"),
    QStringLiteral("panels/effects/frTextureInlay.cpp: Effect %1 (%2)"),
};

// The source with its comments blanked (line breaks kept), its string literals as they are.
QString WithoutComments(const QString& Source)
{
    QString out = Source;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out[i];
        if (c == u'"' || c == u'\'') {
            // A literal: up to its closing quote, escapes skipped.
            for (++i; i < out.size() && out[i] != c; ++i)
                if (out[i] == u'\\') ++i;
        } else if (c == u'/' && i + 1 < out.size() && out[i + 1] == u'/') {
            for (; i < out.size() && out[i] != u'\n'; ++i)
                out[i] = u' ';
        } else if (c == u'/' && i + 1 < out.size() && out[i + 1] == u'*') {
            for (; i + 1 < out.size() && !(out[i] == u'*' && out[i + 1] == u'/'); ++i)
                if (out[i] != u'\n') out[i] = u' ';
            if (i + 1 < out.size()) out[i] = out[i + 1] = u' ';
        }
    }
    return out;
}

// The end of the argument list whose opening parenthesis is at Open (its closing one).
qsizetype ClosingParenthesis(const QString& Code, qsizetype Open)
{
    int depth = 0;
    for (qsizetype i = Open; i < Code.size(); ++i) {
        const QChar c = Code[i];
        if (c == u'"' || c == u'\'') {
            for (++i; i < Code.size() && Code[i] != c; ++i)
                if (Code[i] == u'\\') ++i;
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')' && --depth == 0) {
            return i;
        }
    }
    return -1;
}

// The string literals of a piece of code, literals written one after the other joined.
QStringList Literals(const QString& Code)
{
    QStringList out;
    bool joining = false;
    for (qsizetype i = 0; i < Code.size(); ++i) {
        const QChar c = Code[i];
        if (c == u'\'') {
            for (++i; i < Code.size() && Code[i] != c; ++i)
                if (Code[i] == u'\\') ++i;
            joining = false;
        } else if (c == u'"') {
            QString text;
            for (++i; i < Code.size() && Code[i] != u'"'; ++i) {
                if (Code[i] == u'\\' && i + 1 < Code.size()) {
                    ++i;
                    text += Code[i] == u'n' ? QChar(u'\n') : Code[i];
                } else {
                    text += Code[i];
                }
            }
            if (joining && !out.isEmpty())
                out.back() += text;
            else
                out << text;
            joining = true;
        } else if (!c.isSpace()) {
            joining = false;
        }
    }
    return out;
}

// The code without the calls that name a translated text (their English fallbacks are the
// constants' own) and without the names the code looks things up by.
QString WithoutNamedTexts(QString Code)
{
    static const QRegularExpression named(QStringLiteral(
        "\\b(?:NamedText|LangConst|TranslatedConstant|ShellLangConstant|Constant|FormText|"
        "FrameActionCaption|CreatorCaption|Action|findChild|findChildren|property|setProperty|"
        "setObjectName|objectName|inherits|setStyleSheet|fromUtf16)\\s*(?:<[^>]*>)?\\s*\\("));
    for (auto m = named.match(Code); m.hasMatch(); m = named.match(Code, m.capturedStart())) {
        const qsizetype open = m.capturedEnd() - 1;
        const qsizetype close = ClosingParenthesis(Code, open);
        if (close < 0) break;
        Code.replace(m.capturedStart(), close + 1 - m.capturedStart(),
                     QString(close + 1 - m.capturedStart(), u' '));
    }
    return Code;
}

// Whether a literal reads as words to a user: a word of three letters or more once the
// placeholders, the markup and the web addresses are gone; a name the code uses (an object's,
// a key's: written together with capitals inside, digits or underscores) is none.
bool ReadsAsWords(QString Text)
{
    static const QRegularExpression name(
        QStringLiteral("^(?:[a-z_][A-Za-z0-9_.]*|[A-Z][A-Za-z]*[A-Z0-9_][A-Za-z0-9_.]*)$"));
    if (name.match(Text).hasMatch()) return false;
    static const QRegularExpression noise(
        QStringLiteral("https?://\\S*|<[^>]*>|&\\w+;|%[0-9sdnp%]|\\*\\.\\w+|\\b[A-Z]{2,}\\b"));
    Text.remove(noise);
    static const QRegularExpression word(QStringLiteral("\\p{L}{3,}"));
    return Text.contains(word);
}

// A text the code names but no language file has would stay English in every language: every
// name the sources give a translated text by is a constant of the program (whose presence in
// every shipped language ShippedLanguages checks). A literal text the code shows to the user
// (to a message box, a status line, a caption, a title, a hint, a list or a menu, or in a
// refusal the shell raises) would stay English too: each is a constant's English text or the
// built-in text of a control that the language files translate by the control's name.
TEST(ReaderTexts, EveryTextTheCodeNamesIsAConstantOfTheProgram)
{
    // One name, one text: a name given twice would keep only one of its texts.
    QSet<QString> constants;
    QStringList twice;
    for (const TLangConstantText& c : ProgramConstants()) {
        if (constants.contains(c.Name)) twice << c.Name;
        constants.insert(c.Name);
    }
    EXPECT_TRUE(twice.isEmpty()) << twice.join(u' ').toStdString();
    // The names given whole (not a prefix the code completes): "str" names by any of the
    // forms' text helpers, every name by the constant sources.
    static const QRegularExpression named(QStringLiteral(
        "(?:NamedText|LangConst|Constant|(Text))\\(\\s*"
        "(?:QStringLiteral\\(\"(\\w+)\"\\)|QLatin1String\\(\"(\\w+)\"\\)|u\"(\\w+)\"_s|\"(\\w+)\")"
        "\\s*[,)]"));
    const QString root = SourceContent + QStringLiteral("/..");
    QSet<QString> used;
    QStringList missing;
    for (const char* folder : {"app", "engine", "output", "panels", "platform"}) {
        QDirIterator files(root + u'/' + QLatin1String(folder), {"*.cpp", "*.h"}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString file = files.next();
            const QString text = QString::fromUtf8(ReadFile(file));
            for (auto m = named.globalMatch(text); m.hasNext();) {
                const QRegularExpressionMatch match = m.next();
                QString name;
                for (int g = 2; g <= 5 && name.isEmpty(); ++g)
                    name = match.captured(g);
                // A form's own text helper names its constants "str...".
                if (!match.captured(1).isEmpty() && !name.startsWith(QLatin1String("str")))
                    continue;
                used.insert(name);
                if (!constants.contains(name))
                    missing << name + QStringLiteral(" (") + QFileInfo(file).fileName() + u')';
            }
        }
    }
    EXPECT_GT(used.size(), 100);
    missing.removeDuplicates();
    EXPECT_TRUE(missing.isEmpty()) << missing.join(u'\n').toStdString();

    // The texts the program has in English: the constants' and the forms' built-in ones (the
    // English file's, an entry of a list each).
    QSet<QString> english;
    for (const TLangConstantText& c : ProgramConstants())
        english.insert(c.English);
    {
        TLangFile file;
        ASSERT_TRUE(file.LoadFromFile(SourceContent + "/lang/English.lng"));
        for (const QString& s : file.Sections())
            for (const QString& k : file.Keys(s))
                for (QString v : file.Value(s, k).split(u'\n')) {
                    english.insert(v);
                    english.insert(v.remove(u'&'));
                }
    }
    // What shows a text: its first argument or all of them.
    static const QRegularExpression shown(QStringLiteral(
        "\\b(setText|setWindowTitle|setToolTip|setStatusTip|setWhatsThis|setTitle|"
        "setPlaceholderText|setLabelText|setTabText|setTabToolTip|setItemText|addItem|addItems|"
        "insertItem|insertItems|addTab|insertTab|addAction|AddAction|addMenu|addRow|"
        "setHeaderLabels|setHorizontalHeaderLabels|showMessage|SetStatusText|SetPanelText|"
        "LangMessageDlg|MessageDlg|ShowMessage|ShowEngineMessage|information|warning|critical|"
        "question|getSaveFileName|getOpenFileName|getExistingDirectory|getText|getItem|"
        "setSpecialValueText|SetCaption|SetbtnInsert|SetbtnCancel|Report|Information)\\s*\\(|"
        "\\bnew\\s+(Q(?:Label|PushButton|CheckBox|RadioButton|GroupBox|Action|ToolButton|Menu)|"
        "\\w*Button)\\s*\\(|"
        "\\b(throw)\\s+[\\w:]+\\s*\\("));
    QStringList literal;
    QSet<QString> knownSeen;
    for (const char* folder : {"app", "engine", "output", "panels", "platform"}) {
        QDirIterator files(root + u'/' + QLatin1String(folder), {"*.cpp", "*.h"}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString file = files.next();
            const QString relative = file.mid(root.size() + 1);
            const QString code = WithoutComments(QString::fromUtf8(ReadFile(file)));
            for (auto m = shown.globalMatch(code); m.hasNext();) {
                const QRegularExpressionMatch call = m.next();
                // The lower layers' refusals are English by design (the shell words what a
                // user meets as named texts); the shell's own are shown as they are.
                if (!call.captured(3).isEmpty() &&
                    (relative.startsWith(QLatin1String("engine/")) ||
                     relative.startsWith(QLatin1String("platform/"))))
                    continue;
                const qsizetype open = call.capturedEnd() - 1;
                const qsizetype close = ClosingParenthesis(code, open);
                if (close < 0) continue;
                // AddAction(name, caption): the name is no text.
                QString arguments = code.mid(open + 1, close - open - 1);
                if (call.captured(1) == QLatin1String("AddAction"))
                    arguments = arguments.mid(arguments.indexOf(u',') + 1);
                const int line = int(code.left(call.capturedStart()).count(u'\n')) + 1;
                for (const QString& text : Literals(WithoutNamedTexts(arguments))) {
                    if (!ReadsAsWords(text) || english.contains(text)) continue;
                    const QString id = relative + QStringLiteral(": ") + text;
                    if (KnownFormatsLiterals.contains(id) || NeverShownLiterals.contains(id)) {
                        knownSeen.insert(id);
                        continue;
                    }
                    literal << relative + u':' + QString::number(line) + QStringLiteral(": \"") +
                                   text + u'"';
                }
            }
        }
    }
    literal.removeDuplicates();
    EXPECT_TRUE(literal.isEmpty()) << "Literal texts shown to the user:\n"
                                   << literal.join(u'\n').toStdString();
    for (const QString& id : KnownFormatsLiterals + NeverShownLiterals)
        EXPECT_TRUE(knownSeen.contains(id))
            << id.toStdString() << " is found no more: take it off the known literals";
}

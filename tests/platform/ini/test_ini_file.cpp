// The ini dialect: what reads as which value, what writing changes in the file (and what it
// leaves byte for byte), refused names and files, and a random sequence of edits checked
// against a plain map after every write-back.
#include "platform/ini/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <random>

using plakora::EIniError;
using plakora::TIniFile;

namespace {

TIniFile FromText(const char* Text)
{
    TIniFile ini;
    ini.LoadFromBytes(QByteArray(Text));
    return ini;
}

QByteArray FileBytes(const QString& Name)
{
    QFile f(Name);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

void WriteFile(const QString& Name, const QByteArray& Bytes)
{
    QFile f(Name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(Bytes), Bytes.size());
}

} // namespace

TEST(IniFile, ReadsValuesWithWindowsRules)
{
    const TIniFile ini = FromText("; a comment=not a key\n"
                                  "orphan=before any section\n"
                                  "[Render]\n"
                                  "  RenderDPI =  300 \n"
                                  "Hex=$1F\n"
                                  "Hex2=0x20\n"
                                  "Big=4294967296\n"
                                  "Neg=-12\n"
                                  "Word=abc\n"
                                  "Comma=2,5\n"
                                  "Dot=0.125\n"
                                  "Nan=nan\n"
                                  "Inf=inf\n"
                                  "On=1\n"
                                  "Off=0\n"
                                  "Two=2\n"
                                  "True=TRUE\n"
                                  "Empty=\n"
                                  "Dup=first\n"
                                  "dup=second\n"
                                  "no equals sign\n"
                                  "[render]\n"
                                  "Later=hidden by the first section\n"
                                  "[ ]\n"
                                  "File1=/home/a/card.pkd\n"
                                  "[Odd]]\n"
                                  "x=1\n");
    struct Case
    {
        const char* Section;
        const char* Key;
        QString String;  // ReadString with default "?"
        int32_t Integer; // ReadInteger with default -99
        int Bool;        // ReadBool with default false (0) / true (1): -1 means it differs
        double Float;    // ReadFloat with default -1
    };
    const Case cases[] = {
        {"Render", "RenderDPI", "300", 300, 1, 300},
        {"RENDER", "renderdpi", "300", 300, 1, 300},
        {" Render ", " RenderDPI", "300", 300, 1, 300},
        {"Render", "Hex", "$1F", 31, 1, -1},
        {"Render", "Hex2", "0x20", 32, 1, -1},
        {"Render", "Big", "4294967296", -99, 1, 4294967296.0},
        {"Render", "Neg", "-12", -12, 1, -12},
        {"Render", "Word", "abc", -99, -1, -1},
        {"Render", "Comma", "2,5", -99, -1, 2.5},
        {"Render", "Dot", "0.125", -99, -1, 0.125},
        {"Render", "Nan", "nan", -99, -1, -1},
        {"Render", "Inf", "inf", -99, -1, -1},
        {"Render", "On", "1", 1, 1, 1},
        {"Render", "Off", "0", 0, 0, 0},
        {"Render", "Two", "2", 2, 1, 2},
        {"Render", "True", "TRUE", -99, 1, -1},
        {"Render", "Empty", "", -99, -1, -1},
        {"Render", "Dup", "first", -99, -1, -1},
        {"Render", "Later", "?", -99, -1, -1},
        {"Render", "no equals sign", "?", -99, -1, -1},
        {"", "orphan", "?", -99, -1, -1},
        {" ", "File1", "/home/a/card.pkd", -99, -1, -1},
        {"", "File1", "/home/a/card.pkd", -99, -1, -1},
        {"Odd]", "x", "1", 1, 1, 1},
        {"Missing", "x", "?", -99, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Section) + "/" + c.Key);
        EXPECT_EQ(ini.ReadString(c.Section, c.Key, "?"), c.String);
        EXPECT_EQ(ini.ReadInteger(c.Section, c.Key, -99), c.Integer);
        const bool f = ini.ReadBool(c.Section, c.Key, false);
        const bool t = ini.ReadBool(c.Section, c.Key, true);
        if (c.Bool < 0) {
            EXPECT_FALSE(f);
            EXPECT_TRUE(t);
        } else {
            EXPECT_EQ(f, c.Bool == 1);
            EXPECT_EQ(t, c.Bool == 1);
        }
        EXPECT_DOUBLE_EQ(ini.ReadFloat(c.Section, c.Key, -1), c.Float);
    }
    EXPECT_EQ(ini.Sections(), QStringList({"Render", " ", "Odd]"}));
    EXPECT_EQ(ini.SectionKeys("render").size(), 16);
    EXPECT_TRUE(ini.ValueExists("render", "EMPTY"));
    EXPECT_FALSE(ini.ValueExists("Render", "orphan"));
}

TEST(IniFile, WriteBackKeepsForeignContentByteForByte)
{
    // A BOM, CR LF line ends, odd spacing, comments, foreign keys and no final line end.
    const QByteArray original = "\xEF\xBB\xBF; Plakora settings\r\n"
                                "[View]\r\n"
                                "ShowGrid = 1   \r\n"
                                "; keep me\r\n"
                                "Foreign=\xC5\x82\xC3\xB3\x64\xC5\xBA\r\n"
                                "\r\n"
                                "[Other]\r\n"
                                "Stay=1";
    TIniFile ini;
    ini.LoadFromBytes(original);
    // Writing what is there already changes nothing, not even the spacing.
    ini.WriteBool("VIEW", "showgrid", true);
    EXPECT_FALSE(ini.Modified());
    EXPECT_EQ(ini.SaveToBytes(), original);

    ini.WriteBool("View", "ShowGrid", false);
    ini.WriteFloat("View", "GridSize", 2.5);
    ini.WriteString(" ", "File1", "a\nb\r[Render]\nX=1");
    ini.WriteInteger("Other", "Count", -3);
    EXPECT_TRUE(ini.Modified());
    const QByteArray expected = "\xEF\xBB\xBF; Plakora settings\r\n"
                                "[View]\r\n"
                                "ShowGrid=0\r\n"
                                "; keep me\r\n"
                                "Foreign=\xC5\x82\xC3\xB3\x64\xC5\xBA\r\n"
                                "GridSize=2.5\r\n"
                                "\r\n"
                                "[Other]\r\n"
                                "Stay=1\r\n"
                                "Count=-3\r\n"
                                "\r\n"
                                "[ ]\r\n"
                                "File1=a b [Render] X=1\r\n";
    EXPECT_EQ(ini.SaveToBytes(), expected);

    // The line breaks of a value became blanks: no section or key was injected.
    TIniFile again;
    again.LoadFromBytes(ini.SaveToBytes());
    EXPECT_EQ(again.Sections(), QStringList({"View", "Other", " "}));
    EXPECT_FALSE(again.ValueExists("Render", "X"));
    EXPECT_EQ(again.ReadString("View", "Foreign", ""), QString::fromUtf8("łódź"));
    EXPECT_DOUBLE_EQ(again.ReadFloat("view", "gridsize", 0), 2.5);
}

TEST(IniFile, AKeyStartingWithABomKeepsItsNameWhenRewritten)
{
    // Inside the file a BOM is a character of the key's name. Rewriting the line drops the
    // blank before it; the line must still read as that key and not as a comment.
    const QString key = QString(QChar(0xFEFF)) + "; odd";
    TIniFile ini;
    ini.LoadFromBytes("[ ]\r\n \xEF\xBB\xBF; odd= a\r\n");
    ASSERT_EQ(ini.SectionKeys(" "), QStringList({key}));
    ini.WriteString(" ", key, "b");
    TIniFile back;
    back.LoadFromBytes(ini.SaveToBytes());
    EXPECT_EQ(back.ReadString(" ", key, "missing"), "b");

    // A line that ends in the middle of a UTF-8 sequence reads alike before and after the
    // file's last line is given its line end.
    TIniFile cut;
    cut.LoadFromBytes("[A]\nHex=$7F\xC4\r");
    const QString value = cut.ReadString("A", "Hex", "missing");
    EXPECT_EQ(value, QString("$7F") + QChar(0xFFFD));
    cut.WriteString("B", "K", "v");
    TIniFile cutBack;
    cutBack.LoadFromBytes(cut.SaveToBytes());
    EXPECT_EQ(cutBack.ReadString("A", "Hex", "missing"), value);
}

TEST(IniFile, DeletesKeysAndSections)
{
    TIniFile ini = FromText("[A]\nx=1\ny=2\n\n[B]\nz=3\n[a]\nw=4\n");
    ini.DeleteKey("a", "X");
    ini.DeleteKey("A", "missing");
    EXPECT_EQ(ini.SaveToBytes(), QByteArray("[A]\ny=2\n\n[B]\nz=3\n[a]\nw=4\n"));
    ini.EraseSection("A");
    EXPECT_EQ(ini.SaveToBytes(), QByteArray("[B]\nz=3\n"));
    EXPECT_FALSE(ini.SectionExists("a"));
}

TEST(IniFile, RefusesNamesThatCannotStandInTheFile)
{
    TIniFile ini;
    for (const char* key : {"", "  ", "a=b", "line\nbreak", "[x", ";x"})
        EXPECT_THROW(ini.WriteString("S", key, "v"), std::invalid_argument) << key;
    EXPECT_THROW(ini.WriteString("S\n", "k", "v"), std::invalid_argument);
    EXPECT_TRUE(ini.SaveToBytes().isEmpty());
}

TEST(IniFile, FilesAreReadAndReplacedWhole)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = dir.filePath("Plakora.ini");

    // A missing file reads as empty and is created by the first write-back.
    TIniFile ini(name);
    EXPECT_TRUE(ini.Sections().isEmpty());
    ini.WriteBool("View", "SnapGrid", true);
    ini.UpdateFile();
    EXPECT_EQ(FileBytes(name), QByteArray("[View]\nSnapGrid=1\n"));
    EXPECT_FALSE(ini.Modified());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size() == 1);

    // A file the program cannot read is refused, not taken as empty.
    const QString big = dir.filePath("big.ini");
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(TIniFile::MaxFileSize + 1));
    }
    EXPECT_THROW(TIniFile{big}, EIniError);
    const QString fifo = dir.filePath("fifo.ini");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_THROW(TIniFile{fifo}, EIniError);
    EXPECT_THROW(TIniFile{dir.path()}, EIniError);

    // A write-back that cannot happen raises and leaves the old file as it was.
    TIniFile stuck(dir.filePath("no/such/folder/x.ini"));
    stuck.WriteString("A", "b", "c");
    EXPECT_THROW(stuck.UpdateFile(), EIniError);
    WriteFile(dir.filePath("sub"), "[A]\nb=old\n");
    TIniFile over(dir.filePath("sub"));
    over.WriteString("A", "b", "new");
    ASSERT_TRUE(QFile::remove(dir.filePath("sub")));
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub")); // the target became a folder
    EXPECT_THROW(over.UpdateFile(), EIniError);
    EXPECT_TRUE(QFileInfo(dir.filePath("sub")).isDir());
}

// Random writes and deletes on a few sections and keys, in random letter case, checked
// against a map after every round trip through bytes.
TEST(IniFile, RandomEditsMatchAPlainModel)
{
    std::mt19937 gen(20240611);
    const QStringList sections = {"Render", "View", " ", "Paper", "Odd Name"};
    const QStringList keys = {"A", "Key", "Long Key Name", "x1", "File1"};
    auto randomCase = [&](const QString& s) {
        QString out = s;
        for (QChar& c : out)
            if (gen() & 1)
                c = c.toUpper();
            else
                c = c.toLower();
        return out;
    };
    std::map<std::pair<QString, QString>, QString> model;
    TIniFile ini;
    ini.LoadFromBytes("; header comment\n[Foreign]\nkept=yes\n");
    for (int step = 0; step < 400; ++step) {
        const QString s = sections[int(gen() % sections.size())];
        const QString k = keys[int(gen() % keys.size())];
        const std::pair<QString, QString> id{s.trimmed().toCaseFolded(), k.toCaseFolded()};
        switch (gen() % 6) {
        case 0:
            ini.DeleteKey(randomCase(s), randomCase(k));
            model.erase(id);
            break;
        case 1:
            if (gen() % 8 == 0) {
                ini.EraseSection(randomCase(s));
                std::erase_if(model, [&](const auto& e) { return e.first.first == id.first; });
                break;
            }
            [[fallthrough]];
        default: {
            const QString v = QString::number(gen() % 1000) + (gen() % 3 ? "" : " ü,1");
            ini.WriteString(randomCase(s), randomCase(k), v);
            model[id] = v;
        }
        }
        TIniFile back;
        back.LoadFromBytes(ini.SaveToBytes());
        ASSERT_EQ(back.ReadString("foreign", "KEPT", ""), "yes");
        for (const QString& ms : sections)
            for (const QString& mk : keys) {
                auto it = model.find({ms.trimmed().toCaseFolded(), mk.toCaseFolded()});
                ASSERT_EQ(back.ReadString(ms, mk, "<none>"),
                          it == model.end() ? QString("<none>") : it->second)
                    << "step " << step;
            }
        ini = back;
    }
    EXPECT_TRUE(ini.SaveToBytes().startsWith("; header comment\n[Foreign]\nkept=yes\n"));
}

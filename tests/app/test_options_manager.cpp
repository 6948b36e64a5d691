// The options manager over the ini layer: every stored type round trips through a file that
// keeps its foreign content, the default names, the type errors, the truncation of small
// integers, values that keep their defaults, Save's memory of the last load, and the
// registry store.
#include "app/Font.h"
#include "app/OptionsManager.h"
#include "platform/ini/IniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

using namespace plakora;

namespace {

// Checks how option variables travel between memory and ini files in a temporary folder, and
// between memory and a TIniFile that plays the registry. The manager and its items hold the
// addresses of variables, so a test registers variables, loads or saves, and then looks at the
// variables or at the file's raw bytes. TSettings supplies a set of variables for the round trip
// and the seed writer, and ErrorOf turns an EOptionsError into text that can be compared.
// FileBytes gives an empty array for a file that cannot be opened, so a missing file shows up as a
// failed comparison.
QByteArray FileBytes(const QString& Name)
{
    QFile f(Name);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray();
    return f.readAll();
}

// Replaces what the file held before. The assertion can only leave this helper, not the calling
// test, which then goes on with a recorded failure.
void WriteFile(const QString& Name, const QByteArray& Bytes)
{
    QFile f(Name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Bytes);
}

// Returns the text of an EOptionsError, or "no error" when f finishes, so a missing exception
// fails the string comparison. Exceptions of unrelated types pass through to the test.
std::string ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EOptionsError& e) {
        return e.what();
    }
    return "no error";
}

// One variable of every type with the manager that stores them.
struct TSettings
{
    bool Flag = true;
    // Above 127, and Word is above 32767, so storing either as a signed number of its size would
    // show in the file.
    uint8_t Byte = 200;
    uint16_t Word = 60000;
    int32_t Integer = -123456;
    // Written to the file in decimal: 192 * 65536 + 128 * 256 + 64 = 12615744.
    int32_t Colour = 0x00C08040;
    std::string Utf8 = "Zażółć gęślą jaźń";
    QString Wide = QString::fromUtf8("Łódź → 名片");
    double Real = 0.1;
    float Single = 0.1f;
    TRect Rect{-5, 10, 300, 200};
    TFont Font;

    // The manager keeps the addresses, so this object has to live as long as the manager loads or
    // saves. The order of the calls is also the order of new keys within a section and of new
    // sections in the file.
    void Register(TOptionsManager& m)
    {
        Font.Name = "DejaVu Sans";
        Font.Size = 11;
        Font.Color = 0x0000FF;
        Font.Style = fsBold | fsUnderline;
        m.Add(&Flag, "View", "Flag");
        m.Add(&Byte, "View", "Byte");
        m.Add(&Word, "View", "Word");
        m.Add(&Integer, "Render", "Integer");
        m.Add(&Colour, "Render", "Colour");
        m.Add(&Utf8, "Paper", "Utf8");
        m.Add(&Wide, "Paper", "Wide");
        m.Add(&Real, "Render", "Real");
        m.Add(&Single, "Render", "Single");
        m.Add(&Rect, "Window", "Bounds");
        // The cast picks the overload for objects, which finds out at run time whether the object
        // is a font.
        m.Add(static_cast<QObject*>(&Font), "Window", "Caption");
    }
    // Overwrites the variables so that a correct value after loading can only come from the file.
    // It must run after Register, which sets the font fields again.
    void Scramble()
    {
        Flag = false;
        Byte = 1;
        Word = 2;
        Integer = 3;
        Colour = 4;
        Utf8 = "x";
        Wide = "y";
        Real = 5;
        Single = 6;
        Rect = TRect{};
        Font.Name = "z";
        Font.Size = 1;
        Font.Color = 1;
        Font.Style = 0;
    }
};

} // namespace

TEST(OptionsManager, EveryTypeRoundTripsAndForeignContentStays)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("Plakora.ini");
    // The CRLF ends, the comment, the blanks around the equals sign and a section without options
    // are all things a careless rewrite would change.
    const QByteArray foreign = "; written by hand\r\n"
                               "[Render]\r\n"
                               "Foreign = keep me\r\n"
                               "\r\n"
                               "[Elsewhere]\r\n"
                               "a=1\r\n";
    WriteFile(file, foreign);

    TSettings s;
    TOptionsManager m;
    s.Register(m);
    m.SaveToIni(file);
    // Keys for the existing [Render] go after its last entry and before the blank line, while new
    // sections are added at the end in order of registration. New lines take over the file's CRLF.
    // A rectangle becomes four keys and the font five, with no key for underline.
    const QByteArray expected = "; written by hand\r\n"
                                "[Render]\r\n"
                                "Foreign = keep me\r\n"
                                "Integer=-123456\r\n"
                                "Colour=12615744\r\n"
                                "Real=0.1\r\n"
                                "Single=0.1\r\n"
                                "\r\n"
                                "[Elsewhere]\r\n"
                                "a=1\r\n"
                                "\r\n"
                                "[View]\r\n"
                                "Flag=1\r\n"
                                "Byte=200\r\n"
                                "Word=60000\r\n"
                                "\r\n"
                                "[Paper]\r\n"
                                "Utf8=Zażółć gęślą jaźń\r\n"
                                "Wide=Łódź → 名片\r\n"
                                "\r\n"
                                "[Window]\r\n"
                                "Bounds_Left=-5\r\n"
                                "Bounds_Top=10\r\n"
                                "Bounds_Right=300\r\n"
                                "Bounds_Bottom=200\r\n"
                                "Caption_Name=DejaVu Sans\r\n"
                                "Caption_Size=11\r\n"
                                "Caption_Color=255\r\n"
                                "Caption_Bold=1\r\n"
                                "Caption_Italic=0\r\n";
    EXPECT_EQ(FileBytes(file), expected);

    // Saving the same values again leaves every byte as it is.
    m.SaveToIni(file);
    EXPECT_EQ(FileBytes(file), expected);

    TSettings back;
    TOptionsManager m2;
    // The order matters: register, scramble, then load.
    back.Register(m2);
    back.Scramble();
    m2.LoadFromIni(file);
    EXPECT_EQ(back.Flag, s.Flag);
    EXPECT_EQ(back.Byte, s.Byte);
    EXPECT_EQ(back.Word, s.Word);
    EXPECT_EQ(back.Integer, s.Integer);
    EXPECT_EQ(back.Colour, s.Colour);
    EXPECT_EQ(back.Utf8, s.Utf8);
    EXPECT_EQ(back.Wide, s.Wide);
    // Exact comparison is intended: the short text 0.1 must read back as the very same double, and
    // below as the same float.
    EXPECT_EQ(back.Real, s.Real);
    EXPECT_EQ(back.Single, s.Single);
    EXPECT_EQ(back.Rect, s.Rect);
    EXPECT_EQ(back.Font.Name, "DejaVu Sans");
    EXPECT_EQ(back.Font.Size, 11);
    EXPECT_EQ(back.Font.Color, 0x0000FF);
    // Bold and italic are stored; underline is the font object's own.
    EXPECT_TRUE(back.Font.Bold());
    EXPECT_FALSE(back.Font.Italic());
}

TEST(OptionsManager, ValuesFromTheFileAreTakenAsTheTypeAllows)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("x.ini");
    WriteFile(file, "[Options]\n"
                    "Byte=300\nByteNeg=-1\nWord=70000\nInt=12abc\nFloat=1e300\nSingle=2,5\n"
                    "Double=nan\nFlag=maybe\nRect_Left=7\nRect_Top=x\n");
    // 9 appears nowhere in the file as a value, so a variable still holding 9 was left alone by
    // the load.
    uint8_t byte = 9, byteNeg = 9;
    uint16_t word = 9;
    int32_t integer = 9, missing = 9;
    float huge = 9, single = 9;
    double dbl = 9;
    bool flag = true;
    TRect rect{1, 2, 3, 4};
    TOptionsManager m;
    // An empty section name stands for [Options], the only section in this file.
    m.Add(&byte, "", "Byte");
    m.Add(&byteNeg, "", "ByteNeg");
    m.Add(&word, "", "Word");
    m.Add(&integer, "", "Int");
    m.Add(&huge, "", "Float");
    m.Add(&single, "", "Single");
    m.Add(&dbl, "", "Double");
    m.Add(&flag, "", "Flag");
    m.Add(&rect, "", "Rect");
    m.Add(&missing, "", "Missing");
    m.LoadFromIni(file);
    // Whole numbers wrap instead of being clamped: 300 - 256 = 44, -1 + 256 = 255 and 70000 -
    // 65536 = 4464.
    EXPECT_EQ(byte, 44);     // the low 8 bits of 300
    EXPECT_EQ(byteNeg, 255); // and of -1
    EXPECT_EQ(word, 4464);   // the low 16 bits of 70000
    EXPECT_EQ(integer, 9);   // not a number: the default stays
    EXPECT_EQ(huge, 9);      // beyond a single: the default stays
    // The file says 2,5: a comma is accepted as the decimal sign.
    EXPECT_EQ(single, 2.5f);
    // The text nan is refused like text that is no number, and below the word maybe leaves the
    // flag at its default.
    EXPECT_EQ(dbl, 9);
    EXPECT_TRUE(flag);
    // Each edge is read by itself: Left takes 7, Top keeps 2 because x is no number, and the two
    // absent keys keep 3 and 4.
    EXPECT_EQ(rect, (TRect{7, 2, 3, 4}));
    EXPECT_EQ(missing, 9);

    // A missing file reads as empty.
    int32_t untouched = 5;
    TOptionsManager m2;
    m2.Add(&untouched, "A", "B");
    m2.LoadFromIni(dir.filePath("none.ini"));
    EXPECT_EQ(untouched, 5);
}

TEST(OptionsManager, RegistrationNamesAndErrors)
{
    TOptionsManager m;
    bool b[6] = {};
    for (int i = 0; i < 5; ++i)
        m.Add(&b[i], "Named", QString("Key%1").arg(i));
    // Add returns the index of the new entry, 5 after the five named ones. The default name is
    // built from that index, padded to four digits.
    EXPECT_EQ(m.Add(&b[5], "", ""), 5);
    ASSERT_NE(m.Items(5), nullptr);
    EXPECT_EQ(m.Items(5)->Section(), "Options");
    EXPECT_EQ(m.Items(5)->Ident(), "Option0005");
    EXPECT_EQ(m.Items(5)->DataType(), odBoolean);
    EXPECT_EQ(m.Items(6), nullptr);
    EXPECT_EQ(m.Items(-1), nullptr);

    // The cast chooses the overload, which a bare nullptr could not do. Null is refused at
    // registration, before a load or save could follow it.
    EXPECT_EQ(ErrorOf([&] { m.Add(static_cast<int32_t*>(nullptr), "A", "B"); }),
              "Reference is not assigned");
    EXPECT_EQ(ErrorOf([&] { m.Add(static_cast<QObject*>(nullptr), "A", "B"); }),
              "Reference is not assigned");
    QObject notAFont;
    EXPECT_EQ(ErrorOf([&] { m.Add(&notAFont, "A", "B"); }), "Unknown option type");
    // A class derived from the font is not exactly a font either.
    class TDerivedFont : public TFont
    {
    } derived;
    EXPECT_EQ(ErrorOf([&] { m.Add(&derived, "A", "B"); }), "Unknown option type");
    // The four refused calls left no entry behind.
    EXPECT_EQ(m.Count(), 6);

    // The types without storage fail on reading and writing.
    QDateTime when;
    QPoint point;
    QStringList strings;
    TIniFile ini;
    // References to these types can be made and put into an item; the error comes only when the
    // item is read or written.
    for (const TOptionsRef ref : {TOptionsRef(&when), TOptionsRef(&point), TOptionsRef(&strings)}) {
        const TOptionsItem item(ref, "S", "K");
        EXPECT_EQ(ErrorOf([&] { item.ReadFromIni(ini); }), "Unknown option type");
        EXPECT_EQ(ErrorOf([&] { item.WriteToIni(ini); }), "Unknown option type");
    }

    m.Delete(99);
    m.Delete(-1);
    EXPECT_EQ(m.Count(), 6);
    m.Delete(0);
    EXPECT_EQ(m.Count(), 5);
    // Deleting closes the gap, so Key1 moves from index 1 to 0 and indexes returned earlier by Add
    // no longer fit.
    EXPECT_EQ(m.Items(0)->Ident(), "Key1");

    TFont f1, f2;
    m.Add(static_cast<QObject*>(&f1), "F", "One");
    m.Add(static_cast<QObject*>(&f2), "F", "Two");
    // Five entries were left at 0 to 4, so the fonts take 5 and 6.
    EXPECT_EQ(m.Items(6)->DataType(), odFont);
    // The two fonts are neighbours, so a removal loop that skips the entry after a deleted one
    // would leave the second font behind.
    m.RemoveObjectRefs();
    EXPECT_EQ(m.Count(), 5);
    for (int i = 0; i < m.Count(); ++i)
        EXPECT_NE(m.Items(i)->DataType(), odFont);
}

TEST(OptionsManager, SaveRepeatsTheLastLoad)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("Plakora.ini");
    // Declared outside the block because the manager reads it once more while being destroyed.
    int32_t value = 7;
    {
        TOptionsManager m;
        m.Add(&value, "View", "Value");
        m.Save(); // nothing was loaded: nothing is written anywhere
        m.SaveToXml(file);
        EXPECT_FALSE(QFile::exists(file));
        m.LoadFromIni(file);
        // The file does not exist yet, but loading still records the method and the name, and that
        // is what gives the next Save its target.
        EXPECT_EQ(m.Method(), lmIniFile);
        EXPECT_EQ(m.FileName(), file);
        value = 8;
        m.Save();
        EXPECT_EQ(FileBytes(file), QByteArray("[View]\nValue=8\n"));
        value = 9;
        // There is no further Save: the destructor at the end of this block writes the 9.
        m.SetSaveOnExit(true);
    }
    EXPECT_EQ(FileBytes(file), QByteArray("[View]\nValue=9\n"));

    // A settings file that cannot be read is never written over.
    const QString big = dir.filePath("big.ini");
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Makes the file ten bytes longer than the limit without writing any content.
        ASSERT_TRUE(f.resize(TIniFile::MaxFileSize + 10));
    }
    TOptionsManager m;
    m.Add(&value, "View", "Value");
    EXPECT_THROW(m.LoadFromIni(big), EIniError);
    // Saving merges into what the file already holds, so it has to read the file first and fails
    // on the same limit, leaving the size unchanged.
    EXPECT_THROW(m.SaveToIni(big), EIniError);
    EXPECT_EQ(QFileInfo(big).size(), TIniFile::MaxFileSize + 10);
}

TEST(OptionsManager, RegistryStoreReadsWholeValuesOnly)
{
    // Stands in for the registry in memory: the key path serves as the section name, and no file
    // is involved.
    TIniFile reg;
    bool flag = false;
    int32_t number = 1;
    QString wide = "unchanged";
    std::string utf8 = "old";
    TFont font;
    font.Name = "Before";
    // The registry calls take the key as an argument and use only the item's ident, so the section
    // given here plays no part.
    const TOptionsItem flagItem(&flag, "ignored", "Flag");
    const TOptionsItem numberItem(&number, "ignored", "Number");
    const TOptionsItem wideItem(&wide, "ignored", "Wide");
    const TOptionsItem utf8Item(&utf8, "ignored", "Name");
    const TOptionsItem fontItem(&font, "ignored", "Font");
    const QString key = "Software\\Quillmar\\Plakora\\Printer";

    // A key that does not exist reads nothing.
    flagItem.ReadFromReg(reg, key);
    EXPECT_FALSE(flag);

    flag = true;
    number = 42;
    utf8 = "Ünïcode";
    font.Name = "Written";
    flagItem.WriteToReg(reg, key);
    numberItem.WriteToReg(reg, key);
    utf8Item.WriteToReg(reg, key);
    fontItem.WriteToReg(reg, key);
    // A QString has no registry form and throws on writing, while the std::string above is stored.
    EXPECT_EQ(ErrorOf([&] { wideItem.WriteToReg(reg, key); }), "Unknown option type");
    // A line break cannot be part of a section name, so the key is refused and quoted in the error
    // text.
    EXPECT_EQ(ErrorOf([&] { numberItem.WriteToReg(reg, "bad\nkey"); }),
              "Cannot open registry key bad\nkey");
    EXPECT_EQ(reg.ReadString(key, "Flag", ""), "1");

    // Changed after writing, so the values expected below must come from the store.
    flag = false;
    number = 0;
    utf8.clear();
    font.Name = "Other";
    flagItem.ReadFromReg(reg, key);
    numberItem.ReadFromReg(reg, key);
    utf8Item.ReadFromReg(reg, key);
    fontItem.ReadFromReg(reg, key);
    EXPECT_TRUE(flag);
    EXPECT_EQ(number, 42);
    EXPECT_EQ(utf8, "Ünïcode");
    EXPECT_EQ(font.Name, "Written");

    // A damaged or missing part leaves the whole variable as it was.
    reg.WriteString(key, "Number", "forty");
    // Font_Name is still stored as "Written", but with the size missing the font must not be taken
    // in part. The ini load differs here: it takes each edge of a rectangle that it can read.
    reg.DeleteKey(key, "Font_Size");
    reg.WriteString(key, "Wide", "from the store");
    font.Name = "Kept";
    numberItem.ReadFromReg(reg, key);
    fontItem.ReadFromReg(reg, key);
    wideItem.ReadFromReg(reg, key);
    EXPECT_EQ(number, 42);
    EXPECT_EQ(font.Name, "Kept");
    // Reading a QString from the registry does nothing and raises no error, unlike writing one,
    // even though a value is there.
    EXPECT_EQ(wide, "unchanged");
}

// Seeds for the ini fuzz target, written by the options manager; run by hand with
// PLAKORA_SEED_DIR set and
//     --gtest_also_run_disabled_tests --gtest_filter='*WriteIniFuzzSeeds'
TEST(OptionsManagerSeeds, DISABLED_WriteIniFuzzSeeds)
{
    const QByteArray dir = qgetenv("PLAKORA_SEED_DIR");
    // qgetenv gives an empty array for an unset variable, and the seeds would otherwise land in
    // /fuzz_ini at the file system's root.
    ASSERT_FALSE(dir.isEmpty());
    const QString sub = QString::fromUtf8(dir) + "/fuzz_ini";
    QDir().mkpath(sub);
    const QString file = sub + "/written.ini";
    // SaveToIni keeps foreign content, so an old seed file would leak into the new one.
    QFile::remove(file);
    TSettings s;
    TOptionsManager m;
    s.Register(m);
    QString recent = "/home/user/Plakora templates/card.pkd";
    m.Add(&recent, " ", "File1");
    m.SaveToIni(file);
    ASSERT_TRUE(QFile::exists(file));
}

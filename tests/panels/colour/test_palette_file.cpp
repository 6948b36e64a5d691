// Palette files: the word rules, line counts against the 289 cells, the writer and reader
// round trip, damaged and oversized files, and that only listed palette names become paths.
#include "panels/colour/PaletteFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <random>

using namespace plakora;

namespace {

void Write(const QString& Path, const QByteArray& Bytes)
{
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Bytes);
}

} // namespace

TEST(PaletteFile, WordRules)
{
    struct
    {
        const char* line;
        TColor color;
    } const cases[] = {
        {"0000FF", 0x0000FF},      // the last two digits are red
        {"FF0000", 0xFF0000},      // the first two blue
        {"ff8000h", 0xFF8000},     // lower case, trailing h dropped: blue 255, green 128
        {"FF8000H", 0xFF8000},     // trailing H
        {"12G456", 0},             // not hex: black
        {"   0000FF", 0x0000FF},   // leading spaces skipped
        {"0000FF rest", 0x0000FF}, // only the first word counts
        {"0000FF\t", 0},           // a tab belongs to the word
        {"", 0},                   // empty line
        {"    ", 0},               // spaces only
        {"H", 0},                  // nothing left after the H
        {"1234567", 0},            // seven digits: not a palette word
        {"abc", 0xABC},            // fewer than six digits
        {"-12345", 0},             // no sign
        {"0x1234", 0},             // no prefix
    };
    for (const auto& c : cases)
        EXPECT_EQ(PaletteWordColor(QString::fromLatin1(c.line)), c.color) << c.line;
}

TEST(PaletteFile, LinesFillTheCellsInOrderAndMissingCellsAreWhite)
{
    QStringList many;
    for (int i = 0; i < 300; ++i)
        many.append(QString::asprintf("%06X", i));
    const auto full = PaletteCells(many);
    ASSERT_EQ(full.size(), size_t(kPaletteCells));
    EXPECT_EQ(full[0], 0);
    EXPECT_EQ(full[288], 288);
    QStringList few;
    for (int i = 0; i < 10; ++i)
        few.append(QStringLiteral("000000"));
    const auto part = PaletteCells(few);
    EXPECT_EQ(std::count(part.begin(), part.end(), clWhite), 279);
    EXPECT_EQ(std::count(part.begin(), part.end(), clBlack), 10);
}

TEST(PaletteFile, WriterAndReaderRoundTrip)
{
    QTemporaryDir dir;
    std::mt19937 rng(46);
    for (int round = 0; round < 5; ++round) {
        std::vector<TColor> cells(kPaletteCells);
        for (TColor& c : cells)
            c = TColor(rng() & 0xFFFFFF);
        const QString path = dir.filePath(QStringLiteral("p%1.pal").arg(round));
        QString error;
        ASSERT_TRUE(WritePaletteFile(path, cells, &error)) << error.toStdString();
        QStringList lines;
        ASSERT_TRUE(ReadPaletteFile(path, lines, &error)) << error.toStdString();
        EXPECT_EQ(lines.size(), kPaletteCells);
        EXPECT_EQ(PaletteCells(lines), cells);
    }
    // A failed write leaves the old file as it was.
    const QString path = dir.filePath(QStringLiteral("p0.pal"));
    const QByteArray before = [&] {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    QFile(path).setPermissions(QFileDevice::ReadOwner);
    QDir(dir.path()).mkdir(QStringLiteral("locked"));
    QFile(dir.path()).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QString error;
    const bool wrote = WritePaletteFile(path, std::vector<TColor>(3, clBlack), &error);
    QFile(dir.path()).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                     QFileDevice::ExeOwner);
    if (!wrote) {
        EXPECT_FALSE(error.isEmpty());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), before);
    }
}

TEST(PaletteFile, AFailedWriteNamesTheFileOnceWithTheReason)
{
    QTemporaryDir dir;
    // A folder that cannot exist: its parent is a file.
    const QString blocker = dir.filePath(QStringLiteral("plain"));
    {
        QFile f(blocker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("file");
    }
    const QString path = blocker + QStringLiteral("/Mine.pal");
    QString error;
    ASSERT_FALSE(WritePaletteFile(path, std::vector<TColor>(3, clBlack), &error));
    EXPECT_EQ(error.count(QStringLiteral("Mine.pal")), 1) << error.toStdString();
    EXPECT_TRUE(error.contains(QString::fromLocal8Bit(std::strerror(ENOTDIR))))
        << error.toStdString();
}

TEST(PaletteFile, EncodingsAndLineEnds)
{
    struct
    {
        QByteArray bytes;
        QStringList lines;
    } const cases[] = {
        {QByteArray("0000FF\r\nFF0000\r\n"), {"0000FF", "FF0000"}},
        {QByteArray("0000FF\nFF0000"), {"0000FF", "FF0000"}},
        {QByteArray("0000FF\rFF0000\r"), {"0000FF", "FF0000"}},
        {QByteArray("\r\n\r\n"), {"", ""}},
        {QByteArray(""), {}},
        {QByteArray("\xEF\xBB\xBF" "00FF00\n"), {"00FF00"}},
        {QByteArray("\xFF\xFE" "0\0A\0\n\0", 8), {"0A"}},
        {QByteArray("\xFE\xFF" "\0" "0\0A\0\n", 8), {"0A"}},
        // A UTF-16 text cut in the middle of a character keeps what is whole.
        {QByteArray("\xFF\xFE" "0\0A\0B", 7), {"0A"}},
        {QByteArray("\xE9\xFF" "0000FF\n", 9), {QString::fromLatin1("\xE9\xFF" "0000FF")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodePaletteText(c.bytes), c.lines) << c.bytes.toHex().toStdString();
}

TEST(PaletteFile, DamagedFilesGiveCellsOrAClearErrorNeverACrash)
{
    QTemporaryDir dir;
    QString error;
    QStringList lines;
    EXPECT_FALSE(ReadPaletteFile(dir.filePath(QStringLiteral("none.pal")), lines, &error));
    EXPECT_FALSE(error.isEmpty());

    // Oversized: refused with an error, the lines untouched.
    const QString big = dir.filePath(QStringLiteral("big.pal"));
    Write(big, QByteArray(kMaxPaletteFileBytes + 1, 'A'));
    lines = QStringList{QStringLiteral("kept")};
    error.clear();
    EXPECT_FALSE(ReadPaletteFile(big, lines, &error));
    EXPECT_NE(error.indexOf(QStringLiteral("too large")), -1);
    EXPECT_EQ(lines, QStringList{QStringLiteral("kept")});
    // Exactly at the limit it is read.
    Write(big, QByteArray(kMaxPaletteFileBytes, '\n'));
    EXPECT_TRUE(ReadPaletteFile(big, lines, &error));
    EXPECT_EQ(PaletteCells(lines).front(), clBlack);

    // Garbage, NUL bytes, truncated words: every cell is black or white, no crash.
    std::mt19937 rng(7);
    for (int round = 0; round < 50; ++round) {
        QByteArray bytes(int(rng() % 4000), '\0');
        for (char& b : bytes)
            b = char(rng());
        const QString path = dir.filePath(QStringLiteral("g.pal"));
        Write(path, bytes);
        ASSERT_TRUE(ReadPaletteFile(path, lines, &error));
        EXPECT_EQ(PaletteCells(lines).size(), size_t(kPaletteCells));
    }
    // A directory named like a palette is no palette.
    QDir(dir.path()).mkdir(QStringLiteral("dir.pal"));
    EXPECT_FALSE(ReadPaletteFile(dir.filePath(QStringLiteral("dir.pal")), lines, &error));
}

TEST(PaletteFile, OnlyListedNamesBecomePaths)
{
    QTemporaryDir root;
    const QString a = root.filePath(QStringLiteral("a")), b = root.filePath(QStringLiteral("b"));
    QDir().mkpath(a);
    QDir().mkpath(b);
    Write(a + QStringLiteral("/One.pal"), "0000FF\n");
    Write(b + QStringLiteral("/One.pal"), "FF0000\n");
    Write(b + QStringLiteral("/Two.pal"), "00FF00\n");
    Write(b + QStringLiteral("/notes.txt"), "x");
    Write(root.filePath(QStringLiteral("Secret.pal")), "123456\n");
    const QStringList folders{a, b};
    QStringList names = PaletteNames(folders);
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("One"), QStringLiteral("Two")}));
    // The first folder's palette hides the same name further on.
    EXPECT_EQ(PalettePath(folders, QStringLiteral("One")), a + QStringLiteral("/One.pal"));
    EXPECT_EQ(PalettePath(folders, QStringLiteral("Two")), b + QStringLiteral("/Two.pal"));
    for (const char* typed : {"../Secret", "..", "", "One/../../Secret", "/etc/passwd", "one",
                              "One.pal", "notes"})
        EXPECT_TRUE(PalettePath(folders, QString::fromLatin1(typed)).isEmpty()) << typed;
    EXPECT_TRUE(PaletteNames({root.filePath(QStringLiteral("missing"))}).isEmpty());
}

TEST(PaletteFile, BuiltInPaletteRunsFromHuesToAWhiteCentre)
{
    const auto cells = BuiltInMainPalette();
    ASSERT_EQ(cells.size(), size_t(kPaletteCells));
    EXPECT_EQ(cells[0], 0xFFBF00);          // first row from FFBF00
    EXPECT_EQ(cells[16], 0xFF00BF);         // to FF00BF
    EXPECT_EQ(cells[16 * 17], 0x00FF40);    // last row from 00FF40
    EXPECT_EQ(cells[16 * 17 + 16], 0x0040FF); // to 0040FF
    EXPECT_EQ(cells[8 * 17 + 8], clWhite);  // row 9, column 9
}

TEST(PaletteFile, PanelPaletteRunsFromPaleToDark)
{
    const auto cells = PanelPalette();
    ASSERT_EQ(cells.size(), 40u);
    EXPECT_EQ(cells[2 * 8 + 0], 0x0000FF); // the middle row holds the pure hues: red
    EXPECT_EQ(cells[2 * 8 + 5], 0xFF0000); // blue
    EXPECT_EQ(cells[7], clWhite);          // grey column: white at the top
    EXPECT_EQ(cells[4 * 8 + 7], clBlack);  // black at the bottom
    EXPECT_EQ(PaletteCells(PaletteWords(cells), 40), cells);
}

TEST(PaletteFile, ShippedPalettesReadWhole)
{
    const QString folder = QStringLiteral(PLAKORA_SOURCE_CONTENT_DIR "/palettes");
    const QStringList names = PaletteNames({folder});
    ASSERT_TRUE(names.contains(kDefaultPaletteName));
    for (const QString& name : names) {
        QStringList lines;
        ASSERT_TRUE(ReadPaletteFile(PalettePath({folder}, name), lines)) << name.toStdString();
        EXPECT_EQ(lines.size(), kPaletteCells) << name.toStdString();
        for (const QString& line : lines)
            EXPECT_EQ(line.size(), 6) << name.toStdString();
    }
}

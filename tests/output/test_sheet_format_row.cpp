// data2 rows read from a real table and checked: a table of faulty rows (zero and negative
// sizes, a zero pitch, huge counts, margins off the sheet, unknown sheets, text and NaN in
// numbers), and random rows whose accepted ones always give a usable layout.
#include "output/DataSchema.h"
#include "output/FormatSeed.h"
#include "output/SheetFormatRow.h"

#include "platform/db/DbTable.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace plakora;

namespace {

class SheetFormatRows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        db.Open(dir.filePath("data2.EDB"));
        db.Exec("PRAGMA synchronous = OFF"); // a scratch file: no need to wait for the disk
        CreateFormatTables(db);
    }
    // Stores the standard row with one field replaced, and reads it back.
    bool Read(const char* Field, const QVariant& Value, TSheetFormatRow& Row, QString& Error)
    {
        db.Exec("DELETE FROM data2");
        WriteFormatRows(db, {StandardFormatRow()});
        db.Exec(QStringLiteral("UPDATE data2 SET %1 = ?").arg(QLatin1String(Field)), {Value});
        TDbTable t(db, "data2");
        t.Open();
        return ReadSheetFormatRow(t, Row, Error);
    }
    QTemporaryDir dir;
    TDbConnection db;
};

TEST_F(SheetFormatRows, FaultyRowsAreRefusedWithAReason)
{
    struct Case
    {
        const char* field;
        QVariant value;
        bool reads;
        bool usable;
    };
    const std::vector<Case> cases = {
        {"DOCW", 90.0, true, true},
        {"DOCW", 0.0, true, false},
        {"DOCH", -50.0, true, false},
        {"DOCW", QString("abc"), false, false},
        {"DOCW", QString("NaN"), false, false},
        {"DOCW", QString("1e999"), false, false},
        {"DOCW", QString("90"), true, true}, // a number as text is a number
        {"DOCW", 1e300, false, false},
        {"GX", qlonglong(-90 * 36000), true, false}, // pitch 0
        {"GX", qlonglong(-100 * 36000), true, false},
        {"GX", qlonglong(-1 * 36000), true, true}, // overlapping cards are a layout
        {"NUMACROSS", 101, true, false},
        {"NUMACROSS", 100, true, true},
        {"NUMACROSS", -5, true, true}, // as many as fit
        {"NUMDOWN", qlonglong(1) << 40, false, false},
        {"MLEFT", qlonglong(-1), true, true}, // cards may start before the sheet's edge
        {"MLEFT", qlonglong(-20 * 36000), true, true},
        {"BTOP", qlonglong(-20 * 36000), true, true},
        {"MTOP", qlonglong(-20 * 36000 - 1), true, false},
        {"MLEFT", qlonglong(210 * 36000), true, false},
        {"MTOP", qlonglong(296 * 36000), true, true},
        {"BTOP", qlonglong(297 * 36000), true, false},
        {"MLEFT", 1e30, false, false},
        // Any other sheet name is a single sheet of WIDTH4 x HEIGHT3, as the print takes it.
        {"PAPER", QString("Foolscap"), true, true},
        {"PAPER", QString("SinglePK"), true, true},
        {"WIDTH4", 0.0, true, true}, // A4 needs no single size
        {"LANDSCAPE", QString("maybe"), false, false},
        {"LANDSCAPE", QString("True"), true, true}, // A4 turned: the margins still lie on it
        {"DOCW", QByteArray("\x01\x02", 2), false, false},
    };
    for (const Case& c : cases) {
        TSheetFormatRow row;
        QString error;
        const bool reads = Read(c.field, c.value, row, error);
        EXPECT_EQ(reads, c.reads) << c.field << " " << c.value.toString().toStdString();
        if (!reads) {
            EXPECT_FALSE(error.isEmpty());
            continue;
        }
        const QString problem = CheckSheetFormatRow(row);
        EXPECT_EQ(problem.isEmpty(), c.usable)
            << c.field << " " << c.value.toString().toStdString() << ": " << problem.toStdString();
    }
    TSheetFormatRow single = StandardFormatRow();
    single.PAPER = "Single";
    single.WIDTH4 = 0;
    EXPECT_FALSE(CheckSheetFormatRow(single).isEmpty()); // no sheet at all
}

// Cards across and down of a row as the sheet layout counts them for the bare card.
int32_t Across(const TSheetFormatRow& r)
{
    return ComputeSheetLayout(SheetLayoutInput(r, r.DOCW, r.DOCH, 0)).nx;
}
int32_t Down(const TSheetFormatRow& r)
{
    return ComputeSheetLayout(SheetLayoutInput(r, r.DOCW, r.DOCH, 0)).ny;
}

TEST_F(SheetFormatRows, CardsThatFitFollowTheSheet)
{
    TSheetFormatRow r = StandardFormatRow();
    r.NUMACROSS = 0;
    r.NUMDOWN = 0;
    r.MLEFT = 15 * 36000;
    r.GX = 0;
    EXPECT_EQ(Across(r), 2); // trunc((210 - 15 + 0) / 90)
    EXPECT_EQ(Down(r), 5);
    r.LANDSCAPE = true;
    EXPECT_EQ(Across(r), 3); // 297 wide
    r.DOCW = 400;            // no card fits: still one
    EXPECT_EQ(Across(r), 1);
    r = StandardFormatRow();
    r.NUMACROSS = 0;
    r.DOCW = 1;
    EXPECT_FALSE(CheckSheetFormatRow(r).isEmpty()); // 195 cards across
}

// Random rows straight into the table: text, NaN-like text, negative, zero and huge numbers.
// Every row either reads and checks with a reason, or gives a layout that can be drawn:
// finite sizes, a pitch above 0, 1 to 100 cards a side.
TEST_F(SheetFormatRows, RandomRowsNeverGiveAnUnusableLayout)
{
    std::mt19937 rng(20261216);
    const auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
    const auto number = [&]() -> QVariant {
        switch (pick(16)) {
        case 0:
            return QString("NaN");
        case 1:
            return QString("-inf");
        case 2:
            return QString("12,5");
        case 3:
            return QString("x");
        case 4:
            return 0;
        case 5:
            return -double(pick(1000));
        case 6:
            return double(1e12) * pick(3);
        case 7:
            return QVariant();
        default:
            return double(pick(400000)) / 100;
        }
    };
    const auto dbUnits = [&]() -> QVariant {
        switch (pick(9)) {
        case 0:
            return qlonglong(pick(20000000)) - 1000000;
        case 1:
            return QString("%1").arg(pick(2000000));
        case 2:
            return 9e18;
        default:
            return qlonglong(pick(30 * 36000));
        }
    };
    const char* papers[] = {"A4", "A3", "Letter", "Single", "SRA3+", "SinglePK", "", "Custom"};
    db.Exec("DELETE FROM data2");
    TDbTransaction tx(db);
    for (int i = 0; i < 600; ++i) {
        db.Exec("INSERT INTO data2 (VENDOR, LOCNAME, DOCW, DOCH, MLEFT, MTOP, BLEFT, BTOP, GX, GY, "
                "NUMACROSS, NUMDOWN, LANDSCAPE, PAPER, HEIGHT3, WIDTH4, CUTTYPE1) VALUES "
                "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                {"V", i, number(), number(), dbUnits(), dbUnits(), dbUnits(), dbUnits(), dbUnits(),
                 dbUnits(), pick(8) ? QVariant(pick(130) - 10) : QVariant("many"), pick(140) - 20,
                 pick(6) == 0 ? QVariant("yes") : QVariant(pick(2)), papers[pick(8)], number(),
                 number(), pick(3)});
    }
    tx.Commit();
    TDbTable t(db, "data2");
    t.Open();
    int usable = 0;
    for (t.First(); !t.Eof(); t.Next()) {
        TSheetFormatRow row;
        QString error;
        if (!ReadSheetFormatRow(t, row, error)) {
            EXPECT_FALSE(error.isEmpty());
            continue;
        }
        if (!CheckSheetFormatRow(row).isEmpty()) continue;
        ++usable;
        double w = 0, h = 0;
        ASSERT_TRUE(RowSheetSize(row, w, h));
        EXPECT_TRUE(std::isfinite(w) && w > 0 && std::isfinite(h) && h > 0);
        EXPECT_GT(row.DOCW + row.GX / SheetUnitsPerMm, 0);
        EXPECT_GT(row.DOCH + row.GY / SheetUnitsPerMm, 0);
        EXPECT_GE(row.MLEFT, 0);
        EXPECT_LT(row.MLEFT / SheetUnitsPerMm, w);
        const int32_t across = Across(row), down = Down(row);
        EXPECT_TRUE(across >= 1 && across <= MaxSheetSlotsPerAxis) << across;
        EXPECT_TRUE(down >= 1 && down <= MaxSheetSlotsPerAxis) << down;
        // With a bleed, as the miniature and the print lay it out: refused with a reason or
        // laid out within the same bounds.
        const TSheetLayout bled =
            ComputeSheetLayout(SheetLayoutInput(row, row.DOCW + 6, row.DOCH + 6, 3));
        if (bled.ok) {
            EXPECT_TRUE(bled.nx >= 1 && bled.nx <= across) << bled.nx;
            EXPECT_EQ(bled.sheetSlots.size(), size_t(bled.nx * bled.ny));
        } else {
            EXPECT_FALSE(bled.error.empty());
        }
    }
    // The generator reaches both sides of the check.
    EXPECT_GT(usable, 10);
    EXPECT_LT(usable, 600);
}

TEST(CardSheetsCsv, BrokenListsAreCountedNotTrusted)
{
    const QByteArray header =
        "maker,product,block,same_as,description,paper,paper_w_mm,paper_h_mm,card_w_mm,card_h_mm,"
        "corner_r_mm,across,down,left_mm,top_mm,pitch_x_mm,pitch_y_mm\n";
    TFormatSeed s =
        CardSheetsFromCsv(header + "A,1,0,,\"Cards, glossy\",A4,210,297,90,50,0,2,5,15,23.5,90,50\n"
                                   "A,2,0,,x,A4,210,297,0,50,0,2,5,15,23.5,90,50\n"
                                   "A,3,0,,x,A4,210,297,90,50,0,2,5,15,23.5,abc,50\n"
                                   "A,4,0,,x,A4,210,297,90,50,0,2,5,15,23.5,90,50\n"
                                   "A,4,1,,x,A4,210,297,90,50,0,2,5,15,23.5,90,50\n"
                                   "A,5,0,,Tent,Letter,215.9,279.4,90,50,0,1000,5,15,23.5,90,50\n"
                                   "A,6,0,,x,B5,176,250,85,55,0,2,4,3,15,85,55");
    ASSERT_EQ(s.Rows.size(), 2u);
    EXPECT_EQ(s.Rows[0].NAME, "Cards, glossy");
    EXPECT_EQ(s.Rows[1].PAPER, "Single"); // a sheet without a name is a single sheet
    EXPECT_EQ(s.Rows[1].WIDTH4, 176);
    EXPECT_EQ(s.LeftOutGridRows, 2);
    EXPECT_EQ(s.LeftOutProducts, 1);
    EXPECT_EQ(s.LeftOutInvalid, 3);
    EXPECT_EQ(s.Problems.size(), 3);
    EXPECT_TRUE(CardSheetsFromCsv("").Rows.empty());
    EXPECT_TRUE(CardSheetsFromCsv("maker,product\nA,1\n").Rows.empty());
    EXPECT_TRUE(CardSheetsFromCsv(QByteArray("\"unterminated,,,\n\n", 17)).Rows.empty());
}

} // namespace

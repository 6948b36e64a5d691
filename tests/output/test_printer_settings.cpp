// Printer settings: the device-mode text, the registry file per printer name, the chosen
// printer, unreadable files and the printer settings dialog.
#include "output/PrinterSettings.h"
#include "platform/ini/IniFile.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace plakora;

namespace {

// Settings pass between a QPrinter, a TPrinterDevMode, its text form and an ini file, and these
// tests check each step of that path. The device-mode tests need no file. The fixture tests get a
// temporary folder and a TPrinterRegistry on registry.ini inside it, so they share no saved state
// and start with no file. Some of them go round the registry and open, rewrite or block that file
// themselves, to check what the registry stores and how it copes with odd content.
struct RegistryFixture : testing::Test
{
    // Must stay declared before registry: members are initialised in declaration order, and the
    // registry's initialiser already asks dir for its path.
    QTemporaryDir dir;
    QString file() const { return dir.filePath("registry.ini"); }
    TPrinterRegistry registry{dir.filePath("registry.ini")};

    static void SetUpPrinter(QPrinter& p, QPageSize::PageSizeId size, bool landscape, int dpi)
    {
        // PDF output keeps the test away from the system's print queues, whose drivers could
        // refuse a page size or resolution.
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setPageSize(QPageSize(size));
        p.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
        p.setResolution(dpi);
    }
};

} // namespace

TEST(PrinterDevMode, TextRoundTripAndGarbage)
{
    TPrinterDevMode m;
    m.pageSizeKey = "Custom";
    m.paperWidthMm = 320;
    m.paperHeightMm = 450;
    m.landscape = true;
    m.dpi = 1200;
    m.color = false;
    m.duplex = QPrinter::DuplexLongSide;
    m.paperSource = QPrinter::Manual;
    m.copies = 3;
    const QString text = EncodePrinterDevMode(m);
    // Decoding over a default base means a field missing from the text would come back as the
    // default instead of the value set above.
    const TPrinterDevMode back = DecodePrinterDevMode(text, TPrinterDevMode{});
    EXPECT_EQ(back.pageSizeKey, "Custom");
    EXPECT_EQ(back.paperWidthMm, 320);
    EXPECT_EQ(back.paperHeightMm, 450);
    EXPECT_TRUE(back.landscape);
    EXPECT_EQ(back.dpi, 1200);
    EXPECT_FALSE(back.color);
    EXPECT_EQ(back.duplex, QPrinter::DuplexLongSide);
    EXPECT_EQ(back.paperSource, QPrinter::Manual);
    EXPECT_EQ(back.copies, 3);

    // Each bad field is ignored and the base value stays.
    const char* bad[] = {
        "size=Foo",       "size=",      "width=nan",  "width=-5",     "height=1e9",
        "orientation=up", "dpi=0",      "dpi=100000", "dpi=abc",      "color=2",
        "duplex=9",       "source=-1",  "copies=0",   "copies=99999", "=A4",
        "garbage",        "size=A4=A5", ";;;",        "width=inf",    "copies=3.5",
    };
    // The base is the very record that produced text, so encoding the result again compares all
    // fields at once. Some entries are no numbers at all, while others, such as width=-5 or
    // dpi=100000, parse but fall outside the accepted range.
    TPrinterDevMode base = m;
    for (const char* b : bad) {
        SCOPED_TRACE(b);
        const TPrinterDevMode d = DecodePrinterDevMode(QString::fromLatin1(b), base);
        EXPECT_EQ(EncodePrinterDevMode(d), text);
    }
    // Fields are read one by one: good ones next to bad ones still count.
    const TPrinterDevMode mixed = DecodePrinterDevMode("dpi=-1;size=A5;copies=x;Color=1", base);
    // Traced over the base: dpi=-1 leaves 1200, size=A5 replaces Custom, copies=x is dropped, and
    // Color=1 turns false into true, which also shows that keys match without regard to case.
    EXPECT_EQ(mixed.pageSizeKey, "A5");
    EXPECT_EQ(mixed.dpi, 1200);
    EXPECT_TRUE(mixed.color);
}

TEST(PrinterDevMode, CaptureAndApplyOnAPrinter)
{
    QPrinter p(QPrinter::HighResolution);
    p.setOutputFormat(QPrinter::PdfFormat);
    TPrinterDevMode m;
    m.pageSizeKey = "Custom";
    m.paperWidthMm = 330;
    m.paperHeightMm = 480;
    m.landscape = true;
    m.dpi = 300;
    m.copies = 2;
    ApplyPrinterDevMode(p, m);
    EXPECT_EQ(p.pageLayout().orientation(), QPageLayout::Landscape);
    EXPECT_EQ(p.resolution(), 300);
    EXPECT_EQ(p.copyCount(), 2);
    const TPrinterDevMode c = CapturePrinterDevMode(p);
    EXPECT_EQ(c.pageSizeKey, "Custom");
    // Width and height describe the upright paper: landscape is on, yet 330 x 480 comes back
    // unswapped. The tolerance leaves room for unit conversion inside the printer.
    EXPECT_NEAR(c.paperWidthMm, 330, 0.01);
    EXPECT_NEAR(c.paperHeightMm, 480, 0.01);
    EXPECT_TRUE(c.landscape);

    m.pageSizeKey = "A5";
    m.landscape = false;
    // The record still carries 330 x 480 mm, but a named size wins over the millimetres. Reusing
    // the same printer also shows that the earlier custom size and landscape are replaced.
    ApplyPrinterDevMode(p, m);
    EXPECT_EQ(p.pageLayout().pageSize().id(), QPageSize::A5);
    EXPECT_EQ(CapturePrinterDevMode(p).pageSizeKey, "A5");
}

TEST_F(RegistryFixture, EachPrinterKeepsItsOwnSettings)
{
    QPrinter office, photo;
    SetUpPrinter(office, QPageSize::A5, true, 300);
    SetUpPrinter(photo, QPageSize::Letter, false, 600);
    registry.SavePrinterSettings("Office", office);
    registry.SavePrinterSettings("Photo", photo);

    QPrinter p;
    // Page size, orientation and resolution all differ from Office's here, so a load that skipped
    // one of them would be noticed.
    SetUpPrinter(p, QPageSize::A4, false, 150);
    ASSERT_TRUE(registry.LoadPrinterSettings("Office", p));
    EXPECT_EQ(p.pageLayout().pageSize().id(), QPageSize::A5);
    EXPECT_EQ(p.pageLayout().orientation(), QPageLayout::Landscape);
    EXPECT_EQ(p.resolution(), 300);
    ASSERT_TRUE(registry.LoadPrinterSettings("Photo", p));
    EXPECT_EQ(p.pageLayout().pageSize().id(), QPageSize::Letter);
    EXPECT_EQ(p.pageLayout().orientation(), QPageLayout::Portrait);
    EXPECT_EQ(p.resolution(), 600);
    // Printer names compare without case (as CUPS queues do); an unknown one restores nothing.
    ASSERT_TRUE(registry.LoadPrinterSettings("OFFICE", p));
    // Photo had just set 600, so 300 can only come from Office's entry.
    EXPECT_EQ(p.resolution(), 300);
    EXPECT_FALSE(registry.LoadPrinterSettings("Gone", p));
    EXPECT_FALSE(registry.LoadPrinterSettings("", p));
    EXPECT_EQ(p.resolution(), 300);

    // The values stand in the registry's section, one per printer.
    const TIniFile ini(file());
    // A separate TIniFile reads the result, so this sees what reached the disk. Loading as OFFICE
    // added no third key.
    EXPECT_EQ(ini.SectionKeys("Software\\Plakora\\Printer"), QStringList({"Office", "Photo"}));
}

TEST_F(RegistryFixture, PrinterNamesAnIniKeyCannotHold)
{
    // Each name holds something ini syntax treats specially: an equals sign, blanks at the ends, a
    // comment or section mark. The name a%3Db is there because it looks like the escaped form of
    // a=b, so the percent sign must be escaped too.
    const QStringList names = {"a=b",  "100%", " lead", "trail ",     ";semi", "[box",
                               "Łódź", "a=b ", "a%3Db", "\u00A0nbsp", "tab\t"};
    QStringList keys;
    for (const QString& n : names)
        keys << TPrinterRegistry::PrinterValueName(n);
    EXPECT_EQ(keys[0], "a%3Db");
    EXPECT_EQ(keys[6], "Łódź");
    // A set drops duplicates, so equal sizes mean no two names share a key.
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), names.size());
    int dpi = 100;
    for (const QString& n : names) {
        QPrinter p;
        // Resolutions run 100, 101 and so on, one per name. All are saved before any is read, so
        // an entry overwritten by a later name shows up as a wrong number.
        SetUpPrinter(p, QPageSize::A4, false, dpi++);
        registry.SavePrinterSettings(n, p);
    }
    dpi = 100;
    for (const QString& n : names) {
        SCOPED_TRACE(n.toStdString());
        QPrinter p;
        ASSERT_TRUE(registry.LoadPrinterSettings(n, p));
        EXPECT_EQ(p.resolution(), dpi++);
    }
}

TEST_F(RegistryFixture, ChosenPrinter)
{
    const QStringList two = {"Office", "Photo"};
    EXPECT_EQ(registry.LoadCurrentPrinter(two), -1); // no file yet
    registry.SaveCurrentPrinter(two, 1);
    EXPECT_EQ(registry.LoadCurrentPrinter(two), 1);
    // The name wins when the list changed order; a gone name falls back to the index.
    EXPECT_EQ(registry.LoadCurrentPrinter({"Photo", "Office"}), 0);
    // Photo was saved at index 1 and is in neither place here, so the stored index picks Draft.
    EXPECT_EQ(registry.LoadCurrentPrinter({"Label", "Draft"}), 1);
    EXPECT_EQ(registry.LoadCurrentPrinter({}), -1);

    struct Row
    {
        const char* current;
        int32_t expected;
    };
    // With two printers listed, a number out of range (3 or -1) falls back to the first one, while
    // text that is no number gives -1.
    const Row rows[] = {{"3", 0}, {"-1", 0}, {"0", 0}, {"1", 1}, {"abc", -1}, {"", -1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.current);
        TIniFile ini(file());
        // Removes the name stored by the save above, leaving the index alone to decide.
        ini.EraseSection("Software\\Plakora\\CurrentPrinter");
        ini.WriteString("Software\\Plakora\\CurrentPrinter", "Current", r.current);
        ini.UpdateFile();
        EXPECT_EQ(registry.LoadCurrentPrinter({"Label", "Draft"}), r.expected);
    }
    // A section without "Current" restores nothing.
    TIniFile ini(file());
    ini.EraseSection("Software\\Plakora\\CurrentPrinter");
    ini.WriteString("Software\\Plakora\\CurrentPrinter", "Other", "1");
    ini.UpdateFile();
    EXPECT_EQ(registry.LoadCurrentPrinter(two), -1);
}

TEST_F(RegistryFixture, UnreadableFileRestoresNothing)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir("registry.ini")); // a folder where the file should be
    QPrinter p;
    SetUpPrinter(p, QPageSize::A4, false, 150);
    EXPECT_EQ(registry.LoadCurrentPrinter({"Office"}), -1);
    EXPECT_FALSE(registry.LoadPrinterSettings("Office", p));
    // A failed load leaves the printer untouched. Loading reports failure by its return value,
    // whereas the saves below throw.
    EXPECT_EQ(p.resolution(), 150);
    EXPECT_THROW(registry.SavePrinterSettings("Office", p), EIniError);
    EXPECT_THROW(registry.SaveCurrentPrinter({"Office"}, 0), EIniError);
}

TEST_F(RegistryFixture, SelectPrinterSavesChoiceAndRestoresSettings)
{
    QPrinter saved;
    SetUpPrinter(saved, QPageSize::A3, true, 240);
    registry.SavePrinterSettings("Nowhere-B", saved);
    QPrinter p;
    SetUpPrinter(p, QPageSize::A4, false, 150);
    // Names the system does not have keep the printer's output; the choice and settings apply.
    SelectPrinter(p, {"Nowhere-A", "Nowhere-B"}, 1, registry);
    EXPECT_EQ(registry.LoadCurrentPrinter({"Nowhere-A", "Nowhere-B"}), 1);
    EXPECT_EQ(p.pageLayout().pageSize().id(), QPageSize::A3);
    EXPECT_EQ(p.resolution(), 240);
    // Index 5 in a list of one must not overwrite the stored choice, which the next line still
    // finds as 1.
    SelectPrinter(p, {"Nowhere-A"}, 5, registry); // out of range: nothing
    EXPECT_EQ(registry.LoadCurrentPrinter({"Nowhere-A", "Nowhere-B"}), 1);
}

TEST_F(RegistryFixture, SettingsDialogCancelledOrConfirmed)
{
    QPrinter p;
    SetUpPrinter(p, QPageSize::A4, false, 300);
    // Cancelled has to come first: a confirmed run stores Office, and the check that cancelling
    // stored nothing would then fail.
    for (bool confirm : {false, true}) {
        SCOPED_TRACE(confirm ? "confirmed" : "cancelled");
        bool shown = false;
        // Queued before the dialog opens because the call below blocks. The timer fires inside the
        // dialog's own event loop and closes it from there.
        QTimer::singleShot(0, [&] {
            QWidget* w = QApplication::activeModalWidget();
            auto* d = qobject_cast<QDialog*>(w);
            ASSERT_NE(d, nullptr);
            shown = d->objectName() == "PrinterSettingsDialog";
            confirm ? d->accept() : d->reject();
        });
        EXPECT_EQ(RunPrinterSettingsDialog(p, "Office", registry, nullptr), confirm);
        EXPECT_TRUE(shown);
        EXPECT_EQ(p.pageLayout().pageSize().id(), QPageSize::A4);
        QPrinter other;
        // The return value tells whether an entry for Office exists, which is how saving on
        // confirm is observed.
        EXPECT_EQ(registry.LoadPrinterSettings("Office", other), confirm);
    }
}

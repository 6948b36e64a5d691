// Card documents: the three forms a document file can take, damaged, truncated, random and
// oversized input refused with a reason, the thumbnail's sizes, the bleed and the paper
// carried through a save, the side thumbnail rule, a save that fails half-way leaving the
// old file, and the main window's New, Save As, Exit and start with the file.
#include "app/DocumentFile.h"
#include "app/ExceptionHandler.h"
#include "app/FileDialogs.h"
#include "app/HistoryFiles.h"
#include "app/LangConstants.h"
#include "app/LangMessageDlg.h"
#include "app/forms/Gallery.h"
#include "app/frmMain.h"
#include "output/DataModule.h"
#include "output/FormatSeed.h"

#include "engine/effects/dtpGroupShape.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/model/dtpError.h"
#include "engine/model/dtpPage.h"
#include "engine/model/dtpUiServices.h"
#include "engine/resources/dtpResourceDecodes.h"
#include "engine/resources/dtpResourceLock.h"
#include "engine/shapes/dtpBitmapShape.h"
#include "engine/shapes/dtpExposedMetafile.h"
#include "engine/shapes/dtpFreehandShape.h"
#include "engine/shapes/dtpLineShape.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "engine/shapes/dtpShapeKinds.h"
#include "engine/storage/ZlibStream.h"
#include "engine/storage/sdStorage.h"
#include "engine/text/dtpFontManager.h"
#include "engine/text/dtpPolygonText.h"
#include "engine/text/dtpTextKinds.h"
#include "engine/text/dtpTextShape.h"
#include "engine/view/dtpDocumentControl.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/imageio/ImageIO.h"
#include "platform/lang/LangFile.h"
#include "support/DeflateBytes.h"
#include "support/MetafileWriter.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <zlib.h>

#include <random>

using namespace plakora;
using plakora::test::Deflate;

namespace {

// The archive of a card with Shapes rectangles on its front.
QByteArray CardArchive(int Shapes)
{
    TdtpDocument doc;
    doc.SetDefaultPageWidth(85);
    doc.SetDefaultPageHeight(55);
    doc.SetPageCount(2);
    doc.Pages(0)->SetName("Front");
    doc.Pages(1)->SetName("Back");
    doc.SetCurrentPageIndex(0);
    for (int i = 0; i < Shapes; ++i) {
        auto r = std::make_unique<TdtpRectangleShape>();
        r->SetDocBounds(5 + 10 * float(i), 5, 8, 8);
        doc.ShapeAdd(std::move(r));
    }
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    doc.SaveToStream(out);
    return out.data();
}

QByteArray PkdFile(const QByteArray& Archive)
{
    TsdStorage container;
    container.StreamWrite("thumb", QByteArray("\xFF\xD8 not a real picture"));
    container.StreamWrite("page", Deflate(Archive));
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    container.SaveToStream(out);
    return out.data();
}

void WriteFile(const QString& Name, const QByteArray& Bytes)
{
    QFile f(Name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Bytes);
}

class DocumentFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeEngine();
        RegisterShapeKindClasses();
    }
};

} // namespace

TEST_F(DocumentFile, ReadsTheThreeFormsAndRefusesDamage)
{
    const QByteArray archive = CardArchive(3);
    const QByteArray pkd = PkdFile(archive);
    struct Case
    {
        const char* Name;
        QByteArray Bytes;
        int Shapes; // -1: refused
    };
    const Case cases[] = {
        {"pkd", pkd, 3},
        {"bare archive", archive, 3},
        {"bare zlib", Deflate(archive), 3},
        {"empty", QByteArray(), -1},
        {"garbage", QByteArray(5000, 'x'), -1},
        {"cut zlib", Deflate(archive).left(100), -1},
        {"zlib of garbage", Deflate(QByteArray(3000, 'q')), -1},
        {"cut pkd", pkd.left(pkd.size() / 2), -1},
        {"STOR and nothing", QByteArray("STOR\x01\x01"), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TdtpDocument doc;
        TsdStorage container;
        if (c.Shapes < 0) {
            EXPECT_THROW(ReadDocumentBytes(doc, container, c.Bytes), EDtpError);
        } else {
            ReadDocumentBytes(doc, container, c.Bytes);
            ASSERT_EQ(doc.PageCount(), 2);
            doc.SetCurrentPageIndex(0);
            EXPECT_EQ(doc.ShapeCount(), c.Shapes);
            EXPECT_FLOAT_EQ(doc.Pages(0)->PageWidth(), 85);
            EXPECT_FALSE(doc.Modified());
        }
        EXPECT_EQ(container.StreamCount(), 0); // the scratch container is left empty
    }
}

TEST_F(DocumentFile, InflatingStopsAtTheLimit)
{
    const QByteArray zeros(4 * 1024 * 1024, '\0');
    const QByteArray packed = Deflate(zeros);
    EXPECT_LT(packed.size(), 64 * 1024);
    EXPECT_EQ(InflateZlib(packed, zeros.size()), zeros);
    EXPECT_THROW(InflateZlib(packed, zeros.size() - 1), EDtpError);
    EXPECT_THROW(InflateZlib(packed.left(packed.size() - 8), MaxDocumentArchiveSize), EDtpError);
}

TEST_F(DocumentFile, TheWindowOpensACardAndKeepsItsDocumentOnFailure)
{
    QTemporaryDir dir;
    const TAppFolders folders =
        TAppFolders::FromRoots(dir.filePath("content"), dir.filePath("xdg"), dir.path());
    std::vector<TMessageRequest> messages;
    auto old = SetMessageDialogHandler([&](const TMessageRequest& r) {
        messages.push_back(r);
        return ModalResults::mrOk;
    });
    const QString good = dir.filePath("good.pkd");
    WriteFile(good, PkdFile(CardArchive(4)));
    const QString bad = dir.filePath("bad.pkd");
    WriteFile(bad, PkdFile(CardArchive(4)).left(300));

    TfrmMain w(folders, {good});
    w.FormCreate();
    w.show();
    w.FadeTimer()->stop();
    EXPECT_TRUE(messages.empty());
    TdtpDocument* doc = w.Document();
    EXPECT_EQ(w.FileName(), QFileInfo(good).absoluteFilePath());
    EXPECT_EQ(doc->CurrentPageIndex(), 0);
    EXPECT_EQ(doc->ShapeCount(), 4);
    EXPECT_FALSE(doc->Modified());
    EXPECT_EQ(doc->UndoCount(), 0);
    EXPECT_EQ(w.PageTabs()->count(), 2);

    // An edit, then a file that cannot be read: the edited card stays, with its name.
    doc->Shapes(0)->SetDocLeft(30);
    ASSERT_TRUE(doc->Modified());
    w.LoadTemplates(bad);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].DlgType, mtError);
    EXPECT_TRUE(messages[0].Msg.startsWith("\"bad.pkd\" is not a Plakora card"))
        << messages[0].Msg.toStdString();
    EXPECT_EQ(w.FileName(), QFileInfo(good).absoluteFilePath());
    ASSERT_EQ(doc->PageCount(), 2);
    EXPECT_EQ(doc->ShapeCount(), 4);
    EXPECT_FLOAT_EQ(doc->Shapes(0)->DocLeft(), 30);
    EXPECT_TRUE(doc->Modified());

    // The same file handed over by a second start: Cancel keeps the edited card, No opens.
    std::vector<int32_t> answers = {ModalResults::mrCancel, ModalResults::mrNo};
    SetMessageDialogHandler([&](const TMessageRequest& r) {
        messages.push_back(r);
        const int32_t a = answers.front();
        answers.erase(answers.begin());
        return a;
    });
    messages.clear();
    w.OpenHandedOver(good);
    EXPECT_FLOAT_EQ(doc->Shapes(0)->DocLeft(), 30);
    w.OpenHandedOver(good);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].Buttons.Bits(), 11); // Yes, No, Cancel
    EXPECT_FLOAT_EQ(doc->Shapes(0)->DocLeft(), 5);
    EXPECT_FALSE(doc->Modified());

    w.close();
    SetMessageDialogHandler(old);
}

// Seeds for the document-file fuzz target; run by hand with PLAKORA_SEED_DIR set and
//     --gtest_also_run_disabled_tests --gtest_filter='*WriteDocumentFileFuzzSeeds'
TEST_F(DocumentFile, DISABLED_WriteDocumentFileFuzzSeeds)
{
    const QByteArray dir = qgetenv("PLAKORA_SEED_DIR");
    ASSERT_FALSE(dir.isEmpty());
    const QString sub = QString::fromUtf8(dir) + "/fuzz_pkd";
    QDir().mkpath(sub);
    const QByteArray archive = CardArchive(2);
    WriteFile(sub + "/card.pkd", PkdFile(archive));
    WriteFile(sub + "/bare_zlib.bin", Deflate(archive));
    WriteFile(sub + "/empty_card.pkd", PkdFile(CardArchive(0)));
    // A card saved the way the program saves it, with a shape of every kind built so far.
    TdtpDocument doc;
    doc.SetDefaultPageWidth(90);
    doc.SetDefaultPageHeight(50.8f);
    doc.SetPageCount(2);
    std::vector<std::unique_ptr<TdtpShape>> shapes;
    shapes.push_back(std::make_unique<TdtpRectangleShape>());
    shapes.push_back(std::make_unique<TdtpEllipseShape>());
    shapes.push_back(std::make_unique<TdtpRoundRectShape>());
    shapes.push_back(std::make_unique<TdtpStarShape>());
    shapes.push_back(std::make_unique<TdtpTriangleShape>());
    shapes.push_back(std::make_unique<TdtpLineShape>());
    shapes.push_back(std::make_unique<TdtpFreehandShape>());
    shapes.push_back(std::make_unique<TdtpTextShape>());
    shapes.push_back(std::make_unique<TdtpMemoShape>());
    shapes.push_back(std::make_unique<TdtpGroupShape>());
    float x = 2;
    for (auto& s : shapes) {
        s->SetDocBounds(x, 5, 8, 8);
        x += 8;
        doc.ShapeAdd(std::move(s));
    }
    TsdStorage scratch;
    QFile out(sub + "/saved_card.pkd");
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    WriteDocument(doc, scratch, out);
}

namespace {

// A device that takes Limit bytes and then fails every write.
class TFailingDevice : public QIODevice
{
public:
    explicit TFailingDevice(qint64 Limit) : FLimit(Limit) { open(QIODevice::WriteOnly); }
    qint64 Written = 0;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 Size) override
    {
        if (Written + Size > FLimit) return -1;
        Written += Size;
        return Size;
    }

private:
    qint64 FLimit;
};

QByteArray ReadAll(const QString& Name)
{
    QFile f(Name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray Jpeg(int W, int H)
{
    TBitmap32 b;
    b.SetSize(W, H);
    b.Clear(0xFF336699);
    TJpegWriteOptions o;
    o.Quality = 80;
    return EncodeJpeg(b, o);
}

class DocumentWindow : public DocumentFile
{
protected:
    void SetUp() override
    {
        DocumentFile::SetUp();
        folders = TAppFolders::FromRoots(dir.filePath("content"), dir.filePath("xdg"),
                                         dir.filePath("Documents"));
        old = SetMessageDialogHandler([this](const TMessageRequest& r) {
            messages.push_back(r);
            return ModalResults::mrOk;
        });
        oldFiles = SetFileDialogHandler([this](const TFileDialogRequest& r) {
            fileRequests.push_back(r);
            return fileAnswer;
        });
    }
    void TearDown() override
    {
        SetMessageDialogHandler(old);
        SetFileDialogHandler(oldFiles);
    }
    std::unique_ptr<TfrmMain> Window(const QStringList& Arguments = {})
    {
        auto w = std::make_unique<TfrmMain>(folders, Arguments);
        w->FormCreate();
        w->show();
        w->FadeTimer()->stop();
        return w;
    }

    QTemporaryDir dir;
    TAppFolders folders;
    std::vector<TMessageRequest> messages;
    std::vector<TFileDialogRequest> fileRequests;
    QString fileAnswer;
    TMessageDialogHandler old;
    TFileDialogHandler oldFiles;
};

} // namespace

TEST_F(DocumentFile, ThumbnailSizesFollowThePage)
{
    struct Case
    {
        float W, H;
        int PW, PH;
    };
    for (const Case& c :
         {Case{90, 50.8f, 270, 150}, Case{50, 90, 150, 270}, Case{60, 60, 150, 150}}) {
        SCOPED_TRACE(c.W);
        TdtpDocument doc;
        doc.SetDefaultPageWidth(c.W);
        doc.SetDefaultPageHeight(c.H);
        doc.SetPageCount(2);
        auto r = std::make_unique<TdtpRectangleShape>();
        r->SetDocBounds(5, 5, 20, 20);
        doc.ShapeAdd(std::move(r));
        TsdStorage scratch;
        QBuffer out;
        out.open(QIODevice::ReadWrite);
        WriteDocument(doc, scratch, out);
        EXPECT_EQ(scratch.StreamCount(), 0);
        TsdStorage file;
        out.seek(0);
        file.LoadCopyFromStream(out);
        ASSERT_EQ(file.StreamCount(), 2);
        EXPECT_EQ(file.StreamNames(0), "thumb");
        EXPECT_EQ(file.StreamNames(1), "page");
        const TImageInfo info = ReadImageInfo(file.StreamRead("thumb"), false);
        EXPECT_EQ(info.Type, TImageFileType::Jpeg);
        EXPECT_EQ(info.Width, c.PW);
        EXPECT_EQ(info.Height, c.PH);
        // "page" is the zlib stream of the archive and reads back.
        TdtpDocument back;
        ReadDocumentBytes(back, scratch, out.data());
        EXPECT_EQ(back.ShapeCount(), 1);
    }
}

TEST_F(DocumentFile, ReadersRefuseBadInputAndLeaveTheDocument)
{
    const QByteArray archive = CardArchive(3);
    std::mt19937 random(7);
    QByteArray noise(4096, '\0');
    for (char& c : noise)
        c = char(random());
    // A stream that inflates to 64 times its size, cut off before its end.
    const QByteArray zeros = Deflate(QByteArray(1 << 20, '\0'));
    struct Case
    {
        const char* Name;
        QByteArray Bytes;
        // 1 reads whole, 0 is refused, -1 either (a container cut short opens with what it
        // still holds).
        int Reads;
    };
    const Case cases[] = {
        {"pkd", PkdFile(archive), 1},
        {"bare archive", archive, 1},
        {"bare zlib", Deflate(archive), 1},
        {"truncated pkd", PkdFile(archive).left(PkdFile(archive).size() - 40), 0},
        {"truncated zlib", Deflate(archive).left(Deflate(archive).size() / 2), 0},
        {"truncated archive", archive.left(archive.size() / 2), -1},
        {"random", noise, 0},
        {"empty", QByteArray(), 0},
        {"STOR and garbage", QByteArray("STOR") + noise, 0},
        {"zeros", zeros, 0},
        {"pkd of zeros",
         [&] {
             TsdStorage c;
             c.StreamWrite("page", zeros);
             QBuffer b;
             b.open(QIODevice::ReadWrite);
             c.SaveToStream(b);
             return b.data();
         }(),
         0},
        // Another program's container: no "page", no "Index.xml".
        {"foreign container",
         [&] {
             TsdStorage c;
             c.StreamWrite("other", "not ours");
             QBuffer b;
             b.open(QIODevice::ReadWrite);
             c.SaveToStream(b);
             return b.data();
         }(),
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TdtpDocument doc;
        doc.SetPageCount(2);
        doc.ShapeAdd(std::make_unique<TdtpRectangleShape>());
        TsdStorage scratch;
        const QString path = QDir::temp().filePath(
            QStringLiteral("plakora_reader_%1.pkd").arg(QCoreApplication::applicationPid()));
        WriteFile(path, c.Bytes);
        if (c.Reads == 1) {
            EXPECT_NO_THROW(ReadDocumentFile(doc, scratch, path));
            EXPECT_EQ(doc.ShapeCount(), 3);
        } else if (c.Reads == -1) {
            try {
                ReadDocumentFile(doc, scratch, path);
            } catch (const EDtpError&) {
            }
        } else {
            // Refused in words a user reads, the reader's own words after them.
            try {
                ReadDocumentFile(doc, scratch, path);
                ADD_FAILURE() << "read";
            } catch (const ENotACardError& e) {
                const QString text = e.Message();
                EXPECT_TRUE(text.startsWith(QStringLiteral("\"%1\" is not a Plakora card, or the "
                                                           "card is damaged.")
                                                .arg(QFileInfo(path).fileName())))
                    << text.toStdString();
                EXPECT_FALSE(e.Detail().isEmpty());
                EXPECT_TRUE(text.endsWith(e.Detail()));
            }
        }
        EXPECT_EQ(scratch.StreamCount(), 0);
        QFile::remove(path);
    }
}

TEST_F(DocumentFile, ABombStopsAtTheArchiveLimitWithoutTakingItsSize)
{
    // 520 MB of zeros in well under a megabyte, read as the document reader reads it.
    TDeflateWriter writer;
    const QByteArray chunk(1 << 20, '\0');
    for (int i = 0; i < 520; ++i)
        ASSERT_EQ(writer.write(chunk), chunk.size());
    writer.Finish();
    ASSERT_LT(writer.Output().size(), 1 << 20);
    QBuffer source;
    source.setData(writer.Output());
    source.open(QIODevice::ReadOnly);
    TInflateReader reader(source, MaxDocumentArchiveSize);
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    qint64 n = 0;
    while ((n = reader.read(buffer.data(), buffer.size())) > 0) {
    }
    EXPECT_EQ(n, -1);
    EXPECT_TRUE(reader.Failed());
    EXPECT_EQ(reader.ErrorText(), "The document's data is too large");
    EXPECT_LE(reader.Produced(), MaxDocumentArchiveSize);
}

TEST_F(DocumentFile, OnlyAnOldThumbnailBesideTheDocumentIsDeleted)
{
    QTemporaryDir dir;
    const QString doc = dir.filePath("Smith.pkd");
    WriteFile(doc, "x");
    EXPECT_EQ(SideThumbnailName(doc), dir.filePath("Smith.jpg"));
    EXPECT_TRUE(SideThumbnailName(dir.filePath("card.pkdx")).isEmpty());
    EXPECT_TRUE(SideThumbnailName(dir.filePath("x.jpg")).isEmpty());
    struct Case
    {
        const char* Name;
        QByteArray Bytes;
        bool Deleted;
    };
    const Case cases[] = {
        {"old thumbnail", Jpeg(270, 150), true}, {"old portrait thumbnail", Jpeg(150, 270), true},
        {"photo", Jpeg(800, 600), false},        {"not a picture", QByteArray("hello"), false},
        {"empty", QByteArray(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteFile(dir.filePath("Smith.jpg"), c.Bytes);
        EXPECT_EQ(RemoveOldSideThumbnail(doc), c.Deleted);
        EXPECT_EQ(QFile::exists(dir.filePath("Smith.jpg")), !c.Deleted);
    }
    // A link to a thumbnail is not followed.
    WriteFile(dir.filePath("real.jpg"), Jpeg(270, 150));
    QFile::remove(dir.filePath("Smith.jpg"));
    QFile::link(dir.filePath("real.jpg"), dir.filePath("Smith.jpg"));
    EXPECT_FALSE(RemoveOldSideThumbnail(doc));
    EXPECT_TRUE(QFile::exists(dir.filePath("real.jpg")));
}

TEST_F(DocumentFile, ASaveThatFailsLeavesTheOldFile)
{
    QTemporaryDir dir;
    TdtpDocument doc;
    doc.SetPageCount(2);
    doc.ShapeAdd(std::make_unique<TdtpRectangleShape>());
    TsdStorage scratch;
    // A device that fails half-way: the write raises.
    QBuffer whole;
    whole.open(QIODevice::ReadWrite);
    WriteDocument(doc, scratch, whole);
    for (qint64 limit : {qint64(0), qint64(10), whole.size() / 2, whole.size() - 1}) {
        TFailingDevice device(limit);
        EXPECT_THROW(WriteDocument(doc, scratch, device), std::exception) << limit;
        EXPECT_EQ(scratch.StreamCount(), 0);
    }
    // A target whose folder takes no new file: nothing is written, the old file stays.
    const QString target = dir.filePath("locked/card.pkd");
    QDir().mkpath(dir.filePath("locked"));
    WriteFile(target, "the old card");
    // (Permissions do not stop the superuser; the engine's refusal below stops everyone.)
    QFile::setPermissions(dir.filePath("locked"), QFile::ReadOwner | QFile::ExeOwner);
    if (!QFileInfo(dir.filePath("locked")).isWritable()) {
        EXPECT_THROW(SaveDocumentFile(doc, scratch, target), EDocumentFileNotCreated);
        EXPECT_EQ(ReadAll(target), "the old card");
    }
    QFile::setPermissions(dir.filePath("locked"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The engine refuses to save while it works: the temporary file is dropped.
    doc.BeginWorking(0);
    EXPECT_THROW(SaveDocumentFile(doc, scratch, target), EDtpError);
    doc.EndWorking();
    EXPECT_EQ(ReadAll(target), "the old card");
    EXPECT_EQ(QDir(dir.filePath("locked")).entryList(QDir::Files), QStringList{"card.pkd"});
    // Then it can: the new file replaces the old one whole.
    SaveDocumentFile(doc, scratch, target);
    TdtpDocument back;
    ReadDocumentFile(back, scratch, target);
    EXPECT_EQ(back.ShapeCount(), 1);
    EXPECT_EQ(QDir(dir.filePath("locked")).entryList(QDir::Files), QStringList{"card.pkd"});
}

TEST_F(DocumentWindow, SaveAndLoadCarryBleedPaperAndBleedDisplay)
{
    struct Case
    {
        double Bleed;
        float BackMargin; // written into the back page before saving, 0: the bleed
        const char* Vendor;
        const char* Model;
        const char* Shows;
        double Reopened;
    };
    const Case cases[] = {
        {3, 0, "Avery", "C32010", "TAK", 3},
        {0, 0, "", "", "NIE", 0},
        {2, 7, "Zweckform", "Łódź 85x55", "NIE", 0},
        {1.5, -2, "Standard", "Standard 90x50", "TAK", 0},
    };
    {
        // The formats the cards name are in the database, so that applying them after the
        // load keeps them; a card without a maker shows the built-in format.
        auto w = Window();
        std::vector<TSheetFormatRow> rows;
        for (const auto& [vendor, model] :
             {std::pair{"Avery", "C32010"}, std::pair{"Zweckform", "Łódź 85x55"}}) {
            TSheetFormatRow r = StandardFormatRow();
            r.VENDOR = QString::fromUtf8(vendor);
            r.LOCNAME = QString::fromUtf8(model);
            rows.push_back(r);
        }
        WriteFormatRows(w->DataModule()->dbase1, rows);
        w->close();
    }
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Vendor);
        const QString file = dir.filePath(QStringLiteral("card%1.pkd").arg(n++));
        {
            auto w = Window();
            w->Globals().BleedSize = c.Bleed;
            w->Globals().Vendor = QString::fromUtf8(c.Vendor);
            w->Globals().PaperModel = QString::fromUtf8(c.Model);
            // The user ticks or clears the box; the global of an earlier card says otherwise.
            auto* box = w->findChild<QCheckBox*>("sCheckBox4");
            ASSERT_NE(box, nullptr);
            const bool shows = QLatin1String(c.Shows) == QLatin1String("TAK");
            if (box->isChecked() != shows) box->click();
            w->Globals().DocShowBleeds = shows ? "NIE" : "TAK";
            fileAnswer = file;
            ASSERT_TRUE(w->acFileSaveAsExecute());
            if (c.BackMargin != 0) {
                w->Document()->Pages(1)->SetMarginLeft(c.BackMargin);
                w->SaveDocument(file);
            }
            EXPECT_FALSE(w->Document()->Modified());
            EXPECT_EQ(w->FileName(), file);
            w->close();
        }
        auto w = Window({file});
        EXPECT_EQ(w->FileName(), file);
        EXPECT_DOUBLE_EQ(w->Globals().BleedSize, c.Reopened);
        EXPECT_DOUBLE_EQ(w->Globals().AppliedBleed, c.Reopened);
        EXPECT_FLOAT_EQ(w->Document()->Pages(0)->MarginLeft(), 0);
        EXPECT_FLOAT_EQ(w->Document()->Pages(1)->MarginLeft(), 0);
        const bool none = *c.Vendor == 0;
        EXPECT_EQ(w->Globals().Vendor, none ? "Standard" : QString::fromUtf8(c.Vendor));
        EXPECT_EQ(w->Globals().PaperModel, none ? "Standard 90x50" : QString::fromUtf8(c.Model));
        EXPECT_EQ(w->Globals().DocShowBleeds, c.Shows);
        EXPECT_EQ(w->findChild<QCheckBox*>("sCheckBox4")->isChecked(),
                  QLatin1String(c.Shows) == QLatin1String("TAK"));
        EXPECT_FALSE(w->Document()->Modified());
        // The file is the top of the recent list.
        ASSERT_FALSE(w->History()->Items().isEmpty());
        EXPECT_EQ(w->History()->Items().first(), file);
        w->close();
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(DocumentWindow, ACardOfAFormatNotInTheDatabaseKeepsItsSizeAndNames)
{
    const QString file = dir.filePath(QStringLiteral("gone.pkd"));
    {
        auto w = Window();
        w->Globals().BleedSize = 2;
        w->Globals().Vendor = QStringLiteral("Gone Ltd");
        w->Globals().PaperModel = QStringLiteral("Vanished 85x55");
        w->Globals().CardWidth100 = 8500;
        w->Globals().CardHeight100 = 5500;
        w->ApplyPageSizeAndBleed();
        EXPECT_FLOAT_EQ(w->Document()->Pages(0)->PageWidth(), 89);
        fileAnswer = file;
        ASSERT_TRUE(w->acFileSaveAsExecute());
        w->close();
    }
    messages.clear();
    auto w = Window({file});
    // Not "Standard 90x50": the card's own size and names, and the user is told why.
    for (int p = 0; p < 2; ++p) {
        EXPECT_FLOAT_EQ(w->Document()->Pages(p)->PageWidth(), 89);
        EXPECT_FLOAT_EQ(w->Document()->Pages(p)->PageHeight(), 59);
    }
    EXPECT_EQ(w->Globals().Vendor, "Gone Ltd");
    EXPECT_EQ(w->Globals().PaperModel, "Vanished 85x55");
    EXPECT_EQ(w->findChild<QLabel*>("spaper")->text(), "Vanished 85x55");
    EXPECT_DOUBLE_EQ(w->Globals().CardWidth, 85);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].Msg.contains("Vanished 85x55")) << messages[0].Msg.toStdString();
    EXPECT_TRUE(messages[0].Msg.contains("not in the sheet-format database"));
    EXPECT_FALSE(w->Document()->Modified());
    // Saved again, it still names its format.
    w->SaveDocument(file);
    w->close();
    messages.clear();
    auto again = Window({file});
    EXPECT_EQ(again->Globals().PaperModel, "Vanished 85x55");
    EXPECT_EQ(messages.size(), 1u);
    // A card that names no format keeps its size too, without a word: the name "Standard
    // 85x55" is made from its size.
    {
        TdtpDocument bare;
        bare.SetDefaultPageWidth(85);
        bare.SetDefaultPageHeight(55);
        bare.SetPageCount(2);
        TsdStorage scratch;
        SaveDocumentFile(bare, scratch, dir.filePath("bare.pkd"));
    }
    messages.clear();
    again->Globals().GalleryMode.clear();
    ASSERT_TRUE(again->LoadTemplates(dir.filePath("bare.pkd")));
    again->sdblselectClick();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(again->Globals().PaperModel, "Standard 85x55");
    EXPECT_FLOAT_EQ(again->Document()->Pages(0)->PageWidth(), 85);
    // A format the user picks later (not a card's) still falls back to the standard one.
    messages.clear();
    again->sdblselectClick();
    EXPECT_EQ(again->Globals().PaperModel, "Standard 90x50");
    EXPECT_FLOAT_EQ(again->Document()->Pages(0)->PageWidth(), 90);
    again->close();
}

TEST_F(DocumentWindow, NewShapesSaveAsExitAndStartWithTheFile)
{
    const QString file = dir.filePath("Documents/mine.pkd");
    QDir().mkpath(dir.filePath("Documents"));
    // A user's photo beside it stays; an old thumbnail goes.
    WriteFile(dir.filePath("Documents/mine.jpg"), Jpeg(270, 150));
    {
        auto w = Window();
        w->Action("acFileNew")->trigger();
        TdtpDocument* doc = w->Document();
        EXPECT_EQ(doc->ShapeCount(), 0);
        EXPECT_TRUE(w->FileName().isEmpty());
        for (int i = 0; i < 3; ++i) {
            auto r = std::make_unique<TdtpRectangleShape>();
            r->SetDocBounds(5 + 10 * float(i), 7, 8, 9);
            doc->ShapeAdd(std::move(r));
        }
        doc->SetModified(true);
        w->UpdateActions();
        EXPECT_TRUE(w->Action("acFileSave")->isEnabled());
        // Save without a name is Save As; cancelling writes nothing.
        fileAnswer.clear();
        w->Action("acFileSave")->trigger();
        ASSERT_EQ(fileRequests.size(), 1u);
        EXPECT_TRUE(fileRequests[0].Save);
        EXPECT_EQ(fileRequests[0].DefaultSuffix, "pkd");
        EXPECT_EQ(fileRequests[0].Directory, folders.TemplatesDir);
        EXPECT_TRUE(doc->Modified());
        fileAnswer = file;
        w->Action("acFileSaveAs")->trigger();
        EXPECT_TRUE(QFile::exists(file));
        EXPECT_FALSE(QFile::exists(dir.filePath("Documents/mine.jpg")));
        EXPECT_FALSE(doc->Modified());
        EXPECT_FALSE(w->Action("acFileSave")->isEnabled());
        EXPECT_EQ(w->windowTitle(), "Plakora [ mine.pkd ]");
        // Exit closes without a question.
        w->Action("acExit")->trigger();
        EXPECT_FALSE(w->isVisible());
    }
    EXPECT_TRUE(messages.empty());
    {
        auto w = Window({file});
        TdtpDocument* doc = w->Document();
        ASSERT_EQ(doc->ShapeCount(), 3);
        EXPECT_FLOAT_EQ(doc->Shapes(2)->DocLeft(), 25);
        EXPECT_FLOAT_EQ(doc->Shapes(2)->DocHeight(), 9);
        EXPECT_EQ(w->History()->Items().first(), file);
        // An edit and Save: the same file, through a new one renamed over it.
        doc->Shapes(0)->SetDocLeft(40);
        ASSERT_TRUE(w->acFileSaveExecute());
        EXPECT_EQ(fileRequests.size(), 2u);
        w->close();
    }
    auto w = Window({file});
    EXPECT_FLOAT_EQ(w->Document()->Shapes(0)->DocLeft(), 40);
    w->close();
}

TEST_F(DocumentWindow, AFailedSaveSaysSoAndKeepsTheOldFile)
{
    const QString file = dir.filePath("card.pkd");
    WriteFile(file, PkdFile(CardArchive(2)));
    const QByteArray before = ReadAll(file);
    auto w = Window({file});
    TdtpDocument* doc = w->Document();
    ASSERT_EQ(doc->ShapeCount(), 2);
    doc->Shapes(0)->SetDocLeft(33);
    // The engine refuses to save while it works: the save fails after the new file was
    // begun, and the old one must stay as it was.
    doc->BeginWorking(0);
    messages.clear();
    EXPECT_FALSE(w->acFileSaveExecute());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].DlgType, mtError);
    EXPECT_TRUE(messages[0].Msg.contains("working already")) << messages[0].Msg.toStdString();
    EXPECT_EQ(ReadAll(file), before);
    EXPECT_TRUE(doc->Modified());
    // Save As says "save file error !!!" once, with why, and the log keeps why.
    fileAnswer = file;
    messages.clear();
    EXPECT_FALSE(w->acFileSaveAsExecute());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].Msg.startsWith("save file error !!!\n\n"))
        << messages[0].Msg.toStdString();
    EXPECT_TRUE(messages[0].Msg.contains("working already")) << messages[0].Msg.toStdString();
    EXPECT_EQ(ReadAll(file), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"card.pkd"});
    ASSERT_EQ(w->ExceptionHandler()->Log().size(), 6);
    EXPECT_TRUE(w->ExceptionHandler()->Log()[4].contains("save file error !!! ("));
    EXPECT_TRUE(w->ExceptionHandler()->Log()[4].contains("working already"));
    doc->EndWorking();
    // Once the engine is free, Save writes the edit.
    EXPECT_TRUE(w->acFileSaveExecute());
    EXPECT_NE(ReadAll(file), before);
    w->close();
    auto again = Window({file});
    EXPECT_FLOAT_EQ(again->Document()->Shapes(0)->DocLeft(), 33);
    again->close();
}

TEST_F(DocumentWindow, AFileThatFailsIsNotAdoptedAndTheTemplateModeKeepsNoName)
{
    const QString good = dir.filePath("good.pkd");
    WriteFile(good, PkdFile(CardArchive(2)));
    const QString bad = dir.filePath("bad.pkd");
    WriteFile(bad, QByteArray("garbage that is no card"));
    auto w = Window();
    w->Document()->SetModified(false);
    EXPECT_FALSE(w->LoadTemplates(bad));
    EXPECT_TRUE(w->FileName().isEmpty());
    EXPECT_TRUE(w->DocumentControl()->isVisible());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(w->History()->Items().isEmpty());
    // A template: loaded, but without its name and not among the recent files.
    w->Globals().GalleryMode = "nowy";
    EXPECT_TRUE(w->LoadTemplates(good));
    EXPECT_TRUE(w->FileName().isEmpty());
    EXPECT_TRUE(w->History()->Items().isEmpty());
    EXPECT_EQ(w->Document()->ShapeCount(), 2);
    EXPECT_TRUE(w->DocumentControl()->isVisible());
    // An edit after the load marks the document again.
    w->Document()->Shapes(0)->SetDocLeft(44);
    EXPECT_TRUE(w->Document()->Modified());
    // Open: Cancel in the question leaves everything; No opens through the dialog.
    w->Globals().GalleryMode.clear();
    std::vector<int32_t> answers = {ModalResults::mrCancel, ModalResults::mrNo};
    SetMessageDialogHandler([&](const TMessageRequest& r) {
        messages.push_back(r);
        const int32_t a = answers.front();
        answers.erase(answers.begin());
        return a;
    });
    fileAnswer = good;
    // Open takes its file from the gallery, whose "Load from file..." asks the file dialog.
    TForm11 gallery(w->Folders(), w->Globals());
    w->SetForm("Form11", &gallery);
    const TGalleryHandler oldGallery =
        SetGalleryHandler([](TForm11& Gallery) { Gallery.lsb1->click(); });
    w->Action("acFileOpen")->trigger();
    EXPECT_TRUE(fileRequests.empty());
    EXPECT_FLOAT_EQ(w->Document()->Shapes(0)->DocLeft(), 44);
    w->Action("acFileOpen")->trigger();
    ASSERT_EQ(fileRequests.size(), 1u);
    EXPECT_EQ(fileRequests[0].Filter, "Plakora (*.pkd)");
    EXPECT_EQ(w->FileName(), good);
    EXPECT_FALSE(w->Document()->Modified());
    EXPECT_EQ(w->Globals().GalleryMode, "loadnew");
    SetGalleryHandler(oldGallery);
    w->SetForm("Form11", nullptr);
    w->close();
}

namespace {

// A card of Pages pages of which every page from the third on is cut short.
void WriteBrokenPagesCard(const QString& File, int Pages)
{
    TdtpDocument doc;
    doc.SetDefaultPageWidth(85);
    doc.SetDefaultPageHeight(55);
    doc.SetPageCount(Pages);
    for (int i = 0; i < Pages; ++i) {
        doc.SetCurrentPageIndex(i);
        auto r = std::make_unique<TdtpRectangleShape>();
        r->SetDocBounds(5, 5, 8, 8);
        doc.ShapeAdd(std::move(r));
    }
    doc.SetCurrentPageIndex(0);
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    doc.SaveToStream(out);
    TsdStorage archive;
    out.seek(0);
    archive.LoadCopyFromStream(out);
    for (int i = 3; i <= Pages; ++i) {
        const QString entry = TdtpDocument::PageEntryName(i);
        archive.StreamWrite(entry, archive.StreamRead(entry).left(60));
    }
    QBuffer broken;
    broken.open(QIODevice::ReadWrite);
    archive.SaveToStream(broken);
    WriteFile(File, PkdFile(broken.data()));
}

} // namespace

TEST_F(DocumentWindow, TheUnreadablePagesOfACardAreToldInOneMessage)
{
    // A card of 20 pages of which every page from the third on is cut short.
    constexpr int Pages = 20;
    const QString file = dir.filePath("broken pages.pkd");
    WriteBrokenPagesCard(file, Pages);

    // The engine's messages reach the boxes as they do in the program.
    SetShowMessageHandler([](const QString& text) {
        LangMessageDlg(text, mtCustom, TMsgDlgButtons{mbOK}, 0, 0);
    });
    auto w = Window({file});
    SetShowMessageHandler(nullptr);
    EXPECT_EQ(w->FileName(), file);
    ASSERT_EQ(messages.size(), 1u);
    const QString& text = messages[0].Msg;
    EXPECT_TRUE(text.contains("18 page(s) of \"broken pages.pkd\" could not be read")) << text.toStdString();
    QStringList numbers;
    for (int i = 3; i <= Pages; ++i)
        numbers << QString::number(i);
    EXPECT_TRUE(text.contains(numbers.join(", ") + ".")) << text.toStdString();
    EXPECT_TRUE(text.contains("... and 8 more.")) << text.toStdString();
    // The pages that were read are there; the others keep what is stored of them.
    EXPECT_EQ(w->Document()->PageCount(), Pages);
    EXPECT_EQ(w->Document()->Pages(1)->GetShapeCount(), 1);
    EXPECT_TRUE(w->Document()->Pages(2)->LoadFailed());
    w->close();
}

// The message about the unreadable pages, and every page's own line, are in the language in
// use: the engine tells the page's number and reason, the window words them.
TEST_F(DocumentWindow, TheUnreadablePagesAreToldInTheLanguageInUse)
{
    const QString file = dir.filePath("broken pages.pkd");
    WriteBrokenPagesCard(file, 4);
    const QString content = QStringLiteral(PLAKORA_SOURCE_CONTENT_DIR);
    QDir().mkpath(folders.ExeDir + "lang");
    for (const char* language : {"English", "Polski", "Deutsch"}) {
        SCOPED_TRACE(language);
        const QString lng = QString::fromLatin1(language) + ".lng";
        QFile::copy(content + "/lang/" + lng, folders.ExeDir + "lang/" + lng);
    }
    for (const char* language : {"English", "Polski", "Deutsch"}) {
        SCOPED_TRACE(language);
        TLangFile texts;
        ASSERT_TRUE(texts.LoadFromFile(content + "/lang/" + language + ".lng"));
        auto w = Window();
        const int index = w->LanguageList()->findText(QString::fromLatin1(language));
        ASSERT_GE(index, 0);
        w->LanguageList()->setCurrentIndex(index);
        w->cbLanguageChange();
        messages.clear();
        EXPECT_TRUE(w->LoadDocument(file));
        ASSERT_EQ(messages.size(), 1u);
        const QString& text = messages[0].Msg;
        EXPECT_TRUE(text.startsWith(FormatLangText(texts.Constant("strUnreadablePages"),
                                                   {"2", "broken pages.pkd", "3, 4"})))
            << text.toStdString();
        // Each page's line: its number, then the reader's reason.
        for (const char* page : {"3", "4"})
            EXPECT_TRUE(text.contains(
                u'\n' + FormatLangText(texts.Constant("strPageUnreadable"), {page, QString()})))
                << text.toStdString();
        w->Document()->SetModified(false);
        w->close();
    }
}

// A card whose texts ask for a face this machine cannot make opens with its texts kept, and
// the reason is told once in the one message about the card (not once for each text).
TEST_F(DocumentWindow, AFaceThatCannotBeMadeIsToldOnceWhenACardOpens)
{
    RegisterTextShapeClasses(); // as the program does at start: texts get the document's fonts
    const QString face = QStringLiteral("DejaVu Sans");
    TdtpDocument doc;
    doc.SetDefaultPageWidth(85);
    doc.SetDefaultPageHeight(55);
    doc.SetPageCount(2);
    for (int i = 0; i < 3; ++i) {
        auto t = std::make_unique<TdtpPolygonText>();
        TdtpPolygonText* raw = t.get();
        doc.ShapeAdd(std::move(t));
        raw->SetFontName(face);
        raw->SetText(QStringLiteral("Line %1").arg(i));
    }
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    doc.SaveToStream(out);
    const QString file = dir.filePath("faces.pkd");
    WriteFile(file, PkdFile(out.data()));

    auto w = Window();
    TdtpFontManager::OfDocument(w->Document())
        ->SetFaceResolver(
            [face](const QString& Name, uint8_t Style) -> std::shared_ptr<const TOutlineFont> {
                if (Name == face) return nullptr;
                return CreateOutlineFont(Name, Style);
            });
    messages.clear();
    SetShowMessageHandler(
        [](const QString& text) { LangMessageDlg(text, mtCustom, TMsgDlgButtons{mbOK}, 0, 0); });
    ASSERT_TRUE(w->LoadDocument(file));
    QCoreApplication::processEvents();
    SetShowMessageHandler(nullptr);
    ASSERT_EQ(messages.size(), 1u);
    const QString why = QStringLiteral("Unable to create font with name \"%1\"").arg(face);
    EXPECT_EQ(messages[0].Msg.count(why), 1) << messages[0].Msg.toStdString();
    EXPECT_EQ(w->Document()->Pages(0)->GetShapeCount(), 3);
    w->close();
}

// Opening a card decodes each of its pictures once: the check for undecodable ones decodes
// them, and the first paint of the page shown uses what the check decoded, even when the other
// page holds more pictures than the resources keep decoded and they trim after the open; bytes
// that do not decode are not decoded again by the paints.
TEST_F(DocumentWindow, OpeningACardDecodesEachPictureOnceUpToItsFirstPaints)
{
    const auto png = [](TColor32 Colour) {
        TBitmap32 b(16, 16);
        b.Clear(Colour);
        return EncodePng(b);
    };
    TdtpDocument doc;
    doc.SetDefaultPageWidth(85);
    doc.SetDefaultPageHeight(55);
    doc.SetPageCount(2);
    const auto picture = [&doc](const QByteArray& Bytes, float Left, float Top) {
        auto b = std::make_unique<TdtpBitmapShape>();
        b->Image()->LoadFromBytes(Bytes, QStringLiteral(".png"));
        b->SetDocBounds(Left, Top, 10, 10);
        doc.ShapeAdd(std::move(b));
    };
    // The back first: twelve pictures, more than the resources keep decoded.
    doc.SetCurrentPageIndex(1);
    for (int i = 0; i < 12; ++i)
        picture(png(0xFF000000 | uint32_t(0x0A0B0C * (i + 1))), float(i % 6) * 12,
                float(i / 6) * 12);
    doc.SetCurrentPageIndex(0);
    picture(png(0xFFFF0000), 5, 5);  // red
    picture(png(0xFF0000FF), 30, 5); // blue
    picture(QByteArray("not a picture"), 55, 5);
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    doc.SaveToStream(out);
    const QString file = dir.filePath("pictures.pkd");
    WriteFile(file, PkdFile(out.data()));
    constexpr int kPictures = 15;

    auto w = Window();
    messages.clear();
    const uint64_t before = ResourceDecodeCount();
    ASSERT_TRUE(w->LoadDocument(file));
    ASSERT_EQ(w->Document()->CurrentPageIndex(), 0);
    EXPECT_EQ(ResourceDecodeCount() - before, uint64_t(kPictures)) << "the check decodes each";
    ASSERT_EQ(messages.size(), 1u) << "the bytes that do not decode are named";
    // The resource thread may trim at any time after the open.
    TrimResources();
    QCoreApplication::processEvents();
    QWidget* view = w->DocumentControl()->viewport();
    for (int paint = 0; paint < 3; ++paint) {
        const QImage shown = view->grab().toImage();
        ASSERT_FALSE(shown.isNull());
    }
    const QImage front = w->Document()->Pages(0)->RenderToImage(96);
    const auto at = [&front](float X, float Y) {
        return front.pixel(int(X * float(front.width()) / 85),
                           int(Y * float(front.height()) / 55)) &
               0xFFFFFF;
    };
    EXPECT_EQ(at(10, 10), 0xFF0000u);
    EXPECT_EQ(at(35, 10), 0x0000FFu);
    EXPECT_EQ(ResourceDecodeCount() - before, uint64_t(kPictures))
        << "the paints of the page shown decode nothing again";
    w->Document()->SetModified(false);
    w->close();
}

// A card whose clipart and picture bytes do not decode opens with everything else shown: one
// message names each of them by its page and its caption in the layers list, once for the
// open (painting the pages again says nothing more), and their bytes stay in the card.
TEST_F(DocumentWindow, UndecodablePicturesOfACardAreNamedOnceAndKept)
{
    const QByteArray damagedWmf("\xD7\xCD\xC6\x9A\x00\x00", 6); // a placeable key, cut short
    const QByteArray notAPicture("not a picture");
    test::TEmfWriter good(100, 100);
    good.CreateBrush(1, 0, 0xFF0000).Select(1).Rectangle(0, 0, 100, 100);
    TdtpDocument doc;
    doc.SetDefaultPageWidth(85);
    doc.SetDefaultPageHeight(55);
    doc.SetPageCount(2);
    const auto clipart = [](const QByteArray& Bytes, float Left) {
        auto m = std::make_unique<TdtpExposedMetafile>();
        m->Image()->LoadFromBytes(Bytes, QStringLiteral(".wmf"));
        m->SetDocBounds(Left, 10, 20, 20);
        return m;
    };
    doc.SetCurrentPageIndex(0);
    doc.ShapeAdd(clipart(good.Bytes(), 5));        // shape 0: reads
    doc.ShapeAdd(clipart(damagedWmf, 30));         // shape 1
    auto picture = std::make_unique<TdtpBitmapShape>();
    picture->Image()->LoadFromBytes(notAPicture, QStringLiteral(".png"));
    picture->SetDocBounds(55, 10, 20, 20);
    doc.ShapeAdd(std::move(picture));              // shape 2
    doc.SetCurrentPageIndex(1);
    auto group = std::make_unique<TdtpGroupShape>();
    group->SetDocBounds(0, 0, 40, 40);
    group->ShapeAdd(clipart(damagedWmf, 5));
    doc.ShapeAdd(std::make_unique<TdtpRectangleShape>()); // shape 0
    doc.ShapeAdd(std::move(group));                       // shape 1
    doc.SetCurrentPageIndex(0);
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    doc.SaveToStream(out);
    const QString file = dir.filePath("damaged pictures.pkd");
    WriteFile(file, PkdFile(out.data()));

    auto w = Window();
    for (int open = 0; open < 2; ++open) {
        SCOPED_TRACE(open);
        messages.clear();
        ASSERT_TRUE(w->LoadDocument(file));
        for (int i = 0; i < 3; ++i) {
            w->Document()->Pages(i % 2)->RenderToImage(96);
            QCoreApplication::processEvents();
        }
        ASSERT_EQ(messages.size(), 1u);
        const QString& text = messages[0].Msg;
        const QString meta = w->Action("acShapeAddMeta")->text().remove(u'&');
        const QString bitmap = w->Action("acShapeAddBitmap")->text().remove(u'&');
        const QString group = QStringLiteral("Shapes 1");
        EXPECT_TRUE(text.startsWith(QStringLiteral(
            "\"damaged pictures.pkd\" is open, but 3 of its pictures cannot be shown")))
            << text.toStdString();
        for (const QString& line :
             {QStringLiteral("Page 1, %1 1: ").arg(meta), QStringLiteral("Page 1, %1 2: ").arg(bitmap),
              QStringLiteral("Page 2, %1: ").arg(group)})
            EXPECT_EQ(text.count(QLatin1Char('\n') + line), 1) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("%1 0").arg(meta))) << text.toStdString();
        // What reads is shown: the good clipart's blue and the card's shapes.
        TdtpDocument& d = *w->Document();
        ASSERT_EQ(d.Pages(0)->GetShapeCount(), 3);
        ASSERT_EQ(d.Pages(1)->GetShapeCount(), 2);
        const QImage front = d.Pages(0)->RenderToImage(96);
        EXPECT_EQ(front.pixel(front.width() * 15 / 85, front.height() * 20 / 55) & 0xFFFFFF,
                  0x0000FFu);
        // The damaged bytes stay as they were.
        auto* m = dynamic_cast<TdtpExposedMetafile*>(d.Pages(0)->GetShape(1));
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->Image()->Bytes(), damagedWmf);
        auto* b = dynamic_cast<TdtpBitmapShape*>(d.Pages(0)->GetShape(2));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->Image()->Bytes(), notAPicture);
    }
    w->close();
}

// Reading card documents: the three forms a document file can take, damaged and oversized
// input refused with a reason, and the main window keeping what was open when a file cannot
// be read.
#include "app/DocumentFile.h"
#include "app/LangMessageDlg.h"
#include "app/frmMain.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/model/dtpError.h"
#include "engine/model/dtpPage.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "engine/shapes/dtpShapeKinds.h"
#include "engine/storage/sdStorage.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <zlib.h>

using namespace plakora;

namespace {

QByteArray Deflate(const QByteArray& Data)
{
    uLongf size = compressBound(uLong(Data.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                        reinterpret_cast<const Bytef*>(Data.constData()), uLong(Data.size()),
                        Z_DEFAULT_COMPRESSION),
              Z_OK);
    out.resize(qsizetype(size));
    return out;
}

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
    EXPECT_THROW(InflateZlib(packed.left(packed.size() - 8)), EDtpError);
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
    EXPECT_TRUE(messages[0].Msg.contains("bad.pkd"));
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
}

// The image exports of an offscreen main window as the user saves them: the print preview's
// "Export as image..." proposes the card's name with the chosen type's extension and writes a
// name typed without one in that type; the card's "Export as Image" saves through the image
// save dialog, without its preview, and writes with the options its "Advanced..." gives (the
// JPEG quality, whether a TIFF is compressed).
#include "MainWindowTestFolders.h"
#include "app/FileDialogs.h"
#include "app/LangMessageDlg.h"
#include "app/forms/ImageDialogs.h"
#include "app/frmMain.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "output/ExportImage.h"
#include "output/frmDemo.h"
#include "platform/imageio/ImageIO.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>
#include <tiffio.h>

#include <functional>

using namespace plakora;

namespace {

QByteArray ReadAll(const QString& File)
{
    QFile f(File);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs Step on the first file dialog that shows; a file dialog of another kind than the
// image save dialog is counted in Other and closed.
void OnFileDialog(QObject* Context, int& Other, std::function<void(TImageFileDialog&)> Step)
{
    auto* poll = new QTimer(Context);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, &Other, Step] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* d = qobject_cast<QFileDialog*>(w);
            if (!d || !d->isVisible()) continue;
            poll->stop();
            poll->deleteLater();
            if (auto* image = dynamic_cast<TImageFileDialog*>(d))
                Step(*image);
            else {
                ++Other;
                d->reject();
            }
            return;
        }
    });
    poll->start(10);
}

class MainExports : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        folders = PrepareMainWindowTest(dir);
        QDir().mkpath(folders.DocumentsDir);
        oldMessages = SetMessageDialogHandler([this](const TMessageRequest& r) {
            messages << r.Msg;
            return ModalResults::mrOk;
        });
        w = std::make_unique<TfrmMain>(folders, QStringList());
        w->FormCreate();
        w->show();
        w->FadeTimer()->stop();
        doc = w->Document();
        // A card of many coloured edges, so that the JPEG quality shows in the file's size.
        for (int i = 0; i < 40; ++i) {
            auto r = std::make_unique<TdtpRectangleShape>();
            r->SetDocBounds(float(i % 8) * 11 + 0.3f, float(i / 8) * 9.7f + 0.2f, 7.7f, 6.1f);
            r->SetFillColor(TColor(uint32_t(0x102030 * (i + 1)) & 0xFFFFFF));
            r->SetDocAngle(float(i * 7));
            doc->Pages(0)->ShapeAdd(std::move(r));
        }
        doc->SetModified(false);
    }
    void TearDown() override
    {
        SetFileDialogHandler(nullptr);
        doc->SetModified(false);
        w.reset();
        SetMessageDialogHandler(oldMessages);
    }
    // Saves the card as Name in the test's folder, so that it has a name.
    void SaveCardAs(const QString& Name)
    {
        const QString file = dir.filePath(Name);
        SetFileDialogHandler([file](const TFileDialogRequest&) { return file; });
        w->Action(QStringLiteral("acFileSaveAs"))->trigger();
        SetFileDialogHandler(nullptr);
        ASSERT_TRUE(QFile::exists(file));
    }

    QTemporaryDir dir;
    TAppFolders folders;
    QStringList messages;
    TMessageDialogHandler oldMessages;
    std::unique_ptr<TfrmMain> w;
    TdtpDocument* doc = nullptr;
};

} // namespace

TEST_F(MainExports, ThePreviewsImageExportProposesTheCardsNameAndWritesTheChosenType)
{
    SaveCardAs("acme.pkd");
    std::vector<TFileDialogRequest> asked;
    const QString typed = dir.filePath("sheet");
    SetFileDialogHandler([&](const TFileDialogRequest& r) {
        asked.push_back(r);
        return typed;
    });
    int other = 0;
    w->PreviewOpened = [&](TfrmDemo& F) {
        // A plain file dialog of an older kind would show itself: it is closed and counted.
        OnFileDialog(&F, other, [](TImageFileDialog& D) { D.reject(); });
        F.sBitBtn5->click();
        QTimer::singleShot(0, &F, [&F] { F.reject(); });
    };
    w->acprintpreviewExecute();
    EXPECT_EQ(other, 0);
    ASSERT_EQ(asked.size(), 1u);
    const TFileDialogRequest& r = asked.front();
    EXPECT_TRUE(r.Save);
    EXPECT_EQ(r.Title, "Export as image");
    EXPECT_EQ(r.Selected, "acme.jpg");
    EXPECT_EQ(QDir(r.Directory), QDir(w->Folders().DocumentsDir));
    EXPECT_EQ(r.DefaultSuffix, "jpg");
    // Every type offered is one the export writes.
    for (const char* type : {"*.jpg", "*.png", "*.tif", "*.bmp", "*.pdf"})
        EXPECT_TRUE(r.Filter.contains(QLatin1String(type))) << type;
    EXPECT_FALSE(r.Filter.contains(QLatin1String("*.hck")));
    // The name typed without an extension is written as the chosen type.
    EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
    const TImageInfo info = ReadImageInfo(ReadAll(typed + ".jpg"));
    EXPECT_EQ(info.Type, TImageFileType::Jpeg);
}

TEST_F(MainExports, TheCardsImageExportWritesWithTheOptionsOfTheImageSaveDialog)
{
    SaveCardAs("acme.pkd");
    TExportImage form;
    w->SetForm(form.objectName(), &form);
    struct Case
    {
        const char* file;
        std::function<void(TImageSaveParams&)> options;
    };
    const Case cases[] = {
        {"best.jpg", [](TImageSaveParams&) {}},
        {"small.jpg", [](TImageSaveParams& P) { P.JpegQuality = 20; }},
        {"packed.tif", [](TImageSaveParams&) {}},
        {"plain.tif", [](TImageSaveParams& P) { P.TiffCompressed = false; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        int other = 0, shown = 0;
        QTimer::singleShot(0, &form, [&] {
            OnFileDialog(&form, other, [&](TImageFileDialog& D) {
                ++shown;
                // The image save dialog without its preview, with the format's options.
                EXPECT_FALSE(D.ImageEnView1->isVisibleTo(&D));
                EXPECT_TRUE(D.btnAdvanced->isVisibleTo(&D));
                auto* name = D.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                ASSERT_NE(name, nullptr);
                EXPECT_EQ(name->text(), "acme.jpg");
                EXPECT_EQ(D.EditedParams().JpegQuality, 100);
                name->setText(QLatin1String(c.file));
                c.options(D.EditedParams());
                static_cast<QDialog&>(D).accept();
            });
            form.saveimage1->click();
            form.close();
        });
        w->Action("N300DPI")->trigger();
        EXPECT_EQ(other, 0);
        EXPECT_EQ(shown, 1);
        EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
    }
    // The files are written where the dialog started: the documents folder.
    const auto documents = [&](const char* File) {
        return QDir(w->Folders().DocumentsDir).filePath(QLatin1String(File));
    };
    const qint64 best = QFileInfo(documents("best.jpg")).size();
    const qint64 small = QFileInfo(documents("small.jpg")).size();
    EXPECT_GT(small, 0);
    EXPECT_LT(small * 2, best) << "quality 20 against 100";
    const auto compression = [&](const char* File) {
        TIFF* t = TIFFOpen(QFile::encodeName(documents(File)).constData(), "r");
        EXPECT_NE(t, nullptr);
        uint16_t c = 0;
        if (t) {
            TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &c);
            TIFFClose(t);
        }
        return c;
    };
    EXPECT_NE(compression("packed.tif"), COMPRESSION_NONE);
    EXPECT_EQ(compression("plain.tif"), COMPRESSION_NONE);
    w->SetForm(form.objectName(), nullptr);
}

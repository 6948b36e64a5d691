// What the tests of the gallery, the start dialog and the wizard share: card files of a
// colour (with their thumbnails, or without, or damaged), plain pictures, and a fixture that
// answers the message boxes, the file dialogs and the gallery instead of a user.
#pragma once

#include "MainWindowTestFolders.h"
#include "support/QtPrinters.h"

#include "app/DocumentFile.h"
#include "app/FileDialogs.h"
#include "app/LangMessageDlg.h"
#include "app/forms/Gallery.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "engine/storage/ZlibStream.h"
#include "engine/storage/sdStorage.h"
#include "engine/text/dtpTextKinds.h"
#include "platform/imageio/ImageIO.h"
#include "platform/xml/XmlDocument.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>
#include <functional>

namespace plakora::formstest {

inline void WriteBytes(const QString& Path, const QByteArray& Bytes)
{
    QDir().mkpath(QFileInfo(Path).path());
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << Path.toStdString();
    f.write(Bytes);
}

inline QByteArray ReadWholeFile(const QString& Path)
{
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A picture of one colour (ARGB).
inline QByteArray Picture(int32_t W, int32_t H, TColor32 Color)
{
    TBitmap32 b(W, H);
    b.Clear(Color);
    return EncodeJpeg(b);
}

// A card of that size filled with one colour (TColor, red lowest), written with its thumbnail;
// Build adds more shapes. Paper names the format stored with it (empty: none).
inline void WriteCard(const QString& Path, float W, float H, TColor Fill,
                      const std::function<void(TdtpDocument&)>& Build = {},
                      const QString& Paper = QStringLiteral("Standard 90x50"))
{
    QDir().mkpath(QFileInfo(Path).path());
    TdtpDocument doc;
    doc.DisableUndo();
    doc.SetDefaultPageWidth(W);
    doc.SetDefaultPageHeight(H);
    doc.SetPageCount(2);
    for (int32_t i = 0; i < 2; ++i) {
        doc.Pages(i)->SetPageWidth(W);
        doc.Pages(i)->SetPageHeight(H);
    }
    doc.SetCurrentPageIndex(0);
    auto r = std::make_unique<TdtpRectangleShape>();
    r->SetDocBounds(0, 0, W, H);
    r->SetFillColor(Fill);
    r->SetUseOutline(false);
    r->SetName(QStringLiteral("tlo"));
    r->SetAllowMove(false);
    doc.ShapeAdd(std::move(r));
    if (Build) Build(doc);
    doc.SetCurrentPageIndex(0);
    doc.OnSaveAdditionalInfo = [Paper](TdtpDocument*, TXmlNode* Node) {
        if (!Node || Paper.isEmpty()) return;
        Node->WriteString("PaperVendor", QStringLiteral("Standard"));
        Node->WriteString("PaperModel", Paper);
    };
    TsdStorage scratch;
    SaveDocumentFile(doc, scratch, Path);
}

// A card file without a "thumb" entry: the container holds only the document.
inline void WriteCardWithoutThumb(const QString& Path)
{
    TdtpDocument doc;
    doc.SetPageCount(2);
    QBuffer archive;
    archive.open(QIODevice::ReadWrite);
    doc.SaveToStream(archive);
    TsdStorage container;
    container.StreamWrite(QStringLiteral("page"), DeflateZlib(archive.data()));
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    container.SaveToStream(out);
    WriteBytes(Path, out.data());
}

class TFormsFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        folders = PrepareMainWindowTest(dir);
        RegisterTextShapeClasses();
        QDir().mkpath(folders.AppDataDir);
        QDir().mkpath(folders.TemplatesDir);
        oldMessages = SetMessageDialogHandler([this](const TMessageRequest& r) {
            messages.push_back(r);
            if (answers.empty()) return ModalResults::mrOk;
            const int32_t a = answers.front();
            answers.pop_front();
            return a;
        });
        oldFiles = SetFileDialogHandler([this](const TFileDialogRequest& r) {
            fileRequests.push_back(r);
            return fileAnswer;
        });
        oldGallery = SetGalleryHandler([this](TForm11& G) {
            ++galleryShows;
            galleryModes << G.Mode().Name;
            if (onGallery) onGallery(G);
        });
    }
    void TearDown() override
    {
        SetMessageDialogHandler(oldMessages);
        SetFileDialogHandler(oldFiles);
        SetGalleryHandler(oldGallery);
    }

    QTemporaryDir dir;
    TAppFolders folders;
    std::vector<TMessageRequest> messages;
    std::deque<int32_t> answers;
    std::vector<TFileDialogRequest> fileRequests;
    QString fileAnswer;
    // What the gallery does while it shows (click a tile, "Load from file...", nothing).
    std::function<void(TForm11&)> onGallery;
    int galleryShows = 0;
    QStringList galleryModes;

private:
    TMessageDialogHandler oldMessages;
    TFileDialogHandler oldFiles;
    TGalleryHandler oldGallery;
};

} // namespace plakora::formstest

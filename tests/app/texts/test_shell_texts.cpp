// What the main window's own commands say, in every shipped language: the delete questions ask
// about what they delete (a page, a record, all records, a gallery file) in the language's
// words, a help page no browser can show is told with its address, the automatic thumbnail
// update is named so, an armed picture says how it is placed, the retouch dialog is titled
// after the tool it opened with and the About box's tagline is the language's.
#include "LanguageWindowTest.h"

#include "app/FrameClasses.h"
#include "app/LangConstants.h"
#include "app/contacts/ContactPanel.h"
#include "app/forms/Gallery.h"
#include "app/forms/spls.h"
#include "app/frmMain.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "engine/view/dtpDocumentControl.h"
#include "output/DataModule.h"
#include "panels/frames/frBitmapShape.h"
#include "panels/retouch/RDworkshop1.h"
#include "platform/db/DbTable.h"
#include "platform/imageio/ImageIO.h"
#include "platform/lang/LangFile.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

using namespace plakora;

namespace {

std::string S(const QString& Text)
{
    return Text.toStdString();
}

void Write(const QString& Path, const QByteArray& Bytes)
{
    QDir().mkpath(QFileInfo(Path).path());
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(Bytes), Bytes.size());
}

class ShellTexts : public TLanguageWindowTest
{
protected:
    void TearDown() override
    {
        SetGalleryHandler(oldGallery);
        TfrmMain::WebPageOpener() = oldOpener;
        TLanguageWindowTest::TearDown();
    }
    // The window shown at the size of a 1280 x 720 screen, on its start card.
    void StartShown()
    {
        Start();
        main->resize(1280, 680);
        main->show();
        main->FadeTimer()->stop();
        QApplication::processEvents();
    }
    QPoint At(float X, float Y) const
    {
        const TFloatPoint s = main->Document()->CurrentPage()->ShapeToScreen({X, Y});
        return QPoint(int(std::lround(s.X)), int(std::lround(s.Y)));
    }
    void Mouse(QEvent::Type Type, QPoint P, Qt::MouseButton Button, Qt::MouseButtons Buttons)
    {
        QWidget* vp = main->DocumentControl()->viewport();
        QMouseEvent e(Type, QPointF(P), vp->mapToGlobal(QPointF(P)), Button, Buttons, {});
        QApplication::sendEvent(vp, &e);
    }
    void Drag(float X0, float Y0, float X1, float Y1)
    {
        Mouse(QEvent::MouseButtonPress, At(X0, Y0), Qt::LeftButton, Qt::LeftButton);
        Mouse(QEvent::MouseMove, At((X0 + X1) / 2, (Y0 + Y1) / 2), Qt::NoButton, Qt::LeftButton);
        Mouse(QEvent::MouseMove, At(X1, Y1), Qt::NoButton, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, At(X1, Y1), Qt::LeftButton, Qt::NoButton);
    }
    QString StatusLine() const { return main->StatusPanel(1)->text(); }

    TGalleryHandler oldGallery = SetGalleryHandler({});
    std::function<bool(const QUrl&)> oldOpener = TfrmMain::WebPageOpener();
};

} // namespace

// Each delete command asks about what it deletes, in the language's words; none asks the shape
// question ("deleter") of the language, whose count means shapes.
TEST_F(ShellTexts, EachDeleteQuestionAsksAboutWhatItDeletes)
{
    const QString csv = dir.filePath(QStringLiteral("two.csv"));
    Write(csv, "Name\nJan\nAnna\n");
    const QString tile = folders.TemplatesDir + QStringLiteral("Cards/Doomed card.pkd");
    Write(tile, "a card of the user's");
    Start();
    QString error;
    ASSERT_TRUE(main->ImportContactFile(csv, error)) << S(error);
    TContactPanel* panel = main->ContactPanel();
    if (!panel->Connected()) panel->ssc1Click();
    ASSERT_TRUE(panel->Connected());
    // The third page holds two shapes.
    TdtpDocument* doc = main->Document();
    while (doc->PageCount() < 3)
        main->Action(QStringLiteral("acPageAdd"))->trigger();
    doc->SetCurrentPageIndex(2);
    for (int i = 0; i < 2; ++i) {
        auto r = std::make_unique<TdtpRectangleShape>();
        r->SetDocBounds(5 + 10 * i, 5, 8, 8);
        doc->ShapeAdd(std::move(r));
    }
    // "Delete file" of the gallery's context menu on the user's template.
    SetGalleryHandler([](TForm11& G) {
        for (int row = 0; row < G.lsf->count(); ++row) {
            G.lsf->setCurrentRow(row);
            for (int32_t t = 0; t < G.Tiles->TileCount(); ++t)
                if (G.Tiles->Entry(t).Caption == QLatin1String("Doomed card"))
                    return G.Deletefile1Click(t);
        }
        ADD_FAILURE() << "no tile of the user's template";
    });
    struct TQuestion
    {
        const char* Command;
        std::function<void()> Ask;
        const char* Constant;
        QStringList Arguments;
        const char* Follows; // what the question ends with, after the language's text
    };
    const std::vector<TQuestion> questions = {
        {"Delete Page(s)",
         [&] { main->Action(QStringLiteral("acPageDelete"))->trigger(); },
         "strDeletePageAsk",
         {QStringLiteral("2")},
         ""},
        {"the navigator's delete",
         [&] { panel->NavigatorButton(nbDelete)->click(); },
         "strDeleteRecordAsk",
         {},
         ""},
        {"Delete all records",
         [&] { main->Action(QStringLiteral("Deleteallrecords1"))->trigger(); },
         "strDeleteAllRecordsAsk",
         {},
         ""},
        {"the gallery's Delete file",
         [&] { main->Action(QStringLiteral("acFileOpen"))->trigger(); },
         "strDeleteFileAsk",
         {},
         " -> Doomed card "},
    };
    answer = ModalResults::mrNo;
    doc->SetModified(false);
    ForEachLanguage([&](const char* language, const TLangFile& file) {
        const QString shapes =
            FormatLangText(file.Constant(QStringLiteral("deleter")), {QStringLiteral("1")});
        for (const TQuestion& q : questions) {
            SCOPED_TRACE(q.Command);
            messages.clear();
            q.Ask();
            ASSERT_EQ(messages.size(), 1);
            const QString own = file.Constant(QString::fromLatin1(q.Constant));
            ASSERT_FALSE(own.isEmpty()) << language;
            EXPECT_EQ(S(messages[0]),
                      S(FormatLangText(own, q.Arguments) + QString::fromUtf8(q.Follows)));
            EXPECT_FALSE(messages[0].startsWith(shapes)) << S(messages[0]);
        }
        // Nothing was deleted: every question was answered No.
        EXPECT_EQ(doc->PageCount(), 3);
        EXPECT_EQ(main->DataModule()->dbf1->RecordCount(), 2);
        EXPECT_TRUE(QFile::exists(tile));
    });
}

// Help's web pages: shown by the browser when one starts; else the message says so with the
// address, which the user can open by hand.
TEST_F(ShellTexts, AHelpPageNoBrowserCanShowIsToldWithItsAddress)
{
    Start();
    std::vector<QUrl> opened;
    bool browser = false;
    TfrmMain::WebPageOpener() = [&](const QUrl& Url) {
        opened.push_back(Url);
        return browser;
    };
    ForEachLanguage([&](const char*, const TLangFile& file) {
        for (const char* command : {"Checkupdate1", "moretemplates1"}) {
            SCOPED_TRACE(command);
            const QString address =
                file.Constant(QLatin1String(command) == QLatin1String("Checkupdate1")
                                  ? QStringLiteral("update")
                                  : QStringLiteral("template"));
            ASSERT_TRUE(address.startsWith(QLatin1String("http"))) << S(address);
            for (bool shown : {true, false}) {
                browser = shown;
                opened.clear();
                messages.clear();
                QAction* help = main->findChild<QAction*>(QString::fromLatin1(command));
                ASSERT_NE(help, nullptr);
                help->trigger();
                ASSERT_EQ(opened.size(), 1u);
                EXPECT_EQ(S(opened[0].toString()), S(address));
                if (shown) {
                    EXPECT_TRUE(messages.isEmpty()) << S(messages.join('|'));
                    continue;
                }
                ASSERT_EQ(messages.size(), 1);
                EXPECT_EQ(S(messages[0]),
                          S(FormatLangText(file.Constant(QStringLiteral("strWebPageNotOpened")),
                                           {address})));
            }
        }
    });
}

// The view menu's automatic update of the page thumbnails says so in every language.
TEST_F(ShellTexts, TheThumbnailUpdateIsNamedSo)
{
    Start();
    const std::map<QString, QString> captions = {
        {QStringLiteral("English"), QStringLiteral("Automatic Thumbnail update")},
        {QStringLiteral("Polski"), QStringLiteral("Automatyczne odświeżanie miniatur")},
        {QStringLiteral("Deutsch"), QStringLiteral("Miniaturen automatisch aktualisieren")},
    };
    ForEachLanguage([&](const char* language, const TLangFile&) {
        EXPECT_EQ(S(main->Action(QStringLiteral("acAutoThumbUpdate"))->text()),
                  S(captions.at(QString::fromLatin1(language))));
    });
}

// Add Image: once the file is chosen the status line says that the picture is placed by
// dragging its rectangle, until it is placed. The placed picture's retouch buttons open the
// dialog titled after their tool.
TEST_F(ShellTexts, AnAddedPictureSaysHowItIsPlacedAndIsRetouchedUnderItsToolsName)
{
    chosenFile = dir.filePath(QStringLiteral("photo.png"));
    TBitmap32 picture;
    picture.SetSize(64, 40, 0xFF4080C0u);
    Write(chosenFile, EncodePng(picture));
    StartShown();
    TdtpDocument* doc = main->Document();
    ForEachLanguage([&](const char*, const TLangFile& file) {
        while (doc->ShapeCount() > 0)
            doc->ShapeDelete(0);
        main->Action(QStringLiteral("acShapeAddBitmap"))->trigger();
        ASSERT_NE(main->DocumentControl()->InsertShape(), nullptr);
        const QString hint = file.Constant(QStringLiteral("strPlaceByDrag"));
        ASSERT_FALSE(hint.isEmpty());
        EXPECT_EQ(S(StatusLine()), S(hint));
        Drag(10, 10, 40, 30);
        ASSERT_EQ(doc->ShapeCount(), 1);
        EXPECT_NE(S(StatusLine()), S(hint));

        main->RefreshMainUI();
        QApplication::processEvents();
        auto* frame = dynamic_cast<TfrBitmapShape*>(main->ShapeFrameHost()->Frame());
        ASSERT_NE(frame, nullptr);
        // The frame's tool buttons and the dialog's buttons of the same tools.
        const std::pair<QToolButton*, const char*> tools[] = {{frame->tbtn_1, nullptr},
                                                              {frame->tbtn_2, "tbtn_2"},
                                                              {frame->tbtn_3, "tbtn_3"},
                                                              {frame->tbtn_4, "tbtn_4"},
                                                              {frame->tbtn_5, "tbtn_5"}};
        for (const auto& [button, tool] : tools) {
            SCOPED_TRACE(S(button->objectName()));
            QString title;
            frame->RetouchServices.Exec = [&](TRDworkshop1& D) {
                D.show();
                title = D.windowTitle();
                D.reject();
                return false;
            };
            ASSERT_TRUE(button->isEnabled());
            button->click();
            const QString expected =
                tool ? FormatLangText(file.Constant(QStringLiteral("strRetouchToolTitle")),
                                      {file.Value(QStringLiteral("RDworkshop1"),
                                                  QLatin1String(tool) + QStringLiteral(".Hint"))})
                     : file.Value(QStringLiteral("RDworkshop1"), QStringLiteral("Caption"));
            ASSERT_FALSE(expected.isEmpty());
            EXPECT_EQ(S(title), S(expected));
        }
    });
}

// The About box's tagline is the language's, whole, and draws nothing over the card pictured
// beside it.
TEST_F(ShellTexts, TheAboutTaglineIsTheLanguagesAndClearOfTheCard)
{
    Start();
    ForEachLanguage([&](const char*, const TLangFile& file) {
        TsplsTexts texts;
        texts.TemplatesCaption = main->findChild<QAction*>("moretemplates1")->text();
        texts.UpdateCaption = main->findChild<QAction*>("Checkupdate1")->text();
        Tspls about(texts);
        about.Prepare(AboutHeight);
        about.show();
        QApplication::processEvents();
        const QString tagline =
            file.Value(QStringLiteral("spls"), QStringLiteral("lbTagline.Caption"));
        ASSERT_FALSE(tagline.isEmpty());
        EXPECT_EQ(S(about.lbTagline->text()), S(tagline));
        EXPECT_LE(about.lbTagline->fontMetrics().horizontalAdvance(tagline),
                  about.lbTagline->width());
        // The card drawn on the picture: the same pixels with the tagline and without it.
        const QRect card(270, 40, 120, 68);
        const QImage with = about.Image1->grab().toImage();
        about.lbTagline->hide();
        const QImage without = about.Image1->grab().toImage();
        int covered = 0;
        for (int y = card.top(); y <= card.bottom(); ++y)
            for (int x = card.left(); x <= card.right(); ++x)
                covered += with.pixel(x, y) != without.pixel(x, y) ? 1 : 0;
        EXPECT_EQ(covered, 0) << "pixels of the card under the tagline";
        about.close();
    });
}

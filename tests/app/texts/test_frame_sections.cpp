// The property frames on the main window's tabs keep their own names, so that the language
// files' frame sections reach them, and they follow a language change.
#include "../MainWindowTestFolders.h"

#include "app/FrameClasses.h"
#include "app/frmMain.h"

#include "engine/model/dtpDocument.h"
#include "engine/shapes/dtpBitmapShape.h"
#include "platform/lang/LangFile.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QTabWidget>

#include <gtest/gtest.h>

using namespace plakora;

namespace {

const QString SourceContent = QStringLiteral(PLAKORA_SOURCE_CONTENT_DIR);

class FrameSections : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        folders = PrepareMainWindowTest(dir);
        QDir().mkpath(folders.ExeDir + "lang");
        for (const QString& f : QDir(SourceContent + "/lang").entryList(QDir::Files))
            QFile::copy(SourceContent + "/lang/" + f, folders.ExeDir + "lang/" + f);
    }
    std::unique_ptr<TfrmMain> Create()
    {
        auto w = std::make_unique<TfrmMain>(folders, QStringList());
        w->FormCreate();
        return w;
    }
    void Choose(TfrmMain& W, const QString& Name)
    {
        const int i = W.LanguageList()->findText(Name);
        ASSERT_GE(i, 0) << Name.toStdString();
        W.LanguageList()->setCurrentIndex(i);
        W.cbLanguageChange();
    }
    QTemporaryDir dir;
    TAppFolders folders;
};

} // namespace

// The frames keep their own names on the window's tabs, so that the language files' frame
// sections reach them, and they follow a language change.
TEST_F(FrameSections, FramesOnTheTabsKeepTheirNamesAndSpeakTheLanguage)
{
    auto w = Create();
    // Shown, as a frame is translated when it shows.
    w->resize(1280, 720);
    w->show();
    TdtpDocument* doc = w->Document();
    auto b = std::make_unique<TdtpBitmapShape>();
    b->SetDocBounds(10, 10, 40, 30);
    TdtpShape* shape = b.get();
    doc->ShapeAdd(std::move(b));
    doc->ClearSelection();
    shape->SetSelected(true);
    doc->SetFocusedShape(shape);
    for (const char* language : {"Polski", "Deutsch", "English"}) {
        SCOPED_TRACE(language);
        Choose(*w, QString::fromLatin1(language));
        shape->SetSelected(true);
        doc->SetFocusedShape(shape);
        w->UpdateEditFrame();
        TLangFile file;
        ASSERT_TRUE(file.LoadFromFile(SourceContent + "/lang/" + language + ".lng"));
        const struct
        {
            QWidget* Frame;
            const char* Section;
            const char* Control;
        } cases[] = {{w->ShapeFrameHost()->Frame(), "frBitmapShape", "chbFlipped"},
                     {w->ShapeFrameHost()->Frame(), "frBitmapShape", "datatable"},
                     {w->EffectFrameHost()->Frame(), "frEffect", "Label1"},
                     {w->EffectFrameHost()->Frame(), "frEffect", "Label2"}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Control);
            ASSERT_NE(c.Frame, nullptr);
            // The frame's tab brought up: a frame is translated as it shows.
            w->EditTabs()->setCurrentWidget(c.Frame->parentWidget());
            QCoreApplication::processEvents();
            EXPECT_EQ(c.Frame->objectName(), QString::fromLatin1(c.Section));
            const QString expected = file.Value(QString::fromLatin1(c.Section),
                                                QString::fromLatin1(c.Control) + ".Caption");
            ASSERT_FALSE(expected.isEmpty());
            QWidget* control = c.Frame->findChild<QWidget*>(QString::fromLatin1(c.Control));
            ASSERT_NE(control, nullptr);
            const QString shown = qobject_cast<QLabel*>(control)
                                      ? static_cast<QLabel*>(control)->text()
                                      : static_cast<QAbstractButton*>(control)->text();
            EXPECT_EQ(shown, expected);
        }
        // The class the host keeps the frame by is the frame class all the same.
        EXPECT_EQ(w->ShapeFrameHost()->FrameClass(), "TfrBitmapShape");
    }
    doc->SetModified(false);
    w->hide();
}

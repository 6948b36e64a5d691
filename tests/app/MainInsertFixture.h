// The set-up of the tests that make cards in the main window: the window created and shown on
// an empty card, answers for its message boxes and file dialogs, the new-shape defaults of a
// new run, and the mouse on the page: clicks, drags and double-clicks at page millimetres.
#pragma once

#include "MainWindowTestFolders.h"
#include "app/FileDialogs.h"
#include "app/LangMessageDlg.h"
#include "app/frmMain.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "engine/model/dtpShape.h"
#include "engine/text/dtpTextKinds.h"
#include "engine/view/dtpDocumentControl.h"
#include "panels/frames/FrameColorButton.h"
#include "panels/frames/frPolygonShape.h"
#include "panels/frames/frTextBaseShape.h"
#include "platform/imageio/ImageIO.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace plakora::test {

// Starts the main window on an emptied card for each test and lets the test drive it through
// actions and through mouse events sent to the page's viewport. SetUp replaces the message, file
// and colour dialogs with handlers that answer from the fixture's fields, so a test sets
// MessageAnswer, FileAnswer or ChosenColor before it triggers something that asks. TearDown
// destroys the window and puts the earlier handlers back. The mouse helpers convert page
// coordinates through At, which uses the current page.
class MainWindowCard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        folders = PrepareMainWindowTest(dir);
        RegisterTextShapeClasses();
        // These defaults outlive the fixture; without the reset a test would start with what an
        // earlier one left in them.
        PolygonDefaults() = TPolygonDefaults();
        TextDefaults() = TTextDefaults();
        // Installed before the window exists, so a message during its creation is answered too.
        // The answer is read at each call, so a test may change it between two questions.
        oldMessages = SetMessageDialogHandler([this](const TMessageRequest& r) {
            messages.push_back(r.Msg);
            return MessageAnswer;
        });
        oldFiles = SetFileDialogHandler([this](const TFileDialogRequest& r) {
            fileRequests.push_back(r);
            return FileAnswer;
        });
        oldChooser = SetFrameColorChooser([this](QWidget*, TColor, TColor& Chosen) {
            Chosen = ChosenColor;
            return true;
        });
        w = std::make_unique<TfrmMain>(folders, QStringList());
        w->FormCreate();
        w->resize(1100, 700);
        w->show();
        w->FadeTimer()->stop();
        // The window owns the document: doc must not be used after w is reset.
        doc = w->Document();
        // The start shows a sample card; each test starts from an empty one.
        for (int32_t p = 0; p < doc->PageCount(); ++p) {
            doc->SetCurrentPageIndex(p);
            // Deletes index 0 until the count, read anew each time, reaches zero.
            while (doc->ShapeCount() > 0)
                doc->ShapeDelete(0);
        }
        doc->SetCurrentPageIndex(0);
        doc->SetUndoEnabled(true);
        // Comes after the deletions, so that undo cannot bring the sample's shapes back.
        doc->UndoClear();
        doc->SetModified(false);
        w->RefreshMainUI();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // doc is still null when SetUp stopped at its first assertion, as TearDown runs even then.
        if (doc) doc->SetModified(false);
        w.reset();
        SetMessageDialogHandler(oldMessages);
        SetFileDialogHandler(oldFiles);
        SetFrameColorChooser(oldChooser);
    }
    void Run(const char* Name)
    {
        QAction* a = w->Action(QString::fromLatin1(Name));
        ASSERT_NE(a, nullptr) << Name;
        // Brings the enabled states up to date before the check. A failed assertion leaves this
        // method only, not the test that called it.
        w->UpdateActions();
        ASSERT_TRUE(a->isEnabled()) << Name;
        a->trigger();
    }
    // A page point in the viewport's pixels.
    QPoint At(float X, float Y) const
    {
        const TFloatPoint s = doc->CurrentPage()->ShapeToScreen({X, Y});
        return QPoint(int(std::lround(s.X)), int(std::lround(s.Y)));
    }
    // Button is the one that caused the event, Buttons those held after it: a left release passes
    // LeftButton and NoButton. sendEvent returns after the event is handled.
    void Mouse(QEvent::Type Type, QPoint P, Qt::MouseButton Button, Qt::MouseButtons Buttons)
    {
        QWidget* vp = w->DocumentControl()->viewport();
        QMouseEvent e(Type, QPointF(P), vp->mapToGlobal(QPointF(P)), Button, Buttons, {});
        QApplication::sendEvent(vp, &e);
    }
    void Click(float X, float Y)
    {
        Mouse(QEvent::MouseButtonPress, At(X, Y), Qt::LeftButton, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, At(X, Y), Qt::LeftButton, Qt::NoButton);
    }
    void DoubleClick(float X, float Y)
    {
        Click(X, Y);
        Mouse(QEvent::MouseButtonDblClick, At(X, Y), Qt::LeftButton, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, At(X, Y), Qt::LeftButton, Qt::NoButton);
    }
    void Drag(float X0, float Y0, float X1, float Y1)
    {
        // From (10, 10) to (30, 20) the pointer passes (20, 15), so the page sees two moves with
        // the button held.
        Mouse(QEvent::MouseButtonPress, At(X0, Y0), Qt::LeftButton, Qt::LeftButton);
        Mouse(QEvent::MouseMove, At((X0 + X1) / 2, (Y0 + Y1) / 2), Qt::NoButton, Qt::LeftButton);
        Mouse(QEvent::MouseMove, At(X1, Y1), Qt::NoButton, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, At(X1, Y1), Qt::LeftButton, Qt::NoButton);
    }
    TdtpShape* Top() const
    {
        return doc->ShapeCount() > 0 ? doc->Shapes(doc->ShapeCount() - 1) : nullptr;
    }
    // A picture file of one colour.
    QString Png(const char* Name, int W, int H, TColor32 Color = 0xFF4080C0u)
    {
        TBitmap32 b;
        b.SetSize(W, H, Color);
        const QString path = dir.filePath(QString::fromLatin1(Name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(EncodePng(b));
        return path;
    }

    QTemporaryDir dir;
    TAppFolders folders;
    TMessageDialogHandler oldMessages;
    TFileDialogHandler oldFiles;
    TFrameColorChooser oldChooser;
    std::vector<QString> messages;
    int32_t MessageAnswer = ModalResults::mrNo;
    std::vector<TFileDialogRequest> fileRequests;
    QString FileAnswer;
    // TColor keeps red in the lowest byte, so this is pure red.
    TColor ChosenColor = 0x0000FF;
    std::unique_ptr<TfrmMain> w;
    TdtpDocument* doc = nullptr;
};

} // namespace plakora::test

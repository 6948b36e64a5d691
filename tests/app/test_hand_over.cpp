// Documents handed over by later starts, into the real main window on the offscreen platform:
// the save question with unsaved changes (Yes saves, No drops, Cancel keeps everything) and
// the handed card opened after it, the window never closing; switching sides is no change;
// hand-overs wait while a load or a box is open; a flood of 2,500 hand-overs (many times what
// the queue holds) asks one question at a time and ends without a crash; cards that cannot be
// opened take no place in the queue and are told together; random bytes on the socket show no
// box.
#include "MainWindowTestFolders.h"
#include "app/DocumentFile.h"
#include "app/FileDialogs.h"
#include "app/HandOverQueue.h"
#include "app/LangConstants.h"
#include "app/LangMessageDlg.h"
#include "app/SingleInstance.h"
#include "app/frmMain.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "engine/storage/sdStorage.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTabBar>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <iostream>
#include <random>
#include <thread>

using namespace plakora;

namespace {

template <class F> bool PumpUntil(F Condition, int Ms)
{
    QElapsedTimer t;
    t.start();
    while (!Condition() && t.elapsed() < Ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return Condition();
}

// A file that is there but is no card.
void WriteGarbage(const QString& Path)
{
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("this is no card");
}

// A card with Shapes rectangles on its front, as a file.
void WriteCard(const QString& Path, int Shapes)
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
    TsdStorage storage;
    SaveDocumentFile(doc, storage, Path);
}

int ShapesOnFront(const QString& Path)
{
    TdtpDocument doc;
    TsdStorage storage;
    ReadDocumentFile(doc, storage, Path);
    return doc.Pages(0)->GetShapeCount();
}

bool IsSaveQuestion(const TMessageRequest& r)
{
    return r.Buttons.Contains(mbYes) && r.Buttons.Contains(mbNo) && r.Buttons.Contains(mbCancel);
}

class HandOver : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        folders = PrepareMainWindowTest(dir);
        QDir().mkpath(dir.filePath("runtime"));
        QFile::setPermissions(dir.filePath("runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The boxes are answered as a user does: the box stays open a while (its event loop
        // runs meanwhile), then the scripted answer is pressed.
        old = SetMessageDialogHandler([this](const TMessageRequest& r) {
            ++open;
            maxOpen = std::max(maxOpen, open);
            messages.push_back(r);
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < boxOpenMs)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            --open;
            if (!IsSaveQuestion(r)) return ModalResults::mrOk;
            return answer ? answer(int(messages.size())) : ModalResults::mrCancel;
        });
        oldFiles = SetFileDialogHandler([this](const TFileDialogRequest&) { return fileAnswer; });
    }
    void TearDown() override
    {
        SetMessageDialogHandler(old);
        SetFileDialogHandler(oldFiles);
    }
    std::unique_ptr<TfrmMain> Window()
    {
        auto w = std::make_unique<TfrmMain>(folders, QStringList{});
        w->FormCreate();
        w->show();
        w->FadeTimer()->stop();
        w->OnClosed = [this] { ++closed; };
        return w;
    }
    // The running program's side, wired as the program wires it.
    std::unique_ptr<TSingleInstance> Listen(TfrmMain& W)
    {
        auto running = std::make_unique<TSingleInstance>(dir.filePath("runtime"));
        EXPECT_TRUE(running->Acquire());
        EXPECT_TRUE(running->IsPrimary());
        running->OnDocument = [&W](const QString& p) { return W.HandOvers()->Add(p); };
        return running;
    }
    // A later start handing Path over, while this side runs its event loop.
    bool HandOverFromAnotherStart(TfrmMain& W, const QString& Path)
    {
        std::atomic<bool> done{false};
        bool ok = false;
        std::thread second([&] {
            const TSingleInstance client(dir.filePath("runtime"));
            ok = client.HandOver(Path, 10000);
            done = true;
        });
        PumpUntil([&] { return done.load(); }, 20000);
        second.join();
        PumpUntil([&] { return W.HandOvers()->Pending() == 0 && !W.HandOvers()->Serving(); },
                  20000);
        return ok;
    }

    QTemporaryDir dir;
    TAppFolders folders;
    std::vector<TMessageRequest> messages;
    std::function<int32_t(int)> answer;
    int boxOpenMs = 300;
    int open = 0;
    int maxOpen = 0;
    int closed = 0;
    QString fileAnswer;
    TMessageDialogHandler old;
    TFileDialogHandler oldFiles;
};

} // namespace

TEST_F(HandOver, UnsavedChangesAreAskedForThenTheHandedCardOpens)
{
    struct Case
    {
        const char* Name;
        int32_t Answer;
        int SavedShapes;  // on the running card's file afterwards
        bool HandedOpens; // the handed card is the window's card afterwards
    };
    const Case cases[] = {
        {"Yes saves", ModalResults::mrYes, 1, true},
        {"No drops the changes", ModalResults::mrNo, 0, true},
        {"Cancel keeps everything", ModalResults::mrCancel, 0, false},
    };
    const QString handed = dir.filePath("other.pkd");
    WriteCard(handed, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        messages.clear();
        closed = 0;
        const QString mine = dir.filePath(QStringLiteral("mine-%1.pkd").arg(int(c.Answer)));
        auto w = Window();
        auto running = Listen(*w);
        fileAnswer = mine;
        ASSERT_TRUE(w->acFileSaveAsExecute());
        ASSERT_EQ(ShapesOnFront(mine), 0);
        // The user draws a rectangle: an unsaved change.
        w->Document()->ShapeAdd(std::make_unique<TdtpRectangleShape>());
        w->Document()->SetModified(true);
        answer = [&](int) { return c.Answer; };

        // The second start is answered at once and ends while the question is still open.
        EXPECT_TRUE(HandOverFromAnotherStart(*w, handed));
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(IsSaveQuestion(messages[0]));
        EXPECT_EQ(ShapesOnFront(mine), c.SavedShapes);
        if (c.HandedOpens) {
            EXPECT_EQ(w->FileName(), QFileInfo(handed).absoluteFilePath());
            EXPECT_EQ(w->Document()->Pages(0)->GetShapeCount(), 3);
            EXPECT_FALSE(w->Document()->Modified());
        } else {
            EXPECT_EQ(w->FileName(), QFileInfo(mine).absoluteFilePath());
            EXPECT_EQ(w->Document()->Pages(0)->GetShapeCount(), 1);
            EXPECT_TRUE(w->Document()->Modified());
        }
        // Whatever the answer, the program goes on.
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(closed, 0);
        w->Document()->SetModified(false);
        w->close();
    }
}

TEST_F(HandOver, SwitchingSidesIsNoChange)
{
    const QString first = dir.filePath("first.pkd");
    const QString second = dir.filePath("second.pkd");
    WriteCard(first, 1);
    WriteCard(second, 2);
    auto w = Window();
    auto running = Listen(*w);
    ASSERT_TRUE(HandOverFromAnotherStart(*w, first));
    ASSERT_EQ(w->FileName(), QFileInfo(first).absoluteFilePath());
    ASSERT_FALSE(w->Document()->Modified());
    // To the back and to the front again, by the tabs and by the actions.
    w->PageTabs()->setCurrentIndex(1);
    w->PageTabs()->setCurrentIndex(0);
    w->SwitchToPage(1, false);
    w->SwitchToPage(0, false);
    EXPECT_FALSE(w->Document()->Modified());
    messages.clear();
    ASSERT_TRUE(HandOverFromAnotherStart(*w, second));
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(w->FileName(), QFileInfo(second).absoluteFilePath());
    EXPECT_EQ(w->Document()->Pages(0)->GetShapeCount(), 2);
}

TEST_F(HandOver, WaitsWhileALoadOrABoxIsOpen)
{
    const QString card = dir.filePath("card.pkd");
    WriteCard(card, 2);
    auto w = Window();
    THandOverQueue& queue = *w->HandOvers();
    // A modal box of the user's (the gallery, a question) is open: nothing is served.
    {
        QDialog box(w.get());
        box.setModal(true);
        box.show();
        ASSERT_EQ(QApplication::activeModalWidget(), &box);
        EXPECT_TRUE(queue.Add(card));
        PumpUntil([] { return false; }, 400);
        EXPECT_EQ(queue.Served(), 0);
        EXPECT_EQ(queue.Pending(), 1);
        box.close();
    }
    EXPECT_TRUE(PumpUntil([&] { return queue.Served() == 1; }, 5000));
    EXPECT_EQ(w->FileName(), QFileInfo(card).absoluteFilePath());
    // The user opens a card that is not there and its box is open: a hand-over coming
    // meanwhile waits for the box.
    const QString missing = dir.filePath("missing.pkd");
    const int served = queue.Served();
    bool addedInsideBox = false;
    SetMessageDialogHandler([&](const TMessageRequest& r) {
        messages.push_back(r);
        if (!addedInsideBox) {
            addedInsideBox = true;
            EXPECT_TRUE(queue.Add(card));
            PumpUntil([] { return false; }, 300);
            EXPECT_EQ(queue.Served(), served) << "served inside the box";
        }
        return ModalResults::mrOk;
    });
    EXPECT_FALSE(w->LoadTemplates(missing));
    EXPECT_TRUE(addedInsideBox);
    EXPECT_TRUE(PumpUntil([&] { return queue.Served() == served + 1; }, 5000));
    EXPECT_EQ(w->FileName(), QFileInfo(card).absoluteFilePath());
    // A document already waiting is queued once; a full queue takes no more.
    SetMessageDialogHandler([&](const TMessageRequest&) { return ModalResults::mrOk; });
    QDialog box(w.get());
    box.setModal(true);
    box.show();
    const int before = queue.Served();
    for (int i = 0; i < THandOverQueue::MaxPending; ++i) {
        WriteGarbage(dir.filePath(QStringLiteral("n%1.pkd").arg(i)));
        EXPECT_TRUE(queue.Add(dir.filePath(QStringLiteral("n%1.pkd").arg(i))));
    }
    EXPECT_TRUE(queue.Add(dir.filePath("n0.pkd")));
    WriteGarbage(dir.filePath("one too many.pkd"));
    EXPECT_FALSE(queue.Add(dir.filePath("one too many.pkd")));
    EXPECT_EQ(queue.Pending(), THandOverQueue::MaxPending);
    box.close();
    EXPECT_TRUE(PumpUntil([&] { return queue.Pending() == 0 && !queue.Serving(); }, 20000));
    EXPECT_EQ(queue.Served(), before + THandOverQueue::MaxPending);
}

TEST_F(HandOver, AFloodAsksOneQuestionAtATimeAndEnds)
{
    constexpr int Messages = 2500;
    auto w = Window();
    auto running = Listen(*w);
    w->Document()->ShapeAdd(std::make_unique<TdtpRectangleShape>());
    w->Document()->SetModified(true);
    // Cancel and No by turns: the card stays changed, so every hand-over served asks; a No
    // goes on to a file that is no card, whose box follows the question.
    answer = [](int n) { return n % 2 ? ModalResults::mrCancel : ModalResults::mrNo; };
    boxOpenMs = 2;
    for (int i = 0; i < Messages; ++i)
        WriteGarbage(dir.filePath(QStringLiteral("flood-%1.pkd").arg(i)));
    std::atomic<bool> done{false};
    std::atomic<int> taken{0};
    std::atomic<int> refused{0};
    QElapsedTimer clock;
    clock.start();
    std::thread flood([&] {
        const TSingleInstance client(dir.filePath("runtime"));
        for (int i = 0; i < Messages; ++i) {
            QString why;
            if (client.HandOver(dir.filePath(QStringLiteral("flood-%1.pkd").arg(i)), 10000, &why))
                ++taken;
            else if (why.contains("busy"))
                ++refused;
        }
        done = true;
    });
    PumpUntil([&] { return done.load(); }, 300000);
    flood.join();
    ASSERT_TRUE(done);
    EXPECT_TRUE(PumpUntil(
        [&] { return w->HandOvers()->Pending() == 0 && !w->HandOvers()->Serving(); }, 120000));
    const qint64 ms = clock.elapsed();
    // Every hand-over was answered: taken into the queue, or refused because it was full.
    EXPECT_EQ(taken + refused, Messages);
    EXPECT_GT(taken, 0);
    EXPECT_EQ(w->HandOvers()->Served(), taken);
    EXPECT_EQ(maxOpen, 1);
    int questions = 0;
    for (const TMessageRequest& r : messages)
        questions += IsSaveQuestion(r);
    EXPECT_EQ(questions, taken);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(w->Document()->Pages(0)->GetShapeCount(), 1);
    std::cout << "flood of " << Messages << ": " << taken << " served, " << refused
              << " refused as busy, " << ms << " ms\n";
    w->Document()->SetModified(false);
}

TEST_F(HandOver, CardsThatCannotBeOpenedTakeNoPlaceAndAreToldTogether)
{
    // Many more than the queue holds, handed over while the first message is open.
    constexpr int Missing = 3 * THandOverQueue::MaxPending;
    auto w = Window();
    auto running = Listen(*w);
    THandOverQueue& queue = *w->HandOvers();
    const QString folder = dir.filePath("a folder.pkd");
    ASSERT_TRUE(QDir().mkpath(folder));
    std::atomic<bool> done{false};
    std::vector<QString> texts;
    // Each message stays open, as a user reads it, until every later start was answered.
    SetMessageDialogHandler([&](const TMessageRequest& r) {
        texts.push_back(r.Msg);
        PumpUntil([&] { return done.load(); }, 300000);
        return ModalResults::mrOk;
    });
    int taken = 0;
    QStringList refused;
    std::thread starts([&] {
        const TSingleInstance client(dir.filePath("runtime"));
        for (int i = 0; i <= Missing; ++i) {
            const QString path =
                i == Missing ? folder : dir.filePath(QStringLiteral("missing %1.pkd").arg(i));
            QString why;
            if (client.HandOver(path, 10000, &why))
                ++taken;
            else
                refused << why;
        }
        done = true;
    });
    PumpUntil([&] { return done.load(); }, 300000);
    starts.join();
    EXPECT_TRUE(PumpUntil(
        [&] { return queue.Unopenable() == 0 && queue.Pending() == 0 && !queue.Serving(); },
        60000));
    // Every start was taken: none was told the program is busy.
    EXPECT_EQ(taken, Missing + 1);
    EXPECT_TRUE(refused.isEmpty()) << refused.join("; ").toStdString();
    EXPECT_EQ(queue.Served(), 0);
    // One message, or one more for what came while it was open; each path named once or
    // counted.
    ASSERT_GE(texts.size(), 1u);
    EXPECT_LE(texts.size(), 2u);
    EXPECT_EQ(queue.Reports(), int(texts.size()));
    int named = 0;
    int64_t counted = 0;
    const QRegularExpression more(QStringLiteral("and (\\d+) more"));
    for (const QString& text : texts) {
        EXPECT_TRUE(text.startsWith(LangConst("strHandOverCannotOpen"))) << text.toStdString();
        named += int(text.count(QStringLiteral("missing "))) + int(text.count(folder));
        if (const auto m = more.match(text); m.hasMatch()) counted += m.captured(1).toLongLong();
        EXPECT_LE(text.count(u'\n'), THandOverQueue::MaxListed + 1);
    }
    EXPECT_EQ(named + counted, Missing + 1);
    // The window's card is as it was, and a card that opens is handed over and opened.
    EXPECT_TRUE(w->FileName().isEmpty());
    const QString card = dir.filePath("card.pkd");
    WriteCard(card, 2);
    texts.clear();
    EXPECT_TRUE(HandOverFromAnotherStart(*w, card));
    EXPECT_EQ(w->FileName(), QFileInfo(card).absoluteFilePath());
    EXPECT_TRUE(texts.empty());
    std::cout << Missing + 1 << " cards that cannot be opened: told in " << queue.Reports()
              << " message(s)\n";
}

TEST_F(HandOver, RandomBytesOnTheSocketShowAtMostOneMessage)
{
    auto w = Window();
    auto running = Listen(*w);
    boxOpenMs = 1;
    const QString socketPath = running->SocketPath();
    // Peers that write random bytes: one connection with a megabyte, then many with a little.
    struct Blob
    {
        int Connections;
        int Bytes;
    };
    const Blob blobs[] = {{1, 1 << 20}, {64, 16 << 10}};
    std::atomic<bool> done{false};
    std::atomic<int64_t> written{0};
    std::thread peers([&] {
        std::mt19937 random(20261216);
        for (const Blob& b : blobs)
            for (int i = 0; i < b.Connections; ++i) {
                QByteArray bytes(b.Bytes, Qt::Uninitialized);
                for (char& c : bytes)
                    c = char(random() & 0xff);
                const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                const QByteArray path = QFile::encodeName(socketPath);
                std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
                if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) ==
                    0) {
                    // Until all is written or the running side has closed the connection.
                    for (qsizetype at = 0; at < bytes.size();) {
                        const ssize_t n = ::send(fd, bytes.constData() + at,
                                                 size_t(bytes.size() - at), MSG_NOSIGNAL);
                        if (n <= 0) break;
                        at += n;
                        written += n;
                    }
                }
                ::close(fd);
            }
        done = true;
    });
    QElapsedTimer clock;
    clock.start();
    PumpUntil([&] { return done.load(); }, 120000);
    peers.join();
    ASSERT_TRUE(done);
    PumpUntil([&] { return running->Connections() == 0; }, 20000);
    EXPECT_TRUE(PumpUntil(
        [&] { return w->HandOvers()->Pending() == 0 && !w->HandOvers()->Serving(); }, 60000));
    const qint64 ms = clock.elapsed();
    EXPECT_LE(messages.size(), 1u);
    EXPECT_LE(w->HandOvers()->Served(), 1);
    // Most connections were read and dropped as no hand-over (one whose peer has gone before
    // it is read may be closed unread).
    EXPECT_GE(running->Counts().Malformed, 32);
    EXPECT_EQ(closed, 0);
    std::cout << "random bytes on " << (1 + 64) << " connections (" << written
              << " bytes taken): " << messages.size() << " message(s), " << w->HandOvers()->Served()
              << " served, " << running->Counts().Malformed << " dropped as no hand-over, " << ms
              << " ms\n";
    // The running side still takes a genuine hand-over.
    const QString card = dir.filePath("after.pkd");
    WriteCard(card, 2);
    messages.clear();
    EXPECT_TRUE(HandOverFromAnotherStart(*w, card));
    EXPECT_EQ(w->FileName(), QFileInfo(card).absoluteFilePath());
    EXPECT_TRUE(messages.empty());
}

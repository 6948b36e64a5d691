// The exception log: an exception thrown while an event is handled adds three lines and
// never leaves the event delivery; the failed save shows exactly one box with its text; an
// exception with an error code gets the longer line.
#include "app/ExceptionHandler.h"
#include "app/LangMessageDlg.h"
#include "app/PlakoraApplication.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>
#include <system_error>

using namespace plakora;

namespace {

class ECoded : public std::runtime_error, public THasErrorCode
{
public:
    ECoded() : std::runtime_error("device not ready") {}
    int32_t ErrorCode() const override { return 21; }
};

class TThrower : public QObject
{
public:
    std::function<void()> Throw;
    bool Send(QEvent* e) { return event(e); }

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User) {
            Throw();
            return true;
        }
        return QObject::event(e);
    }
};

class ExceptionLog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        old = SetMessageDialogHandler([this](const TMessageRequest& r) {
            boxes.push_back(r);
            return ModalResults::mrOk;
        });
        handler.Now = [] { return QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)); };
    }
    void TearDown() override { SetMessageDialogHandler(old); }

    // Delivers an event to a receiver that throws, the way the application's notify does.
    void Deliver(std::function<void()> Throw)
    {
        TThrower t;
        t.Throw = std::move(Throw);
        QEvent e(QEvent::User);
        bool answer = true;
        EXPECT_NO_THROW(answer = NotifyGuarded(&t, [&] { return t.Send(&e); }));
        EXPECT_FALSE(answer);
    }

    TExceptionHandler handler;
    std::vector<TMessageRequest> boxes;
    TMessageDialogHandler old;
};

} // namespace

TEST_F(ExceptionLog, AnErrorInAnEventAddsThreeLines)
{
    Deliver([] { throw std::runtime_error("no such shape"); });
    ASSERT_EQ(handler.Log().size(), 3);
    EXPECT_EQ(handler.Log()[0], " ");
    EXPECT_EQ(handler.Log()[2], " ");
    const QString line = handler.Log()[1];
    EXPECT_TRUE(line.startsWith("TExceptionHandler->From:TThrower->Active Control:"))
        << line.toStdString();
    EXPECT_TRUE(line.contains("-> with message:no such shape->Date:")) << line.toStdString();
    EXPECT_TRUE(line.contains("->ComputerName:")) << line.toStdString();
    EXPECT_TRUE(line.contains(" UserName:")) << line.toStdString();
    EXPECT_FALSE(line.contains("Errorcode"));
    // It is not hidden from the user either: one box with the message.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].DlgType, mtError);
    EXPECT_TRUE(boxes[0].Msg.contains("no such shape"));
}

TEST_F(ExceptionLog, TheFailedSaveShowsOneBoxWithItsText)
{
    Deliver([] { throw ESaveFileError("disk full"); });
    ASSERT_EQ(boxes.size(), 1u);
    // The box's own text, and why under it.
    EXPECT_EQ(boxes[0].Msg, "save file error !!!\n\ndisk full");
    EXPECT_EQ(boxes[0].DlgType, mtError);
    ASSERT_EQ(handler.Log().size(), 3);
    EXPECT_TRUE(handler.Log()[1].contains("with message:save file error !!! (disk full)->"));
    // With ShowException the line is shown as well.
    boxes.clear();
    handler.SetShowException(true);
    Deliver([] { throw ESaveFileError("disk full"); });
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_TRUE(boxes[0].Msg.startsWith("TExceptionHandler->"));
    EXPECT_EQ(boxes[1].Msg, "save file error !!!\n\ndisk full");
    // Without a cause the box holds the text alone.
    boxes.clear();
    handler.SetShowException(false);
    Deliver([] { throw ESaveFileError(QString()); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Msg, "save file error !!!");
}

TEST_F(ExceptionLog, AnErrorCodeGivesTheLongerLine)
{
    Deliver([] { throw ECoded(); });
    Deliver([] { throw std::system_error(std::make_error_code(std::errc::no_space_on_device)); });
    handler.SetActive(false);
    Deliver([] { throw 42; });
    ASSERT_EQ(handler.Log().size(), 6);
    EXPECT_TRUE(handler.Log()[1].contains("-> with message:device not ready->Errorcode:21-> Date:"))
        << handler.Log()[1].toStdString();
    EXPECT_TRUE(handler.Log()[4].contains(
        QStringLiteral("->Errorcode:%1-> Date:").arg(int(std::errc::no_space_on_device))));
    EXPECT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[2].Msg, "An unknown error occurred.");
}

// The red frame around a contact field's data edit follows the card: a focused text bound to a
// field shows it around that field's edit, any other focused shape hides it, and after the
// window is resized a shown frame is around its edit where the edit went.
#include "MainInsertFixture.h"

#include "app/FrameClasses.h"
#include "app/contacts/ContactFieldEdit.h"
#include "app/contacts/ContactPanel.h"

#include "engine/shapes/dtpBitmapShape.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "engine/text/dtpPolygonText.h"
#include "panels/frames/frBitmapShape.h"

#include <QCheckBox>
#include <QComboBox>

#include <gtest/gtest.h>

namespace plakora::test {
namespace {

class FieldFrame : public MainWindowCard
{
protected:
    // Where the frame belongs: the edit's bounds, 2 pixels larger on each side.
    QRect AroundEdit(const char* Edit) const
    {
        const TContactPanel* panel = w->ContactPanel();
        const TContactFieldEdit* e = panel->DataEdit(QString::fromLatin1(Edit));
        const QWidget* frameParent = panel->FieldFrame()->parentWidget();
        const QRect g = e->geometry();
        return QRect(e->parentWidget()->mapTo(frameParent, g.topLeft()), g.size())
            .adjusted(-2, -2, 2, 2);
    }
    bool FrameShown() const
    {
        return w->ContactPanel()->FieldFrame()->isVisibleTo(w->ContactPanel());
    }
    QRect FrameRect() const { return w->ContactPanel()->FieldFrame()->geometry(); }
};

} // namespace

TEST_F(FieldFrame, FollowsTheFocusedBoundTextAndTheWindow)
{
    const QString csv = dir.filePath(QStringLiteral("people.csv"));
    {
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Name;Company\nJan Kowalski;Acme\nAnna Nowak;Druk\n");
    }
    QString error;
    ASSERT_TRUE(w->ImportContactFile(csv, error)) << error.toStdString();
    TContactPanel* panel = w->ContactPanel();
    if (!panel->Connected()) panel->ssc1Click();
    ASSERT_TRUE(panel->Connected());

    // A text bound to NAME in its frame, a logo bound to its field, a plain rectangle.
    auto text = std::make_unique<TdtpPolygonText>();
    text->SetDocBounds(5, 5, 40, 8);
    text->SetText("placeholder");
    TdtpPolygonText* name = text.get();
    doc->ShapeAdd(std::move(text));
    auto image = std::make_unique<TdtpBitmapShape>();
    image->SetDocBounds(50, 5, 20, 10);
    TdtpBitmapShape* logo = image.get();
    doc->ShapeAdd(std::move(image));
    auto rect = std::make_unique<TdtpRectangleShape>();
    rect->SetDocBounds(10, 30, 20, 10);
    TdtpShape* plain = rect.get();
    doc->ShapeAdd(std::move(rect));
    w->RefreshMainUI();
    QApplication::processEvents();

    Click(20, 9);
    ASSERT_EQ(doc->FocusedShape(), name);
    auto* textFrame = dynamic_cast<TfrTextBaseShape*>(w->ShapeFrameHost()->Frame());
    ASSERT_NE(textFrame, nullptr);
    textFrame->datatable->click();
    textFrame->combpola->setCurrentIndex(7);
    emit textFrame->combpola->activated(7);
    ASSERT_EQ(name->Name(), "sDBEdit6");
    Click(60, 10);
    ASSERT_EQ(doc->FocusedShape(), logo);
    auto* imageFrame = dynamic_cast<TfrBitmapShape*>(w->ShapeFrameHost()->Frame());
    ASSERT_NE(imageFrame, nullptr);
    imageFrame->datatable->click();
    ASSERT_EQ(logo->Name(), "sDBEdit15");
    ASSERT_TRUE(FrameShown());

    // Focusing the bound text frames its field's edit, the rectangle hides the frame.
    Click(20, 9);
    ASSERT_EQ(doc->FocusedShape(), name);
    EXPECT_TRUE(FrameShown());
    EXPECT_EQ(FrameRect(), AroundEdit("sDBEdit6"));
    Click(20, 35);
    ASSERT_EQ(doc->FocusedShape(), plain);
    EXPECT_FALSE(FrameShown());
    Click(20, 9);
    ASSERT_EQ(doc->FocusedShape(), name);
    ASSERT_TRUE(FrameShown());

    // A narrower window moves the person's fields; the frame goes with its edit.
    const QRect before = AroundEdit("sDBEdit6");
    w->resize(w->width() - 200, w->height());
    QApplication::processEvents();
    ASSERT_NE(AroundEdit("sDBEdit6"), before) << "the resize moved no edit";
    EXPECT_TRUE(FrameShown());
    EXPECT_EQ(FrameRect(), AroundEdit("sDBEdit6"));
}

} // namespace plakora::test

// Lists and boxes a user chooses from show their entries whole at 1280x720 in every shipped
// language: the effect panel's lists of installed and available effects, the colour dialog's
// palette box, the image-open dialog's file types and side bar. And the wheel over the
// settings page scrolls the page, not the spin box or combo box it passes over; a frame
// taller than its place shows a scroll bar.
#include "MainWindowTestFolders.h"

#include "app/FrameClasses.h"
#include "app/ProgramEntry.h"
#include "app/forms/ImageDialogs.h"
#include "app/frmMain.h"

#include "engine/model/dtpDocument.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "engine/text/dtpPolygonText.h"
#include "panels/colour/ColorDialogEx.h"
#include "panels/colour/PaletteFile.h"
#include "panels/effects/frEffect.h"
#include "panels/effects/frInlay.h"
#include "panels/frBase.h"
#include "platform/lang/LangFile.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QTabWidget>
#include <QToolButton>
#include <QUrl>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include <gtest/gtest.h>

using namespace plakora;

namespace {

const QString SourceContent = QStringLiteral(PLAKORA_SOURCE_CONTENT_DIR);
const char* const Languages[] = {"English", "Polski", "Deutsch"};

// Why an item's text is not whole in its list (empty when it is): in the lines its row has, at
// the list's visible width less the margins (and the check box) the style gives an item's text,
// it fits, broken at its spaces where the list breaks names into lines.
QString NotWhole(const QListWidget& List, const QListWidgetItem& Item)
{
    const QRect box = List.visualItemRect(&Item);
    const QFontMetrics fm = List.fontMetrics();
    const int margin = List.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &List) + 1;
    int room = List.viewport()->width() - 2 * margin;
    if (Item.data(Qt::CheckStateRole).isValid())
        room -= List.style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &List) + 2 * margin;
    const int flags = List.wordWrap() ? int(Qt::TextWordWrap) : 0;
    const QRect needed = fm.boundingRect(QRect(0, 0, room, 100000), flags, Item.text());
    if (needed.width() > room)
        return QStringLiteral("needs %1 pixels, has %2").arg(needed.width()).arg(room);
    if (needed.height() > box.height())
        return QStringLiteral("needs %1 pixels high, has %2")
            .arg(needed.height())
            .arg(box.height());
    if (box.left() < 0 ||
        box.left() + fm.horizontalAdvance(Item.text()) > List.viewport()->width() + needed.width())
        return QStringLiteral("lies beyond the view");
    return QString();
}

// The effect frame the tab shows (the frames have no meta-object of their own to look for).
TfrEffect* ShownEffectFrame(QWidget* Tab)
{
    for (QWidget* child : Tab->findChildren<QWidget*>())
        if (auto* f = dynamic_cast<TfrEffect*>(child); f && f->isVisible()) return f;
    return nullptr;
}

class WholeLists : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        folders = PrepareMainWindowTest(dir);
        CopyFolder(SourceContent + "/lang", folders.ExeDir + "lang");
        CopyFolder(SourceContent + "/skins", folders.ExeDir + "skins");
    }
    // The program's forms as it starts them, or the main window alone.
    void Start(bool Program)
    {
        if (Program) {
            program = CreateProgramForms(folders, {});
            w = program->frmMain.get();
        } else {
            alone = std::make_unique<TfrmMain>(folders, QStringList());
            alone->FormCreate();
            w = alone.get();
        }
        w->resize(1280, 720);
        w->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        if (w) w->Document()->SetModified(false);
        w = nullptr;
        program.reset();
        alone.reset();
    }
    void Choose(const char* Language)
    {
        const int i = w->LanguageList()->findText(QString::fromLatin1(Language));
        ASSERT_GE(i, 0) << Language;
        w->LanguageList()->setCurrentIndex(i);
        w->cbLanguageChange();
        QCoreApplication::processEvents();
    }
    QTemporaryDir dir;
    TAppFolders folders;
    std::unique_ptr<TProgramForms> program;
    std::unique_ptr<TfrmMain> alone;
    TfrmMain* w = nullptr;
};

} // namespace

// Every effect's name is whole in the list of available effects, and, once added, in the list
// of installed ones.
TEST_F(WholeLists, TheEffectPanelShowsEveryEffectsNameWholeInEveryLanguage)
{
    Start(true);
    TdtpDocument* doc = w->Document();
    auto owned = std::make_unique<TdtpRectangleShape>();
    TdtpShape* shape = owned.get();
    owned->SetDocBounds(5, 5, 30, 20);
    doc->ShapeAdd(std::move(owned));
    shape->SetSelected(true);
    doc->SetFocusedShape(shape);
    w->UpdateEditFrame();
    QWidget* effects = w->findChild<QWidget*>(QStringLiteral("tsEffect"));
    ASSERT_NE(effects, nullptr);
    w->EditTabs()->setCurrentWidget(effects);
    QCoreApplication::processEvents();
    TfrEffect* frame = ShownEffectFrame(effects);
    ASSERT_NE(frame, nullptr);
    ASSERT_GT(frame->lbAvailable->count(), 10);
    // Every effect once on the shape: the installed list holds every name too.
    for (int i = 0; i < frame->lbAvailable->count(); ++i) {
        frame->lbAvailable->setCurrentRow(i);
        frame->btnAddEffect->click();
    }
    QCoreApplication::processEvents();
    ASSERT_EQ(frame->clbInstalled->count(), frame->lbAvailable->count());
    for (const char* language : Languages) {
        SCOPED_TRACE(language);
        Choose(language);
        shape->SetSelected(true);
        doc->SetFocusedShape(shape);
        w->UpdateEditFrame();
        w->EditTabs()->setCurrentWidget(effects);
        QCoreApplication::processEvents();
        // The window may have made its frame anew in the language.
        frame = ShownEffectFrame(effects);
        ASSERT_NE(frame, nullptr);
        ASSERT_EQ(frame->clbInstalled->count(), frame->lbAvailable->count());
        // The names are the language's.
        TLangFile file;
        ASSERT_TRUE(file.LoadFromFile(SourceContent + "/lang/" + language + ".lng"));
        const QStringList names =
            file.Value(QStringLiteral("frEffect"), QStringLiteral("sListBox1.Items")).split(u'\n');
        ASSERT_EQ(names.size(), frame->lbAvailable->count());
        for (int i = 0; i < names.size(); ++i)
            EXPECT_EQ(frame->lbAvailable->item(i)->text(), names[i]);
        for (QListWidget* list : {frame->lbAvailable, frame->clbInstalled}) {
            SCOPED_TRACE(list->objectName().toStdString());
            EXPECT_LE(list->geometry().right(), list->parentWidget()->width());
            for (int i = 0; i < list->count(); ++i) {
                const QListWidgetItem* item = list->item(i);
                const QString why = NotWhole(*list, *item);
                EXPECT_TRUE(why.isEmpty())
                    << item->text().toStdString() << ": " << why.toStdString();
            }
        }
    }
}

// The palette box shows the longest palette's name whole, from its start, in every language.
TEST_F(WholeLists, TheColourDialogShowsThePalettesNamesWhole)
{
    Start(true);
    SetPaletteFolders({SourceContent + "/palettes"});
    const QStringList names = PaletteNames(PaletteFolders());
    ASSERT_GE(names.size(), 2);
    for (const char* language : Languages) {
        SCOPED_TRACE(language);
        Choose(language);
        TsColorDialogEx dialog;
        TsColorDialogFormEx form(&dialog);
        dialog.Prepare(form);
        form.show();
        QCoreApplication::processEvents();
        QComboBox* box = form.scpal;
        ASSERT_EQ(box->count(), names.size());
        for (int i = 0; i < box->count(); ++i) {
            SCOPED_TRACE(box->itemText(i).toStdString());
            box->setCurrentIndex(i);
            emit box->activated(i);
            QCoreApplication::processEvents();
            QLineEdit* edit = box->lineEdit();
            const int needed = edit->fontMetrics().horizontalAdvance(box->itemText(i));
            QStyleOptionFrame opt;
            opt.initFrom(edit);
            const QRect room =
                edit->style()->subElementRect(QStyle::SE_LineEditContents, &opt, edit);
            EXPECT_LE(needed, room.width() - 4) << "in a box " << box->width() << " wide";
            EXPECT_EQ(edit->cursorPosition(), 0) << "the name shows from its start";
            EXPECT_LE(box->geometry().right(), form.width());
        }
        form.hide();
    }
}

// The file types drop down as wide as the widest one, the chosen one whole in the box's tip,
// and each place of the side bar is whole or, where the bar is at its widest, has its folder in
// its tip.
TEST_F(WholeLists, TheImageOpenDialogShowsItsTypesAndPlacesWhole)
{
    Start(true);
    for (const char* language : Languages) {
        SCOPED_TRACE(language);
        Choose(language);
        TImageDialogRequest request;
        request.InitialDir = dir.path();
        TImageFileDialog dialog(request, w);
        // A place of a longer name, as a user's own folder may have.
        const QString folder = dir.filePath(QStringLiteral("Wizytówki klientów 2026"));
        ASSERT_TRUE(QDir().mkpath(folder));
        dialog.setSidebarUrls(dialog.sidebarUrls() << QUrl::fromLocalFile(folder));
        dialog.show();
        QCoreApplication::processEvents();
        auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        ASSERT_NE(types, nullptr);
        ASSERT_GT(types->count(), 3);
        int widest = 0;
        for (int i = 0; i < types->count(); ++i)
            widest = std::max(widest,
                              types->view()->fontMetrics().horizontalAdvance(types->itemText(i)));
        EXPECT_GE(types->view()->minimumWidth(), widest);
        EXPECT_EQ(types->toolTip(), types->currentText());
        types->setCurrentIndex(types->count() - 1);
        emit types->textActivated(types->currentText());
        QCoreApplication::processEvents();

        auto* places = dialog.findChild<QListView*>(QStringLiteral("sidebar"));
        ASSERT_NE(places, nullptr);
        ASSERT_GT(places->model()->rowCount(), 0);
        for (int row = 0; row < places->model()->rowCount(); ++row) {
            const QModelIndex i = places->model()->index(row, 0);
            const QString name = i.data(Qt::DisplayRole).toString();
            SCOPED_TRACE(name.toStdString());
            const int needed = places->sizeHintForIndex(i).width();
            const bool whole = needed <= places->viewport()->width();
            EXPECT_TRUE(whole || !i.data(Qt::ToolTipRole).toString().isEmpty());
            if (!whole) {
                EXPECT_GE(places->width(), dialog.width() / 3 - 2)
                    << needed << " needed, the bar is " << places->width() << " wide";
            }
        }
        dialog.reject();
    }
}

// Over every spin box and combo box of the settings page the wheel scrolls the page and leaves
// the value; the control that has the focus takes the wheel.
TEST_F(WholeLists, TheWheelScrollsTheSettingsPageOverItsSpinAndComboBoxes)
{
    Start(false);
    auto* scroll = w->findChild<QScrollArea*>(QStringLiteral("tsUserScroll"));
    ASSERT_NE(scroll, nullptr);
    w->EditTabs()->setCurrentIndex(w->EditTabs()->indexOf(w->findChild<QWidget*>("tsUser")));
    QCoreApplication::processEvents();
    QScrollBar* bar = scroll->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the page scrolls at 1280x720";
    QApplication::setActiveWindow(w);
    QWidget* page = scroll->widget();
    std::vector<QWidget*> controls;
    for (auto* s : page->findChildren<QAbstractSpinBox*>())
        if (s->isVisibleTo(page) && s->isEnabled()) controls.push_back(s);
    for (auto* c : page->findChildren<QComboBox*>())
        if (c->isVisibleTo(page) && c->isEnabled() && c->count() > 2) controls.push_back(c);
    ASSERT_GE(controls.size(), 3u);
    auto* grid = page->findChild<QAbstractSpinBox*>(QStringLiteral("edDefaultGridSize"));
    ASSERT_NE(grid, nullptr);
    const auto valueOf = [](QWidget* c) {
        if (auto* s = qobject_cast<QAbstractSpinBox*>(c)) return s->text();
        return qobject_cast<QComboBox*>(c)->currentText();
    };
    // The wheel as the pointer gives it, at the control's centre: to the control itself, or
    // first to the part of it under the pointer (a spin box's edit).
    const auto wheel = [](QWidget* c, int Steps, bool Inner = false) {
        const QPoint centre = c->rect().center();
        QWidget* target = Inner ? c->childAt(centre) : nullptr;
        if (!target) target = c;
        const QPointF at = target->mapFrom(c, centre);
        QWheelEvent e(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120 * Steps), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        // Delivered as the window system's: it goes on to the parents a widget leaves it to.
        QSpontaneKeyEvent::setSpontaneous(&e);
        QApplication::sendEvent(target, &e);
        QCoreApplication::processEvents();
    };
    for (QWidget* c : controls) {
        SCOPED_TRACE(c->objectName().toStdString());
        scroll->ensureWidgetVisible(c);
        w->setFocus();
        QCoreApplication::processEvents();
        ASSERT_FALSE(c->hasFocus());
        // From a place the page can go on from, down or up.
        const bool down = bar->value() < bar->maximum();
        const int before = bar->value();
        const QString value = valueOf(c);
        wheel(c, down ? 1 : -1);
        EXPECT_EQ(valueOf(c), value) << "the value changed under the wheel";
        EXPECT_NE(bar->value(), before) << "the page did not scroll";
        const int between = bar->value();
        wheel(c, down ? -1 : 1, true);
        EXPECT_EQ(valueOf(c), value) << "the value changed under the wheel";
        EXPECT_NE(bar->value(), between) << "the page did not scroll (the wheel over a part)";
        EXPECT_NE(c->focusPolicy(), Qt::WheelFocus);
    }
    // With the focus the grid size takes the wheel, and the page stays.
    scroll->ensureWidgetVisible(grid);
    grid->setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(grid->hasFocus());
    const QString value = grid->text();
    const int before = bar->value();
    wheel(grid, -1);
    EXPECT_NE(grid->text(), value);
    EXPECT_EQ(bar->value(), before);
    // The window closes with the grid size still in focus.
}

// At 1280x720 a property frame taller than its place shows its scroll bar, in every language
// (the wheel is no way to find the controls below); the effect editor gives the chosen effect's
// settings the height its lists can spare, and scrolls what is left.
TEST_F(WholeLists, ATallFrameScrollsAndTheEffectSettingsGetTheRoomTheListsSpare)
{
    Start(true);
    w->resize(1280, 720 - 40);
    QCoreApplication::processEvents();
    TdtpDocument* doc = w->Document();
    const auto focus = [&](TdtpShape* s) {
        doc->ClearSelection();
        s->SetSelected(true);
        doc->SetFocusedShape(s);
        w->UpdateEditFrame();
        QCoreApplication::processEvents();
    };
    const auto scrolls = [](QScrollArea* Box) {
        return Box->widget()->height() <= Box->viewport()->height() ||
               Box->verticalScrollBar()->isVisible();
    };
    auto owned = std::make_unique<TdtpPolygonText>();
    owned->SetDocBounds(5, 5, 40, 10);
    owned->SetText(QStringLiteral("Jan"));
    TdtpShape* text = owned.get();
    doc->ShapeAdd(std::move(owned));
    QWidget* shapeTab = w->findChild<QWidget*>(QStringLiteral("tsShape"));
    QWidget* effectTab = w->findChild<QWidget*>(QStringLiteral("tsEffect"));
    ASSERT_NE(shapeTab, nullptr);
    ASSERT_NE(effectTab, nullptr);
    for (const char* language : Languages) {
        SCOPED_TRACE(language);
        Choose(language);
        focus(text);
        w->EditTabs()->setCurrentWidget(shapeTab);
        QCoreApplication::processEvents();
        auto* frame = dynamic_cast<TfrBase*>(w->ShapeFrameHost()->Frame());
        ASSERT_NE(frame, nullptr);
        // The text frame (opacity, position, size, rotation at its foot) is taller than its
        // place at this size.
        QScrollArea* box = frame->ScrollBox();
        ASSERT_GT(box->widget()->height(), box->viewport()->height());
        EXPECT_TRUE(box->verticalScrollBar()->isVisible());

        w->EditTabs()->setCurrentWidget(effectTab);
        QCoreApplication::processEvents();
        TfrEffect* editor = ShownEffectFrame(effectTab);
        ASSERT_NE(editor, nullptr);
        for (int row = 0; row < editor->lbAvailable->count(); ++row) {
            SCOPED_TRACE(editor->lbAvailable->item(row)->text().toStdString());
            // Each effect added in turn: the editor shows the settings of the one added.
            editor->lbAvailable->setCurrentRow(row);
            editor->btnAddEffect->click();
            QCoreApplication::processEvents();
            TfrInlay* inlay = editor->InlayFrame();
            if (!inlay || !inlay->isVisible()) continue;
            QWidget* settings = inlay->Content();
            const int wanted = std::max(settings->sizeHint().height(), settings->minimumHeight());
            const int shown = inlay->sPanel1->viewport()->height();
            // All the settings show, or the lists are down to their least.
            if (shown < wanted)
                EXPECT_EQ(editor->ScrollBox()->height(), TfrEffect::kCompactListsBox)
                    << "settings " << shown << " of " << wanted << " pixels";
            EXPECT_TRUE(scrolls(inlay->sPanel1)) << shown << " of " << wanted;
        }
    }
}

// Every form of the program in every shipped language, built offscreen at the size it shows at
// on a 1280x720 screen (the main window at that size, the property frames and inlays at the
// width of the window's frame tab, the dialogs at their own size): no caption stays English
// where the language file has a text of its own or has no entry for it, and no caption is
// wider than the room its control gives it, nor reaches out of the boxes it sits in. Every
// page of every tab and stack is looked at.
#include "../MainWindowTestFolders.h"

#include "app/LangConstants.h"
#include "app/LanguageForms.h"
#include "app/ProgramEntry.h"
#include "app/frmMain.h"

#include "engine/model/dtpDocument.h"

#include "output/PrintDialogEx.h"
#include "platform/lang/LangFile.h"
#include "platform/lang/LangManager.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSet>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <map>

using namespace plakora;

namespace {

const QString SourceContent = QStringLiteral(PLAKORA_SOURCE_CONTENT_DIR);

// What a window manager's title bar takes besides the title: the window's icon and its three
// buttons with their gaps.
constexpr int TitleBarButtons = 100;

// The forms whose findings are known and still to be fixed: their findings are printed, not
// failed. Every other form must be clean.
const QSet<QString> OpenSections = {
    // None: every form is clean in every shipped language.
};

bool HasLetter(const QString& Text)
{
    for (QChar c : Text)
        if (c.isLetter()) return true;
    return false;
}

QString Shown(QString Text)
{
    // "&&" shows one ampersand, a single one marks the mnemonic.
    Text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    Text.remove(u'&');
    Text.replace(u'\x01', u'&');
    return Text;
}

// The widest line of a text as the font shows it.
int TextWidth(const QFontMetrics& Fm, const QString& Text)
{
    int w = 0;
    for (const QString& line : Text.split(u'\n'))
        w = std::max(w, Fm.horizontalAdvance(line));
    return w;
}

bool IsFormRoot(const QWidget* W)
{
    return !qobject_cast<const QMenu*>(W) && (W->isWindow() || W->property("lngSection").isValid());
}

// The form whose section a widget's texts are in.
const QWidget* FormOf(const QWidget* W)
{
    while (W && !IsFormRoot(W))
        W = W->parentWidget();
    return W;
}

// A widget's place in its form: the names (or class and position) from the form down.
QString PathOf(const QWidget* W)
{
    QStringList parts;
    for (const QWidget* w = W; w; w = w->parentWidget()) {
        QString part = w->objectName();
        if (part.isEmpty() && w->parentWidget()) {
            const auto siblings =
                w->parentWidget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
            part = QString::fromLatin1(w->metaObject()->className()) + u'#' +
                   QString::number(siblings.indexOf(const_cast<QWidget*>(w)));
        }
        parts.prepend(part);
        if (w->isWindow()) break;
    }
    return parts.join(u'/');
}

// One text a user sees.
struct TCaption
{
    const QWidget* Widget;
    QString Key; // the language file's key ("sLabel1.Caption"), empty when it has none
    QString Text;
    int Needed;
    int Room;
    // One of Qt's standard texts (a dialog button's), which Qt's own translation gives.
    bool QtText = false;
};

class TFormCheck
{
public:
    TFormCheck(const TLangFile& File, bool English, std::map<QString, QString>& EnglishTexts,
               const QSet<QString>& EnglishValues)
        : FFile(File), FEnglish(English), FEnglishTexts(EnglishTexts), FEnglishValues(EnglishValues)
    {
        for (const QString& s : File.Sections())
            for (const QString& k : File.Keys(s))
                FValues.insert(File.Value(s, k));
    }

    void Check(QWidget* Form, const QString& Name)
    {
        FName = Name;
        FRoot = Form;
        Visit(Form);
    }

    struct TProblem
    {
        QString Section;
        QString Text;
    };
    std::vector<TProblem> Problems;

private:
    void Visit(QWidget* W)
    {
        if (!W->isVisibleTo(FRoot) && W != FRoot) return;
        if (auto* tabs = qobject_cast<QTabWidget*>(W)) {
            // Every page in turn, as the user can bring each up.
            const int current = tabs->currentIndex();
            CheckTabs(tabs->tabBar(), tabs);
            for (int i = 0; i < tabs->count(); ++i) {
                if (!tabs->isTabVisible(i)) continue;
                tabs->setCurrentIndex(i);
                Settle();
                Visit(tabs->widget(i));
            }
            tabs->setCurrentIndex(current);
            Settle();
            return;
        }
        if (auto* stack = qobject_cast<QStackedWidget*>(W)) {
            const int current = stack->currentIndex();
            for (int i = 0; i < stack->count(); ++i) {
                stack->setCurrentIndex(i);
                Settle();
                Visit(stack->widget(i));
            }
            stack->setCurrentIndex(current);
            Settle();
            return;
        }
        CheckWidget(W);
        for (QObject* o : W->children())
            if (auto* child = qobject_cast<QWidget*>(o); child && !child->isWindow()) Visit(child);
    }

    static void Settle()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    void CheckWidget(QWidget* W)
    {
        if (qobject_cast<QTabBar*>(W)) return; // done with its tab widget
        std::vector<TCaption> caps;
        const QFontMetrics fm = W->fontMetrics();
        if (W == FRoot && W->isWindow()) {
            // The title bar of a dialog (the main window's title is the card's name).
            if (!dynamic_cast<TfrmMain*>(W) && !W->windowTitle().isEmpty()) {
                QFont bold = QApplication::font();
                bold.setBold(true);
                caps.push_back({W, QStringLiteral("Caption"), W->windowTitle(),
                                QFontMetrics(bold).horizontalAdvance(W->windowTitle()),
                                W->width() - TitleBarButtons, false});
            }
        } else if (auto* l = qobject_cast<QLabel*>(W)) {
            if (!l->pixmap().isNull() || l->text().isEmpty()) return;
            QString text = l->text();
            int needed = 0;
            const bool rich = l->textFormat() == Qt::RichText ||
                              (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
            if (rich) {
                QTextDocument doc;
                doc.setDefaultFont(l->font());
                doc.setHtml(text);
                doc.setDocumentMargin(0);
                text = doc.toPlainText();
                needed = int(std::ceil(doc.idealWidth()));
            } else {
                needed = TextWidth(fm, text);
            }
            const QRect room =
                l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
            int roomWidth = room.width() - std::max(0, l->indent());
            if (l->wordWrap()) {
                // A wrapped text needs its height; one word still needs its width.
                if (l->heightForWidth(l->width()) > l->height())
                    Report(l, KeyOf(l), text,
                           QStringLiteral("wraps to %1 pixels in %2")
                               .arg(l->heightForWidth(l->width()))
                               .arg(l->height()));
                needed = 0;
                for (const QString& word : text.split(QRegularExpression(QStringLiteral("\\s+"))))
                    needed = std::max(needed, fm.horizontalAdvance(word));
            }
            caps.push_back({l, KeyOf(l), text, needed, roomWidth, false});
        } else if (auto* b = qobject_cast<QAbstractButton*>(W)) {
            const QString text = Shown(b->text());
            if (text.isEmpty()) return;
            auto* tb = qobject_cast<QToolButton*>(b);
            if (tb && tb->toolButtonStyle() == Qt::ToolButtonIconOnly && !tb->icon().isNull())
                return;
            const int icon = b->icon().isNull() ? 0 : b->iconSize().width() + 4;
            const int needed = TextWidth(fm, text) + icon;
            int room = b->width();
            QStyleOptionButton opt;
            opt.initFrom(b);
            opt.text = b->text();
            opt.icon = b->icon();
            opt.iconSize = b->iconSize();
            if (b->hasHeightForWidth()) {
                // A caption that breaks into lines: it needs its height, and its widest word.
                if (b->heightForWidth(b->width()) > b->height())
                    Report(b, KeyOf(b), text,
                           QStringLiteral("wraps to %1 pixels in %2")
                               .arg(b->heightForWidth(b->width()))
                               .arg(b->height()));
                caps.push_back(
                    {b, KeyOf(b), text, b->minimumSizeHint().width(), b->width(), false});
                for (TCaption& cap : caps) {
                    CheckTranslated(cap);
                    CheckFit(cap);
                }
                CheckInside(b);
                return;
            }
            if (qobject_cast<QCheckBox*>(b))
                room = b->style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, b).width();
            else if (qobject_cast<QRadioButton*>(b))
                room = b->style()->subElementRect(QStyle::SE_RadioButtonContents, &opt, b).width();
            else if (qobject_cast<QPushButton*>(b))
                room = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b).width();
            else
                room = b->width() - 6;
            const auto* box = qobject_cast<const QDialogButtonBox*>(b->parentWidget());
            const bool qt = box && box->standardButton(b) != QDialogButtonBox::NoButton;
            // A tool button of a tool bar shows its action's text, translated with the action.
            if (tb && tb->defaultAction()) {
                CheckFit({b, QString(), text, needed, room, false});
                return;
            }
            caps.push_back({b, KeyOf(b), text, needed, room, qt});
        } else if (auto* g = qobject_cast<QGroupBox*>(W)) {
            if (g->title().isEmpty()) return;
            QFont bold = g->font();
            bold.setBold(true);
            const int needed = QFontMetrics(bold).size(Qt::TextShowMnemonic, g->title()).width();
            caps.push_back({g, KeyOf(g), Shown(g->title()), needed, g->width() - 16, false});
        } else if (auto* c = qobject_cast<QComboBox*>(W)) {
            if (!c->property("lngItems").toBool()) return;
            QStyleOptionComboBox opt;
            opt.initFrom(c);
            opt.editable = c->isEditable();
            opt.frame = c->hasFrame();
            const int room =
                c->style()
                    ->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c)
                    .width();
            for (int i = 0; i < c->count(); ++i)
                caps.push_back({c, QString(), c->itemText(i), fm.horizontalAdvance(c->itemText(i)),
                                room, false});
            CheckItems(c, [c] {
                QStringList items;
                for (int i = 0; i < c->count(); ++i)
                    items << c->itemText(i);
                return items;
            }());
            for (TCaption& cap : caps)
                CheckFit(cap);
            return;
        } else if (auto* list = qobject_cast<QListWidget*>(W)) {
            if (!list->property("lngItems").toBool()) return;
            QStringList items;
            for (int i = 0; i < list->count(); ++i)
                items << list->item(i)->text();
            CheckItems(list, items);
            return;
        }
        for (TCaption& cap : caps) {
            CheckTranslated(cap);
            CheckFit(cap);
        }
        if (!caps.empty() && W != FRoot) CheckInside(W);
    }

    void CheckTabs(QTabBar* Bar, QTabWidget* Tabs)
    {
        if (!Bar->isVisibleTo(FRoot)) return;
        const int hspace = Bar->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, Bar);
        for (int i = 0; i < Bar->count(); ++i) {
            if (!Bar->isTabVisible(i)) continue;
            const QString text = Shown(Bar->tabText(i));
            if (!HasLetter(text)) continue;
            const QWidget* page = Tabs->widget(i);
            TCaption cap{page,
                         page && !page->objectName().isEmpty() ? KeyOf(page) : QString(),
                         text,
                         Bar->fontMetrics().horizontalAdvance(text) + hspace +
                             (Bar->tabIcon(i).isNull() ? 0 : Bar->iconSize().width() + 4),
                         Bar->tabRect(i).width(),
                         false};
            CheckTranslated(cap);
            CheckFit(cap);
            if (Bar->tabRect(i).right() >= Bar->width())
                Report(page, cap.Key, text, QStringLiteral("tab lies beyond its bar"));
        }
    }

    QString KeyOf(const QWidget* W) const
    {
        if (W->objectName().isEmpty() || W->objectName().startsWith(QStringLiteral("qt_")))
            return QString();
        return IsFormRoot(W) ? QStringLiteral("Caption") : W->objectName() + ".Caption";
    }

    QString SectionOf(const QWidget* W) const
    {
        return TLangManager::SectionOf(IsFormRoot(W) ? W : FormOf(W));
    }

    // Written by the program at run time (the language files do not carry it).
    static bool ProgramText(const QWidget* W)
    {
        for (const QWidget* w = W; w; w = w->parentWidget()) {
            if (w->property("lngSkip").toBool()) return true;
            if (IsFormRoot(w)) break;
        }
        return false;
    }

    void CheckTranslated(const TCaption& Cap)
    {
        if (!HasLetter(Cap.Text)) return;
        const QString id = SectionOf(Cap.Widget) + u'|' + PathOf(Cap.Widget) + u'|' + Cap.Key;
        if (FEnglish) {
            FEnglishTexts[id] = Cap.Text;
            if (ProgramText(Cap.Widget) || Cap.QtText) return;
        }
        const QString section = SectionOf(Cap.Widget);
        if (Cap.QtText) {
            const auto english = FEnglishTexts.find(id);
            // Qt's translation may give the very same word ("OK").
            if (!FEnglish && english != FEnglishTexts.end() && english->second == Cap.Text &&
                QCoreApplication::translate("QPlatformTheme", Cap.Text.toUtf8().constData()) !=
                    Cap.Text)
                Report(Cap.Widget, Cap.Key, Cap.Text, QStringLiteral("stays English (Qt's text)"));
            return;
        }
        if (ProgramText(Cap.Widget) || Cap.Key.isEmpty() || section.isEmpty() ||
            !FFile.HasValue(section, Cap.Key)) {
            // Not the file's: a text of the program (an English text of the English file or a
            // constant) must not read as in English in another language, unless the language
            // has the very same word; names and numbers of data read the same everywhere.
            if (Cap.Key.isEmpty() && !ProgramText(Cap.Widget) && FEnglish) {
                Report(Cap.Widget, Cap.Key, Cap.Text, QStringLiteral("has no entry"));
                return;
            }
            const auto english = FEnglishTexts.find(id);
            if (!FEnglish && english != FEnglishTexts.end() && english->second == Cap.Text &&
                FEnglishValues.contains(Cap.Text) && !FValues.contains(Cap.Text))
                Report(Cap.Widget, Cap.Key, Cap.Text, QStringLiteral("stays English"));
            return;
        }
        const QString value = Shown(FFile.Value(section, Cap.Key));
        const QString english = Shown(Cap.Widget->property("lng.orig.Caption").toString());
        if (Cap.Text != value && Cap.Text == english)
            Report(Cap.Widget, Cap.Key, Cap.Text,
                   QStringLiteral("stays English (the file has \"%1\")").arg(value));
    }

    void CheckItems(const QWidget* W, const QStringList& Items)
    {
        const QString section = SectionOf(W);
        const QString key = W->objectName() + ".Items";
        if (!FFile.HasValue(section, key)) {
            Report(W, key, Items.join(u'|'), QStringLiteral("has no entry"));
            return;
        }
        const QStringList values = FFile.Value(section, key).split(u'\n');
        for (int i = 0; i < Items.size() && i < values.size(); ++i)
            if (Items[i] != values[i] && HasLetter(Items[i]))
                Report(
                    W, key, Items[i],
                    QStringLiteral("stays \"%1\", the file has \"%2\"").arg(Items[i], values[i]));
    }

    void CheckFit(const TCaption& Cap)
    {
        if (Cap.Needed > Cap.Room)
            Report(Cap.Widget, Cap.Key, Cap.Text,
                   QStringLiteral("needs %1 pixels, has %2").arg(Cap.Needed).arg(Cap.Room));
    }

    // The control lies within every box it sits in, across: what lies beyond is cut off (a
    // scroll box that scrolls sideways hides it too).
    void CheckInside(const QWidget* W)
    {
        const QRect own(W->mapTo(FRoot, QPoint(0, 0)), W->size());
        for (const QWidget* p = W->parentWidget(); p; p = p->parentWidget()) {
            const QRect box(p->mapTo(FRoot, QPoint(0, 0)), p->size());
            if (own.left() < box.left() || own.right() > box.right()) {
                Report(W, KeyOf(W), QString(),
                       QStringLiteral("reaches out of %1 (%2..%3 in %4..%5)")
                           .arg(PathOf(p))
                           .arg(own.left())
                           .arg(own.right())
                           .arg(box.left())
                           .arg(box.right()));
                return;
            }
            if (p == FRoot) break;
        }
    }

    void Report(const QWidget* W, const QString& Key, const QString& Text, const QString& What)
    {
        Problems.push_back({SectionOf(W), QStringLiteral("%1 [%2] %3 \"%4\": %5")
                                              .arg(FName, SectionOf(W),
                                                   Key.isEmpty() ? PathOf(W) : Key, Text, What)});
    }

    const TLangFile& FFile;
    bool FEnglish;
    std::map<QString, QString>& FEnglishTexts;
    const QSet<QString>& FEnglishValues;
    QSet<QString> FValues;
    QString FName;
    QWidget* FRoot = nullptr;
};

} // namespace

TEST(FormTexts, EveryFormInEveryLanguageTranslatedAndFitting)
{
    std::map<QString, QString> englishTexts;
    QSet<QString> stillOpen;
    // The program's English texts: the English file's and the constants'.
    QSet<QString> englishValues;
    {
        TLangFile english;
        ASSERT_TRUE(english.LoadFromFile(SourceContent + "/lang/English.lng"));
        for (const QString& s : english.Sections())
            for (const QString& k : english.Keys(s))
                englishValues.insert(Shown(english.Value(s, k)));
        for (const TLangConstantText& c : ProgramConstants())
            englishValues.insert(c.English);
    }
    // English first: the texts the program writes in English are the others' reference.
    for (const char* language : {"English", "Polski", "Deutsch"}) {
        SCOPED_TRACE(language);
        QTemporaryDir dir;
        TAppFolders folders = PrepareMainWindowTest(dir);
        CopyFolder(SourceContent + "/lang", folders.ExeDir + "lang");
        CopyFolder(SourceContent + "/skins", folders.ExeDir + "skins");
        auto program = CreateProgramForms(folders, {});
        TfrmMain* main = program->frmMain.get();
        const int index = main->LanguageList()->findText(QString::fromLatin1(language));
        ASSERT_GE(index, 0);
        main->LanguageList()->setCurrentIndex(index);
        main->cbLanguageChange();
        TLangFile file;
        ASSERT_TRUE(file.LoadFromFile(SourceContent + "/lang/" + language + ".lng"));

        main->resize(1280, 720);
        main->show();
        QCoreApplication::processEvents();
        const QWidget* frameTab = main->EditTabs()->currentWidget();
        ASSERT_NE(frameTab, nullptr);
        const QSize frameSize = frameTab->size();

        TTranslatedForms forms = MakeTranslatedForms(*program);
        // The print dialog with a printer too (the forms hold it as it is without one).
        auto printer = std::make_unique<TPrintDialogEx>(QStringLiteral("Office printer"));
        forms.Forms.push_back(printer.get());

        TFormCheck check(file, QLatin1String(language) == QLatin1String("English"), englishTexts,
                         englishValues);
        for (QWidget* form : forms.Forms) {
            if (form->isWindow()) {
                if (form != main) form->show();
            } else if (QWidget* holder = form->parentWidget(); holder && holder->isWindow()) {
                // A frame or an inlay on a panel as wide as the window's frame tab.
                if (!holder->layout()) {
                    auto* layout = new QVBoxLayout(holder);
                    layout->setContentsMargins(0, 0, 0, 0);
                    layout->addWidget(form);
                }
                holder->setFixedSize(frameSize);
                holder->show();
                form->show();
            } else {
                form->window()->show();
            }
            QCoreApplication::processEvents();
            check.Check(form, TLangManager::SectionOf(form));
            if (form != main && form->isWindow()) form->hide();
        }
        for (const auto& p : check.Problems) {
            if (OpenSections.contains(p.Section)) {
                std::cout << "open: " << p.Text.toStdString() << "\n";
                stillOpen.insert(p.Section);
            } else {
                ADD_FAILURE() << p.Text.toStdString();
            }
        }
        forms = TTranslatedForms();
        printer.reset();
        main->hide();
        main->Document()->SetModified(false);
    }
    // The list of open forms only shrinks: a form fixed leaves it.
    for (const QString& section : OpenSections)
        EXPECT_TRUE(stillOpen.contains(section))
            << section.toStdString() << " has no open finding left: take it off the list";
}

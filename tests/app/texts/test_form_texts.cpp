// Every form of the program in every shipped language, built offscreen at the size it shows at
// on a 1280x720 screen (the main window at that size, the property frames and inlays at the
// width of the window's frame tab, the dialogs at their own size): no caption stays English
// where the language file has a text of its own or has no entry for it, no text shown in
// another language keeps an English word the language's file translates (captions, hints,
// list and combo entries, menu entries, column titles, texts the program writes at run time),
// and no caption is wider than the room its control gives it, reaches out of the boxes it sits
// in or lies over another control. A button without a word has a hint; a column shows its
// title and entries whole; the tool bar drops no button without its overflow arrow. Every page
// of every tab and stack is looked at; the About box, the image dialog with a picture in its
// preview, the file dialogs on a folder of files and the property frame of each kind of shape
// on the card are looked at as the user meets them.
#include "../MainWindowTestFolders.h"

#include "app/FileDialogs.h"
#include "app/FrameClasses.h"
#include "app/InsertShapes.h"
#include "app/LangConstants.h"
#include "app/LanguageForms.h"
#include "app/ProgramEntry.h"
#include "app/forms/Gallery.h"
#include "app/forms/ImageDialogs.h"
#include "app/forms/spls.h"
#include "app/frmMain.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "engine/view/dtpDocumentControl.h"

#include "output/NewFormat1.h"
#include "output/PrintDialogEx.h"
#include "panels/frBase.h"
#include "panels/frames/FontNameBox.h"
#include "panels/retouch/RDworkshop1.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/imageio/ImageIO.h"
#include "platform/lang/LangFile.h"
#include "platform/lang/LangManager.h"
#include "platform/skin/SkinManager.h"
#include "platform/skin/SkinStyle.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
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
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <map>
#include <set>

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

// ---- KNOWN, STILL TO BE MENDED ----
// Findings in the print preview's, the format editor's and the print dialog's forms that are
// not mended yet: they are printed, not failed, and each must still be found (take it off when
// it is not).
const QSet<QString> KnownFormatsFindings = {
};
// ---- end of the known findings ----

// Lists of data rather than of the program's words: fonts, sheet formats and their makers,
// colour profiles, skins and languages are named the same in every language.
const QSet<QString> DataLists = {
    QStringLiteral("cbLanguage"),
    QStringLiteral("swgl"),
    QStringLiteral("cbbDefaultPageSize"),
    QStringLiteral("sdblselect"),
    QStringLiteral("srgbprofilnew"),
    QStringLiteral("scmykprofilnew"),
    QStringLiteral("srgbprofil"),
    QStringLiteral("scmykprofil"),
    QStringLiteral("cbbFontName"),
    // The print dialog's printer, as the system names it.
    QStringLiteral("ComboBox16"),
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

// The words of a text as the word checks compare them: runs of letters, a word written
// together split at its capitals ("FromCenter": from, center), in lower case, of three letters
// or more, a plural "s" of a longer word dropped; web addresses hold no words.
QSet<QString> TextWords(QString Text)
{
    static const QRegularExpression url(QStringLiteral("https?://\\S*"));
    Text.remove(url);
    Text = Shown(Text);
    static const QRegularExpression run(QStringLiteral("\\p{L}+"));
    static const QRegularExpression part(
        QStringLiteral("\\p{Lu}?[\\p{Ll}\\p{Lo}]+|\\p{Lu}+(?![\\p{Ll}\\p{Lo}])"));
    QSet<QString> words;
    for (auto r = run.globalMatch(Text); r.hasNext();) {
        const QString letters = r.next().captured();
        for (auto p = part.globalMatch(letters); p.hasNext();) {
            QString w = p.next().captured().toLower();
            if (w.size() < 3) continue;
            if (w.size() > 4 && w.endsWith(u's') && !w.endsWith(QLatin1String("ss"))) w.chop(1);
            words.insert(w);
        }
    }
    return words;
}

// A word a user reads: three letters in a row, or the "OK" of a dialog.
bool HasWord(const QString& Text)
{
    if (Text == QLatin1String("OK") || Text == QLatin1String("Ok")) return true;
    static const QRegularExpression word(QStringLiteral("\\p{L}{3,}"));
    return Text.contains(word);
}

// What a language translates: the English words of the English file's and the constants'
// texts that the language's text of the same entry does not keep; and the words the
// language's own texts use (web addresses apart).
struct TLanguageWords
{
    QSet<QString> Own;
    QSet<QString> Translated;

    // The English words a text shown in the language keeps.
    QStringList Left(const QString& Text) const
    {
        QStringList left;
        for (const QString& w : TextWords(Text))
            if (Translated.contains(w) && !Own.contains(w)) left << w;
        left.sort();
        return left;
    }
};

TLanguageWords LanguageWords(const TLangFile& English, const TLangFile& File)
{
    TLanguageWords words;
    for (const QString& s : File.Sections())
        for (const QString& k : File.Keys(s))
            words.Own.unite(TextWords(File.Value(s, k)));
    const auto compare = [&](const QString& EnglishText, const QString& Text) {
        if (Text.trimmed().isEmpty()) return;
        words.Translated.unite(TextWords(EnglishText).subtract(TextWords(Text)));
    };
    for (const QString& s : English.Sections())
        for (const QString& k : English.Keys(s))
            if (File.HasValue(s, k)) compare(English.Value(s, k), File.Value(s, k));
    for (const TLangConstantText& c : ProgramConstants())
        if (File.HasValue(TLangFile::ConstantsSection, c.Name))
            compare(c.English, File.Constant(c.Name));
    return words;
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
               const QSet<QString>& EnglishValues, const TLanguageWords& Words)
        : FFile(File), FEnglish(English), FEnglishTexts(EnglishTexts),
          FEnglishValues(EnglishValues), FWords(Words)
    {
        for (const QString& s : File.Sections())
            for (const QString& k : File.Keys(s))
                FValues.insert(File.Value(s, k));
    }

    void Check(QWidget* Form, const QString& Name)
    {
        FName = Name;
        FRoot = Form;
        FOverlaps.clear();
        Visit(Form);
    }

    // The entries of a window's menus (its menu bar's, its context menus') and the buttons of
    // its tool bars: no English word left, and no button dropped from a tool bar without the
    // arrow that offers the rest.
    void CheckMenusAndToolBars(QMainWindow* Window, const QString& Name)
    {
        FName = Name;
        FRoot = Window;
        for (const QMenu* menu : Window->findChildren<QMenu*>())
            for (QAction* a : menu->actions())
                if (!a->isSeparator() && a->isVisible() && !a->text().isEmpty())
                    CheckWords(Window,
                               QStringLiteral("menu ") + Shown(menu->title()) +
                                   QStringLiteral(" > ") + Shown(a->text()),
                               Shown(a->text()));
        for (QToolBar* bar : Window->findChildren<QToolBar*>()) {
            if (!bar->isVisibleTo(Window)) continue;
            QWidget* arrow = bar->findChild<QWidget*>(QStringLiteral("qt_toolbar_ext_button"));
            const bool overflow = arrow && arrow->isVisible() && Readable(*arrow, *bar);
            for (QAction* a : bar->actions()) {
                QWidget* w = bar->widgetForAction(a);
                if (!a->isVisible() || a->isSeparator() || !w) continue;
                const QRect shown = w->geometry() & bar->contentsRect();
                if ((!w->isVisible() || shown.width() < w->width()) && !overflow)
                    Report(w, QString(), Shown(a->text()),
                           QStringLiteral("dropped from the tool bar (%1 pixels wide) with no "
                                          "arrow to reach it")
                               .arg(bar->width()));
            }
        }
    }

    // Whether a control draws something that stands out from its bar's background: a pixel
    // of at least 3:1 contrast, or as much as the bar's own words have where the skin gives
    // them less.
    static bool Readable(QWidget& Control, const QWidget& Bar)
    {
        const QColor background = Bar.palette().color(Bar.backgroundRole());
        const double words =
            ContrastRatio(QApplication::palette().color(QPalette::ButtonText), background);
        const double needed = std::min(3.0, words) - 0.01;
        const QImage shown = Control.grab().toImage();
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QColor c = shown.pixelColor(x, y);
                if (c.alpha() > 128 && ContrastRatio(c, background) >= needed) return true;
            }
        return false;
    }

    // The columns of a tree view: each as wide as its title and its entries need.
    void CheckColumns(QTreeView* View, const QString& Name)
    {
        FName = Name;
        FRoot = View->window();
        CheckViewColumns(View);
    }

    struct TProblem
    {
        QString Section;
        QString Text;
        // The section and the key (or the place) the finding is about.
        QString Id;
    };
    std::vector<TProblem> Problems;

private:
    void CheckViewColumns(QTreeView* View)
    {
        QHeaderView* header = View->header();
        if (!header || !View->model()) return;
        const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        QAbstractItemModel* model = View->model();
        const QModelIndex root = View->rootIndex();
        for (int c = 0; c < model->columnCount(root); ++c) {
            if (header->isSectionHidden(c) || header->sectionSize(c) == 0) continue;
            const QString title = model->headerData(c, Qt::Horizontal).toString();
            int needed = header->fontMetrics().horizontalAdvance(title) + 2 * margin;
            if (header->isSortIndicatorShown() && header->sortIndicatorSection() == c)
                needed += header->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header);
            QString widest = title;
            // The first column holds the names (and their icons); the others a value each.
            if (c > 0)
                for (int r = 0; r < model->rowCount(root); ++r) {
                    const QString cell = model->index(r, c, root).data().toString();
                    const int w = View->fontMetrics().horizontalAdvance(cell) + 2 * margin;
                    if (w > needed) {
                        needed = w;
                        widest = cell;
                    }
                }
            if (needed > header->sectionSize(c))
                Report(View, QString(), widest,
                       QStringLiteral("column \"%1\" needs %2 pixels, has %3")
                           .arg(title)
                           .arg(needed)
                           .arg(header->sectionSize(c)));
        }
    }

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
        CheckHint(W);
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
                CheckOverlap(b);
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
            // A sign is no word: the button says in its hint what it does.
            if (!qt && !HasWord(text) && b->icon().isNull() && b->toolTip().trimmed().isEmpty())
                Report(b, KeyOf(b), text, QStringLiteral("has neither a word nor a hint"));
            // A tool button of a tool bar shows its action's text, translated with the action.
            if (tb && tb->defaultAction()) {
                CheckFit({b, QString(), text, needed, room, false});
                return;
            }
            caps.push_back({b, KeyOf(b), text, needed, room, qt});
        } else if (auto* view = qobject_cast<QTreeView*>(W)) {
            CheckViewColumns(view);
            return;
        } else if (auto* g = qobject_cast<QGroupBox*>(W)) {
            if (g->title().isEmpty()) return;
            QFont bold = g->font();
            bold.setBold(true);
            const int needed = QFontMetrics(bold).size(Qt::TextShowMnemonic, g->title()).width();
            caps.push_back({g, KeyOf(g), Shown(g->title()), needed, g->width() - 16, false});
        } else if (auto* c = qobject_cast<QComboBox*>(W)) {
            // The entries the program fills in keep no English word either (data aside).
            if (!IsData(c))
                for (int i = 0; i < c->count(); ++i)
                    CheckWords(c, c->objectName() + ".Items", c->itemText(i));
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
            if (!IsData(list))
                for (int i = 0; i < list->count(); ++i)
                    CheckWords(list, list->objectName() + ".Items", list->item(i)->text());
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
        if (!caps.empty() && W != FRoot) {
            CheckInside(W);
            CheckOverlap(W);
        }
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
        if (!Cap.QtText) CheckWords(Cap.Widget, Cap.Key, Cap.Text);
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

    static bool IsData(const QWidget* W)
    {
        return DataLists.contains(W->objectName()) || dynamic_cast<const TFontNameBox*>(W);
    }

    // No English word the language translates is left in a text shown in another language.
    void CheckWords(const QWidget* W, const QString& Key, const QString& Text)
    {
        if (FEnglish || Text.isEmpty() || IsData(W)) return;
        const QStringList left = FWords.Left(Text);
        if (!left.isEmpty())
            Report(W, Key, Text, QStringLiteral("English left: ") + left.join(u' '));
    }

    // A widget's hint is in the language too.
    void CheckHint(const QWidget* W)
    {
        if (qobject_cast<const QTabBar*>(W)) return;
        const QString tip = W->toolTip();
        if (!tip.isEmpty() && !Qt::mightBeRichText(tip))
            CheckWords(W, W->objectName() + ".Hint", tip);
    }

    // A control with a caption lies over no other control beside it that shows a caption or a
    // picture (what is drawn on a picture, its inscriptions, are the picture's children).
    void CheckOverlap(const QWidget* W)
    {
        const QWidget* parent = W->parentWidget();
        if (!parent || W->isWindow()) return;
        const QRect own = DrawnRect(W);
        for (const QObject* o : parent->children()) {
            const auto* other = qobject_cast<const QWidget*>(o);
            if (!other || other == W || other->isWindow() || !other->isVisibleTo(FRoot)) continue;
            if (!ShowsSomething(other)) continue;
            const QRect common = own & DrawnRect(other);
            if (common.width() <= 2 || common.height() <= 2) continue;
            const void* a = W;
            const void* b = other;
            const std::pair<const void*, const void*> pair =
                a < b ? std::pair(a, b) : std::pair(b, a);
            if (FOverlaps.count(pair)) continue;
            FOverlaps.insert(pair);
            Report(W, KeyOf(W), CaptionOf(W),
                   QStringLiteral("lies over %1 (%2 x %3 pixels in common)")
                       .arg(PathOf(other))
                       .arg(common.width())
                       .arg(common.height()));
        }
    }

    // Where a control draws: a label of one line aligned left draws no further than its text.
    static QRect DrawnRect(const QWidget* W)
    {
        const QRect g = W->geometry();
        const auto* l = qobject_cast<const QLabel*>(W);
        if (!l || l->wordWrap() || l->text().isEmpty() || !l->pixmap().isNull() ||
            !(l->alignment() & Qt::AlignLeft) || l->text().contains(u'\n'))
            return g;
        return QRect(g.topLeft(), QSize(std::min(g.width(), l->sizeHint().width()), g.height()));
    }

    static QString CaptionOf(const QWidget* W)
    {
        if (const auto* l = qobject_cast<const QLabel*>(W)) return l->text();
        if (const auto* b = qobject_cast<const QAbstractButton*>(W)) return Shown(b->text());
        if (const auto* g = qobject_cast<const QGroupBox*>(W)) return Shown(g->title());
        return QString();
    }

    static bool ShowsSomething(const QWidget* W)
    {
        if (const auto* l = qobject_cast<const QLabel*>(W))
            return !l->text().isEmpty() || !l->pixmap().isNull();
        return !CaptionOf(W).isEmpty() || qobject_cast<const QAbstractButton*>(W) ||
               qobject_cast<const QComboBox*>(W) || qobject_cast<const QAbstractSpinBox*>(W) ||
               qobject_cast<const QLineEdit*>(W);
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
        const QString where = Key.isEmpty() ? PathOf(W) : Key;
        Problems.push_back(
            {SectionOf(W),
             QStringLiteral("%1 [%2] %3 \"%4\": %5").arg(FName, SectionOf(W), where, Text, What),
             SectionOf(W) + u'|' + where});
    }

    const TLangFile& FFile;
    bool FEnglish;
    std::map<QString, QString>& FEnglishTexts;
    const QSet<QString>& FEnglishValues;
    QSet<QString> FValues;
    const TLanguageWords& FWords;
    QString FName;
    QWidget* FRoot = nullptr;
    std::set<std::pair<const void*, const void*>> FOverlaps;
};

// A folder of files as a user keeps them: pictures of the kinds the dialogs list, a card.
QString WriteFolderOfFiles(const QTemporaryDir& Dir)
{
    const QString folder = Dir.filePath(QStringLiteral("Pictures"));
    QDir().mkpath(folder);
    TBitmap32 picture;
    picture.SetSize(400, 300, 0xFF4080C0u);
    const auto write = [&](const QString& Name, const QByteArray& Bytes) {
        QFile f(folder + u'/' + Name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Bytes);
    };
    write(QStringLiteral("Logo.png"), EncodePng(picture));
    write(QStringLiteral("Photo of the team.jpg"), EncodeJpeg(picture, TJpegWriteOptions()));
    write(QStringLiteral("Card.pkd"), QByteArray(3000, 'x'));
    return folder;
}

// Waits until a file dialog has listed its folder.
QTreeView* ListedFolder(QFileDialog& Dialog, int Files)
{
    Dialog.setViewMode(QFileDialog::Detail);
    auto* tree = Dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    EXPECT_NE(tree, nullptr);
    if (!tree) return nullptr;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return tree->model() && tree->model()->rowCount(tree->rootIndex()) >= Files; },
        20000));
    QCoreApplication::processEvents();
    return tree;
}

// The image dialog with a picture in its preview and its information strip filled, and the
// plain file dialog, each on the folder of files.
void CheckFileDialogs(TFormCheck& Check, const QString& Folder)
{
    const QString photo = Folder + QStringLiteral("/Photo of the team.jpg");
    TImageDialogRequest r;
    r.InitialDir = Folder;
    TImageFileDialog image(r, nullptr);
    image.show();
    image.selectFile(photo);
    emit image.currentChanged(photo);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return image.PreviewFile() == photo && !image.lblPicture1->text().isEmpty(); },
        20000));
    // The strip laid out anew for the texts, as it is before it is painted.
    QCoreApplication::processEvents();
    for (const char* name : {"pnlPreview", "pnlInfo"})
        if (auto* w = image.findChild<QWidget*>(QString::fromLatin1(name)))
            Check.Check(w, TLangManager::SectionOf(w) + QStringLiteral(" (a picture shown)"));
    // Its filter lists the two pictures, not the card.
    if (QTreeView* tree = ListedFolder(image, 2))
        Check.CheckColumns(tree, QStringLiteral("the image dialog's list of files"));
    image.hide();

    TFileDialogRequest plain;
    plain.Filter = QStringLiteral("Plakora (*.pkd);;* (*)");
    plain.Directory = Folder;
    const std::unique_ptr<QFileDialog> dialog = MakeFileDialog(plain, nullptr);
    dialog->selectNameFilter(QStringLiteral("* (*)"));
    dialog->show();
    if (QTreeView* tree = ListedFolder(*dialog, 3))
        Check.CheckColumns(tree, QStringLiteral("the file dialog's list of files"));
    dialog->hide();
}

// A page point in the viewport's pixels.
QPoint PagePoint(TdtpDocument& Doc, float X, float Y)
{
    const TFloatPoint p = Doc.CurrentPage()->ShapeToScreen({X, Y});
    return QPoint(int(std::lround(p.X)), int(std::lround(p.Y)));
}

void Mouse(QWidget* View, QEvent::Type Type, QPoint P, Qt::MouseButton Button,
           Qt::MouseButtons Buttons)
{
    QMouseEvent e(Type, QPointF(P), View->mapToGlobal(QPointF(P)), Button, Buttons, {});
    QApplication::sendEvent(View, &e);
}

// The property frame of each kind of shape, inserted on the card as a user inserts it and
// focused: its title, its binding box and its controls as the window's frame tab shows them.
void CheckShapeFrames(TFormCheck& Check, TfrmMain& Main, const QString& Picture)
{
    const TFileDialogHandler before =
        SetFileDialogHandler([&](const TFileDialogRequest&) { return Picture; });
    TdtpDocument& doc = *Main.Document();
    QWidget* view = Main.DocumentControl()->viewport();
    Main.EditTabs()->setCurrentWidget(Main.EditTabs()->widget(1));
    for (const TInsertActionRow& row : InsertActionRows) {
        const QString action = QString::fromLatin1(row.Action);
        // A drawing file, a polyline and a freehand line are placed point by point.
        if (action == QLatin1String("acShapeAddMeta") ||
            action == QLatin1String("acShapeAddPolyline") ||
            action == QLatin1String("acShapeAddFreehand") ||
            action == QLatin1String("acShapeAddCropBitmap"))
            continue;
        SCOPED_TRACE(row.Action);
        const int32_t shapes = doc.ShapeCount();
        Main.Action(action)->trigger();
        const QPoint from = PagePoint(doc, 10, 10), to = PagePoint(doc, 40, 30);
        Mouse(view, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        if (row.Placement == ipByDrag) {
            Mouse(view, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
            Mouse(view, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        }
        Mouse(view, QEvent::MouseButtonRelease, row.Placement == ipByDrag ? to : from,
              Qt::LeftButton, Qt::NoButton);
        QCoreApplication::processEvents();
        ASSERT_EQ(doc.ShapeCount(), shapes + 1);
        TdtpShape* shape = doc.Shapes(doc.ShapeCount() - 1);
        doc.ClearSelection();
        shape->SetSelected(true);
        doc.SetFocusedShape(shape);
        Main.RefreshMainUI();
        QCoreApplication::processEvents();
        QWidget* frame = Main.ShapeFrameHost()->Frame();
        ASSERT_NE(frame, nullptr);
        Check.Check(frame,
                    TLangManager::SectionOf(frame) + QStringLiteral(" (a shape on the card)"));
    }
    SetFileDialogHandler(before);
}

} // namespace

TEST(FormTexts, EveryFormInEveryLanguageTranslatedAndFitting)
{
    std::map<QString, QString> englishTexts;
    QSet<QString> stillOpen, stillKnown;
    // The program's English texts: the English file's and the constants'.
    QSet<QString> englishValues;
    TLangFile english;
    ASSERT_TRUE(english.LoadFromFile(SourceContent + "/lang/English.lng"));
    for (const QString& s : english.Sections())
        for (const QString& k : english.Keys(s))
            englishValues.insert(Shown(english.Value(s, k)));
    for (const TLangConstantText& c : ProgramConstants())
        englishValues.insert(c.English);
    // English first: the texts the program writes in English are the others' reference.
    for (const char* language : {"English", "Polski", "Deutsch"}) {
        SCOPED_TRACE(language);
        const bool inEnglish = QLatin1String(language) == QLatin1String("English");
        QTemporaryDir dir;
        TAppFolders folders = PrepareMainWindowTest(dir);
        CopyFolder(SourceContent + "/lang", folders.ExeDir + "lang");
        CopyFolder(SourceContent + "/skins", folders.ExeDir + "skins");
        CopyFolder(SourceContent + "/palettes", folders.ExeDir + "palettes");
        const QString files = WriteFolderOfFiles(dir);
        auto program = CreateProgramForms(folders, {});
        TfrmMain* main = program->frmMain.get();
        const int index = main->LanguageList()->findText(QString::fromLatin1(language));
        ASSERT_GE(index, 0);
        main->LanguageList()->setCurrentIndex(index);
        main->cbLanguageChange();
        TLangFile file;
        ASSERT_TRUE(file.LoadFromFile(SourceContent + "/lang/" + language + ".lng"));
        const TLanguageWords words = inEnglish ? TLanguageWords() : LanguageWords(english, file);

        main->resize(1280, 720);
        main->show();
        QCoreApplication::processEvents();
        const QWidget* frameTab = main->EditTabs()->currentWidget();
        ASSERT_NE(frameTab, nullptr);
        const QSize frameSize = frameTab->size();

        TTranslatedForms forms = MakeTranslatedForms(*program);
        // The print dialog words its no-printer tip as the window's print hands it the
        // language's texts.
        for (QWidget* form : forms.Forms)
            if (auto* dialog = dynamic_cast<TPrintDialogEx*>(form))
                dialog->TranslateConstant = [](const QString& Name) { return LangConst(Name); };
        // The print dialog with a printer too (the forms hold it as it is without one).
        auto printer = std::make_unique<TPrintDialogEx>(QStringLiteral("Office printer"));
        forms.Forms.push_back(printer.get());
        // The About box as the Help menu opens it, with the menu's captions.
        TsplsTexts aboutTexts;
        aboutTexts.TemplatesCaption = main->findChild<QAction*>("moretemplates1")->text();
        aboutTexts.UpdateCaption = main->findChild<QAction*>("Checkupdate1")->text();
        auto about = std::make_unique<Tspls>(aboutTexts);
        about->Prepare(AboutHeight);
        forms.Forms.push_back(about.get());
        // The gallery as the window opens it, titled with the Help menu's caption.
        if (auto* gallery = dynamic_cast<TForm11*>(main->Form(QStringLiteral("Form11"))))
            gallery->MoreTemplatesCaption = aboutTexts.TemplatesCaption;
        // The new-format dialog as "Copy" fills it.
        auto newFormat = std::make_unique<TNewFormat1>();
        newFormat->Prepare(
            {QStringLiteral("Avery")},
            {QStringLiteral("Avery"), QStringLiteral("C32011"), QStringLiteral("A4 2x5")});
        forms.Forms.push_back(newFormat.get());

        TFormCheck check(file, inEnglish, englishTexts, englishValues, words);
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
        // The retouch dialog as a retouch button opens it, with each of its tools down: made,
        // set to the tool, then shown (and translated as it shows). Each tool shows its own
        // buttons and settings in the right column.
        for (TRetouchTool tool :
             {rtRedEye, rtClone, rtErase, rtRetouch, rtRestore, rtHSL, rtContrast, rtPaint}) {
            TRDworkshop1 retouch;
            retouch.StartWith(tool);
            retouch.show();
            QCoreApplication::processEvents();
            // The column only: the title is the tool's, not the form's caption.
            QWidget* column = retouch.findChild<QWidget*>(QStringLiteral("Panel1"));
            ASSERT_NE(column, nullptr);
            check.Check(column, QStringLiteral("RDworkshop1 (tool %1)").arg(int(tool)));
            retouch.hide();
        }
        CheckFileDialogs(check, files);
        CheckShapeFrames(check, *main, files + QStringLiteral("/Logo.png"));
        // The menus, and the tool bar at the screen's width and at the window's first size.
        check.CheckMenusAndToolBars(main, QStringLiteral("frmMain"));
        main->resize(1000, 700);
        QCoreApplication::processEvents();
        check.CheckMenusAndToolBars(main, QStringLiteral("frmMain at 1000 x 700"));
        // The same in every skin as the program shows it (the skin made the application's
        // style): the overflow arrow readable on a dark skin too.
        {
            const QString styleBefore = QApplication::style()->name();
            const QPalette paletteBefore = QApplication::palette();
            const QString sheetBefore = qApp->styleSheet();
            main->SkinManager()->SetApplyToApplication(true);
            QComboBox* skins = main->SkinList();
            const int skinBefore = skins->currentIndex();
            for (int i = 0; i < skins->count(); ++i) {
                skins->setCurrentIndex(i);
                main->swglChange();
                QCoreApplication::processEvents();
                check.CheckMenusAndToolBars(main, QStringLiteral("frmMain at 1000 x 700, skin ") +
                                                      skins->itemText(i));
            }
            main->SkinManager()->SetApplyToApplication(false);
            skins->setCurrentIndex(skinBefore);
            main->swglChange();
            QApplication::setStyle(styleBefore);
            QApplication::setPalette(paletteBefore);
            qApp->setStyleSheet(sheetBefore);
            QCoreApplication::processEvents();
        }

        for (const auto& p : check.Problems) {
            if (OpenSections.contains(p.Section)) {
                std::cout << "open: " << p.Text.toStdString() << "\n";
                stillOpen.insert(p.Section);
            } else if (KnownFormatsFindings.contains(p.Id)) {
                std::cout << "known (formats): " << p.Text.toStdString() << "\n";
                stillKnown.insert(p.Id);
            } else {
                ADD_FAILURE() << p.Text.toStdString();
            }
        }
        forms = TTranslatedForms();
        about.reset();
        newFormat.reset();
        printer.reset();
        main->hide();
        main->Document()->SetModified(false);
    }
    // The lists of open forms and known findings only shrink: what is fixed leaves them.
    for (const QString& section : OpenSections)
        EXPECT_TRUE(stillOpen.contains(section))
            << section.toStdString() << " has no open finding left: take it off the list";
    for (const QString& id : KnownFormatsFindings)
        EXPECT_TRUE(stillKnown.contains(id))
            << id.toStdString() << " is found no more: take it off the known findings";
}

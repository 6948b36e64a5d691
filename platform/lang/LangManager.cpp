/*
 * Keeps the list of available languages and puts the texts of the chosen one into the program's
 * widgets, menus and actions. ScanFolder fills the list behind the built-in language at index 0;
 * SetCurrentIndex loads the file, swaps Qt's own translator and runs TranslateAll. Each form is
 * walked object by object, and each object's texts are read and written through the property list
 * of PropsOf, which CollectEntries uses as well. What the translation needs to remember is stored
 * on the objects as dynamic properties. A form that missed a language switch is caught by the
 * event filter when it is shown.
 */
#include "LangManager.h"

#include "LangIds.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QTranslator>
#include <QWidget>

namespace plakora {

namespace {

// One translatable property of an object.
struct TProp
{
    // Ends the key in the language file and also the names of the "lng.orig." and "lng.set."
    // properties, so two properties of one object must not share it.
    const char* Name;
    std::function<QString()> Get;
    std::function<void(const QString&)> Set;
};

// Holds the FGeneration value a form was last translated under; TranslateForm writes it and
// eventFilter compares it.
constexpr const char* GenerationProperty = "lng.generation";

bool IsSectionRoot(const QObject* o)
{
    // Menus are windows of their own to Qt, but belong to the form that made them.
    const auto* w = qobject_cast<const QWidget*>(o);
    // A dialog counts as a form of its own even when it is a child of another form. An embedded
    // widget becomes one by having the "lngSection" property at all, whatever its value.
    return w && !qobject_cast<const QMenu*>(w) &&
           (w->isWindow() || w->property("lngSection").isValid());
}

QTabWidget* TabsOfPage(QWidget* w)
{
    // QTabWidget keeps its pages in an inner stacked widget, so the tab widget is the page's
    // grandparent. The tab's caption belongs to the tab widget, yet it is filed under the page's
    // name.
    auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget());
    return stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
}

// Texts without a letter (numbers, signs, colour codes) read the same in every language.
bool IsTranslatable(const QString& Text)
{
    // An empty text gives false as well, which keeps unset hints out of CollectEntries.
    for (QChar c : Text)
        if (c.isLetter()) return true;
    return false;
}

QString JoinItems(const QStringList& Items)
{
    return Items.join(u'\n');
}

// Lists the texts of an object that can be translated, each with a way to read and write it. Root
// marks the form itself, whose caption is its window title whatever kind of widget it is. The
// functions hold bare pointers to the object, so the list must be used up while the object lives.
// Dynamic properties steer the choice: "lngSkip" removes an object altogether, while "lngItems"
// and "lngHint" add texts that are otherwise left alone.
std::vector<TProp> PropsOf(QObject* o, bool Root)
{
    std::vector<TProp> props;
    if (o->property("lngSkip").toBool()) return props;
    if (auto* a = qobject_cast<QAction*>(o)) {
        // The action of a submenu shows the menu's title, which is handled at the QMenu itself.
        if (a->isSeparator() || a->menu()) return props;
        props.push_back(
            {"Caption", [a] { return a->text(); }, [a](const QString& t) { a->setText(t); }});
        // An action's hint is a text of its own only where the program gives it one.
        if (a->property("lngHint").toBool())
            props.push_back({"Hint", [a] { return a->toolTip(); },
                             [a](const QString& t) { a->setToolTip(t); }});
        return props;
    }
    auto* w = qobject_cast<QWidget*>(o);
    if (!w) return props;
    if (Root) {
        props.push_back({"Caption", [w] { return w->windowTitle(); },
                         [w](const QString& t) { w->setWindowTitle(t); }});
    } else if (auto* m = qobject_cast<QMenu*>(w)) {
        props.push_back(
            {"Caption", [m] { return m->title(); }, [m](const QString& t) { m->setTitle(t); }});
        return props;
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        auto* tb = qobject_cast<QToolButton*>(b);
        // A tool button with a default action takes its text from that action, which has an entry
        // of its own.
        if (!tb || !tb->defaultAction())
            props.push_back(
                {"Caption", [b] { return b->text(); }, [b](const QString& t) { b->setText(t); }});
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
        props.push_back({"Caption", [l] { return l->pixmap().isNull() ? l->text() : QString(); },
                         [l](const QString& t) { l->setText(t); }});
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
        props.push_back(
            {"Caption", [g] { return g->title(); }, [g](const QString& t) { g->setTitle(t); }});
    } else if (QTabWidget* tabs = TabsOfPage(w)) {
        props.push_back({"Caption",
                         [tabs, w] {
                             // The index is looked up at each call instead of being captured,
                             // since tabs can be moved or removed.
                             const int i = tabs->indexOf(w);
                             return i < 0 ? QString() : tabs->tabText(i);
                         },
                         [tabs, w](const QString& t) {
                             const int i = tabs->indexOf(w);
                             if (i >= 0) tabs->setTabText(i, t);
                         }});
    }
    if (auto* e = qobject_cast<QLineEdit*>(w))
        props.push_back({"TextHint", [e] { return e->placeholderText(); },
                         [e](const QString& t) { e->setPlaceholderText(t); }});
    // All items form one text joined by line breaks, written as "\n" in the language file. Writing
    // back changes only items that exist: with three items and the text "Ja\nNein" the first two
    // change and the third stays, so the count never does.
    if (w->property("lngItems").toBool()) {
        if (auto* c = qobject_cast<QComboBox*>(w)) {
            props.push_back({"Items",
                             [c] {
                                 QStringList items;
                                 for (int i = 0; i < c->count(); ++i)
                                     items << c->itemText(i);
                                 return JoinItems(items);
                             },
                             [c](const QString& t) {
                                 const QStringList items = t.split(u'\n');
                                 for (int i = 0; i < c->count() && i < items.size(); ++i)
                                     c->setItemText(i, items[i]);
                             }});
        } else if (auto* list = qobject_cast<QListWidget*>(w)) {
            props.push_back({"Items",
                             [list] {
                                 QStringList items;
                                 for (int i = 0; i < list->count(); ++i)
                                     items << list->item(i)->text();
                                 return JoinItems(items);
                             },
                             [list](const QString& t) {
                                 const QStringList items = t.split(u'\n');
                                 for (int i = 0; i < list->count() && i < items.size(); ++i)
                                     list->item(i)->setText(items[i]);
                             }});
        }
    }
    // A tool tip the program writes at run time (a state, a reason) is not the form's text.
    if (!w->property("lngSkipHint").toBool())
        props.push_back(
            {"Hint", [w] { return w->toolTip(); }, [w](const QString& t) { w->setToolTip(t); }});
    return props;
}

// Calls Visit for the form itself and every named object of its section (not those of the
// forms inside it), and Nested for each form inside it.
template <class V, class N> void WalkForm(QWidget* Form, V&& Visit, N&& Nested)
{
    Visit(static_cast<QObject*>(Form), true);
    // Children go on the stack in reverse, so they are popped in their own order and a parent
    // comes before its children. The stack holds bare pointers: Visit and Nested must not delete
    // objects of the form.
    std::vector<QObject*> stack(Form->children().rbegin(), Form->children().rend());
    while (!stack.empty()) {
        QObject* o = stack.back();
        stack.pop_back();
        if (IsSectionRoot(o)) {
            Nested(static_cast<QWidget*>(o));
            continue;
        }
        // Qt gives its internal child widgets names that start with "qt_". They and unnamed
        // objects are not visited, but the walk still goes on into their children.
        if (!o->objectName().isEmpty() && !o->objectName().startsWith(QStringLiteral("qt_")))
            Visit(o, false);
        const QObjectList& kids = o->children();
        for (auto it = kids.rbegin(); it != kids.rend(); ++it)
            stack.push_back(*it);
    }
}

QString KeyOf(const QObject* o, bool Root, const char* Prop)
{
    // The form's own title has the key "Caption"; a button named OkButton has "OkButton.Caption".
    return Root ? QString::fromLatin1(Prop) : o->objectName() + u'.' + QString::fromLatin1(Prop);
}

} // namespace

TLangManager::TLangManager(QObject* Parent) : QObject(Parent)
{
    // Index 0 is the built-in language for the whole life of the object. Its file name is empty,
    // and ScanFolder and SetCurrentLanguageId count on its place.
    FLanguages.push_back({BuiltInLangId, LangIdDisplayName(BuiltInLangId), QString()});
    // A filter on the application sees the events of all its widgets, so forms need not register.
    // The application object must exist before this one for that to work.
    if (qApp) qApp->installEventFilter(this);
}

TLangManager::~TLangManager()
{
    if (qApp) qApp->removeEventFilter(this);
    if (FQtTranslator) QCoreApplication::removeTranslator(FQtTranslator.get());
}

void TLangManager::ScanFolder(const QString& Folder)
{
    // Keeps the built-in entry and drops the rest, so indexes taken before a scan no longer hold.
    // No form is translated here.
    FLanguages.resize(1);
    FCurrent = 0;
    FFile = TLangFile();
    const QDir dir(Folder);
    const QFileInfoList files =
        dir.entryInfoList({QStringLiteral("*.lng")}, QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo& f : files) {
        TLangFile file;
        if (!file.LoadFromFile(f.absoluteFilePath())) continue;
        const uint16_t id = file.LangId();
        // Without a usable "LANGID" the language could not be selected by identifier, so the file
        // is not listed.
        if (!id) continue;
        FLanguages.push_back(
            {id, LangIdDisplayName(id, f.completeBaseName()), f.absoluteFilePath()});
    }
}

QString TLangManager::LanguageName(int32_t Index) const
{
    return Index >= 0 && Index < LanguageCount() ? FLanguages[size_t(Index)].Name : QString();
}

uint16_t TLangManager::LanguageId(int32_t Index) const
{
    return Index >= 0 && Index < LanguageCount() ? FLanguages[size_t(Index)].Id : 0;
}

QString TLangManager::LanguageFile(int32_t Index) const
{
    return Index >= 0 && Index < LanguageCount() ? FLanguages[size_t(Index)].File : QString();
}

int32_t TLangManager::IndexOfLanguageId(uint16_t LangId) const
{
    // Starts at the built-in entry, unlike SetCurrentLanguageId: for the built-in identifier this
    // gives 0 even when a file of that language is listed.
    for (size_t i = 0; i < FLanguages.size(); ++i)
        if (FLanguages[i].Id == LangId) return int32_t(i);
    return -1;
}

void TLangManager::SetCurrentLanguageId(uint16_t LangId)
{
    // A file of the language wins over the built-in texts of the same language.
    int32_t index = -1;
    // Of several files with the same identifier the first by file name is taken. With no file for
    // it, the built-in language at index 0 is used.
    for (int32_t i = 1; i < LanguageCount() && index < 0; ++i)
        if (LanguageId(i) == LangId) index = i;
    SetCurrentIndex(index < 0 ? 0 : index);
}

void TLangManager::SetCurrentIndex(int32_t Index)
{
    if (Index < 0 || Index >= LanguageCount()) Index = 0;
    FCurrent = Index;
    FFile = TLangFile();
    // When the file can no longer be read, FFile is left empty and the lookups fall back to the
    // built-in texts, while FCurrent keeps the chosen index.
    if (Index > 0 && !FFile.LoadFromFile(LanguageFile(Index))) FFile = TLangFile();
    // Qt's own texts follow the language where Qt's translation of it is installed.
    if (FQtTranslator) QCoreApplication::removeTranslator(FQtTranslator.get());
    FQtTranslator.reset();
    // Qt's source texts are English already, so English and the built-in language need no
    // translator.
    if (const std::optional<QLocale> locale = LocaleOfLangId(CurrentLanguageId());
        Index > 0 && locale && locale->language() != QLocale::English) {
        auto translator = std::make_unique<QTranslator>();
        if (translator->load(*locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
            QCoreApplication::installTranslator(translator.get()))
            FQtTranslator = std::move(translator);
    }
    // Has to go up before TranslateAll, because TranslateForm stamps each form with the new
    // number. The callback runs last and finds the forms already translated.
    ++FGeneration;
    TranslateAll();
    if (OnLanguageChanged) OnLanguageChanged();
}

QString TLangManager::Constant(const QString& Name) const
{
    return FFile.Constant(Name);
}

QString TLangManager::FormText(const QString& Section, const QString& Key,
                               const QString& BuiltIn) const
{
    // Asks whether the key exists, not whether its text is empty, so a file can set a text to
    // nothing on purpose.
    if (FCurrent != 0 && FFile.HasValue(Section, Key)) return FFile.Value(Section, Key);
    return BuiltIn;
}

int32_t TLangManager::ConstantInt(const QString& Name, int32_t Default) const
{
    bool ok = false;
    // A missing constant reads as an empty text, which is no number, so it gives Default too.
    const int32_t v = Constant(Name).trimmed().toInt(&ok);
    return ok ? v : Default;
}

QString TLangManager::SectionOf(const QWidget* Form)
{
    if (!Form) return {};
    // Lets several forms share one section, or a form use another section than its object name.
    const QString s = Form->property("lngSection").toString();
    if (!s.isEmpty()) return s;
    return Form->objectName();
}

void TLangManager::TranslateForm(QWidget* Form)
{
    // A form on its way out ("lngFreed": hidden, to be deleted later) keeps its texts: the data
    // behind its controls may be gone already.
    if (!Form || Form->property("lngFreed").toBool()) return;
    // Set before the texts are written, so that a Show event arriving during the walk does not
    // start it again.
    Form->setProperty(GenerationProperty, FGeneration);
    const QString section = SectionOf(Form);
    if (section.isEmpty()) {
        // A window without a name holds no texts of its own, but may hold forms.
        WalkForm(
            Form, [](QObject*, bool) {}, [this](QWidget* nested) { TranslateForm(nested); });
        return;
    }
    const bool builtIn = FCurrent == 0;
    WalkForm(
        Form,
        [&](QObject* o, bool root) {
            for (const TProp& p : PropsOf(o, root)) {
                const QByteArray orig = QByteArray("lng.orig.") + p.Name;
                const QByteArray set = QByteArray("lng.set.") + p.Name;
                const QString now = p.Get();
                // Stored once, before the first write. Taken later, it would record a translation
                // as the built-in text, and the way back would be lost.
                if (!o->property(orig.constData()).isValid()) o->setProperty(orig.constData(), now);
                QString text;
                if (!builtIn && FFile.HasValue(section, KeyOf(o, root, p.Name))) {
                    text = FFile.Value(section, KeyOf(o, root, p.Name));
                } else {
                    // Back to the built-in text, unless the program wrote the control since.
                    const QVariant written = o->property(set.constData());
                    // Example: built-in "Open", translated to "Öffnen", then set to "Save" by the
                    // program. "Save" differs from the last text written here, so it stays. This
                    // test guards only the way back: a text found in the file is written over
                    // whatever the control shows.
                    if (written.isValid() && written.toString() != now) continue;
                    text = o->property(orig.constData()).toString();
                }
                if (text != now) {
                    // A control placed by hand at the size of its text takes the size of the
                    // new one (a laid-out control gets its size from its layout anyway).
                    auto* w = root ? nullptr : qobject_cast<QWidget*>(o);
                    // Must be measured before the new text goes in, since that changes the size
                    // hint. The form itself is left out, so a window keeps its size.
                    const bool fitted = w && !w->isWindow() && w->size() == w->sizeHint();
                    p.Set(text);
                    if (fitted) w->adjustSize();
                }
                // Recorded even when nothing was changed, so that a later write by the program can
                // be told apart.
                o->setProperty(set.constData(), text);
            }
        },
        [&](QWidget* nested) { TranslateForm(nested); });
}

void TLangManager::TranslateAll()
{
    // Hidden windows are in this list too. Forms embedded in a window are reached through the walk
    // of that window.
    for (QWidget* w : QApplication::topLevelWidgets())
        TranslateForm(w);
}

// Collects the texts as they stand in the controls at the moment, so the result depends on the
// language in use. A form without a section name adds nothing itself, but the forms inside it are
// still collected, each under its own section.
std::vector<TLangEntry> TLangManager::CollectEntries(QWidget* Form)
{
    std::vector<TLangEntry> out;
    if (!Form) return out;
    const QString section = SectionOf(Form);
    WalkForm(
        Form,
        [&](QObject* o, bool root) {
            if (section.isEmpty()) return;
            for (const TProp& p : PropsOf(o, root)) {
                const QString text = p.Get();
                if (IsTranslatable(text)) out.push_back({section, KeyOf(o, root, p.Name), text});
            }
        },
        [&](QWidget* nested) {
            std::vector<TLangEntry> inner = CollectEntries(nested);
            out.insert(out.end(), inner.begin(), inner.end());
        });
    return out;
}

bool TLangManager::eventFilter(QObject* Watched, QEvent* e)
{
    // Runs before the widget handles the event, so the form first appears with its new texts. A
    // form already stamped with the current number is left alone, which makes showing it again
    // cheap. The event always goes on to its receiver unless the base class stops it.
    if (e->type() == QEvent::Show && IsSectionRoot(Watched) &&
        Watched->property(GenerationProperty).toInt() != FGeneration)
        TranslateForm(static_cast<QWidget*>(Watched));
    return QObject::eventFilter(Watched, e);
}

} // namespace plakora

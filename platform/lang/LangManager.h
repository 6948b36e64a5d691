// The languages of the program and the translation of its forms. Language 0 is the built-in
// one (the English texts the forms are made with); languages 1 and up are the language files
// of a folder, each known by its identifier. Setting a language reads its file and puts its
// texts on every open form, matching the file's "Component.Property" keys to the objects'
// names; a form shown later is translated when it shows. A text the file lacks goes back to
// the built-in one, unless the program has written the control since.
//
// A form is a window, or a widget that carries the property "lngSection" (frames and panels
// living inside a window): each is one section of the file, named after the form's object
// name (or the property's value). Translated are a form's caption, the captions of its
// actions, menus, buttons, labels, group boxes and tab pages, and the hints of its widgets;
// combo and list items only where the widget carries "lngItems" (fixed lists, not data).
// An object carrying "lngSkip" keeps its texts (texts the program writes at run time); one
// carrying "lngSkipHint" keeps only its hint.
#pragma once

#include "LangFile.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QTranslator;
class QWidget;

namespace plakora {

// One translatable text of a form as a language file names it.
struct TLangEntry
{
    QString Section;
    QString Key;
    QString Text;
};

class TLangManager : public QObject
{
public:
    // The identifier of the built-in language.
    static constexpr uint16_t BuiltInLangId = 1033;

    explicit TLangManager(QObject* Parent = nullptr);
    ~TLangManager() override;

    // Lists the ".lng" files of a folder (by file name) that name a language identifier;
    // the current language goes back to the built-in one.
    void ScanFolder(const QString& Folder);
    int32_t LanguageCount() const { return int32_t(FLanguages.size()); }
    QString LanguageName(int32_t Index) const;
    uint16_t LanguageId(int32_t Index) const;
    QString LanguageFile(int32_t Index) const;
    // The first language with the identifier, -1 when none.
    int32_t IndexOfLanguageId(uint16_t LangId) const;

    int32_t CurrentIndex() const { return FCurrent; }
    uint16_t CurrentLanguageId() const { return LanguageId(FCurrent); }
    // Sets the language with the identifier (the built-in one when no language has it),
    // then translates every open form. A file that cannot be read leaves the built-in texts.
    void SetCurrentLanguageId(uint16_t LangId);
    void SetCurrentIndex(int32_t Index);
    const TLangFile& CurrentFile() const { return FFile; }
    // Whether Qt's own texts (the file dialogs' labels, the standard buttons) speak the
    // current language: its "qtbase" translation is installed where Qt's translations are.
    bool QtTextsTranslated() const { return FQtTranslator != nullptr; }
    // A translated constant, a null string when the current language has none.
    QString Constant(const QString& Name) const;
    int32_t ConstantInt(const QString& Name, int32_t Default) const;
    // The current language's text of a form's control ("Component.Property" Key of the form's
    // Section), or BuiltIn when the language has none: for forms that show another form's
    // text while that form is not open.
    QString FormText(const QString& Section, const QString& Key, const QString& BuiltIn) const;

    // Puts the current language's texts on a form and the forms inside it.
    void TranslateForm(QWidget* Form);
    // Translates every open window.
    void TranslateAll();
    // Runs after each language change, once every open form has been translated.
    std::function<void()> OnLanguageChanged;

    // The section a form's texts are in ("" when the widget is no form).
    static QString SectionOf(const QWidget* Form);
    // Every translatable text (one with a letter) of a form and the forms inside it, as the
    // form shows it now.
    static std::vector<TLangEntry> CollectEntries(QWidget* Form);

protected:
    bool eventFilter(QObject* Watched, QEvent* e) override;

private:
    struct TLanguage
    {
        uint16_t Id = 0;
        QString Name;
        QString File;
    };
    std::vector<TLanguage> FLanguages;
    int32_t FCurrent = 0;
    TLangFile FFile;
    std::unique_ptr<QTranslator> FQtTranslator;
    // Counts language changes; a form remembers the count it was translated for.
    int32_t FGeneration = 1;
};

} // namespace plakora

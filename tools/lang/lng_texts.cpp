// Prints the texts of every translated form and the program's constants as a language file:
//   plakora_lng_texts                 the English file (the forms' built-in texts)
//   plakora_lng_texts --missing FILE  only the entries FILE lacks, with their English texts
//   plakora_lng_texts --extra FILE    the entries of FILE that no form or constant has
#include "app/AppFolders.h"
#include "app/LangConstants.h"
#include "app/LanguageForms.h"
#include "app/ProgramEntry.h"
#include "app/frmMain.h"

#include "engine/model/dtpEngine.h"
#include "engine/shapes/dtpShapeKinds.h"
#include "engine/text/dtpTextKinds.h"
#include "platform/lang/LangFile.h"
#include "platform/lang/LangManager.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>

using namespace plakora;

int main(int argc, char** argv)
{
    // Set before the application object is made, and regardless of the environment, because the
    // forms are created but need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    TLangFile other;
    // Both options need exactly one file after them. Any other arguments fall through to the full
    // English listing.
    const bool missing = args.size() == 2 && args[0] == QLatin1String("--missing");
    const bool extra = args.size() == 2 && args[0] == QLatin1String("--extra");
    if ((missing || extra) && !other.LoadFromFile(args[1])) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(args[1]));
        return 1;
    }
    InitializeEngine();
    RegisterShapeKindClasses();
    RegisterTextShapeClasses();
    // The program's folders are placed inside this temporary one rather than in the user's own,
    // and it is removed when main returns.
    QTemporaryDir dir;
    // The forms with no language loaded: their built-in texts.
    const QString empty = dir.filePath("content");
    QDir().mkpath(empty);
    auto program = CreateProgramForms(
        TAppFolders::FromRoots(empty, dir.filePath("xdg"), dir.filePath("Documents")), {});
    TTranslatedForms forms = MakeTranslatedForms(*program);

    QByteArray out;
    // 1033 is the Windows language identifier for US English. The header belongs to the full file
    // only, not to the two comparison listings.
    if (!missing && !extra) out += "[$LANGUAGE]\nLANGID=1033\nAuthor=\n\n";
    // A QHash has no stable order, so this list keeps the sections in the order in which they were
    // first met.
    QStringList order;
    QHash<QString, std::vector<TLangEntry>> bySection;
    QSet<QString> seen;
    for (QWidget* form : forms.Forms)
        for (const TLangEntry& e : TLangManager::CollectEntries(form)) {
            // The separator keeps pairs apart that would otherwise join to the same text, such as
            // "ab" + "c" and "a" + "bc". Folding the case makes "Caption" and "caption" one entry,
            // and the first form to supply it wins.
            const QString id = (e.Section + u'\x1f' + e.Key).toCaseFolded();
            if (seen.contains(id)) continue;
            seen.insert(id);
            if (!bySection.contains(e.Section)) order << e.Section;
            bySection[e.Section].push_back(e);
        }
    for (const TLangConstantText& c : ProgramConstants()) {
        // Constants are recorded too, so that --extra does not report them.
        seen.insert((TLangFile::ConstantsSection + u'\x1f' + c.Name).toCaseFolded());
        if (!bySection.contains(TLangFile::ConstantsSection)) order << TLangFile::ConstantsSection;
        bySection[TLangFile::ConstantsSection].push_back(
            {TLangFile::ConstantsSection, c.Name, c.English});
    }
    if (extra) {
        for (const QString& s : other.Sections()) {
            // This section describes the language file itself and has no counterpart in the forms.
            if (s == TLangFile::LanguageSection) continue;
            for (const QString& k : other.Keys(s))
                if (!seen.contains((s + u'\x1f' + k).toCaseFolded()))
                    out += "[" + s.toUtf8() + "] " + k.toUtf8() + "\n";
        }
    } else {
        for (const QString& s : order) {
            // The heading is added only when the block has entries, so --missing prints nothing
            // for a complete section.
            QByteArray block;
            for (const TLangEntry& e : bySection[s])
                if (!missing || !other.HasValue(e.Section, e.Key))
                    block += e.Key.toUtf8() + "=" + TLangFile::Escape(e.Text).toUtf8() + "\n";
            if (!block.isEmpty()) out += "[" + s.toUtf8() + "]\n" + block + "\n";
        }
    }
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    // Taken down in the reverse order of setup: the forms were made from the program, and the
    // program was created after the engine started.
    forms = TTranslatedForms();
    program.reset();
    FinalizeEngine();
    return 0;
}

// The built-in captions of the message and input boxes: per language the captions of the
// five message types (the custom type uses the application title) and of the twelve button
// kinds (the last kind has no caption).
#include "LangMessageDlg.h"

#include <array>

namespace plakora {

namespace {

using TRow = std::array<const char16_t*, 17>;

// Warning, Error, Information, Confirm, (custom), then Yes, No, OK, Cancel, Abort, Retry,
// Ignore, All, No to all, Yes to all, Help, (unnamed).
const std::array<TRow, MessageLanguageCount> Rows = {{
    // 0 English
    {u"Warning", u"Error", u"Information", u"Confirm", u"", u"Yes", u"No", u"OK", u"Cancel",
     u"Abort", u"Retry", u"Ignore", u"All", u"No to all", u"Yes to all", u"Help", u""},
    // 1 Russian
    {u"Предупреждение", u"Ошибка", u"Информация", u"Подтверждение", u"", u"Да", u"Нет", u"OK",
     u"Отмена", u"Прервать", u"Повторить", u"Пропустить", u"Все", u"Нет для всех", u"Да для всех",
     u"Справка", u""},
    // 2 Portuguese
    {u"Aviso", u"Erro", u"Informação", u"Confirmação", u"", u"Sim", u"Não", u"OK", u"Cancelar",
     u"Abortar", u"Repetir", u"Ignorar", u"Todos", u"Não para todos", u"Sim para todos", u"Ajuda",
     u""},
    // 3 Turkish
    {u"Uyarı", u"Hata", u"Bilgi", u"Onay", u"", u"Evet", u"Hayır", u"Tamam", u"İptal", u"Durdur",
     u"Yeniden dene", u"Yoksay", u"Tümü", u"Tümüne hayır", u"Tümüne evet", u"Yardım", u""},
    // 4 German
    {u"Warnung", u"Fehler", u"Information", u"Bestätigung", u"", u"Ja", u"Nein", u"OK",
     u"Abbrechen", u"Beenden", u"Wiederholen", u"Ignorieren", u"Alle", u"Nein für alle",
     u"Ja für alle", u"Hilfe", u""},
    // 5 Dutch
    {u"Waarschuwing", u"Fout", u"Informatie", u"Bevestigen", u"", u"Ja", u"Nee", u"OK",
     u"Annuleren", u"Afbreken", u"Opnieuw", u"Negeren", u"Alle", u"Nee op alles", u"Ja op alles",
     u"Help", u""},
    // 6 French
    {u"Avertissement", u"Erreur", u"Information", u"Confirmation", u"", u"Oui", u"Non", u"OK",
     u"Annuler", u"Abandonner", u"Réessayer", u"Ignorer", u"Tous", u"Non à tout", u"Oui à tout",
     u"Aide", u""},
    // 7 Greek
    {u"Προειδοποίηση", u"Σφάλμα", u"Πληροφορίες", u"Επιβεβαίωση", u"", u"Ναι", u"Όχι", u"OK",
     u"Άκυρο", u"Διακοπή", u"Επανάληψη", u"Παράβλεψη", u"Όλα", u"Όχι σε όλα", u"Ναι σε όλα",
     u"Βοήθεια", u""},
    // 8 Spanish
    {u"Advertencia", u"Error", u"Información", u"Confirmación", u"", u"Sí", u"No", u"Aceptar",
     u"Cancelar", u"Anular", u"Reintentar", u"Omitir", u"Todos", u"No a todo", u"Sí a todo",
     u"Ayuda", u""},
    // 9 Polish
    {u"Ostrzeżenie", u"Błąd", u"Informacja", u"Potwierdzenie", u"", u"Tak", u"Nie", u"OK",
     u"Anuluj", u"Przerwij", u"Ponów", u"Ignoruj", u"Wszystkie", u"Nie dla wszystkich",
     u"Tak dla wszystkich", u"Pomoc", u""},
    // 10 Italian
    {u"Avviso", u"Errore", u"Informazioni", u"Conferma", u"", u"Sì", u"No", u"OK", u"Annulla",
     u"Interrompi", u"Riprova", u"Ignora", u"Tutti", u"No a tutti", u"Sì a tutti", u"Aiuto", u""},
    // 11 Czech
    {u"Upozornění", u"Chyba", u"Informace", u"Potvrzení", u"", u"Ano", u"Ne", u"OK", u"Storno",
     u"Přerušit", u"Opakovat", u"Ignorovat", u"Vše", u"Ne všem", u"Ano všem", u"Nápověda", u""},
    // 12 Bulgarian
    {u"Предупреждение", u"Грешка", u"Информация", u"Потвърждение", u"", u"Да", u"Не", u"OK",
     u"Отказ", u"Прекъсване", u"Повторение", u"Пренебрегване", u"Всички", u"Не за всички",
     u"Да за всички", u"Помощ", u""},
    // 13 Hungarian
    {u"Figyelmeztetés", u"Hiba", u"Információ", u"Megerősítés", u"", u"Igen", u"Nem", u"OK",
     u"Mégse", u"Megszakítás", u"Újra", u"Kihagyás", u"Mind", u"Egyiket sem", u"Mindet", u"Súgó",
     u""},
    // 14 Ukrainian
    {u"Попередження", u"Помилка", u"Інформація", u"Підтвердження", u"", u"Так", u"Ні", u"OK",
     u"Скасувати", u"Перервати", u"Повторити", u"Пропустити", u"Усі", u"Ні для всіх",
     u"Так для всіх", u"Довідка", u""},
    // 15 Chinese, traditional characters
    {u"警告", u"錯誤", u"資訊", u"確認", u"", u"是", u"否", u"確定", u"取消", u"中止", u"重試",
     u"略過", u"全部", u"全部否", u"全部是", u"說明", u""},
    // 16 Swedish
    {u"Varning", u"Fel", u"Information", u"Bekräfta", u"", u"Ja", u"Nej", u"OK", u"Avbryt",
     u"Avsluta", u"Försök igen", u"Ignorera", u"Alla", u"Nej till alla", u"Ja till alla", u"Hjälp",
     u""},
    // 17 Danish
    {u"Advarsel", u"Fejl", u"Information", u"Bekræft", u"", u"Ja", u"Nej", u"OK", u"Annuller",
     u"Afbryd", u"Prøv igen", u"Ignorer", u"Alle", u"Nej til alle", u"Ja til alle", u"Hjælp", u""},
    // 18 Romanian
    {u"Avertisment", u"Eroare", u"Informație", u"Confirmare", u"", u"Da", u"Nu", u"OK", u"Anulare",
     u"Abandon", u"Reîncercare", u"Ignorare", u"Toate", u"Nu la toate", u"Da la toate", u"Ajutor",
     u""},
    // 19 Hebrew
    {u"אזהרה", u"שגיאה", u"מידע", u"אישור", u"", u"כן", u"לא", u"אישור", u"ביטול", u"הפסק",
     u"נסה שוב", u"התעלם", u"הכל", u"לא להכל", u"כן להכל", u"עזרה", u""},
    // 20 Croatian
    {u"Upozorenje", u"Pogreška", u"Informacija", u"Potvrda", u"", u"Da", u"Ne", u"U redu",
     u"Odustani", u"Prekini", u"Ponovi", u"Zanemari", u"Sve", u"Ne za sve", u"Da za sve", u"Pomoć",
     u""},
    // 21 Serbian in Latin letters without diacritics
    {u"Upozorenje", u"Greska", u"Informacija", u"Potvrda", u"", u"Da", u"Ne", u"U redu", u"Otkazi",
     u"Prekini", u"Ponovi", u"Ignorisi", u"Sve", u"Ne za sve", u"Da za sve", u"Pomoc", u""},
    // 22 Croatian (a second row with the texts of 20)
    {u"Upozorenje", u"Pogreška", u"Informacija", u"Potvrda", u"", u"Da", u"Ne", u"U redu",
     u"Odustani", u"Prekini", u"Ponovi", u"Zanemari", u"Sve", u"Ne za sve", u"Da za sve", u"Pomoć",
     u""},
    // 23 Korean
    {u"경고", u"오류", u"정보", u"확인", u"", u"예", u"아니요", u"확인", u"취소", u"중단",
     u"다시 시도", u"무시", u"모두", u"모두 아니요", u"모두 예", u"도움말", u""},
    // 24 Norwegian
    {u"Advarsel", u"Feil", u"Informasjon", u"Bekreft", u"", u"Ja", u"Nei", u"OK", u"Avbryt",
     u"Stopp", u"Prøv igjen", u"Ignorer", u"Alle", u"Nei til alle", u"Ja til alle", u"Hjelp", u""},
    // 25 Persian
    {u"هشدار", u"خطا", u"اطلاعات", u"تأیید", u"", u"بله", u"خیر", u"تأیید", u"لغو", u"توقف",
     u"تلاش مجدد", u"نادیده گرفتن", u"همه", u"خیر برای همه", u"بله برای همه", u"راهنما", u""},
    // 26 Arabic
    {u"تحذير", u"خطأ", u"معلومات", u"تأكيد", u"", u"نعم", u"لا", u"موافق", u"إلغاء", u"إنهاء",
     u"إعادة المحاولة", u"تجاهل", u"الكل", u"لا للكل", u"نعم للكل", u"تعليمات", u""},
    // 27 Finnish
    {u"Varoitus", u"Virhe", u"Tiedote", u"Vahvista", u"", u"Kyllä", u"Ei", u"OK", u"Peruuta",
     u"Keskeytä", u"Yritä uudelleen", u"Ohita", u"Kaikki", u"Ei kaikkiin", u"Kyllä kaikkiin",
     u"Ohje", u""},
    // 28 Slovak
    {u"Upozornenie", u"Chyba", u"Informácia", u"Potvrdenie", u"", u"Áno", u"Nie", u"OK", u"Zrušiť",
     u"Prerušiť", u"Opakovať", u"Ignorovať", u"Všetko", u"Nie všetkým", u"Áno všetkým", u"Pomocník",
     u""},
    // 29 Slovenian
    {u"Opozorilo", u"Napaka", u"Informacija", u"Potrditev", u"", u"Da", u"Ne", u"V redu",
     u"Prekliči", u"Prekini", u"Poskusi znova", u"Prezri", u"Vse", u"Ne za vse", u"Da za vse",
     u"Pomoč", u""},
}};

// Picks the table row for a language. The reference points into the constant table, which lives as
// long as the program, so callers may index it directly and need no check of the language
// themselves.
const TRow& Row(int32_t Language)
{
    // Both ends are checked before the cast to size_t, which would turn -1 into a huge index.
    // Languages -1 and 30 both get row 0, the English one, while 29 is the last with a row of its
    // own.
    if (Language < 0 || Language >= MessageLanguageCount) Language = 0;
    return Rows[size_t(Language)];
}

} // namespace

// The type's number is the column: mtWarning is 0 and mtConfirmation is 3. Column 4, for mtCustom,
// is an empty text in every row, and the message form puts the application's name there instead.
// Reordering TMsgDlgType means reordering all rows.
QString MessageTypeCaption(int32_t Language, TMsgDlgType Type)
{
    // The enum is stored in a byte, so a cast can bring in a number above 4. Without this check
    // such a number would read a button's caption, or run past the row's end.
    if (Type > mtCustom) return QString();
    // The texts end with a zero character, so no length is passed; the QString gets a copy of its
    // own.
    return QString::fromUtf16(Row(Language)[Type]);
}

// The button captions follow the five type captions in the same row, in the order of TMsgDlgBtn. A
// new button kind needs a new column in each language, a longer TRow, and entries in the name and
// result tables below.
QString MessageButtonCaption(int32_t Language, TMsgDlgBtn Button)
{
    // The highest kind, mbUnnamed, is 11 and lands on column 16, the last of the 17. A kind of 12
    // would already be outside the row.
    if (Button > mbUnnamed) return QString();
    // The 5 skips the type captions. In the English row mbYes gives column 5, "Yes", and mbCancel
    // gives 5 + 3 = 8, "Cancel".
    return QString::fromUtf16(Row(Language)[5 + Button]);
}

// These names don't depend on the language. The message form sets them as the object names of its
// buttons, so a button can be found by the same name whatever its caption says.
QString MessageButtonName(TMsgDlgBtn Button)
{
    // Twelve entries in the order of TMsgDlgBtn, since the kind is used as the index. The last one
    // is empty, so a button of kind mbUnnamed has no name to be found by.
    static const char* const names[] = {"Yes",    "No",  "OK",      "Cancel",   "Abort", "Retry",
                                        "Ignore", "All", "NoToAll", "YesToAll", "Help",  ""};
    // A kind past the table gives a null string instead of reading beyond the array.
    return Button <= mbUnnamed ? QString::fromLatin1(names[Button]) : QString();
}

// Translates a button kind into the number with which the message form closes when that button is
// pressed. The form asks once per button while it is being built and keeps the number in the click
// handler.
int32_t MessageButtonResult(TMsgDlgBtn Button)
{
    using namespace ModalResults;
    // The table is needed because the two numberings differ: mbYes is 0 but answers mrYes, 6,
    // while mbOK is 2 and answers mrOk, 1. Help and the unnamed kind have mrNone; for Help the
    // form never uses it, as that button isn't connected to close the box.
    static const int32_t results[] = {mrYes,    mrNo,  mrOk,      mrCancel,   mrAbort, mrRetry,
                                      mrIgnore, mrAll, mrNoToAll, mrYesToAll, mrNone,  mrNone};
    // A kind outside the table answers mrNone, the same as the kinds without a result.
    return Button <= mbUnnamed ? results[Button] : mrNone;
}

} // namespace plakora

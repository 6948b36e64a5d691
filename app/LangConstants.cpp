/*
 * Resolves the name of a program text to the words shown, asking a replaceable source first and a
 * built-in English table second. The table is a vector in its written order, from which a hash is
 * built once for lookups by name; neither changes afterwards. The installed source is the only
 * state that can change, and since it is asked anew at each lookup, exchanging it affects the next
 * text fetched but not strings already handed out. The number of the message language travels
 * through the same lookup as the texts, so a source can supply it along with its translations.
 * Filling in arguments is a separate step that callers take after the lookup.
 */
#include "LangConstants.h"

#include "platform/core/NamedText.h"

#include <QHash>

using namespace Qt::Literals::StringLiterals;

namespace plakora {

namespace {

// Holds the one source shared by the whole program. SetLangConstantSource exchanges it through
// this reference and LangConst reads it, so both must reach the same object. It starts as an empty
// function, which means that lookups go straight to the English table until something is
// installed. No lock guards it: exchange the source on the thread that looks texts up, or make
// sure that no lookup is running at that moment.
TLangConstantSource& Source()
{
    // Being local to the function, the object is made at the first call. A lookup made while
    // another source file's global objects are still being constructed therefore finds a usable
    // empty function; a global variable at file level might not have been constructed by then.
    static TLangConstantSource source;
    return source;
}

// The English texts by name, for lookups that would otherwise walk through several hundred rows of
// the vector. The hash is derived from ProgramConstants alone, so a new text is added there and
// nowhere else. Keys are compared exactly, with their case and their spaces: "tplDark gold" is
// found, "tpldark gold" is not.
const QHash<QString, QString>& BuiltInTexts()
{
    // The lambda runs once, at the first lookup that needs an English text, and its result is kept
    // until the program ends. The language lets one thread do the work while others that arrive
    // meanwhile wait for it; after that the hash is only read. A row changed while the program
    // runs would not be noticed here, which is why the vector is handed out as const.
    static const QHash<QString, QString> texts = [] {
        QHash<QString, QString> t;
        // Iterating over ProgramConstants builds the vector first if nobody has asked for it yet.
        // Inserting a name a second time replaces the earlier text, so of two rows with the same
        // name the later one would win here, while a walk through the vector would still meet
        // both. Names must therefore be unique for the two views to agree. The strings are shared
        // with the vector's, as QString copies its characters only when one side is changed.
        for (const TLangConstantText& c : ProgramConstants())
            t.insert(c.Name, c.English);
        return t;
    }();
    // Returned by reference to avoid copying a hash handle at each lookup; the object outlives
    // every ordinary caller, because it is destroyed only when the program ends.
    return texts;
}

} // namespace

// The program's named texts with their English wording, in the order written. A name is the
// contract between a row, the calls that ask for it and the source that may translate it. The
// compiler checks none of these against each other: rename a row without its callers and LangConst
// quietly returns a null string, so the message appears without its words. Names with unusual
// spelling, such as "efects" or "DialogClon2", must for that reason be changed everywhere or not
// at all. Rows with equal English, such as "strBtnOk" and "dlgok", are separate entries that a
// source can word differently.
const std::vector<TLangConstantText>& ProgramConstants()
{
    // Markers in a text must suit the call that fills it. Some rows use "%s" and "%d", taken in
    // order, as "strXmlSyntax" has the line before the column; others, such as "postfailed",
    // number theirs "%1" and "%2". Changing the kind, count or order of markers means changing the
    // call as well. In a row of several literals the suffix on the last applies to the joined
    // text, so each piece needs its own space at the seam. Not every value is wording: "warning"
    // holds a number as text, which MessageLanguage reads.
    static const std::vector<TLangConstantText> constants = {
        {u"warning"_s, u"0"_s},
        {u"effectsdialog"_s, u"0"_s},
        {u"save"_s, u"The card has been changed. Save the changes?"_s},
        {u"print"_s, u"There is no printer installed."_s},
        {u"deleter"_s, u"Delete the %d selected shapes?"_s},
        // The web pages are the language files' (none without one).
        {u"template"_s, QString()},
        {u"update"_s, QString()},
        {u"official"_s, u"Official web site"_s},
        {u"officialsite"_s, QString()},
        {u"strDesignWizard"_s, u"Design wizard"_s},
        {u"strBackToEditor"_s, u"Back to the editor"_s},
        {u"strRecent"_s, u"Recent cards"_s},
        {u"strStepDisplay"_s, u"Step %d of %d"_s},
        {u"strBtnBack"_s, u"Back"_s},
        {u"strBtnNext"_s, u"Next"_s},
        {u"strBtnCancel"_s, u"Cancel"_s},
        {u"strExecute"_s, u"Finish"_s},
        {u"strBtnOk"_s, u"OK"_s},
        {u"SymCaption"_s, u"Symbol"_s},
        {u"symInsert"_s, u"&Insert"_s},
        {u"dlgcolor"_s, u"Color"_s},
        {u"dlgoutline"_s, u"Outline"_s},
        {u"dlgwidth"_s, u"Width"_s},
        {u"dlgabort"_s, u"Abort"_s},
        {u"storelayout"_s, u"The margins, gaps or cut marks of the layout \"%1\" were changed. "
                           u"Store the changes in the sheet format?"_s},
        {u"postfailed"_s, u"The layout \"%1\" could not be stored: %2"_s},
        {u"Enabled"_s, u"Enabled"_s},
        {u"Disabled"_s, u"Disabled"_s},
        {u"strNewCard"_s, u"New card"_s},
        {u"strLoadingPage"_s, u"Loading page %d of %d (%d%%)..."_s},
        {u"strLoadingDone"_s, u"Loading complete"_s},
        {u"strSavingPage"_s, u"Saving page %d of %d (%d%%)..."_s},
        {u"strSavingDone"_s, u"Saving complete"_s},
        {u"strCreatingPage"_s, u"Creating page %d of %d (%d%%)..."_s},
        {u"strCreatingDone"_s, u"Creating complete"_s},
        {u"strNoPrinter"_s, u"No printer installed"_s},
        {u"strNoPrinterPdf"_s, u"No printer is installed: the sheets are printed to a PDF file."_s},
        {u"strPdfNoName"_s, u"Type the name of the PDF file."_s},
        {u"strPdfIsFolder"_s, u"\"%1\" is a folder."_s},
        {u"strPdfNoFolder"_s, u"The folder \"%1\" does not exist."_s},
        {u"strImporting"_s, u"Importing..."_s},
        {u"strImported"_s, u"%d records imported."_s},
        {u"strExporting"_s, u"Exporting..."_s},
        {u"strExported"_s, u"The contacts were written to \"%s\"."_s},
        {u"efects"_s, u"Select an effect in the list of available effects first."_s},
        {u"strDataBase"_s, u"Database"_s},
        {u"strFileName"_s, u"Export"_s},
        {u"strFileNameI"_s, u"Import"_s},
        {u"strAboutLine"_s, u"Copyright 2009-2026 Quillmar"_s},
        {u"strDropNoPicture"_s, u"\"%s\" cannot be placed: it is not a picture the program "
                                u"reads, or it is damaged.\n\nDetails: %s"_s},
        {u"strDropUnreadable"_s, u"the picture could not be read"_s},
        {u"strDropTextLarge"_s, u"The text file \"%s\" is larger than 1 MB and is not added."_s},
        {u"strDropNoText"_s, u"The file \"%s\" holds no text."_s},
        {u"DialogClone"_s, u"Please set the clone source first:"_s},
        {u"DialogClon2"_s, u"hold Alt (or Ctrl) and click on the place to copy from."_s},
        {u"strRetouchSaveFailed"_s, u"The retouched picture could not be saved there. Choose "
                                    u"another place for it."_s},
        // The property frames' titles; the count of shapes in the three forms a number takes.
        {u"strTextShape"_s, u"Text shape"_s},
        {u"strTextShapes"_s, u"Text shapes"_s},
        {u"strShapeEffects"_s, u"Shape Effects"_s},
        {u"strItemsOne"_s, u"%d item"_s},
        {u"strItemsFew"_s, u"%d items"_s},
        {u"strItemsMany"_s, u"%d items"_s},
        {u"strWriteCreate"_s, u"The file \"%s\" cannot be made: %s."_s},
        {u"strWriteFailed"_s,
         u"The file \"%s\" could not be written: %s. The file that was there is kept."_s},
        {u"strWriteReplace"_s,
         u"The file \"%s\" could not be replaced: %s. The file that was there is kept."_s},
        {u"strWriteUnsafeLink"_s,
         u"\"%s\" leads through a symbolic link that another user made in a shared folder. It "
         u"is not followed, so that no file it points to is overwritten. Save under another "
         u"name or in another folder."_s},
        {u"strWriteNotAFile"_s,
         u"\"%s\" is a folder or a device, not a file. Choose another name."_s},
        {u"strWriteCancelled"_s,
         u"Writing \"%s\" was cancelled. The file that was there is kept."_s},
        {u"strAloneHandOver"_s,
         u"Plakora runs already but did not take the card (%s); it opens in this window."_s},
        {u"strAloneNoCheck"_s, u"Plakora runs without its single-instance check: %s."_s},
        {u"strOpenNoName"_s, u"No file name was given."_s},
        {u"strOpenNotFound"_s, u"Cannot find file \"%s\"."_s},
        {u"strOpenIsFolder"_s, u"\"%s\" is a folder, not a card document."_s},
        {u"strOpenNotRegular"_s,
         u"\"%s\" is not a regular file and cannot be opened as a card document."_s},
        {u"strOpenCannot"_s, u"Cannot open \"%s\"."_s},
        {u"strOpenTooLarge"_s, u"\"%s\" is too large for a card document."_s},
        {u"strOpenFailed"_s, u"\"%s\" cannot be opened: %s"_s},
        {u"strNotACard"_s,
         u"\"%s\" is not a Plakora card, or the card is damaged.\n\nDetails: %s"_s},
        {u"strPageUnreadable"_s, u"Page %s could not be read: %s"_s},
        {u"strUnreadablePages"_s, u"%s page(s) of \"%s\" could not be read: %s."_s},
        {u"strUnreadableParts"_s, u"Parts of \"%s\" could not be read."_s},
        {u"strUnreadableMore"_s, u"... and %s more."_s},
        {u"strSaveJpegCmyk"_s, u"Save as JPEG (CMYK)"_s},
        {u"strSaveTiffCmyk"_s, u"Save as TIFF (CMYK)"_s},
        {u"strCmykChooseProfiles"_s, u"Choose an RGB and a CMYK profile first"_s},
        // The sheet-format editor.
        {u"strFormatAllMakers"_s, u"All"_s},
        {u"strFormatNoDatabase"_s, u"There is no sheet-format database."_s},
        {u"strFormatChoose"_s, u"Choose a format."_s},
        {u"strFormatNoLayouts"_s, u"This format has no layouts."_s},
        {u"strLayoutUnreadable"_s, u"This layout cannot be read: %s."_s},
        {u"strPaperNoSize"_s, u"The paper \"%s\" has no size."_s},
        {u"strLayoutUnusable"_s, u"This layout cannot be used: %s."_s},
        {u"strLayoutNotSaved"_s, u"The layout cannot be saved: %s."_s},
        {u"strLayoutSaveFailed"_s, u"The layout could not be saved: %s"_s},
        {u"strLayoutReplace"_s,
         u"The format \"%s\" of \"%s\" has a layout \"%s\" already. Replace it?"_s},
        {u"strLandscapeVertical"_s, u"Vertical"_s},
        {u"strLandscapeHorizontal"_s, u"Horizontal"_s},
        // The image dialogs.
        {u"strImageOpenTitle"_s, u"Open Image"_s},
        {u"strImageSaveTitle"_s, u"Save Image"_s},
        {u"strImageAllFormats"_s, u"Common Graphic Files"_s},
        // The names of the shipped templates and of their categories.
        {u"tplBusiness"_s, u"Business"_s},
        {u"tplCreative"_s, u"Creative"_s},
        {u"tplPictures"_s, u"Pictures"_s},
        {u"tplBlank"_s, u"Blank"_s},
        {u"tplClassic"_s, u"Classic"_s},
        {u"tplCompany with logo"_s, u"Company with logo"_s},
        {u"tplContact sheet"_s, u"Contact sheet"_s},
        {u"tplCorner stripes"_s, u"Corner stripes"_s},
        {u"tplMinimal line"_s, u"Minimal line"_s},
        {u"tplTwo sides"_s, u"Two sides"_s},
        {u"tplArch"_s, u"Arch"_s},
        {u"tplBadge"_s, u"Badge"_s},
        {u"tplColour block"_s, u"Colour block"_s},
        {u"tplDark gold"_s, u"Dark gold"_s},
        {u"tplNight sky"_s, u"Night sky"_s},
        {u"tplSunrise"_s, u"Sunrise"_s},
        {u"tplWaves"_s, u"Waves"_s},
        {u"tplCompany and address"_s, u"Company and address"_s},
        {u"tplFrame"_s, u"Frame"_s},
        {u"tplName and contacts"_s, u"Name and contacts"_s},
        {u"tplWhite"_s, u"White"_s},
        {u"strCardTooLarge"_s,
         u"The card was not saved: its data would take %s MB, and a card holds at most %s MB, as "
         u"much as opening a card reads. Use fewer or smaller pictures and save again. The file "
         u"that was there is kept."_s},
        {u"strPageTooLarge"_s,
         u"The card was not saved: page %s would take %s MB, and a page holds at most %s MB, as "
         u"much as opening a page reads. Use fewer or smaller drawings and pictures on it and save "
         u"again. The file that was there is kept."_s},
        {u"strPageTooDeep"_s,
         u"The card was not saved: the shapes of page %s are nested %s levels deep (groups within "
         u"groups), and a page holds at most %s levels, as many as opening a page reads. Ungroup "
         u"at least %s of the nested groups and save again. The file that was there is kept."_s},
        {u"strPageTooManyItems"_s,
         u"The card was not saved: page %s holds %s items, and a page of its size holds at most "
         u"%s, as many as opening a page reads. Use fewer shapes on it and save again. The file "
         u"that was there is kept."_s},
        {u"strRecentNotSaved"_s,
         u"The list of recent cards could not be saved: %s This is not said again until the list "
         u"can be saved."_s},
        {u"strMetafileUnreadable"_s,
         u"\"%s\" cannot be placed: it is not a drawing the program reads (a WMF or EMF file), or "
         u"it is damaged or too large. Details: %s"_s},
        // The limits by which outside data is refused.
        {u"strLimitPicturePixels"_s, u"The picture has %s x %s pixels; the program reads "
                                     u"pictures of at most %s million pixels."_s},
        {u"strLimitClipartBytes"_s, u"The clipart is larger than %s MB, the most the program "
                                    u"reads."_s},
        {u"strLimitPageShapes"_s, u"The page holds more than %s shapes, the most a page may "
                                  u"hold."_s},
        {u"strLimitContactCards"_s, u"The file holds more than %s contacts, the most the "
                                    u"program imports at once."_s},
        {u"strLimitContactLine"_s, u"Line %s of the file is longer than %s characters, the "
                                   u"most the program reads."_s},
        // Why a contact file cannot be read or written, and the contact records' messages.
        {u"strContactFileTooLarge"_s, u"The file is larger than %s MB."_s},
        {u"strContactValueTooLong"_s, u"Row %s: a value is longer than %s characters."_s},
        {u"strContactTooManyColumns"_s, u"Row %s has more than %s columns."_s},
        {u"strContactQuoteOpen"_s, u"Row %s: a quoted value is not closed."_s},
        {u"strVCardNested"_s, u"vCard %s nests too deeply."_s},
        {u"strVCardNotClosed"_s, u"vCard %s is not closed."_s},
        {u"strVCardNone"_s, u"The file holds no vCard."_s},
        {u"strSheetNotZip"_s, u"The file is no spreadsheet (not a zip archive)."_s},
        {u"strSheetPartUnreadable"_s, u"The part \"%s\" of the file cannot be read."_s},
        {u"strSheetPartDamaged"_s, u"The part \"%s\" of the file is damaged."_s},
        {u"strSheetPartDamagedAt"_s,
         u"The part \"%s\" of the file is damaged at line %s, column %s."_s},
        {u"strSheetPartEncoding"_s,
         u"The part \"%s\" of the file is written in an encoding the program does not read."_s},
        {u"strSheetPartTooComplex"_s,
         u"The part \"%s\" of the file holds more than the program reads."_s},
        {u"strSheetPartTooLarge"_s, u"The part \"%s\" of the file unpacks to more than %s MB."_s},
        {u"strOdsNoContent"_s, u"The file is no spreadsheet (it lacks \"content.xml\")."_s},
        {u"strOdsNoTable"_s, u"The spreadsheet has no table."_s},
        {u"strXlsxPartMissing"_s, u"The file is no workbook (it lacks \"%s\")."_s},
        {u"strXlsxNoSheet"_s, u"The workbook has no worksheet."_s},
        {u"strXlsxSharedText"_s, u"A cell names a shared text the workbook does not have."_s},
        {u"strXlsxNoTempFolder"_s, u"No temporary folder for the workbook."_s},
        {u"strXlsxCannotMake"_s, u"The workbook cannot be made."_s},
        {u"strXlsxCannotWrite"_s, u"The workbook cannot be written: %s"_s},
        {u"strXlsxCannotReadBack"_s, u"The workbook cannot be read back."_s},
        {u"strContactNoColumn"_s, u"No column of the file matches a contact field."_s},
        {u"strContactsCannotWrite"_s, u"The contacts cannot be written: %s"_s},
        {u"strContactsCannotExport"_s, u"The contacts cannot be exported: %s"_s},
        {u"strContactFieldTooLong"_s,
         u"Row %s: the value of \"%s\" is longer than %s characters."_s},
        {u"strContactRecordCannotWrite"_s, u"Row %s: the record cannot be written: %s"_s},
        {u"strContactImportCancelled"_s,
         u"The import was cancelled at row %s; nothing was imported."_s},
        {u"strContactExportCancelled"_s, u"The export was cancelled."_s},
        {u"strContactFileMissing"_s, u"The file \"%s\" does not exist."_s},
        {u"strContactFileUnreadable"_s, u"The file \"%s\" cannot be read: %s"_s},
        {u"strContactDatabaseDamage"_s, u"The contact database reports damage: %s"_s},
        {u"strRecordsCannotDelete"_s, u"The records cannot be deleted: %s"_s},
        {u"strDeleteRecordAsk"_s, u"Delete the record?"_s},
        {u"strDeleteAllRecordsAsk"_s, u"Delete all records?"_s},
        {u"strFilterExcel"_s, u"Excel"_s},
        {u"strFilterText"_s, u"Text"_s},
        {u"strFilterOds"_s, u"OpenDocument spreadsheet"_s},
        {u"strFilterAddressBook"_s, u"Address book"_s},
        {u"strFilterAllFiles"_s, u"All files"_s},
        // Pictures of an opened card that cannot be shown.
        {u"strPicturesUnreadable"_s,
         u"\"%s\" is open, but %s of its pictures cannot be shown: their data is damaged or in "
         u"a form the program does not read. They stay in the card as they are; the rest of the "
         u"card is shown."_s},
        {u"strPictureUnreadableLine"_s, u"Page %s, %s: %s"_s},
        {u"strPictureUnreadableMore"_s, u"... and %s more."_s},
        // Why a card, a page or a picture in it cannot be read, as the engine names them.
        {u"strXmlSyntax"_s, u"The stored data is damaged at line %s, column %s."_s},
        {u"strXmlCharacter"_s,
         u"The stored data holds a character that cannot be read at line %s, column %s."_s},
        {u"strXmlEncoding"_s,
         u"The stored data is written in an encoding the program does not read (line %s, column %s)."_s},
        {u"strXmlTooLarge"_s,
         u"The stored data is larger than %s MB, the most the program reads."_s},
        {u"strXmlTooManyNodes"_s,
         u"The stored data holds more items than the program reads from data of its size."_s},
        {u"strXmlTooDeep"_s,
         u"The stored data nests its items more than %s deep, the most the program reads."_s},
        {u"strXmlUnreadable"_s, u"The stored data cannot be read."_s},
        {u"strPictureUndecodable"_s,
         u"The picture's data is damaged or in a form the program does not read."_s},
        {u"strPictureEmpty"_s, u"The picture has no pixels"_s},
        {u"strDrawingEmpty"_s, u"The file holds no picture"_s},
        {u"strSvgDamaged"_s, u"Damaged SVG drawing"_s},
        {u"strNotAMetafile"_s, u"Not a metafile"_s},
        {u"strReadOutOfMemory"_s, u"There is not enough memory to read it."_s},
        {u"strDataCorrupt"_s, u"The stored data of a shape or a picture is damaged."_s},
        {u"strDataDamaged"_s, u"The document's data is damaged"_s},
        {u"strDataEndsEarly"_s, u"The document's data ends too early"_s},
        {u"strDataUnreadable"_s, u"The document's data cannot be read"_s},
        {u"strDataTooLarge"_s, u"The document's data is too large"_s},
        {u"strStorageDamaged"_s, u"The file's container is damaged."_s},
        {u"strArchiveNoIndex"_s, u"No index found in archive"_s},
        {u"strArchivePageCount"_s, u"Invalid page count in archive (%s)"_s},
        {u"strSettingsDamaged"_s,
         u"The document settings are damaged; %s of them could be read (%s)"_s},
        {u"strDefaultSizeUsed"_s, u"The default page size could not be read; %s x %s mm is used"_s},
        {u"strDefaultSizeFromPage"_s,
         u"The default page size could not be read; it is taken from page %s"_s},
        {u"strPageSizeUnusable"_s,
         u"Page %s has an unusable size (%s x %s mm); it takes the default size of %s x %s mm"_s},
        {u"strDefaultBackgroundUnreadable"_s,
         u"The default background image could not be read: %s"_s},
        {u"strCmykChooseRgb"_s, u"Choose the RGB profile of the colours"_s},
        {u"strCmykChooseCmyk"_s, u"Choose the CMYK profile of the press"_s},
        {u"strCmykUnknownIntent"_s, u"Unknown rendering intent %s"_s},
        {u"strCmykDpiUnusable"_s, u"The resolution %s dpi cannot be used"_s},
        {u"strCmykNoRgbProfile"_s, u"No RGB profile is chosen"_s},
        {u"strCmykNoCmykProfile"_s, u"No CMYK profile is chosen"_s},
        {u"strColourManagementFailed"_s, u"The colour management could not be started"_s},
        {u"strNotAColourProfile"_s, u"\"%s\" is not a colour profile"_s},
        {u"strNotAnRgbProfile"_s, u"\"%s\" is not an RGB profile"_s},
        {u"strNotACmykProfile"_s, u"\"%s\" is not a CMYK profile"_s},
        {u"strProfilesDoNotFit"_s, u"The profiles \"%s\" and \"%s\" do not fit together"_s},
        {u"strProfileUnreadable"_s, u"Cannot read the profile \"%s\": %s"_s},
        {u"strProfileNoName"_s, u"no file name"_s},
        {u"strProfileCannotOpen"_s, u"the file does not exist or cannot be opened"_s},
        {u"strProfileNotAFile"_s, u"not a regular file"_s},
        {u"strProfileTooLarge"_s, u"the file is too large"_s},
        {u"strProfileReadError"_s, u"read error"_s},
        {u"strProfileEmpty"_s, u"the file is empty"_s},
        {u"strProfileNotFound"_s, u"The profile \"%s\" was not found"_s},
        {u"strCmykProofFailed"_s, u"CMYK proof failed: %s"_s},
        {u"strCmykNoPage"_s, u"There is no page to export."_s},
        {u"strTiffImageFile"_s, u"TIFF Image File"_s},
        {u"strJpegImageFile"_s, u"JPEG Image File"_s},
        {u"strStyleEmpty"_s, u"The style file is empty."_s},
        {u"strStyleNotCompressed"_s, u"The style file is no compressed style (%s)."_s},
        {u"strStyleXmlUnreadable"_s, u"The style file's XML cannot be read: %s"_s},
        {u"strFileCannotRead"_s, u"Cannot read \"%s\": %s"_s},
        {u"strStyleTooLarge"_s, u"\"%s\" is too large for a style file."_s},
        {u"strStyleShapeNotCopied"_s, u"A shape of the class %s cannot be copied."_s},
        {u"strStyleNoFacePicture"_s, u"File does not exist: %s"_s},
        {u"strStyleNoFileName"_s, u"No file name was given."_s},
        {u"strStyleNoPreview"_s,
         u"The style was saved without its preview: \"%s\" is another picture and was kept."_s},
        {u"strGradientFileTooLarge"_s, u"\"%s\" is too large for a gradient file"_s},
        {u"strGradientTooLarge"_s, u"The gradient file is too large"_s},
        {u"strGradientNone"_s, u"The gradient file holds no gradient"_s},
        {u"strGradientNoFileName"_s, u"No file name"_s},
        {u"strGradientPictureKept"_s,
         u"\"%s\" is not a gradient picture made by this program and is not replaced; choose another name for the gradient."_s},
        {u"strGradientIsFolder"_s, u"Cannot write \"%s\": it is a folder"_s},
        {u"strGradientNoPicture"_s, u"Cannot make the picture of the gradient: %s"_s},
        {u"strGradientCannotSave"_s, u"Cannot save the gradient \"%s\": %s"_s},
        {u"strGradientFolderFailed"_s, u"Cannot create the folder \"%s\" for gradient files"_s},
        {u"strPaletteCannotOpen"_s, u"Cannot open the palette \"%s\"."_s},
        {u"strPaletteTooLarge"_s, u"The palette \"%s\" is too large."_s},
        {u"strMetafileFiles"_s, u"Metafiles"_s},
        {u"strBrushFileTitle"_s, u"Brush"_s},
        {u"strBrushFileImages"_s, u"Images"_s},
        {u"strStreamMissing"_s, u"Stream \"%s\" not found in the storage"_s},
        {u"strFontUnavailable"_s, u"Unable to create font with name \"%s\""_s},
        {u"strExportBadResolution"_s, u"The resolution cannot be used."_s},
        {u"strExportCannotWrite"_s, u"The file %s cannot be written: %s"_s},
        {u"strExportNoArea"_s, u"The page has no area."_s},
        {u"strExportOutOfMemory"_s, u"There is not enough memory for the image."_s},
        {u"strExportTooLarge"_s, u"The image would be too large."_s},
        {u"strExportUnsupportedType"_s, u"The program cannot write images of this file type."_s},
        {u"strMetafileHeaderDamaged"_s, u"The drawing's header is damaged."_s},
        {u"strPictureFileUnreadable"_s, u"The picture \"%s\" cannot be read."_s},
        {u"strPrintCannotAddPage"_s, u"Printing failed: the printer cannot start a new page."_s},
        {u"strPrintCannotFinish"_s, u"Printing failed: the printer cannot finish the job."_s},
        {u"strPrintCannotStart"_s, u"Printing failed: the printer cannot start."_s},
        {u"strPrintNoPrinter"_s, u"No printer is chosen for printing."_s},
        {u"strSheetsCannotWrite"_s, u"The file %s cannot be written."_s},
        {u"dlgok"_s, u"OK"_s},
        {u"strselcrop"_s, u"Select Crop Area"_s},
        {u"strPageNoDocument"_s, u"The page belongs to no card."_s},
        {u"strStreamWriteError"_s, u"The data cannot be written."_s},
        {u"strStreamWriteErrorWhy"_s, u"The data cannot be written: %s"_s},
        {u"strStreamReadError"_s, u"The data ends before all of it could be read."_s},
        {u"strStorageNotStorage"_s, u"The file is not a container the program reads."_s},
        {u"strStorageFutureVersion"_s,
         u"The file was written by a newer version of the program."_s},
        {u"strStorageOverlap"_s, u"Parts of the file's container overlap."_s},
        {u"strStorageRecursive"_s, u"The file's container is busy with another change."_s},
        {u"strStorageNoUniqueName"_s,
         u"There is no free name for a new entry of the file's container."_s},
        {u"strPictureDamaged"_s, u"The picture's data is damaged."_s},
        {u"strPicturePageMissing"_s, u"The picture has no such page."_s},
        {u"strPictureTooLarge"_s, u"The picture is too large (%s x %s pixels)."_s},
        {u"strPictureTooLargeToHold"_s, u"The picture is too large to be held in memory."_s},
        {u"strPictureCannotStore"_s, u"The picture cannot be stored."_s},
        {u"strPictureUnknownType"_s,
         u"The picture's file type \"%s\" is not one the program reads."_s},
        {u"strCodecDamaged"_s, u"The picture's compressed data is damaged."_s},
        {u"strFontsDamaged"_s, u"The card's list of fonts is damaged."_s},
        {u"strFontsVersion"_s,
         u"The card's list of fonts was written by a newer version of the program."_s},
        {u"strDrawingInvalid"_s, u"The freehand drawing's data is damaged."_s},
        {u"strFileMissing"_s, u"The file %s does not exist."_s},
        {u"strFileNotFound"_s, u"The file \"%s\" cannot be found."_s},
        {u"strFileNotRegular"_s, u"%s is not a regular file."_s},
        {u"strFileTooLarge"_s, u"The file %s is too large."_s},
        {u"strFileUnreadable"_s, u"The file %s cannot be read: %s"_s},
        {u"strFileCannotOpen"_s, u"The file \"%s\" cannot be opened: %s"_s},
        {u"strFileCannotCreate"_s, u"The file \"%s\" cannot be created: %s"_s},
        {u"strFileCannotWrite"_s, u"The file %s cannot be written: %s"_s},
        {u"strFileExists"_s, u"The file already exists."_s},
        {u"strResourceEmpty"_s, u"The picture holds no data."_s},
        {u"strResourceEncoding"_s,
         u"The stored data is in an encoding the program does not read."_s},
        {u"strStreamTooLarge"_s, u"The data is too large to be read."_s},
        {u"strCompressFailed"_s, u"The card's data cannot be compressed."_s},
        {u"strDatabaseError"_s, u"The database \"%s\" reports an error: %s"_s},
        {u"strDatabaseCannotOpen"_s, u"The database \"%s\" cannot be opened: %s"_s},
        {u"strDatabaseNoCollation"_s,
         u"The database \"%s\" cannot be opened: the comparison of texts could not be set up."_s},
        {u"strDatabaseNotConnected"_s, u"The database is not connected."_s},
        // Cards handed over by later starts that cannot be opened, told in one message.
        {u"strHandOverCannotOpen"_s,
         u"Cards that other starts of Plakora handed over cannot be opened:"_s},
        {u"strHandOverMore"_s, u"… and %s more."_s},
        // Files written safely: no room for a spill file, a name that changed during a write.
        {u"strWriteChanged"_s,
         u"The file \"%s\" was moved, or replaced by a link, while it was written. Nothing was "
         u"written there; save again."_s},
        {u"strWriteOldContentKept"_s, u"The old content is in \"%s\"."_s},
        {u"strStorageSpillFull"_s, u"The temporary folder \"%s\" is full: %s."_s},
        {u"strStorageSpillFailed"_s, u"No temporary file can be made in the folder \"%s\": %s."_s},
        {u"strStorageSpillAlso"_s, u"Nor can it be kept in \"%s\": %s."_s},
        {u"strOpenNoSpillRoom"_s,
         u"\"%s\" cannot be opened now: %s The card itself is not damaged; open it again when "
         u"there is room."_s},
        {u"strSaveNoSpillRoom"_s,
         u"\"%s\" could not be saved: %s The file that was there is kept."_s},
        // Contact import: an old binary workbook, and what an import leaves out.
        {u"strContactXlsNotRead"_s,
         u"\"%s\" is an old Excel workbook (.xls), which the program does not read. Open it in "
         u"a spreadsheet program, save it as an Excel workbook (.xlsx) or as CSV, and import "
         u"that file."_s},
        {u"strContactLeftOut"_s,
         u"Not imported, as the contact table has no field for them: %s."_s},
        // The shell's questions and hints, and texts no longer left in English.
        {u"strDeletePageAsk"_s, u"This page holds %d shape(s). Delete the page with them?"_s},
        {u"strDeleteFileAsk"_s, u"Delete the file?"_s},
        {u"strWebPageNotOpened"_s,
         u"The web page cannot be shown: no web browser could be started. Its address is %s"_s},
        {u"strRetouchToolTitle"_s, u"Photo retouch: %s"_s},
        {u"strRetouchUndoDropped"_s, u"Older undo steps were dropped to save memory."_s},
        {u"strPlaceByDrag"_s, u"Drag a rectangle on the card to place the picture."_s},
        {u"strFreehandStatus"_s,
         u"[Enter] = Terminate, [Space] = Close + Terminate, [Esc] = Cancel"_s},
        {u"strHelpInEnglish"_s, u"%s (english)"_s},
        {u"strPreviewPixels"_s, u"%s x %s pixel"_s},
        {u"strPreviewFrames"_s, u"%s frames"_s},
        {u"strPreviewColors"_s, u"%s Colors (%s bit)"_s},
        {u"strPreviewKB"_s, u"%s KB"_s},
        {u"strPreviewBytes"_s, u"%s byte"_s},
        {u"strPreviewFileMem"_s, u"File: %s   Mem: %s"_s},
        {u"strPaletteGrays"_s, u"Grays"_s},
        {u"strPaletteHuesAndBrightnesses"_s, u"Hues and brightnesses"_s},
        {u"strPaletteHuesAndPastels"_s, u"Hues and pastels"_s},
        {u"strPaletteWebColors"_s, u"Web colors"_s},
        {u"strHistoryPositionRange"_s, u"Position out of range"_s},
        {u"strHistoryNoMenu"_s, u"ParentMenu not assigned"_s},
        {u"strNoAppDataFolder"_s, u"No folder for the program's application data was found."_s},
        {u"strFolderCannotCreate"_s, u"The folder \"%s\" cannot be created."_s},
        {u"strOptionUnknownType"_s, u"Unknown option type"_s},
        {u"strOptionNoReference"_s, u"Reference is not assigned"_s},
        {u"strOptionNoKey"_s, u"Cannot open registry key %s"_s},
        {u"strNotAvailableYet"_s, u"%s is not available yet."_s},
        {u"strNotAvailableHint"_s, u"Not available yet"_s},
        {u"strFrameNotAvailable"_s, u"The properties of this shape (%s) are not available yet."_s},
        {u"strImageQuality"_s, u"Quality"_s},
        {u"strImageCompression"_s, u"Compression"_s},
        {u"strCompressionNone"_s, u"None"_s},
        {u"strCompressionDeflate"_s, u"Deflate"_s},
        {u"strImageNoWriter"_s, u"No picture format is written under the extension \"%s\"."_s},
        {u"strImageNotWritten"_s, u"The picture could not be written to \"%s\": %s"_s},
        {u"strUndoFailed"_s, u"Unable to execute Undo"_s},
        {u"strRedoFailed"_s, u"Unable to execute Redo"_s},
        {u"strCropTooSmall"_s,
         u"You cannot reduce the size any furter because it wouldn't have enough resolution"_s},
        {u"strReplaceImage"_s, u"Replace Image"_s},
        {u"strVarious"_s, u"Various"_s},
        {u"strColorPick"_s, u"Pick"_s},
        {u"strPickColorTitle"_s, u"Pick a color..."_s},
        {u"strScreenNotReadable"_s, u"The screen cannot be read on this display."_s},
        // Undo and the clipboard with large pictures.
        {u"strClipboardTooLarge"_s,
         u"The selection is too large for the clipboard: it takes %s MB, and the clipboard "
         u"holds at most %s MB. Nothing was copied or cut. To copy it on the card, drag it "
         u"with Ctrl held."_s},
        // Sheet formats, the print preview and their exports.
        {u"strCropCannotChange"_s, u"Cannot change the crop area: %s"_s},
        {u"strLayoutsUnusable"_s, u"These sheet layouts cannot be used:\n%s"_s},
        {u"strFormatNotInDatabase"_s,
         u"The sheet format \"%s\" of \"%s\" is not in the sheet-format database. The card keeps its own size, %s x %s mm, and its format name."_s},
        {u"strRecordCopyFailed"_s, u"Could not copy record from %s to %s."_s},
        {u"strCardResized"_s,
         u"The card is now %s (it was %s), the size of the layout \"%s\". Undo gives it its size back."_s},
        {u"strCardKeepsSize"_s,
         u"The card keeps its size of %s; its layout \"%s\" is made for cards of %s."_s},
        {u"strCardSizeAgain"_s, u"The card is %s again."_s},
        {u"strRowFieldMissing"_s, u"the field %s is missing"_s},
        {u"strRowNoLength"_s, u"%s is no usable length"_s},
        {u"strRowNoNumber"_s, u"%s is no usable number"_s},
        {u"strRowNoYesNo"_s, u"%s is no yes or no"_s},
        {u"strRowNoCard"_s, u"the card has no size"_s},
        {u"strRowUnknownSheet"_s, u"the sheet \"%s\" is not known"_s},
        {u"strRowNoPitch"_s, u"the distance from card to card is not above 0"_s},
        {u"strRowMarginOutside"_s, u"a margin lies outside the sheet"_s},
        {u"strLayoutBleedNegative"_s, u"The bleed must be a number of 0 mm or more."_s},
        {u"strLayoutCardPageSize"_s, u"The card page size must lie between 1 mm and 10 m."_s},
        {u"strLayoutBleedNoRoom"_s, u"The bleed leaves no room for the card."_s},
        {u"strLayoutSheetSize"_s, u"The sheet size must lie between 1 mm and 10 m."_s},
        {u"strLayoutGapsOverlap"_s, u"The gaps between the cards overlap the cards."_s},
        {u"strLayoutTooManyCards"_s, u"The sheet would hold more than %s cards across or down."_s},
        {u"strSheetNoArea"_s, u"The sheet has no area."_s},
        {u"strSheetImageTooLarge"_s,
         u"The image of %s x %s pixels would be too large; choose a lower resolution."_s},
        {u"strPreviewNoCard"_s, u"The print preview has no card or no sheet format."_s},
        {u"strPreviewNoLayout"_s, u"The sheet format has no layout."_s},
        {u"strLayoutGone"_s, u"the layout is no longer in the sheet-format table"_s},
        {u"strPrinterSettingsTip"_s,
         u"The settings of the printer: paper, orientation and margins"_s},
        {u"strNoPrinterSettingsTip"_s,
         u"No printer is installed, so there are no printer settings. Print writes the sheets to a PDF file."_s},
        {u"strSheetExportTitle"_s, u"Export as image"_s},
        {u"strLayoutCopyName"_s, u"%s - copy"_s},
        {u"strLengthKept"_s, u"stored: %s"_s},
        {u"strLengthKeptTip"_s,
         u"The stored value lies beyond the range of this edit. It is kept until you type another value."_s},
        // Pictures refused by a limit (their file's size, their pixels) or for less data than
        // they declare.
        {u"strLimitPictureBytes"_s, u"The picture's file holds %s MB; the program reads picture "
                                    u"files of at most %s MB."_s},
        {u"strPictureDataShort"_s, u"The picture declares %s x %s pixels, more than its data "
                                   u"holds: its file is damaged or cut short."_s},
        {u"strPictureNotPlaced"_s, u"\"%s\" cannot be placed. %s"_s},
        {u"strPicturesTooLarge"_s,
         u"\"%s\" is open, but %s of its pictures cannot be shown: they are larger than the "
         u"program reads. They stay in the card as they are; the rest of the card is shown."_s},
        // The sheet formats' and the print preview's refusals.
        {u"strLayoutNotInList"_s, u"The layout is not in the list."_s},
        {u"strDataFileCannotMoveAside"_s,
         u"The %s \"%s\" cannot be read (%s) and cannot be moved aside."_s},
        {u"strSheetNoCardPage"_s, u"The sheet has no card page."_s},
        {u"strDocumentNoPage"_s, u"The document has no page."_s},
        {u"strLayoutNotInDatabase"_s, u"The layout is no longer in the database."_s},
        {u"strLayoutExists"_s, u"A layout \"%s\" of the format \"%s\" of \"%s\" exists already."_s},
    };
    // The caller gets the program's own table, not a copy, so a reference or a pointer to a row
    // may be kept as long as the program runs. No later call adds or removes rows, which would
    // otherwise move them in memory.
    return constants;
}

// Installs the function that LangConst asks first and gives back the one installed before, so that
// a caller can put it in for a while and restore the old one afterwards. An empty function is a
// valid argument and returns the program to its English texts. Whatever the function refers to
// must live until it is replaced, since it is called at any later lookup. It must not be exchanged
// from inside its own call either, as the function running then could be destroyed under its own
// feet.
TLangConstantSource SetLangConstantSource(TLangConstantSource NewSource)
{
    // Moved out before the new one goes in, for the assignment below would otherwise destroy the
    // old function and leave nothing to return. Moving also spares a copy of what the function has
    // captured.
    TLangConstantSource old = std::move(Source());
    // Needed even when the new source is empty: a moved-from std::function is valid, but its
    // content is unspecified, so it cannot be relied on to count as "no source". Only this
    // assignment settles what the next lookup finds.
    Source() = std::move(NewSource);
    // If the caller ignores this value, the old function and everything it captured are destroyed
    // at the end of the calling expression. Code that means to restore it has to keep the result
    // and pass it to this function again.
    return old;
}

// Looks up the text of a name in two steps. With a source that knows "strNewCard" but returns a
// null string for "strBtnOk", the first comes back in the source's wording and the second as the
// English "OK", so an incomplete translation still gives a usable window. The result still
// contains its markers; texts that have any go through FormatLangText or a similar step next.
// Texts are not remembered between calls, so a string kept by a caller does not follow a later
// change of source.
QString LangConst(const QString& Name)
{
    // Calling an empty std::function throws std::bad_function_call, so the test is needed for the
    // time before a source is installed and after one has been taken out.
    if (Source()) {
        // The source gets the name exactly as the caller gave it, also when the English table has
        // no such name, so it can supply texts beyond those listed here. It must not fetch the
        // same name through LangConst itself: that call would arrive here again and never reach
        // the fallback. An exception it throws passes on to the caller without the English text
        // being tried.
        QString text = Source()(Name);
        // Null and empty are different answers. A null QString means that the source does not have
        // the name, and the English text is used; an empty but non-null one counts as its answer
        // and is returned, so a source can blank a text on purpose. Testing with isEmpty() instead
        // would bring the English wording back in that case.
        if (!text.isNull()) return text;
    }
    // For a name that is in neither place, QHash::value returns a default-constructed QString,
    // which is null, and adds nothing to the hash. There is no error and no message; a caller that
    // has to tell a missing text from a present one must test the result itself.
    return BuiltInTexts().value(Name);
}

// The number that message boxes are given for their language, read from the constant "warning" at
// each call. A box opened after the source was exchanged thus gets the new number, with nothing to
// notify or reset. The result is always from 0 to 29, whatever the source returns, so callers pass
// it on without a check of their own.
int32_t MessageLanguage()
{
    // Tells a real number from a failed conversion. toInt returns 0 for both "0" and "abc", and
    // only this flag separates them; today both give the same result, but the difference would
    // matter as soon as the fallback below were another number than 0.
    bool ok = false;
    // Blanks around the number are dropped first, so " 7 " is read as 7. The whole remaining text
    // has to be a decimal number: "7 x", an empty text and a value too large for an int all leave
    // ok false. If a source has no answer for this name, the "0" of the English table is read
    // instead.
    const int32_t v = LangConst(QStringLiteral("warning")).trimmed().toInt(&ok);
    // Both ends belong to the range: "29" gives 29, whereas "30" and "-1" convert without an error
    // and still end as 0. Values outside are replaced and not moved to the nearest end, because 29
    // would name a language nobody asked for, while 0 is also what the built-in table says.
    return ok && v >= 0 && v <= 29 ? v : 0;
}

// Puts arguments into a text that was fetched before, leaving the lookup to the caller; it works
// on the wording it is given and never asks the source. The arguments are strings, so numbers are
// converted at the call, as the queue of handed-over cards does with QString::number for
// "strHandOverMore". They have to be listed in the order that the markers of the text expect.
QString FormatLangText(const QString& Text, const QStringList& Args)
{
    // The rules for markers live in FillTextArgs alone. Handling added here would apply to texts
    // filled through this function, but not to those that other code passes to FillTextArgs
    // directly.
    return FillTextArgs(Text, Args);
}

} // namespace plakora

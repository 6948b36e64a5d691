/*
 * Binds program variables to a section and key, and moves their values between memory and a
 * settings store. Each item holds a typed pointer in a variant, and every transfer visits that
 * variant to pick the conversion for its type. The manager owns the items but not the variables,
 * which must stay alive as long as an item can be read or written. Loading remembers the file and
 * method, and a later Save, including the one made on destruction, goes back to them. The registry
 * transfers belong to single items and take their section from the caller.
 */
#include "OptionsManager.h"

#include "AppFolders.h"
#include "Font.h"
#include "LangConstants.h"
#include "platform/ini/IniFile.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <typeinfo>

namespace plakora {

namespace {

// Merges a set of lambdas into one visitor with an overload per pointer type. std::visit needs a
// handler for every alternative, so a type added to TOptionsRef does not compile until each
// visitor below handles it.
template <class... F> struct TOverloaded : F...
{
    using F::operator()...;
};
// Lets the lambda types be deduced from the braces at the point of use.
template <class... F> TOverloaded(F...) -> TOverloaded<F...>;

[[noreturn]] void UnknownType()
{
    throw EOptionsError(LangConst(QStringLiteral("strOptionUnknownType")));
}

// The shortest text that reads back as the same single.
QString SingleToText(float Value)
{
    // to_chars would write "inf" or "nan" here, so such values are stored as 0 instead.
    if (!std::isfinite(Value)) return QStringLiteral("0");
    // The shortest form of a single fits well within 32 characters. to_chars adds no terminating
    // zero, so the length comes from res.ptr.
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, Value);
    return QString::fromLatin1(buf, res.ptr - buf);
}

std::optional<float> DoubleToSingle(double Value)
{
    // Converting a double beyond the range of a single is undefined, so 1e39 gives nullopt rather
    // than a value.
    if (!std::isfinite(Value) || std::fabs(Value) > double(std::numeric_limits<float>::max()))
        return std::nullopt;
    return float(Value);
}

// Fonts and rectangles are spread over several keys: the key "Main" with "_Size" becomes
// "Main_Size".
QString SubKey(const QString& Key, const char* Suffix)
{
    return Key + QLatin1String(Suffix);
}

// Typed reads of a registry value: nullopt when it is missing or not of the type.
std::optional<QString> RegString(const TIniFile& Reg, const QString& S, const QString& K)
{
    if (!Reg.ValueExists(S, K)) return std::nullopt;
    return Reg.ReadString(S, K, QString());
}
// Reads twice with different defaults to tell a stored value from a fallback. Text that is no
// number comes back as 0 and then 1, which differ; a stored 0 comes back as 0 both times and is
// accepted.
std::optional<int32_t> RegInteger(const TIniFile& Reg, const QString& S, const QString& K)
{
    if (!Reg.ValueExists(S, K)) return std::nullopt;
    const int32_t a = Reg.ReadInteger(S, K, 0);
    const int32_t b = Reg.ReadInteger(S, K, 1);
    if (a != b) return std::nullopt; // not a number
    return a;
}
// Uses the same pair of reads as RegInteger, with false and true as the defaults.
std::optional<bool> RegBool(const TIniFile& Reg, const QString& S, const QString& K)
{
    if (!Reg.ValueExists(S, K)) return std::nullopt;
    const bool a = Reg.ReadBool(S, K, false);
    if (a != Reg.ReadBool(S, K, true)) return std::nullopt;
    return a;
}
// Uses the same pair of reads as RegInteger. A NaN is refused too, since it never equals itself.
std::optional<double> RegFloat(const TIniFile& Reg, const QString& S, const QString& K)
{
    if (!Reg.ValueExists(S, K)) return std::nullopt;
    const double a = Reg.ReadFloat(S, K, 0);
    if (a != Reg.ReadFloat(S, K, 1)) return std::nullopt;
    return a;
}

} // namespace

// ---- items ----------------------------------------------------------------------------

TOptionsItem::TOptionsItem(TOptionsRef Ref, const QString& Section, const QString& Ident)
    : FDataType(TOptionsDataType(Ref.index())), FIdent(Ident), FSection(Section), FRef(Ref)
{
    // The data type above is taken straight from the variant's index, so TOptionsDataType and
    // TOptionsRef must list their types in the same order. The null check here lets the visitors
    // below use the pointer without testing it.
    const bool isNull = std::visit([](auto* p) { return p == nullptr; }, FRef);
    if (isNull) throw EOptionsError(LangConst(QStringLiteral("strOptionNoReference")));
}

// Passes each variable's present value as the default of its read. Bytes and words keep only their
// low bits, so 300 read into a byte becomes 44.
void TOptionsItem::ReadFromIni(const TIniFile& Ini) const
{
    const QString& s = FSection;
    const QString& k = FIdent;
    std::visit(TOverloaded{
                   [&](bool* p) { *p = Ini.ReadBool(s, k, *p); },
                   [&](uint8_t* p) { *p = uint8_t(Ini.ReadInteger(s, k, *p) & 0xFF); },
                   [&](uint16_t* p) { *p = uint16_t(Ini.ReadInteger(s, k, *p) & 0xFFFF); },
                   [&](int32_t* p) { *p = Ini.ReadInteger(s, k, *p); },
                   [&](std::string* p) {
                       *p = Ini.ReadString(s, k, QString::fromStdString(*p)).toStdString();
                   },
                   [&](float* p) {
                       // A number too large for a single leaves the variable unchanged.
                       if (auto v = DoubleToSingle(Ini.ReadFloat(s, k, double(*p)))) *p = *v;
                   },
                   [&](double* p) { *p = Ini.ReadFloat(s, k, *p); },
                   [&](TFont* p) {
                       // The parts are read independently, so a missing key keeps just that part
                       // of the font; ReadFromReg instead takes all parts or none.
                       p->Name = Ini.ReadString(s, SubKey(k, "_Name"), p->Name);
                       p->Size = Ini.ReadInteger(s, SubKey(k, "_Size"), p->Size);
                       p->Color = Ini.ReadInteger(s, SubKey(k, "_Color"), p->Color);
                       p->SetStyleBit(fsBold, Ini.ReadBool(s, SubKey(k, "_Bold"), p->Bold()));
                       p->SetStyleBit(fsItalic, Ini.ReadBool(s, SubKey(k, "_Italic"), p->Italic()));
                   },
                   [&](TRect* p) {
                       p->Left = Ini.ReadInteger(s, SubKey(k, "_Left"), p->Left);
                       p->Top = Ini.ReadInteger(s, SubKey(k, "_Top"), p->Top);
                       p->Right = Ini.ReadInteger(s, SubKey(k, "_Right"), p->Right);
                       p->Bottom = Ini.ReadInteger(s, SubKey(k, "_Bottom"), p->Bottom);
                   },
                   [&](QString* p) { *p = Ini.ReadString(s, k, *p); },
                   [&](QDateTime*) { UnknownType(); },
                   [&](QPoint*) { UnknownType(); },
                   [&](QStringList*) { UnknownType(); },
               },
               FRef);
}

// Must use the same keys and suffixes as ReadFromIni, or saved values are not found again. Singles
// go through SingleToText, so 0.1 is stored as "0.1" and not with the extra digits it shows once
// widened to a double.
void TOptionsItem::WriteToIni(TIniFile& Ini) const
{
    const QString& s = FSection;
    const QString& k = FIdent;
    std::visit(TOverloaded{
                   [&](bool* p) { Ini.WriteBool(s, k, *p); },
                   [&](uint8_t* p) { Ini.WriteInteger(s, k, *p); },
                   [&](uint16_t* p) { Ini.WriteInteger(s, k, *p); },
                   [&](int32_t* p) { Ini.WriteInteger(s, k, *p); },
                   [&](std::string* p) { Ini.WriteString(s, k, QString::fromStdString(*p)); },
                   [&](float* p) { Ini.WriteString(s, k, SingleToText(*p)); },
                   [&](double* p) { Ini.WriteFloat(s, k, *p); },
                   [&](TFont* p) {
                       Ini.WriteString(s, SubKey(k, "_Name"), p->Name);
                       Ini.WriteInteger(s, SubKey(k, "_Size"), p->Size);
                       Ini.WriteInteger(s, SubKey(k, "_Color"), p->Color);
                       Ini.WriteBool(s, SubKey(k, "_Bold"), p->Bold());
                       Ini.WriteBool(s, SubKey(k, "_Italic"), p->Italic());
                   },
                   [&](TRect* p) {
                       Ini.WriteInteger(s, SubKey(k, "_Left"), p->Left);
                       Ini.WriteInteger(s, SubKey(k, "_Top"), p->Top);
                       Ini.WriteInteger(s, SubKey(k, "_Right"), p->Right);
                       Ini.WriteInteger(s, SubKey(k, "_Bottom"), p->Bottom);
                   },
                   [&](QString* p) { Ini.WriteString(s, k, *p); },
                   [&](QDateTime*) { UnknownType(); },
                   [&](QPoint*) { UnknownType(); },
                   [&](QStringList*) { UnknownType(); },
               },
               FRef);
}

// The section comes from the argument, and the item's own section is not used.
void TOptionsItem::ReadFromReg(const TIniFile& Reg, const QString& ASection) const
{
    if (!Reg.SectionExists(ASection)) return;
    const QString& k = FIdent;
    // Each value is read whole before anything is stored, so a missing or damaged value
    // leaves the variable as it was.
    std::visit(TOverloaded{
                   [&](bool* p) {
                       if (auto v = RegBool(Reg, ASection, k)) *p = *v;
                   },
                   [&](uint8_t* p) {
                       if (auto v = RegInteger(Reg, ASection, k)) *p = uint8_t(*v & 0xFF);
                   },
                   [&](uint16_t* p) {
                       if (auto v = RegInteger(Reg, ASection, k)) *p = uint16_t(*v & 0xFFFF);
                   },
                   [&](int32_t* p) {
                       if (auto v = RegInteger(Reg, ASection, k)) *p = *v;
                   },
                   [&](std::string* p) {
                       if (auto v = RegString(Reg, ASection, k)) *p = v->toStdString();
                   },
                   [&](float* p) {
                       if (auto v = RegFloat(Reg, ASection, k))
                           if (auto f = DoubleToSingle(*v)) *p = *f;
                   },
                   [&](double* p) {
                       if (auto v = RegFloat(Reg, ASection, k)) *p = *v;
                   },
                   [&](TFont* p) {
                       auto name = RegString(Reg, ASection, SubKey(k, "_Name"));
                       auto size = RegInteger(Reg, ASection, SubKey(k, "_Size"));
                       auto color = RegInteger(Reg, ASection, SubKey(k, "_Color"));
                       auto bold = RegBool(Reg, ASection, SubKey(k, "_Bold"));
                       auto italic = RegBool(Reg, ASection, SubKey(k, "_Italic"));
                       // One missing or unreadable part rejects the whole font, so old and new
                       // parts are never mixed.
                       if (!name || !size || !color || !bold || !italic) return;
                       p->Name = *name;
                       p->Size = *size;
                       p->Color = *color;
                       p->SetStyleBit(fsBold, *bold);
                       p->SetStyleBit(fsItalic, *italic);
                   },
                   [&](TRect* p) {
                       auto l = RegInteger(Reg, ASection, SubKey(k, "_Left"));
                       auto t = RegInteger(Reg, ASection, SubKey(k, "_Top"));
                       auto r = RegInteger(Reg, ASection, SubKey(k, "_Right"));
                       auto b = RegInteger(Reg, ASection, SubKey(k, "_Bottom"));
                       // The rectangle is replaced only when all four sides could be read.
                       if (l && t && r && b) *p = TRect{*l, *t, *r, *b};
                   },
                   // Unicode strings and the types without storage are not read.
                   [&](QString*) {},
                   [&](QDateTime*) {},
                   [&](QPoint*) {},
                   [&](QStringList*) {},
               },
               FRef);
}

void TOptionsItem::WriteToReg(TIniFile& Reg, const QString& ASection) const
{
    // Checked before anything is written, so a refused name leaves the store untouched.
    if (!TIniFile::IsValidSectionName(ASection))
        throw EOptionsError(
            FormatLangText(LangConst(QStringLiteral("strOptionNoKey")), {ASection}));
    // WriteToIni would accept a QString, so this type has to be turned away here.
    switch (FDataType) {
    case odWideString:
    case odDateTime:
    case odPoint:
    case odStrings:
        UnknownType();
    default:
        break;
    }
    // A temporary item with the same variable and key but the given section reuses the ini writing
    // code.
    TOptionsItem(FRef, ASection, FIdent).WriteToIni(Reg);
}

// ---- the manager --------------------------------------------------------------------------

TOptionsManager::TOptionsManager(QObject* AOwner) : QObject(AOwner) {}

// The items still point at the program's variables during this save, so those must outlive the
// manager when saving on exit is set. An exception leaving a destructor would end the program.
TOptionsManager::~TOptionsManager()
{
    if (!FSaveOnExit) return;
    try {
        Save();
    } catch (...) {
        // A destructor cannot report; settings that cannot be written stay as they were.
    }
}

// The number in a generated key is the count before the new item is added: the first item gets
// "Option0000", the thirteenth "Option0012". Such keys depend on the order of registration, so
// changing that order makes existing files supply values to other variables.
int32_t TOptionsManager::AddItem(TOptionsRef Ref, const QString& ASection, const QString& AIdent)
{
    const QString section = ASection.isEmpty() ? QStringLiteral("Options") : ASection;
    const QString ident = AIdent.isEmpty()
                              ? QStringLiteral("Option%1").arg(Count(), 4, 10, QLatin1Char('0'))
                              : AIdent;
    FItems.push_back(std::make_unique<TOptionsItem>(Ref, section, ident));
    return Count() - 1;
}

// Here and in the overloads below, the pointer's type selects the variant alternative and with it
// how the value is stored.
int32_t TOptionsManager::Add(bool* Variable, const QString& ASection, const QString& AIdent)
{
    return AddItem(Variable, ASection, AIdent);
}
int32_t TOptionsManager::Add(uint8_t* Variable, const QString& ASection, const QString& AIdent)
{
    return AddItem(Variable, ASection, AIdent);
}
int32_t TOptionsManager::Add(uint16_t* Variable, const QString& ASection, const QString& AIdent)
{
    return AddItem(Variable, ASection, AIdent);
}
int32_t TOptionsManager::Add(int32_t* Variable, const QString& ASection, const QString& AIdent)
{
    return AddItem(Variable, ASection, AIdent);
}
int32_t TOptionsManager::Add(std::string* Utf8Variable, const QString& ASection,
                             const QString& AIdent)
{
    return AddItem(Utf8Variable, ASection, AIdent);
}
int32_t TOptionsManager::Add(QString* Variable, const QString& ASection, const QString& AIdent)
{
    return AddItem(Variable, ASection, AIdent);
}
int32_t TOptionsManager::Add(double* Variable, const QString& ASection, const QString& AIdent)
{
    return AddItem(Variable, ASection, AIdent);
}
int32_t TOptionsManager::Add(TRect* Variable, const QString& ASection, const QString& AIdent)
{
    return AddItem(Variable, ASection, AIdent);
}
int32_t TOptionsManager::Add(float* Variable, const QString& ASection, const QString& AIdent)
{
    return AddItem(Variable, ASection, AIdent);
}

int32_t TOptionsManager::Add(QObject* AObject, const QString& ASection, const QString& AIdent)
{
    // Must come first, because typeid of a dereferenced null pointer throws std::bad_typeid.
    if (!AObject) throw EOptionsError(LangConst(QStringLiteral("strOptionNoReference")));
    // typeid compares the object's actual class, so a class derived from TFont is refused as well.
    // The exact match is what makes the static_cast below valid.
    if (typeid(*AObject) != typeid(TFont)) UnknownType();
    return AddItem(static_cast<TFont*>(AObject), ASection, AIdent);
}

// Drops the binding and leaves the variable alone. Items behind it move down by one, so indexes
// kept from Add no longer fit them.
void TOptionsManager::Delete(int32_t Index)
{
    if (Index < 0 || Index >= Count()) return;
    FItems.erase(FItems.begin() + Index);
}

// The manager keeps ownership. The pointer stays valid while other items are added, since the list
// holds pointers to the items, but not after its own item is deleted.
TOptionsItem* TOptionsManager::Items(int32_t Index) const
{
    if (Index < 0 || Index >= Count()) return nullptr;
    return FItems[size_t(Index)].get();
}

void TOptionsManager::LoadFromIni(const QString& AIniFile)
{
    // Set before reading, so Save targets this file even if an item throws during the load.
    FMethod = lmIniFile;
    FFileName = AIniFile;
    const TIniFile ini(AIniFile);
    for (const auto& item : FItems)
        item->ReadFromIni(ini);
}

// Does not change the remembered file, so saving a copy elsewhere leaves the target of Save as it
// was. If an item throws, neither the update of the file nor the change of its permissions is
// reached.
void TOptionsManager::SaveToIni(const QString& AIniFile)
{
    TIniFile ini(AIniFile);
    for (const auto& item : FItems)
        item->WriteToIni(ini);
    ini.UpdateFile();
    // The settings are the user's alone.
    MakeOwnerOnly(AIniFile);
}

void TOptionsManager::Save()
{
    // An empty name means that no file has been loaded yet.
    if (FFileName.isEmpty()) return;
    if (FMethod == lmIniFile)
        SaveToIni(FFileName);
    else
        SaveToXml(FFileName);
}

void TOptionsManager::SaveToXml(const QString&) {}

// Font items removed here are no longer part of later saves, including the one on destruction. The
// indexes of the remaining items close up.
void TOptionsManager::RemoveObjectRefs()
{
    std::erase_if(FItems, [](const auto& item) { return item->DataType() == odFont; });
}

} // namespace plakora

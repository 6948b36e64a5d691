// The options manager: a list of program variables, each bound with its type to a section and
// a key, loaded from an ini file or saved to it in one go. A variable's value when it is
// loaded is its default. Bindings are typed pointers, so a variable is always read and
// written as the type it was registered with. The "registry" of a Windows program is an ini
// file here too (registry.ini), with the registry key paths as section names.
#pragma once

#include "GfxTypes.h"

#include <QDateTime>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace plakora {

class TIniFile;
class TFont;

class EOptionsError : public std::runtime_error
{
public:
    explicit EOptionsError(const QString& Message) : std::runtime_error(Message.toStdString()) {}
};

enum TOptionsDataType : uint8_t
{
    odBoolean,
    odByte,
    odWord,
    odInteger,
    odString, // UTF-8 text
    odSingle,
    odDouble,
    odDateTime,
    odPoint,
    odFont,
    odRect,
    odStrings,
    odWideString // Unicode text
};

enum TOptionsLoadMethod : uint8_t
{
    lmIniFile,
    lmXmlFile
};

// The variable an item stands for, one pointer type per data type.
using TOptionsRef =
    std::variant<bool*, uint8_t*, uint16_t*, int32_t*, std::string*, float*, double*, QDateTime*,
                 QPoint*, TFont*, TRect*, QStringList*, QString*>;

// One registered setting.
class TOptionsItem
{
public:
    // The data type follows from the pointer; a null pointer raises "Reference is not
    // assigned".
    TOptionsItem(TOptionsRef Ref, const QString& Section, const QString& Ident);

    TOptionsDataType DataType() const { return FDataType; }
    const QString& Ident() const { return FIdent; }
    const QString& Section() const { return FSection; }
    const TOptionsRef& Ref() const { return FRef; }

    // Missing keys and values that are not numbers leave the variable as it is. The date,
    // point and string-list types raise "Unknown option type".
    void ReadFromIni(const TIniFile& Ini) const;
    void WriteToIni(TIniFile& Ini) const;
    // The registry store: ASection names the key. Reading a key that does not exist does
    // nothing, and every error while reading leaves the variable as it is; writing creates
    // the key and raises "Cannot open registry key %s" when it cannot.
    void ReadFromReg(const TIniFile& Reg, const QString& ASection) const;
    void WriteToReg(TIniFile& Reg, const QString& ASection) const;

private:
    TOptionsDataType FDataType;
    QString FIdent;
    QString FSection;
    TOptionsRef FRef;
};

class TOptionsManager : public QObject
{
public:
    explicit TOptionsManager(QObject* AOwner = nullptr);
    // Saves first when SaveOnExit is set (errors are not raised from here).
    ~TOptionsManager() override;

    // Registration: an empty section becomes "Options", an empty key "Option%.4d" of the
    // present item count. Answers the new item's index.
    int32_t Add(bool* Variable, const QString& ASection, const QString& AIdent);
    int32_t Add(uint8_t* Variable, const QString& ASection, const QString& AIdent);
    int32_t Add(uint16_t* Variable, const QString& ASection, const QString& AIdent);
    // Integer, and colours (a Windows colour value is an Integer).
    int32_t Add(int32_t* Variable, const QString& ASection, const QString& AIdent);
    int32_t Add(std::string* Utf8Variable, const QString& ASection, const QString& AIdent);
    int32_t Add(QString* Variable, const QString& ASection, const QString& AIdent);
    int32_t Add(double* Variable, const QString& ASection, const QString& AIdent);
    int32_t Add(TRect* Variable, const QString& ASection, const QString& AIdent);
    int32_t Add(float* Variable, const QString& ASection, const QString& AIdent);
    // An object: only a font (of exactly the class TFont) can be stored; any other object
    // raises "Unknown option type".
    int32_t Add(QObject* AObject, const QString& ASection, const QString& AIdent);

    // Removes an item; an index outside the list is ignored.
    void Delete(int32_t Index);
    int32_t Count() const { return int32_t(FItems.size()); }
    // Null outside the list.
    TOptionsItem* Items(int32_t Index) const;

    void LoadFromIni(const QString& AIniFile);
    // Writes every item into the file, keeping all else that is in it.
    void SaveToIni(const QString& AIniFile);
    // Saves to the file of the last load by the method of the last load; nothing before a
    // load.
    void Save();
    // XML settings are not written by this program.
    void SaveToXml(const QString& AXmlFile);
    // Deletes every font item (before the fonts they point at go away).
    void RemoveObjectRefs();

    bool SaveOnExit() const { return FSaveOnExit; }
    void SetSaveOnExit(bool Value) { FSaveOnExit = Value; }
    TOptionsLoadMethod Method() const { return FMethod; }
    const QString& FileName() const { return FFileName; }

private:
    int32_t AddItem(TOptionsRef Ref, const QString& ASection, const QString& AIdent);

    std::vector<std::unique_ptr<TOptionsItem>> FItems;
    bool FSaveOnExit = false;
    TOptionsLoadMethod FMethod = lmIniFile;
    QString FFileName;
};

} // namespace plakora

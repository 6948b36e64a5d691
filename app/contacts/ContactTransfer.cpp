// Column mapping, import, export and contact files.
#include "ContactTransfer.h"

#include "app/ContactFields.h"
#include "platform/contacts/ContactRows.h"
#include "platform/contacts/CsvFile.h"
#include "platform/contacts/OdsFile.h"
#include "platform/contacts/VCardFile.h"
#include "platform/contacts/XlsxFile.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/NamedText.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbError.h"
#include "platform/db/DbStatement.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

#include <array>
#include <memory>

namespace plakora {

namespace {

// Common column names of address-book and spreadsheet exports, by contact field.
struct TAlias
{
    const char* Field;
    std::initializer_list<const char*> Names;
};

// A contact file describes people: a number or an address of theirs goes to the person's
// fields (phone1, phone2, email), whatever the file calls it ("Business Phone", "Work Email" are
// the person's at work); only what names the company itself (its phone or fax, its email) goes
// to the company's fields. The vCard reader names its columns by the same rule.
const TAlias kAliases[] = {
    {"COMPANY", {"organization", "organisation", "company name", "org", "firma", "business"}},
    {"CITY", {"business city", "work city", "home city", "locality", "town", "miasto"}},
    {"STREET",
     {"address", "business street", "work street", "home street", "street address", "adres",
      "ulica"}},
    {"TELEC",
     {"company phone", "company main phone", "main phone", "business fax", "work fax", "fax",
      "telefon/fax", "telefon firmy", "faks"}},
    {"WWW",
     {"web page", "webpage", "website", "web site", "url", "homepage", "home page", "strona www"}},
    {"EMAILC",
     {"company email", "company e-mail", "office email", "office e-mail", "e-mail firmy",
      "email firmy"}},
    {"INFO", {"notes", "note", "comments", "comment", "uwagi"}},
    {"NAME", {"full name", "display name", "contact name", "imię i nazwisko"}},
    {"POSI", {"title", "job title", "position", "stanowisko"}},
    {"TELEO",
     {"phone", "telephone", "business phone", "work phone", "home phone", "primary phone",
      "phone 1", "phone1", "telefon", "telefon 1"}},
    {"TELEM",
     {"mobile", "mobile phone", "cell", "cell phone", "cellular", "phone 2", "phone2", "komórka",
      "telefon komórkowy", "telefon 2"}},
    {"EMAILO",
     {"e-mail", "email", "e-mail address", "email address", "e-mail 1", "primary email", "mail",
      "business e-mail", "business email", "work e-mail", "work email"}},
    {"INFO1", {"info1", "info 1"}},
    {"INFO2", {"info2", "info 2"}},
    {"INFO3", {"logo", "logo file", "picture"}},
};

QString Key(const QString& Name)
{
    return Name.simplified().toCaseFolded();
}

// The label of field F: the one in use, else the built-in caption.
QString LabelOf(const QStringList& Labels, size_t F)
{
    const QString label = F < size_t(Labels.size()) ? Labels[qsizetype(F)].trimmed() : QString();
    return label.isEmpty() ? ContactFields()[F].Caption : label;
}

// The database's refusal of the contacts, with its reason.
EContactFile CannotWrite(const EDbError& E)
{
    return EContactFile(NamedText(QStringLiteral("strContactsCannotWrite"),
                                  QStringLiteral("The contacts cannot be written: %s"),
                                  {QString::fromStdString(E.what())}));
}

QString NameLabel(const QStringList& Labels)
{
    const std::vector<TContactField>& fields = ContactFields();
    for (size_t f = 0; f < fields.size(); ++f)
        if (fields[f].Field == QLatin1String("NAME")) return LabelOf(Labels, f);
    return QStringLiteral("Name");
}

} // namespace

QList<int32_t> MapContactColumns(const QStringList& Header, const QStringList& Labels)
{
    const std::vector<TContactField>& fields = ContactFields();
    QList<int32_t> map(Header.size(), -1);
    std::vector<bool> taken(fields.size(), false);
    // Four passes, each over the columns in order: the labels in use, the built-in labels,
    // the field names, the common names.
    auto pass = [&](const std::function<bool(size_t Field, const QString& Column)>& Matches) {
        for (qsizetype c = 0; c < Header.size(); ++c) {
            if (map[c] >= 0) continue;
            const QString k = Key(Header[c]);
            if (k.isEmpty()) continue;
            for (size_t f = 0; f < fields.size(); ++f)
                if (!taken[f] && Matches(f, k)) {
                    map[c] = int32_t(f);
                    taken[f] = true;
                    break;
                }
        }
    };
    pass([&](size_t f, const QString& k) { return Key(LabelOf(Labels, f)) == k; });
    pass([&](size_t f, const QString& k) { return Key(fields[f].Caption) == k; });
    pass([&](size_t f, const QString& k) { return Key(fields[f].Field) == k; });
    pass([&](size_t f, const QString& k) {
        for (const TAlias& a : kAliases)
            if (fields[f].Field == QLatin1String(a.Field))
                for (const char* n : a.Names)
                    if (Key(QString::fromUtf8(n)) == k) return true;
        return false;
    });
    return map;
}

QList<qsizetype> ContactNameParts(const QStringList& Header, const QList<int32_t>& Map)
{
    const std::vector<TContactField>& fields = ContactFields();
    for (int32_t f : Map)
        if (f >= 0 && fields[size_t(f)].Field == QLatin1String("NAME")) return {};
    // The parts in the order of a written name; each takes its first unmapped column.
    const std::initializer_list<const char*> parts[] = {
        {"first name", "given name", "forename", "imię"},
        {"middle name", "additional name", "second name", "drugie imię"},
        {"last name", "family name", "surname", "nazwisko"},
    };
    QList<qsizetype> out;
    for (const auto& names : parts)
        for (qsizetype c = 0; c < Header.size(); ++c) {
            if (c < Map.size() && Map[c] >= 0) continue;
            const QString k = Key(Header[c]);
            bool found = false;
            for (const char* n : names)
                found = found || Key(QString::fromUtf8(n)) == k;
            if (found) {
                out << c;
                break;
            }
        }
    return out;
}

namespace {

// The pages of the database a large import keeps in memory, in KiB: SQLite's own default, which
// is what its shell imports with.
constexpr int64_t BulkImportCacheKiB = 2048;

// A large import keeps a bounded number of pages in memory (SQLite writes the others out as the
// cache fills, and sorts the rebuilt indexes in pieces of the same size), then the connection's
// own cache size comes back.
class TBulkCache
{
public:
    explicit TBulkCache(TDbConnection& Db) : FDb(Db) {}
    ~TBulkCache()
    {
        if (FOld.isValid()) try {
                FDb.Exec(QStringLiteral("PRAGMA cache_size = %1").arg(FOld.toLongLong()));
            } catch (const EDbError&) {
            }
    }
    void Start()
    {
        FOld = FDb.Scalar(QStringLiteral("PRAGMA cache_size"));
        FDb.Exec(QStringLiteral("PRAGMA cache_size = -%1").arg(BulkImportCacheKiB));
    }
    TBulkCache(const TBulkCache&) = delete;
    TBulkCache& operator=(const TBulkCache&) = delete;

private:
    TDbConnection& FDb;
    QVariant FOld;
};

// The table's indexes dropped for a large import: they are built again from the sorted rows
// before the commit, far less work than growing them one row at a time. An index that cannot
// go now (a reader holds the table) simply stays. Answers their definitions.
QStringList DropContactIndexes(TDbConnection& Db)
{
    QSqlQuery q = Db.Exec(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE "
                                         "type = 'index' AND tbl_name = 'data.' AND "
                                         "sql IS NOT NULL"));
    std::vector<std::pair<QString, QString>> found;
    while (q.next())
        found.emplace_back(q.value(0).toString(), q.value(1).toString());
    q.finish();
    QStringList indexes;
    for (const auto& [name, sql] : found) {
        try {
            Db.Exec(QStringLiteral("DROP INDEX %1").arg(TDbConnection::Quote(name)));
            indexes << sql;
        } catch (const EDbError&) {
        }
    }
    return indexes;
}

} // namespace

int64_t ImportContactRows(TDbConnection& Db, TContactRows& Rows, const TContactProgress& Progress,
                          const QStringList& Labels)
{
    const std::vector<TContactField>& fields = ContactFields();
    const QStringList& header = Rows.Header();
    const QList<int32_t> map = MapContactColumns(header, Labels);
    const QList<qsizetype> nameParts = ContactNameParts(header, map);
    QStringList names, marks;
    // The file's column of each inserted field; -1 for the name joined from its parts.
    QList<qsizetype> columns;
    for (qsizetype c = 0; c < map.size(); ++c)
        if (map[c] >= 0) {
            names << fields[size_t(map[c])].Field;
            marks << QStringLiteral("?");
            columns << c;
        }
    if (!nameParts.isEmpty()) {
        names << QStringLiteral("NAME");
        marks << QStringLiteral("?");
        columns << -1;
    }
    if (names.isEmpty())
        throw EContactFile(NamedText(QStringLiteral("strContactNoColumn"),
                                     QStringLiteral("No column of the file matches a contact "
                                                    "field."),
                                     {}));

    TBulkCache cache(Db);
    TDbTransaction tx(Db);
    QStringList indexes;
    std::unique_ptr<TDbStatement> insert;
    const auto prepare = [&] {
        try {
            insert = std::make_unique<TDbStatement>(
                Db, QStringLiteral("INSERT INTO \"data.\" (%1) VALUES (%2)")
                        .arg(names.join(u','), marks.join(u',')));
        } catch (const EDbError& e) {
            throw CannotWrite(e);
        }
    };
    prepare();
    int64_t added = 0;
    // The values of a row as views into its cells, trimmed where they lie; only the name joined
    // from its parts is a string of its own.
    std::vector<QStringView> values(size_t(columns.size()));
    QString joined;
    // One row ahead is read, so that the last row is known as the last.
    QStringList row, ahead;
    bool have = Rows.Next(row);
    for (int64_t r = 0; have; ++r) {
        const int64_t fileRow = r + 2;
        int64_t done = Rows.Done();
        bool any = false;
        for (qsizetype i = 0; i < columns.size(); ++i) {
            const qsizetype c = columns[i];
            QStringView v;
            if (c >= 0) {
                if (c < row.size()) v = QStringView(row[c]).trimmed();
            } else {
                QStringList given;
                for (qsizetype p : nameParts)
                    if (p < row.size() && !row[p].trimmed().isEmpty()) given << row[p].trimmed();
                joined = given.join(u' ');
                v = joined;
            }
            if (v.size() > ContactFieldWidth)
                throw EContactFile(NamedText(
                    QStringLiteral("strContactFieldTooLong"),
                    QStringLiteral("Row %s: the value of \"%s\" is longer than %s characters."),
                    {QString::number(fileRow), c >= 0 ? header[c].trimmed() : NameLabel(Labels),
                     QString::number(ContactFieldWidth)}));
            any = any || !v.isEmpty();
            values[size_t(i)] = v;
        }
        if (any) {
            try {
                for (qsizetype i = 0; i < columns.size(); ++i) {
                    const QStringView v = values[size_t(i)];
                    if (v.isEmpty())
                        insert->BindNull(int32_t(i + 1));
                    else
                        insert->BindText(int32_t(i + 1), v);
                }
                insert->Run();
            } catch (const EDbError& e) {
                throw EContactFile(
                    NamedText(QStringLiteral("strContactRecordCannotWrite"),
                              QStringLiteral("Row %s: the record cannot be written: %s"),
                              {QString::number(fileRow), QString::fromStdString(e.what())}));
            }
            ++added;
            // From this many rows on the import goes on without the indexes and with its own
            // cache, whatever the length of the file.
            if (added == BulkImportRows) {
                insert.reset();
                cache.Start();
                indexes = DropContactIndexes(Db);
                prepare();
            }
        }
        have = Rows.Next(ahead);
        row.swap(ahead);
        if (!any) continue;
        if (!have) done = Rows.Total();
        if (Progress && (r % 256 == 0 || !have) && !Progress(done, Rows.Total()))
            throw EContactFile(NamedText(QStringLiteral("strContactImportCancelled"),
                                         QStringLiteral("The import was cancelled at row %s; "
                                                        "nothing was imported."),
                                         {QString::number(fileRow)}));
    }
    insert.reset();
    try {
        for (const QString& sql : indexes)
            Db.Exec(sql);
    } catch (const EDbError& e) {
        throw CannotWrite(e);
    }
    tx.Commit();
    return added;
}

int64_t ImportContactSheet(TDbConnection& Db, const TContactSheet& Sheet,
                           const TContactProgress& Progress, const QStringList& Labels)
{
    TContactSheetRows rows(Sheet);
    return ImportContactRows(Db, rows, Progress, Labels);
}

TContactSheet ContactExportSheet(TDbConnection& Db, const TContactProgress& Progress,
                                 const QStringList& Labels)
{
    TContactSheet sheet;
    QStringList names;
    const std::vector<TContactField>& fields = ContactFields();
    for (size_t f = 0; f < fields.size(); ++f) {
        sheet.Header << LabelOf(Labels, f);
        names << fields[f].Field;
    }
    const int64_t total = Db.Scalar(QStringLiteral("SELECT count(*) FROM \"data.\"")).toLongLong();
    QSqlQuery q =
        Db.Exec(QStringLiteral("SELECT %1 FROM \"data.\" ORDER BY rowid").arg(names.join(u',')));
    int64_t done = 0;
    while (q.next()) {
        QStringList row;
        for (int i = 0; i < names.size(); ++i)
            row << q.value(i).toString();
        sheet.Rows.push_back(row);
        ++done;
        if (Progress && done % 256 == 0 && !Progress(done, total))
            throw EContactFile(NamedText(QStringLiteral("strContactExportCancelled"),
                                         QStringLiteral("The export was cancelled."), {}));
    }
    return sheet;
}

TContactFileKind ContactFileKind(const QString& FileName, const QByteArray& Head)
{
    if (Head.startsWith("PK\x03\x04")) {
        if (Head.contains("mimetypeapplication/vnd.oasis.opendocument") ||
            FileName.endsWith(QLatin1String(".ods"), Qt::CaseInsensitive))
            return cfOds;
        return cfXlsx;
    }
    const QString suffix = QFileInfo(FileName).suffix().toLower();
    // The compound file that old Office programs write; or a binary file named as a workbook
    // of theirs (a text one is read as text: some programs save tab-separated text so).
    if (Head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") ||
        (suffix == QLatin1String("xls") && Head.contains('\0')))
        return cfXls;
    const QString text = DecodeContactText(Head.left(4096)).trimmed();
    if (text.startsWith(QLatin1String("BEGIN:VCARD"), Qt::CaseInsensitive)) return cfVCard;
    if (suffix == QLatin1String("xlsx")) return cfXlsx;
    if (suffix == QLatin1String("ods")) return cfOds;
    if (suffix == QLatin1String("vcf") || suffix == QLatin1String("vcard")) return cfVCard;
    return cfCsv;
}

namespace {

// A contact file opened for reading: the file stays open while its rows are read.
class TContactFileRows : public TContactRows
{
public:
    explicit TContactFileRows(const QString& FileName) : FFile(FileName)
    {
        const QFileInfo info(FileName);
        if (!info.exists() || !info.isFile())
            throw EContactFile(NamedText(QStringLiteral("strContactFileMissing"),
                                         QStringLiteral("The file \"%s\" does not exist."),
                                         {FileName}));
        CheckContactInputSize(info.size());
        if (!FFile.open(QIODevice::ReadOnly))
            throw EContactFile(NamedText(QStringLiteral("strContactFileUnreadable"),
                                         QStringLiteral("The file \"%s\" cannot be read: %s"),
                                         {FileName, FFile.errorString()}));
        switch (ContactFileKind(FileName, FFile.peek(256))) {
        case cfXls:
            throw EContactFile(NamedText(
                QStringLiteral("strContactXlsNotRead"),
                QStringLiteral("\"%s\" is an old Excel workbook (.xls), which the program does not "
                               "read. Open it in a spreadsheet program, save it as an Excel "
                               "workbook (.xlsx) or as CSV, and import that file."),
                {info.fileName()}));
        case cfXlsx:
            // A workbook's rows are read from its parsed sheet.
            FRows = std::make_unique<TContactSheetRows>(ReadXlsx(WholeFile()));
            break;
        case cfOds:
            FRows = std::make_unique<TContactSheetRows>(ReadOds(WholeFile()));
            break;
        case cfVCard:
            FRows = std::make_unique<TVCardRows>(FFile);
            break;
        case cfCsv:
            FRows = std::make_unique<TCsvRows>(FFile);
            break;
        }
        FHeader = FRows->Header();
    }
    bool Next(QStringList& Row) override { return FRows->Next(Row); }
    int64_t Done() const override { return FRows->Done(); }
    int64_t Total() const override { return FRows->Total(); }
    TContactLeftOut LeftOut() const override { return FRows->LeftOut(); }

private:
    // The bytes of the file as far as its size (and one more, which tells that it grew beyond
    // the limit since), not a buffer of the limit's size.
    QByteArray WholeFile()
    {
        return FFile.read(std::min<qint64>(FFile.size(), ContactLimits().MaxInputBytes) + 1);
    }

    QFile FFile;
    std::unique_ptr<TContactRows> FRows;
};

} // namespace

std::unique_ptr<TContactRows> OpenContactFile(const QString& FileName)
{
    return std::make_unique<TContactFileRows>(FileName);
}

TContactSheet ReadContactFile(const QString& FileName)
{
    TContactFileRows rows(FileName);
    return ReadAllContactRows(rows);
}

TContactImport ImportContactFile(TDbConnection& Db, const QString& FileName,
                                 const TContactProgress& Progress, const QStringList& Labels)
{
    TContactFileRows rows(FileName);
    TContactImport result;
    result.Added = ImportContactRows(Db, rows, Progress, Labels);
    result.LeftOut = rows.LeftOut();
    return result;
}

void WriteContactFile(const QString& FileName, const TContactSheet& Sheet,
                      const QStringList& Labels)
{
    const QString suffix = QFileInfo(FileName).suffix().toLower();
    QByteArray bytes;
    if (suffix == QLatin1String("xlsx")) {
        bytes = WriteXlsx(Sheet);
    } else if (suffix == QLatin1String("vcf") || suffix == QLatin1String("vcard")) {
        // The vCard columns from the panel's fields, as the import maps them back.
        const QList<int32_t> map = MapContactColumns(VCardColumns());
        const QList<int32_t> mine = MapContactColumns(Sheet.Header, Labels);
        TContactSheet cards;
        cards.Header = VCardColumns();
        for (const QStringList& r : Sheet.Rows) {
            QStringList row;
            for (qsizetype v = 0; v < map.size(); ++v) {
                const qsizetype c = map[v] < 0 ? -1 : mine.indexOf(map[v]);
                row << (c >= 0 && c < r.size() ? r[c] : QString());
            }
            cards.Rows.push_back(row);
        }
        bytes = WriteVCards(cards);
    } else {
        bytes = WriteCsv(Sheet);
    }
    TAtomicFile f(FileName);
    // The file's text says why: the system's reason, a folder, a link that is not followed.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.Commit())
        throw EContactFile(f.errorString());
}

} // namespace plakora

// The vCard reader and writer.
#include "VCardFile.h"

#include "platform/core/NamedText.h"

#include <QBuffer>
#include <QStringDecoder>

#include <deque>
#include <map>

namespace plakora {

namespace {

enum TVCardColumn : int
{
    vcCompany,
    vcName,
    vcTitle,
    vcCompanyPhone,
    vcPhone,
    vcMobile,
    vcCompanyEmail,
    vcEmail,
    vcUrl,
    vcStreet,
    vcCity,
    vcNotes,
    vcCount
};

struct TProperty
{
    QString Name;      // upper case, without group
    QStringList Types; // lower case: "work", "cell", ...
    bool QuotedPrintable = false;
    bool Binary = false;
    QString Charset;
    QString Value; // raw value text
};

QString Unescape(const QString& V)
{
    QString out;
    out.reserve(V.size());
    for (qsizetype i = 0; i < V.size(); ++i) {
        const QChar c = V[i];
        if (c == QLatin1Char('\\') && i + 1 < V.size()) {
            const QChar n = V[++i];
            if (n == QLatin1Char('n') || n == QLatin1Char('N'))
                out += QLatin1Char('\n');
            else
                out += n;
        } else {
            out += c;
        }
    }
    return out;
}

// Splits a structured value on its unescaped semicolons, each part unescaped.
QStringList SplitStructured(const QString& V)
{
    QStringList parts;
    QString cur;
    for (qsizetype i = 0; i < V.size(); ++i) {
        const QChar c = V[i];
        if (c == QLatin1Char('\\') && i + 1 < V.size()) {
            cur += c;
            cur += V[++i];
        } else if (c == QLatin1Char(';')) {
            parts << Unescape(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    parts << Unescape(cur);
    return parts;
}

QByteArray DecodeQuotedPrintable(const QString& V)
{
    QByteArray out;
    out.reserve(V.size());
    auto hex = [](QChar c) -> int {
        const char16_t u = c.unicode();
        if (u >= '0' && u <= '9') return u - '0';
        if (u >= 'A' && u <= 'F') return u - 'A' + 10;
        if (u >= 'a' && u <= 'f') return u - 'a' + 10;
        return -1;
    };
    for (qsizetype i = 0; i < V.size(); ++i) {
        const QChar c = V[i];
        if (c == QLatin1Char('=') && i + 2 < V.size() + 0 && hex(V[i + 1]) >= 0 &&
            hex(V[i + 2]) >= 0) {
            out += char(hex(V[i + 1]) * 16 + hex(V[i + 2]));
            i += 2;
        } else if (c.unicode() < 0x80) {
            out += char(c.unicode());
        } else {
            out += QString(c).toUtf8();
        }
    }
    return out;
}

QString DecodeCharset(const QByteArray& Bytes, const QString& Charset)
{
    const QString cs = Charset.toLower();
    if (cs == QLatin1String("iso-8859-1") || cs == QLatin1String("latin1"))
        return QString::fromLatin1(Bytes);
    if (cs.isEmpty() || cs == QLatin1String("utf-8")) {
        QStringDecoder d(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        QString s = d(Bytes);
        if (!d.hasError()) return s;
    }
    return DecodeContactText(Bytes);
}

TProperty ParseLine(const QString& Line, bool& Ok)
{
    TProperty p;
    // The name and parameters end at the first colon outside a quoted parameter value.
    qsizetype colon = -1;
    bool quoted = false;
    for (qsizetype i = 0; i < Line.size(); ++i) {
        if (Line[i] == QLatin1Char('"'))
            quoted = !quoted;
        else if (!quoted && Line[i] == QLatin1Char(':')) {
            colon = i;
            break;
        }
    }
    Ok = colon > 0;
    if (!Ok) return p;
    p.Value = Line.mid(colon + 1);
    const QStringList head = Line.left(colon).split(QLatin1Char(';'));
    QString name = head.front().trimmed().toUpper();
    if (const qsizetype dot = name.lastIndexOf(QLatin1Char('.')); dot >= 0)
        name = name.mid(dot + 1);
    p.Name = name;
    for (qsizetype i = 1; i < head.size(); ++i) {
        const QString param = head[i].trimmed();
        const qsizetype eq = param.indexOf(QLatin1Char('='));
        const QString key = (eq < 0 ? QString() : param.left(eq)).trimmed().toUpper();
        QString value = eq < 0 ? param : param.mid(eq + 1);
        value.remove(QLatin1Char('"'));
        const QString lower = value.trimmed().toLower();
        if (key == QLatin1String("ENCODING") ||
            (key.isEmpty() &&
             (lower == QLatin1String("quoted-printable") || lower == QLatin1String("base64")))) {
            if (lower == QLatin1String("quoted-printable"))
                p.QuotedPrintable = true;
            else if (lower == QLatin1String("b") || lower == QLatin1String("base64"))
                p.Binary = true;
        } else if (key == QLatin1String("CHARSET")) {
            p.Charset = value.trimmed();
        } else if (key == QLatin1String("TYPE") || key.isEmpty()) {
            for (const QString& t : lower.split(QLatin1Char(','), Qt::SkipEmptyParts))
                p.Types << t.trimmed();
        }
    }
    return p;
}

QString TextValue(const TProperty& P)
{
    if (P.QuotedPrintable) return DecodeCharset(DecodeQuotedPrintable(P.Value), P.Charset);
    return P.Value;
}

// Puts a value into an empty column; false when the column holds one already (the value is
// then left out).
bool Put(QStringList& Row, int Column, const QString& Value)
{
    if (Value.isEmpty()) return true;
    if (!Row[Column].isEmpty()) return false;
    Row[Column] = Value;
    return true;
}

// Properties that describe the card itself (its version, maker, identity, sort key) rather
// than the person: leaving them out loses nothing of the contact.
bool CardMetadata(const QString& Name)
{
    static const char* const names[] = {"VERSION", "PRODID",    "REV",          "UID",
                                        "KIND",    "SOURCE",    "CLIENTPIDMAP", "NAME",
                                        "PROFILE", "MAILER",    "CLASS",        "SORT-STRING",
                                        "X-ABUID", "X-ABLABEL", "X-ABSHOWAS",   "X-ABADR"};
    for (const char* n : names)
        if (Name == QLatin1String(n)) return true;
    return false;
}

// What the cards left out: each property name with its count, in the order first met.
class TLeftOut
{
public:
    void Add(const QString& Name)
    {
        const auto [it, added] = FIndex.try_emplace(Name, FList.size());
        if (added)
            FList.emplace_back(Name, 1);
        else
            ++FList[it->second].second;
    }
    const TContactLeftOut& List() const { return FList; }

private:
    TContactLeftOut FList;
    std::map<QString, size_t> FIndex;
};

// One card's properties into a row; what has no column is counted in LeftOut.
QStringList CardRow(const std::vector<TProperty>& Props, int64_t Card, TLeftOut& LeftOut)
{
    QStringList row;
    for (int i = 0; i < vcCount; ++i)
        row << QString();
    QString structuredName;
    QString secondPhone;
    const TProperty* address = nullptr;
    int addresses = 0;
    bool label = false;
    const auto put = [&](const TProperty& p, int Column, const QString& Value) {
        if (!Put(row, Column, Value)) LeftOut.Add(p.Name);
    };
    for (const TProperty& p : Props) {
        if (p.Name.isEmpty() || CardMetadata(p.Name)) continue;
        if (p.Binary) {
            // Pictures, sounds and keys: nothing of the contact table holds them.
            if (!p.Value.trimmed().isEmpty()) LeftOut.Add(p.Name);
            continue;
        }
        const QString v = TextValue(p);
        const auto has = [&](const char* t) { return p.Types.contains(QLatin1String(t)); };
        if (p.Name == QLatin1String("FN")) {
            put(p, vcName, Unescape(v).trimmed());
        } else if (p.Name == QLatin1String("N")) {
            const QStringList n = SplitStructured(v);
            QStringList parts;
            for (int i : {3, 1, 2, 0, 4})
                if (i < n.size() && !n[i].trimmed().isEmpty()) parts << n[i].trimmed();
            if (structuredName.isEmpty()) structuredName = parts.join(QLatin1Char(' '));
        } else if (p.Name == QLatin1String("ORG")) {
            QStringList parts = SplitStructured(v);
            parts.removeAll(QString());
            put(p, vcCompany, parts.join(QStringLiteral(", ")));
        } else if (p.Name == QLatin1String("TITLE")) {
            put(p, vcTitle, Unescape(v));
        } else if (p.Name == QLatin1String("TEL")) {
            QString number = Unescape(v).trimmed();
            if (number.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive))
                number = number.mid(4);
            // A card is a person's: work, home and untyped numbers are theirs; a fax or a
            // number marked as the company's is the company's; a second number of theirs is
            // their second one.
            if (has("fax") || has("x-company"))
                put(p, vcCompanyPhone, number);
            else if (has("cell"))
                put(p, vcMobile, number);
            else if (row[vcPhone].isEmpty())
                put(p, vcPhone, number);
            else if (secondPhone.isEmpty())
                secondPhone = number;
            else if (!number.isEmpty())
                LeftOut.Add(p.Name);
        } else if (p.Name == QLatin1String("EMAIL")) {
            put(p, has("x-company") ? vcCompanyEmail : vcEmail, Unescape(v).trimmed());
        } else if (p.Name == QLatin1String("URL")) {
            put(p, vcUrl, Unescape(v).trimmed());
        } else if (p.Name == QLatin1String("ADR")) {
            if (SplitStructured(v).join(QString()).trimmed().isEmpty()) continue;
            ++addresses;
            if (!address || (has("work") && !address->Types.contains(QLatin1String("work"))))
                address = &p;
        } else if (p.Name == QLatin1String("NOTE")) {
            put(p, vcNotes, Unescape(v));
        } else if (p.Name == QLatin1String("AGENT")) {
            // An agent given as a card of its own is counted with that card (TCardReader).
            const QString a = Unescape(v).trimmed();
            if (!a.isEmpty() && !a.startsWith(QLatin1String("BEGIN:VCARD"), Qt::CaseInsensitive))
                LeftOut.Add(p.Name);
        } else if (p.Name == QLatin1String("LABEL")) {
            // The printed form of an address: lost only when the card has no address itself.
            label = label || !Unescape(v).trimmed().isEmpty();
        } else if (!Unescape(v).trimmed().isEmpty()) {
            // Birthdays, nicknames, roles, categories, messenger names, the vendors' own
            // properties: the contact table has no field for them.
            LeftOut.Add(p.Name);
        }
    }
    Put(row, vcName, structuredName);
    if (!Put(row, vcMobile, secondPhone)) LeftOut.Add(QStringLiteral("TEL"));
    for (int i = 1; i < addresses; ++i)
        LeftOut.Add(QStringLiteral("ADR"));
    if (label && addresses == 0) LeftOut.Add(QStringLiteral("LABEL"));
    if (address) {
        // Post office box, extended address (suite, floor), street; postal code, locality,
        // region, country: the street and city fields hold them all, the postal code before
        // the locality as the addresses of Poland and Germany write it.
        const QStringList a = SplitStructured(TextValue(*address));
        const auto part = [&](int i) { return i < a.size() ? a[i].trimmed() : QString(); };
        QStringList street;
        for (int i : {1, 2, 0})
            if (!part(i).isEmpty()) street << part(i);
        Put(row, vcStreet, street.join(QStringLiteral(", ")));
        QStringList city;
        const QString place = QStringList{part(5), part(3)}.join(QLatin1Char(' ')).trimmed();
        for (const QString& s : {place, part(4), part(6)})
            if (!s.isEmpty()) city << s;
        Put(row, vcCity, city.join(QStringLiteral(", ")));
    }
    for (const QString& c : row)
        CheckContactCell(c, Card);
    return row;
}

} // namespace

const QStringList& VCardColumns()
{
    static const QStringList c{
        QStringLiteral("Company"),        QStringLiteral("Name"),   QStringLiteral("Title"),
        QStringLiteral("Company Phone"),  QStringLiteral("Phone"),  QStringLiteral("Mobile"),
        QStringLiteral("Company E-mail"), QStringLiteral("E-mail"), QStringLiteral("Web Page"),
        QStringLiteral("Street"),         QStringLiteral("City"),   QStringLiteral("Notes")};
    return c;
}

namespace {

const QLatin1StringView kBeginCard("BEGIN:VCARD");

// The cards of a text, counted by their "BEGIN:VCARD" at the start of a line before any card
// is read; the text is read from its start again afterwards.
int64_t CountCards(TContactTextReader& Text)
{
    int64_t cards = 0;
    QString head; // the start of the line, up to the length of the words
    bool collecting = true;
    for (QStringView piece = Text.Next(); !piece.isEmpty(); piece = Text.Next()) {
        for (QChar c : piece) {
            if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
                head.clear();
                collecting = true;
            } else if (collecting) {
                head += c;
                if (head.size() < kBeginCard.size()) continue;
                if (QStringView(head).compare(kBeginCard, Qt::CaseInsensitive) == 0) ++cards;
                collecting = false;
            }
        }
    }
    Text.Rewind();
    return cards;
}

// The cards of the logical lines given one at a time; each closed card becomes a row.
class TCardReader
{
public:
    explicit TCardReader(std::deque<QStringList>& Rows) : FRows(Rows) {}

    void Line(const QString& Text)
    {
        bool ok = false;
        TProperty p = ParseLine(Text, ok);
        if (!ok) return; // a line without a colon is no property; tolerated
        const QString value = p.Value.trimmed().toUpper();
        if (p.Name == QLatin1String("BEGIN") && value == QLatin1String("VCARD")) {
            if (++FDepth > 1 && FDepth > 8)
                throw EContactFile(NamedText(QStringLiteral("strVCardNested"),
                                             QStringLiteral("vCard %s nests too deeply."),
                                             {QString::number(FCards + 1)}));
            if (FDepth == 1) FProps.clear();
            // A card inside the card (an agent's) is not read.
            if (FDepth == 2) FLeftOut.Add(QStringLiteral("AGENT"));
            return;
        }
        if (p.Name == QLatin1String("END") && value == QLatin1String("VCARD")) {
            if (FDepth == 0) return;
            if (--FDepth == 0) {
                ++FCards;
                CheckContactRows(FCards);
                FRows.push_back(CardRow(FProps, FCards, FLeftOut));
                FProps.clear();
            }
            return;
        }
        if (FDepth == 1) FProps.push_back(std::move(p)); // a nested card (AGENT) is skipped
    }

    void Finish() const
    {
        if (FDepth > 0)
            throw EContactFile(NamedText(QStringLiteral("strVCardNotClosed"),
                                         QStringLiteral("vCard %s is not closed."),
                                         {QString::number(FCards + 1)}));
        if (FCards == 0)
            throw EContactFile(NamedText(QStringLiteral("strVCardNone"),
                                         QStringLiteral("The file holds no vCard."), {}));
    }

    const TContactLeftOut& LeftOut() const { return FLeftOut.List(); }

private:
    std::deque<QStringList>& FRows;
    std::vector<TProperty> FProps;
    TLeftOut FLeftOut;
    int FDepth = 0;
    int64_t FCards = 0;
};

} // namespace

// Physical lines, then logical ones, each read as soon as it is whole: a line starting with a
// blank or tab continues the one before; a quoted-printable value ending in "=" continues on
// the next line. A logical line longer than the limit is refused while it is gathered.
struct TVCardRows::TImpl
{
    TContactTextReader Text;
    std::deque<QStringList> Ready;
    TCardReader Reader{Ready};
    // The physical line being cut from the pieces of text.
    QStringView Piece;
    qsizetype At = 0;
    bool TextEnd = false;
    bool SkipLineFeed = false;
    QString Partial;
    bool PartialUsed = false;
    int64_t LineNumber = 0;
    // The logical line being gathered.
    QString Logical;
    bool Open = false;
    bool QuotedPrintable = false; // the logical line's parameters say so
    int64_t LogicalStart = 0;
    bool Finished = false;

    TImpl(QIODevice& Device, qsizetype PieceBytes) : Text(Device, PieceBytes) {}

    // The next physical line; after the last line break the rest of the text (perhaps empty)
    // is a line too. False after that.
    bool PhysicalLine(QStringView& Line)
    {
        if (PartialUsed) {
            Partial.clear();
            PartialUsed = false;
        }
        for (;;) {
            if (At >= Piece.size()) {
                if (TextEnd) return false;
                Piece = Text.Next();
                At = 0;
                if (Piece.isEmpty()) {
                    TextEnd = true;
                    Line = Partial;
                    PartialUsed = true;
                    return true;
                }
            }
            if (SkipLineFeed) {
                SkipLineFeed = false;
                if (Piece[At] == QLatin1Char('\n')) {
                    ++At;
                    continue;
                }
            }
            qsizetype e = At;
            while (e < Piece.size() && Piece[e] != QLatin1Char('\n') &&
                   Piece[e] != QLatin1Char('\r'))
                ++e;
            if (e == Piece.size()) {
                Partial += Piece.mid(At);
                At = e;
                // A line already longer than a logical line may be is refused as it stands.
                if (Partial.size() > qsizetype(ContactLimits().MaxLineChars) + 1) {
                    Line = Partial;
                    PartialUsed = true;
                    return true;
                }
                continue;
            }
            SkipLineFeed = Piece[e] == QLatin1Char('\r');
            if (Partial.isEmpty()) {
                Line = Piece.mid(At, e - At);
            } else {
                Partial += Piece.mid(At, e - At);
                Line = Partial;
                PartialUsed = true;
            }
            At = e + 1;
            return true;
        }
    }

    void Grow(QStringView Part)
    {
        const TContactLimits& limits = ContactLimits();
        if (Logical.size() + Part.size() > limits.MaxLineChars)
            throw EContactFile(
                NamedText(QStringLiteral("strLimitContactLine"),
                          QStringLiteral("Line %s of the file is longer than %s "
                                         "characters, the most the program reads."),
                          {QString::number(LogicalStart), QString::number(limits.MaxLineChars)}),
                TContactLimit::LineChars, limits.MaxLineChars, LogicalStart);
        Logical += Part;
    }

    // Reads lines until a card is ready or the text ends.
    void ReadOn()
    {
        QStringView line;
        while (Ready.empty() && !Finished) {
            if (!PhysicalLine(line)) {
                if (Open) Reader.Line(Logical);
                Open = false;
                Finished = true;
                Reader.Finish();
                return;
            }
            ++LineNumber;
            if (Open && !line.isEmpty() &&
                (line.front() == QLatin1Char(' ') || line.front() == QLatin1Char('\t'))) {
                Grow(line.mid(1));
            } else if (Open && QuotedPrintable && Logical.endsWith(QLatin1Char('='))) {
                Logical.chop(1);
                Grow(line);
            } else if (!line.isEmpty()) {
                if (Open) Reader.Line(Logical);
                Logical.clear();
                LogicalStart = LineNumber;
                Grow(line);
                Open = true;
                const qsizetype colon = line.indexOf(QLatin1Char(':'));
                QuotedPrintable =
                    (colon < 0 ? line : line.left(colon))
                        .contains(QLatin1String("QUOTED-PRINTABLE"), Qt::CaseInsensitive);
            }
        }
    }
};

TVCardRows::TVCardRows(QIODevice& Device, qsizetype PieceBytes)
    : FImpl(std::make_unique<TImpl>(Device, PieceBytes))
{
    // More cards than a sheet takes are refused by their count, before any is read.
    CheckContactRows(CountCards(FImpl->Text));
    FHeader = VCardColumns();
}

TVCardRows::~TVCardRows() = default;

bool TVCardRows::Next(QStringList& Row)
{
    FImpl->ReadOn();
    if (FImpl->Ready.empty()) return false;
    Row = std::move(FImpl->Ready.front());
    FImpl->Ready.pop_front();
    return true;
}

int64_t TVCardRows::Done() const
{
    return FImpl->Text.BytesRead();
}

int64_t TVCardRows::Total() const
{
    return FImpl->Text.Size();
}

TContactLeftOut TVCardRows::LeftOut() const
{
    return FImpl->Reader.LeftOut();
}

TContactSheet ReadVCards(const QByteArray& Bytes)
{
    QBuffer buffer;
    buffer.setData(Bytes);
    buffer.open(QIODevice::ReadOnly);
    TVCardRows rows(buffer);
    return ReadAllContactRows(rows);
}

namespace {

QString Escape(const QString& V)
{
    QString out;
    out.reserve(V.size());
    for (qsizetype i = 0; i < V.size(); ++i) {
        const QChar c = V[i];
        if (c == QLatin1Char('\\') || c == QLatin1Char(',') || c == QLatin1Char(';')) {
            out += QLatin1Char('\\');
            out += c;
        } else if (c == QLatin1Char('\r')) {
            if (i + 1 < V.size() && V[i + 1] == QLatin1Char('\n')) ++i;
            out += QStringLiteral("\\n");
        } else if (c == QLatin1Char('\n')) {
            out += QStringLiteral("\\n");
        } else {
            out += c;
        }
    }
    return out;
}

// A content line folded so that no line is longer than 75 bytes (never inside a character).
void AppendLine(QByteArray& Out, const QString& Line)
{
    const QByteArray utf8 = Line.toUtf8();
    qsizetype pos = 0;
    qsizetype room = 75;
    while (utf8.size() - pos > room) {
        qsizetype cut = pos + room;
        while (cut > pos && (uint8_t(utf8[cut]) & 0xC0) == 0x80)
            --cut;
        Out += utf8.mid(pos, cut - pos);
        Out += "\r\n ";
        pos = cut;
        room = 74;
    }
    Out += utf8.mid(pos);
    Out += "\r\n";
}

} // namespace

QByteArray WriteVCards(const TContactSheet& Sheet)
{
    QByteArray out;
    for (const QStringList& r : Sheet.Rows) {
        auto cell = [&](int c) { return c < r.size() ? r[c] : QString(); };
        AppendLine(out, QStringLiteral("BEGIN:VCARD"));
        AppendLine(out, QStringLiteral("VERSION:3.0"));
        AppendLine(out, QStringLiteral("FN:") + Escape(cell(vcName)));
        AppendLine(out, QStringLiteral("N:") + Escape(cell(vcName)) + QStringLiteral(";;;;"));
        struct TOut
        {
            int Column;
            const char* Prefix;
        };
        static const TOut props[] = {{vcCompany, "ORG:"},
                                     {vcTitle, "TITLE:"},
                                     {vcCompanyPhone, "TEL;TYPE=WORK,VOICE,X-COMPANY:"},
                                     {vcPhone, "TEL;TYPE=VOICE:"},
                                     {vcMobile, "TEL;TYPE=CELL:"},
                                     {vcCompanyEmail, "EMAIL;TYPE=INTERNET,WORK,X-COMPANY:"},
                                     {vcEmail, "EMAIL;TYPE=INTERNET:"},
                                     {vcUrl, "URL:"},
                                     {vcNotes, "NOTE:"}};
        for (const TOut& p : props)
            if (!cell(p.Column).isEmpty())
                AppendLine(out, QLatin1String(p.Prefix) + Escape(cell(p.Column)));
        if (!cell(vcStreet).isEmpty() || !cell(vcCity).isEmpty())
            AppendLine(out, QStringLiteral("ADR;TYPE=WORK:;;") + Escape(cell(vcStreet)) +
                                QLatin1Char(';') + Escape(cell(vcCity)) + QStringLiteral(";;;"));
        AppendLine(out, QStringLiteral("END:VCARD"));
    }
    return out;
}

} // namespace plakora

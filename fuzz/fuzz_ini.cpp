// Reads arbitrary bytes as an ini file. Unchanged content writes back byte for byte; every
// key reads through every typed reader; a written value reads back after a round trip and
// leaves the other keys as they were.
#include "platform/ini/IniFile.h"

#include <cstdint>
#include <cstdlib>

using namespace plakora;

namespace {

void Check(bool condition)
{
    if (!condition) std::abort();
}

bool SameName(const QString& a, const QString& b)
{
    return a.trimmed().toCaseFolded() == b.trimmed().toCaseFolded();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    TIniFile ini;
    ini.LoadFromBytes(input);
    Check(ini.SaveToBytes() == input);

    struct Seen
    {
        QString Section, Key, Value;
    };
    std::vector<Seen> seen;
    int budget = 256;
    const QStringList sections = ini.Sections();
    for (const QString& s : sections) {
        for (const QString& k : ini.SectionKeys(s)) {
            if (--budget < 0) break;
            const QString v = ini.ReadString(s, k, QString());
            (void)ini.ReadInteger(s, k, 0);
            (void)ini.ReadBool(s, k, false);
            (void)ini.ReadFloat(s, k, 0);
            seen.push_back({s, k, v});
        }
    }

    // Overwrite the first key found (or add one), add a key to a new section, round trip.
    const QString section = sections.isEmpty() ? QStringLiteral(" ") : sections.first();
    const QString key = seen.empty() ? QStringLiteral("File1") : seen.front().Key;
    bool written = true;
    try {
        ini.WriteString(section, key, QStringLiteral("v=1;[x]\n"));
        ini.WriteBool(QStringLiteral("Fuzz Section"), QStringLiteral("Flag"), true);
    } catch (const std::invalid_argument&) {
        written = false; // a name read from the file that cannot be written back
    }
    TIniFile back;
    back.LoadFromBytes(ini.SaveToBytes());
    if (written) {
        Check(back.ReadString(section, key, QString()) == QStringLiteral("v=1;[x]"));
        Check(back.ReadBool(QStringLiteral("Fuzz Section"), QStringLiteral("Flag"), false));
    }
    for (const Seen& s : seen) {
        if ((SameName(s.Section, section) && SameName(s.Key, key)) ||
            SameName(s.Section, QStringLiteral("Fuzz Section")))
            continue;
        Check(back.ReadString(s.Section, s.Key, QString()) == s.Value);
    }
    return 0;
}

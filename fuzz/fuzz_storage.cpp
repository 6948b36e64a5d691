// Loads arbitrary bytes as a container; when they load, reads every stream, edits, saves the
// compact form and checks that it loads back with the same streams.
#include "engine/model/dtpError.h"
#include "engine/storage/sdStorage.h"

#include <QBuffer>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

using plakora::EDtpError;
using plakora::TsdStorage;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    QBuffer In;
    In.setData(reinterpret_cast<const char*>(Data), qsizetype(Size));
    In.open(QIODevice::ReadOnly);
    TsdStorage S;
    try {
        S.LoadCopyFromStream(In);
    } catch (const EDtpError&) {
        return 0;
    }
    // A stream the end of the input cuts through is listed but not readable; the save keeps
    // what is there of it.
    std::vector<std::optional<QByteArray>> Streams;
    for (int I = 0; I < S.StreamCount(); ++I) {
        try {
            Streams.push_back(S.StreamRead(S.StreamNames(I)));
        } catch (const EDtpError&) {
            Streams.push_back(std::nullopt);
        }
    }

    // An edit moves blocks out of the way of the growing index.
    S.StreamWrite(S.GetUniqueStreamName(".fuzz"), QByteArray(int(Size % 97), 'f'));

    QBuffer Out;
    Out.open(QIODevice::ReadWrite);
    S.SaveToStream(Out);
    TsdStorage Back;
    Out.seek(0);
    Back.LoadCopyFromStream(Out); // our own output must load
    if (Back.StreamCount() != S.StreamCount()) std::abort();
    for (int I = 0; I < Back.StreamCount(); ++I) {
        const QString Name = Back.StreamNames(I);
        if (Name != S.StreamNames(I)) std::abort();
        // A lookup finds the first entry of a name; later ones of equal name are hidden.
        bool First = true;
        for (int J = 0; J < I && First; ++J)
            First = Back.StreamNames(J).compare(Name, Qt::CaseInsensitive) != 0;
        if (First && size_t(I) < Streams.size() && Streams[size_t(I)] &&
            Back.StreamRead(Name) != *Streams[size_t(I)])
            std::abort();
    }
    QBuffer Again;
    Again.open(QIODevice::ReadWrite);
    Back.SaveToStream(Again);
    if (Again.data() != Out.data()) std::abort();
    return 0;
}

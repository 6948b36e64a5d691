// Little-endian byte builder for the expected layouts of binary formats in tests.
#pragma once

#include <QByteArray>

#include <cstdint>

struct LE
{
    QByteArray B;
    LE& U8(int V)
    {
        B.append(char(V));
        return *this;
    }
    LE& I32(int32_t V)
    {
        for (int I = 0; I < 4; ++I)
            B.append(char((uint32_t(V) >> (8 * I)) & 0xFF));
        return *this;
    }
    LE& I64(int64_t V)
    {
        for (int I = 0; I < 8; ++I)
            B.append(char((uint64_t(V) >> (8 * I)) & 0xFF));
        return *this;
    }
    LE& Raw(const QByteArray& A)
    {
        B.append(A);
        return *this;
    }
    // One container index entry: start, size, name length and name.
    LE& Entry(int64_t Start, int64_t Size, const QByteArray& Name)
    {
        return I64(Start).I64(Size).I32(int32_t(Name.size())).Raw(Name);
    }
};

// A set of enumeration members stored as bits of an integer: member n is bit n. This is how
// the program keeps small sets of flags (anchors, font styles, ...) and how they are stored.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <type_traits>

namespace plakora {

template <class E, class Storage = uint32_t> class TSmallSet
{
    static_assert(std::is_enum_v<E>);

public:
    constexpr TSmallSet() = default;
    constexpr TSmallSet(std::initializer_list<E> members)
    {
        for (E m : members)
            FBits = static_cast<Storage>(FBits | Bit(m));
    }
    static constexpr TSmallSet FromBits(Storage bits)
    {
        TSmallSet s;
        s.FBits = bits;
        return s;
    }

    constexpr Storage Bits() const { return FBits; }
    constexpr bool Contains(E m) const { return (FBits & Bit(m)) != 0; }
    constexpr bool Empty() const { return FBits == 0; }
    constexpr void Include(E m) { FBits = static_cast<Storage>(FBits | Bit(m)); }
    constexpr void Exclude(E m) { FBits = static_cast<Storage>(FBits & ~Bit(m)); }

    constexpr TSmallSet operator|(TSmallSet o) const { return FromBits(FBits | o.FBits); }
    constexpr TSmallSet operator&(TSmallSet o) const { return FromBits(FBits & o.FBits); }
    constexpr TSmallSet operator-(TSmallSet o) const { return FromBits(FBits & ~o.FBits); }
    constexpr bool operator==(const TSmallSet&) const = default;

private:
    static constexpr Storage Bit(E m) { return static_cast<Storage>(Storage(1) << unsigned(m)); }
    Storage FBits = 0;
};

} // namespace plakora

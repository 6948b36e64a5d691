// Internal: the memory of one XML document. Nodes, attributes and strings are carved from
// blocks owned by the store and released together, so that parsing and building large
// documents does not allocate per node. The input of a parse is kept as one block and read in
// place: names and texts point into it.
//
// The blocks of a large document are pages mapped for the store alone, given back to the
// system when the store is reset: a page of a card is parsed whole before its shapes are
// built from it, and blocks of the heap would be left as holes between those shapes, held by
// the process long after the parse.
#pragma once

#include "XmlDocument.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace plakora {

// A block of raw bytes: from the heap below MappedBytes, from pages of its own from there on.
class TXmlBlock
{
public:
    static constexpr size_t MappedBytes = size_t(256) << 10;
    // From this size on a mapped block asks for large pages.
    static constexpr size_t HugePageBytes = size_t(16) << 20;
    explicit TXmlBlock(size_t Size);
    ~TXmlBlock();
    TXmlBlock(TXmlBlock&& Other) noexcept
        : FData(std::exchange(Other.FData, nullptr)), FSize(Other.FSize), FMapped(Other.FMapped)
    {
    }
    TXmlBlock& operator=(TXmlBlock&&) = delete;
    TXmlBlock(const TXmlBlock&) = delete;
    TXmlBlock& operator=(const TXmlBlock&) = delete;
    void* Data() const { return FData; }
    // Gives the memory pages that lie wholly inside [From, To) back to the system, where the
    // block is pages of its own; they read as zeros afterwards. Nothing on the heap.
    void Release(const char* From, const char* To);

private:
    void* FData = nullptr;
    size_t FSize = 0;
    bool FMapped = false;
};

struct TXmlStore
{
    // Pool of trivially destructible objects with a free list threaded through FNext.
    template <class T> class Pool
    {
    public:
        T* New()
        {
            if (FFree) {
                T* t = FFree;
                FFree = t->FNext;
                return new (t) T();
            }
            if (FUsed == FCapacity) {
                // Small documents take small blocks; a large one grows into blocks of mapped
                // pages, of which only the slots used are ever touched.
                FCapacity = FCapacity == 0 ? 16 : std::min<size_t>(FCapacity * 2, MaxSlots);
                FBlocks.emplace_back(FCapacity * sizeof(Slot));
                FUsed = 0;
            }
            return new (static_cast<Slot*>(FBlocks.back().Data()) + FUsed++) T();
        }

        void Free(T* t)
        {
            t->FNext = FFree;
            FFree = t;
        }
        void Reset()
        {
            FBlocks.clear();
            FFree = nullptr;
            FUsed = FCapacity = 0;
        }

    private:
        struct alignas(T) Slot
        {
            std::byte Bytes[sizeof(T)];
        };
        static constexpr size_t MaxSlots = 16384;
        std::vector<TXmlBlock> FBlocks;
        size_t FUsed = 0;
        size_t FCapacity = 0;
        T* FFree = nullptr;
    };

    Pool<TXmlNode> Nodes;
    Pool<TXmlAttribute> Attributes;
    size_t Count = 0;       // nodes and attributes handed out
    size_t TextBytes = 0;   // bytes of text handed out, to size the writer's output up front
    size_t ParsedCount = 0; // Count after the last parse, whose markup TextBytes already holds

    // Uninitialised bytes that live as long as the store.
    char* AllocText(size_t size)
    {
        if (size == 0) return nullptr;
        TextBytes += size;
        if (size > 4096) return AllocBlock(size);
        if (FTextLeft < size) {
            FTextBlockSize = std::max(std::min<size_t>(FTextBlockSize * 2, 65536), size);
            FTextBlocks.emplace_back(FTextBlockSize);
            FTextNext = static_cast<char*>(FTextBlocks.back().Data());
            FTextLeft = FTextBlockSize;
        }
        char* p = FTextNext;
        FTextNext += size;
        FTextLeft -= size;
        return p;
    }
    // A block of its own (the parse input).
    char* AllocBlock(size_t size)
    {
        TextBytes += size;
        FBigBlocks.emplace_back(size);
        return static_cast<char*>(FBigBlocks.back().Data());
    }
    // Gives back the pages of a block's bytes [From, To), which nothing refers to any more
    // (the input of elements that left the document).
    void ReleaseInput(const char* From, const char* To)
    {
        for (TXmlBlock& b : FBigBlocks)
            b.Release(From, To);
    }

    void Reset()
    {
        Nodes.Reset();
        Attributes.Reset();
        Count = 0;
        TextBytes = 0;
        ParsedCount = 0;
        FTextBlocks.clear();
        FBigBlocks.clear();
        FTextNext = nullptr;
        FTextLeft = 0;
        FTextBlockSize = 128;
    }

private:
    std::vector<TXmlBlock> FTextBlocks;
    std::vector<TXmlBlock> FBigBlocks;
    char* FTextNext = nullptr;
    size_t FTextLeft = 0;
    size_t FTextBlockSize = 128;
};

// Parses `input` into `doc` (which must be empty); raises EXmlError.
void ParseXmlInto(TXmlDocument& doc, std::string_view input);
// Parses the Size bytes at Data, a block of the document's store with a NUL at Data[Size], in
// place; with Stream, hands the root's children of its name over as they are read.
void ParseXmlInPlace(TXmlDocument& doc, char* Data, size_t Size, const TXmlChildStream* Stream);
// Appends the XML text of `node` (and below) to `out`.
void WriteXmlNode(const TXmlNode& node, TXmlFormat format, std::string& out);

} // namespace plakora

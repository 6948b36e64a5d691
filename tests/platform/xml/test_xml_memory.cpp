// The memory of a large parse goes back to the system with its document: a card page is
// parsed whole and its shapes are built while the tree is held, so memory the tree leaves in
// the heap between them would stay with the process for as long as the card is open.
#include "XmlDocument.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

using namespace plakora;

namespace {

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PLAKORA_XML_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define PLAKORA_XML_TEST_ASAN 1
#endif

// The resident set of the process in bytes. Under AddressSanitizer its shadow of the memory
// the parse used is left out: the sanitizer keeps that shadow resident after the memory has
// gone back, which says nothing of what the program keeps.
int64_t ResidentBytes()
{
    std::ifstream in("/proc/self/smaps");
    if (!in) return -1;
    std::string line;
    bool skip = false;
    int64_t total = 0;
    while (std::getline(in, line)) {
        unsigned long long from = 0, to = 0;
        if (std::sscanf(line.c_str(), "%llx-%llx ", &from, &to) == 2) {
#ifdef PLAKORA_XML_TEST_ASAN
            // The shadow and its gap of the x86-64 layout.
            skip = from >= 0x00007fff8000ULL && to <= 0x10007fff8000ULL;
#else
            skip = false;
#endif
            continue;
        }
        long long kb = 0;
        if (!skip && std::sscanf(line.c_str(), "Rss: %lld kB", &kb) == 1) total += kb * 1024;
    }
    return total;
}

} // namespace

TEST(XmlMemory, ALargeParseGivesItsMemoryBackWithItsDocument)
{
    if (ResidentBytes() < 0) GTEST_SKIP() << "no resident set to read";
    // 300,000 small elements with their texts: about 600,000 nodes.
    std::string text = "<Page>";
    for (int i = 0; i < 300000; ++i)
        text += "<V>" + std::to_string(i % 1000) + "</V>";
    text += "</Page>";
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const int64_t before = ResidentBytes();
        auto doc = std::make_unique<TXmlDocument>();
        doc->LoadFromBytes(text);
        ASSERT_EQ(doc->Root()->ElementCount(), 300000);
        // Every node is there to read.
        EXPECT_EQ(doc->Root()->LastChild()->ValueAsIntegerDef(-1), 299999 % 1000);
        const int64_t held = ResidentBytes() - before;
        EXPECT_GT(held, int64_t(20) << 20) << "the tree itself takes room";
        // Something of the heap after the parse, as the shapes built from a page are.
        auto after = std::make_unique<char[]>(64);
        after[0] = 1;
        doc.reset();
        const int64_t kept = ResidentBytes() - before;
        EXPECT_LT(kept, int64_t(3) << 20) << "held " << held << " bytes while parsed";
    }
}

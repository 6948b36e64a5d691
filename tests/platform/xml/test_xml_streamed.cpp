// Reading XML in place and streamed: the input is filled into the document's own block and
// parsed there, a size over the limit is refused before anything is allocated, and a streamed
// read hands the root's children of one name over as each is read whole and drops them, so
// that a large page never holds its shapes' trees all at once. Malformed input fails as a
// plain read does.
#include "XmlDocument.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using namespace plakora;

namespace {

// Reads Text in place, streaming the root's children named Name (none when empty); the XML of
// every child handed over, in order.
std::vector<std::string> ReadStreamed(TXmlDocument& Doc, std::string_view Text,
                                      std::string_view Name)
{
    std::vector<std::string> taken;
    TXmlChildStream stream{Name, [&](const TXmlNode& Element) {
                               TXmlDocument one;
                               one.SetXmlFormat(xfCompact);
                               one.LoadFromBytes("<x/>");
                               one.Root()->NodeNewCopy(Element);
                               const std::string xml = one.WriteToUtf8();
                               taken.push_back(xml.substr(xml.find("<x>") + 3));
                               taken.back().resize(taken.back().size() - 4);
                           }};
    Doc.LoadInPlace(Text.size(), [&](char* Data) { std::memcpy(Data, Text.data(), Text.size()); },
                    Name.empty() ? nullptr : &stream);
    return taken;
}

std::string Written(const TXmlDocument& Doc)
{
    return Doc.WriteToUtf8();
}

// The resident set of the process in bytes, or -1. Under AddressSanitizer the shadow of the
// memory is left out (the sanitizer keeps it resident after the memory has gone back).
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
            skip = from >= 0x00007fff8000ULL && to <= 0x10007fff8000ULL;
            continue;
        }
        long long kb = 0;
        if (!skip && std::sscanf(line.c_str(), "Rss: %lld kB", &kb) == 1) total += kb * 1024;
    }
    return total;
}

} // namespace

TEST(XmlStreamed, InPlaceReadsAsAPlainRead)
{
    const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                             "<Page a=\"1 &amp; 2\"><Name>x &lt; y</Name>"
                             "<Shape k=\"1\"><Left>1.5</Left><Shape><Left>2</Left></Shape></Shape>"
                             "<!-- note --><Shape/><Guides><Shape>not a page's</Shape></Guides>"
                             "<Shape><![CDATA[<raw>]]></Shape><Width>85</Width></Page>";
    TXmlDocument plain;
    plain.LoadFromBytes(text);
    TXmlDocument inPlace;
    EXPECT_TRUE(ReadStreamed(inPlace, text, {}).empty());
    EXPECT_EQ(Written(inPlace), Written(plain));

    // Streamed: the page's own shapes are handed over whole, in order, and leave the page;
    // a "Shape" inside a shape or inside another element of the page stays where it is.
    TXmlDocument streamed;
    const std::vector<std::string> shapes = ReadStreamed(streamed, text, "Shape");
    ASSERT_EQ(shapes.size(), 3u);
    EXPECT_EQ(shapes[0], "<Shape k=\"1\"><Left>1.5</Left><Shape><Left>2</Left></Shape></Shape>");
    EXPECT_EQ(shapes[1], "<Shape/>");
    // CDATA is read as text, and written as text.
    EXPECT_EQ(shapes[2], "<Shape>&lt;raw&gt;</Shape>");
    const TXmlNode* root = streamed.Root();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->NodeByName("Shape"), nullptr);
    ASSERT_NE(root->NodeByName("Guides"), nullptr);
    EXPECT_NE(root->NodeByName("Guides")->NodeByName("Shape"), nullptr);
    EXPECT_EQ(root->ReadStringUtf8("Name"), "x < y");
    EXPECT_EQ(root->ReadInteger("Width", 0), 85);
    EXPECT_EQ(root->AttributeByNameUtf8("a"), "1 & 2");
}

TEST(XmlStreamed, AStreamedReadHoldsOneChildAtATime)
{
    if (ResidentBytes() < 0) GTEST_SKIP() << "no resident set to read";
    // 400,000 shapes of a few values each: some 30 MB of input, 2.4 million nodes.
    std::string text = "<Page>";
    for (int i = 0; i < 400000; ++i)
        text += "<Shape><L>" + std::to_string(i) + "</L><T>7</T><W>12.5</W></Shape>";
    text += "<Width>85</Width></Page>";

    // Read plainly, the tree of all the shapes is held.
    int64_t before = ResidentBytes();
    int64_t plainHeld = 0;
    {
        TXmlDocument doc;
        doc.LoadInPlace(text.size(),
                        [&](char* Data) { std::memcpy(Data, text.data(), text.size()); });
        ASSERT_EQ(doc.Root()->ElementCount(), 400001);
        plainHeld = ResidentBytes() - before;
    }
    EXPECT_GT(plainHeld, int64_t(100) << 20);

    // Streamed, the page holds the shape being read and what of the input is still ahead;
    // the input of the shapes read is given back.
    before = ResidentBytes();
    TXmlDocument doc;
    int64_t count = 0, most = 0, heldAtEnd = 0, sum = 0;
    TXmlChildStream stream{"Shape", [&](const TXmlNode& Element) {
                               ++count;
                               most = std::max<int64_t>(most, doc.Root()->ElementCount());
                               sum += Element.ReadInteger("L", -1);
                               if (count == 400000) heldAtEnd = ResidentBytes() - before;
                           }};
    doc.LoadInPlace(
        text.size(), [&](char* Data) { std::memcpy(Data, text.data(), text.size()); }, &stream);
    EXPECT_EQ(count, 400000);
    EXPECT_EQ(sum, int64_t(399999) * 400000 / 2);
    EXPECT_EQ(most, 1);
    EXPECT_EQ(doc.Root()->ElementCount(), 1);
    EXPECT_LT(heldAtEnd, plainHeld / 8) << "read plainly " << plainHeld << " bytes";
}

TEST(XmlStreamed, ASizeOverTheLimitIsRefusedBeforeAnythingIsRead)
{
    TXmlLimits limits;
    limits.MaxInputBytes = 1000;
    TXmlDocument doc;
    doc.SetLimits(limits);
    doc.LoadFromBytes("<old/>");
    bool filled = false;
    try {
        // Far more than the machine has: nothing may be allocated for it.
        doc.LoadInPlace(size_t(1) << 46, [&](char*) { filled = true; });
        FAIL() << "no error";
    } catch (const EXmlError& e) {
        EXPECT_EQ(e.Fault(), xfTooLarge);
    }
    EXPECT_FALSE(filled);
    EXPECT_EQ(doc.Root(), nullptr);
    const std::string fits = "<r>" + std::string(993, 'x') + "</r>";
    ASSERT_EQ(fits.size(), 1000u);
    EXPECT_NO_THROW(ReadStreamed(doc, fits, "e"));
    EXPECT_THROW(ReadStreamed(doc, "<r>x" + fits.substr(3), "e"), EXmlError);
}

TEST(XmlStreamed, TruncatedAndGarbageInputFailsAsAPlainReadDoes)
{
    const std::string text = "<Page><Shape a=\"1\"><L>1</L><Shape><L>&amp;</L></Shape></Shape>"
                             "<Shape/><Shape><![CDATA[x]]></Shape><W>2</W></Page>";
    auto same = [](std::string_view Input) {
        TXmlDocument plain, streamed;
        bool plainOk = true, streamedOk = true;
        try {
            plain.LoadFromBytes(Input);
        } catch (const EXmlError&) {
            plainOk = false;
        }
        try {
            ReadStreamed(streamed, Input, "Shape");
        } catch (const EXmlError&) {
            streamedOk = false;
            EXPECT_EQ(streamed.Root(), nullptr);
        }
        return plainOk == streamedOk;
    };
    for (size_t n = 0; n < text.size(); ++n)
        EXPECT_TRUE(same(std::string_view(text).substr(0, n))) << n;
    std::mt19937 random(67);
    for (int round = 0; round < 300; ++round) {
        std::string garbled = text;
        for (int k = 0; k < 3; ++k)
            garbled[random() % garbled.size()] = char(random() % 256);
        EXPECT_TRUE(same(garbled)) << garbled;
    }
    // A failure inside a streamed child, after others were handed over, leaves nothing.
    TXmlDocument doc;
    EXPECT_THROW(ReadStreamed(doc, "<Page><Shape/><Shape><L></Shape></Page>", "Shape"), EXmlError);
    EXPECT_EQ(doc.Root(), nullptr);
}

TEST(XmlStreamed, WhatTheTakerThrowsEndsTheReadWithNothingHeld)
{
    TXmlDocument doc;
    int taken = 0;
    TXmlChildStream stream{"Shape", [&](const TXmlNode&) {
                               if (++taken == 2) throw std::runtime_error("refused");
                           }};
    const std::string text = "<Page><Shape/><Shape/><Shape/></Page>";
    EXPECT_THROW(doc.LoadInPlace(
                     text.size(), [&](char* Data) { std::memcpy(Data, text.data(), text.size()); },
                     &stream),
                 std::runtime_error);
    EXPECT_EQ(taken, 2);
    EXPECT_EQ(doc.Root(), nullptr);
}

// Parsing and writing a 20 MB document shaped like the engine's page XML (many small typed
// elements, digit-named guide elements, a few base64 buffers), beside pugixml on the same
// bytes; both on one thread, whatever the pool.
#include "platform/xml/XmlDocument.h"

#include <benchmark/benchmark.h>

#ifdef PLAKORA_HAVE_PUGIXML
#include <pugixml.hpp>
#endif

#include <cstdio>
#include <string>

using namespace plakora;

namespace {

// Builds one synthetic document in memory and times parsing, writing and typed reads over it. The
// text is made on the first call and kept in a static, so the benchmarks share the same bytes by
// reference and none may change them. Each parser builds its tree from that text; the write
// benchmarks load the tree before the loop and time only the output. main asks for the text before
// any benchmark runs, which keeps the cost of building it out of the timings.
const std::string& TestDocument()
{
    static const std::string text = [] {
        auto doc = CreateXmlDocument("Document");
        TXmlNode* root = doc->Root();
        const size_t target = size_t(20) << 20;
        QByteArray image(48 * 1024, '\0');
        // Only the low byte of each value is kept: i = 1 gives 7919 >> 3 = 989, stored as 221. The
        // largest product, 49151 * 7919, still fits in an int.
        for (int i = 0; i < image.size(); ++i)
            image[i] = char((i * 7919) >> 3);
        int page = 0;
        std::string written;
        for (;;) {
            TXmlNode* p = root->NodeNew("Page");
            p->SetAttributeInteger("Index", ++page);
            TXmlNode* guides = p->NodeNew("PageGuides");
            guides->WriteInteger("Cnt", 4);
            for (int g = 0; g < 4; ++g) {
                // pugixml refuses element names that begin with a digit, so the guides are "G0"...
                std::string name = "G";
                name += std::to_string(g);
                TXmlNode* e = guides->NodeNew(name);
                e->WriteFloat("SPX", g * 10.5);
                e->WriteFloat("SPY", 0);
                e->WriteFloat("EPX", g * 10.5);
                e->WriteFloat("EPY", 50);
            }
            for (int s = 0; s < 200; ++s) {
                TXmlNode* shape = p->NodeNew("Shape");
                shape->SetAttributeInteger("Index", s + 1);
                shape->WriteString("ClassName", "TdtpTextShape");
                shape->WriteColor("BHandleEdgeColor", 0x00FFFFFF);
                for (const char* flag : {"AllowResize", "AllowMove", "AllowRotate", "AllowSelect",
                                         "AllowDelete", "AllowEdit"})
                    shape->WriteBool(flag, true);
                TXmlNode* anchors = shape->NodeNew("Anchors");
                // The first letter picks the value: default, LeftLock and TopLock are written
                // true, the other six false.
                for (const char* a : {"default", "PosXProp", "PosYProp", "SizeXProp", "SizeYProp",
                                      "LeftLock", "TopLock", "RightLock", "BottomLock"})
                    anchors->WriteBool(a, a[0] == 'd' || a[0] == 'L' || a[0] == 'T');
                // All eleven fields of a shape share one value, and most are long fractions: s = 1
                // gives 37 / 7 = 5.2857..., while s = 28 wraps to 36 / 7.
                for (const char* f :
                     {"AspectRatio", "CurbLeft", "CurbTop", "CurbRight", "CurbBottom", "DocAngle",
                      "DocLeft", "DocTop", "DocHeight", "DocWidth", "CacheDPM"})
                    shape->WriteFloat(f, (s * 37 % 1000) / 7.0);
                // The & and the angle brackets must be escaped on writing and decoded on parsing,
                // so both paths are exercised.
                shape->WriteString("Name", QStringLiteral("Text & <shape> %1").arg(s));
                shape->WriteInteger("Tag", s);
                shape->WriteHex("MasterAlpha", 255, 2);
                shape->WriteString("Text", QString::fromUtf8("Zürich café, line one\r\nline two"));
            }
            p->NodeNew("Background")->WriteBinary("Buffer", image);
            // Serialising after every page would be slow, so a rough 220,000 bytes per page delays
            // the first try to page 96. If the text is still short, one more page is added and the
            // whole document is written again.
            if (size_t(page) * 200 * 1100 > target) {
                written = doc->WriteToUtf8();
                if (written.size() >= target) break;
            }
        }
        return written;
    }();
    return text;
}

void BM_ParsePlakora(benchmark::State& state)
{
    const std::string& text = TestDocument();
    for (auto _ : state) {
        // The document lives inside the loop, so freeing the tree is timed along with the parse,
        // as in the pugixml counterpart.
        TXmlDocument doc;
        doc.LoadFromBytes(text);
        benchmark::DoNotOptimize(doc.Root());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_WritePlakora(benchmark::State& state)
{
    const std::string& text = TestDocument();
    TXmlDocument doc;
    doc.LoadFromBytes(text);
    for (auto _ : state) {
        std::string out = doc.WriteToUtf8();
        // Compares lengths only: a parse and write that lost or added bytes is reported as an
        // error.
        if (out.size() != text.size()) state.SkipWithError("round trip changed the size");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_ReadValuesPlakora(benchmark::State& state)
{
    // Typed reads of every shape element by name, as the shape loader does.
    const std::string& text = TestDocument();
    TXmlDocument doc;
    doc.LoadFromBytes(text);
    for (auto _ : state) {
        double sum = 0;
        for (TXmlNode* page : doc.Root()->Elements())
            for (TXmlNode* shape : page->Elements()) {
                sum += shape->ReadFloat("DocLeft", 0) + shape->ReadFloat("DocWidth", 0);
                sum += shape->ReadBool("AllowEdit", false) + shape->ReadInteger("Tag", 0);
                // Only the low bit is added, which is 1 for the 0x00FFFFFF written to each shape.
                sum += shape->ReadColor("BHandleEdgeColor", 0) & 1;
            }
        benchmark::DoNotOptimize(sum);
    }
}

#ifdef PLAKORA_HAVE_PUGIXML
// pugixml hands over its output in chunks, so each call appends; a fresh writer per iteration
// starts empty.
struct StringWriter : pugi::xml_writer
{
    std::string Out;
    void write(const void* data, size_t size) override
    {
        Out.append(static_cast<const char*>(data), size);
    }
};

void BM_ParsePugixml(benchmark::State& state)
{
    const std::string& text = TestDocument();
    for (auto _ : state) {
        pugi::xml_document doc;
        // load_buffer parses a private copy, which leaves the shared text intact for the next
        // iteration.
        auto result = doc.load_buffer(text.data(), text.size(), pugi::parse_default);
        if (!result) state.SkipWithError(result.description());
        benchmark::DoNotOptimize(doc.first_child());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_WritePugixml(benchmark::State& state)
{
    const std::string& text = TestDocument();
    pugi::xml_document doc;
    // parse_declaration keeps an XML declaration as a node, which parse_default would drop, so
    // save can write it back.
    doc.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_declaration);
    for (auto _ : state) {
        StringWriter w;
        // Reserving inside the loop counts the allocation, but spares regrowth while the output
        // stays within 1024 bytes of the source size.
        w.Out.reserve(text.size() + 1024);
        // format_raw writes no indentation or line breaks, so the empty indent string has no
        // effect.
        doc.save(w, "", pugi::format_raw, pugi::encoding_utf8);
        benchmark::DoNotOptimize(w.Out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
#endif

} // namespace

BENCHMARK(BM_ParsePlakora)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_WritePlakora)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadValuesPlakora)->Unit(benchmark::kMillisecond);
#ifdef PLAKORA_HAVE_PUGIXML
BENCHMARK(BM_ParsePugixml)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_WritePugixml)->Unit(benchmark::kMillisecond)->MinTime(2.0);
#endif

int main(int argc, char** argv)
{
    std::printf("document: %.1f MB\n", double(TestDocument().size()) / (1 << 20));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

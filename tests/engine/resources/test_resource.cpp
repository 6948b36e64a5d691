// Resources: storage kinds and their XML, on-demand loading, the class registry, the search
// for external files, the reading of untrusted "Data" elements and fresh archive names for
// entries that a binary image brings.
#include "XmlDocument.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpError.h"
#include "engine/resources/dtpBitmapResource.h"
#include "engine/resources/dtpResource.h"
#include "engine/storage/sdStorage.h"

#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>

using namespace plakora;

namespace {

using TBytesObject = TdtpObjectHolder<QByteArray>;

// A plain resource whose object is a copy of its bytes; counts the decodes.
struct TByteResource
{
    TdtpResource R;
    int Decodes = 0;
    TByteResource()
    {
        R.OnObjectFromStream = [this](TdtpResource* s, TdtpObjectRef& obj) {
            ++Decodes;
            obj = std::make_unique<TBytesObject>(s->Stream()->readAll());
        };
        R.OnObjectToStream = [](TdtpResource* s, TdtpObjectRef& obj) {
            s->Stream()->write(static_cast<TBytesObject*>(obj.get())->Object);
        };
    }
    QByteArray Object()
    {
        TResourceAccess a(R);
        auto* o = static_cast<TBytesObject*>(R.GetObjectRef());
        return o ? o->Object : QByteArray("<none>");
    }
};

QByteArray Payload(int n, char seed)
{
    QByteArray b;
    for (int i = 0; i < n; ++i)
        b.append(char(seed + i * 7));
    return b;
}

std::unique_ptr<TXmlDocument> SaveXml(TdtpResource& r)
{
    auto doc = CreateXmlDocument("Image");
    r.SaveToXml(doc->Root());
    return doc;
}

std::unique_ptr<TXmlDocument> ParseXml(const char* text)
{
    auto doc = CreateXmlDocument("");
    doc->LoadFromBytes(text);
    return doc;
}

bool WriteFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

QString ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EDtpError& e) {
        return e.Message();
    }
    return QStringLiteral("<no error>");
}

const QRegularExpression cTmpName(QStringLiteral("^TMP[0-9]{7}\\.bin$"));

} // namespace

// --- storage kinds ---------------------------------------------------------------------------

struct StorageCase
{
    TdtpResourceStorage Storage;
    int LevelAfterDrop;
    bool BytesInXml;     // the XML alone carries the bytes
    bool ReloadHasBytes; // a resource read from the XML has the bytes
};

class ResourceStorage : public ::testing::TestWithParam<StorageCase>
{
};

TEST_P(ResourceStorage, RoundTripDropAndReload)
{
    const StorageCase c = GetParam();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("payload.bin"));
    const QByteArray data = Payload(70000, 'a');
    ASSERT_TRUE(WriteFile(file, data));
    TdtpDocument doc;

    TByteResource src;
    src.R.SetDocument(&doc);
    {
        TResourceAccess a(src.R);
        src.R.SetStorage(c.Storage);
        src.R.LoadFromFile(file);
    }
    EXPECT_EQ(src.R.Level(), 1);
    EXPECT_EQ(src.Object(), data);
    EXPECT_EQ(src.Decodes, 1);
    auto xml = SaveXml(src.R);
    EXPECT_EQ(xml->Root()->NodeByName("Data") != nullptr, c.BytesInXml);
    EXPECT_EQ(xml->Root()->ReadString("Storage"), ResourceStorageToText(c.Storage));

    TByteResource copy;
    copy.R.SetDocument(&doc);
    copy.R.LoadFromXML(xml->Root());
    EXPECT_EQ(copy.R.Storage(), c.Storage);
    EXPECT_EQ(copy.R.Bytes().isEmpty(), !c.ReloadHasBytes);
    if (c.ReloadHasBytes) {
        EXPECT_EQ(copy.Object(), data);
        copy.R.Drop();
        EXPECT_EQ(copy.R.Level(), c.LevelAfterDrop);
        // The object is made again on demand from the bytes' place.
        EXPECT_EQ(copy.Object(), data);
        EXPECT_EQ(copy.Decodes, 2);
    }
    // The source, dropped, reads its payload back from where it lives.
    src.R.Drop();
    EXPECT_EQ(src.R.Level(), c.Storage == rsNone ? 1 : c.LevelAfterDrop);
    EXPECT_EQ(src.Object(), data);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ResourceStorage,
                         ::testing::Values(StorageCase{rsEmbedded, 1, true, true},
                                           StorageCase{rsArchive, 0, false, true},
                                           StorageCase{rsExternal, 0, false, true},
                                           StorageCase{rsNone, 1, false, false}),
                         [](const auto& info) {
                             return ResourceStorageToText(info.param.Storage).toStdString();
                         });

TEST(Resource, ArchiveEntryGetsUniqueNameNotFilePath)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Photo.BIN"));
    ASSERT_TRUE(WriteFile(file, "abc"));
    TdtpDocument doc;
    TdtpResource fromStream, fromFile;
    for (TdtpResource* r : {&fromStream, &fromFile}) {
        r->SetDocument(&doc);
        r->SetStorage(rsArchive);
    }
    fromStream.LoadFromBytes("xyz", QStringLiteral(".bin"));
    fromFile.LoadFromFile(file);
    for (TdtpResource* r : {&fromStream, &fromFile}) {
        EXPECT_TRUE(cTmpName.match(r->ArchiveName()).hasMatch()) << r->ArchiveName().toStdString();
        EXPECT_TRUE(doc.Archive()->StreamExists(r->ArchiveName()));
        QStringList names;
        r->AddArchiveResourceNames(names);
        EXPECT_EQ(names, QStringList{r->ArchiveName()});
    }
    EXPECT_NE(fromStream.ArchiveName(), fromFile.ArchiveName());
    EXPECT_EQ(doc.Archive()->StreamRead(fromFile.ArchiveName()), QByteArray("abc"));
}

TEST(Resource, TwoResourcesFromOneFileKeepSeparateEntries)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("same.bin"));
    ASSERT_TRUE(WriteFile(file, "original"));
    TdtpDocument doc;
    TByteResource a, b;
    for (TByteResource* r : {&a, &b}) {
        r->R.SetDocument(&doc);
        r->R.SetStorage(rsArchive);
        r->R.LoadFromFile(file);
    }
    a.R.SetObjectRef(std::make_unique<TBytesObject>("changed"));
    a.R.Drop();
    b.R.Drop();
    EXPECT_EQ(a.Object(), QByteArray("changed"));
    EXPECT_EQ(b.Object(), QByteArray("original"));
}

TEST(Resource, SetStorageMovesBytes)
{
    TdtpDocument doc;
    TdtpResource r;
    r.SetDocument(&doc);
    r.LoadFromBytes("payload", QStringLiteral(".bin"));
    EXPECT_EQ(r.Storage(), rsEmbedded);
    r.SetStorage(rsArchive);
    ASSERT_FALSE(r.ArchiveName().isEmpty());
    EXPECT_EQ(doc.Archive()->StreamRead(r.ArchiveName()), QByteArray("payload"));
    r.Drop();
    EXPECT_EQ(r.Level(), 0);
    r.SetStorage(rsEmbedded);
    auto xml = SaveXml(r);
    ASSERT_NE(xml->Root()->NodeByName("Data"), nullptr);
    TdtpResource back;
    back.LoadFromXML(xml->Root());
    EXPECT_EQ(back.Bytes(), QByteArray("payload"));
}

TEST(Resource, MissingArchiveEntryReadsEmptyAndClearsName)
{
    TdtpDocument doc;
    TdtpResource r;
    r.SetDocument(&doc);
    auto xml = ParseXml("<Image><ArchiveName>TMP0000001.bin</ArchiveName>"
                        "<Storage>Archive</Storage></Image>");
    EXPECT_TRUE(r.IsEmpty());
    r.LoadFromXML(xml->Root());
    EXPECT_EQ(r.Level(), 0);
    EXPECT_TRUE(r.ArchiveName().isEmpty());
    EXPECT_TRUE(r.IsEmpty());
}

TEST(Resource, AssignCopiesBytesIntoOwnEntry)
{
    TdtpDocument docA, docB;
    TdtpResource src;
    src.SetDocument(&docA);
    src.SetStorage(rsArchive);
    src.LoadFromBytes("shared bytes", QStringLiteral(".bin"));
    const QString srcName = src.ArchiveName();

    TdtpResource sameDoc, otherDoc;
    sameDoc.SetDocument(&docA);
    otherDoc.SetDocument(&docB);
    for (TdtpResource* r : {&sameDoc, &otherDoc}) {
        r->Assign(&src);
        auto xml = SaveXml(*r); // writes the entry
        EXPECT_FALSE(r->ArchiveName().isEmpty());
    }
    EXPECT_NE(sameDoc.ArchiveName(), srcName);
    EXPECT_TRUE(docB.Archive()->StreamExists(otherDoc.ArchiveName()));
    // Removing the source's entry takes nothing from the copies.
    docA.Archive()->StreamDelete(srcName);
    for (TdtpResource* r : {&sameDoc, &otherDoc}) {
        r->Drop();
        EXPECT_EQ(r->Bytes(), QByteArray("shared bytes"));
    }
}

// --- access ----------------------------------------------------------------------------------

TEST(Resource, AccessCountMismatchAndExceptionsEndTheAccess)
{
    TdtpResource r;
    EXPECT_EQ(ErrorOf([&] { r.EndAccess(); }), QStringLiteral("Access count mismatch"));
    EXPECT_EQ(r.AccessCount(), 0);
    r.LoadFromBytes("x", QString());
    // No events and no subclass: decoding is not defined.
    EXPECT_EQ(ErrorOf([&] { r.GetObjectRef(); }),
              QStringLiteral("No method for object loading defined"));
    EXPECT_EQ(r.AccessCount(), 0);
    EXPECT_EQ(r.Level(), 1);
    EXPECT_EQ(ErrorOf([&] { r.SetObjectRef(std::make_unique<TBytesObject>("y")); }),
              QStringLiteral("No method for object storing defined"));
    EXPECT_EQ(r.AccessCount(), 0);
}

TEST(Resource, DropWaitsForTheAccessToEnd)
{
    TdtpDocument doc;
    TByteResource r;
    r.R.SetDocument(&doc);
    r.R.SetStorage(rsArchive);
    r.R.LoadFromBytes("abc", QString());
    EXPECT_EQ(r.Object(), QByteArray("abc"));
    {
        TResourceAccess a(r.R);
        r.R.Drop();
        EXPECT_EQ(r.R.Level(), 2);
    }
    r.R.Drop();
    EXPECT_EQ(r.R.Level(), 0);
    EXPECT_EQ(r.Object(), QByteArray("abc"));
    EXPECT_EQ(r.Decodes, 2);
}

TEST(Resource, LoadFromFileAndSaveToFileErrors)
{
    QTemporaryDir dir;
    TdtpResource r;
    const QString missing = dir.filePath(QStringLiteral("none.bin"));
    EXPECT_EQ(ErrorOf([&] { r.LoadFromFile(missing); }),
              QStringLiteral("File does not exist: %1").arg(missing));
    EXPECT_EQ(ErrorOf([&] { r.SaveToFile(missing, true); }), QStringLiteral("Resource is empty"));
    r.LoadFromBytes("data", QStringLiteral(".bin"));
    r.SaveToFile(missing, false);
    EXPECT_EQ(ErrorOf([&] { r.SaveToFile(missing, false); }),
              QStringLiteral("File already exists"));
    QFile f(missing);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("data"));
}

TEST(Resource, ExtensionProperty)
{
    TdtpResource r;
    r.SetExtension(QStringLiteral(".PNG"));
    EXPECT_EQ(r.FileName(), QStringLiteral(".PNG"));
    EXPECT_EQ(r.Extension(), QStringLiteral(".png"));
    r.SetFileName(QStringLiteral("/a.b/photo.JPG"));
    r.SetExtension(QStringLiteral(".hck"));
    EXPECT_EQ(r.FileName(), QStringLiteral("/a.b/photo.hck"));
    r.SetFileName(QStringLiteral("/a.b/noext"));
    EXPECT_EQ(r.Extension(), QString());
    r.SetExtension(QStringLiteral(".hck"));
    EXPECT_EQ(r.FileName(), QStringLiteral("/a.b/noext.hck"));
}

// --- registry --------------------------------------------------------------------------------

TEST(ResourceRegistry, RegistersOnceInOrderAndCreatesByClass)
{
    RegisterEngineResourceClasses();
    RegisterEngineResourceClasses();
    RegisterResourceClass(TdtpResource::StaticClass());
    const auto& list = RegisteredResourceClasses();
    int bitmapAt = -1, baseAt = -1, count = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].FClass == TdtpBitmapResource::StaticClass()) {
            bitmapAt = int(i);
            ++count;
        }
        if (list[i].FClass == TdtpResource::StaticClass()) {
            baseAt = int(i);
            ++count;
        }
    }
    EXPECT_EQ(count, 2);
    EXPECT_GE(bitmapAt, 0);
    EXPECT_LT(bitmapAt, baseAt);
    for (const char* name : {"TdtpResource", "TdtpBitmapResource"}) {
        TdtpResourceClass cls = FindResourceClass(QString::fromLatin1(name));
        ASSERT_NE(cls, nullptr);
        EXPECT_EQ(cls->Create()->ClassName(), QString::fromLatin1(name));
    }
    EXPECT_EQ(FindResourceClass(QStringLiteral("tdtpresource")), nullptr);
}

// --- the XML reader ----------------------------------------------------------------------------

struct DataCase
{
    const char* Name;
    const char* Xml;
    const char* Bytes; // nullptr: an error is expected
    const char* Error;
};

class ResourceDataXml : public ::testing::TestWithParam<DataCase>
{
};

TEST_P(ResourceDataXml, Reads)
{
    const DataCase c = GetParam();
    auto doc = ParseXml(c.Xml);
    TdtpResource r;
    if (c.Bytes) {
        r.LoadFromXML(doc->Root());
        EXPECT_EQ(r.Bytes(), QByteArray(c.Bytes));
    } else {
        EXPECT_EQ(ErrorOf([&] { r.LoadFromXML(doc->Root()); }), QString::fromLatin1(c.Error));
    }
    EXPECT_EQ(r.AccessCount(), 0);
}

#define EMB(data) "<R><Storage>Embedded</Storage><Data>" data "</Data></R>"
INSTANTIATE_TEST_SUITE_P(
    Cases, ResourceDataXml,
    ::testing::Values(
        DataCase{"Base64",
                 EMB("<Size>5</Size><Filter>Base64</Filter><Buffer>aGVs\n  bG8=</Buffer>"), "hello",
                 nullptr},
        DataCase{"EmptyFilter", EMB("<Size>5</Size><Filter></Filter><Buffer>aGVsbG8=</Buffer>"),
                 "hello", nullptr},
        DataCase{"BinHex", EMB("<Size>3</Size><Filter>BinHex</Filter><Buffer>41 42\n43</Buffer>"),
                 "ABC", nullptr},
        DataCase{"UnknownFilter", EMB("<Size>3</Size><Filter>Zip</Filter><Buffer>QUJD</Buffer>"),
                 nullptr, "Unsupported binary encoding"},
        DataCase{"SizeZero", EMB("<Size>0</Size><Filter>Base64</Filter><Buffer>QUJD</Buffer>"), "",
                 nullptr},
        DataCase{"SizeNegative", EMB("<Size>-4</Size><Buffer>QUJD</Buffer>"), "", nullptr},
        DataCase{"NoBuffer", EMB("<Size>3</Size>"), "", nullptr},
        DataCase{"SizeBelowBuffer", EMB("<Size>2</Size><Buffer>QUJD</Buffer>"), "AB", nullptr},
        DataCase{"SizeSlightlyAbove", EMB("<Size>4</Size><Buffer>QUJD</Buffer>"), "ABC", nullptr},
        DataCase{"SizeHuge", EMB("<Size>2000000000000</Size><Buffer>QUJD</Buffer>"), nullptr,
                 "Corrupt resource data: size exceeds the buffer"},
        DataCase{"BadBase64", EMB("<Size>3</Size><Buffer>Q*JD</Buffer>"), nullptr,
                 "Corrupt resource data: invalid encoding"},
        DataCase{"OddHex", EMB("<Size>2</Size><Filter>BinHex</Filter><Buffer>414</Buffer>"),
                 nullptr, "Corrupt resource data: invalid encoding"},
        DataCase{"StorageNone",
                 "<R><Storage>None</Storage><Data><Size>3</Size>"
                 "<Buffer>QUJD</Buffer></Data></R>",
                 "", nullptr},
        DataCase{"StorageUnknownKeepsEmbedded",
                 "<R><Storage>Cloud</Storage><Data><Size>3</Size>"
                 "<Buffer>QUJD</Buffer></Data></R>",
                 "ABC", nullptr}),
    [](const auto& info) { return std::string(info.param.Name); });
#undef EMB

TEST(ResourceXml, ElementsAndDefaults)
{
    auto doc = ParseXml("<R><Storage>None</Storage><BitmapWidth>12,5</BitmapWidth>"
                        "<BitmapHeight>-3</BitmapHeight><BitmapDpi>600</BitmapDpi>"
                        "<FileName>a.png</FileName><RelativeFileName>x\\a.png</RelativeFileName>"
                        "</R>");
    TdtpResource r;
    r.LoadFromXML(doc->Root());
    EXPECT_FLOAT_EQ(r.DocumentWidth(), 12.5f);
    EXPECT_FLOAT_EQ(r.DocumentHeight(), 0.0f);
    EXPECT_FLOAT_EQ(r.DocumentDpi(), 300.0f);
    EXPECT_EQ(r.Storage(), rsNone);
    EXPECT_EQ(r.FileName(), QStringLiteral("a.png"));
    EXPECT_EQ(r.RelativeFileName(), QStringLiteral("x\\a.png"));

    // Every element is written; an empty embedded resource writes no "Data".
    TdtpResource empty;
    auto out = SaveXml(empty);
    std::vector<std::string> names;
    for (TXmlNode* n : out->Root()->Elements())
        names.emplace_back(n->NameUtf8());
    EXPECT_EQ(names, (std::vector<std::string>{"ClassName", "ArchiveName", "FileName", "Storage",
                                               "RelativeFileName", "BitmapWidth", "BitmapHeight",
                                               "BitmapDpi"}));
    EXPECT_EQ(out->Root()->ReadString("ClassName"), QStringLiteral("TdtpResource"));
    TdtpResource back;
    back.LoadFromXML(out->Root());
    EXPECT_TRUE(back.IsEmpty());

    TdtpResource full;
    full.LoadFromBytes(Payload(100, 'q'), QStringLiteral(".bin"));
    auto withData = SaveXml(full);
    const TXmlNode* data = withData->Root()->NodeByName("Data");
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->ReadInteger("Size", -1), 100);
    EXPECT_EQ(data->ReadString("Filter"), QStringLiteral("Base64"));
    EXPECT_FALSE(full.StreamModified());
    EXPECT_EQ(ErrorOf([&] { back.LoadFromXML(nullptr); }),
              QStringLiteral("XML node is not assigned"));
}

// --- external files --------------------------------------------------------------------------

class ResourceExternal : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        SetResourceProgramFolder(FDir.path());
    }
    void TearDown() override { SetResourceProgramFolder(QString()); }
    QString Path(const char* rel) const { return FDir.filePath(QString::fromLatin1(rel)); }
    QByteArray LoadStored(const QString& fileName, const QString& relative = QString())
    {
        auto doc = CreateXmlDocument("R");
        doc->Root()->WriteString("FileName", fileName);
        doc->Root()->WriteString("RelativeFileName", relative);
        doc->Root()->WriteString("Storage", QStringLiteral("External"));
        TdtpResource r;
        r.LoadFromXML(doc->Root());
        return r.Bytes();
    }
    QTemporaryDir FDir;
};

TEST_F(ResourceExternal, SearchOrderAndMappedPaths)
{
    ASSERT_TRUE(WriteFile(Path("cliparts/Logo.EMF"), "emf"));
    ASSERT_TRUE(WriteFile(Path("textures/wood.png"), "wood"));
    ASSERT_TRUE(WriteFile(Path("photo.jpg"), "photo"));
    struct Case
    {
        QString FileName, Relative;
        QByteArray Expected;
    } cases[] = {
        {QStringLiteral("C:\\Program Files\\Quillmar\\Glimmerhall\\cliparts\\Logo.EMF"), {}, "emf"},
        {QStringLiteral("c:\\program files (x86)\\quillmar\\glimmerhall\\Cliparts\\logo.emf"),
         {},
         "emf"},
        {QStringLiteral("D:\\gone\\wood.png"), QStringLiteral("textures\\wood.png"), "wood"},
        {QStringLiteral("D:\\gone\\wood.png"), QStringLiteral("TEXTURES\\Wood.PNG"), "wood"},
        {FDir.path() + QStringLiteral("/PHOTO.JPG"), {}, "photo"},
        {FDir.path() + QStringLiteral("/photo.jpg"), QStringLiteral("textures/wood.png"), "photo"},
        {QStringLiteral("D:\\gone\\nothing.png"), QStringLiteral("..\\nothing.png"), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LoadStored(c.FileName, c.Relative), c.Expected) << c.FileName.toStdString();
}

TEST_F(ResourceExternal, RefusesDevicesFifosAndFolders)
{
    ASSERT_EQ(::mkfifo(QFile::encodeName(Path("pipe.svg")).constData(), 0600), 0);
    QDir().mkpath(Path("folder.png"));
    for (const QString& name : {QStringLiteral("/dev/zero"), Path("pipe.svg"), Path("folder.png"),
                                QStringLiteral("/dev/null")}) {
        EXPECT_EQ(LoadStored(name), QByteArray()) << name.toStdString();
        TdtpResource r;
        EXPECT_EQ(ErrorOf([&] { r.LoadFromFile(name); }),
                  QStringLiteral("File does not exist: %1").arg(name));
        EXPECT_NE(ErrorOf([&] { ReadRegularFile(name); }), QStringLiteral("<no error>"));
    }
}

TEST_F(ResourceExternal, DocumentNamedFileIsOnlyRead)
{
    const QString file = Path("readonly.bin");
    ASSERT_TRUE(WriteFile(file, "original"));
    ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner));
    auto doc = CreateXmlDocument("R");
    doc->Root()->WriteString("FileName", file);
    doc->Root()->WriteString("Storage", QStringLiteral("External"));
    TByteResource r;
    r.R.SetAllowExternalOverwrite(true);
    r.R.LoadFromXML(doc->Root());
    EXPECT_EQ(r.Object(), QByteArray("original"));
    r.R.SetObjectRef(std::make_unique<TBytesObject>("changed"));
    auto out = SaveXml(r.R);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("original"));
    // The change is not written to the file, so it is still pending and kept in memory.
    EXPECT_TRUE(r.R.StreamModified());
    r.R.Drop();
    EXPECT_EQ(r.Object(), QByteArray("changed"));
}

TEST_F(ResourceExternal, LoadFromFileWithSizeRecordsRelativeName)
{
    ASSERT_TRUE(WriteFile(Path("sub/pic.bin"), "pic"));
    TdtpResource r;
    r.SetStorage(rsExternal);
    r.LoadFromFile(Path("sub/pic.bin"), 40, 30, 150);
    EXPECT_EQ(r.RelativeFileName(), QStringLiteral("sub/pic.bin"));
    EXPECT_FLOAT_EQ(r.DocumentWidth(), 40);
    EXPECT_FLOAT_EQ(r.DocumentDpi(), 0);
    EXPECT_EQ(r.Bytes(), QByteArray("pic"));
    TdtpResource gone;
    gone.LoadFromFile(Path("sub/none.bin"), 1, 1, 0);
    EXPECT_TRUE(gone.Bytes().isEmpty());
}

// --- binary images: fresh entry names --------------------------------------------------------

TEST(ResourceImport, EntriesGetFreshNamesAndNeverShare)
{
    TdtpDocument source, target;
    // The target already holds an entry of the same name (another shape's) and an Index.xml.
    TdtpResource a, b;
    for (TdtpResource* r : {&a, &b}) {
        r->SetDocument(&source);
        r->SetStorage(rsArchive);
    }
    a.LoadFromBytes("bytes of A", QStringLiteral(".bin"));
    b.LoadFromBytes("bytes of B", QStringLiteral(".bin"));
    target.Archive()->StreamWrite(a.ArchiveName(), QByteArray("target's own"));
    target.Archive()->StreamWrite(QStringLiteral("Index.xml"), QByteArray("<Document/>"));
    target.Archive()->StreamWrite(QStringLiteral("Legacy.bin"), QByteArray("legacy"));

    // A shape tree: two resources sharing A's entry, one with B's, one naming Index.xml and one
    // naming an entry the image does not bring but the target has.
    auto xml = CreateXmlDocument("shape");
    a.SaveToXml(xml->Root()->NodeNew("Image"));
    TXmlNode* child = xml->Root()->NodeNew("Shape");
    a.SaveToXml(child->NodeNew("Image"));
    b.SaveToXml(child->NodeNew("Effects")->NodeNew("Texture"));
    TXmlNode* reserved = child->NodeNew("Mask");
    b.SaveToXml(reserved);
    reserved->WriteString("ArchiveName", QStringLiteral("index.XML"));
    TXmlNode* foreign = child->NodeNew("Other");
    b.SaveToXml(foreign);
    foreign->WriteString("ArchiveName", QStringLiteral("LEGACY.BIN"));

    const std::vector<std::pair<QString, QByteArray>> entries = {
        {a.ArchiveName(), source.Archive()->StreamRead(a.ArchiveName())},
        {b.ArchiveName(), source.Archive()->StreamRead(b.ArchiveName())},
        {QStringLiteral("Index.xml"), QByteArray("<Document>evil</Document>")},
        {QStringLiteral("Unreferenced.bin"), QByteArray("unused")},
    };
    const int32_t before = target.Archive()->StreamCount();
    EXPECT_EQ(ImportArchiveEntries(xml->Root(), entries, *target.Archive()), 4);
    EXPECT_EQ(target.Archive()->StreamCount(), before + 4);
    EXPECT_EQ(target.Archive()->StreamRead(a.ArchiveName()), QByteArray("target's own"));
    EXPECT_EQ(target.Archive()->StreamRead(QStringLiteral("Index.xml")), QByteArray("<Document/>"));
    EXPECT_EQ(target.Archive()->StreamRead(QStringLiteral("Legacy.bin")), QByteArray("legacy"));
    EXPECT_FALSE(target.Archive()->StreamExists(QStringLiteral("Unreferenced.bin")));

    struct Expect
    {
        TXmlNode* Node;
        QByteArray Bytes;
    } expects[] = {
        {xml->Root()->NodeByName("Image"), "bytes of A"},
        {child->NodeByName("Image"), "bytes of A"},
        {child->NodeByName("Effects")->NodeByName("Texture"), "bytes of B"},
        {reserved, "<Document>evil</Document>"},
        {foreign, ""},
    };
    QStringList seen;
    for (const Expect& e : expects) {
        const QString name = e.Node->ReadString("ArchiveName");
        if (!e.Bytes.isEmpty()) {
            EXPECT_TRUE(name.startsWith(QStringLiteral("TMP"))) << name.toStdString();
            EXPECT_FALSE(seen.contains(name));
            seen << name;
        } else {
            EXPECT_TRUE(name.isEmpty());
        }
        TdtpResource r;
        r.SetDocument(&target);
        r.LoadFromXML(e.Node);
        EXPECT_EQ(r.Bytes(), e.Bytes);
    }
}

TEST(ResourceImport, NothingWithoutResourceElements)
{
    TdtpDocument target;
    auto xml = CreateXmlDocument("shape");
    xml->Root()->WriteString("ArchiveName", QStringLiteral("x.bin")); // not inside a resource
    const std::vector<std::pair<QString, QByteArray>> entries = {
        {QStringLiteral("x.bin"), QByteArray("x")}, {QString(), QByteArray("y")}};
    EXPECT_EQ(ImportArchiveEntries(xml->Root(), entries, *target.Archive()), 0);
    EXPECT_EQ(ImportArchiveEntries(nullptr, entries, *target.Archive()), 0);
    EXPECT_EQ(target.Archive()->StreamCount(), 0);
}

// Writes the seed corpus of the resource XML fuzz target with our own writer:
// PLAKORA_SEED_DIR=fuzz/corpus/fuzz_resource_xml test_engine
//   --gtest_also_run_disabled_tests --gtest_filter='*WriteFuzzSeeds*'
TEST(ResourceSeeds, DISABLED_WriteFuzzSeeds)
{
    const QString dir = qEnvironmentVariable("PLAKORA_SEED_DIR");
    ASSERT_FALSE(dir.isEmpty());
    auto save = [&](const char* name, TdtpResource& r) {
        auto doc = CreateXmlDocument("Image");
        r.SaveToXml(doc->Root());
        QFile f(QDir(dir).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(doc->SaveToBytes());
    };
    TdtpResource embedded;
    embedded.LoadFromBytes(Payload(200, 'k'), QStringLiteral(".bin"));
    save("embedded.xml", embedded);

    TdtpBitmapResource hck, png;
    TBitmap32 b(6, 4);
    for (int i = 0; i < 24; ++i)
        b.Bits()[i] = 0xFF000000u | uint32_t(i * 0x0A0B0C);
    hck.LoadFromBitmap(&b, QString());
    save("bitmap_hck.xml", hck);
    png.LoadFromBitmap(&b, QStringLiteral(".png"));
    png.SetDocumentWidth(20);
    png.SetDocumentHeight(10);
    png.SetDocumentDpi(150);
    save("bitmap_png.xml", png);

    TdtpDocument doc;
    TdtpResource archive;
    archive.SetDocument(&doc);
    archive.SetStorage(rsArchive);
    archive.LoadFromBytes("abc", QStringLiteral(".bin"));
    save("archive.xml", archive);

    TdtpResource external;
    external.SetStorage(rsExternal);
    external.SetFileName(QStringLiteral("C:\\Program Files\\Quillmar\\Glimmerhall\\a.png"));
    external.SetRelativeFileName(QStringLiteral("textures\\a.png"));
    save("external.xml", external);
}

// Shape persistence: the base elements of the shape XML, the children, the binary image that
// packs the XML with the shape's archive entries, copies, and the undo note of a removed child.
#include "engine/model/dtpShape.h"

#include "Color32.h"
#include "XmlDocument.h"
#include "engine/edit/dtpUndoImage.h"
#include "engine/model/dtpCommand.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpError.h"
#include "engine/resources/dtpResource.h"
#include "engine/storage/dtpBinaryImage.h"
#include "engine/storage/sdStorage.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace plakora {

namespace {

const char* const kAnchorNames[9] = {"default",  "PosXProp", "PosYProp",  "SizeXProp", "SizeYProp",
                                     "LeftLock", "TopLock",  "RightLock", "BottomLock"};

// Values from a file are bounded so that a damaged or hostile file cannot produce sizes that
// later drive allocations or endless loops.
constexpr float kMaxCoordinate = 1.0e6f; // millimetres
constexpr float kMaxSize = 1.0e5f;       // millimetres
constexpr float kMaxCurb = 1.0e4f;
constexpr float kMaxRatio = 1.0e6f;

float Bounded(float v, float lo, float hi)
{
    if (!std::isfinite(v)) return 0.0f;
    return std::clamp(v, lo, hi);
}

} // namespace

void TdtpShape::SaveToXml(TXmlNode* Node) const
{
    if (!Node) return;
    Node->WriteString("ClassName", ClassName());
    Node->WriteColor("BHandleEdgeColor", uint32_t(ColorToRGB(TColor(FBHandleEdgeColor))));
    Node->WriteBool("AllowResize", FAllowResize);
    Node->WriteBool("AllowMove", FAllowMove);
    Node->WriteBool("AllowRotate", FAllowRotate);
    Node->WriteBool("AllowSelect", FAllowSelect);
    Node->WriteBool("AllowDelete", FAllowDelete);
    Node->WriteBool("AllowEdit", FAllowEdit);
    TXmlNode* anchors = Node->NodeNew("Anchors");
    for (int i = 0; i < 9; ++i)
        anchors->WriteBool(kAnchorNames[i], FAnchors.Contains(TShapeAnchorKind(i)));
    Node->WriteFloat("AspectRatio", FAspectRatio);
    Node->WriteFloat("CurbLeft", FCurbLeft);
    Node->WriteFloat("CurbTop", FCurbTop);
    Node->WriteFloat("CurbRight", FCurbRight);
    Node->WriteFloat("CurbBottom", FCurbBottom);
    Node->WriteFloat("StoredCurbLeft", FStoredCurbLeft);
    Node->WriteFloat("StoredCurbTop", FStoredCurbTop);
    Node->WriteFloat("StoredCurbRight", FStoredCurbRight);
    Node->WriteFloat("StoredCurbBottom", FStoredCurbBottom);
    Node->WriteFloat("ConstraintMinHeight", FConstraints.MinHeight);
    Node->WriteFloat("ConstraintMinWidth", FConstraints.MinWidth);
    Node->WriteFloat("ConstraintMaxHeight", FConstraints.MaxHeight);
    Node->WriteFloat("ConstraintMaxWidth", FConstraints.MaxWidth);
    Node->WriteFloat("DocAngle", FDocAngle);
    Node->WriteFloat("DocLeft", FDocLeft);
    Node->WriteFloat("DocTop", FDocTop);
    Node->WriteFloat("DocHeight", FDocHeight);
    Node->WriteFloat("DocWidth", FDocWidth);
    Node->WriteBool("Flipped", FFlipped);
    Node->WriteBool("Grouped", FGrouped);
    Node->WriteBool("Mirrored", FMirrored);
    Node->WriteString("Name", FName);
    Node->WriteBool("PreserveAspect", FPreserveAspect);
    Node->WriteInteger("Tag", FTag);
    Node->WriteBool("Visible", FVisible);
    Node->WriteHex("MasterAlpha", FMasterAlpha, 2);
    Node->WriteFloat("CacheDPM", FCacheDpm);
    for (size_t i = 0; i < FShapes.size(); ++i) {
        TXmlNode* child = Node->NodeNew("Shape");
        child->SetAttributeInteger("Index", int64_t(i) + 1);
        FShapes[i]->SaveToXml(child);
    }
    if (FDocument)
        Fire(FDocument->OnShapeSaveAdditionalInfo, FDocument, const_cast<TdtpShape*>(this), Node);
}

void TdtpShape::LoadFromXml(const TXmlNode* Node)
{
    Clear();
    LoadFromXmlAfter(Node, 0);
}

void TdtpShape::LoadFromXmlAfter(const TXmlNode* Node, int32_t ChildrenRead)
{
    if (!Node) throw EDtpError("XML node is not assigned");
    FBHandleEdgeColor = Node->ReadColor("BHandleEdgeColor", 0xFFFFFF);
    FAllowResize = Node->ReadBool("AllowResize", true);
    FAllowRotate = Node->ReadBool("AllowRotate", true);
    FAllowSelect = Node->ReadBool("AllowSelect", true);
    FAllowDelete = Node->ReadBool("AllowDelete", true);
    FAllowEdit = Node->ReadBool("AllowEdit", true);
    FAllowMove = Node->ReadBool("AllowMove", true);
    FAspectRatio = Bounded(Node->ReadSingle("AspectRatio", 0), 0, kMaxRatio);
    FCurbLeft = Bounded(Node->ReadSingle("CurbLeft", 0), -kMaxCurb, kMaxCurb);
    FCurbTop = Bounded(Node->ReadSingle("CurbTop", 0), -kMaxCurb, kMaxCurb);
    FCurbRight = Bounded(Node->ReadSingle("CurbRight", 0), -kMaxCurb, kMaxCurb);
    FCurbBottom = Bounded(Node->ReadSingle("CurbBottom", 0), -kMaxCurb, kMaxCurb);
    FStoredCurbLeft = Bounded(Node->ReadSingle("StoredCurbLeft", 0), -kMaxCurb, kMaxCurb);
    FStoredCurbTop = Bounded(Node->ReadSingle("StoredCurbTop", 0), -kMaxCurb, kMaxCurb);
    FStoredCurbRight = Bounded(Node->ReadSingle("StoredCurbRight", 0), -kMaxCurb, kMaxCurb);
    FStoredCurbBottom = Bounded(Node->ReadSingle("StoredCurbBottom", 0), -kMaxCurb, kMaxCurb);
    if (const TXmlNode* anchors = Node->NodeByName("Anchors")) {
        TShapeAnchors a;
        for (int i = 0; i < 9; ++i)
            if (anchors->ReadBool(kAnchorNames[i], false)) a.Include(TShapeAnchorKind(i));
        FAnchors = a;
    }
    FConstraints.MinHeight = Bounded(Node->ReadSingle("ConstraintMinHeight", 0), 0, kMaxSize);
    FConstraints.MinWidth = Bounded(Node->ReadSingle("ConstraintMinWidth", 0), 0, kMaxSize);
    FConstraints.MaxHeight = Bounded(Node->ReadSingle("ConstraintMaxHeight", 0), 0, kMaxSize);
    FConstraints.MaxWidth = Bounded(Node->ReadSingle("ConstraintMaxWidth", 0), 0, kMaxSize);
    StoreDocAngle(Node->ReadSingle("DocAngle", 0));
    FDocLeft = Bounded(Node->ReadSingle("DocLeft", 0), -kMaxCoordinate, kMaxCoordinate);
    FDocTop = Bounded(Node->ReadSingle("DocTop", 0), -kMaxCoordinate, kMaxCoordinate);
    FDocHeight = Bounded(Node->ReadSingle("DocHeight", 0), 0, kMaxSize);
    FDocWidth = Bounded(Node->ReadSingle("DocWidth", 0), 0, kMaxSize);
    FFlipped = Node->ReadBool("Flipped", false);
    FMirrored = Node->ReadBool("Mirrored", false);
    {
        const QString old = std::exchange(FName, Node->ReadString("Name"));
        if (FParent && FParent->ShapeIndexOf(this) >= 0) FParent->ChildNameChanged(old, FName);
    }
    FGrouped = Node->ReadBool("Grouped", false);
    FPreserveAspect = Node->ReadBool("PreserveAspect", false);
    FTag = Node->ReadInteger("Tag", 0);
    FVisible = Node->ReadBool("Visible", true);
    FMasterAlpha = uint32_t(std::clamp<int32_t>(Node->ReadInteger("MasterAlpha", 255), 0, 255));
    FCacheDpm = Bounded(Node->ReadSingle("CacheDPM", 0), 0, 1000);

    int32_t i = ChildrenRead;
    for (const TXmlNode* el : Node->Elements())
        if (el->NameUtf8() == "Shape") LoadChildFromXml(el, i);
    if (FDocument)
        Fire(FDocument->OnShapeLoadAdditionalInfo, FDocument, this, const_cast<TXmlNode*>(Node));
}

void TdtpShape::ReleaseHeldCurbs()
{
    // Children first: a group's curbs take in those of its children. Shapes its making
    // added held theirs too.
    for (const auto& c : FShapes)
        c->ReleaseHeldCurbs();
    if (!FCurbsHeld) return;
    FCurbsHeld = false;
    UpdateCurbs();
}

void TdtpShape::LoadChildFromXml(const TXmlNode* Element, int32_t& Index)
{
    const TdtpShapeClass cls = FindShapeClass(Element->ReadString("ClassName"));
    // The child's curbs follow its size, outline and effects: they are worked out once it has
    // been read, not after its making and each property read (each rebuilt its outline).
    TdtpShape* held = nullptr;
    try {
        TdtpShape* child = GetShape(Index);
        if (!child) {
            // Shapes its making adds hold their curbs too.
            struct THoldNewCurbs
            {
                THoldNewCurbs() { ++sHoldNewShapesCurbs; }
                ~THoldNewCurbs() { --sHoldNewShapesCurbs; }
            };
            std::unique_ptr<TdtpShape> made;
            {
                const THoldNewCurbs hold;
                made = cls->Create();
            }
            ShapeAdd(std::move(made));
            child = GetShape(GetShapeCount() - 1);
        }
        held = child;
        child->FCurbsHeld = true;
        child->LoadFromXml(Element);
        std::exchange(held, nullptr)->ReleaseHeldCurbs();
        child->InvalidateSimple(); // the area its curbs now take
        child->AfterLoad();
        ++Index;
    } catch (...) {
        // A child read in part may stay: its curbs are worked out all the same.
        if (TdtpShape* s = std::exchange(held, nullptr)) {
            try {
                s->ReleaseHeldCurbs();
            } catch (...) {
            }
        }
        // A child that cannot be read is dropped; the rest of the shape loads.
        if (GetShapeCount() > 0 && GetShapeCount() > Index) ShapeDelete(GetShapeCount() - 1);
    }
}

std::unique_ptr<TdtpShape> TdtpShape::CreateFromXml(TdtpShapeClass AClass, const TXmlNode* Node)
{
    if (!AClass) AClass = TdtpShape::StaticClass();
    std::unique_ptr<TdtpShape> s = AClass->Create();
    s->LoadFromXml(Node);
    return s;
}

// --- binary image --------------------------------------------------------------------------

QByteArray TdtpShape::AsBinaryString() const
{
    QStringList names;
    AddArchiveResourceNames(names);
    auto doc = CreateXmlDocument("shape");
    SaveToXml(doc->Root());
    return WriteBinaryImage(names, FDocument ? FDocument->Archive() : nullptr, *doc);
}

void TdtpShape::SetAsBinaryString(const QByteArray& Value)
{
    if (Value.isEmpty()) return;
    TBinaryImage image = ReadBinaryImage(Value, "shape");
    SetFromBinaryImage(image);
}

void TdtpShape::SetFromBinaryImage(TBinaryImage& Image)
{
    // Entries arrive under fresh names, so a resource never shares an entry with a shape
    // that is already in the archive.
    ImportBinaryImageEntries(Image, FDocument ? FDocument->Archive() : nullptr);
    LoadFromXml(Image.Xml->Root());
    AfterLoad();
}

std::unique_ptr<TdtpShape> TdtpShape::CreateCopy() const
{
    auto* self = const_cast<TdtpShape*>(this);
    const TdtpResourceStorage previous = GetStorage();
    self->SetStorage(rsEmbedded);
    std::unique_ptr<TdtpShape> copy;
    try {
        auto doc = CreateXmlDocument("shape");
        SaveToXml(doc->Root());
        copy = CreateFromXml(ClassType(), doc->Root());
    } catch (...) {
        self->SetStorage(previous);
        throw;
    }
    self->SetStorage(previous);
    return copy;
}

void TdtpShape::Assign(const TdtpShape* Source)
{
    if (!Source) return;
    Clear();
    SetAsBinaryString(Source->AsBinaryString());
    AssignEvents(Source);
}

// --- undo note of a removed child ----------------------------------------------------------

void TdtpShape::AddUndoShape(int32_t Command, TdtpShape* Shape)
{
    if (!Shape || Command != cmdShapeInsert || !FDocument || !FDocument->RecordsCommands()) return;
    // With the SessionRefs of the shapes inside it: later steps name those shapes too.
    TUndoNote note = WriteUndoImage(*Shape, Shape->Index());
    // The image carries the shape's archive entries. They stay in the archive here: an
    // extracted shape usually comes back at once (a group, a z-order move), and ShapeDelete
    // removes the temporary entries of a shape that is really deleted.
    auto cmd =
        std::make_unique<TdtpCommand>(cmdShapeInsert, FSessionRef, QStringLiteral("ClassName"),
                                      Shape->ClassName(), std::move(note.Stream));
    cmd->SetPictures(std::move(note.Pictures));
    FDocument->RecordCommand(std::move(cmd));
}

} // namespace plakora

// A test shape whose picture lives in a resource of its document (an archive entry when the
// resource is stored so), for the tests of what happens to resources when shapes are copied,
// moved, grouped and deleted. Each test names its own class with DTP_SHAPE_CLASS.
#pragma once

#include "XmlDocument.h"
#include "engine/model/dtpShape.h"
#include "engine/resources/dtpResource.h"

namespace plakora {

template <class TBase> class TResourceShapeOf : public TBase
{
public:
    TdtpResource Image;
    void SetDocument(TdtpDocument* Value) override
    {
        TBase::SetDocument(Value);
        Image.SetDocument(Value);
    }
    void SaveToXml(TXmlNode* Node) const override
    {
        TBase::SaveToXml(Node);
        const_cast<TdtpResource&>(Image).SaveToXml(Node->NodeNew("Image"));
    }
    void LoadFromXml(const TXmlNode* Node) override
    {
        TBase::LoadFromXml(Node);
        if (const TXmlNode* i = Node->NodeByName("Image")) Image.LoadFromXML(i);
    }
    void AddArchiveResourceNames(QStringList& Names) const override
    {
        TBase::AddArchiveResourceNames(Names);
        Image.AddArchiveResourceNames(Names);
    }
};

} // namespace plakora

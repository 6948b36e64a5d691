// The contact panel as the frames see it: whether the contact database is connected, the
// caption and current text of each field's data edit, and the frame that shows which edit a
// shape is bound to. A shape is bound to a field when its Tag is 1 and its name is that
// field's data edit. The rows are fixed (the table below); the panel itself is the main
// window's, reached only through this interface.
#pragma once

#include <QString>

#include <array>
#include <cstdint>

namespace plakora {

struct TContactFieldRow
{
    const char* Edit;    // the data edit whose name a bound shape takes
    const char* Caption; // the caption of its label until the language changes it
    const char* Field;   // the contact table's field
};

inline constexpr int32_t ContactFieldCount = 14;
// In the order of the text frame's field list.
extern const std::array<TContactFieldRow, ContactFieldCount> ContactFieldRows;
// The row whose data edit has this name, or -1.
int32_t ContactFieldRowOfEdit(const QString& Name);

// The data edit an image shape bound to the contact's logo is named after.
inline constexpr const char* LogoEditName = "sDBEdit15";

// The Tag of a shape bound to a contact field.
inline constexpr int32_t BoundShapeTag = 1;

class TfrContactFields
{
public:
    virtual ~TfrContactFields() = default;
    // The database is connected (the panel's search box is enabled).
    virtual bool ContactsConnected() const = 0;
    // The caption of row Row's label and the current text of its data edit.
    virtual QString FieldCaption(int32_t Row) const = 0;
    virtual QString FieldText(int32_t Row) const = 0;
    // Shows the frame around row Row's data edit.
    virtual void ShowFieldFrame(int32_t Row) = 0;
    // The logo of the current contact: its file when that is one a picture may be read from
    // (a regular file of bounded size), else empty.
    virtual QString LogoFile() const = 0;
    // Shows the frame around the logo's data edit; hides the frame.
    virtual void ShowLogoFrame() = 0;
    virtual void HideFieldFrame() = 0;
};

} // namespace plakora

/*
 * Draws the sample business cards as vector documents, plus two small pictures built in the same
 * way. The recipe lists pair a category and a name with a builder function, and a caller runs the
 * builder on a document sized as NewCard makes it. A builder lays down its background first, then
 * adds shapes and texts through small helpers that hand ownership to the document and return a
 * plain pointer for further settings. Shapes added later lie over earlier ones, so the order of
 * calls is part of the drawing. Shapes go to the current page, which matters only to the design
 * with two sides.
 */
#include "Cards.h"

#include "Pictures.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "engine/shapes/dtpBitmapShape.h"
#include "engine/shapes/dtpCropBitmap.h"
#include "engine/shapes/dtpLineShape.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "engine/text/dtpPolygonText.h"
#include "engine/text/dtpTransformText.h"
#include "platform/imageio/ImageIO.h"
#include "platform/xml/XmlDocument.h"

namespace plakora::content {

namespace {

// The card's size in millimetres. Many positions in the builders are plain numbers measured for 90
// x 50, and so are the pixel size in PictureBackground and the format name written by NewCard, so
// changing these two values alone doesn't rescale a design.
constexpr float kW = 90, kH = 50;

// Colours are Windows colour values: red in the lowest byte.
constexpr TColor Rgb(uint32_t R, uint32_t G, uint32_t B)
{
    // The channels aren't masked, so each must stay within 0 to 0xFF or it spills into the next
    // one. For example Rgb(0x1F, 0x4E, 0x9A) gives 0x9A4E1F.
    return TColor(R | (G << 8) | (B << 16));
}

// The font name is built once, on the first call, and shared by reference, so it is ready whenever
// a style's default value asks for it.
const QString& SansFont()
{
    static const QString f = QStringLiteral("Tahoma");
    return f;
}

// Tells Text which point of the line its X stands for: the left edge, the middle or the right
// edge.
enum TPlace : uint8_t
{
    plLeft,
    plCentre,
    plRight
};

// The look of one text. Body() fills this by position (font, points, colour), so the order of the
// first three fields must not change without changing that initialiser too.
struct TTextStyle
{
    QString Font = SansFont();
    float Pts = 8;
    TColor Color = Rgb(0x20, 0x20, 0x20);
    bool Bold = false;
    bool Italic = false;
};

// Gives the shape to the document and returns a pointer that doesn't own it, for settings made
// after the shape is added. The pointer must not be deleted by the caller, nor used after the
// document has dropped the shape.
template <class T> T* Add(TdtpDocument& D, std::unique_ptr<T> Shape)
{
    // Taken before the move, since the unique_ptr is null afterwards.
    T* p = Shape.get();
    D.ShapeAdd(std::move(Shape));
    return p;
}

// An outline text at X (its left, centre or right), Y its top; bound to a contact field when
// Field names one of the panel's edits.
template <class T = TdtpPolygonText>
T* Text(TdtpDocument& D, const QString& Value, const TTextStyle& S, float X, float Y,
        TPlace Place = plLeft, const QString& Field = QString())
{
    // The font settings and the text come before the placing below, because the width that
    // centring and right alignment subtract depends on them.
    T* t = Add(D, std::make_unique<T>());
    t->SetFontName(S.Font);
    t->SetFontHeightPts(S.Pts);
    t->SetBold(S.Bold);
    t->SetItalic(S.Italic);
    t->SetFontColor(S.Color);
    t->SetText(Value);
    // X becomes the left edge here. A text 30 mm wide placed at 45 starts at 30 when centred, and
    // one placed at 82 starts at 52 when aligned right. With plLeft, X stays as given.
    if (Place == plCentre) X -= t->DocWidth() / 2;
    if (Place == plRight) X -= t->DocWidth();
    t->SetDocLeft(X);
    t->SetDocTop(Y);
    // With no Field the name and the tag keep their defaults and the text stays plain decoration,
    // as "est. 1998" in Badge does. A bound text carries both the field's name and the tag 1, the
    // same pair that LogoPlace sets on its image.
    if (!Field.isEmpty()) {
        t->SetName(Field);
        t->SetTag(1);
    }
    return t;
}

// A filled shape of class T with its box at X, Y. An Outline of 0 or less switches the outline off
// and leaves its width and colour untouched, so OutlineColor counts only together with a positive
// Outline.
template <class T>
T* Polygon(TdtpDocument& D, float X, float Y, float W, float H, TColor Fill, float Outline = 0,
           TColor OutlineColor = 0)
{
    T* p = Add(D, std::make_unique<T>());
    p->SetDocBounds(X, Y, W, H);
    p->SetFillColor(Fill);
    p->SetUseFill(true);
    p->SetUseOutline(Outline > 0);
    if (Outline > 0) {
        p->SetOutlineWidth(Outline);
        p->SetOutlineColor(OutlineColor);
    }
    return p;
}

// A frame without a fill.
TdtpRoundRectShape* Frame(TdtpDocument& D, float Inset, float Width, TColor Color, float Corner)
{
    // The inset is taken off both sides: an Inset of 3 gives a box of 84 x 44 at 3, 3. It must
    // stay below 25, half the card's height, or nothing is left of the box.
    auto* f = Polygon<TdtpRoundRectShape>(D, Inset, Inset, kW - 2 * Inset, kH - 2 * Inset, Color,
                                          Width, Color);
    // Polygon always turns the fill on, so it has to be turned off afterwards, or the frame would
    // cover the background under it.
    f->SetUseFill(false);
    f->SetCornerWidth(Corner);
    f->SetCornerHeight(Corner);
    return f;
}

// Gives a background its common name and locks it against moving, resizing and turning. Plain and
// picture backgrounds both pass through here, so they are marked alike.
void MakeBackground(TdtpShape& S)
{
    S.SetName(QStringLiteral("tlo"));
    S.SetAllowMove(false);
    S.SetAllowResize(false);
    S.SetAllowRotate(false);
}

// Must come before the other shapes of a page, since it covers the whole card and would hide what
// was added earlier. It uses the card's size, which is why BuildFace draws its own rectangle.
void ColourBackground(TdtpDocument& D, TColor Color)
{
    MakeBackground(*Polygon<TdtpRectangleShape>(D, 0, 0, kW, kH, Color));
}

// A picture as the page's background, stored in the card's archive.
void PictureBackground(TdtpDocument& D, void (*Paint)(TBitmap32&, int32_t, int32_t))
{
    // The pixel size follows from the card's: 90 / 25.4 * 150 is about 531 and 50 / 25.4 * 150
    // about 295. A new card size or resolution needs new numbers here and in the load call below.
    TBitmap32 b;
    // 150 dots per inch is what a card's background needs on screen and in the gallery.
    Paint(b, 531, 295);
    // JPEG keeps no transparency, which costs nothing here as the picture fills the whole card.
    // LogoPlace needs a see-through surround and therefore uses PNG.
    TJpegWriteOptions options;
    options.Quality = 82;
    auto* shape = Add(D, std::make_unique<TdtpBitmapShape>());
    shape->SetDocBounds(0, 0, kW, kH);
    shape->Image()->LoadFromBytes(EncodeJpeg(b, options), QStringLiteral(".jpg"), kW, kH, 150);
    MakeBackground(*shape);
}

// A drawn emblem: a star in a ring.
void Emblem(TdtpDocument& D, float Cx, float Cy, float R, TColor Ring, TColor Star)
{
    // The ring is a full disc, and the star added after it covers its middle. The star's box
    // reaches 0.7 R to each side of the centre: with R = 10 and Cx = 45 it starts at 38 and is 14
    // wide.
    Polygon<TdtpEllipseShape>(D, Cx - R, Cy - R, 2 * R, 2 * R, Ring);
    auto* s = Polygon<TdtpStarShape>(D, Cx - R * 0.7f, Cy - R * 0.7f, R * 1.4f, R * 1.4f, Star);
    s->SetStarRamiona(5);
    s->SetStarInner(45);
}

// The place of the record's logo: an image bound to the logo field, showing a sample logo
// (an emblem drawn on a page of its own) until a contact's logo takes its place.
void LogoPlace(TdtpDocument& D, float X, float Y, float Size, TColor Ring, TColor Star)
{
    // A scratch document that lives only for this call; just its rendered pixels reach the card.
    // Its page is 20 x 20 mm, so a radius of 9.5 around 10, 10 leaves half a millimetre free at
    // each edge.
    TdtpDocument emblem;
    emblem.DisableUndo();
    emblem.SetPageCount(1);
    emblem.SetCurrentPageIndex(0);
    emblem.CurrentPage()->SetPageWidth(20);
    emblem.CurrentPage()->SetPageHeight(20);
    Emblem(emblem, 10, 10, 9.5f, Ring, Star);
    TBitmap32 picture;
    // Rendered with a transparent ground, so the card's background shows around the round emblem.
    emblem.CurrentPage()->ExportToBitmapDIB(picture, 200, 200, 0, dtTransparent);
    auto* logo = Add(D, std::make_unique<TdtpCropBitmap>());
    logo->SetDocBounds(X, Y, Size, Size);
    logo->Image()->LoadFromBytes(EncodePng(picture), QStringLiteral(".png"), Size, Size, 300);
    // The bounds are set once more after loading, so the place ends up Size by Size whatever
    // loading the picture does to them.
    logo->SetDocBounds(X, Y, Size, Size);
    logo->SetName(QStringLiteral("sDBEdit15"));
    logo->SetTag(1);
}

// Chooses the page that the following shapes go to, 0 for the front and 1 for the back. The page
// must already exist; NewCard makes both.
void OnSide(TdtpDocument& D, int32_t Page)
{
    D.SetCurrentPageIndex(Page);
}

// The base style of the cards' small text. It is shared and constant; With works on a copy, so a
// design can't alter it for the others.
const TTextStyle& Body()
{
    static const TTextStyle s{SansFont(), 7, Rgb(0x30, 0x30, 0x30)};
    return s;
}

// S is taken by value, so the style passed in stays as it was. The font and the italic setting
// carry over, but Bold is always overwritten: a bold style passed without the last argument comes
// back not bold.
TTextStyle With(TTextStyle S, float Pts, TColor Color, bool Bold = false)
{
    S.Pts = Pts;
    S.Color = Color;
    S.Bold = Bold;
    return S;
}

// ---- the templates -------------------------------------------------------------------------

void Classic(TdtpDocument& D)
{
    ColourBackground(D, Rgb(0xFF, 0xFF, 0xFF));
    const TColor blue = Rgb(0x1F, 0x4E, 0x9A);
    Text(D, QStringLiteral("Anna Nowak"), With(Body(), 14, Rgb(0x20, 0x20, 0x20), true), 8, 12,
         plLeft, QStringLiteral("sDBEdit6"));
    Text(D, QStringLiteral("Graphic designer"), With(Body(), 8, Rgb(0x70, 0x70, 0x70)), 8, 20.5f,
         plLeft, QStringLiteral("sDBEdit7"));
    Polygon<TdtpRectangleShape>(D, 8, 27, 34, 0.6f, blue);
    Text(D, QStringLiteral("+48 12 345 67 89"), Body(), 8, 31, plLeft, QStringLiteral("sDBEdit8"));
    Text(D, QStringLiteral("anna.nowak@example.com"), Body(), 8, 36, plLeft,
         QStringLiteral("sDBEdit10"));
    Text(D, QStringLiteral("Northwind Studio"), With(Body(), 8, blue, true), 82, 8, plRight,
         QStringLiteral("sDBEdit1"));
}

void CompanyLogo(TdtpDocument& D)
{
    ColourBackground(D, Rgb(0xFF, 0xFF, 0xFF));
    const TColor navy = Rgb(0x1B, 0x2A, 0x49);
    LogoPlace(D, 6, 6, 22, navy, Rgb(0xF2, 0xC1, 0x4E));
    Text(D, QStringLiteral("Northwind Studio"), With(Body(), 13, navy, true), 32, 9, plLeft,
         QStringLiteral("sDBEdit1"));
    Text(D, QStringLiteral("www.example.com"), With(Body(), 7, Rgb(0x50, 0x6A, 0x90)), 32, 17,
         plLeft, QStringLiteral("sDBEdit5"));
    // The strip runs from 37 to 50, the lower edge of the card, and has to be added before the
    // white address lines, which would otherwise lie under it.
    Polygon<TdtpRectangleShape>(D, 0, 37, kW, 13, navy);
    const TTextStyle white = With(Body(), 6.5f, Rgb(0xFF, 0xFF, 0xFF));
    Text(D, QStringLiteral("ul. Długa 12"), white, 6, 39.5f, plLeft, QStringLiteral("sDBEdit3"));
    Text(D, QStringLiteral("00-950 Warszawa"), white, 6, 44, plLeft, QStringLiteral("sDBEdit2"));
    Text(D, QStringLiteral("tel. 22 123 45 67"), white, 84, 39.5f, plRight,
         QStringLiteral("sDBEdit4"));
    Text(D, QStringLiteral("office@example.com"), white, 84, 44, plRight,
         QStringLiteral("sDBEdit11"));
}

// The only design that draws on the back, so it needs a document with at least two pages.
void TwoSides(TdtpDocument& D)
{
    const TColor teal = Rgb(0x0F, 0x5E, 0x63);
    const TColor gold = Rgb(0xF2, 0xC1, 0x4E);
    ColourBackground(D, teal);
    // The star has the background's own teal, so it looks cut out of the gold disc.
    Emblem(D, kW / 2, 19, 10, gold, teal);
    Text(D, QStringLiteral("Northwind Studio"), With(Body(), 13, Rgb(0xFF, 0xFF, 0xFF), true),
         kW / 2, 33, plCentre, QStringLiteral("sDBEdit1"));
    OnSide(D, 1);
    ColourBackground(D, Rgb(0xFF, 0xFF, 0xFF));
    Polygon<TdtpRectangleShape>(D, 0, 0, 4, kH, teal);
    Text(D, QStringLiteral("Anna Nowak"), With(Body(), 12, teal, true), 10, 9, plLeft,
         QStringLiteral("sDBEdit6"));
    Text(D, QStringLiteral("Art director"), With(Body(), 7.5f, Rgb(0x70, 0x70, 0x70)), 10, 16,
         plLeft, QStringLiteral("sDBEdit7"));
    Text(D, QStringLiteral("mobile +48 600 100 200"), Body(), 10, 28, plLeft,
         QStringLiteral("sDBEdit9"));
    Text(D, QStringLiteral("anna@example.com"), Body(), 10, 33, plLeft,
         QStringLiteral("sDBEdit10"));
    Text(D, QStringLiteral("www.example.com"), Body(), 10, 38, plLeft, QStringLiteral("sDBEdit5"));
    // Back to the front, so the document is left on the page where NewCard had put it.
    OnSide(D, 0);
}

void CornerStripes(TdtpDocument& D)
{
    ColourBackground(D, Rgb(0xFF, 0xFF, 0xFF));
    // Both triangles' boxes end at the card's lower right corner (58 + 32 and 70 + 20 are 90, 0 +
    // 50 and 10 + 40 are 50). The smaller, darker one comes second so that it lies on the larger.
    Polygon<TdtpTriangleShape>(D, 58, 0, 32, 50, Rgb(0xF3, 0x9C, 0x12));
    Polygon<TdtpTriangleShape>(D, 70, 10, 20, 40, Rgb(0xD3, 0x54, 0x00));
    Text(D, QStringLiteral("Jan Kowalski"), With(Body(), 13, Rgb(0x22, 0x22, 0x22), true), 7, 10,
         plLeft, QStringLiteral("sDBEdit6"));
    Text(D, QStringLiteral("Sales manager"), With(Body(), 8, Rgb(0xD3, 0x54, 0x00)), 7, 17.5f,
         plLeft, QStringLiteral("sDBEdit7"));
    Text(D, QStringLiteral("+48 12 345 67 89"), Body(), 7, 30, plLeft, QStringLiteral("sDBEdit8"));
    Text(D, QStringLiteral("jan@example.com"), Body(), 7, 35, plLeft, QStringLiteral("sDBEdit10"));
}

void MinimalLine(TdtpDocument& D)
{
    ColourBackground(D, Rgb(0xFA, 0xFA, 0xF7));
    // The upright line at 34 divides the card: the company name ends at 30 on its left, and the
    // personal lines start at 39 on its right. Moving the line means moving both groups.
    auto* line = Add(D, std::make_unique<TdtpLineShape>());
    line->SetPoint(0, {34, 8});
    line->SetPoint(1, {34, 42});
    line->SetLineWidth(0.4f);
    line->SetFillColor(Rgb(0x99, 0x99, 0x99));
    TTextStyle serif = With(Body(), 10, Rgb(0x20, 0x20, 0x20), true);
    // Changes only this local copy; With has no argument for the font.
    serif.Font = QStringLiteral("Times New Roman");
    Text(D, QStringLiteral("Studio"), serif, 30, 20, plRight, QStringLiteral("sDBEdit1"));
    Text(D, QStringLiteral("Eva Lind"), With(Body(), 10, Rgb(0x20, 0x20, 0x20), true), 39, 13,
         plLeft, QStringLiteral("sDBEdit6"));
    Text(D, QStringLiteral("Architect"), With(Body(), 7, Rgb(0x80, 0x80, 0x80)), 39, 19, plLeft,
         QStringLiteral("sDBEdit7"));
    Text(D, QStringLiteral("+48 500 600 700"), Body(), 39, 29, plLeft, QStringLiteral("sDBEdit8"));
    Text(D, QStringLiteral("eva@example.com"), Body(), 39, 34, plLeft, QStringLiteral("sDBEdit10"));
}

// The fullest design: it binds every field from sDBEdit1 to sDBEdit12 once. The address lines
// stand 4 mm apart in 6-point type, so a larger size in small needs new Y values too.
void ContactSheet(TdtpDocument& D)
{
    ColourBackground(D, Rgb(0xFF, 0xFF, 0xFF));
    const TColor green = Rgb(0x2E, 0x7D, 0x32);
    const TTextStyle small = With(Body(), 6, Rgb(0x33, 0x33, 0x33));
    Text(D, QStringLiteral("Greenfield Gardens"), With(Body(), 10, green, true), 5, 5, plLeft,
         QStringLiteral("sDBEdit1"));
    Text(D, QStringLiteral("ul. Polna 3"), small, 5, 14, plLeft, QStringLiteral("sDBEdit3"));
    Text(D, QStringLiteral("31-000 Kraków"), small, 5, 18, plLeft, QStringLiteral("sDBEdit2"));
    Text(D, QStringLiteral("tel./fax 12 400 50 60"), small, 5, 22, plLeft,
         QStringLiteral("sDBEdit4"));
    Text(D, QStringLiteral("www.example.org"), small, 5, 26, plLeft, QStringLiteral("sDBEdit5"));
    Text(D, QStringLiteral("garden@example.org"), small, 5, 30, plLeft,
         QStringLiteral("sDBEdit11"));
    Polygon<TdtpRectangleShape>(D, 47, 14, 0.4f, 30, green);
    Text(D, QStringLiteral("Piotr Zieliński"), With(Body(), 8, Rgb(0x20, 0x20, 0x20), true), 50, 14,
         plLeft, QStringLiteral("sDBEdit6"));
    Text(D, QStringLiteral("Landscape planner"), small, 50, 19, plLeft, QStringLiteral("sDBEdit7"));
    Text(D, QStringLiteral("+48 12 400 50 61"), small, 50, 25, plLeft, QStringLiteral("sDBEdit8"));
    Text(D, QStringLiteral("+48 601 700 800"), small, 50, 29, plLeft, QStringLiteral("sDBEdit9"));
    Text(D, QStringLiteral("piotr@example.org"), small, 50, 33, plLeft,
         QStringLiteral("sDBEdit10"));
    Text(D, QStringLiteral("Garden design · Planting · Care"),
         With(Body(), 6, Rgb(0x60, 0x60, 0x60)), kW / 2, 43, plCentre, QStringLiteral("sDBEdit12"));
}

// The text colours rely on what the painter puts behind them, dark at the top and light at the
// bottom, so a change to PaintSunrise calls for a look at both groups.
void Sunrise(TdtpDocument& D)
{
    PictureBackground(D, PaintSunrise);
    const TColor dark = Rgb(0x4A, 0x1C, 0x0C);
    Text(D, QStringLiteral("Maria Wiśniewska"), With(Body(), 13, dark, true), 7, 8, plLeft,
         QStringLiteral("sDBEdit6"));
    Text(D, QStringLiteral("Travel guide"), With(Body(), 8, dark), 7, 15.5f, plLeft,
         QStringLiteral("sDBEdit7"));
    const TTextStyle light = With(Body(), 7, Rgb(0xFF, 0xF4, 0xE0), true);
    Text(D, QStringLiteral("+48 700 800 900"), light, 7, 40, plLeft, QStringLiteral("sDBEdit8"));
    Text(D, QStringLiteral("maria@example.com"), light, 7, 44.5f, plLeft,
         QStringLiteral("sDBEdit10"));
}

void Waves(TdtpDocument& D)
{
    PictureBackground(D, PaintWaves);
    const TColor navy = Rgb(0x0B, 0x3C, 0x6E);
    Text(D, QStringLiteral("Blue Harbour"), With(Body(), 14, navy, true), kW / 2, 6, plCentre,
         QStringLiteral("sDBEdit1"));
    Text(D, QStringLiteral("Sailing school"), With(Body(), 7.5f, navy), kW / 2, 14, plCentre,
         QStringLiteral("sDBEdit12"));
    const TTextStyle white = With(Body(), 7, Rgb(0xFF, 0xFF, 0xFF), true);
    Text(D, QStringLiteral("Tomasz Nowicki"), white, kW / 2, 36, plCentre,
         QStringLiteral("sDBEdit6"));
    Text(D, QStringLiteral("+48 58 300 40 50"), white, kW / 2, 41, plCentre,
         QStringLiteral("sDBEdit8"));
}

void NightSky(TdtpDocument& D)
{
    PictureBackground(D, PaintNightSky);
    const TColor gold = Rgb(0xF5, 0xD0, 0x6F);
    TTextStyle title = With(Body(), 14, gold, true);
    title.Font = QStringLiteral("Times New Roman");
    // The pointer is kept because Text has no arguments for the outline of the letters, which is
    // added afterwards, when the text is already placed by its right edge.
    auto* name = Text(D, QStringLiteral("Observatory Café"), title, 84, 10, plRight,
                      QStringLiteral("sDBEdit1"));
    name->SetFontUseOutline(true);
    name->SetFontOutlineColor(Rgb(0x60, 0x40, 0x10));
    name->SetFontOutlineWidth(0.15f);
    const TTextStyle light = With(Body(), 7, Rgb(0xE8, 0xEC, 0xF8));
    Text(D, QStringLiteral("open till late"), light, 84, 18, plRight, QStringLiteral("sDBEdit12"));
    Text(D, QStringLiteral("ul. Gwiezdna 7, Toruń"), light, 84, 38, plRight,
         QStringLiteral("sDBEdit3"));
    Text(D, QStringLiteral("www.example.net"), light, 84, 42.5f, plRight,
         QStringLiteral("sDBEdit5"));
}

void Badge(TdtpDocument& D)
{
    ColourBackground(D, Rgb(0xFF, 0xFF, 0xFF));
    const TColor red = Rgb(0xB7, 0x1C, 0x1C);
    // The two discs share the centre 23, 25 (5 + 18 and 9 + 14; 7 + 18 and 11 + 14). The white one
    // is 8 mm smaller across, which leaves a red ring 4 mm wide for the white curved name.
    Polygon<TdtpEllipseShape>(D, 5, 7, 36, 36, red);
    Polygon<TdtpEllipseShape>(D, 9, 11, 28, 28, Rgb(0xFF, 0xFF, 0xFF));
    auto* arc = Text<TdtpCurvedText>(D, QStringLiteral("BAKERY"),
                                     With(Body(), 11, Rgb(0xFF, 0xFF, 0xFF), true), 23, 8, plCentre,
                                     QStringLiteral("sDBEdit1"));
    // Set after Text has returned, so the centring used the width measured before this angle was
    // given.
    arc->SetCurveAngle(40);
    Text(D, QStringLiteral("est. 1998"), With(Body(), 7, red, true), 23, 22.5f, plCentre);
    Text(D, QStringLiteral("Karol Mazur"), With(Body(), 11, Rgb(0x22, 0x22, 0x22), true), 48, 14,
         plLeft, QStringLiteral("sDBEdit6"));
    Text(D, QStringLiteral("Master baker"), With(Body(), 7, red), 48, 20.5f, plLeft,
         QStringLiteral("sDBEdit7"));
    Text(D, QStringLiteral("+48 12 600 70 80"), Body(), 48, 29, plLeft, QStringLiteral("sDBEdit8"));
    Text(D, QStringLiteral("bakery@example.com"), Body(), 48, 33.5f, plLeft,
         QStringLiteral("sDBEdit10"));
}

void Arch(TdtpDocument& D)
{
    ColourBackground(D, Rgb(0xFD, 0xF6, 0xEC));
    const TColor plum = Rgb(0x6A, 0x1B, 0x9A);
    TTextStyle head = With(Body(), 15, plum, true);
    head.Font = QStringLiteral("Times New Roman");
    // T is named here to get a curved text in place of the default class; the returned pointer
    // then has SetCurveAngle.
    auto* arc = Text<TdtpCurvedText>(D, QStringLiteral("Atelier Lumière"), head, kW / 2, 4,
                                     plCentre, QStringLiteral("sDBEdit1"));
    arc->SetCurveAngle(25);
    Text(D, QStringLiteral("Zofia Lewandowska"), With(Body(), 9, Rgb(0x30, 0x30, 0x30), true),
         kW / 2, 25, plCentre, QStringLiteral("sDBEdit6"));
    Text(D, QStringLiteral("Photographer"), With(Body(), 7, plum), kW / 2, 31, plCentre,
         QStringLiteral("sDBEdit7"));
    Text(D, QStringLiteral("+48 690 123 456 · zofia@example.com"),
         With(Body(), 6.5f, Rgb(0x50, 0x50, 0x50)), kW / 2, 41, plCentre,
         QStringLiteral("sDBEdit8"));
}

// On the nearly black ground each text needs its own light colour, since Body() is dark grey and
// would hardly show.
void DarkGold(TdtpDocument& D)
{
    ColourBackground(D, Rgb(0x14, 0x14, 0x16));
    const TColor gold = Rgb(0xD4, 0xAF, 0x37);
    Frame(D, 3, 0.35f, gold, 2);
    TTextStyle serif = With(Body(), 14, gold, true);
    serif.Font = QStringLiteral("Times New Roman");
    auto* name = Text(D, QStringLiteral("Adam Wójcik"), serif, kW / 2, 13, plCentre,
                      QStringLiteral("sDBEdit6"));
    name->SetFontUseOutline(true);
    name->SetFontOutlineColor(Rgb(0x8C, 0x6D, 0x1F));
    name->SetFontOutlineWidth(0.1f);
    Text(D, QStringLiteral("Attorney at law"), With(Body(), 7.5f, Rgb(0xE0, 0xE0, 0xE0)), kW / 2,
         21.5f, plCentre, QStringLiteral("sDBEdit7"));
    const TTextStyle grey = With(Body(), 6.5f, Rgb(0xC0, 0xC0, 0xC0));
    Text(D, QStringLiteral("+48 22 500 60 70"), grey, kW / 2, 33, plCentre,
         QStringLiteral("sDBEdit8"));
    Text(D, QStringLiteral("adam.wojcik@example.com"), grey, kW / 2, 37.5f, plCentre,
         QStringLiteral("sDBEdit10"));
}

void ColourBlock(TdtpDocument& D)
{
    ColourBackground(D, Rgb(0xFF, 0xFF, 0xFF));
    const TColor coral = Rgb(0xE5, 0x4B, 0x4B);
    // The block is 36 mm wide. White and pale texts start 6 mm inside it, and the dark contact
    // lines start at 42, 6 mm beyond its edge, so a new width should move that second column.
    Polygon<TdtpRectangleShape>(D, 0, 0, 36, kH, coral);
    const TTextStyle white = With(Body(), 12, Rgb(0xFF, 0xFF, 0xFF), true);
    Text(D, QStringLiteral("Ola"), white, 6, 15, plLeft, QStringLiteral("sDBEdit6"));
    Text(D, QStringLiteral("Illustrator"), With(Body(), 7, Rgb(0xFF, 0xE8, 0xE8)), 6, 22.5f, plLeft,
         QStringLiteral("sDBEdit7"));
    Text(D, QStringLiteral("+48 510 520 530"), Body(), 42, 18, plLeft, QStringLiteral("sDBEdit8"));
    Text(D, QStringLiteral("ola@example.com"), Body(), 42, 23, plLeft, QStringLiteral("sDBEdit10"));
    Text(D, QStringLiteral("www.example.com"), Body(), 42, 28, plLeft, QStringLiteral("sDBEdit5"));
}

// ---- the blank designs -----------------------------------------------------------------------

void BlankWhite(TdtpDocument& D)
{
    ColourBackground(D, Rgb(0xFF, 0xFF, 0xFF));
}

void BlankFrame(TdtpDocument& D)
{
    ColourBackground(D, Rgb(0xFF, 0xFF, 0xFF));
    Frame(D, 3, 0.3f, Rgb(0x90, 0x90, 0x90), 1.5f);
}

// The sample words are prompts bound to the same fields as the personal lines of Classic, so a
// contact's data goes to the matching places in both.
void BlankFields(TdtpDocument& D)
{
    ColourBackground(D, Rgb(0xFF, 0xFF, 0xFF));
    Text(D, QStringLiteral("Your name"), With(Body(), 12, Rgb(0x20, 0x20, 0x20), true), 8, 12,
         plLeft, QStringLiteral("sDBEdit6"));
    Text(D, QStringLiteral("Position"), With(Body(), 8, Rgb(0x70, 0x70, 0x70)), 8, 19, plLeft,
         QStringLiteral("sDBEdit7"));
    Text(D, QStringLiteral("Phone"), Body(), 8, 31, plLeft, QStringLiteral("sDBEdit8"));
    Text(D, QStringLiteral("E-mail"), Body(), 8, 36, plLeft, QStringLiteral("sDBEdit10"));
}

void BlankCompany(TdtpDocument& D)
{
    ColourBackground(D, Rgb(0xFF, 0xFF, 0xFF));
    Text(D, QStringLiteral("Company"), With(Body(), 12, Rgb(0x20, 0x20, 0x20), true), kW / 2, 10,
         plCentre, QStringLiteral("sDBEdit1"));
    Text(D, QStringLiteral("Street"), Body(), kW / 2, 22, plCentre, QStringLiteral("sDBEdit3"));
    Text(D, QStringLiteral("City"), Body(), kW / 2, 27, plCentre, QStringLiteral("sDBEdit2"));
    Text(D, QStringLiteral("Phone / fax"), Body(), kW / 2, 34, plCentre,
         QStringLiteral("sDBEdit4"));
    Text(D, QStringLiteral("www"), Body(), kW / 2, 39, plCentre, QStringLiteral("sDBEdit5"));
}

} // namespace

// Makes the empty two-sided card that the builders draw on. Undo is switched off before the first
// change, and the front is left as the current page, where a builder starts.
std::unique_ptr<TdtpDocument> NewCard()
{
    auto d = std::make_unique<TdtpDocument>();
    d->DisableUndo();
    d->SetDefaultPageWidth(kW);
    d->SetDefaultPageHeight(kH);
    d->SetPageCount(2);
    // The pages are sized one by one besides the defaults set above, so both have the card's size
    // however the document made them.
    for (int32_t i = 0; i < 2; ++i) {
        d->Pages(i)->SetPageWidth(kW);
        d->Pages(i)->SetPageHeight(kH);
    }
    d->Pages(0)->SetName(QStringLiteral("Front"));
    d->Pages(1)->SetName(QStringLiteral("Back"));
    d->SetCurrentPageIndex(0);
    d->SetFontEmbedding(false);
    d->SetShowMargins(false);
    // Runs when the document is saved, long after this function has returned; it captures nothing,
    // so it holds no reference that could go stale. Without a node it writes nothing.
    d->OnSaveAdditionalInfo = [](TdtpDocument*, TXmlNode* Node) {
        if (!Node) return;
        Node->WriteString("ShowBleeds", QStringLiteral("NIE"));
        Node->WriteString("PaperVendor", QStringLiteral("Standard"));
        // Must agree with kW and kH, as it names the paper format by its size.
        Node->WriteString("PaperModel", QStringLiteral("Standard 90x50"));
    };
    return d;
}

// The builders are local to this file, so a new design can be reached from outside only once it
// has an entry here or in BlankRecipes. The builders run when a caller invokes Build, not while
// the list is made.
std::vector<TCardRecipe> TemplateRecipes()
{
    const QString business = QStringLiteral("Business"), pictures = QStringLiteral("Pictures"),
                  creative = QStringLiteral("Creative");
    return {
        {business, QStringLiteral("Classic"), Classic},
        {business, QStringLiteral("Company with logo"), CompanyLogo},
        {business, QStringLiteral("Two sides"), TwoSides},
        {business, QStringLiteral("Corner stripes"), CornerStripes},
        {business, QStringLiteral("Minimal line"), MinimalLine},
        {business, QStringLiteral("Contact sheet"), ContactSheet},
        {pictures, QStringLiteral("Sunrise"), Sunrise},
        {pictures, QStringLiteral("Waves"), Waves},
        {pictures, QStringLiteral("Night sky"), NightSky},
        {creative, QStringLiteral("Badge"), Badge},
        {creative, QStringLiteral("Arch"), Arch},
        {creative, QStringLiteral("Dark gold"), DarkGold},
        {creative, QStringLiteral("Colour block"), ColourBlock},
    };
}

std::vector<TCardRecipe> BlankRecipes()
{
    const QString blank = QStringLiteral("Blank");
    return {
        {blank, QStringLiteral("White"), BlankWhite},
        {blank, QStringLiteral("Frame"), BlankFrame},
        {blank, QStringLiteral("Name and contacts"), BlankFields},
        {blank, QStringLiteral("Company and address"), BlankCompany},
    };
}

// Expects a document whose page already has the card's size, unlike BuildFace, which sizes the
// page itself.
void BuildNoImage(TdtpDocument& D)
{
    ColourBackground(D, Rgb(0xE8, 0xE8, 0xE8));
    Frame(D, 6, 0.6f, Rgb(0xA0, 0xA0, 0xA0), 2);
    // The two lines are the diagonals of a box set 12 mm in from the card's edges (90 - 12 = 78,
    // 50 - 12 = 38). They cross at 45, 25, and the caption is added last so that it lies over the
    // crossing.
    auto* a = Add(D, std::make_unique<TdtpLineShape>());
    a->SetPoint(0, {12, 12});
    a->SetPoint(1, {78, 38});
    a->SetLineWidth(0.5f);
    a->SetFillColor(Rgb(0xB8, 0xB8, 0xB8));
    auto* b = Add(D, std::make_unique<TdtpLineShape>());
    b->SetPoint(0, {12, 38});
    b->SetPoint(1, {78, 12});
    b->SetLineWidth(0.5f);
    b->SetFillColor(Rgb(0xB8, 0xB8, 0xB8));
    Text(D, QStringLiteral("No picture"), With(Body(), 18, Rgb(0x70, 0x70, 0x70), true), kW / 2, 19,
         plCentre);
}

// The shapes are stacked from back to front: the face has to come after the hair and the neck,
// whose inner parts it hides, and the eyes and the mouth after the face.
void BuildFace(TdtpDocument& D)
{
    // A friendly drawn face, 50 x 50 mm.
    D.CurrentPage()->SetPageWidth(50);
    D.CurrentPage()->SetPageHeight(50);
    MakeBackground(*Polygon<TdtpRectangleShape>(D, 0, 0, 50, 50, Rgb(0xCF, 0xE8, 0xF6)));
    Polygon<TdtpEllipseShape>(D, 9, 5, 32, 30, Rgb(0x5D, 0x40, 0x37));    // hair
    Polygon<TdtpRectangleShape>(D, 18, 34, 14, 8, Rgb(0xF1, 0xC2, 0x9B)); // neck
    // The ellipse reaches down to 64, past the page's lower edge at 50, so only its upper part
    // falls on the page.
    Polygon<TdtpEllipseShape>(D, 4, 40, 42, 24, Rgb(0x3F, 0x6F, 0xB5));   // shoulders
    Polygon<TdtpEllipseShape>(D, 13, 10, 24, 28, Rgb(0xF6, 0xCF, 0xAE));  // face
    Polygon<TdtpEllipseShape>(D, 18, 20, 4, 4, Rgb(0x33, 0x33, 0x33));
    Polygon<TdtpEllipseShape>(D, 28, 20, 4, 4, Rgb(0x33, 0x33, 0x33));
    Polygon<TdtpEllipseShape>(D, 19.5f, 29, 11, 4, Rgb(0xC6, 0x5A, 0x5A)); // smile
    // Skin-coloured and lying over the mouth: it spans 28 to 31 against the mouth's 29 to 33, so
    // only a curved strip along the lower edge stays red. Added before the mouth, it would leave a
    // full ellipse.
    Polygon<TdtpEllipseShape>(D, 19.5f, 28, 11, 3, Rgb(0xF6, 0xCF, 0xAE));
}

} // namespace plakora::content

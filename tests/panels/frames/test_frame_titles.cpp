// The titles of the frames that count the shapes they edit, in every shipped language: the
// count takes the form its number asks for (Polish "1 element", "2 elementy", "5 elementów").
#include "FrameTestFixture.h"
#include "panels/ItemCount.h"
#include "panels/effects/frEffect.h"
#include "panels/frames/frTextShape.h"

#include "engine/model/dtpShellServices.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "engine/text/dtpTextShape.h"
#include "platform/lang/LangFile.h"

#include <QLabel>

using namespace plakora;
using namespace plakora::test;

namespace {

// Checks how a count is worded, first through the counting functions alone and then through the
// titles of real frames. A TShippedConstants object loads one language file and stands in as the
// shell services while it lives, and the titles take their words from there. FrameTitles adds and
// selects shapes, builds a frame over them and reads its title label. The services pointer is
// shared by the tests, so each one that swaps it puts the earlier one back.
const QString SourceContent = QStringLiteral(PLAKORA_SOURCE_CONTENT_DIR);

// The constants of one shipped language file, as the program hands them to the panels.
struct TShippedConstants : TShellServices
{
    explicit TShippedConstants(const QString& Language)
    {
        // The file is loaded before this object becomes the services, so no lookup meets a table
        // that is still being filled. Loaded keeps the result for the test to assert on.
        Loaded = File.LoadFromFile(SourceContent + "/lang/" + Language + ".lng");
        Previous = SetShellServices(this);
    }
    // Objects of this kind must go in the reverse order of their making, or an older pointer would
    // be put back over a newer one.
    ~TShippedConstants() override { SetShellServices(Previous); }
    std::unique_ptr<TOpenImageEnDialog> CreateOpenImageDialog() override { return nullptr; }
    QString LangConstant(const QString& Name) override { return File.Constant(Name); }

    TLangFile File;
    bool Loaded = false;
    TShellServices* Previous = nullptr;
};

class FrameTitles : public FrameTest
{
protected:
    // Count shapes of kind T on the page, all selected.
    template <class T> void SelectNew(int Count)
    {
        std::vector<TdtpShape*> shapes;
        // The shapes lie one unit apart from the top, so no two share a place.
        for (int i = 0; i < Count; ++i)
            shapes.push_back(Add<T>(5, 5 + float(i)));
        doc.ClearSelection();
        for (TdtpShape* s : shapes)
            s->SetSelected(true);
        // front() needs at least one shape, so Count must be 1 or more.
        doc.SetFocusedShape(shapes.front());
    }
    template <class F, class T> QString TitleOf(int Count)
    {
        // The shapes stay on the page after the call; only the selection is cleared. A row with
        // the count 12 leaves 36 shapes behind after its three calls, and the titles still say 12
        // because they count the selected ones.
        SelectNew<T>(Count);
        auto f = Frame<F>();
        const QString title = f->TitleLabel()->text();
        doc.ClearSelection();
        return title;
    }
};

} // namespace

TEST(ItemCount, TheFormOfACountFollowsItsLastDigits)
{
    // 2, 22 and 102 take Few by their last digit, but 12 and 112 take Many because their last two
    // digits are 12. One belongs to the number 1 alone: 21 and 101 are Many.
    const struct
    {
        int64_t Count;
        TCountForm Form;
    } cases[] = {
        {1, TCountForm::One},    {2, TCountForm::Few},     {3, TCountForm::Few},
        {4, TCountForm::Few},    {5, TCountForm::Many},    {0, TCountForm::Many},
        {11, TCountForm::Many},  {12, TCountForm::Many},   {13, TCountForm::Many},
        {14, TCountForm::Many},  {21, TCountForm::Many},   {22, TCountForm::Few},
        {24, TCountForm::Few},   {25, TCountForm::Many},   {101, TCountForm::Many},
        {102, TCountForm::Few},  {112, TCountForm::Many},  {114, TCountForm::Many},
        {1003, TCountForm::Few}, {1011, TCountForm::Many},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CountFormOf(c.Count), c.Form) << c.Count;
}

TEST(ItemCount, WithoutALanguageTheBuiltInEnglish)
{
    // The checks are EXPECTs, which go on after a failure, so the last line is reached and puts
    // the services back.
    TShellServices* before = SetShellServices(nullptr);
    EXPECT_EQ(ItemCountText(1), "1 item");
    EXPECT_EQ(ItemCountText(2), "2 items");
    EXPECT_EQ(ItemCountText(5), "5 items");
    EXPECT_EQ(TitleWithItemCount(QStringLiteral("Shapes"), 3), "Shapes (3 items)");
    SetShellServices(before);
}

TEST(ItemCount, ALanguageTextIsNoFormatString)
{
    struct TOdd : TShellServices
    {
        std::unique_ptr<TOpenImageEnDialog> CreateOpenImageDialog() override { return nullptr; }
        QString LangConstant(const QString& Name) override
        {
            // Only the form for many has a text, and 7 asks for it. Each %d becomes the number,
            // while %s, %1 and %% come out as they stand.
            return Name == QLatin1String("strItemsMany") ? QStringLiteral("%s %1 %d%% %d")
                                                         : QString();
        }
    } odd;
    TShellServices* before = SetShellServices(&odd);
    EXPECT_EQ(ItemCountText(7), "%s %1 7%% 7");
    SetShellServices(before);
}

TEST_F(FrameTitles, TheCountedFramesTitlesInEveryShippedLanguage)
{
    // At a count of 1 the common frame still writes the number, but the text and effect frames
    // show a bare singular title.
    const struct
    {
        const char* Language;
        int Count;
        const char* Shape;  // the common frame, after the shape tab's caption
        const char* Text;   // the text frame
        const char* Effect; // the effect frame
    } cases[] = {
        {"English", 1, " (1 item)", "Text shape", "Shape Effects"},
        {"English", 2, " (2 items)", "Text shapes (2 items)", "Shape Effects (2 items)"},
        {"English", 5, " (5 items)", "Text shapes (5 items)", "Shape Effects (5 items)"},
        {"Polski", 1, " (1 element)", "Pole tekstowe", "Efekty kształtu"},
        {"Polski", 2, " (2 elementy)", "Pola tekstowe (2 elementy)",
         "Efekty kształtu (2 elementy)"},
        {"Polski", 4, " (4 elementy)", "Pola tekstowe (4 elementy)",
         "Efekty kształtu (4 elementy)"},
        {"Polski", 5, " (5 elementów)", "Pola tekstowe (5 elementów)",
         "Efekty kształtu (5 elementów)"},
        {"Polski", 12, " (12 elementów)", "Pola tekstowe (12 elementów)",
         "Efekty kształtu (12 elementów)"},
        {"Polski", 22, " (22 elementy)", "Pola tekstowe (22 elementy)",
         "Efekty kształtu (22 elementy)"},
        {"Deutsch", 1, " (1 Element)", "Textfeld", "Formeffekte"},
        {"Deutsch", 3, " (3 Elemente)", "Textfelder (3 Elemente)", "Formeffekte (3 Elemente)"},
        {"Deutsch", 12, " (12 Elemente)", "Textfelder (12 Elemente)", "Formeffekte (12 Elemente)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Language) + " " + std::to_string(c.Count));
        const TShippedConstants language(QString::fromLatin1(c.Language));
        ASSERT_TRUE(language.Loaded);
        // The extra parentheses keep the comma between the template arguments from splitting the
        // macro's arguments.
        EXPECT_EQ((TitleOf<TfrShape, TdtpRectangleShape>(c.Count)),
                  host.FrameShapeTabCaption() + QString::fromUtf8(c.Shape));
        EXPECT_EQ((TitleOf<TfrTextShape, TdtpTextShape>(c.Count)), QString::fromUtf8(c.Text));
        EXPECT_EQ((TitleOf<TfrEffectBase, TdtpTextShape>(c.Count)), QString::fromUtf8(c.Effect));
    }
}

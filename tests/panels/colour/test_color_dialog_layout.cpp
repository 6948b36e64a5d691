// The colour dialog's edit group in every shipped language: each caption has the room of its
// text, neighbours in a row keep a gap, the three columns keep their rows level and nothing
// leaves the group, also when the language's texts arrive after the dialog is shown.
#include "panels/colour/ColorDialogEx.h"
#include "platform/lang/LangFile.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <tuple>
#include <vector>

using namespace plakora;

namespace {

const QString SourceContent = QStringLiteral(PLAKORA_SOURCE_CONTENT_DIR);
const QString Section = QStringLiteral("sColorDialogFormEx");

// The widgets of the group a user sees, by row (their top), left to right.
std::map<int, std::vector<QWidget*>> Rows(QGroupBox* Group)
{
    std::map<int, std::vector<QWidget*>> rows;
    for (QWidget* w : Group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->isVisible()) rows[w->y()].push_back(w);
    for (auto& [top, row] : rows)
        std::sort(row.begin(), row.end(),
                  [](const QWidget* a, const QWidget* b) { return a->x() < b->x(); });
    return rows;
}

} // namespace

TEST(ColorDialogLayout, EveryShippedLanguageFitsTheEditGroup)
{
    const TColorCmykSource oldSource = SetColorCmykSource({});
    for (const char* language : {"English", "Polski", "Deutsch"}) {
        SCOPED_TRACE(language);
        TLangFile file;
        ASSERT_TRUE(file.LoadFromFile(SourceContent + "/lang/" + language + ".lng"));
        TsColorDialogEx dialog;
        TsColorDialogFormEx form(&dialog);
        dialog.Prepare(form);
        form.show();
        // The language's captions come in once the form is up, as the language layer sends
        // them.
        int captions = 0;
        for (const QString& key : file.Keys(Section)) {
            if (!key.endsWith(QLatin1String(".Caption"))) continue;
            auto* label = form.findChild<QLabel*>(key.chopped(8));
            if (!label || label->parentWidget() != form.sGroupBox1) continue;
            label->setText(file.Value(Section, key));
            ++captions;
        }
        EXPECT_EQ(captions, 11); // H S B, R G B, Hex, C M Y K
        QCoreApplication::processEvents();

        QGroupBox* group = form.sGroupBox1;
        const QRect inside = group->contentsRect();
        int labels = 0;
        for (const auto& [top, row] : Rows(group)) {
            for (size_t i = 0; i < row.size(); ++i) {
                QWidget* w = row[i];
                SCOPED_TRACE(w->objectName().toStdString());
                EXPECT_TRUE(inside.contains(w->geometry())) << "inside the group";
                if (auto* l = qobject_cast<QLabel*>(w)) {
                    EXPECT_GE(l->width(), l->fontMetrics().horizontalAdvance(l->text()));
                    ++labels;
                }
                if (i > 0) {
                    EXPECT_GE(w->x() - row[i - 1]->geometry().right(), 2) << "a gap";
                }
            }
        }
        // Every caption and unit is shown: 11 captions, 3 + 4 units.
        EXPECT_EQ(labels, 18);
        // The columns' rows are level with each other.
        for (auto [a, b, c] : {std::tuple{form.sHEdit, form.sREdit, form.sCEdit},
                               {form.sSEdit, form.sGEdit, form.sMEdit},
                               {form.sVEdit, form.sBEdit, form.sYEdit}}) {
            EXPECT_EQ(a->y(), b->y());
            EXPECT_EQ(a->y(), c->y());
        }
        EXPECT_EQ(form.sEditHex->y(), form.sKEdit->y());
        EXPECT_LT(form.sSEdit->y(), form.sVEdit->y());
        EXPECT_LT(form.sVEdit->y(), form.sEditHex->y());
        // The one-letter captions say what they stand for.
        EXPECT_FALSE(form.findChild<QLabel*>(QStringLiteral("lbHue"))->toolTip().isEmpty());
    }
    SetColorCmykSource(oldSource);
}

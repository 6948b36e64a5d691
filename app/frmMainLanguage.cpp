// The main window's languages and skins: the language and skin choosers with the hue and
// saturation track bars on the settings tab, their filling at start, the language change with
// the texts the program writes itself put back afterwards (the card and paper labels, the
// combo choices, the captions copied from translated ones, the contact field labels, the help
// entry, the page tabs), the skin change, and the sampling of the skin's background colour.
#include "frmMain.h"

#include "LangConstants.h"
#include "LeftPanelWidth.h"
#include "layers/Layers.h"

#include "engine/model/dtpDocument.h"
#include "engine/view/dtpRuler.h"
#include "platform/lang/LangIds.h"
#include "platform/lang/LangManager.h"
#include "platform/skin/SkinManager.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSlider>
#include <QTabBar>
#include <QToolButton>

namespace plakora {

namespace {

QString Plain(QString Caption)
{
    return Caption.remove(u'&');
}

} // namespace

void TfrmMain::BuildLanguageControls(QWidget* Box)
{
    auto* group = new QGroupBox(QStringLiteral("Language and look"), Box);
    group->setObjectName(QStringLiteral("sGroupBox3"));
    auto* form = new QFormLayout(group);
    auto label = [group](const char* name, const char* text) {
        auto* l = new QLabel(QString::fromLatin1(text), group);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    cbLanguage = new QComboBox(group);
    cbLanguage->setObjectName(QStringLiteral("cbLanguage"));
    form->addRow(label("sLabel18", "Language:"), cbLanguage);
    swgl = new QComboBox(group);
    swgl->setObjectName(QStringLiteral("swgl"));
    form->addRow(label("sLabel19", "Themes:"), swgl);
    sTrackBar1 = new QSlider(Qt::Horizontal, group);
    sTrackBar1->setObjectName(QStringLiteral("sTrackBar1"));
    sTrackBar1->setRange(0, 360);
    form->addRow(label("sLabel24", "HUE :"), sTrackBar1);
    sTrackBar2 = new QSlider(Qt::Horizontal, group);
    sTrackBar2->setObjectName(QStringLiteral("sTrackBar2"));
    sTrackBar2->setRange(-100, 100);
    form->addRow(label("sLabel25", "Sat."), sTrackBar2);
    connect(cbLanguage, &QComboBox::activated, this, [this] { cbLanguageChange(); });
    connect(swgl, &QComboBox::activated, this, [this] { swglChange(); });
    connect(sTrackBar1, &QSlider::valueChanged, this, [this] { sTrackBar1Change(); });
    connect(sTrackBar2, &QSlider::valueChanged, this, [this] { sTrackBar2Change(); });
    if (auto* layout = qobject_cast<QFormLayout*>(Box->layout())) layout->insertRow(0, group);
}

void TfrmMain::ScanLanguages()
{
    const QString lang = FFolders.ExeDir + QStringLiteral("lang");
    FLang->ScanFolder(QDir(lang).exists() ? lang : FFolders.ExeDir);
    const QSignalBlocker block(cbLanguage);
    cbLanguage->clear();
    for (int32_t i = 1; i < FLang->LanguageCount(); ++i)
        cbLanguage->addItem(FLang->LanguageName(i));
}

void TfrmMain::ScanSkins()
{
    FSkin->SetSkinDirectory(FFolders.ExeDir + QStringLiteral("skins"));
    FSkin->SetActive(true);
    const QStringList names = FSkin->SkinNames();
    if (!names.isEmpty()) FSkin->SetSkinName(names.first());
    const QSignalBlocker block(swgl);
    swgl->clear();
    swgl->addItems(names);
}

void TfrmMain::ApplyStartLanguageAndSkin()
{
    // Step 15: the skin's colouring, without putting the look on yet.
    FSkin->SetHueAndSaturationQuietly(FGlobals.HUE, -30);
    // Step 16: the stored language and skin.
    FLang->SetCurrentLanguageId(uint16_t(FGlobals.Language2));
    FGlobals.Language = FLang->LanguageName(FLang->CurrentIndex());
    {
        const QSignalBlocker b1(cbLanguage), b2(swgl);
        cbLanguage->setCurrentIndex(FLang->CurrentIndex() - 1);
        swgl->setCurrentIndex(swgl->findText(FGlobals.Themes));
    }
    FSkin->SetSkinName(FGlobals.Themes);
    // Step 17: the track bars show the skin's values.
    const QSignalBlocker b3(sTrackBar1), b4(sTrackBar2);
    sTrackBar1->setValue(FSkin->HueOffset());
    sTrackBar2->setValue(FSkin->Saturation());
}

void TfrmMain::ApplyHelpItemRule()
{
    QAction* help = Action("acHelpContents");
    const uint16_t id = FLang->CurrentLanguageId();
    const QString caption = Plain(Help1->title());
    if (id == LangIdPolish) {
        help->setVisible(false);
    } else if (id == LangIdRomanian) {
        help->setVisible(true);
        help->setText(caption);
    } else {
        help->setVisible(true);
        // The help file is English: the entry says so in the language in use.
        help->setText(FormatLangText(LangConst(QStringLiteral("strHelpInEnglish")), {caption}));
    }
}

void TfrmMain::cbLanguageChange()
{
    // 1. What the translation resets: the run-time labels and the combo choices.
    FDocument->ClearSelection();
    const char* const combos[] = {"cbbResampleMethod", "cbbDefaultPageSize", "spole", "sfiltr",
                                  "sintentnew"};
    const char* const labels[] = {"edDefaultPageWidth", "smanuf1", "sfmtname1", "sbuswidth1",
                                  "sbusheight1"};
    QHash<QString, int> indexes;
    for (const char* name : combos)
        if (auto* c = findChild<QComboBox*>(QString::fromLatin1(name)))
            indexes.insert(QString::fromLatin1(name), c->currentIndex());
    QHash<QString, QString> texts;
    for (const char* name : labels)
        if (auto* l = findChild<QLabel*>(QString::fromLatin1(name)))
            texts.insert(QString::fromLatin1(name), l->text());

    // 2. The language of the chosen entry (the first entry is language 1).
    const int32_t index = cbLanguage->currentIndex() < 0 ? 0 : cbLanguage->currentIndex() + 1;
    FLang->SetCurrentIndex(index);
    FGlobals.Language = FLang->LanguageName(FLang->CurrentIndex());
    FGlobals.Language2 = FLang->CurrentLanguageId();

    // 3. The texts put back or derived from translated ones.
    if (sLayout1) sLayout1->setToolTip(sLayout1->title());
    for (auto it = texts.constBegin(); it != texts.constEnd(); ++it)
        if (auto* l = findChild<QLabel*>(it.key())) l->setText(it.value());
    // The maker and format names follow the layout's labels (while those show one).
    if (svendor && !texts.value(QStringLiteral("smanuf1")).isEmpty())
        svendor->setText(texts.value(QStringLiteral("smanuf1")));
    if (spaper && !texts.value(QStringLiteral("sfmtname1")).isEmpty())
        spaper->setText(texts.value(QStringLiteral("sfmtname1")));
    for (auto it = indexes.constBegin(); it != indexes.constEnd(); ++it)
        if (auto* c = findChild<QComboBox*>(it.key())) {
            const QSignalBlocker block(c);
            c->setCurrentIndex(it.value());
        }
    CopyTranslatedTexts();
    ApplyHelpItemRule();
    RefillPageTabs();
    // The tabs' captions of the new language may need a wider left panel.
    if (FitLeftPanelWidth(*pnlLeft, *pcEdit, FrameWindowHeight()) && FCreated)
        FDocument->ZoomPage();

    // 4. Caption and status.
    UpdateCaption();
    if (FStatusWording) SetPanelText(1, FStatusWording());
    if (menuBar()) menuBar()->update();
}

void TfrmMain::swglChange()
{
    const QString name = swgl->currentText();
    FSkin->SetSkinName(name);
    FGlobals.Themes = name;
    if (name == QLatin1String("Office 2007")) FSkin->SetSaturation(-120);
    SampleSkinBackColor();
}

void TfrmMain::sTrackBar1Change()
{
    if (!FSkin->SkinChanging()) FSkin->SetHueOffset(sTrackBar1->value());
}

void TfrmMain::sTrackBar2Change()
{
    if (!FSkin->SkinChanging()) FSkin->SetSaturation(sTrackBar2->value());
}

void TfrmMain::SampleSkinBackColor()
{
    FSkinBackColor = FSkin->BackgroundColor();
    // The rulers, their panels and the layers list take the skin's background.
    for (QWidget* w : {static_cast<QWidget*>(FRulerTop), static_cast<QWidget*>(FRulerLeft),
                       static_cast<QWidget*>(FRulerCorner), pnlRulerTop, pnlRulerLeft,
                       static_cast<QWidget*>(Layers)}) {
        if (!w) continue;
        QPalette p = w->palette();
        p.setColor(QPalette::Window, FSkinBackColor);
        w->setPalette(p);
        w->update();
    }
}

QString TfrmMain::TranslatedConstant(const QString& Name, const QString& Default) const
{
    const QString text = LangConst(Name);
    return text.isEmpty() ? Default : text;
}

} // namespace plakora

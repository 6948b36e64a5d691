// The start dialog: the first window a start without a document shows, and again after
// "New". The recently used cards as pictures (at most eight) and as a list of names with a
// preview under the mouse, and three ways on: the card wizard, opening a document, or the
// editor with the card as it is. The main window is disabled while the dialog shows and
// enabled again however it goes. It reaches the main window only through TWelcomeHost.
#pragma once

#include <QColor>
#include <QDialog>
#include <QString>
#include <QStringList>

class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace plakora {

class TTilePictures;

class TWelcomeHost
{
public:
    virtual ~TWelcomeHost() = default;
    // The recent files, newest first, after those that are gone left the list and its menu.
    virtual QStringList WelcomeRecentFiles() = 0;
    // Opens a recent file (asking to save the open card first).
    virtual void WelcomeOpenRecent(const QString& Path) = 0;
    // The open action.
    virtual void WelcomeOpenDocument() = 0;
    // Shows the card wizard.
    virtual void WelcomeRunWizard() = 0;
    virtual void WelcomeEnableMain(bool Enabled) = 0;
    // The window the dialog keeps above.
    virtual QWidget* WelcomeMainWindow() const = 0;
    // The picture of a card without one ("noimage.jpg").
    virtual QString WelcomeNoImage() const = 0;
    // Captions the main window's controls carry: "acFileNew" and "acFileOpen" (the translated
    // hints of its buttons),
    // "strDesignWizard", "strBackToEditor", "strRecent".
    virtual QString WelcomeCaption(const QString& Name) const = 0;
    // The main window's language and skin lists, their chosen entries (-1: none), and the
    // choice of an entry there (which changes the language or skin of the whole program).
    virtual QStringList WelcomeLanguages() const { return {}; }
    virtual int32_t WelcomeLanguageIndex() const { return -1; }
    virtual void WelcomeChooseLanguage(int32_t) {}
    virtual QStringList WelcomeSkins() const { return {}; }
    virtual int32_t WelcomeSkinIndex() const { return -1; }
    virtual void WelcomeChooseSkin(int32_t) {}
    // Whether the look comes from a skin file.
    virtual bool WelcomeSkinIsPacked() const { return true; }
    // Samples the skin's background colour anew (the main window paints its panels with it)
    // and answers it; an invalid colour leaves the dialog's own.
    virtual QColor WelcomeSampleSkinColor() { return {}; }
};

// At most this many recent cards get a picture.
inline constexpr int32_t WelcomeThumbnails = 8;

class Twelcome : public QDialog
{
public:
    explicit Twelcome(TWelcomeHost& Host);
    ~Twelcome() override;

    void FormShow();
    // Opens recent entry Index (of the pictures or the list).
    void ImageEnMView1ImageSelect(int32_t Index);
    void sBitBtn1Click();
    void sBitBtn2Click();
    void sBitBtn3Click();
    void historyClick(QListWidgetItem* Item);
    // The preview of the list entry under the mouse.
    void historyMouseMove(QListWidgetItem* Item);
    // The language and skin choosers: the same entry chosen on the main window.
    void cbLanguageChange();
    void swglChange();

    // The recent files the dialog shows now.
    const QStringList& RecentFiles() const { return FRecent; }
    TTilePictures* Pictures() const { return FPictures; }

    QListWidget* ImageEnMView1 = nullptr;
    QPushButton* sBitBtn1 = nullptr;
    QPushButton* sBitBtn2 = nullptr;
    QPushButton* sBitBtn3 = nullptr;
    QLabel* srecent1 = nullptr;
    QListWidget* history = nullptr;
    QGroupBox* sGroupBox1 = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* Image2 = nullptr;
    QComboBox* cbLanguage = nullptr;
    QComboBox* swgl = nullptr;
    QLabel* sLabel18 = nullptr;
    QLabel* sLabel19 = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    bool eventFilter(QObject* Watched, QEvent* e) override;

private:
    void SetCaptions();
    // The lists and their entries as the main window has them.
    void CopyChoosers();
    // Closes the dialog, then runs the way on.
    template <class F> void CloseThen(F Then);

    TWelcomeHost& FHost;
    QStringList FRecent;
    // Shown over the pictures while there is no recent card.
    QLabel* FNoRecent = nullptr;
    TTilePictures* FPictures = nullptr;
};

} // namespace plakora

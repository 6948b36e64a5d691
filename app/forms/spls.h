// The start-up splash and the About box, one form: the product picture with its tagline and a
// progress bar that fills in 1.25 s and then closes the splash after 100 ms, or (height 397)
// the picture cut to a strip above the web links (each address under its caption), the maker's
// line, the translator's credit when a language file gives one, and "Ok". The links open only
// http and https addresses; a page no browser can show is told with its address.
#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace plakora {

// What the form shows of the main window: the captions of its "Templates" and "Check for
// updates" menu items.
struct TsplsTexts
{
    QString TemplatesCaption = QStringLiteral("Templates");
    QString UpdateCaption = QStringLiteral("Check for updates");
};

inline constexpr int32_t SplashHeight = 178;
inline constexpr int32_t AboutHeight = 397;

class Tspls : public QDialog
{
public:
    explicit Tspls(const TsplsTexts& Texts = {}, QWidget* Parent = nullptr);
    ~Tspls() override;

    // A fresh form of the height's role, shown modally and freed; answers the modal result.
    static int Execute(int32_t Height, const TsplsTexts& Texts = {});
    // The set-up Execute does before showing: the height and the role.
    void Prepare(int32_t Height);
    bool IsAbout() const { return FHeight == AboutHeight; }

    void FormShow();
    // One tick of the progress timer.
    void Timer1Timer();
    // How the 100 ms before closing are waited for (a single-shot timer unless a test sets
    // its own clock); the event loop goes on meanwhile.
    std::function<void(int32_t Ms, std::function<void()> Then)> Schedule;
    // Opens a link's address (the main window's checked opener unless a test sets its own).
    std::function<bool(const QString& Address)> OpenLink;
    // The addresses behind the three links.
    QString LinkAddress(int32_t Link) const;

    QLabel* Image1 = nullptr;
    // The product's tagline on the picture.
    QLabel* lbTagline = nullptr;
    QProgressBar* pgb1 = nullptr;
    QTimer* Timer1 = nullptr;
    QLabel* sLabelFX3 = nullptr;
    QLabel* sLabel6 = nullptr;
    QLabel* sWebLabel1 = nullptr;
    QLabel* sLabel7 = nullptr;
    QLabel* sWebLabel2 = nullptr;
    QLabel* sLabel1 = nullptr;
    QLabel* sWebLabel4 = nullptr;
    QLabel* sLabel5 = nullptr;
    QLabel* stranslated1 = nullptr;
    QPushButton* sBitBtn1 = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    // The tagline's font as large as its room lets it be.
    void FitTagline();
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* Watched, QEvent* e) override;

private:
    TsplsTexts FTexts;
    int32_t FHeight = SplashHeight;
    bool FClosing = false;
};

} // namespace plakora

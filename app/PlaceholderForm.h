// Stand-ins for the program's long-lived forms whose own work is not built yet: each exists
// for the whole run under its form's name, as the real one will, and when shown says only
// that it is not available yet, with a button to close it.
#pragma once

#include <QDialog>
#include <QString>

#include <functional>

namespace plakora {

class TPlaceholderForm : public QDialog
{
public:
    // Name: the form's object name; Title: what the user knows it as ("Print preview").
    TPlaceholderForm(const QString& Name, const QString& Title, QWidget* Parent = nullptr);
    const QString& Title() const { return FTitle; }
    // Called when the form closes, however it is closed.
    std::function<void()> OnClose;

protected:
    // Every way of closing (the button, Escape, the window's close box) ends here.
    void done(int r) override;

private:
    QString FTitle;
};

} // namespace plakora

#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLabel w("Plakora");
    w.resize(800, 600);
    w.show();
    return app.exec();
}

// plakora_retouch_try PICTURE [TOOL [OUTPUT]]: opens the retouch dialog on a picture file with
// the tool numbered TOOL (1 red eye, 2 clone, 3 erase, 4 retouch, 5 restore; 1 by default) and,
// when it closes with OK, writes the result to OUTPUT as PNG.
#include "panels/retouch/RDworkshop1.h"

#include <QApplication>
#include <QImage>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: plakora_retouch_try PICTURE [TOOL [OUTPUT]]\n");
        return 2;
    }
    QImage picture(QString::fromLocal8Bit(argv[1]));
    if (picture.isNull()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    plakora::TBitmap32 bitmap;
    bitmap.AssignFromImage(picture);
    plakora::TRDworkshop1 dialog;
    dialog.SetImage(bitmap);
    dialog.StartWith(plakora::TRetouchTool(argc > 2 ? std::atoi(argv[2]) : 1));
    if (dialog.exec() != QDialog::Accepted) return 0;
    if (argc > 3) dialog.Image().ImageView().save(QString::fromLocal8Bit(argv[3]), "PNG");
    return 0;
}

// Build tool: writes the largest picture of the programs' icon file as the
// PNG that the installed menu entries show.
//   icon_png INPUT.ico OUTPUT.png
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>

int main(int argc, char **argv)
{
    if (argc != 3) {
        return 2;
    }
    QImageReader reader(QString::fromLocal8Bit(argv[1]));
    QImage best;
    do {
        QImage image = reader.read();
        if (image.width() > best.width()) {
            best = image;
        }
    } while (reader.jumpToNextImage());
    return !best.isNull() && best.save(QString::fromLocal8Bit(argv[2]), "PNG") ? 0 : 1;
}

// The pictures: a planet with its orbit for the background, lettered
// plates for the buttons, a globe of linked points for the offer.
#include "setup/gui/pictures.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <cmath>

namespace setup::gui {

namespace {

// Draws the installer's pictures in code. Paint picks one of three painters by its argument: the
// background, a lettered plate that serves both states of a button, or the offer's globe. Each
// painter makes a pixmap of fixed size, fills it with black, draws on it and returns it. Nothing
// is kept between calls, so each call paints again, and Qt needs its application object to exist
// first. Frame is the colour shared by the orbit and the offer's points.
const QColor Frame(238, 88, 34);

QPixmap Background()
{
    QPixmap pixmap(256, 256);
    pixmap.fill(Qt::black);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Stars at fixed places.
    p.setPen(QColor(200, 200, 220));
    unsigned seed = 7;
    for (int i = 0; i < 90; i++) {
        // The fixed seed gives the same sky each time; unsigned overflow simply wraps. The shift
        // by 8 skips the low bits, which repeat in short cycles.
        seed = seed * 1103515245u + 12345u;
        int x = static_cast<int>((seed >> 8) % 256);
        seed = seed * 1103515245u + 12345u;
        int y = static_cast<int>((seed >> 8) % 256);
        p.drawPoint(x, y);
    }
    // The planet's far edge lies about 114 from this centre, inside the radius of 120, so the
    // shading reaches the whole disc.
    QRadialGradient sea(QPointF(100, 150), 120, QPointF(70, 120));
    sea.setColorAt(0, QColor(90, 160, 230));
    sea.setColorAt(0.7, QColor(20, 70, 150));
    sea.setColorAt(1, QColor(5, 15, 40));
    p.setBrush(sea);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(110, 160), 100, 100);
    p.setBrush(QColor(70, 140, 60, 200));
    p.drawEllipse(QPointF(80, 140), 30, 18);
    p.drawEllipse(QPointF(140, 190), 24, 14);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Frame, 2));
    p.drawEllipse(QPointF(110, 160), 135, 40);
    return pixmap;
}

QPixmap Plate(const char *text, bool pressed)
{
    QPixmap pixmap(120, 40);
    pixmap.fill(Qt::black);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient shade(0, 0, 0, 40);
    // Swapping the dark and light ends makes the pressed plate look sunken.
    shade.setColorAt(0, pressed ? QColor(60, 24, 8) : QColor(110, 50, 20));
    shade.setColorAt(1, pressed ? QColor(120, 50, 20) : QColor(40, 16, 6));
    p.setBrush(shade);
    p.setPen(QPen(QColor(180, 70, 30), 1));
    // The half-pixel edges put the one-pixel outline on pixel centres, which keeps it sharp under
    // antialiasing.
    p.drawRoundedRect(QRectF(3.5, 3.5, 113, 33), 8, 8);
    QFont font;
    font.setPixelSize(17);
    font.setBold(true);
    p.setFont(font);
    p.setPen(pressed ? QColor(255, 220, 180) : QColor(250, 250, 250));
    p.drawText(QRect(pressed ? 1 : 0, pressed ? 1 : 0, 120, 40), Qt::AlignCenter, text);
    return pixmap;
}

QPixmap Offer()
{
    QPixmap pixmap(96, 96);
    pixmap.fill(Qt::black);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(90, 170, 240), 2));
    p.drawEllipse(QPointF(48, 48), 40, 40);
    p.drawEllipse(QPointF(48, 48), 18, 40);
    p.drawLine(8, 48, 88, 48);
    p.setBrush(Frame);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 5; i++) {
        // Five points 72 degrees apart on the globe's rim; the first is at (88, 48), the right end
        // of the line.
        double a = i * 2.0 * 3.14159265 / 5.0;
        p.drawEllipse(QPointF(48 + 40 * std::cos(a), 48 + 40 * std::sin(a)), 5, 5);
    }
    return pixmap;
}

} // namespace

QPixmap Paint(Picture picture)
{
    switch (picture) {
    case Picture::Background:
        return Background();
    case Picture::InstallNormal:
    case Picture::InstallPressed:
        return Plate("Install", picture == Picture::InstallPressed);
    case Picture::ExitNormal:
    case Picture::ExitPressed:
        return Plate("Exit", picture == Picture::ExitPressed);
    case Picture::PlayNormal:
    case Picture::PlayPressed:
        return Plate("Play", picture == Picture::PlayPressed);
    case Picture::HomepageNormal:
    case Picture::HomepagePressed:
        return Plate("Homepage", picture == Picture::HomepagePressed);
    case Picture::Offer:
        return Offer();
    }
    // A value outside the enumeration gives a null pixmap.
    return {};
}

} // namespace setup::gui

// The installer's pictures, painted at start: the main dialog's background,
// the normal and pressed pictures of its four buttons, and the offer's
// picture. Painting them keeps binary images out of the sources.
#pragma once

#include <QPixmap>

namespace setup::gui {

enum class Picture {
    Background = 137, // 256 x 256
    InstallNormal = 131,
    InstallPressed = 132,
    ExitNormal = 133,
    ExitPressed = 134,
    PlayNormal = 135,
    PlayPressed = 136,
    HomepageNormal = 141,
    HomepagePressed = 142,
    Offer = 146,
};

QPixmap Paint(Picture picture);

} // namespace setup::gui

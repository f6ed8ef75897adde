/* Resource ids and the style bits the program's resources use. Shared by the
   resource scripts (through the resource compiler's preprocessor) and the
   code, so it holds only #define lines. */
#ifndef TETHERIX_RESOURCE_H
#define TETHERIX_RESOURCE_H

#define IDI_TETHERIX 101

#define IDS_NEED_DIRECTX 2
#define IDS_GAME_DATA 3
#define IDS_INPUT_ERROR 6
#define IDS_DISPLAY_ERROR 7
#define IDS_INSTALL_ERROR 8

#endif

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

/* Dialog templates of the game program (resources/dialogs.rc). */
#define IDD_CONFIRM 119
#define IDD_CONTROLLER 125
#define IDD_DEATHMATCH 113
#define IDD_DEMOLITION 114
#define IDD_DISPLAY 122
#define IDD_HIGH_SCORES 111
#define IDD_HOST 115
#define IDD_JOIN 124
#define IDD_KEYBOARD 134
#define IDD_KING 117
#define IDD_OPTIONS 121
#define IDD_PAUSE 104
#define IDD_PLAYER 110
#define IDD_CONTROLS 112
#define IDD_SETTINGS 120
#define IDD_SOLO 139
#define IDD_SUMMARY 118

/* Window and control style bits the dialog templates use. The program reads
   them back with its own meaning (see ui/dialog_panel.cpp): a trackbar's bit
   0x1 means vertical there, so TBS_HORZ (0) is the only trackbar style. */
#define WS_POPUP 0x80000000
#define WS_CHILD 0x40000000
#define WS_VISIBLE 0x10000000
#define WS_GROUP 0x00020000
#define WS_TABSTOP 0x00010000
#define DS_SETFONT 0x40
#define ES_CENTER 0x1
#define ES_RIGHT 0x2
#define ES_READONLY 0x800
#define SS_BLACKRECT 0x4
#define SBS_VERT 0x1
#define TBS_HORZ 0x0

#endif

#pragma once

// Resource numbers of tavrix.exe, shared by the resource script and the view.
#define IDD_TAVRIX_ABOUT 100
#define IDS_ABOUT_TAVRIX 101
#define IDD_TAVRIX_DIALOG 102
#define IDR_TAVRIX_ICON 128
// The frames around the card types' block fields: named only in the template.
#define IDC_MIFARE_ONE_FRAME 1022
#define IDC_ULTRALIGHT_FRAME 1021
#define IDC_SRIX_FRAME 1027
// The About box's icon.
#define IDC_ABOUT_ICON 1100
#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
// The diagnosis report's dialog and its text box.
#define IDD_TAVRIX_DIAGNOSE 103
#define IDC_DIAGNOSE_REPORT 1101
#define IDC_DIAGNOSE_COPY 1102
// "Watch reader...": what the reader types, its status line and buttons.
#define IDD_TAVRIX_WATCH 104
#define IDC_WATCH_LINES 1103
#define IDC_WATCH_STATUS 1104
#define IDC_WATCH_STOP 1105
#define IDC_WATCH_COPY 1106
// The window menu's commands (context menu and system menu: low four bits clear).
#define IDM_SAVE_SET_CHOICES 0x20
#define IDM_DIAGNOSE 0x30
#define IDM_WATCH 0x40
#define IDM_HISTORY 0x50

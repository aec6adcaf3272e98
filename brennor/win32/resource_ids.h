#pragma once

// Resource numbers of brennor.exe, shared by the resource script and the view.
#define IDD_BRENNOR_ABOUT 100
#define IDS_ABOUT_BRENNOR 101
#define IDD_BRENNOR_DIALOG 102
#define IDR_BRENNOR_ICON 128
// The About box's icon and text controls.
#define IDC_ABOUT_ICON 1100
#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
// The diagnosis report's dialog and its text box.
#define IDD_BRENNOR_DIAGNOSE 103
#define IDC_DIAGNOSE_REPORT 1101
#define IDC_DIAGNOSE_COPY 1102
// The window menu's commands (context menu and system menu: low four bits clear).
#define IDM_DIAGNOSE 0x30
#define IDM_SIGNATURE 0x40
#define IDM_HISTORY 0x50

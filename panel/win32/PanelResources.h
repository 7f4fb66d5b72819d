// PanelResources: the resource numbers of QuovaraPanel.exe: the dialog templates of the
// main window, its five pages and the modal dialogs, the window icon, the About item's
// text, and the system-menu command of that item. The controls inside the templates
// carry the identifiers of panel/logic/ControlTable.
//
// Shared by the .rc file (windres) and the C++ views; constants only.
#pragma once

#define IDD_ABOUT 100
#define IDS_ABOUT_ITEM 101
#define IDD_MAIN 102
#define IDD_BASIC 103
#define IDD_REDIRECTION 104
#define IDD_ADVANCED 105
#define IDD_DOMAIN_FILTER 106
#define IDI_PANEL 107
#define IDD_BACKUP_RESTORE 113
#define IDD_PAGE_EXTENSION 120
#define IDD_DOMAIN 121
#define IDD_REDIRECTION_RULE 122

// The About item of the system menu; a system command whose low four bits are cleared.
#define IDM_ABOUT 0x0010

// Resource and control numbers shared by the .rc file and the C++ code. Only #define lines:
// windres reads this file too.
#ifndef ZUB_RESOURCE_IDS_H
#define ZUB_RESOURCE_IDS_H

#define IDI_MODULE_ICON 100
#define IDB_MODULE_BITMAP 101

// STARTDLG
#define IDC_BITMAP 105
#define IDC_DESTINATION 101
#define IDC_BROWSE 102
#define IDC_TEXT 103
#define IDC_PROGRESS 104
// IDOK (1) is Install, later Close; IDCANCEL (2) is Cancel.

#endif

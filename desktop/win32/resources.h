#pragma once
// Resource ids, shared by the .rc file and the code.

#define IDI_QUORVEL 1
#define IDB_BACKGROUND 101
#define IDB_SPLASH 102

#pragma once

// WinSCard's headers, and the ANSI names of the calls that take text.
// clang-format off
#include <windows.h>
#include <winscard.h>
// clang-format on

#define TB_SCARD_LIST_READERS SCardListReadersA
#define TB_SCARD_CONNECT SCardConnectA

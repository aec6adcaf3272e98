#pragma once

// pcsc-lite's headers, and the names of the calls that take text.
#include <PCSC/winscard.h>
#include <PCSC/wintypes.h>

#define TB_SCARD_LIST_READERS SCardListReaders
#define TB_SCARD_CONNECT SCardConnect

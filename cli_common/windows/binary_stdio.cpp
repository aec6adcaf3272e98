// Standard output and error in binary mode, so every line ends in a bare line feed as on
// Linux and traces compare byte for byte; UTF-8, as every text the programs hold is. A static
// object: it runs before main, ahead of any output, and needs no call in either program.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "reader_link/native_text.h"

namespace {

struct BinaryStdio {
  BinaryStdio() {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    reader_link::UseUtf8Console();
  }
};

const BinaryStdio binaryStdio;

}  // namespace

#pragma once

#include <memory>

namespace brennor_cli {

// The terminal's signals while a download writes the reader. A flash abandoned half-way
// leaves the reader erased and in boot mode, so while a guard lives nothing the terminal does
// by itself ends the program: a closed output (SIGPIPE) and a closed terminal (SIGHUP) are
// ignored, and SIGINT and SIGTERM are only counted, for the download to act on between blocks.
class DownloadSignals {
 public:
  virtual ~DownloadSignals() = default;
  // SIGINT and SIGTERM received since the guard was set up.
  virtual int Interrupts() const = 0;
};

// Sets the handling up (one guard at a time). Destroying the guard gives SIGINT and SIGTERM
// back their earlier handling; SIGPIPE and SIGHUP stay ignored until the program ends, since
// output still buffered is written at exit.
std::unique_ptr<DownloadSignals> GuardDownloadSignals();

}  // namespace brennor_cli

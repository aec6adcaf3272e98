#include "reader_link/outcome.h"

namespace reader_link {

std::string_view FailureKindName(FailureKind kind) {
  switch (kind) {
    case FailureKind::kNone:
      return "none";
    case FailureKind::kNoReader:
      return "no-reader";
    case FailureKind::kAccessDenied:
      return "access-denied";
    case FailureKind::kCannotOpen:
      return "cannot-open";
    case FailureKind::kDeviceIo:
      return "device-io";
    case FailureKind::kReaderRefused:
      return "reader-refused";
    case FailureKind::kBadInput:
      return "bad-input";
    case FailureKind::kFile:
      return "file";
    case FailureKind::kInterrupted:
      return "interrupted";
    case FailureKind::kTimedOut:
      return "timed-out";
  }
  return "unknown";
}

}  // namespace reader_link

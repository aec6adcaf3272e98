/*
 * Quotes one word so that a POSIX shell reads it back unchanged; an empty word gives ''.
 */
#include "recovery_advice.h"

namespace brennor_cli {

std::string ShellQuote(std::string_view word) {
  const auto plain = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("_@%+=:,./-").find(c) != std::string_view::npos;
  };
  bool allPlain = !word.empty();
  for (const char c : word) allPlain = allPlain && plain(c);
  if (allPlain) return std::string(word);
  std::string quoted = "'";
  for (const char c : word) {
    if (c == '\'') {
      // Single quotes allow no escape, so they close first: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace brennor_cli

/*
 * Puts double quotes around a word that is empty or holds a blank or listed character.
 */
#include "recovery_advice.h"

namespace brennor_cli {

std::string ShellQuote(std::string_view word) {
  if (!word.empty() && word.find_first_of(" \t&|<>^()%!,;=") == std::string_view::npos) {
    return std::string(word);
  }
  return "\"" + std::string(word) + "\"";
}

}  // namespace brennor_cli

#pragma once

#include <string>

#include "reader_link/shown_text.h"

namespace reader_link {

// A JSON value (nlohmann's) as text, its strings and keys written by JsonString, so JSON
// escapes what text output escapes and keeps bytes that are not UTF-8. `indent` below 0 gives
// one line; otherwise that many spaces a level, laid out as the library lays it out.
template <typename Json>
std::string DumpJson(const Json& value, int indent = -1, int level = 0) {
  if (value.is_string()) return JsonString(value.template get_ref<const std::string&>());
  const bool object = value.is_object();
  if (!object && !value.is_array()) return value.dump();
  if (value.empty()) return object ? "{}" : "[]";
  const bool pretty = indent >= 0;
  const auto newline = [&](int depth) {
    return pretty ? "\n" + std::string(static_cast<std::size_t>(depth * indent), ' ')
                  : std::string();
  };
  std::string out = object ? "{" : "[";
  for (auto it = value.begin(); it != value.end(); ++it) {
    if (it != value.begin()) out += ',';
    out += newline(level + 1);
    if (object) out += JsonString(it.key()) + (pretty ? ": " : ":");
    out += DumpJson(it.value(), indent, level + 1);
  }
  return out + newline(level) + (object ? "}" : "]");
}

}  // namespace reader_link

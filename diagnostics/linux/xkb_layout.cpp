/*
 * Compiles a layout with xkbcommon and presses each of the reader's keys on it, noting the text
 * that comes out. It works from the names alone and needs neither a display nor a device. When the
 * context or the keymap cannot be made, `error` says so and `keys` stays empty.
 */
#include <xkbcommon/xkbcommon.h>

#include <memory>

#include "diagnostics/reader_keys.h"
#include "diagnostics/system_files.h"

namespace diagnostics {

LayoutFacts KeysUnderXkbLayout(const XkbNames& names) {
  LayoutFacts facts;
  facts.name = LayoutDisplayName(names);
  // The flag keeps variables such as XKB_DEFAULT_LAYOUT from filling in names that are passed as
  // null below; the library's own defaults are used for those.
  const std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context(
      xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES), xkb_context_unref);
  if (!context) {
    facts.error = "the keyboard library could not start";
    return facts;
  }
  xkb_context_set_log_level(context.get(), XKB_LOG_LEVEL_CRITICAL);
  const xkb_rule_names rules{names.rules.empty() ? nullptr : names.rules.c_str(),
                             names.model.empty() ? nullptr : names.model.c_str(),
                             names.layout.c_str(),
                             names.variant.empty() ? nullptr : names.variant.c_str(),
                             names.options.empty() ? nullptr : names.options.c_str()};
  const std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> keymap(
      xkb_keymap_new_from_names(context.get(), &rules, XKB_KEYMAP_COMPILE_NO_FLAGS),
      xkb_keymap_unref);
  if (!keymap) {
    facts.error = "the keyboard library does not know this layout";
    return facts;
  }
  const xkb_mod_index_t shift = xkb_keymap_mod_get_index(keymap.get(), XKB_MOD_NAME_SHIFT);
  for (const auto& key : kReaderKeys) {
    // Each key gets a fresh state, so the Shift held for 'F' is not still down for the 'a' that
    // follows it.
    const std::unique_ptr<xkb_state, decltype(&xkb_state_unref)> state(xkb_state_new(keymap.get()),
                                                                       xkb_state_unref);
    if (key.shift && shift != XKB_MOD_INVALID) {
      xkb_state_update_mask(state.get(), 1u << shift, 0, 0, 0, 0, 0);
    }
    // Linux input codes are 8 below the keyboard library's key codes.
    const auto code = static_cast<xkb_keycode_t>(key.code + 8);
    char text[16] = {};
    // 'A' is code 30 with Shift, so key code 38, and types "Q" on a French layout. A key that
    // gives no text, such as a dead key, leaves the zeroed buffer as an empty string.
    xkb_state_key_get_utf8(state.get(), code, text, sizeof text);
    facts.keys.push_back({key.meant, text});
  }
  return facts;
}

}  // namespace diagnostics

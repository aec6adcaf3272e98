/*
 * Turns a choice of layouts into compiled keymaps that tell what text a run of key presses gives.
 * ChooseLayout gathers the names, from its argument or from the desktop's settings, and Compile
 * makes one typing object of each. Every object owns its own context and keymap, so the layouts
 * share no state. A layout that cannot be compiled ends a named choice with an error, but only
 * leaves a note when the layouts are the desktop's.
 */
#include <xkbcommon/xkbcommon.h>

#include <algorithm>

#include "diagnostics/system_files.h"
#include "key_watch/layout_typing.h"

namespace key_watch {
namespace {

class XkbLayoutTyping final : public LayoutTyping {
 public:
  XkbLayoutTyping(std::string name, xkb_context* context, xkb_keymap* keymap)
      : name_(std::move(name)),
        context_(context, xkb_context_unref),
        keymap_(keymap, xkb_keymap_unref) {}

  std::string name() const override { return name_; }

  std::vector<std::string> Type(const std::vector<KeyPress>& presses) override {
    std::vector<std::string> typed;
    // A keymap without a Shift modifier gives XKB_MOD_INVALID, which is no valid shift count for
    // the mask below; its presses are then typed unshifted.
    const xkb_mod_index_t shift = xkb_keymap_mod_get_index(keymap_.get(), XKB_MOD_NAME_SHIFT);
    for (const auto& press : presses) {
      // A fresh state per key: a dead key or a lock must not change the keys after it.
      const std::unique_ptr<xkb_state, decltype(&xkb_state_unref)> state(
          xkb_state_new(keymap_.get()), xkb_state_unref);
      if (!state) {
        // The result holds one text per press, in order, so a press that fails still takes its
        // place.
        typed.emplace_back();
        continue;
      }
      if (press.shift && shift != XKB_MOD_INVALID) {
        xkb_state_update_mask(state.get(), 1u << shift, 0, 0, 0, 0, 0);
      }
      // Linux input codes are 8 below the keyboard library's key codes.
      char text[16] = {};
      // Code 16 becomes key code 24, which gives "a" on a French layout and "q" on a US one. A key
      // that types nothing gives an empty string.
      xkb_state_key_get_utf8(state.get(), static_cast<xkb_keycode_t>(press.code + 8), text,
                             sizeof text);
      typed.emplace_back(text);
    }
    return typed;
  }

 private:
  std::string name_;
  // Declared before the keymap, so it is released after it.
  std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context_;
  std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> keymap_;
};

// Returns null and fills `error` on failure; on success `error` is left alone and the new object
// takes over both the context and the keymap.
std::unique_ptr<LayoutTyping> Compile(const diagnostics::XkbNames& names, std::string* error) {
  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
  if (context == nullptr) {
    *error = "the keyboard library could not start";
    return nullptr;
  }
  xkb_context_set_log_level(context, XKB_LOG_LEVEL_CRITICAL);
  // These pointers borrow the strings of `names`, which must live through the call below. A null
  // field takes the library's default, and the context's flag keeps environment variables from
  // supplying it.
  const xkb_rule_names rules{names.rules.empty() ? nullptr : names.rules.c_str(),
                             names.model.empty() ? nullptr : names.model.c_str(),
                             names.layout.c_str(),
                             names.variant.empty() ? nullptr : names.variant.c_str(),
                             names.options.empty() ? nullptr : names.options.c_str()};
  xkb_keymap* keymap = xkb_keymap_new_from_names(context, &rules, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (keymap == nullptr) {
    xkb_context_unref(context);
    *error =
        "the keyboard library does not know the layout " + diagnostics::LayoutDisplayName(names);
    return nullptr;
  }
  return std::make_unique<XkbLayoutTyping>(diagnostics::LayoutDisplayName(names), context, keymap);
}

}  // namespace

LayoutChoice ChooseLayout(std::string_view name) {
  LayoutChoice choice;
  std::vector<diagnostics::XkbNames> layouts;
  std::string where;
  if (name.empty()) {
    const auto system = diagnostics::FindSystemLayout();
    if (!system.names) {
      choice.note = "the desktop's layout is not known here (" + system.where +
                    "); --layout NAME compares with one";
      return choice;
    }
    layouts = diagnostics::SplitLayouts(*system.names);
    where = system.where;
  }
  const std::string text(name);
  // For "fr,us" the rounds take 0 to 2 and 3 to 5, then `from` is 6 and the loop ends. "fr," gets
  // a second round with an empty name, which is refused. For the desktop's layouts the text is
  // empty and no round runs.
  for (std::size_t from = 0; !text.empty() && from <= text.size();) {
    const std::size_t comma = std::min(text.find(',', from), text.size());
    const std::string one = text.substr(from, comma - from);
    from = comma + 1;
    const auto open = one.find('(');
    const auto close = one.find(')', open == std::string::npos ? 0 : open);
    // Only plain layout names: a name is handed to the keyboard library's file lookup.
    const bool plain = !one.empty() && one.find_first_not_of(
                                           "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                           "0123456789_-()") == std::string::npos;
    // A variant's closing parenthesis must come last and a layout must precede the opening one. In
    // "de(nodeadkeys)" they are at 2 and 13 of 14 characters, so the variant is the 10 characters
    // from 3.
    if (!plain || (open != std::string::npos && (close != one.size() - 1 || open == 0)) ||
        (open == std::string::npos && one.find(')') != std::string::npos)) {
      choice.error = "not a layout name: " + text;
      return choice;
    }
    diagnostics::XkbNames names;
    names.layout = open == std::string::npos ? one : one.substr(0, open);
    if (open != std::string::npos) names.variant = one.substr(open + 1, close - open - 1);
    layouts.push_back(std::move(names));
  }
  for (const auto& names : layouts) {
    std::string error;
    auto typing = Compile(names, &error);
    if (typing) {
      choice.typings.push_back(std::move(typing));
    } else if (name.empty()) {
      choice.note = error + " (" + where + ")";
    } else {
      // A named choice is all or nothing: layouts already compiled are dropped, so an error never
      // comes with typings.
      choice.typings.clear();
      choice.error = error;
      return choice;
    }
  }
  return choice;
}

}  // namespace key_watch

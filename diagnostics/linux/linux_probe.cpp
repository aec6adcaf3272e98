/*
 * Answers the checks' questions about a Linux machine from udev, sysfs, the X server and the
 * console's keyboard file. LinuxProbe keeps one udev context for Describe, while ReaderKeyboards
 * takes its nodes from HidInputNodes, which makes its own. KeyboardLayout gets the layout names
 * from FindSystemLayout, which tries the X display before the file, and EveryLayout turns them
 * into key outcomes. What cannot be found out comes back as nullopt, an empty text or a sentence
 * on what was tried.
 */
#include <libudev.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "diagnostics/gather.h"
#include "diagnostics/input_nodes.h"
#include "diagnostics/system_files.h"

namespace diagnostics {
namespace {

// A file that cannot be opened gives an empty string, so a caller that must tell absent from empty
// looks for the file first, as UsbhidQuirks does.
std::string ReadWhole(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The layout names of the X display: the property the server keeps on its root window.
std::optional<XkbNames> DisplayLayout(const char* display, bool& reached) {
  int screenNumber = 0;
  xcb_connection_t* connection = xcb_connect(display, &screenNumber);
  // xcb_connect returns an object even when it fails, and that object must be disconnected too, so
  // the guard stands ahead of the error check.
  const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> guard(connection,
                                                                           xcb_disconnect);
  if (xcb_connection_has_error(connection) != 0) return std::nullopt;
  // From here on a nullopt means that the server names no layout, not that it is out of reach;
  // FindSystemLayout words its message by this.
  reached = true;
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  // The display name picks the screen, so ":0.1" steps once. Running out of screens leaves rem at
  // 0, which the next line takes as no layout.
  for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem == 0) return std::nullopt;
  const char name[] = "_XKB_RULES_NAMES";
  // The 1 asks for an existing atom only: where nobody has made the property's name known, the
  // answer is XCB_ATOM_NONE and nothing is created. The length, 16, leaves out the ending zero
  // byte.
  const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof name - 1, name),
                            nullptr),
      std::free);
  if (!atom || atom->atom == XCB_ATOM_NONE) return std::nullopt;
  // The 1024 counts units of four bytes, so at most 4096 bytes are read. A property the root
  // window does not have comes back with format 0 and fails the test for 8 below.
  const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> property(
      xcb_get_property_reply(
          connection,
          xcb_get_property(connection, 0, screens.data->root, atom->atom, XCB_ATOM_STRING, 0, 1024),
          nullptr),
      std::free);
  if (!property || property->format != 8) return std::nullopt;
  const auto* bytes = static_cast<const char*>(xcb_get_property_value(property.get()));
  const int length = xcb_get_property_value_length(property.get());
  XkbNames names = ParseXkbRulesNames(std::string(bytes, static_cast<std::size_t>(length)));
  // Names whose layout list holds only empty entries count as none, so that the search goes on to
  // the keyboard file.
  if (SplitLayouts(names).empty()) return std::nullopt;
  return names;
}

// Every layout of the names, each worked out apart; the first one leads.
LayoutFacts EveryLayout(const XkbNames& names, LayoutSource source, const std::string& where) {
  LayoutFacts first;
  for (const XkbNames& one : SplitLayouts(names)) {
    LayoutFacts facts = KeysUnderXkbLayout(one);
    facts.source = source;
    facts.where = where;
    // The source of `first` stays kNone until a layout is stored in it, so the caller must pass
    // another source than kNone; otherwise each layout would overwrite the one before. With
    // "fr,us", fr leads and us goes into `more`.
    if (first.source == LayoutSource::kNone) {
      first = std::move(facts);
    } else {
      first.more.push_back(std::move(facts));
    }
  }
  return first;
}

}  // namespace

SystemLayout FindSystemLayout() {
  const char* display = std::getenv("DISPLAY");
  std::string displayFound = "no X display";
  // An empty DISPLAY is treated like an unset one.
  if (display != nullptr && *display != '\0') {
    bool reached = false;
    if (auto names = DisplayLayout(display, reached)) {
      return {LayoutSource::kX11, std::string("X display ") + display, std::move(names)};
    }
    displayFound = std::string("the X display ") + display +
                   (reached ? " names no layout" : " cannot be reached");
  }
  const std::filesystem::path file = "/etc/default/keyboard";
  std::ifstream in(file, std::ios::binary);
  std::string fileFound = "there is no " + file.string();
  if (in) {
    auto console = ConsoleLayout(in, file.string());
    if (console.names) return console;
    // Without names, `where` holds the reason, which becomes the second half of the message below,
    // after what the X display gave.
    fileFound = std::move(console.where);
  }
  return {LayoutSource::kNone, displayFound + ", and " + fileFound, std::nullopt};
}

namespace {

class LinuxProbe final : public SystemProbe {
 public:
  LinuxProbe() : udev_(udev_new(), udev_unref) {}

  NodeDetails Describe(const std::string& nodePath) override {
    NodeDetails details;
    if (!udev_) return details;
    // The sysname is the last part of the path: "/dev/hidraw3" gives "hidraw3".
    const std::string sysname = std::filesystem::path(nodePath).filename().string();
    const std::unique_ptr<udev_device, decltype(&udev_device_unref)> node(
        udev_device_new_from_subsystem_sysname(udev_.get(), "hidraw", sysname.c_str()),
        udev_device_unref);
    if (!node) return details;
    // Without udev's database (no udevd, as in a container) no tag can be known.
    if (udev_device_get_is_initialized(node.get()) > 0) {
      details.uaccessTagged = udev_device_has_tag(node.get(), "uaccess") > 0;
    }
    // Parents belong to the child and are not released separately.
    if (udev_device* hid =
            udev_device_get_parent_with_subsystem_devtype(node.get(), "hid", nullptr)) {
      if (const char* phys = udev_device_get_property_value(hid, "HID_PHYS")) {
        details.location = reader_link::LocationFromPhysicalPath(phys);
      }
    }
    // A device that is not on USB has no such parent; interruptOut then stays nullopt and
    // CheckInterruptOut passes over the node.
    if (udev_device* interface =
            udev_device_get_parent_with_subsystem_devtype(node.get(), "usb", "usb_interface")) {
      details.interruptOut = InterfaceHasInterruptOut(udev_device_get_syspath(interface));
    }
    return details;
  }

  RulesFacts Rules() override {
    return {true, FindRulesFile(UdevRulesDirs(), "60-tavrix-brennor.rules")};
  }

  std::optional<std::string> UsbhidQuirks() override {
    const std::filesystem::path file = "/sys/module/usbhid/parameters/quirks";
    // With an error_code, exists answers false on failure and does not throw, so a file that
    // cannot be looked up also gives nullopt.
    std::error_code error;
    if (!std::filesystem::exists(file, error)) return std::nullopt;
    return ReadWhole(file);
  }

  LayoutFacts KeyboardLayout() override {
    const SystemLayout found = FindSystemLayout();
    if (found.names) return EveryLayout(*found.names, found.source, found.where);
    // The source stays kNone, by which CheckLayout knows that there is only `where` to show.
    LayoutFacts facts;
    facts.where = found.where;
    return facts;
  }

  std::optional<std::vector<KeyboardNodeFacts>> ReaderKeyboards(
      const std::vector<HidNodeFacts>& readers) override {
    std::vector<KeyboardNodeFacts> keyboards;
    const auto inputs = HidInputNodes();
    for (const auto& reader : readers) {
      // The location is what ties a keyboard to its reader, as two readers of one model share
      // their ids. A reader without one cannot be matched and gets no entry.
      if (!reader.accepted || reader.open != reader_link::FailureKind::kNone ||
          reader.location.empty()) {
        continue;
      }
      // This entry is kept even when no input node matches; its empty `node` then says that the
      // reader has no keyboard interface here.
      KeyboardNodeFacts keyboard{reader.path, "", false, std::nullopt};
      for (const auto& input : inputs) {
        if (input.location != reader.location || input.vendorId != reader.vendorId ||
            input.productId != reader.productId) {
          continue;
        }
        const bool readable = access(input.node.c_str(), R_OK) == 0;
        // Of several nodes (a keyboard and a consumer collection) a readable one counts.
        if (keyboard.node.empty() || (readable && !keyboard.readable)) {
          keyboard = {reader.path, input.node, readable, input.uaccessTagged};
        }
      }
      keyboards.push_back(std::move(keyboard));
    }
    return keyboards;
  }

 private:
  std::unique_ptr<udev, decltype(&udev_unref)> udev_;
};

}  // namespace

std::unique_ptr<SystemProbe> MakeSystemProbe() {
  return std::make_unique<LinuxProbe>();
}

}  // namespace diagnostics

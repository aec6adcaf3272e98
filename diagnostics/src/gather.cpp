#include "diagnostics/gather.h"

#include "reader_link/product_string.h"

namespace diagnostics {

SystemFacts GatherFacts(reader_link::HidBackend& backend, SystemProbe& probe,
                        const reader_link::ProgramProfile& profile) {
  SystemFacts facts;
  facts.acceptedIds = reader_link::IdsInWords(profile.acceptedIds);
  for (const auto& info : backend.Enumerate()) {
    HidNodeFacts node;
    node.path = info.path;
    node.vendorId = info.vendorId;
    node.productId = info.productId;
    node.name = reader_link::NarrowProductString(info.productString);
    node.accepted =
        profile.acceptsIds != nullptr && profile.acceptsIds(info.vendorId, info.productId);
    if (profile.updaterAcceptsIds != nullptr) {
      node.updaterLists = profile.updaterAcceptsIds(info.vendorId, info.productId);
    }
    // Only the devices a check looks at are opened: the program's readers and boot-mode ones.
    if (!node.accepted && node.name != "HID ISP") continue;
    if (const auto opened = backend.Open(info.path); !opened) {
      // A backend that failed without saying why failed for another reason.
      node.open = opened.kind == reader_link::FailureKind::kNone
                      ? reader_link::FailureKind::kCannotOpen
                      : opened.kind;
    }
    const NodeDetails details = probe.Describe(info.path);
    // Where the probe cannot tell (no such node in sysfs, Windows), the backend's word stands.
    node.location = details.location.empty() ? info.location : details.location;
    node.uaccessTagged = details.uaccessTagged;
    node.interruptOut = details.interruptOut;
    facts.hidNodes.push_back(std::move(node));
  }
  facts.rules = probe.Rules();
  facts.usbhidQuirks = probe.UsbhidQuirks();
  if (profile.checksKeyboardLayout) {
    facts.layout = probe.KeyboardLayout();
    facts.readerKeyboards = probe.ReaderKeyboards(facts.hidNodes);
  }
  return facts;
}

}  // namespace diagnostics

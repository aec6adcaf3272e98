#include "uhid_node.h"

#include <fcntl.h>
#include <linux/input.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace reader_sim_uhid {

UhidNode::~UhidNode() {
  Destroy();
  if (fd_ >= 0) ::close(fd_);
}

bool UhidNode::Open() {
  fd_ = ::open("/dev/uhid", O_RDWR | O_CLOEXEC);
  return fd_ >= 0;
}

bool UhidNode::Write(const uhid_event& event) {
  // The kernel takes whole events only; a short write means the event was lost.
  const ssize_t n = ::write(fd_, &event, sizeof(event));
  return n == static_cast<ssize_t>(sizeof(event));
}

bool UhidNode::Create(const Identity& identity) {
  uhid_event event{};
  event.type = UHID_CREATE2;
  auto& c = event.u.create2;
  const std::size_t nameLength = std::min(identity.name.size(), sizeof(c.name) - 1);
  std::memcpy(c.name, identity.name.data(), nameLength);
  // A path that does not fit would be cut short, and the device would report another place.
  if (identity.phys.size() >= sizeof(c.phys)) return false;
  std::memcpy(c.phys, identity.phys.data(), identity.phys.size());
  if (identity.descriptor.size() > sizeof(c.rd_data)) return false;
  std::memcpy(c.rd_data, identity.descriptor.data(), identity.descriptor.size());
  c.rd_size = static_cast<std::uint16_t>(identity.descriptor.size());
  // hidapi leaves BUS_VIRTUAL devices out of its list; a USB reader is what it must see.
  c.bus = BUS_USB;
  c.vendor = identity.vendorId;
  c.product = identity.productId;
  c.version = 0x0100;
  created_ = Write(event);
  return created_;
}

void UhidNode::Destroy() {
  if (!created_) return;
  uhid_event event{};
  event.type = UHID_DESTROY;
  Write(event);
  created_ = false;
}

bool UhidNode::Read(uhid_event& event) {
  ssize_t n;
  do {
    n = ::read(fd_, &event, sizeof(event));
  } while (n < 0 && errno == EINTR);
  // The kernel hands out whole events; anything shorter would leave the fields read next stale.
  return n == static_cast<ssize_t>(sizeof(event));
}

bool UhidNode::ReplyGetReport(std::uint32_t id, std::uint16_t err,
                              std::span<const std::uint8_t> data) {
  uhid_event event{};
  event.type = UHID_GET_REPORT_REPLY;
  auto& r = event.u.get_report_reply;
  r.id = id;
  r.err = err;
  if (data.size() > sizeof(r.data)) return false;
  r.size = static_cast<std::uint16_t>(data.size());
  std::memcpy(r.data, data.data(), data.size());
  return Write(event);
}

bool UhidNode::ReplySetReport(std::uint32_t id, std::uint16_t err) {
  uhid_event event{};
  event.type = UHID_SET_REPORT_REPLY;
  event.u.set_report_reply.id = id;
  event.u.set_report_reply.err = err;
  return Write(event);
}

bool UhidNode::Input(std::span<const std::uint8_t> data) {
  uhid_event event{};
  event.type = UHID_INPUT2;
  auto& r = event.u.input2;
  if (data.size() > sizeof(r.data)) return false;
  r.size = static_cast<std::uint16_t>(data.size());
  std::memcpy(r.data, data.data(), data.size());
  return Write(event);
}

}  // namespace reader_sim_uhid

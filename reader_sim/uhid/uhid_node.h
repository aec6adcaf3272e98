#pragma once

#include <linux/uhid.h>

#include <cstdint>
#include <span>
#include <string>

namespace reader_sim_uhid {

// One kernel HID device behind its own /dev/uhid descriptor. The descriptor stays open
// across Destroy/Create, so a device can leave and come back under a new identity.
class UhidNode {
 public:
  struct Identity {
    std::string name;
    std::string phys;  // where the device is plugged in, as the kernel reports it (HID_PHYS)
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::span<const std::uint8_t> descriptor;
  };

  UhidNode() = default;
  ~UhidNode();
  UhidNode(const UhidNode&) = delete;
  UhidNode& operator=(const UhidNode&) = delete;

  // Opens /dev/uhid; false with errno set when that fails.
  bool Open();
  bool Create(const Identity& identity);
  void Destroy();
  bool created() const { return created_; }
  int fd() const { return fd_; }

  // Reads one event; false when none could be read whole.
  bool Read(uhid_event& event);
  // Answers a UHID_GET_REPORT: err 0 with the data, or an error number and no data.
  bool ReplyGetReport(std::uint32_t id, std::uint16_t err, std::span<const std::uint8_t> data);
  bool ReplySetReport(std::uint32_t id, std::uint16_t err);
  // Hands the kernel an input report, as the device sends one on its own (a key struck).
  bool Input(std::span<const std::uint8_t> data);

 private:
  bool Write(const uhid_event& event);

  int fd_ = -1;
  bool created_ = false;
};

}  // namespace reader_sim_uhid

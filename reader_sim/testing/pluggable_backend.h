#pragma once
// For the windows' tests: the devices of another backend, some of them unplugged.

#include <atomic>
#include <cerrno>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "reader_link/hid.h"

namespace reader_sim::testing {

// The devices of `inner`, less those unplugged, with a count of the discoveries (a window's
// download worker counts too, from its own thread).
class PluggableBackend final : public reader_link::HidBackend {
 public:
  explicit PluggableBackend(reader_link::HidBackend& inner) : m_inner(inner) {}
  std::vector<reader_link::HidDeviceInfo> Enumerate() override {
    ++enumerations;
    std::vector<reader_link::HidDeviceInfo> present;
    for (auto& info : m_inner.Enumerate()) {
      if (!unplugged.contains(info.path)) present.push_back(std::move(info));
    }
    return present;
  }
  reader_link::OpenedDevice Open(const std::string& path) override {
    if (unplugged.contains(path)) {
      return reader_link::OpenedDevice::NotOpened(reader_link::FailureKind::kNoReader,
                                                  reader_link::ErrnoText(ENOENT));
    }
    return m_inner.Open(path);
  }

  std::set<std::string> unplugged;
  std::atomic<int> enumerations = 0;

 private:
  reader_link::HidBackend& m_inner;
};

}  // namespace reader_sim::testing

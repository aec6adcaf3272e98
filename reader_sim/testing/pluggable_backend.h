#pragma once
// For the windows' tests: the devices of another backend, some of them unplugged.

#include <atomic>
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
  std::unique_ptr<reader_link::HidDevice> Open(const std::string& path,
                                               reader_link::OpenError* error) override {
    if (unplugged.contains(path)) {
      if (error != nullptr) *error = reader_link::OpenError::kNotFound;
      return nullptr;
    }
    return m_inner.Open(path, error);
  }
  std::string LastError() const override { return m_inner.LastError(); }

  std::set<std::string> unplugged;
  std::atomic<int> enumerations = 0;

 private:
  reader_link::HidBackend& m_inner;
};

}  // namespace reader_sim::testing

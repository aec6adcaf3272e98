/*
 * Drives the kernel's configfs and FunctionFS file trees to make a USB device appear and vanish.
 * Create builds the gadget folders, mounts the function and writes its descriptors and strings,
 * after which the endpoint files can be opened. Bind and Unbind then only write the controller
 * name or an empty line into the UDC attribute, and may alternate while the files stay open.
 * Remove undoes it all in reverse and also cleans up after a Create that stopped halfway.
 * RemoveStaleGadget does the same by name alone, for folders that no live object owns.
 */
#include "usb_gadget.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "reader_link/errno_text.h"

namespace reader_sim_usb {
namespace {

// Reads errno at the time of the call, so it must come straight after the failed system call.
std::string Errno(const std::string& what) {
  return what + ": " + reader_link::ErrnoText(errno);
}

// Carries on after short writes and after signals; a write that accepts nothing counts as failure,
// which keeps the loop from spinning.
bool WriteAll(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// configfs attributes take one write of the whole value.
bool WriteAttribute(const std::string& path, const std::string& value, std::string& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    error = Errno("open " + path);
    return false;
  }
  const ssize_t n = ::write(fd, value.data(), value.size());
  const bool ok = n == static_cast<ssize_t>(value.size());
  // The text is built before close, which could overwrite errno. A short write is a failure too,
  // since the rest cannot be sent as a second write.
  if (!ok) error = Errno("write '" + value + "' to " + path);
  ::close(fd);
  return ok;
}

bool MakeDir(const std::string& path, std::string& error) {
  // An existing folder is accepted, so parts left from an earlier run do not stop Create.
  if (::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) return true;
  error = Errno("mkdir " + path);
  return false;
}

// "0x", four digits and the terminator take 7 of the 8 bytes: 0x12 becomes "0x0012".
std::string Hex16(std::uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof(text), "0x%04x", value);
  return text;
}

}  // namespace

UsbGadget::~UsbGadget() {
  Remove();
}

int UsbGadget::endpoint(int n) const {
  if (n < 1 || n > static_cast<int>(endpoints_.size())) return -1;
  return endpoints_[static_cast<std::size_t>(n - 1)];
}

bool UsbGadget::Create(const std::string& configfs, const std::string& mountRoot,
                       const Identity& identity, std::string& error) {
  const std::string gadgets = configfs + "/usb_gadget";
  // Set before the first folder is made, because Remove does nothing while this is empty. On any
  // failure below, what was built stays in place until Remove or the destructor runs.
  gadgetDir_ = gadgets + "/" + identity.name;
  functionName_ = "ffs." + identity.name;
  const std::string strings = gadgetDir_ + "/strings/0x409";
  const std::string config = gadgetDir_ + "/configs/c.1";
  const std::string function = gadgetDir_ + "/functions/" + functionName_;
  if (!MakeDir(gadgetDir_, error) ||
      !WriteAttribute(gadgetDir_ + "/idVendor", Hex16(identity.vendorId), error) ||
      !WriteAttribute(gadgetDir_ + "/idProduct", Hex16(identity.productId), error) ||
      !WriteAttribute(gadgetDir_ + "/bcdDevice", "0x0100", error) ||
      !WriteAttribute(gadgetDir_ + "/bcdUSB", "0x0200", error) || !MakeDir(strings, error) ||
      !WriteAttribute(strings + "/product", identity.product, error) || !MakeDir(config, error) ||
      !WriteAttribute(config + "/MaxPower", "100", error) || !MakeDir(function, error)) {
    return false;
  }
  // A reader is a full-speed device; dummy_hcd would otherwise connect it at high speed.
  std::string ignored;
  // The result is dropped on purpose: a kernel without this attribute still gets a working gadget.
  WriteAttribute(gadgetDir_ + "/max_speed", "full-speed", ignored);
  const std::string link = config + "/" + functionName_;
  // The link is what puts the function into the configuration.
  if (::symlink(function.c_str(), link.c_str()) != 0 && errno != EEXIST) {
    error = Errno("symlink " + link);
    return false;
  }

  mountDir_ = mountRoot + "/" + identity.name;
  if (!MakeDir(mountRoot, error) || !MakeDir(mountDir_, error)) return false;
  if (::mount(identity.name.c_str(), mountDir_.c_str(), "functionfs", 0, nullptr) != 0) {
    error = Errno("mount functionfs " + identity.name + " on " + mountDir_);
    return false;
  }
  mounted_ = true;
  ep0_ = ::open((mountDir_ + "/ep0").c_str(), O_RDWR | O_CLOEXEC);
  if (ep0_ < 0) {
    error = Errno("open " + mountDir_ + "/ep0");
    return false;
  }
  // FunctionFS expects the descriptors first and the strings second, and creates the epN files
  // only once it has accepted both.
  if (!WriteAll(ep0_, identity.descriptors.data(), identity.descriptors.size())) {
    error = Errno("FunctionFS refused the descriptors of " + identity.name);
    return false;
  }
  if (!WriteAll(ep0_, identity.strings.data(), identity.strings.size())) {
    error = Errno("FunctionFS refused the strings of " + identity.name);
    return false;
  }
  // Opened in order, so that file epN lands at index N - 1, where endpoint(n) looks. endpointFiles
  // has to match the number of endpoints in the descriptors.
  for (int n = 1; n <= identity.endpointFiles; ++n) {
    const std::string path = mountDir_ + "/ep" + std::to_string(n);
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
      error = Errno("open " + path);
      return false;
    }
    endpoints_.push_back(fd);
  }
  return true;
}

bool UsbGadget::Bind(const std::string& udc, std::string& error) {
  // A second Bind succeeds without writing, even when it names another controller; Unbind has to
  // come first to move the device.
  if (bound_) return true;
  bound_ = WriteAttribute(gadgetDir_ + "/UDC", udc, error);
  return bound_;
}

bool UsbGadget::Unbind() {
  if (!bound_) return true;
  std::string error;
  // Writing an empty line detaches the gadget from its controller. If that fails, bound_ stays
  // true and a later call tries again.
  bound_ = !WriteAttribute(gadgetDir_ + "/UDC", "\n", error);
  return !bound_;
}

void UsbGadget::Remove() {
  // Makes a repeated call harmless, such as the destructor's after an explicit Remove.
  if (gadgetDir_.empty()) return;
  Unbind();
  // Open files would keep the mount busy, so endpoints and ep0 are closed before umount.
  for (const int fd : endpoints_) ::close(fd);
  endpoints_.clear();
  if (ep0_ >= 0) ::close(ep0_);
  ep0_ = -1;
  if (mounted_) ::umount(mountDir_.c_str());
  mounted_ = false;
  if (!mountDir_.empty()) ::rmdir(mountDir_.c_str());
  // configfs wants the link and the folders taken down in the reverse order of their making.
  ::unlink((gadgetDir_ + "/configs/c.1/" + functionName_).c_str());
  ::rmdir((gadgetDir_ + "/configs/c.1").c_str());
  ::rmdir((gadgetDir_ + "/functions/" + functionName_).c_str());
  ::rmdir((gadgetDir_ + "/strings/0x409").c_str());
  ::rmdir(gadgetDir_.c_str());
  // Marks the object as empty, so the next Remove returns at once.
  gadgetDir_.clear();
}

void RemoveStaleGadget(const std::string& configfs, const std::string& mountRoot,
                       const std::string& name) {
  const std::string dir = configfs + "/usb_gadget/" + name;
  struct stat st {};
  // No gadget folder means nothing to take down, so this can be called before every start.
  if (::stat(dir.c_str(), &st) != 0) return;
  std::string ignored;
  // Errors are ignored here and below, because the earlier program may have stopped at any stage
  // and left only some of these pieces.
  WriteAttribute(dir + "/UDC", "\n", ignored);
  ::umount((mountRoot + "/" + name).c_str());
  ::unlink((dir + "/configs/c.1/ffs." + name).c_str());
  ::rmdir((dir + "/configs/c.1").c_str());
  ::rmdir((dir + "/functions/ffs." + name).c_str());
  ::rmdir((dir + "/strings/0x409").c_str());
  ::rmdir(dir.c_str());
}

std::string FirstUdc() {
  DIR* dir = ::opendir("/sys/class/udc");
  if (dir == nullptr) return {};
  std::string name;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string candidate = entry->d_name;
    // readdir gives no fixed order, so the smallest name is kept to make the choice repeatable.
    // The comparison is by text: "udc.10" comes before "udc.2". Names starting with a dot are
    // skipped, which drops "." and "..".
    if (candidate[0] != '.' && (name.empty() || candidate < name)) name = candidate;
  }
  ::closedir(dir);
  return name;
}

std::string GadgetNameSuffix(const std::string& udc) {
  std::string suffix = udc;
  for (char& c : suffix) {
    // The cast matters because isalnum is undefined for negative char values. "dummy_udc.0"
    // becomes "dummy_udc_0"; names that differ only in punctuation end up the same.
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return suffix;
}

}  // namespace reader_sim_usb

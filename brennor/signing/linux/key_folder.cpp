#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "../src/platform.h"
#include "reader_link/errno_text.h"

namespace brennor_signing::platform {

namespace {

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Why the administrator alone cannot be sure of what `info` describes; empty when they can.
std::string WhyNotTrusted(const struct stat& info, const std::vector<std::uint32_t>& owners) {
  if (std::find(owners.begin(), owners.end(), info.st_uid) == owners.end()) {
    return "owned by user " + std::to_string(info.st_uid) + ", not by the administrator";
  }
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    return std::string("others may write it (mode ") + mode + ")";
  }
  return {};
}

std::vector<std::uint32_t> OwnersOrDefault(const std::vector<std::uint32_t>& owners) {
  if (!owners.empty()) return owners;
  // root, and whoever runs the program: a key they could write is one they could name with
  // --trusted-key anyway, unless the policy forbids that, which they cannot change.
  std::vector<std::uint32_t> result{0};
  if (::geteuid() != 0) result.push_back(::geteuid());
  return result;
}

}  // namespace

std::vector<FolderFile> ReadKeyFolder(const std::string& folder,
                                      const std::vector<std::uint32_t>& ownersGiven, bool* present,
                                      std::string* folderWhy) {
  const auto owners = OwnersOrDefault(ownersGiven);
  std::vector<FolderFile> files;
  *present = false;
  Fd dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW)};
  if (dir.fd < 0) {
    if (errno != ENOENT) {
      *present = true;
      *folderWhy = "cannot be opened as a folder: " + reader_link::ErrnoText(errno);
    }
    return files;
  }
  *present = true;
  struct stat info {};
  if (::fstat(dir.fd, &info) != 0) {
    *folderWhy = "cannot be examined: " + reader_link::ErrnoText(errno);
    return files;
  }
  if (auto why = WhyNotTrusted(info, owners); !why.empty()) {
    *folderWhy = "the folder is " + why;
    return files;
  }
  // The listing works on its own descriptor; `dir` stays for opening the files in it.
  DIR* listing = ::fdopendir(::dup(dir.fd));
  if (listing == nullptr) {
    *folderWhy = "cannot be listed: " + reader_link::ErrnoText(errno);
    return files;
  }
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    FolderFile file{name, folder + "/" + name, {}, {}};
    // No link is followed: a link could lead out of the folder the administrator guards.
    Fd fd{::openat(dir.fd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK)};
    struct stat fileInfo {};
    if (fd.fd < 0) {
      file.why =
          errno == ELOOP ? "a symbolic link" : "cannot be opened: " + reader_link::ErrnoText(errno);
    } else if (::fstat(fd.fd, &fileInfo) != 0) {
      file.why = "cannot be examined: " + reader_link::ErrnoText(errno);
    } else if (!S_ISREG(fileInfo.st_mode)) {
      file.why = "not a regular file";
    } else if (auto why = WhyNotTrusted(fileInfo, owners); !why.empty()) {
      file.why = why;
    } else if (static_cast<std::size_t>(fileInfo.st_size) > kMaxKeyFileBytes) {
      file.why = "longer than any key file";
    } else {
      file.bytes.resize(static_cast<std::size_t>(fileInfo.st_size));
      const ssize_t n = ::read(fd.fd, file.bytes.data(), file.bytes.size());
      if (n < 0) {
        file.why = "cannot be read: " + reader_link::ErrnoText(errno);
      } else {
        file.bytes.resize(static_cast<std::size_t>(n));
      }
    }
    files.push_back(std::move(file));
  }
  ::closedir(listing);
  return files;
}

std::string SystemKeyFolder() {
  return TB_CONFIG_DIR "/trusted-keys";
}

Policy SystemPolicy() {
  return ReadPolicyFile(TB_CONFIG_DIR "/policy.conf");
}

}  // namespace brennor_signing::platform

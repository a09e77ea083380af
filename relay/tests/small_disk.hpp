// A small tmpfs that a test mounts for itself, to fill the relay's disk on purpose. Mounting
// needs root (as in CI); without it the test reports itself skipped with `why`.
#pragma once

#include "test_support.hpp"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace relaytest {

class SmallDisk {
 public:
  SmallDisk(const TempDir& dir, const std::string& size) : path_(dir.path / "disk") {
    std::filesystem::create_directories(path_);
    if (geteuid() != 0) {
      why_ = "mounting a small tmpfs needs root";
      return;
    }
    std::string options = "size=" + size + ",mode=0755";
    if (mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      why_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
  }
  ~SmallDisk() {
    if (mounted_) umount2(path_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

  // Takes every free byte with a filler file; returns the bytes taken.
  std::size_t fill() {
    int fd = ::open(file("filler").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0) return 0;
    std::vector<char> block(64 * 1024, 'f');
    std::size_t taken = 0;
    for (std::size_t chunk : {std::size_t(64 * 1024), std::size_t(4096), std::size_t(1)}) {
      while (true) {
        ssize_t n = ::write(fd, block.data(), chunk);
        if (n <= 0) break;
        taken += std::size_t(n);
      }
    }
    ::close(fd);
    return taken;
  }
  // Gives the space back.
  void free() { ::unlink(file("filler").c_str()); }

 private:
  std::filesystem::path path_;
  bool mounted_ = false;
  std::string why_;
};

}  // namespace relaytest

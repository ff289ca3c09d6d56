#include "tests/support/hostile_folders.h"

#include <cerrno>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Mounts a tmpfs with the flags and options over folder in a mount namespace of a thread of its
// own, and runs body there; the namespace, and the mount with it, goes with the thread.
bool onOwnMount(const std::string& folder, unsigned long flags, const char* options, const std::function<void()>& body,
                std::string* why) {
  bool mounted = false;
  std::thread([&] {
    // Private first: a mount below a shared one would reach the namespace everyone else sees.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", folder.c_str(), "tmpfs", flags, options) != 0) {
      *why = std::string("this system does not let the tests mount a file system of their own (") +
             std::strerror(errno) + ")";
      return;
    }
    mounted = true;
    body();
    umount2(folder.c_str(), MNT_DETACH);
  }).join();
  return mounted;
}
}  // namespace

bool withReadOnlyFolder(const std::string& folder, const std::function<void(const std::string& reason)>& body,
                        std::string* why) {
  struct stat st;
  if (stat(folder.c_str(), &st) != 0) {
    *why = "no folder " + folder;
    return false;
  }
  chmod(folder.c_str(), 0555);
  const bool modeBinds = access(folder.c_str(), W_OK) != 0;
  if (modeBinds) body("Permission denied");
  chmod(folder.c_str(), st.st_mode & 07777);
  return modeBinds || onOwnMount(folder, MS_RDONLY, "mode=0755", [&] { body("Read-only file system"); }, why);
}

bool withFullFolder(const std::string& folder, const std::function<void()>& body, std::string* why) {
  return onOwnMount(folder, 0, "size=64k,mode=0755",
                    [&] {
                      const int filler = open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
                      static const char block[4096] = {};
                      while (filler >= 0 && write(filler, block, sizeof block) > 0) {
                      }
                      if (filler >= 0) close(filler);
                      body();
                    },
                    why);
}

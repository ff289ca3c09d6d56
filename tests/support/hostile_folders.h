// Folders the system will not let a write into, for the tests of what a failed write says: a
// read-only folder and one on a full file system. Each runs the test's body while the folder is
// in that state, then undoes it. Where this system cannot make the state (a mount needs root's
// CAP_SYS_ADMIN), nothing runs and the function gives false with why, for the test to skip.
#pragma once
#include <functional>
#include <string>

// The folder read-only. Where its mode binds this process, the mode does it, and a write into it
// fails with "Permission denied"; root writes whatever the mode says, so there a read-only file
// system is mounted over it, seen only by the thread that runs body, and a write fails with
// "Read-only file system". body receives the reason a write fails with.
bool withReadOnlyFolder(const std::string& folder, const std::function<void(const std::string& reason)>& body,
                        std::string* why);
// The folder on a file system of 64 KiB of its own, filled up and seen only by the thread that
// runs body: a write into it fails with "No space left on device".
bool withFullFolder(const std::string& folder, const std::function<void()>& body, std::string* why);

/*
 * Bodies of the test helpers: a byte writer's save to a file, a temporary folder's creation,
 * removal and file access, a log capture, and the set-up and tear-down of the save-folder and
 * Steam client fixtures. Each fixture's SetUp points the saved-games folder into its own TempDir
 * and its TearDown clears that override. The folder itself goes when the fixture's TempDir member
 * is destroyed, which is after TearDown. As a result, the files a test writes never reach the next
 * test.
 */
#include "tools/content/byte_writer.h"
#include "tests/support/log_capture.h"
#include "tests/support/save_folder.h"
#include "tests/support/steam_client.h"
#include "tests/support/temp_dir.h"

#include "engine/core/folders.h"
#include "engine/core/log.h"
#include "platform/os/fault.h"
#include "platform/os/folders.h"
#include "platform/os/thread.h"
#include "platform/steam/steam_control.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

bool ByteWriter::writeTo(const std::string& path) const {
  // Truncating replaces an existing file, so a shorter write leaves none of the old bytes behind.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes_.data()), std::streamsize(bytes_.size()));
  return bool(out);
}

TempDir::TempDir() {
  // mkdtemp swaps the six trailing X's for a unique suffix and creates the folder, so it needs a
  // writable, NUL-terminated copy of the pattern.
  std::string pattern = (fs::temp_directory_path() / "hxtest-XXXXXX").string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  char* made = mkdtemp(buffer.data());
  // On failure path_ stays empty: the test is marked failed but runs on, and the destructor then
  // removes nothing.
  if (!made) {
    ADD_FAILURE() << "mkdtemp failed";
    return;
  }
  // The trailing '/' lets path_ + name form a file path, as file() and read() rely on.
  path_ = std::string(made) + "/";
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of a destructor.
  std::error_code ec;
  if (!path_.empty()) fs::remove_all(path_, ec);
}

bool TempDir::write(const std::string& name, const std::vector<uint8_t>& bytes) const {
  fs::path p = fs::path(path_) / name;
  std::error_code ec;
  // A failure here is ignored on its own; the ofstream then fails to open, and the call returns
  // false.
  fs::create_directories(p.parent_path(), ec);
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}

bool TempDir::write(const std::string& name, const std::string& text) const {
  return write(name, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> readFileBytes(const std::string& path) {
  // Opening at the end makes tellg report the file's size.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  const std::streamoff size = in.tellg();
  // A size of zero or the -1 of a failed tellg both give an empty vector, the same as an
  // unreadable file.
  if (size <= 0) return {};
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return {};
  return bytes;
}

std::vector<uint8_t> TempDir::read(const std::string& name) const { return readFileBytes(path_ + name); }

bool TempDir::exists(const std::string& name) const { return fs::exists(fs::path(path_) / name); }

LogCapture::LogCapture() { hxLogSetSink(&LogCapture::sink, this); }
// The sink is set to none rather than to whatever came before, so captures must not nest.
LogCapture::~LogCapture() { hxLogSetSink(nullptr, nullptr); }

void LogCapture::sink(const char* message, void* user) {
  LogCapture* self = static_cast<LogCapture*>(user);
  // The lock lets log calls from other threads append while the test thread reads the messages.
  std::lock_guard<std::mutex> lock(self->lock_);
  self->messages_.emplace_back(message);
}

std::vector<std::string> LogCapture::messages() const {
  std::lock_guard<std::mutex> lock(lock_);
  // A copy is returned, so the caller can go through it without holding the lock.
  return messages_;
}

bool LogCapture::contains(const std::string& text) const {
  std::lock_guard<std::mutex> lock(lock_);
  for (const auto& m : messages_)
    if (m.find(text) != std::string::npos) return true;
  return false;
}

size_t LogCapture::count() const {
  std::lock_guard<std::mutex> lock(lock_);
  return messages_.size();
}

void LogCapture::clear() {
  std::lock_guard<std::mutex> lock(lock_);
  messages_.clear();
}

void SaveFolderTest::SetUp() {
  hxOsOverrideSavedGamesFolder(dir.path().c_str());
  hxInitFolders();
  // This keeps the save folder's path below the temp folder; it assumes hxSaveFolder starts with
  // dir.path().
  folder_ = std::string(hxSaveFolder()).substr(dir.path().size());
  region_.resize(256 * 1024);
  hxHeap::create(&heap_.heap, region_.data(), region_.size());
  hxOsInitCriticalSection(&heap_.lock);
}

void SaveFolderTest::TearDown() {
  hxOsClearFaults();
  hxOsOverrideSavedGamesFolder(nullptr);
  hxHeap::destroy(&heap_.heap);
  hxOsDeleteCriticalSection(&heap_.lock);
}

void SaveFolderTest::clearFolder() {
  // Removing and recreating the folder leaves it present but empty.
  fs::remove_all(dir.path() + folder_);
  fs::create_directories(dir.path() + folder_);
}

void SteamClientTest::SetUp() {
  std::string base = dir.path();
  // The override gets the folder without its trailing '/'.
  base.pop_back();
  hxOsOverrideSavedGamesFolder(base.c_str());
  hxPadSetSource(&noPads);
  // A fatal failure here skips the test body, but gtest still runs TearDown.
  ASSERT_TRUE(hxSteamInit());
  // Recording starts only after init, so the log holds the calls that the statistics object makes
  // from startup on.
  hxSteamTestRecord(true);
  hxInputSystem::reset(&input);
  hxDistributionSteamPlayerStat::startup(&manager, &input);
}

void SteamClientTest::TearDown() {
  hxSteamShutdown();
  hxSteamTestReset();
  hxPadSetSource(nullptr);
  hxOsOverrideSavedGamesFolder(nullptr);
}

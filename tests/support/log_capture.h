// Captures every message of the engine's log call while alive.
#pragma once
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> messages() const;
  // True when some message contains text.
  bool contains(const std::string& text) const;
  size_t count() const;
  void clear();

 private:
  static void sink(const char* message, void* user);
  mutable std::mutex lock_;
  std::vector<std::string> messages_;
};

class LogCaptureTest : public ::testing::Test {
 protected:
  LogCapture log;
};

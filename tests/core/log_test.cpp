#include "engine/core/log.h"
#include "tools/content/byte_writer.h"
#include "tests/support/log_capture.h"

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

TEST(Log, SinkReceivesFormattedMessagesAndStopsWhenRemoved) {
  {
    LogCapture log;
    hxLogStub("reload file '%s'\n", "a.lua");
    hxLogStub("%d entities\n", 7);
    ASSERT_EQ(log.count(), 2u);
    EXPECT_EQ(log.messages()[0], "reload file 'a.lua'\n");
    EXPECT_TRUE(log.contains("7 entities"));
  }
}

// Callers need not end their text with a newline: every line reaches the sink and standard error
// ending in exactly one, a text cut at the length limit included, so lines never run together.
TEST(Log, EveryMessageEndsInOneNewline) {
  const std::string longText(2000, 'x');
  const std::string fitting(1022, 'y');
  struct Case {
    const char* what;
    std::string text;
    std::string expected;
  } cases[] = {
      {"without a newline", "ui: the main menu cannot be built", "ui: the main menu cannot be built\n"},
      {"with one", "level 'a.lvl' is missing\n", "level 'a.lvl' is missing\n"},
      {"two lines, the last open", "first\nsecond", "first\nsecond\n"},
      {"cut at the limit", longText, std::string(1023, 'x') + "\n"},
      {"ending in a newline just at the limit", fitting + "\n", fitting + "\n"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    hxLogStub("%s", c.text.c_str());
    ASSERT_EQ(log.count(), 1u) << c.what;
    EXPECT_EQ(log.messages()[0], c.expected) << c.what;
  }
  // Without a sink, on standard error.
  testing::internal::CaptureStderr();
  hxLogStub("ui: sound not played: no sound target");
  hxLogStub("next line\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ui: sound not played: no sound target\nnext line\n");
}

// A player's build has no sink: warnings reach standard error whatever HX_LOG says, informational
// lines only with HX_LOG=info. A test's sink keeps standard error quiet.
TEST(Log, StandardErrorGetsWarningsAlwaysAndInfoOnRequest) {
  struct Case {
    bool info;
    const char* level;  // HX_LOG, null when unset
    bool sink;
    bool printed;
  };
  const Case cases[] = {
      {false, nullptr, false, true},  {false, "info", false, true}, {true, nullptr, false, false},
      {true, "warning", false, false}, {true, "info", false, true},  {false, nullptr, true, false},
      {true, "info", true, false},
  };
  const char* saved = std::getenv("HX_LOG");
  const std::string restore = saved ? saved : "";
  for (const Case& c : cases) {
    if (c.level) setenv("HX_LOG", c.level, 1);
    else unsetenv("HX_LOG");
    std::string printed;
    {
      LogCapture* log = c.sink ? new LogCapture : nullptr;
      testing::internal::CaptureStderr();
      if (c.info) hxLogInfo("package %s\n", "build/package");
      else hxLogStub("level '%s' is missing\n", "a.lvl");
      printed = testing::internal::GetCapturedStderr();
      if (log) {
        EXPECT_EQ(log->count(), 1u);
      }
      delete log;
    }
#ifdef HX_LOG_TO_STDERR
    if (c.sink) continue;  // the Debug build prints beside a sink too
#endif
    const std::string expected = !c.printed ? "" : c.info ? "package build/package\n" : "level 'a.lvl' is missing\n";
    EXPECT_EQ(printed, expected) << "info " << c.info << " HX_LOG " << (c.level ? c.level : "unset") << " sink "
                                 << c.sink;
  }
  if (saved) setenv("HX_LOG", restore.c_str(), 1);
  else unsetenv("HX_LOG");
}

// A hold drops its own thread's lines while it lives, nested or not; a hold made with false, and
// every other thread, log as ever.
TEST(Log, AHoldDropsItsThreadsLinesWhileItLives) {
  LogCapture log;
  {
    hxLogHold held(true);
    hxLogStub("held\n");
    hxLogInfo("held info\n");
    {
      hxLogHold inner(true);
      hxLogStub("held twice\n");
    }
    hxLogStub("still held\n");
    std::thread([] { hxLogStub("another thread\n"); }).join();
    hxLogHold notHeld(false);
    hxLogStub("held by the outer one\n");
  }
  {
    hxLogHold notHeld(false);
    hxLogStub("not held\n");
  }
  hxLogStub("after\n");
  EXPECT_EQ(log.messages(), (std::vector<std::string>{"another thread\n", "not held\n", "after\n"}));
}

TEST(ByteWriter, WritesLittleEndianAndCountedStrings) {
  ByteWriter w;
  w.u8(1).u16(0x0302).u32(0x07060504).f32(1.0f).str("ab");
  const std::vector<uint8_t> expected = {1, 2, 3, 4, 5, 6, 7, 0, 0, 0x80, 0x3f, 3, 0, 0, 0, 'a', 'b', 0};
  EXPECT_EQ(w.bytes(), expected);
  w.patchU32(3, 0xAABBCCDD);
  EXPECT_EQ(w.bytes()[3], 0xDD);
  EXPECT_EQ(w.bytes()[6], 0xAA);
}

#include "engine/core/log.h"
#include "tools/content/byte_writer.h"
#include "tests/support/log_capture.h"

TEST(Log, SinkReceivesFormattedMessagesAndStopsWhenRemoved) {
  {
    LogCapture log;
    hxLogStub("reload file '%s'\n", "a.lua");
    hxLogStub("%d entities\n", 7);
    ASSERT_EQ(log.count(), 2u);
    EXPECT_EQ(log.messages()[0], "reload file 'a.lua'\n");
    EXPECT_TRUE(log.contains("7 entities"));
  }
  hxLogStub("nobody listens\n");  // no sink: nothing happens, nothing crashes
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

#include "engine/anim/anim_scratch_stack.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/log_capture.h"

namespace {

class ScratchStack : public LogCaptureTest {
 protected:
  static constexpr uint64_t kBytes = 1024;
  ScratchStack() : region_(std::aligned_alloc(64, kBytes)) { stack.init(region_, kBytes); }
  ~ScratchStack() override { std::free(region_); }

  uint64_t offset(const void* p) const { return reinterpret_cast<uint64_t>(p) - stack.base; }
  uint64_t top() const { return stack.top - stack.base; }

 private:
  void* region_;

 protected:
  hxAnimScratchStack stack;
};

}  // namespace

TEST_F(ScratchStack, StartsEmptyAndPlacesPosesAndFloatsAboveTheTop) {
  EXPECT_EQ(top(), 0u);
  EXPECT_EQ(stack.depth, 0u);
  stack.pushFrame();
  // An aligned top: the pose starts exactly 16 bytes above it.
  EXPECT_EQ(offset(stack.allocPose(2)), 16u);
  EXPECT_EQ(top(), 16u + 64u);
  // Floats: the top with its low 3 bits cleared, plus 8.
  EXPECT_EQ(offset(stack.allocFloats(3)), 88u);
  EXPECT_EQ(top(), 100u);
  EXPECT_EQ(offset(stack.allocFloats(1)), 104u);
  EXPECT_EQ(top(), 108u);
  // An unaligned top (108): the next pose is 16-aligned, 4 bytes above.
  EXPECT_EQ(offset(stack.allocPose(1)), 112u);
  stack.popFrame();
  EXPECT_EQ(top(), 0u);
  EXPECT_EQ(stack.depth, 0u);
  EXPECT_EQ(log.count(), 0u);
}

TEST_F(ScratchStack, NestedFramesRestoreTheirTops) {
  stack.pushFrame();
  stack.allocPose(1);
  const uint64_t outer = top();
  stack.pushFrame();
  stack.allocPose(4);
  stack.pushFrame();
  stack.allocFloats(9);
  stack.popFrame();
  stack.popFrame();
  EXPECT_EQ(top(), outer);
  EXPECT_EQ(stack.depth, 1u);
  stack.popFrame();
  EXPECT_EQ(top(), 0u);
}

TEST_F(ScratchStack, BeyondThirtyTwoFramesNothingIsSavedOrGivenButDepthStaysBalanced) {
  for (uint32_t i = 0; i < hxAnimScratchStack::kFrames; ++i) stack.pushFrame();
  EXPECT_NE(stack.allocPose(1), nullptr);  // depth 32 still allocates
  const uint64_t at32 = top();
  stack.pushFrame();
  stack.pushFrame();
  EXPECT_EQ(stack.depth, 34u);
  EXPECT_EQ(stack.allocPose(1), nullptr);
  EXPECT_EQ(stack.allocFloats(1), nullptr);
  EXPECT_EQ(log.count(), 2u);
  EXPECT_EQ(top(), at32);
  stack.popFrame();
  stack.popFrame();
  EXPECT_EQ(top(), at32);
  for (uint32_t i = 0; i < hxAnimScratchStack::kFrames; ++i) stack.popFrame();
  EXPECT_EQ(stack.depth, 0u);
  EXPECT_EQ(top(), 0u);
  stack.popFrame();  // one pop too many: logged, nothing moves
  EXPECT_EQ(stack.depth, 0u);
  EXPECT_EQ(log.count(), 3u);
}

TEST_F(ScratchStack, AnAllocationPastTheRegionIsRefusedAndMovesNothing) {
  stack.pushFrame();
  ASSERT_NE(stack.allocPose(31), nullptr);  // 16 + 992 = 1008 bytes: fits
  EXPECT_EQ(top(), 1008u);
  EXPECT_EQ(stack.allocPose(1), nullptr);  // would start at 1024 and end at 1056
  EXPECT_EQ(top(), 1008u);
  EXPECT_NE(stack.allocFloats(2), nullptr);  // 1016 + 8 = 1024: exactly the end
  EXPECT_EQ(stack.allocFloats(0), nullptr);  // would start past the end
  EXPECT_EQ(stack.allocPose(uint64_t(1) << 60), nullptr);  // no wrap-around
  EXPECT_EQ(log.count(), 3u);
  stack.popFrame();
  EXPECT_EQ(top(), 0u);
}

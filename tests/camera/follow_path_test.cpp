#include "engine/camera/follow_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/framework/line_points_cache.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_heap.h"

namespace {

class FollowPathTest : public LogCaptureTest {
 protected:
  void TearDown() override {
    path.release(heap.get());
    EXPECT_EQ(heap.freeBytes(), freeAtStart) << "release keeps heap memory";
  }

  void build(std::vector<Vector3> points) {
    storage = std::move(points);
    list = {static_cast<uint32_t>(storage.size()), storage.data()};
    ASSERT_TRUE(path.build(heap.get(), &list));
  }

  TestHeap heap{1 << 16};
  uint64_t freeAtStart = heap.freeBytes();
  std::vector<Vector3> storage;
  hxPointList list{};
  hxFollowPath path;
};

TEST_F(FollowPathTest, StraightPathGivesSegmentAndProjectionParameter) {
  build({{0, 0, 0}, {10, 0, 0}});
  struct Case {
    Vector3 x;
    int32_t segment;
    float t;
  };
  const Case cases[] = {
      {{0, 3, 0}, 0, 0.0f},       {{2.5f, 1, -4}, 0, 0.25f}, {{10, 0, 2}, 0, 1.0f},
      {{-0.01f, 0, 0}, -1, -1},   {{10.01f, 0, 0}, -1, -1},  {{-0.000005f, 2, 0}, 0, 0.0f},  // inside the tolerance
  };
  for (const Case& c : cases) {
    const int32_t segment = path.findSegment(c.x);
    EXPECT_EQ(segment, c.segment) << c.x.x;
    if (segment >= 0) {
      EXPECT_NEAR(path.segmentParameter(c.x, segment), c.t, 1e-5f) << c.x.x;
    }
  }
}

TEST_F(FollowPathTest, CornerPointPassesBothPlanesAndTakesTheNearerLine) {
  // An L along +x, then +z: segment 0 ends and segment 1 starts on the plane z = 0.
  build({{0, 0, 0}, {10, 0, 0}, {10, 0, 10}});
  struct Case {
    Vector3 x;
    int32_t segment;
  };
  const Case cases[] = {
      {{10, 0, 0}, 0},   // on both lines: the tie keeps the lower index
      {{10, 3, 0}, 0},   // equally far from both lines
      {{12, 0, 0}, 0},   // on the corner plane, on line 0, 2 from line 1
      {{10, 0, -1}, 0},  // before segment 1's start plane
      {{11, 0, 5}, 1},   // beyond segment 0's end plane
  };
  for (const Case& c : cases) EXPECT_EQ(path.findSegment(c.x), c.segment) << c.x.x << "," << c.x.y << "," << c.x.z;
  EXPECT_NEAR(path.segmentParameter({11, 0, 5}, 1), 0.5f, 1e-5f);
}

TEST_F(FollowPathTest, NearSearchTriesPreviousThenNeighboursThenEverything) {
  build({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}});
  struct Case {
    float x;
    int32_t previous;
    int32_t expected;
  };
  const Case cases[] = {
      {2.5f, 2, 2}, {3.5f, 2, 3}, {1.5f, 2, 1}, {4.5f, 0, 4},  // a jump of several falls back to the full search
      {4.5f, -1, 4}, {7.0f, 4, -1}, {-1.0f, 0, -1}, {0.5f, 4, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(path.findSegmentNear({c.x, 1, 0}, c.previous), c.expected) << c.x;
}

TEST_F(FollowPathTest, NearSearchUsesNoTolerance) {
  build({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
  // Just past the end of segment 0: its exact test fails and segment 1's passes, where the full
  // search, tolerant at the ends, ties both lines and keeps segment 0.
  const Vector3 x{1.000005f, 0, 0};
  EXPECT_EQ(path.findSegment(x), 0);
  EXPECT_EQ(path.findSegmentNear(x, 0), 1);
}

TEST_F(FollowPathTest, CurvedSegmentParameterFollowsTheTurningPlane) {
  // Along segment 0 the plane's normal turns from +x to +z, the next segment's direction.
  build({{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {10, 0, 20}});
  EXPECT_NEAR(path.segmentParameter({5, 0, 0}, 0), 0.5f, 1e-5f);
  EXPECT_NEAR(path.segmentParameter({5, 0, -5}, 0), 0.29289f, 1e-4f);
  EXPECT_EQ(path.segmentParameter({10, 0, 5}, 3), -1.0f);
  EXPECT_EQ(path.segmentParameter({10, 0, 5}, -1), -1.0f);
}

TEST_F(FollowPathTest, FewerThanTwoPointsAllocateNothingAndFindNothing) {
  for (uint32_t count : {0u, 1u}) {
    build(std::vector<Vector3>(count, Vector3{1, 2, 3}));
    EXPECT_EQ(path.points, &list);
    EXPECT_EQ(path.directions, nullptr);
    EXPECT_EQ(heap.freeBytes(), freeAtStart);
    EXPECT_EQ(path.findSegment({1, 2, 3}), -1);
    EXPECT_EQ(path.findSegmentNear({1, 2, 3}, 0), -1);
    EXPECT_EQ(path.segmentParameter({1, 2, 3}, 0), -1.0f);
  }
  hxFollowPath none;
  EXPECT_TRUE(none.build(heap.get(), nullptr));
  EXPECT_EQ(none.findSegment({0, 0, 0}), -1);
}

TEST_F(FollowPathTest, ZeroLengthSegmentBorrowsADirectionAndIsNeverChosen) {
  build({{0, 0, 0}, {0, 0, 0}, {5, 0, 0}, {5, 0, 0}, {10, 0, 0}});
  // The first segment takes the direction of the one after it, the fourth that of the one before.
  for (uint32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(path.directions[i].x, 1.0f) << i;
    EXPECT_TRUE(std::isfinite(path.planes[i][3])) << i;
  }
  EXPECT_EQ(path.findSegment({0, 1, 0}), 1);
  EXPECT_EQ(path.findSegment({5, 1, 0}), 1);
  EXPECT_EQ(path.findSegment({7, 1, 0}), 3);
  // The linear case with b = 0 has no crossing.
  EXPECT_EQ(path.segmentParameter({0, 1, 0}, 0), -1.0f);
}

}  // namespace

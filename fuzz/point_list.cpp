// Point lists from their file image; every list read is built into a follow path that is asked
// for segments and crossing parameters at its own points, between them and far off.
#include <cmath>
#include <cstdlib>

#include "engine/camera/follow_path.h"
#include "engine/core/heap.h"
#include "engine/framework/line_points_cache.h"
#include "fuzz/support.h"

namespace {

void askPath(const hxFollowPath& path, const Vector3& x) {
  const int32_t segment = path.findSegment(x);
  if (segment < -1 || segment >= int32_t(path.segmentCount())) std::abort();
  const int32_t near = path.findSegmentNear(x, segment);
  if (near < -1 || near >= int32_t(path.segmentCount())) std::abort();
  const int32_t neighbour = path.findSegmentNear(x, segment + 1);
  if (neighbour < -1 || neighbour >= int32_t(path.segmentCount())) std::abort();
  for (int32_t s : {segment, near, segment + 1, 0}) {
    const float t = path.segmentParameter(x, s);
    if (!std::isfinite(t)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hxPointList* list = hxReadPointList(fuzzHeap(), data, size, "fuzz.pts");
  if (!list) return 0;
  hxFollowPath path;
  if (path.build(fuzzHeap(), list)) {
    const uint32_t asked = list->count < 8 ? list->count : 8;
    for (uint32_t i = 0; i < asked; ++i) {
      const Vector3 p = list->points[i];
      askPath(path, p);
      if (i + 1 < list->count) askPath(path, (p + list->points[i + 1]) * 0.5f + Vector3{0.0f, 1.0f, 0.0f});
    }
    askPath(path, {1e6f, -1e6f, 3.0f});
  }
  path.release(fuzzHeap());
  hxFree(fuzzHeap(), list);
  return 0;
}

/*
 * Builds per-point directions and end planes for a polyline, then locates points against it. build
 * fills both arrays from the point list, and release must hand them back to the same heap.
 * findSegmentNear tries the previous answer and its neighbours before falling back to
 * findSegment's full scan. segmentParameter then solves where along that segment a point lies, so
 * callers typically find a segment first and pass it in.
 */
#include "engine/camera/follow_path.h"

#include <cmath>

#include "engine/core/heap.h"
#include "engine/core/log.h"
#include "engine/framework/line_points_cache.h"

namespace {

// Slack on the end-plane tests of findSegment only; findSegmentNear tests exactly.
constexpr float kEndTolerance = 1e-5f;
// Below this, the quadratic's leading term is dropped and the equation is solved as linear.
constexpr float kLinearLimit = 1e-5f;

float planeSide(const float plane[4], const Vector3& x) {
  return plane[0] * x.x + plane[1] * x.y + plane[2] * x.z + plane[3];
}

// The unit vector along v, or false when v has no usable length (zero, or not finite).
bool unitOf(const Vector3& v, Vector3* out) {
  const float length = std::sqrt(hxDot(v, v));
  // The negated test also rejects a NaN length.
  if (!(length > 0.0f) || !std::isfinite(length)) return false;
  *out = v * (1.0f / length);
  return true;
}

}  // namespace

// Either array being null means the path is unbuilt, so no segment is reported.
uint32_t hxFollowPath::segmentCount() const { return directions && points ? points->count - 1 : 0; }

bool hxFollowPath::build(hxHeap* heap, const hxPointList* list) {
  points = list;
  directions = nullptr;
  planes = nullptr;
  // Fewer than two points leaves both arrays null, so the path has no segment; this still counts
  // as success.
  if (!list || list->count < 2) return true;
  const uint32_t count = list->count;
  // Widening before the multiply keeps a large count from overflowing 32 bits.
  directions = static_cast<Vector3*>(hxAlloc(heap, uint64_t(count) * sizeof(Vector3)));
  planes = static_cast<float(*)[4]>(hxAlloc(heap, uint64_t(count) * sizeof(float[4])));
  if (!directions || !planes) {
    hxLogStub("follow path: no memory for a path of %u points\n", count);
    release(heap);
    // release forgot the list, so it is set again; with directions null, segmentCount is 0 and
    // every query answers -1.
    points = list;
    return false;
  }
  const Vector3* p = list->points;
  // Segments of zero length borrow the direction of the nearest one before them; those at the
  // start, with none before, take the first one after them.
  int64_t firstValid = -1;
  bool haveLast = false;
  Vector3 last{0.0f, 0.0f, 0.0f};
  for (uint32_t i = 0; i + 1 < count; ++i) {
    Vector3 unit;
    if (unitOf(p[i + 1] - p[i], &unit)) {
      last = unit;
      if (!haveLast) firstValid = i;
      haveLast = true;
    }
    // Before the first usable segment, last is still zero; the next loop backfills those entries.
    directions[i] = last;
  }
  // For points A, A, B: segment 0 has zero length, so directions[0] copies directions[1]. If no
  // segment has a length at all, firstValid stays -1 and every direction stays zero.
  for (int64_t i = 0; i < firstValid; ++i) directions[i] = directions[firstValid];
  directions[count - 1] = directions[count - 2];
  for (uint32_t i = 0; i < count; ++i) {
    const Vector3& d = directions[i];
    planes[i][0] = d.x;
    planes[i][1] = d.y;
    planes[i][2] = d.z;
    // With d · p[i] subtracted, the plane is zero at the point and positive ahead of it along d.
    planes[i][3] = -hxDot(d, p[i]);
  }
  return true;
}

void hxFollowPath::release(hxHeap* heap) {
  if (directions) hxFree(heap, directions);
  if (planes) hxFree(heap, planes);
  directions = nullptr;
  planes = nullptr;
  points = nullptr;
}

int32_t hxFollowPath::findSegment(const Vector3& x) const {
  const uint32_t segments = segmentCount();
  // The largest finite float, so any real distance beats it.
  float best = 3.4028235e38f;
  int32_t result = -1;
  for (uint32_t i = 0; i < segments; ++i) {
    // x must be on or ahead of the start plane and on or behind the end plane, each within
    // kEndTolerance.
    if (!(planeSide(planes[i], x) >= -kEndTolerance && planeSide(planes[i + 1], x) <= kEndTolerance)) continue;
    const Vector3 a = points->points[i];
    const Vector3 delta = points->points[i + 1] - a;
    const float length = std::sqrt(hxDot(delta, delta));
    if (!(length > 0.0f)) continue;  // a zero-length segment has no line to be near
    const Vector3 c = hxCross(a - x, delta);
    // Distance from x to the segment's line: |(a − x) × delta| / |delta|.
    const float distance = std::sqrt(hxDot(c, c)) / length;
    // Strict less-than keeps the lower index on a tie.
    if (distance < best) {
      best = distance;
      result = static_cast<int32_t>(i);
    }
  }
  return result;
}

int32_t hxFollowPath::findSegmentNear(const Vector3& x, int32_t previous) const {
  const int64_t segments = segmentCount();
  if (previous != -1) {
    // 64-bit values keep previous + 1 from overflowing and let previous − 1 go negative, so the
    // range check can reject it.
    const int64_t tries[3] = {int64_t(previous), int64_t(previous) + 1, int64_t(previous) - 1};
    for (int64_t i : tries) {
      if (i < 0 || i >= segments) continue;
      if (planeSide(planes[i], x) >= 0.0f && planeSide(planes[i + 1], x) <= 0.0f) return static_cast<int32_t>(i);
    }
  }
  return findSegment(x);
}

float hxFollowPath::segmentParameter(const Vector3& x, int32_t segment) const {
  if (segment < 0 || uint32_t(segment) >= segmentCount()) return -1.0f;
  const Vector3 p0 = points->points[segment];
  const Vector3 dp = points->points[segment + 1] - p0;
  const Vector3 n0 = directions[segment];
  const Vector3 dn = directions[segment + 1] - n0;
  const Vector3 e = x - p0;
  // The swept plane (n0 + t·dn) · (e − t·dp) = 0 expands to a·t² + b·t + c = 0 with these three
  // coefficients.
  const float a = hxDot(dn, dp);
  const float b = hxDot(n0, dp) - hxDot(dn, e);
  const float c = -hxDot(n0, e);
  float t = -1.0f;
  if (std::fabs(a) <= kLinearLimit) {
    if (b == 0.0f) return -1.0f;
    // When dn · dp is near zero, for instance with equal directions at both ends, the plane keeps
    // its normal and t = n0·e / n0·dp.
    t = -c / b;
  } else {
    const float discriminant = b * b - 4.0f * a * c;
    if (discriminant < 0.0f) return -1.0f;
    if (discriminant == 0.0f) {
      t = b / (-2.0f * a);
    } else {
      const float root = std::sqrt(discriminant);
      const float t1 = (root - b) / (2.0f * a);
      const float t2 = (-b - root) / (2.0f * a);
      // The first root inside 0..1 is taken, and t1 is tried before t2.
      if (t1 >= 0.0f && t1 <= 1.0f)
        t = t1;
      else if (t2 >= 0.0f && t2 <= 1.0f)
        t = t2;
      else
        return -1.0f;
    }
  }
  // The linear and double-root answers are not range-checked, so only a non-finite t becomes -1.
  return std::isfinite(t) ? t : -1.0f;
}

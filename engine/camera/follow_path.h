// hxFollowPath: a polyline with the unit direction of each segment and the plane through each
// point perpendicular to its segment, answering which segment a point lies beside and where
// along it the point crosses. The points belong to the caller's point list; the two arrays
// come from the heap given to build and go back with release. One thread at a time.
#pragma once
#include <cstdint>

#include "engine/core/math.h"

struct hxHeap;
struct hxPointList;

struct hxFollowPath {
  const hxPointList* points = nullptr;  // not owned
  Vector3* directions = nullptr;        // one per point; the last repeats the last segment's
  float (*planes)[4] = nullptr;         // (direction, -direction . point) per point

  // Keeps list (null: nothing else) and, for two points or more, fills both arrays from heap.
  // A segment of zero length takes the direction of the nearest one before it that has one,
  // else of the nearest one after it. False (logged) when the heap is exhausted: the path then
  // answers -1 everywhere.
  bool build(hxHeap* heap, const hxPointList* list);
  // Gives both arrays back to heap and forgets the list.
  void release(hxHeap* heap);
  // The segment whose end planes enclose x (1e-5 tolerance) with the nearest line, the lower
  // index on a tie; -1 when none does or the path has no segment.
  int32_t findSegment(const Vector3& x) const;
  // previous, then previous + 1, then previous - 1 when its planes enclose x exactly; else
  // findSegment.
  int32_t findSegmentNear(const Vector3& x, int32_t previous) const;
  // The parameter t at which the plane swept along segment (its normal blending from this
  // point's direction to the next point's) contains x; -1 when there is none, or segment is
  // not a segment of the path.
  float segmentParameter(const Vector3& x, int32_t segment) const;

  // Number of segments: count - 1 once built, else 0.
  uint32_t segmentCount() const;
};

// The axis-aligned box lo..hi as a frustum (outward normals), for shape tests and benchmarks.
#pragma once
#include "engine/render/frustum.h"

inline hxFrustum boxFrustum(Vector3 lo, Vector3 hi) {
  hxFrustum f;
  f.planes[hxFrustum::Left] = {{-1, 0, 0}, lo.x};
  f.planes[hxFrustum::Right] = {{1, 0, 0}, -hi.x};
  f.planes[hxFrustum::Bottom] = {{0, -1, 0}, lo.y};
  f.planes[hxFrustum::Top] = {{0, 1, 0}, -hi.y};
  f.planes[hxFrustum::Near] = {{0, 0, -1}, lo.z};
  f.planes[hxFrustum::Far] = {{0, 0, 1}, -hi.z};
  return f;
}

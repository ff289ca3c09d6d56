// Where world points and the sample's figures land in a camera's picture, for the tests that
// check what the fight camera shows: the played runs (tests/e2e) and the halls' camera checks
// (tests/sample). Plain functions over a camera record; no state.
#pragma once
#include <algorithm>
#include <cmath>

#include "engine/core/math.h"
#include "engine/render/camera.h"

// A world point in a camera's picture: normalised device x and y (y up; the picture spans -1..1)
// and the clip w, its depth in front of the camera (not above 0: behind it).
struct InPicture {
  float x = 0, y = 0, w = 0;
  bool onScreen() const { return w > 0 && std::fabs(x) <= 1 && std::fabs(y) <= 1; }
};
inline InPicture inPicture(const hxGfxCamera& camera, const Vector3& at) {
  const float p[4] = {at.x, at.y, at.z, 1};
  float clip[4] = {};
  for (int c = 0; c < 4; ++c) {
    float v = 0;
    for (int r = 0; r < 4; ++r) {
      float row = 0;
      for (int k = 0; k < 4; ++k) row += p[k] * camera.view.m[4 * k + r];
      v += row * camera.proj.m[4 * r + c];
    }
    clip[c] = v;
  }
  return {clip[0] / clip[3], clip[1] / clip[3], clip[3]};
}

// The picture's bounds of a figure's points, and the least depth among them: empty until the
// first point is taken.
struct PictureBox {
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f, nearest = 1e9f;
  void take(const InPicture& p) {
    x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    nearest = std::min(nearest, p.w);
  }
  bool covers(const InPicture& p) const { return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1; }
  // Wholly inside the picture, in front of the camera.
  bool whole() const { return nearest > 0 && x0 >= -1 && x1 <= 1 && y0 >= -1 && y1 <= 1; }
};

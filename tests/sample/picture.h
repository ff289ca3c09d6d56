// Where world points and the sample's figures land in a camera's picture, for the tests that
// check what the fight camera shows: the played runs (tests/e2e) and the halls' camera checks
// (tests/sample), and what share of a picture a hall's boxes fill. Plain functions over a camera
// record and boxes; no state.
#pragma once
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/framework/entity.h"
#include "engine/render/camera.h"
#include "tools/sample/sample_character.h"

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

// A point of a figure given in its own frame (as its level matrix places and scales it), in the world.
inline Vector3 pointOf(const hxGameEntity* figure, const Vector3& local) {
  const Matrix4x4* m = figure ? figure->getWorldTransform() : nullptr;
  if (!m) return local;
  return {local.x * m->m[0] + local.y * m->m[4] + local.z * m->m[8] + m->m[12],
          local.x * m->m[1] + local.y * m->m[5] + local.z * m->m[9] + m->m[13],
          local.x * m->m[2] + local.y * m->m[6] + local.z * m->m[10] + m->m[14]};
}

// The centre of a standing figure's head, in the world.
inline Vector3 headOf(const hxGameEntity* figure) { return pointOf(figure, {0, hxSampleFigureBounds().headCentre, 0}); }

// The box a standing figure of the sample covers in a camera's picture: the picture's bounds of the
// box about its body, arms and head (in its own frame), and the least depth of that box's corners.
inline PictureBox figureBox(const hxGfxCamera& camera, const hxGameEntity* figure) {
  const hxSampleFigureReach reach = hxSampleFigureBounds();
  PictureBox box;
  for (int corner = 0; corner < 8; ++corner) {
    const Vector3 local = {corner & 1 ? reach.halfWidth : -reach.halfWidth, corner & 2 ? reach.top : reach.feet,
                           corner & 4 ? reach.depth : -reach.depth};
    box.take(inPicture(camera, pointOf(figure, local)));
  }
  return box;
}

// Whether the box from lo to hi in a matrix's own frame (its rows square to each other, each of
// any length) stands on the segment from `from` to `to`: a slab test along the rows.
inline bool boxOnSegment(const Matrix4x4& matrix, const float lo[3], const float hi[3], const Vector3& from,
                         const Vector3& to) {
  const float* m = matrix.m;
  const Vector3 origin = {m[12], m[13], m[14]};
  float enter = 0, leave = 1;
  for (int axis = 0; axis < 3; ++axis) {
    const Vector3 a = {m[4 * axis], m[4 * axis + 1], m[4 * axis + 2]};
    const float square = hxDot(a, a);
    if (!(square > 0)) return false;
    const float at = hxDot(from - origin, a) / square, along = hxDot(to - from, a) / square;
    if (along == 0) {
      if (at < lo[axis] || at > hi[axis]) return false;
      continue;
    }
    const float t0 = (lo[axis] - at) / along, t1 = (hi[axis] - at) / along;
    enter = std::max(enter, std::min(t0, t1));
    leave = std::min(leave, std::max(t0, t1));
    if (enter > leave) return false;
  }
  return true;
}
// Whether the box figureBox projects (about a standing figure's body, arms and head, in its own
// frame) stands on the segment from `from` to `to`, the figure placed by its world matrix m. Unlike
// the picture's rectangle about that box, which grows past the box's outline as the figure turns
// from the camera's axes, it says whether the figure stands in the line of sight.
inline bool figureBoxOnSegment(const Matrix4x4& m, const Vector3& from, const Vector3& to) {
  const hxSampleFigureReach reach = hxSampleFigureBounds();
  const float lo[3] = {-reach.halfWidth, reach.feet, -reach.depth}, hi[3] = {reach.halfWidth, reach.top, reach.depth};
  return boxOnSegment(m, lo, hi, from, to);
}
inline bool figureBoxOnSegment(const hxGameEntity* figure, const Vector3& from, const Vector3& to) {
  const Matrix4x4* m = figure ? figure->getWorldTransform() : nullptr;
  return m && figureBoxOnSegment(*m, from, to);
}

// Where the line of sight from a camera's eye to a point crosses the camera's near plane: where
// the picture begins to show that line. The point itself when it lies within the near plane.
inline Vector3 nearPlaneOn(const hxGfxCamera& camera, const Vector3& at) {
  const Vector3 forward = {-camera.view.m[2], -camera.view.m[6], -camera.view.m[10]};
  const Vector3 sight = at - camera.eye;
  const float depth = hxDot(sight, forward);
  return depth > camera.near ? camera.eye + sight * (camera.near / depth) : at;
}

// Whether two standing figures both show in a camera's picture: each one's box whole in it, and
// neither one's box standing on the line from the eye to the centre of the other's head. Answers
// what is wrong, naming the figures, or nothing.
inline std::string bothInSight(const hxGfxCamera& camera, const hxGameEntity* a, const char* aName,
                               const hxGameEntity* b, const char* bName) {
  const PictureBox boxA = figureBox(camera, a), boxB = figureBox(camera, b);
  if (!boxA.whole()) return std::string(aName) + " is not whole in the picture";
  if (!boxB.whole()) return std::string(bName) + " is not whole in the picture";
  if (figureBoxOnSegment(a, camera.eye, headOf(b))) return std::string(aName) + " covers the head of " + bName;
  if (figureBoxOnSegment(b, camera.eye, headOf(a))) return std::string(bName) + " covers the head of " + aName;
  return "";
}

// How far the picture rolls: the angle the camera turns about its line of sight away from the
// upright camera looking the same way, by which a standing figure at the picture's centre leans
// (degrees). The view's columns are the camera's right, up and back.
inline float rollDegrees(const hxGfxCamera& camera) {
  return std::fabs(std::atan2(camera.view.m[4], camera.view.m[5])) * 57.2957795f;
}

// A rectangle of a picture, in normalised device coordinates (y up).
struct PictureRect {
  float x0, y0, x1, y1;
};
// Whether a figure's box in the picture reaches into the rectangle.
inline bool overlaps(const PictureBox& figure, const PictureRect& rect) {
  return figure.x1 > rect.x0 && figure.x0 < rect.x1 && figure.y1 > rect.y0 && figure.y0 < rect.y1;
}

// The combat HUD's corners, which a figure the fight camera frames stays out of, on the 1334 x 750
// screen the HUD is laid out on (pixels from its top-left corner): held to the top-left corner, the
// player's bars at their longest (every HP and MP slot the game gives) and the frames of the player
// and the companion with her bar; held to the top-right corner, the soul counter and its gain (to
// the most souls the game counts), the pause button and the hit counter (to three digits). The
// sample's screen checks hold what the HUD draws to them.
struct HudCorner {
  const char* name;
  float x0, y0, x1, y1;
  bool right;  // held to the right edge
};
inline constexpr HudCorner kHudCorners[] = {{"the player's bars", 0, 0, 1000, 95, false},
                                            {"the player's and the companion's frames", 0, 0, 335, 215, false},
                                            {"the counters", 920, 0, 1334, 260, true}};
constexpr float kHudLaidOutWidth = 1334, kHudLaidOutHeight = 750;

// A corner in a picture of the aspect, 750 pixels high as the game's window opens: its width
// follows the aspect, a corner held to the right edge keeping its distance from it.
inline PictureRect hudCornerIn(const HudCorner& corner, float aspect) {
  const float width = kHudLaidOutHeight * aspect, shift = corner.right ? width - kHudLaidOutWidth : 0;
  return {-1 + 2 * (corner.x0 + shift) / width, 1 - 2 * corner.y1 / kHudLaidOutHeight,
          -1 + 2 * (corner.x1 + shift) / width, 1 - 2 * corner.y0 / kHudLaidOutHeight};
}

// An upright box of a level (a wall, a floor, a zone's trigger): its centre, its unit axes and
// its half extents along them, from a level entry's matrix (whose axes may scale) and a box.
struct Slab {
  Vector3 centre;
  Vector3 axes[3];
  float half[3];
};
inline Slab slabOf(const Matrix4x4& m, const float* half) {
  Slab slab = {{m.m[12], m.m[13], m.m[14]}, {}, {}};
  for (int i = 0; i < 3; ++i) {
    const Vector3 row = {m.m[4 * i], m.m[4 * i + 1], m.m[4 * i + 2]};
    const float length = std::sqrt(hxDot(row, row));
    slab.axes[i] = row * (1 / length);
    slab.half[i] = half[i] * length;
  }
  return slab;
}
// Where the segment from a to b enters the box, as the fraction of the way from a (0 when a lies
// in it); negative when it passes the box by.
inline float entryOf(const Slab& slab, const Vector3& a, const Vector3& b) {
  float t0 = 0, t1 = 1;
  for (int i = 0; i < 3; ++i) {
    const float from = hxDot(a - slab.centre, slab.axes[i]), along = hxDot(b - a, slab.axes[i]);
    if (std::fabs(along) < 1e-6f) {
      if (std::fabs(from) > slab.half[i]) return -1;
      continue;
    }
    float enter = (-slab.half[i] - from) / along, leave = (slab.half[i] - from) / along;
    if (enter > leave) std::swap(enter, leave);
    t0 = std::max(t0, enter), t1 = std::min(t1, leave);
    if (t0 > t1) return -1;
  }
  return t0;
}
// What a picture shows, by a grid of its rays (through the centres of 32 x 18 cells) between the
// near and the far plane: the share that meets no box (the empty backdrop), and the share that
// meets one of the hall's own boxes (its floors, walls and the props on its floor) before any box
// outside them (the ground beyond the walls).
struct PictureShares {
  float backdrop = 0, hall = 0;
};
inline PictureShares pictureShares(const hxGfxCamera& camera, const std::vector<const Slab*>& hall,
                            const std::vector<const Slab*>& outside) {
  // The box along the world's axes about the hall's boxes: a ray that meets it first beyond the
  // outside, or not at all, meets none of them first (most of those beyond the walls).
  Slab bounds = {{}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {}};
  Vector3 lo = {1e9f, 1e9f, 1e9f}, hi = {-1e9f, -1e9f, -1e9f};
  for (const Slab* box : hall)
    for (int corner = 0; corner < 8; ++corner) {
      Vector3 p = box->centre;
      for (int i = 0; i < 3; ++i) p = p + box->axes[i] * (corner >> i & 1 ? box->half[i] : -box->half[i]);
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
  bounds.centre = (lo + hi) * 0.5f;
  for (int i = 0; i < 3; ++i) bounds.half[i] = ((&hi.x)[i] - (&lo.x)[i]) / 2;
  constexpr int kColumns = 32, kRows = 18;
  const Matrix4x4& v = camera.view;
  const Vector3 right = {v.m[0], v.m[4], v.m[8]}, up = {v.m[1], v.m[5], v.m[9]}, back = {v.m[2], v.m[6], v.m[10]};
  const float tanX = std::tan(camera.fov / 2), tanY = tanX / camera.aspect;
  int empty = 0, own = 0;
  for (int i = 0; i < kColumns; ++i)
    for (int j = 0; j < kRows; ++j) {
      const float x = (2 * i + 1) / float(kColumns) - 1, y = (2 * j + 1) / float(kRows) - 1;
      // One unit along the line of sight for each step along the ray.
      const Vector3 ray = right * (x * tanX) + up * (y * tanY) - back;
      const Vector3 from = camera.eye + ray * camera.near, to = camera.eye + ray * camera.far;
      constexpr float kNone = 2;  // past the far plane
      float outsideAt = kNone;
      for (const Slab* box : outside)
        if (const float t = entryOf(*box, from, to); t >= 0) outsideAt = std::min(outsideAt, t);
      const float boundsAt = entryOf(bounds, from, to);
      bool hallFirst = false;
      for (size_t b = 0; b < hall.size() && !hallFirst && boundsAt >= 0 && boundsAt <= outsideAt; ++b) {
        const float t = entryOf(*hall[b], from, to);
        hallFirst = t >= 0 && t <= outsideAt;
      }
      empty += !hallFirst && outsideAt == kNone;
      own += hallFirst;
    }
  return {float(empty) / float(kColumns * kRows), float(own) / float(kColumns * kRows)};
}

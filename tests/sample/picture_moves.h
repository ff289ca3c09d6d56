// How the sample player's moves follow the picture, for the test drivers that walk it (the area
// runs' keys, the end-to-end runs' stick): the ground ways the picture's up and right walk along
// under a view, taken as the player's script takes them, and a driver's moves toward a ground
// direction, held as the script holds them. The view is the camera the script is handed in the
// next step: the state's camera between frames (the picture last drawn).
#pragma once
#include <cmath>

#include "engine/core/math.h"
#include "engine/render/camera.h"

// The ground ways (x, z) the picture's up and right walk along, each of unit length.
struct PictureWays {
  float upX = 0, upZ = 1, rightX = -1, rightZ = 0;  // without a view: the halls' picture
};

// Under a view: up along the ground part of its forward, or of its up where it looks within 15
// degrees of straight down; right along the ground part of its right (the forward crossed with the
// up, as the camera's script class gives it).
inline PictureWays pictureWays(const hxGfxCamera* view) {
  PictureWays ways;
  if (!view) return ways;
  const Vector3 forward = hxNormalised(view->lookAt - view->eye);
  const Vector3 right = hxNormalised(hxCross(forward, view->up));
  float ux = forward.x, uz = forward.z;
  if (std::sqrt(ux * ux + uz * uz) < 0.2588f) ux = view->up.x, uz = view->up.z;
  const float up = std::sqrt(ux * ux + uz * uz), across = std::sqrt(right.x * right.x + right.z * right.z);
  if (!(up > 1e-6f)) return ways;
  ways.upX = ux / up, ways.upZ = uz / up;
  if (across > 1e-6f) {
    ways.rightX = right.x / across, ways.rightZ = right.z / across;
  } else {
    ways.rightX = -ways.upZ, ways.rightZ = ways.upX;
  }
  return ways;
}

// A stick (x right, y up); (0, 0) at rest.
struct Stick {
  float x = 0, y = 0;
};
// The move keys (W A S D, or the arrows) held.
struct MoveKeys {
  bool up = false, down = false, left = false, right = false;
};

// A driver's moves, one record per player it walks. A pushed pad keeps the ground ways it took when
// it was pushed while its direction stays within 45 degrees of where it pointed then, as the
// player's script keeps them (a view that turns does not turn a walk under way); let go, or turned
// farther, it takes the view's ways anew. So the stick or keys toward a ground direction are taken
// through the ways the script will walk them along. A driver that lets the pad go says so (letGo).
class PictureMoves {
 public:
  // The stick, pushed all the way, that walks toward the ground direction (dx, dz).
  Stick stickToward(const hxGfxCamera* view, float dx, float dz) { return push(view, dx, dz, false); }
  // The keys that walk toward it: the nearest of the eight ways they give.
  MoveKeys keysToward(const hxGfxCamera* view, float dx, float dz) {
    const Stick s = push(view, dx, dz, true);
    return {s.y > 0, s.y < 0, s.x < 0, s.x > 0};
  }
  // Keys held as the driver chose them, whatever way they walk.
  MoveKeys keys(const hxGfxCamera* view, const MoveKeys& k) {
    take(view, {float(k.right) - float(k.left), float(k.up) - float(k.down)});
    return k;
  }
  void letGo() { held_ = false; }

 private:
  // The stick (x, y) with (dx, dz) = x * right + y * up, of unit length; on eight ways, the keys'
  // pad (each of x and y -1, 0 or 1).
  static Stick through(const PictureWays& w, float dx, float dz, bool eightWays) {
    const float det = w.rightX * w.upZ - w.rightZ * w.upX;
    if (!(std::fabs(det) > 1e-6f)) return {};
    const float x = (dx * w.upZ - dz * w.upX) / det, y = (w.rightX * dz - w.rightZ * dx) / det;
    const float length = std::sqrt(x * x + y * y);
    if (!(length > 0)) return {};
    if (!eightWays) return {x / length, y / length};
    constexpr float kSin22_5 = 0.38268343f;
    return {x > kSin22_5 * length ? 1.0f : x < -kSin22_5 * length ? -1.0f : 0.0f,
            y > kSin22_5 * length ? 1.0f : y < -kSin22_5 * length ? -1.0f : 0.0f};
  }
  // Whether the script keeps the ways it holds for the pad s.
  bool keeps(const Stick& s) const {
    constexpr float kHeldTurnCos = 0.70710678f;  // the walk keeps its ways while the pad turns less than 45°
    const float length = std::sqrt(s.x * s.x + s.y * s.y), was = std::sqrt(pad_.x * pad_.x + pad_.y * pad_.y);
    return held_ && s.x * pad_.x + s.y * pad_.y >= kHeldTurnCos * length * was;
  }
  // The pad s pushed: the ways the script walks it along.
  void take(const hxGfxCamera* view, const Stick& s) {
    if (!keeps(s)) ways_ = pictureWays(view), pad_ = s;
    held_ = s.x != 0 || s.y != 0;
  }
  // The stick toward (dx, dz) through the ways held, or, turned farther than they allow, through
  // the view's; one the script would take along the ways held while it walks off them is let go
  // first (the script takes the view's ways at the next push).
  Stick push(const hxGfxCamera* view, float dx, float dz, bool eightWays) {
    Stick s = held_ ? through(ways_, dx, dz, eightWays) : Stick{};
    if (!keeps(s)) {
      s = through(pictureWays(view), dx, dz, eightWays);
      if (keeps(s)) s = {};
    }
    take(view, s);
    return s;
  }

  PictureWays ways_;
  Stick pad_;
  bool held_ = false;
};

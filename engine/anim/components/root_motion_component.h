// The root-motion components: hxGameEntityComponentAnimRootMotion (TypeAnimRootMotion) over
// clip files and hxGameEntityComponentAnimTreeRootMotion (TypeAnimTreeRootMotion) over anim-tree
// files. Each holds a list of animations, one instance each on the animation heap with a
// four-character id, plays at most one of them on its own clock (never through the world's
// instance list) and after each animation step measures how fast that animation's root joint
// moved: a velocity in the animation's model space that scripts read or receive through the
// update callback, to move the character themselves. The components neither pose nor move the
// entity. Properties come in pairs (file name, id); an odd last value is ignored, and a pair
// whose file cannot be had keeps its place with no instance (logged), which every operation
// skips. Used by the thread that updates its world; the callback runs there.
#pragma once
#include "engine/framework/component.h"

struct hxAnimEngine;
struct hxAnimLayersInstance;

// Called after every step of an active animation, the ending one included (ended true).
typedef void (*hxRootMotionUpdateCallback)(hxTimer* timer, const Vector3& velocity, bool ended, void* user);
// Called by release with the update callback still installed, so that whoever owns its user
// record (a higher library: the script bindings) frees it with the component. Null: nothing.
typedef void (*hxRootMotionReleaseHook)(hxRootMotionUpdateCallback callback, void* user);
extern hxRootMotionReleaseHook hxRootMotionCallbackRelease;

struct hxGameEntityComponentAnimRootMotion : hxGameEntityComponent {
  hxAnimEngine* animEngine = nullptr;
  hxRootMotionUpdateCallback updateCallback = nullptr;
  void* callbackUser = nullptr;
  hxAnimLayersInstance** instances = nullptr;  // per animation, in property order; null when missing
  uint32_t* ids = nullptr;                     // per animation, its four-character id
  uint32_t count = 0;
  int32_t active = -1;  // the playing animation, -1 for none
  float clock = 0.0f;   // seconds of the active animation
  float playSpeed = 1.0f;
  Vector3 localVelocity = {0.0f, 0.0f, 0.0f};  // units per second over the last step

  void init(hxGameEngineSystems* systems, hxHeap* heap, const uint64_t* values, const uint32_t* kinds,
            uint32_t count) override;
  void release(hxGameEngineSystems* systems, hxHeap* heap) override;
  // Advances the active animation by the world's fixed step times the play speed and measures
  // its root; the animation ends once its clock reaches its length.
  void postAnimUpdate(hxTimer* timer, hxGfxCamera* camera) override;

  // What scripts call; names become ids through hxFourCC. An unknown name changes nothing and
  // answers 0.
  // Plays the first animation of the name's id from time 0 (again, when it already plays).
  void setActiveClipByName(const char* name);
  void setInActive() { active = -1; }
  bool isActive() const { return active != -1; }
  Vector3 getLocalVelocity() const { return localVelocity; }
  hxAnimLayersInstance* getAnimInstance() const;  // the active animation's, or null
  // The play speed of the active animation's running tree; nothing when none is active.
  void setActiveClipPlaySpeed(float speed);
  void setPlaySpeed(float speed) { playSpeed = speed; }
  float getClipLength(const char* name) const;
  // The time of the first notify of the notify name's id in the clip of the clip name's id; 0
  // when either is missing, and for tree animations, which have no single clip.
  float getNotifyTime(const char* clipName, const char* notifyName) const;
  void setUpdateCallback(hxRootMotionUpdateCallback callback, void* user) {
    updateCallback = callback;
    callbackUser = user;
  }
  void resetUpdateCallback() { setUpdateCallback(nullptr, nullptr); }

 protected:
  // Reads the pairs, making each instance from its file as a clip (false) or an anim tree (true).
  void initAnimations(hxGameEngineSystems* systems, hxHeap* heap, const uint64_t* values, const uint32_t* kinds,
                      uint32_t count, bool trees);

 private:
  int32_t find(uint32_t id) const;  // the first animation of id with an instance, or -1
};

struct hxGameEntityComponentAnimTreeRootMotion : hxGameEntityComponentAnimRootMotion {
  void init(hxGameEngineSystems* systems, hxHeap* heap, const uint64_t* values, const uint32_t* kinds,
            uint32_t count) override;
};

// hxScriptRegistry: the one table of the live native objects scripts may hold, each address with
// the set of kinds it is registered as (an address can be several things at once: a record and
// its first member). An owner registers an object with its kind when it makes it and removes it
// before the object is freed; the script bindings accept a light userdata as a native object only
// when it is registered with the kind they expect, so a destroyed object, an object of another
// kind or a kept value never reaches native code.
//
// One open-addressing table (linear probing, backward-shift deletion) keyed by address, in static
// storage: it serves every host and needs no heap. It takes no lock: it is used by the thread that
// runs the game's code and its scripts at the moment (the frame's services and render jobs, the
// main thread between frames), which the frame hands on with the Lua state. Nothing registered
// here is made or freed on another thread: the audio worker and the graphics flush touch only
// device objects, which register when a binding hands them to a script. Destroying a heap removes
// whatever is still registered inside the memory it returns.
#pragma once
#include <cstdint>

// The kinds of native object a script class takes. At most 64: an address keeps one bit each.
enum hxScriptKind : uint32_t {
  hxScriptKindWorld,
  hxScriptKindWorldManager,
  hxScriptKindLevel,
  hxScriptKindEntityManager,
  hxScriptKindEngineSystems,
  hxScriptKindEventManager,
  hxScriptKindSaveLoader,
  hxScriptKindSaveRecord,
  hxScriptKindStateManager,
  hxScriptKindState,
  hxScriptKindGame,
  hxScriptKindTimer,
  hxScriptKindMadeTimer,     // a timer GameState.createTimer made, which destroyTimer frees
  hxScriptKindInputSystem,
  hxScriptKindSeed,
  hxScriptKindFileSystem,
  hxScriptKindFileDrive,
  hxScriptKindComponent,      // every component type; a class checks the type as its second step
  hxScriptKindEntityInfo,     // the template record a GameEntityInfo component hands out
  hxScriptKindAnimLayers,
  hxScriptKindAnimStates,
  hxScriptKindAnimTree,
  hxScriptKindAnimNode,
  hxScriptKindAnimNodeData,
  hxScriptKindPhysicsObject,  // a component's physics object; its own kind field is the second step
  hxScriptKindCollisionObject,
  hxScriptKindCollisionShape,
  hxScriptKindCameraBlender,
  hxScriptKindCamera,
  hxScriptKindGfxEngine,
  hxScriptKindRenderer,
  hxScriptKindRenderLayer,
  hxScriptKindRenderView,
  hxScriptKindRenderScene,
  hxScriptKindSwapChain,
  hxScriptKindDeviceObject,   // a texture or view a script holds; the device kind is the second step
  hxScriptKindFontManager,
  hxScriptKindUIItem,
  hxScriptKindUIGroup,
  hxScriptKindUILayer,
  hxScriptKindAudioEmitter,
  hxScriptKindParticleEffect,
  hxScriptKindBlackboard,
  hxScriptKindDistributionManager,
  hxScriptKindPointList,
  hxScriptKindCount
};
static_assert(hxScriptKindCount <= 64, "an address keeps one bit per kind");

struct hxScriptRegistryEntry {
  uintptr_t address;  // 0: empty
  uint64_t kinds;     // one bit per hxScriptKind
};

struct hxScriptRegistry {
  static constexpr uint32_t kBits = 17;
  static constexpr uint64_t kCapacity = uint64_t(1) << kBits;
  static constexpr uint64_t kMaxCount = kCapacity / 4 * 3;  // probes stay short below this load

  // Adds kind to the object's set. False (logged) for null or when the table is full: the object
  // then reaches no script function.
  static bool add(const void* object, hxScriptKind kind);
  // Takes kind out of the object's set; an address without kinds leaves the table. Anything not
  // registered is ignored.
  static void remove(const void* object, hxScriptKind kind);
  // Every kind of every address in [base, base + size): the owner of that memory gives it back.
  static void removeRange(const void* base, uint64_t size);
  // Whether the object is registered with kind; null never is.
  static bool has(const void* object, hxScriptKind kind) { return (kindsOf(object) >> kind) & 1; }
  // The object's set of kinds (0 when it is not registered).
  static uint64_t kindsOf(const void* object);
  // Registered addresses.
  static uint64_t count();
  // The kind as a log names it ("a world").
  static const char* name(hxScriptKind kind);

  static uint64_t slotOf(uintptr_t address) {
    return uint64_t(address * 0x9E3779B97F4A7C15ull) >> (64 - kBits);
  }
  static hxScriptRegistryEntry table[kCapacity];
};

// An object a caller lends to scripts for one call (a camera copied onto its stack, a timer of
// the caller's): registered for the scope unless it already was, and removed again at its end.
class hxScriptRegistryLoan {
 public:
  hxScriptRegistryLoan(const void* object, hxScriptKind kind)
      : object_(object), kind_(kind), lent_(!hxScriptRegistry::has(object, kind) && hxScriptRegistry::add(object, kind)) {}
  ~hxScriptRegistryLoan() {
    if (lent_) hxScriptRegistry::remove(object_, kind_);
  }
  hxScriptRegistryLoan(const hxScriptRegistryLoan&) = delete;
  hxScriptRegistryLoan& operator=(const hxScriptRegistryLoan&) = delete;

 private:
  const void* object_;
  hxScriptKind kind_;
  bool lent_;
};

inline uint64_t hxScriptRegistry::kindsOf(const void* object) {
  const uintptr_t address = reinterpret_cast<uintptr_t>(object);
  if (!address) return 0;
  for (uint64_t slot = slotOf(address);; slot = (slot + 1) & (kCapacity - 1)) {
    const hxScriptRegistryEntry& entry = table[slot];
    if (entry.address == address) return entry.kinds;
    if (!entry.address) return 0;
  }
}

/*
 * Implements the registry's table operations. add and remove walk the linear probe run from the
 * address's home slot, and erase keeps runs unbroken by shifting later entries back, which is what
 * lets kindsOf stop at the first empty slot. gCount caps inserts at kMaxCount, so a quarter of the
 * table stays empty and every probe loop ends. removeRange sweeps the whole table instead of
 * probing, since it matches by address range rather than by hash.
 */
#include "engine/core/script_registry.h"

#include "engine/core/log.h"

hxScriptRegistryEntry hxScriptRegistry::table[hxScriptRegistry::kCapacity];

namespace {

// Occupied slots: add raises it only for a new address, and erase is the one place that lowers it.
uint64_t gCount = 0;

// Indexed by hxScriptKind, so the order must follow the enum; the static_assert below checks only
// the count.
constexpr const char* kNames[] = {
    "a world",
    "a world manager",
    "a level",
    "an entity manager",
    "an engine-systems record",
    "an event manager",
    "a record store",
    "a save record",
    "a state manager",
    "a game state",
    "a game",
    "a timer",
    "a timer createTimer made",
    "an input system",
    "a seed word",
    "a file system",
    "a drive",
    "a component",
    "an entity info record",
    "an animation layer set",
    "an animation state set",
    "an animation tree instance",
    "an animation tree node",
    "a node's instance data",
    "a physics object",
    "a collision object",
    "a collision shape",
    "a camera blender",
    "a camera",
    "a graphics engine",
    "a renderer",
    "a render layer",
    "a render view",
    "a render scene",
    "a swap chain",
    "a device object",
    "a font manager",
    "a UI item",
    "a UI group",
    "a UI layer",
    "an audio emitter",
    "a particle effect",
    "a blackboard",
    "a distribution manager",
    "a point list",
};
static_assert(sizeof kNames / sizeof kNames[0] == hxScriptKindCount, "one name per kind");

// The mask works because kCapacity is a power of two, so next(131071) is 0.
constexpr uint64_t next(uint64_t slot) { return (slot + 1) & (hxScriptRegistry::kCapacity - 1); }

// Empties slot and moves later entries of its run back so that every probe still finds them.
void erase(uint64_t slot) {
  hxScriptRegistryEntry* table = hxScriptRegistry::table;
  uint64_t hole = slot;
  // The run ends at the first empty slot; no entry past it can have probed through the hole.
  for (uint64_t i = next(hole); table[i].address; i = next(i)) {
    const uint64_t home = hxScriptRegistry::slotOf(table[i].address);
    // The entry may fill the hole when its home does not lie cyclically in (hole, i].
    const bool stays = hole <= i ? (home > hole && home <= i) : (home > hole || home <= i);
    if (stays) continue;
    table[hole] = table[i];
    hole = i;
  }
  table[hole] = {0, 0};
  --gCount;
}

}  // namespace

bool hxScriptRegistry::add(const void* object, hxScriptKind kind) {
  const uintptr_t address = reinterpret_cast<uintptr_t>(object);
  if (!address) return false;
  uint64_t slot = slotOf(address);
  // A registered address is met before any empty slot of its run, so reaching an empty slot means
  // the address is new and slot is where it goes.
  for (; table[slot].address; slot = next(slot)) {
    if (table[slot].address != address) continue;
    table[slot].kinds |= uint64_t(1) << kind;
    return true;
  }
  // Checked after the search, so an address already present can still gain kinds at the limit.
  if (gCount >= kMaxCount) {
    hxLogStub("script registry: full (%llu objects); %s is not reachable from scripts\n",
              static_cast<unsigned long long>(gCount), name(kind));
    return false;
  }
  table[slot] = {address, uint64_t(1) << kind};
  ++gCount;
  return true;
}

void hxScriptRegistry::remove(const void* object, hxScriptKind kind) {
  const uintptr_t address = reinterpret_cast<uintptr_t>(object);
  if (!address) return;
  for (uint64_t slot = slotOf(address); table[slot].address; slot = next(slot)) {
    if (table[slot].address != address) continue;
    table[slot].kinds &= ~(uint64_t(1) << kind);
    // Only an address whose last kind is gone leaves the table.
    if (!table[slot].kinds) erase(slot);
    return;
  }
}

void hxScriptRegistry::removeRange(const void* base, uint64_t size) {
  const uintptr_t low = reinterpret_cast<uintptr_t>(base);
  const uintptr_t high = low + size;
  if (gCount == 0 || size == 0) return;
  // An erase fills the slot from later in its run (never from a slot already passed, except a
  // wrapped run's start, whose entries were looked at already): look at the same slot again.
  for (uint64_t slot = 0; slot < kCapacity;) {
    const uintptr_t address = table[slot].address;
    if (address && address >= low && address < high) erase(slot);
    else ++slot;
  }
}

uint64_t hxScriptRegistry::count() { return gCount; }

const char* hxScriptRegistry::name(hxScriptKind kind) { return kind < hxScriptKindCount ? kNames[kind] : "an object"; }

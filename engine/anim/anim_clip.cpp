/*
 * Reads a clip file into an arena. read checks the header counts and length, then pulls the key,
 * pad and notify arrays from the file and checks every track index. It copies keys and notifies
 * into one arena block with the same layout, copies each track name, and points the clip's arrays
 * into that block. parse runs read through hxParseIntoArena on a new arena. destroy frees the
 * whole arena, and the record goes with it.
 */
#include "engine/anim/anim_clip.h"

#include <cmath>
#include <cstring>

#include "engine/core/asset_file.h"
#include "engine/core/byte_reader.h"

namespace {

constexpr uint32_t kLayoutWithoutPad = 1;
constexpr uint64_t kKeyBytes = sizeof(hxDualQuat) + sizeof(hxAnimKeyTime) + sizeof(uint16_t);  // 42

}  // namespace

bool hxAnimClip::read(hxByteReader& in, hxArena& arena, hxAnimClip* clip) {
  // The six header fields are read without checks, and the one ok() test afterwards catches a
  // header cut short anywhere in it.
  in.u32("unused word");
  const uint32_t layout = in.u32("layout flag");
  const float length = in.f32("length");
  const uint32_t trackCount = in.u32("track count");
  const uint32_t keyCount = in.u32("key count");
  const uint32_t notifyCount = in.u32("notify count");
  if (!in.ok()) return false;
  if (trackCount > kMaxCount) return in.fail("track count above 65535");
  if (keyCount > kMaxCount) return in.fail("key count above 65535");
  if (notifyCount > kMaxCount) return in.fail("notify count above 65535");
  // A player reads keys 2i and 2i + 1 of every track, a static pose key i.
  if (keyCount != trackCount && keyCount < 2 * uint64_t(trackCount))
    return in.fail("key count neither the track count nor at least twice it");
  // The negated comparison also rejects NaN, since isfinite is checked first.
  if (!std::isfinite(length) || length < 0.0f) return in.fail("length negative or not finite");

  const uint64_t k = keyCount;
  const uint8_t* keyData = in.take(k, kKeyBytes, "keys");
  // The file holds 2 pad bytes after an odd key count unless the layout flag says it has none. For
  // example, K = 3 gives 126 key bytes and then 2 skipped bytes.
  if (k % 2 == 1 && layout != kLayoutWithoutPad) in.take(1, 2, "pad");
  const uint8_t* notifies = in.take(notifyCount, sizeof(hxAnimNotify), "notifies");
  if (!in.ok()) return false;
  // The track indices are the third array in the block, after K dual quaternions and K key times.
  // Each is checked against the track count so the player's window lookups stay in range.
  const uint8_t* indices = keyData + k * (sizeof(hxDualQuat) + sizeof(hxAnimKeyTime));
  for (uint64_t i = 0; i < k; ++i)
    if (hxReadU16(indices, 2 * i) >= trackCount) return in.fail("track index not below the track count");

  // One block as in the file from key values to notifies, always with the pad when K is odd.
  const uint64_t pad = 2 * (k % 2);
  auto* block = static_cast<uint8_t*>(arena.allocate(kKeyBytes * k + pad + sizeof(hxAnimNotify) * notifyCount));
  char** names = arena.allocateArray<char*>(trackCount);
  // names may be null only when there are no tracks, because allocating zero elements is not
  // treated as failure.
  if (!block || (trackCount && !names)) return false;
  std::memcpy(block, keyData, kKeyBytes * k);
  std::memcpy(block + kKeyBytes * k + pad, notifies, sizeof(hxAnimNotify) * notifyCount);
  for (uint32_t i = 0; i < trackCount; ++i) {
    uint32_t characters = 0;
    const char* name = in.string(&characters, "track name");
    if (!name) return false;
    // The reader's length must end on a NUL in the file, so copyString gets exactly that many
    // characters.
    if (name[characters] != 0) return in.fail("track name without its NUL");
    names[i] = arena.copyString(name, characters);
    if (!names[i]) return false;
  }
  clip->keys = reinterpret_cast<hxDualQuat*>(block);
  clip->keyTimes = reinterpret_cast<hxAnimKeyTime*>(block + sizeof(hxDualQuat) * k);
  clip->trackIndices = reinterpret_cast<uint16_t*>(block + (sizeof(hxDualQuat) + sizeof(hxAnimKeyTime)) * k);
  clip->notifies = reinterpret_cast<hxAnimNotify*>(block + kKeyBytes * k + pad);
  clip->trackNames = names;
  clip->trackCount = trackCount;
  clip->keyCount = keyCount;
  clip->notifyCount = notifyCount;
  clip->length = length;
  clip->hash = 0;
  return true;
}

hxAnimClip* hxAnimClip::parse(hxHeap* heap, const uint8_t* bytes, uint64_t size, const char* path) {
  return hxParseIntoArena<hxAnimClip, read>(heap, bytes, size, path, "anim clip", sizeof(hxAnimClip));
}

void hxAnimClip::destroy(hxAnimClip* clip) {
  if (!clip) return;
  // The arena is copied to a local first because release frees the record, including its own arena
  // field.
  hxArena arena = clip->arena;
  arena.release();
}

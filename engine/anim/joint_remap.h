// The joint remap: how skeletons of a model are driven by an animation layer set whose joints
// they share by name. Each entry is (animation joint << 24) | (skeleton joint << 16) | skeleton
// index. The owner (a particle effect with skeletons) builds the table once, frees its entries
// on the heap it gave, and applies it every frame. The thread that updates worlds.
#pragma once
#include <cstdint>

struct hxAnimLayersDefinition;
struct hxAnimLayersInstance;
struct hxHeap;
struct hxSkeleton;

struct hxJointRemap {
  uint32_t* entries;
  uint32_t count;
};

// Matches every joint of every skeleton by name against the set's joint table (first equal name
// wins), places matched joints at the set's reference pose and recomputes each skeleton's model
// pose. The entries are sized by the skeletons' total joint count. A match at animation joint
// 256 or above, or a skeleton past index 65,535, cannot be encoded and is skipped (logged).
// Entries null (logged) without memory.
hxJointRemap* hxBuildJointRemap(hxJointRemap* out, hxHeap* heap, const hxAnimLayersDefinition* definition,
                                hxSkeleton* const* skeletons, uint32_t skeletonCount);
// Copies each mapped joint of the instance's output pose into its skeleton's local pose, then
// recomputes every skeleton's model pose.
void hxApplyJointRemap(const uint32_t* entries, uint32_t entryCount, const hxAnimLayersInstance* instance,
                       hxSkeleton* const* skeletons, uint32_t skeletonCount);

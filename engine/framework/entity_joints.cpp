// Joint sets of an entity: per detail level a column of names and world-space dual-quaternion
// transforms, and a common column of the joints every present level has, which children hang
// from and which refreshJointTransforms fills from the active level through the remap tables.
#include <cstring>
#include <initializer_list>

#include "engine/core/log.h"
#include "engine/framework/entity.h"

namespace {

// Identity rotation in the real part and zero translation in the dual part; used for joints that
// are given without transforms.
constexpr hxDualQuat kIdentityJoint = {{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f}};

// The four joint blocks; all present or none usable.
struct JointBlocks {
  hxGameEntityAttribute* names;
  hxGameEntityAttribute* transforms;
  hxGameEntityAttribute* counts;
  hxGameEntityAttribute* remaps;

  // Reads the four block pointers once. After blocks are added or dropped a new JointBlocks must
  // be made, as addJoints does right after creating them.
  explicit JointBlocks(const hxGameEntity& entity)
      : names(entity.getAttribute(hxTagJointNames)),
        transforms(entity.getAttribute(hxTagJointTransforms)),
        counts(entity.getAttribute(hxTagJointCounts)),
        remaps(entity.getAttribute(hxTagJointRemaps)) {}
  bool complete() const { return names && transforms && counts && remaps; }
  // Columns 0-3 are the levels and column 4 is the common one; a null pointer marks an absent
  // column.
  char** nameColumn(uint32_t column) const { return static_cast<char**>(names->data.pointers[column]); }
  hxDualQuat* transformColumn(uint32_t column) const {
    return static_cast<hxDualQuat*>(transforms->data.pointers[column]);
  }
  // Returns a reference, so callers write the count in place in the _jtC block.
  uint32_t& count(uint32_t column) const { return counts->data.words[column]; }
  // Remaps exist only for levels 0-3: remap(lod)[i] is the index in level lod of common joint i.
  uint32_t* remap(uint32_t lod) const { return static_cast<uint32_t*>(remaps->data.pointers[lod]); }
};

// Linear search by strcmp that returns the first match, so with duplicate names the earlier index
// wins.
uint32_t findName(char* const* names, uint32_t count, const char* name) {
  for (uint32_t i = 0; i < count; ++i)
    if (std::strcmp(names[i], name) == 0) return i;
  return hxJointNone;
}

char* copyString(hxHeap* heap, const char* text) { return hxCopyString(heap, text, std::strlen(text)); }

// Frees the first count names and then both arrays; count lets a partly filled column be freed.
void freeColumn(hxHeap* heap, char** names, uint32_t count, hxDualQuat* transforms) {
  if (names)
    for (uint32_t i = 0; i < count; ++i) hxFree(heap, names[i]);
  hxFree(heap, names);
  hxFree(heap, transforms);
}

// A column of count copied names and transforms (identity where none are given); both arrays
// or neither.
bool newColumn(hxHeap* heap, uint32_t count, const char* const* names, const hxDualQuat* transforms,
               char*** outNames, hxDualQuat** outTransforms) {
  // Both arrays are allocated before any name is copied, and copied counts the names made, so a
  // failure frees exactly those.
  char** nameArray = static_cast<char**>(hxAlloc(heap, sizeof(char*) * count));
  auto* transformArray = static_cast<hxDualQuat*>(hxAlloc(heap, sizeof(hxDualQuat) * count));
  uint32_t copied = 0;
  if (nameArray && transformArray) {
    for (; copied < count; ++copied) {
      nameArray[copied] = copyString(heap, names[copied]);
      if (!nameArray[copied]) break;
      transformArray[copied] = transforms ? transforms[copied] : kIdentityJoint;
    }
  }
  if (copied < count || !nameArray || !transformArray) {
    freeColumn(heap, nameArray, copied, transformArray);
    return false;
  }
  *outNames = nameArray;
  *outTransforms = transformArray;
  return true;
}

}  // namespace

bool hxGameEntity::addJoints(uint32_t lod, uint32_t count, const char* const* names,
                             const hxDualQuat* transforms, uint16_t* out) {
  // Only levels 0-3 take joints; the common column is built from them by mergeJoints.
  if (lod >= LODNum) {
    hxLogStub("entity '%s': joint level %u does not exist\n", getName(), lod);
    return false;
  }
  // The 65,535 limit keeps every index within out's uint16; names and out may be null only when
  // count is 0.
  if (count > 0xFFFFu || (count && (!names || !out))) {
    hxLogStub("entity '%s': %u joints without names or beyond 65,535 refused\n", getName(), count);
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (!names[i]) {
      hxLogStub("entity '%s': joint %u has no name\n", getName(), i);
      return false;
    }
  }

  JointBlocks joints(*this);
  if (!joints.names) {
    // First joints of the entity: the level's column, its identity remap and the same joints
    // as the common column.
    char** levelNames = nullptr;
    hxDualQuat* levelTransforms = nullptr;
    char** commonNames = nullptr;
    hxDualQuat* commonTransforms = nullptr;
    // The remap and both columns are made before any block, so a failed allocation leaves the
    // entity unchanged.
    auto* remap = static_cast<uint32_t*>(hxAlloc(heap, sizeof(uint32_t) * count));
    const bool columns = remap && newColumn(heap, count, names, transforms, &levelNames, &levelTransforms);
    if (!columns || !newColumn(heap, count, names, transforms, &commonNames, &commonTransforms)) {
      if (columns) freeColumn(heap, levelNames, count, levelTransforms);
      hxFree(heap, remap);
      hxLogStub("entity '%s': out of memory for %u joints\n", getName(), count);
      return false;
    }
    const uint32_t one = 1;
    addAttribute(hxTagJointNames, AttributePointers, nullptr, 0);
    addAttribute(hxTagJointTransforms, AttributePointers, nullptr, 0);
    addAttribute(hxTagJointCounts, AttributeU32List, nullptr, 0);
    addAttribute(hxTagJointRemaps, AttributePointers, nullptr, 0);
    // _jtL and _jtS start at 1. They are not among the four JointBlocks, and releaseJoints leaves
    // them in place.
    addAttribute(hxTagJointLevel, AttributeU32, &one, sizeof(one));
    addAttribute(hxTagJointSpace, AttributeU32, &one, sizeof(one));
    // The blocks are read again because they were just created, and any one of the addAttribute
    // calls may have failed.
    joints = JointBlocks(*this);
    if (!joints.complete()) {
      freeColumn(heap, levelNames, count, levelTransforms);
      freeColumn(heap, commonNames, count, commonTransforms);
      hxFree(heap, remap);
      // releaseJoints sees an incomplete set, so it frees no column and only drops whichever of
      // the four blocks exist.
      releaseJoints();  // takes the blocks that were made
      return false;
    }
    // The first level maps one-to-one: joint i of the level is common joint i, and out gets i.
    for (uint32_t i = 0; i < count; ++i) out[i] = static_cast<uint16_t>(remap[i] = i);
    joints.names->data.pointers[lod] = levelNames;
    joints.transforms->data.pointers[lod] = levelTransforms;
    joints.names->data.pointers[LODCommon] = commonNames;
    joints.transforms->data.pointers[LODCommon] = commonTransforms;
    joints.count(lod) = count;
    joints.count(LODCommon) = count;
    // Only this level gets a remap; the other three stay null until mergeJoints runs.
    joints.remaps->data.pointers[lod] = remap;
    flags |= FlagJoints;
    return true;
  }
  if (!joints.complete()) {
    hxLogStub("entity '%s': its joint blocks are incomplete\n", getName());
    return false;
  }

  bool merge = false;
  bool result = true;
  char** levelNames = joints.nameColumn(lod);
  // A level without a column gets a new one, and the common column must then be rebuilt.
  if (!levelNames) {
    hxDualQuat* levelTransforms = nullptr;
    if (newColumn(heap, count, names, transforms, &levelNames, &levelTransforms)) {
      joints.names->data.pointers[lod] = levelNames;
      joints.transforms->data.pointers[lod] = levelTransforms;
      joints.count(lod) = count;
      for (uint32_t i = 0; i < count; ++i) out[i] = static_cast<uint16_t>(i);
      merge = true;
    } else {
      hxLogStub("entity '%s': out of memory for %u joints\n", getName(), count);
      result = false;
    }
  } else {
    // The sum may reach 65,536, so the highest index appended is 65,535 and still fits out.
    if (joints.count(lod) + uint64_t(count) > 0x10000u) {
      hxLogStub("entity '%s': level %u would pass 65,536 joints\n", getName(), lod);
      return false;
    }
    for (uint32_t i = 0; i < count && result; ++i) {
      const uint32_t n = joints.count(lod);
      const uint32_t found = findName(joints.nameColumn(lod), n, names[i]);
      // A name already in the level changes no set. Its transform is updated only when transforms
      // are given, and its existing index is returned.
      if (found != hxJointNone) {
        if (transforms) joints.transformColumn(lod)[found] = transforms[i];
        out[i] = static_cast<uint16_t>(found);
        continue;
      }
      // Grow the level's arrays by one and append the new joint.
      char** grownNames = static_cast<char**>(hxAlloc(heap, sizeof(char*) * (n + 1)));
      auto* grownTransforms = static_cast<hxDualQuat*>(hxAlloc(heap, sizeof(hxDualQuat) * (n + 1)));
      char* name = copyString(heap, names[i]);
      if (!grownNames || !grownTransforms || !name) {
        hxFree(heap, grownNames);
        hxFree(heap, grownTransforms);
        hxFree(heap, name);
        hxLogStub("entity '%s': out of memory for joint '%s'\n", getName(), names[i]);
        result = false;
        break;
      }
      std::memcpy(grownNames, joints.nameColumn(lod), sizeof(char*) * n);
      std::memcpy(grownTransforms, joints.transformColumn(lod), sizeof(hxDualQuat) * n);
      grownNames[n] = name;
      grownTransforms[n] = transforms ? transforms[i] : kIdentityJoint;
      // The old arrays are freed only after their contents are copied; the name strings move to
      // the new array by pointer.
      hxFree(heap, joints.nameColumn(lod));
      hxFree(heap, joints.transformColumn(lod));
      joints.names->data.pointers[lod] = grownNames;
      joints.transforms->data.pointers[lod] = grownTransforms;
      joints.count(lod) = n + 1;
      out[i] = static_cast<uint16_t>(n);
      merge = true;
    }
  }
  if (merge) mergeJoints();
  // Every call that reaches here raises the four blocks' use counts, whether or not joints were
  // appended and even when result is false.
  ++joints.names->useCount;
  ++joints.transforms->useCount;
  ++joints.counts->useCount;
  ++joints.remaps->useCount;
  return result;
}

// Rebuilds the common column from the present levels: the joints of the smallest level (the
// first on a tie) that every other present level has too, in that level's order.
void hxGameEntity::mergeJoints() {
  JointBlocks joints(*this);
  uint32_t base = hxJointNone;
  for (uint32_t lod = 0; lod < LODNum; ++lod)
    if (joints.nameColumn(lod) && (base == hxJointNone || joints.count(lod) < joints.count(base))) base = lod;
  if (base == hxJointNone) return;
  const uint32_t baseCount = joints.count(base);
  char** baseNames = joints.nameColumn(base);

  // One remap per present level, each sized for baseCount, since no more than the base's joints
  // can be common.
  uint32_t* remaps[LODNum] = {};
  bool ok = true;
  for (uint32_t lod = 0; lod < LODNum; ++lod) {
    if (!joints.nameColumn(lod)) continue;
    remaps[lod] = static_cast<uint32_t*>(hxAlloc(heap, sizeof(uint32_t) * baseCount));
    ok = ok && remaps[lod];
  }
  uint32_t common = 0;
  // A base joint is kept only when every present level has it by name; found holds its index per
  // level. Example: when base joint 5 is "arm" and level 0 has "arm" at 12, then remaps[0][k] = 12
  // and remaps[2][k] = 5, k being its common index.
  for (uint32_t j = 0; ok && j < baseCount; ++j) {
    uint32_t found[LODNum] = {};
    bool everywhere = true;
    for (uint32_t lod = 0; lod < LODNum && everywhere; ++lod) {
      if (!joints.nameColumn(lod)) continue;
      found[lod] = lod == base ? j : findName(joints.nameColumn(lod), joints.count(lod), baseNames[j]);
      everywhere = found[lod] != hxJointNone;
    }
    if (!everywhere) continue;
    for (uint32_t lod = 0; lod < LODNum; ++lod)
      if (remaps[lod]) remaps[lod][common] = found[lod];
    ++common;
  }

  char** commonNames = nullptr;
  hxDualQuat* commonTransforms = nullptr;
  if (ok) {
    // Temporary arrays of the picked names and transforms. newColumn copies them, so the common
    // column owns its own name strings.
    const char** pickedNames = static_cast<const char**>(hxAlloc(heap, sizeof(char*) * common));
    auto* pickedTransforms = static_cast<hxDualQuat*>(hxAlloc(heap, sizeof(hxDualQuat) * common));
    ok = pickedNames && pickedTransforms;
    for (uint32_t i = 0; ok && i < common; ++i) {
      pickedNames[i] = baseNames[remaps[base][i]];
      pickedTransforms[i] = joints.transformColumn(base)[remaps[base][i]];
    }
    ok = ok && newColumn(heap, common, pickedNames, pickedTransforms, &commonNames, &commonTransforms);
    hxFree(heap, pickedNames);
    hxFree(heap, pickedTransforms);
  }
  // Any failed allocation leaves the old common column and remaps untouched.
  if (!ok) {
    for (uint32_t* remap : remaps) hxFree(heap, remap);
    hxLogStub("entity '%s': out of memory while merging its joints; the common joints stay as they were\n",
              getName());
    return;
  }

  char** oldNames = joints.nameColumn(LODCommon);
  hxDualQuat* oldTransforms = joints.transformColumn(LODCommon);
  const uint32_t oldCount = joints.count(LODCommon);
  joints.names->data.pointers[LODCommon] = commonNames;
  joints.transforms->data.pointers[LODCommon] = commonTransforms;
  joints.count(LODCommon) = common;
  // All four old remaps are replaced, and absent levels get null.
  for (uint32_t lod = 0; lod < LODNum; ++lod) {
    hxFree(heap, joints.remap(lod));
    joints.remaps->data.pointers[lod] = remaps[lod];
  }
  // Children are re-pointed before the old column is freed, because repointChildren reads its
  // names and compares links against its address range.
  repointChildren(oldTransforms, oldCount, oldNames);
  freeColumn(heap, oldNames, oldCount, oldTransforms);
}

// Children link to a transform of the common column. When the column is rebuilt or freed, each
// such link follows its joint's name into the current column, or falls back to null (the
// parent's world transform) when the name is gone.
void hxGameEntity::repointChildren(const hxDualQuat* oldCommon, uint32_t oldCount, char* const* oldNames) {
  // A null old column means no child can point into it.
  if (!oldCommon) return;
  const uint32_t children = getNumOfChild();
  for (uint32_t i = 0; i < children; ++i) {
    hxGameEntity* child = getChild(i);
    hxGameEntityAttribute* link = child->getAttribute(hxTagParentLink);
    if (!link) continue;
    const auto at = reinterpret_cast<uintptr_t>(link->data.pointers[1]);
    const auto begin = reinterpret_cast<uintptr_t>(oldCommon);
    // Links outside the old array, such as null ones left by an earlier fallback, are left alone.
    if (at < begin || at >= begin + sizeof(hxDualQuat) * oldCount) continue;
    // The byte offset divided by the element size gives the old joint index: a link 3 x
    // sizeof(hxDualQuat) past begin names old joint 3.
    const char* name = oldNames[(at - begin) / sizeof(hxDualQuat)];
    // findJoint searches the column already installed, so the lookup yields the joint's index in
    // the new column.
    const uint32_t joint = findJoint(name);
    if (joint == hxJointNone) {
      hxLogStub("entity '%s' lost joint '%s'; child '%s' now follows the entity itself\n", getName(), name,
                child->getName());
      link->data.pointers[1] = nullptr;
    } else {
      link->data.pointers[1] = getJointTransforms(LODCommon) + joint;
    }
  }
}

void hxGameEntity::releaseJoints() {
  JointBlocks joints(*this);
  if (!joints.names) return;
  // With an incomplete set no column is freed; only the blocks that exist are dropped below.
  if (joints.complete()) {
    char** oldNames = joints.nameColumn(LODCommon);
    hxDualQuat* oldTransforms = joints.transformColumn(LODCommon);
    const uint32_t oldCount = joints.count(LODCommon);
    // Emptying the common column first makes every findJoint in repointChildren fail, so each
    // child hanging from a joint falls back to this entity's world transform.
    joints.names->data.pointers[LODCommon] = nullptr;
    joints.transforms->data.pointers[LODCommon] = nullptr;
    joints.count(LODCommon) = 0;
    repointChildren(oldTransforms, oldCount, oldNames);
    freeColumn(heap, oldNames, oldCount, oldTransforms);
    // The level columns and their remaps are freed; remap(column) is read only for levels that
    // have a column.
    for (uint32_t column = 0; column < LODNum; ++column) {
      if (!joints.nameColumn(column)) continue;
      freeColumn(heap, joints.nameColumn(column), joints.count(column), joints.transformColumn(column));
      hxFree(heap, joints.remap(column));
    }
  }
  // Each block is dropped by index regardless of its use count. findAttribute runs for each tag
  // because dropBlock moves the last block into the freed index.
  for (uint32_t tag : {hxTagJointNames, hxTagJointTransforms, hxTagJointCounts, hxTagJointRemaps}) {
    const int64_t index = findAttribute(tag);
    if (index >= 0) dropBlock(static_cast<uint64_t>(index));
  }
  flags &= ~FlagJoints;
}

uint32_t hxGameEntity::findJoint(const char* name) const {
  JointBlocks joints(*this);
  // No joint blocks, a null name or an empty common column all give hxJointNone.
  if (!joints.complete() || !name || !joints.count(LODCommon)) return hxJointNone;
  return findName(joints.nameColumn(LODCommon), joints.count(LODCommon), name);
}

hxDualQuat* hxGameEntity::getJointTransforms(uint32_t column) const {
  JointBlocks joints(*this);
  // Column 4 is the common column; an index past it, or an incomplete set, gives null.
  return joints.complete() && column < LODAllTypeNum ? joints.transformColumn(column) : nullptr;
}

char* const* hxGameEntity::getJointNames(uint32_t column) const {
  JointBlocks joints(*this);
  return joints.complete() && column < LODAllTypeNum ? joints.nameColumn(column) : nullptr;
}

uint32_t hxGameEntity::getJointCount(uint32_t column) const {
  JointBlocks joints(*this);
  return joints.complete() && column < LODAllTypeNum ? joints.count(column) : 0;
}

void hxGameEntity::refreshJointTransforms() {
  JointBlocks joints(*this);
  const hxGameEntityAttribute* active = getAttribute(hxTagJointLevel);
  if (!joints.complete() || !active) return;
  uint32_t lod = active->data.words[0];
  if (lod == 0xFFFFFFFFu) {
    // 0xFFFFFFFF picks the highest level that has a column. Example: with levels 0 and 2 present
    // the loop stops at lod 3 and the decrement gives 2; with none present nothing is copied.
    for (lod = LODNum; lod > 0 && !joints.nameColumn(lod - 1); --lod) {
    }
    if (lod == 0) return;
    --lod;
  }
  // An explicit level must be 0-3 and have both a column and a remap, else nothing is copied.
  if (lod >= LODNum || !joints.nameColumn(lod) || !joints.remap(lod)) {
    hxLogStub("entity '%s': active joint level %u has no joints\n", getName(), lod);
    return;
  }
  const uint32_t* remap = joints.remap(lod);
  const hxDualQuat* from = joints.transformColumn(lod);
  hxDualQuat* to = joints.transformColumn(LODCommon);
  // Copies each common joint from its index in the active level. Example: with remap(2) = {5, 0,
  // 9}, common joints 0-2 take level 2's joints 5, 0 and 9.
  for (uint32_t l = 0; l < joints.count(LODCommon); ++l) to[l] = from[remap[l]];
}

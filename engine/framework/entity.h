// hxGameEntity: a named record of the entity manager's pool that owns its components and a set
// of small tagged data blocks, the attribute blocks: its name, its world, its world transform,
// its place in a hierarchy of entities hanging from each other's joints, and the joint sets of
// its skeletal components. Block 0 is always "_nme" and block 1 "_wld"; while the entity has a
// transform, "_xfm" is block 2. Blocks, the block arrays and the joint arrays come from the
// entity's heap. The manager creates and destroys entities; one thread at a time uses one.
#pragma once
#include "engine/core/inline_array.h"
#include "engine/core/math.h"

#include <cstdint>

struct hxGameEntityComponent;
struct hxGameWorld;
struct hxGameLevel;
struct hxGameWorldSaveLoader;
struct hxTimer;
struct hxGfxCamera;

// How the 64 data bytes of a block are used. 7, 11 and 13 are never created.
enum hxEntityAttributeKind : uint32_t {
  AttributeRaw = 0,         // bytes copied from an entity template
  AttributeString = 1,      // NUL-terminated, at most 63 characters
  AttributeMatrix4x4 = 2,
  AttributeWords4 = 3,
  AttributeVector3 = 4,
  AttributeWords2 = 5,
  AttributeF32 = 6,
  AttributeU32 = 8,
  AttributeU32List = 9,     // five u32
  AttributeS32 = 10,
  AttributeHash32 = 12,     // FNV-1a of a string
  AttributeWorld = 14,      // the hxGameWorld the entity is in, or null
  AttributePointers = 15,   // up to eight pointers
  AttributeQwordList = 16,  // up to seven u64, their count as a u32 in the last eight bytes
};

// The engine's own tags, as four-character codes. Each has one kind, and a block of an engine
// tag is only ever made with that kind.
enum hxEntityAttributeTag : uint32_t {
  hxTagName = 0x5f6e6d65,             // "_nme" string
  hxTagWorld = 0x5f776c64,            // "_wld" world
  hxTagTransform = 0x5f78666d,        // "_xfm" matrix: the world transform
  hxTagParentLink = 0x5f707430,       // "_pt0" pointers: {parent entity, parent joint transform}
  hxTagParentOffset = 0x5f707431,     // "_pt1" matrix: offset from the parent joint
  hxTagChildren = 0x5f636864,         // "_chd" qwords: children 0-6
  hxTagMoreChildren = 0x5f636832,     // "_ch2" qwords: children 7-13
  hxTagJointNames = 0x5f6a744e,       // "_jtN" pointers: a name array per column
  hxTagJointTransforms = 0x5f6a7458,  // "_jtX" pointers: a dual-quaternion array per column
  hxTagJointCounts = 0x5f6a7443,      // "_jtC" u32 list: joints per column
  hxTagJointRemaps = 0x5f6a7452,      // "_jtR" pointers: per level, each common joint's index
  hxTagJointLevel = 0x5f6a744c,       // "_jtL" u32: active level, 0xFFFFFFFF the highest present
  hxTagJointSpace = 0x5f6a7453,       // "_jtS" u32: joint-space state of the skeletal mesh
};

enum hxGameEntityFlag : uint32_t {
  FlagTransform = 0x1,      // has "_xfm"
  FlagDynamic = 0x2,        // receives the update phases of its world
  FlagParent = 0x4,         // hangs from a parent
  FlagChildren = 0x8,       // has "_chd" and "_ch2"
  FlagJoints = 0x10,        // has the joint blocks
  FlagLevel = 0x20,         // owned by a level
  FlagTemplateChild = 0x80, // made as a child of an entity template
};

// Detail levels 0-3, then the column of the joints every present level has.
enum hxGameEntityLod : uint32_t {
  LODExtreme = 0,
  LODHigh = 1,
  LODMid = 2,
  LODLow = 3,
  LODNum = 4,
  LODCommon = 4,
  LODAllTypeNum = 5,
};

constexpr uint32_t hxEntityNameMaxLength = 63;
constexpr uint32_t hxEntityMaxQwords = 7;
constexpr uint32_t hxEntityMaxChildren = 14;  // seven in "_chd", seven in "_ch2"
constexpr uint32_t hxJointNone = 0xFFFFFFFFu;

struct hxGameEntityAttribute {
  union {
    uint8_t bytes[64];
    uint32_t words[16];
    float floats[16];
    uint64_t qwords[8];
    void* pointers[8];
    Matrix4x4 matrix;
  } data;                // zero-filled before the value is written
  uint32_t kind;         // hxEntityAttributeKind
  uint32_t tag;          // four-character code
  uint32_t useCount;     // adds less removes; the block is freed at 0
};

struct hxGameEntity {
  hxInlineArray<hxGameEntityAttribute*, 4> blocks;
  hxInlineArray<uint32_t, 4> tags;  // tags[i] is blocks[i]'s tag
  hxInlineArray<hxGameEntityComponent*, 4> components;  // highest priority first once sorted
  hxHeap* heap = nullptr;
  uint32_t flags = 0;               // hxGameEntityFlag
  uint32_t handle = 0xFFFFFFFFu;    // (generation << 16) | pool slot; all ones while free
  uint32_t fileHash = 0xFFFFFFFFu;  // FNV-1a of the template path; all ones without one
  uint32_t destroying = 0;          // set while the manager destroys it
  hxGameWorld* currentWorld = nullptr;  // "_wld"'s value, kept here too for the update loops
  uint32_t componentPhases = 0;  // the union of the components' hxComponentPhase bits
  // Handles of template children that could not hang from their joint: destroyed with this one.
  hxInlineArray<uint32_t, 1> looseChildren;

  // Gives the arrays the heap and adds "_nme" (truncated to 63 characters) and "_wld". False
  // when the heap cannot hold the two blocks (nothing is left allocated).
  bool init(hxHeap* entityHeap, const char* name, uint32_t dynamic);
  const char* getName() const;
  hxGameWorld* getWorld() const { return currentWorld; }
  void setWorld(hxGameWorld* world);  // "_wld"; worlds set it as the entity joins and leaves

  // ---- attribute blocks ----
  // Index of the first block with tag, or -1.
  int64_t findAttribute(uint32_t tag) const;
  hxGameEntityAttribute* getAttribute(uint32_t tag) const;
  // When a block with tag exists its use count rises and false is returned, its data kept.
  // Otherwise a new block of kind gets the first size bytes (at most 64) and true is returned.
  // A block of an engine tag is refused (logged) unless it has that tag's kind; "_xfm" is
  // placed as addTransform places it.
  bool addAttribute(uint32_t tag, uint32_t kind, const void* bytes, uint32_t size);
  bool addAttributeString(uint32_t tag, const char* string);  // longer strings are cut to 63
  bool addAttributeMatrix4x4(uint32_t tag, const Matrix4x4& value);
  bool addAttributeVector3(uint32_t tag, const Vector3& value);
  bool addAttributeF32(uint32_t tag, float value);
  bool addAttributeS32(uint32_t tag, int32_t value);
  bool addAttributeQwords(uint32_t tag, const uint64_t* values, uint32_t count);  // at most 7 kept
  // Lowers the use count; true when that freed the block, whose place the last block takes.
  // "_xfm" goes through removeTransform; "_nme" and "_wld" are never freed; the hierarchy and
  // joint blocks are refused (logged): detachChild and releaseJoints remove them.
  bool removeAttribute(uint32_t tag);
  // Adds "_xfm" as the identity at index 2 (later blocks move up) and sets FlagTransform; when
  // present only its use count rises (false).
  bool addTransform();
  // Lowers "_xfm"'s use count; at 0 frees it, keeping the other blocks' order.
  void removeTransform();
  // The "_xfm" value, or null without a transform.
  Matrix4x4* getWorldTransform() const;

  // ---- joints (arrays of 8-f32 dual quaternions, columns 0-3 per level, 4 the common one) ----
  // Registers the named joints of level lod (0-3) with their transforms (identity when null)
  // and writes each name's index in that level's arrays to out. The common column is rebuilt
  // when the level's names change; children hanging from a common joint are re-pointed. False
  // (logged) for a bad level, more than 65,535 joints or an exhausted heap.
  bool addJoints(uint32_t lod, uint32_t count, const char* const* names, const hxDualQuat* transforms,
                 uint16_t* out);
  // Frees every joint array and the blocks "_jtN", "_jtX", "_jtC", "_jtR"; children hanging
  // from a joint then hang from this entity's world transform.
  void releaseJoints();
  // Index of name in the common column, or hxJointNone.
  uint32_t findJoint(const char* name) const;
  hxDualQuat* getJointTransforms(uint32_t column) const;
  char* const* getJointNames(uint32_t column) const;  // getJointCount(column) names, or null
  uint32_t getJointCount(uint32_t column) const;
  // Copies the active level's transforms into the common column.
  void refreshJointTransforms();

  // ---- components and their life cycle ----
  // Appends component, makes this entity its owner and calls its addToGameEntity. False when
  // the array could not grow (logged; the component is not added).
  bool addComponent(hxGameEntityComponent* component);
  hxGameEntityComponent* getComponent(uint32_t tag) const;
  // Sorts the components, calls each one's endAddingComponent, activates the lowest level that
  // has joints and refreshes the common joints.
  void endAddingComponents();
  // Quicksort of components[first..last] by priority, highest first.
  void sortComponents(int64_t first, int64_t last);
  void levelLoaded(hxGameLevel* level);  // components, then children
  // Each component's postUpdate, then the active level's joints into the common column. Stops
  // once a component has destroyed the entity or taken it out of its world.
  void postUpdate(hxTimer* timer, hxGfxCamera* camera);
  // Each savable component's state goes to a new record named "_<name>:<tag>".
  virtual void saveState(hxGameWorldSaveLoader* store);
  // Each savable component reads the first record of its name; without one it is not called.
  virtual void loadState(hxGameWorldSaveLoader* store, float value);

  // ---- hierarchy ----
  // Hangs child from this entity's common joint jointName at offset and places it there. False
  // (nothing changed, logged) when this entity lacks the joint, already has 14 children, or the
  // link would give the child two parents or make a cycle.
  bool attachChild(const char* jointName, hxGameEntity* child, const Matrix4x4& offset);
  // False (logged) when child does not hang from this entity. The other children keep their order.
  bool detachChild(hxGameEntity* child);
  uint32_t getNumOfChild() const;
  hxGameEntity* getChild(uint32_t index) const;  // null past the last child
  hxGameEntity* getParent() const;
  // World matrix of the joint this entity hangs from; the parent's world transform when the
  // joint is gone, the identity when there is no parent.
  Matrix4x4 getParentJointMatrix() const;
  // Stores m in "_xfm", moves the joints rigidly with it and tells every component (until one
  // destroys the entity or takes it out of its world). False (logged, nothing written) without
  // a transform.
  bool setWorldTransform(const Matrix4x4& m);
  // Moves every joint transform by the rigid motion that takes oldWorld to newWorld.
  void rebaseJointTransforms(const Matrix4x4& newWorld, const Matrix4x4& oldWorld);
  // setWorldTransform, then each child at its offset from its joint, down the hierarchy.
  void setWorldTransformRecursive(const Matrix4x4& m);

  // Frees the joint data and every block and empties the three arrays. For the manager.
  void freeBlocks();

 private:
  // True once a component call has destroyed this entity (the handle no longer matches live) or
  // taken it out of the world home it was in; its remaining components are then not called.
  bool leftDuringCall(uint32_t live, const hxGameWorld* home) const;
  hxGameEntityAttribute* newBlock(uint32_t tag, uint32_t kind, const void* bytes, uint32_t size);
  bool insertBlock(uint64_t index, hxGameEntityAttribute* block);
  void dropBlock(uint64_t index);  // frees it; the last block takes its place
  bool releaseBlock(uint32_t tag);  // lowers the use count, at 0 drops the block
  bool addTransformValue(const Matrix4x4& value);
  void mergeJoints();
  void repointChildren(const hxDualQuat* oldCommon, uint32_t oldCount, char* const* oldNames);
};

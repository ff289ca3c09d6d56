// Levels (.lvl files). hxLevelFile is one parsed file: named groups of entries, the entries
// (an entity template with a name, a matrix, flags and per-entry overrides of attribute blocks
// and component properties), the level's sequences, its light maps and its visibility cells.
// The world manager caches each file once by the FNV-1a hash of its path; every load makes an
// hxGameLevel with entities of its own, which a world adds to itself and removes again
// (hxGameWorld::addLevelImmediate). File records live in an arena on the world manager's heap;
// levels on the same heap. Used by the thread that loads levels and updates worlds.
#pragma once
#include <cstdint>

#include "engine/core/arena.h"
#include "engine/core/math.h"

struct hxByteReader;
struct hxGameEntity;
struct hxGameEntityAttribute;
struct hxGameEntityComponent;
struct hxGameEntityManager;
struct hxGameWorldManager;
struct hxHeap;
struct hxSequence;
struct hxTexture;

constexpr uint64_t hxCellGroupNone = ~uint64_t(0);

// A level's visibility cells as its level file holds them. The render scene keeps pointers to
// the boxes and to the visible-cell and shadow-cell lists, so they must outlive the cells' stay.
struct hxLevelCells {
  const Matrix4x4* boxMatrices;  // per cell: from world space into the cell's box space
  const float* halfExtents;      // per cell: x, y, z
  // 4 x cellCount: the visible objects of every cell, then the visible cells of every cell,
  // then the visible casters, then the shadow cells.
  const uint32_t* counts;
  // Per kind in the same order, every cell's list one after another in cell order. Visible
  // objects and casters count from the level's first static object.
  const uint16_t* lists[4];
  uint32_t cellCount;
  uint32_t staticObjectCount;  // meshes the level brings into the static-object list
};

// Entry flags.
enum hxLevelEntryFlag : uint32_t {
  LevelEntryAddToWorld = 0x1,  // the world adds the entity when it adds the level
  LevelEntryKeepParent = 0x2,  // releasing the level leaves the entity on its parent
};

// What a component override does; each kind reaches one operation of one or two component types.
enum hxComponentOverrideKind : uint32_t {
  OverrideMeshLightMap = 0,          // Mesh: u32 LOD, i32 light map, f32 x 4 coordinates
  OverrideProbeVolumeParameters = 1, // LightProbeVolume: 4 words
  OverrideProbeGrid = 2,             // LightProbeVolume: probe-grid file name
  OverrideReflectionTexture = 3,     // ReflectionProbe: texture name
  OverrideLightColour = 4,           // Light: f32 x 3
  OverrideBodyShapeSize = 5,         // PhysicsRigidBody: u32 body, u32 child, f32 x 3 size
  OverrideCameraPerspective = 6,     // Camera: f32 field of view (degrees), near, far
  OverrideCameraToneMap = 7,         // Camera: f32 x 10
  OverrideLightShadowDistances = 8,  // Light: f32 shadow distance, f32 fade-out distance
  OverrideTriggerShapeSize = 9,      // trigger regions, platform: u32 child, f32 x 3 size
  OverrideReinitialise = 10,         // any component: release, then init with the string
  OverrideIgnored = 11,              // 3 words, read and ignored
  OverridePointList = 12,            // Line or CameraRail: point-list file name, empty for none
  OverrideCameraClip = 13,           // CameraRail: animation clip name, empty for none
  OverrideKindCount = 14,            // any other kind has no payload and no effect
};

struct hxAttributeOverride {
  uint32_t tag;
  uint32_t kind;
  uint8_t data[64];
};

struct hxComponentOverride {
  uint32_t tag;
  uint32_t type;
  uint32_t kind;  // hxComponentOverrideKind
  union {
    uint32_t words[64];
    int32_t ints[64];
    float floats[64];
    char string[256];  // NUL-terminated
  } value;            // the payload in file order
};

struct hxLevelEntry {
  const char* templatePath;
  const char* name;
  hxAttributeOverride* attributeOverrides;
  hxComponentOverride* componentOverrides;
  uint32_t attributeOverrideCount;
  uint32_t componentOverrideCount;
};

struct hxLevelFile {
  uint32_t hash;     // FNV-1a of the path
  uint32_t version;  // 1 to 3
  uint32_t groupCount;
  uint32_t entryCount;
  uint32_t sequenceCount;
  uint32_t lightMapCount;      // two textures each
  uint32_t staticObjectCount;  // meshes the cells refer to; no cell group when 0
  const char** groupNames;
  uint32_t** groupLists;       // per group: n, then n entry indices (each below entryCount)
  uint32_t* entryFlags;        // hxLevelEntryFlag
  Matrix4x4* entryMatrices;    // relative to the level's matrix
  hxLevelEntry* entries;
  const char** sequencePaths;
  const char** sequenceNames;
  const char** lightMapNames;           // 2 per light map
  hxTexture** lightMapTextures;         // from the texture cache, null without one
  hxLevelCells cells;  // cellCount 0 when the file has none
  hxArena arena;       // holds this record too
};

// The template callbacks' user data while a level's entry is instanced.
struct hxLevelEntryContext {
  hxGameWorldManager* manager;
  const hxLevelEntry* entry;
};

struct hxGameWorld;

struct hxGameLevel {
  uint32_t* entities;       // per entry, its entity's handle; hxEntityHandleNone for a skipped entry
  hxSequence** sequences;   // per sequence, its instance; null for one that could not be read
  hxLevelFile* file;        // shared by every level of the path
  uint32_t hash;
  uint64_t cellGroupId;     // given by the world's scene while the level is in a world
  uint32_t lightMapsInScene;  // light maps the world's scene holds for it: its count, or 0
  hxGameEntityManager* entityManager;
  hxGameWorld* world;       // the world the level is in, or null: a level is in one world at most

  uint32_t entryCount() const;
  // The live entity of entry, or null.
  hxGameEntity* getEntity(uint32_t entry) const;
  // The first of the level's entities named exactly name, or null.
  hxGameEntity* getEntityByName(const char* name) const;
  // Index of the first group named exactly name, or -1.
  int32_t getGroupIdx(const char* name) const;
  // Entries in group; 0 (logged) for a group that does not exist.
  uint32_t getGroupEntityNum(int32_t group) const;
  // The handle of the entity of the group's member i; hxEntityHandleNone (logged when the
  // arguments are out of range) when there is none.
  uint32_t getGroupEntity(int32_t group, uint32_t i) const;
  // The level-file matrix of the group's member i; null (logged) when out of range.
  const Matrix4x4* getGroupEntityLevelTransform(int32_t group, uint32_t i) const;

  // Parses one component override, payload by kind; false (the reader failed) when it does not fit.
  static bool readComponentOverride(hxByteReader& reader, hxComponentOverride* out);
  // The template callbacks; user is an hxLevelEntryContext. Attribute overrides replace the data
  // of the first block of the same tag and kind (kinds 0 to 12 only; strings stay terminated).
  static void applyAttributeOverrides(hxGameEntity* entity, hxGameEntityAttribute** blocks, uint32_t count,
                                      void* user);
  // Component overrides go to the first component of their tag and type: kind 10 re-initialises
  // it, kinds 11 and above 13 do nothing, the others go to the operation registered for that
  // kind and the component's type, and are skipped (logged) when none is.
  static void applyComponentOverrides(hxGameEntity* entity, hxGameEntityComponent** components, uint32_t count,
                                      void* user);
};

// Parses a level file image; null (logged with path and the field at fault) when any count,
// string, index or list does not fit, leaving nothing allocated. Light-map textures are not
// fetched here.
hxLevelFile* hxReadLevelFile(hxHeap* heap, const uint8_t* bytes, uint64_t size, const char* path);
// Frees the record (not its textures). Null is ignored.
void hxFreeLevelFile(hxLevelFile* file);

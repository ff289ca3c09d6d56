// Models: the geometry of one asset file, its skeletons (joint hierarchies as dual quaternions)
// and its meshes (vertex and index buffers, two input layouts, bounds and parts). hxModelCache
// shares models by reference count, keyed by the FNV-1a hash of the file name; callers get a
// copy of the cached record. Model files are untrusted content: a file that breaks any rule
// gives no model, logged, and is not cached. Records, arrays and load buffers come from the
// cache's heap, input layouts from the device wrapper's heap. Loading and release run between
// frames on the loading thread, the draw loops read meshes in the render job; never both at once.
#pragma once
#include <cstdint>

#include "engine/anim/skeleton.h"
#include "engine/core/asset_cache.h"
#include "engine/core/math.h"

struct hxFileSystem;
struct hxGfxDevice;
struct hxInputLayout;
struct hxRenderCommandList;
struct hxShaderSet;
class hxGpuBuffer;

constexpr uint32_t hxMeshMaxStreams = 4;  // the input assembler takes four vertex buffers
constexpr uint32_t hxMeshSkinned = 0x10;  // mesh flag: deformed by its skin skeleton
constexpr uint32_t hxMeshRenderableBits = 0xF;  // mesh flag bits that keep private sets in place
constexpr uint32_t hxSkeletonMaxJoints = 256;   // parents are stored as u8

struct hxMeshPart {
  uint32_t vertexOffsets[hxMeshMaxStreams];  // byte offset into each stream
  hxShaderSet* shaderSet;                    // null until a renderable assigns one (or its set failed to load)
  uint32_t indexOffset;                      // bytes into the index buffer
  uint32_t indexCount;
};

// One heap block: this header, then partCount parts (a renderable copies both in one go).
struct hxMesh {
  hxGpuBuffer* vertexBuffers[hxMeshMaxStreams];
  uint32_t strides[hxMeshMaxStreams];
  hxInputLayout* inputLayout;           // of the stored vertex format
  hxInputLayout* instancedLayout;       // of its instanced variant
  hxGpuBuffer* indexBuffer;
  uint32_t indexFormat;                 // hxGpuFormatR16Uint or hxGpuFormatR32Uint
  uint32_t skinSkeleton;                // the skeleton deforming a skinned mesh
  int32_t attachSkeleton;               // -1: not attached to a joint
  uint32_t attachJoint;
  uint8_t streamCount;                  // 1-4
  uint16_t partCount;
  uint32_t topology;
  uint32_t flags;                       // hxMeshSkinned; bits 0-3 carried for renderables
  uint32_t headerWord0;                 // kept, not interpreted
  hxSphere sphere;                      // in mesh space
  // A CPU copy of the index data and the vertex streams, for queries that read triangles. One
  // heap block per cached mesh, freed with the model; mesh copies share it by pointer. The load
  // guarantees every part's index range lies inside indexData and every part's stream offsets
  // inside their streams.
  const uint8_t* indexData;
  const uint8_t* streamData[hxMeshMaxStreams];
  uint32_t indexBytes;
  uint32_t streamBytes[hxMeshMaxStreams];
  void* dataBlock;                      // the block itself; freed only through the cached mesh

  hxMeshPart* parts() { return reinterpret_cast<hxMeshPart*>(this + 1); }
  const hxMeshPart* parts() const { return reinterpret_cast<const hxMeshPart*>(this + 1); }

  // One input-assembler command: the streams from slot 0 with the part's offsets, the
  // non-instanced layout, the index buffer at the part's offset and the topology.
  static void recordSetBuffers(const hxMesh* mesh, uint32_t part, hxRenderCommandList* list);
  // Tests ray (in the mesh's space) against every triangle of every part in order, corners
  // read by hxMeshCornerReader and posed by skin when given; true with the smallest t when some
  // triangle is hit, else false with t untouched.
  static bool rayTestTriangles(const hxMesh* mesh, const hxSkeleton* skin, const hxRay& ray, float* t);
};

// Byte offsets within their slot of HX_JOINT_IDX0 and HX_JOINT_WEIGHT0 in the mesh's format;
// -1 for an absent one.
void getSkinningOffsets(const hxMesh* mesh, int32_t* jointIndexOffset, int32_t* jointWeightOffset);

struct hxModel {
  hxMesh** meshes;           // file order
  hxSkeleton* skeletons;     // file order
  Matrix4x4* transforms;     // named transforms (model files from version 2 on)
  char** transformNames;     // one per transform
  uint32_t key;              // FNV-1a of the file name
  uint32_t meshCount;
  uint32_t skeletonCount;
  uint32_t transformCount;
  // On the cached record: renderable LODs whose shader sets live in these meshes' parts.
  uint32_t inPlaceLods;

  // The world matrix of a mesh node under parent, its world bounding sphere and, for a skinned
  // node, the skeleton deforming it (null otherwise). A node hung on a joint takes that joint's
  // model pose from this record's skeletons (a LOD's own pose copies) before parent.
  static void computeNodeTransform(const hxModel* model, const hxMesh* mesh, const Matrix4x4& parent,
                                   Matrix4x4* world, hxSphere* sphere, hxSkeleton** skeleton);
};

struct hxModelCache {
  hxAssetCache<128, hxModel> models;
  hxFileSystem* fileSystem = nullptr;
  hxHeap* heap = nullptr;
  hxGfxDevice* device = nullptr;

  hxModelCache();
  hxModelCache(const hxModelCache&) = delete;
  hxModelCache& operator=(const hxModelCache&) = delete;

  // Names where files, memory and device objects come from; the map must be empty.
  void init(hxFileSystem* fileSystem, hxHeap* heap, hxGfxDevice* device);
  // Empties the map. Models still held (their owners should have released them) are freed too,
  // so no device object outlives the engine; logged.
  void clear();

  // Copies the model of the file into *model with one more reference, loading it on the first
  // request. False, logged, when the file is missing or rejected (nothing is cached).
  bool get(hxModel* model, const char* name);
  // Gives back the reference of a record get filled; the last one frees the model.
  void release(const hxModel* model);
  // Reads the model file at name; null, logged, when it is missing or rejected.
  hxModel* load(const char* name);
  // Releases the buffers and layouts of a model and frees it and all its blocks.
  void freeModel(hxModel* model);
  // The cached record of key, or null.
  hxModel* find(uint32_t key);
};

// Builds a model from a file image with the cache's heap and device; name gives the key and the
// log lines. Null, logged, when any count, length, index or string breaks the format (a part's
// index range past the index data or a stream offset past its stream included), or when a
// layout, buffer or block cannot be made; whatever was made is released.
hxModel* hxReadModelFile(hxModelCache* cache, const uint8_t* bytes, uint64_t size, const char* name);

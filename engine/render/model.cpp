/*
 * Builds models from file images on the cache's heap and device, and shares them through a
 * reference-counted asset map. hxReadModelFile zeroes the record and hands a Reading to readModel,
 * which reads skeletons, then meshes, then, from version 2, named transforms. Every read goes
 * through one hxByteReader, whose first failure ends the load. The counts on the record always
 * cover exactly what was made, so freeModel can release a model that failed part way. The asset
 * map calls load and freeModel through two adapters that carry the cache as context.
 */
#include "engine/render/model.h"

#include <cstring>

#include "engine/core/asset_file.h"
#include "engine/core/byte_reader.h"
#include "engine/core/heap.h"
#include "engine/core/log.h"
#include "engine/render/frustum.h"
#include "engine/render/gfx_device.h"
#include "engine/render/render_command.h"
#include "engine/render/vertex_format.h"

namespace {

constexpr uint64_t kJointBytes = 32;   // one dual quaternion
constexpr uint64_t kSphereBytes = 16;  // centre and radius
constexpr uint64_t kPartMax = 0xFFFF;  // the mesh keeps a u16 part count

// Blocks made while reading; a failed read releases them through freeModel.
struct Reading {
  hxModelCache* cache;
  const char* name;
  hxByteReader reader;
  // Set by readModel from the header before any mesh is read; readMesh branches on it for the
  // attachment fields.
  uint32_t version;
};

// Stores the reason in the reader and returns false; pointer-returning callers use the comma form
// to return null.
bool fail(Reading& r, const char* what) {
  r.reader.fail(what);
  return false;
}

// A heap copy of a bounded string of the file; null (reader failed) when it breaks the rules or
// the heap is exhausted.
char* readString(Reading& r, const char* what) {
  uint32_t length = 0;
  const char* text = r.reader.string(&length, what);
  if (!text) return nullptr;
  // length + 1 bytes, because the copy is given its own terminator.
  char* copy = static_cast<char*>(hxAlloc(r.cache->heap, length + 1));
  if (!copy) {
    r.reader.fail("memory");
    return nullptr;
  }
  std::memcpy(copy, text, length);
  copy[length] = 0;
  return copy;
}

// Block 1: inverse bind pose, joint spheres, name pointers, parents. Block 2 (replaceable by a
// renderable): model pose, then local pose.
bool readSkeleton(Reading& r, hxSkeleton* s) {
  hxByteReader& in = r.reader;
  const uint32_t n = in.u32("joint count");
  if (!in.ok()) return false;
  // 1-256 joints, checked before anything is taken.
  if (n == 0 || n > hxSkeletonMaxJoints) return fail(r, "joint count (1-256)");
  // File order is local pose, inverse bind pose, spheres, parents; the joint names follow the
  // arrays.
  const uint8_t* local = in.take(n, kJointBytes, "local pose");
  const uint8_t* inverseBind = in.take(n, kJointBytes, "inverse bind pose");
  const uint8_t* spheres = in.take(n, kSphereBytes, "joint spheres");
  const uint8_t* parents = in.take(n, 1, "parents");
  // Nothing is allocated until all four arrays are known to be in the image.
  if (!in.ok()) return false;
  // Each joint's parent must come before it, so a walk in array order always reaches a parent
  // before its children. Joint 0's parent byte is not checked.
  for (uint32_t i = 1; i < n; ++i)
    if (parents[i] >= i) return fail(r, "parent index (below its joint)");

  // Example with n = 2 and 8-byte pointers: 2 × (32 + 16 + 8 + 1) = 114 bytes; inverse bind pose
  // at 0, spheres at 64, names at 96, parents at 112.
  const uint64_t block1 = n * (kJointBytes + kSphereBytes + sizeof(char*) + 1);
  uint8_t* b1 = static_cast<uint8_t*>(hxAllocAligned(r.cache->heap, 16, block1));
  uint8_t* b2 = static_cast<uint8_t*>(hxAllocAligned(r.cache->heap, 16, 2 * n * kJointBytes));
  if (!b1 || !b2) {
    // Either allocation may have succeeded, so both are freed; s still has no arrays set.
    hxFree(r.cache->heap, b1);
    hxFree(r.cache->heap, b2);
    return fail(r, "memory");
  }
  s->inverseBindPose = reinterpret_cast<hxDualQuat*>(b1);
  s->jointSpheres = reinterpret_cast<hxSphere*>(b1 + n * kJointBytes);
  s->jointNames = reinterpret_cast<const char**>(b1 + n * (kJointBytes + kSphereBytes));
  s->parents = b1 + n * (kJointBytes + kSphereBytes + sizeof(char*));
  s->modelPose = reinterpret_cast<hxDualQuat*>(b2);
  s->localPose = reinterpret_cast<hxDualQuat*>(b2 + n * kJointBytes);
  s->jointCount = n;
  // Names are zeroed first, so a failed name read leaves the unread ones null.
  std::memset(s->jointNames, 0, n * sizeof(char*));
  std::memcpy(s->localPose, local, n * kJointBytes);
  std::memcpy(s->inverseBindPose, inverseBind, n * kJointBytes);
  std::memcpy(s->jointSpheres, spheres, n * kSphereBytes);
  std::memcpy(s->parents, parents, n);
  for (uint32_t i = 0; i < n; ++i) {
    s->jointNames[i] = readString(r, "joint name");
    // The blocks are already on s, so freeModel releases them and the names read so far.
    if (!s->jointNames[i]) return false;
  }
  // The model pose is derived only once every joint's local pose and parent are in place.
  hxSkeleton::computeModelPose(s);
  return true;
}

void freeSkeleton(hxHeap* heap, hxSkeleton* s) {
  if (s->jointNames)
    for (uint32_t i = 0; i < s->jointCount; ++i) hxFree(heap, const_cast<char*>(s->jointNames[i]));
  // inverseBindPose and modelPose start block 1 and block 2, so these two frees release every
  // array.
  hxFree(heap, s->inverseBindPose);
  hxFree(heap, s->modelPose);
}

// The buffer's bytes stay in the file image: *data and *size point the caller at them.
hxGpuBuffer* createBuffer(Reading& r, uint32_t bindFlags, const char* what, const uint8_t** data, uint32_t* size) {
  hxByteReader& in = r.reader;
  const uint32_t usage = in.u32(what);
  const uint32_t bytes = in.u32(what);
  *data = in.take(bytes, 1, what);
  *size = bytes;
  if (!in.ok()) return nullptr;
  // The device buffer is rounded up to 16 bytes: 20 bytes of data make a 32-byte buffer. A size of
  // 0 is refused below.
  const hxGpuBufferDesc desc = {uint32_t((uint64_t(bytes) + 15) & ~uint64_t(15)), usage, bindFlags, 0, 0, 0};
  const hxGpuSubresourceData initial = {*data, bytes, 0, 0};
  hxGpuBuffer* buffer = nullptr;
  // A device error, or a null buffer despite success, rejects the model under the caller's label.
  if (desc.byteWidth == 0 || !hxGpuSucceeded(r.cache->device->device->createBuffer(&desc, &initial, &buffer)) ||
      !buffer) {
    fail(r, what);
    return nullptr;
  }
  return buffer;
}

void freeMesh(hxModelCache* cache, hxMesh* mesh) {
  // Null entries are buffers never made, because readMesh zeroes the mesh block.
  for (hxGpuBuffer* buffer : mesh->vertexBuffers)
    if (buffer) buffer->release();
  if (mesh->indexBuffer) mesh->indexBuffer->release();
  hxReleaseInputLayout(cache->device, mesh->inputLayout);
  hxReleaseInputLayout(cache->device, mesh->instancedLayout);
  hxFree(cache->heap, mesh->dataBlock);
  hxFree(cache->heap, mesh);
}

constexpr uint64_t kStreamAlign = 16;

uint64_t alignUp(uint64_t value) { return (value + kStreamAlign - 1) & ~(kStreamAlign - 1); }

// Copies the index data and the streams out of the file image into one block of the mesh, then
// checks every part's ranges against them.
bool copyMeshData(Reading& r, hxMesh* mesh, const uint8_t* indices, const uint8_t* const* streams) {
  // Example: 6 index bytes and one 100-byte stream give 16 + 112 = 128 bytes.
  uint64_t total = alignUp(mesh->indexBytes);
  for (uint32_t s = 0; s < mesh->streamCount; ++s) total += alignUp(mesh->streamBytes[s]);
  uint8_t* block = static_cast<uint8_t*>(hxAlloc(r.cache->heap, total));  // 16-byte aligned
  if (!block) return fail(r, "memory");
  mesh->dataBlock = block;
  // The index data sits at offset 0, and each stream follows on a 16-byte boundary.
  std::memcpy(block, indices, mesh->indexBytes);
  mesh->indexData = block;
  uint64_t at = alignUp(mesh->indexBytes);
  for (uint32_t s = 0; s < mesh->streamCount; ++s) {
    std::memcpy(block + at, streams[s], mesh->streamBytes[s]);
    mesh->streamData[s] = block + at;
    at += alignUp(mesh->streamBytes[s]);
  }
  const uint64_t indexSize = mesh->indexFormat == hxGpuFormatR32Uint ? 4 : 2;
  const hxMeshPart* parts = mesh->parts();
  for (uint32_t p = 0; p < mesh->partCount; ++p) {
    // The 64-bit sum cannot wrap. Example: offset 8 and count 3 with 16-bit indices need 14 bytes
    // of index data.
    if (uint64_t(parts[p].indexOffset) + uint64_t(parts[p].indexCount) * indexSize > mesh->indexBytes)
      return fail(r, "part index range (past the index data)");
    for (uint32_t s = 0; s < mesh->streamCount; ++s)
      if (parts[p].vertexOffsets[s] > mesh->streamBytes[s]) return fail(r, "part stream offset (past its stream)");
  }
  return true;
}

hxMesh* readMesh(Reading& r, uint32_t skeletonCount, const hxSkeleton* skeletons) {
  hxByteReader& in = r.reader;
  const uint32_t headerWord0 = in.u32("mesh header");
  const uint32_t flags = in.u32("mesh header");
  const uint32_t partCount = in.u32("mesh header");
  const uint32_t streamCount = in.u32("mesh header");
  const uint32_t topology = in.u32("mesh header");
  hxSphere sphere;
  in.copy(&sphere, sizeof(sphere), "mesh header");
  hxVertexFormat format;
  in.copy(&format, sizeof(format), "mesh header");
  const uint32_t skinSkeleton = in.u32("mesh header");
  int32_t attachSkeleton = -1;
  uint32_t attachJoint = 0;
  // Version 1 files have no attachment skeleton: attachSkeleton stays -1, so the joint word read
  // there never places the mesh.
  if (r.version >= 2) {
    attachSkeleton = in.i32("mesh header");
    attachJoint = in.u32("mesh header");
  } else {
    attachJoint = in.u32("mesh header");
    in.u32("mesh header");  // not read by the format
  }
  if (!in.ok()) return nullptr;
  if (streamCount < 1 || streamCount > hxMeshMaxStreams) return fail(r, "vertex stream count (1-4)"), nullptr;
  if (partCount > kPartMax) return fail(r, "part count (at most 65,535)"), nullptr;
  // Skeletons come before meshes in the file, so a skinned mesh must name one already read.
  if ((flags & hxMeshSkinned) && skinSkeleton >= skeletonCount) return fail(r, "skin skeleton index"), nullptr;
  // skeletons is indexed only after the count check, so a model without skeletons rejects any
  // attachment.
  if (attachSkeleton != -1 &&
      (attachSkeleton < 0 || uint32_t(attachSkeleton) >= skeletonCount ||
       attachJoint >= skeletons[attachSkeleton].jointCount))
    return fail(r, "attachment skeleton or joint"), nullptr;
  // A part takes streamCount + 2 u32 words in the file, 16 bytes with two streams; the check comes
  // before the allocation sized by partCount.
  if (!in.fits(partCount, 4ull * (streamCount + 2), "parts")) return nullptr;

  hxMesh* mesh = static_cast<hxMesh*>(hxAlloc(r.cache->heap, sizeof(hxMesh) + sizeof(hxMeshPart) * partCount));
  if (!mesh) return fail(r, "memory"), nullptr;
  // The zeroed block lets freeMesh run after any later failure: buffers, layouts and dataBlock
  // stay null until they are made.
  std::memset(mesh, 0, sizeof(hxMesh) + sizeof(hxMeshPart) * partCount);
  mesh->indexFormat = 0;
  mesh->skinSkeleton = skinSkeleton;
  mesh->attachSkeleton = attachSkeleton;
  mesh->attachJoint = attachJoint;
  mesh->streamCount = uint8_t(streamCount);
  mesh->partCount = uint16_t(partCount);
  mesh->topology = topology;
  mesh->flags = flags;
  mesh->headerWord0 = headerWord0;
  mesh->sphere = sphere;

  // A layout the device refuses (no HX_POSITION0, among others) rejects the model, so every
  // mesh has both layouts and the skinning offsets can always be read through the first.
  mesh->inputLayout = hxCreateInputLayout(r.cache->device, format);
  mesh->instancedLayout = mesh->inputLayout ? hxCreateInputLayout(r.cache->device, format.instanced()) : nullptr;
  if (!mesh->inputLayout || !mesh->instancedLayout) {
    fail(r, "vertex format (no input layout)");
    freeMesh(r.cache, mesh);
    return nullptr;
  }
  hxMeshPart* parts = mesh->parts();
  for (uint32_t p = 0; p < partCount; ++p) {
    // Only streamCount offsets are read per part; the rest stay 0.
    for (uint32_t s = 0; s < streamCount; ++s) parts[p].vertexOffsets[s] = in.u32("parts");
    parts[p].indexOffset = in.u32("parts");
    parts[p].indexCount = in.u32("parts");
  }
  const uint8_t* streams[hxMeshMaxStreams] = {};
  for (uint32_t s = 0; s < streamCount && in.ok(); ++s) {
    mesh->strides[s] = in.u32("vertex stream");
    mesh->vertexBuffers[s] =
        createBuffer(r, hxGpuBindVertexBuffer, "vertex stream", &streams[s], &mesh->streamBytes[s]);
  }
  const uint8_t* indices = nullptr;
  if (in.ok()) {
    mesh->indexFormat = in.u32("index buffer");
    // Only the 16- and 32-bit formats pass; the corner reader reads anything but R32Uint as
    // 16-bit.
    if (in.ok() && mesh->indexFormat != hxGpuFormatR16Uint && mesh->indexFormat != hxGpuFormatR32Uint)
      fail(r, "index format (57 or 42)");
    if (in.ok()) mesh->indexBuffer = createBuffer(r, hxGpuBindIndexBuffer, "index buffer", &indices, &mesh->indexBytes);
  }
  // The CPU copy and the part range checks need the stream and index sizes, so they run last.
  if (in.ok()) copyMeshData(r, mesh, indices, streams);
  // One cleanup for every failure above.
  if (!in.ok()) {
    freeMesh(r.cache, mesh);
    return nullptr;
  }
  return mesh;
}

bool readModel(Reading& r, hxModel* model) {
  hxByteReader& in = r.reader;
  hxHeap* heap = r.cache->heap;
  in.u32("header");  // not read by the format
  r.version = in.u32("header");
  // Version 0 is refused; any version from 2 on is read with the attachment fields and the named
  // transforms.
  if (in.ok() && r.version == 0) return fail(r, "version");
  const uint32_t skeletonCount = in.u32("skeleton count");
  if (!in.fits(skeletonCount, 4, "skeleton count")) return false;
  if (skeletonCount) {
    model->skeletons = static_cast<hxSkeleton*>(hxAlloc(heap, sizeof(hxSkeleton) * skeletonCount));
    if (!model->skeletons) return fail(r, "memory");
    // Zeroed so the partly read skeleton that freeModel sees has null arrays.
    std::memset(model->skeletons, 0, sizeof(hxSkeleton) * skeletonCount);
  }
  for (uint32_t i = 0; i < skeletonCount; ++i) {
    model->skeletonCount = i + 1;  // freeModel sees the partly read one too
    if (!readSkeleton(r, &model->skeletons[i])) return false;
  }

  const uint32_t meshCount = in.u32("mesh count");
  if (!in.fits(meshCount, 4, "mesh count")) return false;
  if (meshCount) {
    model->meshes = static_cast<hxMesh**>(hxAlloc(heap, sizeof(hxMesh*) * meshCount));
    if (!model->meshes) return fail(r, "memory");
  }
  for (uint32_t i = 0; i < meshCount; ++i) {
    hxMesh* mesh = readMesh(r, model->skeletonCount, model->skeletons);
    if (!mesh) return false;
    model->meshes[i] = mesh;
    // Counted only after success, because readMesh frees a failed mesh itself.
    model->meshCount = i + 1;
  }

  if (r.version >= 2) {
    const uint32_t count = in.u32("named transform count");
    if (!in.fits(count, 64 + 5, "named transform count")) return false;
    if (count) {
      model->transforms = static_cast<Matrix4x4*>(hxAlloc(heap, sizeof(Matrix4x4) * count));
      model->transformNames = static_cast<char**>(hxAlloc(heap, sizeof(char*) * count));
      // transformCount is still 0 here, so freeModel frees the two arrays but no names.
      if (!model->transforms || !model->transformNames) return fail(r, "memory");
      in.copy(model->transforms, sizeof(Matrix4x4) * count, "named transforms");
    }
    for (uint32_t i = 0; i < count; ++i) {
      char* name = readString(r, "transform name");
      if (!name) return false;
      model->transformNames[i] = name;
      model->transformCount = i + 1;
    }
  }
  return true;
}

// The cache given to the map's constructor comes back as context; the second argument is not used.
hxModel* loadModel(const char* name, uint32_t, void* context) { return static_cast<hxModelCache*>(context)->load(name); }

void destroyModel(hxModel* model, void* context) { static_cast<hxModelCache*>(context)->freeModel(model); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Meshes

void hxMesh::recordSetBuffers(const hxMesh* mesh, uint32_t part, hxRenderCommandList* list) {
  hxRecordInputAssembler(list, mesh->vertexBuffers, mesh->strides, mesh->parts()[part].vertexOffsets,
                         mesh->streamCount, mesh->indexBuffer, mesh->indexFormat, mesh->parts()[part].indexOffset,
                         mesh->inputLayout, mesh->topology);
}

void getSkinningOffsets(const hxMesh* mesh, int32_t* jointIndexOffset, int32_t* jointWeightOffset) {
  // Every loaded mesh has an input layout, because readMesh rejects a mesh without one.
  mesh->inputLayout->format.getSkinningOffsets(jointIndexOffset, jointWeightOffset);
}

void hxModel::computeNodeTransform(const hxModel* model, const hxMesh* mesh, const Matrix4x4& parent,
                                   Matrix4x4* world, hxSphere* sphere, hxSkeleton** skeleton) {
  Matrix4x4 m = parent;
  // The indices are not checked here; readMesh admitted only existing skeletons and joints.
  if (mesh->attachSkeleton >= 0) {
    const hxSkeleton& s = model->skeletons[mesh->attachSkeleton];
    m = hxMatrix4x4Multiply(hxDualQuat::toMatrix(s.modelPose[mesh->attachJoint]), parent);
  }
  hxSkeleton* skin = nullptr;
  if (mesh->flags & hxMeshSkinned) {
    skin = &model->skeletons[mesh->skinSkeleton];
    hxSphere bounds;
    // A skinned node's sphere comes from the skin skeleton's bounding sphere, not from
    // mesh->sphere.
    hxTransformSphere(sphere, *hxSkeleton::computeBoundingSphere(&bounds, skin), m);
  } else {
    hxTransformSphere(sphere, mesh->sphere, m);
  }
  *world = m;
  *skeleton = skin;
}

// ---------------------------------------------------------------------------------------------
// hxModelCache

hxModel* hxReadModelFile(hxModelCache* cache, const uint8_t* bytes, uint64_t size, const char* name) {
  hxModel* model = static_cast<hxModel*>(hxAlloc(cache->heap, sizeof(hxModel)));
  if (!model) {
    hxLogStub("model '%s': out of memory\n", name);
    return nullptr;
  }
  // Zeroed so that freeModel on a failed read sees null arrays and zero counts.
  std::memset(model, 0, sizeof(hxModel));
  model->key = hxHashFnv1a(name);
  Reading r = {cache, name, hxByteReader(bytes, size), 0};
  if (!readModel(r, model)) {
    // A failure may carry no message, and the log then shows '?'.
    hxLogStub("model '%s': bad file (%s at byte %llu)\n", name, r.reader.error ? r.reader.error : "?",
              static_cast<unsigned long long>(r.reader.errorAt));
    cache->freeModel(model);
    return nullptr;
  }
  return model;
}

hxModelCache::hxModelCache() : models(nullptr, loadModel, destroyModel, this) {}

void hxModelCache::init(hxFileSystem* files, hxHeap* memory, hxGfxDevice* gfxDevice) {
  fileSystem = files;
  heap = memory;
  device = gfxDevice;
  models.map.setHeap(memory);
}

void hxModelCache::clear() {
  if (models.map.count != 0)
    hxLogStub("model cache: %llu models still held at shutdown are freed\n",
              static_cast<unsigned long long>(models.map.count));
  for (auto& bucket : models.map.buckets)
    for (auto* node = bucket.head; node; node = node->next) freeModel(node->payload.value);
  models.map.clear();
}

bool hxModelCache::get(hxModel* model, const char* name) {
  hxModel* cached = models.acquire(name);
  if (!cached) {
    *model = {};
    return false;
  }
  *model = *cached;
  return true;
}

// Goes by key alone, so any record get filled gives back a reference on the cached model.
void hxModelCache::release(const hxModel* model) { models.release(model->key); }

hxModel* hxModelCache::find(uint32_t key) {
  auto* entry = models.find(key);
  return entry ? entry->value : nullptr;
}

hxModel* hxModelCache::load(const char* name) {
  return hxUseAssetFile<hxModel*>(fileSystem, heap, name, "model", [&](const uint8_t* bytes, uint64_t size) {
    // Strings, poses and stream data are copied out of the image, and the buffers get it as
    // initial data.
    return hxReadModelFile(this, bytes, size, name);
  });
}

void hxModelCache::freeModel(hxModel* model) {
  if (!model) return;
  // Each loop is bounded by its count, so a partly read model frees only what was made.
  for (uint32_t i = 0; i < model->skeletonCount; ++i) freeSkeleton(heap, &model->skeletons[i]);
  hxFree(heap, model->skeletons);
  for (uint32_t i = 0; i < model->meshCount; ++i) freeMesh(this, model->meshes[i]);
  hxFree(heap, model->meshes);
  for (uint32_t i = 0; i < model->transformCount; ++i) hxFree(heap, model->transformNames[i]);
  hxFree(heap, model->transformNames);
  hxFree(heap, model->transforms);
  hxFree(heap, model);
}

// The effect file's parser: every count, length and table index is checked before use.
#include <cstring>

#include "engine/core/byte_reader.h"
#include "engine/core/log.h"
#include "engine/particles/particle_effect.h"

namespace {

// The local transform that records of version 2 and later carry before their curve block; version
// 1 records take the identity instead.
constexpr uint64_t kTransformBytes = 32;
// The scalar tail that every emitter type shares: three floats and three u32s (24 bytes), three
// u16s (6) and two flag bytes (2), 32 bytes in all.
constexpr uint64_t kScalarBytes = 32;
// Bytes per opacity-grid cell; the grid is not read from the file, and this size only bounds the n
// x n grid a billboard will need.
constexpr uint64_t kGridCellBytes = 20;
// The least an emitter record takes: its curve block, two one-byte strings and its scalars.
constexpr uint64_t kMinRecordBytes = sizeof(hxParticleCurveBlock) + 2 * 5 + kScalarBytes;

// A string {u32 n, n bytes} with 1 <= n <= 256 and a NUL among its bytes; the name ends at its
// first NUL. Null (the reader failed) otherwise.
const char* readName(hxByteReader& reader, const char* what) {
  const uint32_t n = reader.u32(what);
  if (!reader.ok()) return nullptr;
  // Zero is rejected, so every name has room for its NUL.
  if (n == 0 || n > hxContentStringMax) {
    reader.fail(what);
    return nullptr;
  }
  // The pointer refers to the reader's bytes, so each name is valid only while the caller's buffer
  // is.
  const uint8_t* p = reader.take(n, 1, what);
  if (!p) return nullptr;
  // A NUL inside the n bytes lets the name be used with C string functions without reading past
  // its record: with n = 5 and bytes "ab" followed by three NULs, the name is "ab".
  if (!std::memchr(p, 0, n)) {
    reader.fail(what);
    return nullptr;
  }
  return reinterpret_cast<const char*>(p);
}

// Reads one record in order, with the transform first from version 2, then the curve block, the
// names, the scalar tail and a tail for each type. Failures return r.fail's result, which stores
// the reason and offset for the caller's log.
bool readEmitter(hxByteReader& r, uint32_t version, uint64_t maxGridBytes, const char* path, uint32_t index,
                 hxParticleEmitterDef* def, hxParticleEmitterNames* names) {
  def->localTransform = {{0, 0, 0, 1}, {0, 0, 0, 0}};
  if (version >= 2) r.copy(&def->localTransform, kTransformBytes, "emitter transform");
  r.copy(&def->curves, sizeof(hxParticleCurveBlock), "curve block");
  names->texture = readName(r, "texture name");
  names->attachJoint = readName(r, "attach joint name");
  // Attach joints are resolved by name later, so the indices start out as no-joint.
  def->attachSkeleton = hxParticleNoJoint;
  def->attachJoint = hxParticleNoJoint;
  def->frameRate = r.f32("frame rate");
  def->normalBend = r.f32("normal bend");
  def->reserved1 = r.f32("reserved");
  def->lightingLevel = r.u32("lighting level");
  def->type = r.u32("emitter type");
  def->alignment = r.u32("alignment");
  def->atlasRows = r.u16("atlas rows");
  def->atlasColumns = r.u16("atlas columns");
  def->maxParticles = r.u16("particle count");
  // take returns null once the reader has failed, so ok is tested before the two bytes are read.
  const uint8_t* tail = r.take(2, 1, "flags");
  if (!r.ok()) return false;
  def->flags = tail[0];
  def->layer = tail[1];
  if (def->type <= EmitterMesh && def->lightingLevel > ParticleLightingBentNormals) return r.fail("lighting level");
  if (def->type == EmitterBillboard) {
    hxParticleBillboardDef& b = def->billboard;
    b.sizeBySpeedX = r.f32("size by speed");
    b.sizeBySpeedY = r.f32("size by speed");
    b.startDelay = r.f32("start delay");
    b.opacityDensity = r.f32("opacity density");
    b.translucency = r.f32("translucency");
    b.reserved = r.f32("reserved");
    b.converge = r.u32("converge");
    b.localSpace = r.u32("local space");
    b.opacityGridSize = r.u32("opacity grid size");
    if (def->alignment > AlignFixed) return r.fail("alignment");
    if (b.localSpace > 1) return r.fail("local space");
    // The grid's cells are n x n at 20 bytes each: n = 64 needs 81,920 bytes and is rejected when
    // maxGridBytes is smaller.
    const uint64_t n = b.opacityGridSize;
    if (n * n * kGridCellBytes > maxGridBytes) return r.fail("opacity grid size");
  } else if (def->type == EmitterTrail) {
    hxParticleTrailDef& t = def->trail;
    t.minDistance = r.f32("minimum distance");
    t.uvRepeat = r.f32("uv repeat");
    r.f32("trail width");  // replaced by the largest width key
    t.translucency = r.f32("translucency");
    if (!r.ok()) return false;
    // A trail's maxParticles sets its point count, so zero is rejected.
    if (def->maxParticles == 0) return r.fail("trail point count");
    const hxParticleCurve1& w = def->curves.trail.width;
    // maxWidth is the largest of the three width keys' first components: keys 0.5, 2 and 1 give 2.
    float widest = w.k0[0];
    if (w.k1[0] > widest) widest = w.k1[0];
    if (w.k2[0] > widest) widest = w.k2[0];
    t.maxWidth = widest;
  } else if (def->type == EmitterMesh) {
    hxParticleMeshDef& m = def->mesh;
    names->meshModel = readName(r, "mesh model name");
    names->meshAnimation = readName(r, "mesh animation name");
    m.startDelay = r.f32("start delay");
    m.converge = r.u32("converge");
    m.localSpace = r.u32("local space");
    if (!r.ok()) return false;
    if (def->lightingLevel == ParticleLightingAmbient || def->lightingLevel == ParticleLightingDirectional)
      return r.fail("mesh lighting level");
  }
  // Covers the reads in the billboard branch, which were not checked there.
  if (!r.ok()) return false;
  // The billboard builder divides by both atlas counts, so a count of 0 is raised to 1.
  if (def->atlasRows == 0 || def->atlasColumns == 0) {
    hxLogStub("effect '%s': emitter %u has an atlas of %u x %u frames; read as at least 1 x 1\n", path, index,
              def->atlasRows, def->atlasColumns);
    if (def->atlasRows == 0) def->atlasRows = 1;
    if (def->atlasColumns == 0) def->atlasColumns = 1;
  }
  return true;
}

}  // namespace

// Parses a whole effect file into *out. On failure it logs the path, the reason and the byte
// offset, frees what it allocated and returns false with *out reset. On success the names point
// into bytes, so bytes must outlive them, and the caller frees the file with
// hxFreeParticleEffectFile.
bool hxParseParticleEffectFile(hxHeap* heap, const uint8_t* bytes, uint64_t size, const char* path,
                               uint64_t maxGridBytes, hxParticleEffectFile* out) {
  *out = {};
  hxByteReader r(bytes, size);
  r.u32("header");
  out->version = r.u32("version");
  out->prewarmTime = r.f32("prewarm time");
  out->modelName = readName(r, "model name");
  out->animationName = readName(r, "animation name");
  const uint32_t count = r.u32("emitter count");
  // Version 2 and later adds 32 transform bytes to each record's minimum size.
  const uint64_t minRecord = kMinRecordBytes + (out->version >= 2 ? kTransformBytes : 0);
  // A count whose minimum total size exceeds the remaining bytes is rejected before any
  // allocation, so a forged count cannot ask for a huge block.
  if (!r.fits(count, minRecord, "emitter count")) {
    hxLogStub("effect '%s': bad file (%s at byte %llu)\n", path, r.error, static_cast<unsigned long long>(r.errorAt));
    return false;
  }
  if (count) {
    out->emitters = static_cast<hxParticleEmitterDef*>(hxAlloc(heap, count * sizeof(hxParticleEmitterDef)));
    // Names are allocated only when the emitters were, so a null names array covers both failures.
    if (out->emitters)
      out->names = static_cast<hxParticleEmitterNames*>(hxAlloc(heap, count * sizeof(hxParticleEmitterNames)));
    if (!out->names) {
      hxLogStub("effect '%s': out of memory for %u emitters\n", path, count);
      hxFreeParticleEffectFile(heap, out);
      return false;
    }
    // Zeroed records let the resource code free a partly read or partly resolved array safely.
    std::memset(static_cast<void*>(out->emitters), 0, count * sizeof(hxParticleEmitterDef));
    std::memset(out->names, 0, count * sizeof(hxParticleEmitterNames));
  }
  out->emitterCount = count;
  for (uint32_t i = 0; i < count; ++i) {
    if (!readEmitter(r, out->version, maxGridBytes, path, i, &out->emitters[i], &out->names[i])) {
      hxLogStub("effect '%s': bad file (emitter %u: %s at byte %llu)\n", path, i, r.error,
                static_cast<unsigned long long>(r.errorAt));
      hxFreeParticleEffectFile(heap, out);
      return false;
    }
  }
  return true;
}

// Resets *file so that its pointers no longer refer to the freed blocks.
void hxFreeParticleEffectFile(hxHeap* heap, hxParticleEffectFile* file) {
  hxFree(heap, file->emitters);
  hxFree(heap, file->names);
  *file = {};
}

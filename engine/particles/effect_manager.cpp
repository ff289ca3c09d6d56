/*
 * Turns parsed effect files into shared, cached effect resources and builds live effect instances
 * from them. On a cache miss the load callback parses the file in loadEffect, then resolveEffect
 * fetches the model, animation layers, textures, joint names and mesh models that the names refer
 * to, and builds the joint remaps; freeEffect gives all of these back. createEffect copies a
 * resource's skeletons and animation into per-instance state, builds each emitter's arrays by its
 * type and adds one reference to the resource; destroyEffect undoes that. createHeap must run
 * before any load, because the cache map and the manager's blocks live on that heap; init and
 * shutdown own the shader programs, shaders and input layouts.
 */
#include <cstring>

#include "engine/anim/anim_engine.h"
#include "engine/anim/anim_layers.h"
#include "engine/anim/joint_remap.h"
#include "engine/core/asset_file.h"
#include "engine/core/log.h"
#include "engine/core/script_registry.h"
#include "engine/particles/particle_effect.h"
#include "engine/render/gfx_engine.h"
#include "engine/render/shader_cache.h"
#include "engine/render/texture_cache.h"
#include "engine/render/vertex_format.h"

namespace {

// Masks built from these bits spell out the layout table below, one mask per semantic index.
constexpr uint8_t bit(hxVertexAttribute a) { return uint8_t(1u << a); }
constexpr uint8_t P = bit(hxVertexAttributePosition), N = bit(hxVertexAttributeNormal),
                  B = bit(hxVertexAttributeBinormal), TF = bit(hxVertexAttributeTangentFrame),
                  UV = bit(hxVertexAttributeUv), C = bit(hxVertexAttributeColor),
                  JI = bit(hxVertexAttributeJointIdx), JW = bit(hxVertexAttributeJointWeight);

// Semantic index 0 per vertex from slot 0; indices 1 to 3 (when instanced) per instance from
// slot 1.
constexpr hxVertexFormat layoutOf(uint8_t i0, uint8_t i1, uint8_t i2, uint8_t i3, bool instanced) {
  // Index 0 is never instanced. For each attribute k in an instanced index, bit 2k of inputSlots
  // is set, so each attribute has two bits there. For example, B | JW at index 2 sets the bits at
  // 2*Binormal and 2*JointWeight.
  hxVertexFormat f = {};
  const uint8_t masks[4] = {i0, i1, i2, i3};
  for (uint32_t i = 0; i < 4; ++i) {
    f.attributeMask[i] = masks[i];
    if (i == 0 || !instanced) continue;
    f.instanceMask[i] = masks[i];
    for (uint32_t k = 0; k < hxVertexAttributeCount; ++k)
      if (masks[i] & (1u << k)) f.inputSlots[i] = uint16_t(f.inputSlots[i] | (1u << (2 * k)));
  }
  return f;
}

constexpr uint8_t kMesh = P | N | B | UV;
constexpr uint8_t kSkinnedMesh = P | N | B | UV | C | JI | JW;

// One entry per particle shader, in the same order as kVertexShaders; init builds layout i for
// shader i. Only the first entry carries no per-instance data.
const hxVertexFormat kLayouts[hxParticleShaderCount] = {
    layoutOf(P | B, B, 0, 0, false),
    layoutOf(kMesh, B | UV | JW, B | JW, B, true),
    layoutOf(kSkinnedMesh, B | C | JW, B | JW, B, true),
    layoutOf(kMesh, B | C | JW, B | TF | JW, B | TF | JW, true),
    layoutOf(kSkinnedMesh, B | TF | JW, B | TF | JW, B | TF | JW, true),
};

const char* const kVertexShaders[hxParticleShaderCount] = {
    "engine/shaders/particle/emissive.vso",
    "engine/shaders/particle/emissiveMesh.vso",
    "engine/shaders/particle/emissiveMeshSkinned.vso",
    "engine/shaders/particle/perVertexLitMesh.vso",
    "engine/shaders/particle/perVertexLitMeshSkinned.vso",
};
constexpr char kPixelShader[] = "engine/shaders/particle/emissive.pso";

// resolveEffect fails the whole effect when a mesh emitter's model has more skeletons than this.
constexpr uint32_t kMaxMeshSkeletons = 4;

// The resource cache passes back the context that the constructor set to this manager.
hxParticleEffectManager* managerOf(void* context) { return static_cast<hxParticleEffectManager*>(context); }

// Private copies of skeletons: the records, and per skeleton one block of jointCount x 2 dual
// quaternions (model space first, then local) copied from the source. Null when count is 0 or
// memory runs out (*ok false then).
hxSkeleton* copySkeletons(hxHeap* heap, const hxSkeleton* source, uint32_t count, bool* ok) {
  *ok = true;
  // A count of 0 leaves *ok true, so a model with no skeletons is not treated as an error.
  if (!count) return nullptr;
  auto* copies = static_cast<hxSkeleton*>(hxAlloc(heap, count * sizeof(hxSkeleton)));
  if (!copies) {
    *ok = false;
    return nullptr;
  }
  for (uint32_t s = 0; s < count; ++s) {
    copies[s] = source[s];
    const uint32_t joints = source[s].jointCount;
    // Both poses share one block, with modelPose first, so freeing modelPose frees the whole
    // block; localPose is never freed on its own.
    auto* poses = static_cast<hxDualQuat*>(hxAlloc(heap, uint64_t(joints) * 2 * sizeof(hxDualQuat)));
    if (!poses) {
      // Copies already made are freed on failure, and *ok is set false so that callers running
      // this in a loop stop.
      for (uint32_t f = 0; f < s; ++f) hxFree(heap, copies[f].modelPose);
      hxFree(heap, copies);
      *ok = false;
      return nullptr;
    }
    // The source must hold jointCount entries in each of its two pose arrays.
    std::memcpy(poses, source[s].modelPose, joints * sizeof(hxDualQuat));
    std::memcpy(poses + joints, source[s].localPose, joints * sizeof(hxDualQuat));
    copies[s].modelPose = poses;
    copies[s].localPose = poses + joints;
  }
  return copies;
}

void freeSkeletons(hxHeap* heap, hxSkeleton* copies, uint32_t count) {
  if (!copies) return;
  for (uint32_t s = 0; s < count; ++s) hxFree(heap, copies[s].modelPose);
  hxFree(heap, copies);
}

// The joint remap of a layer set over a model's skeletons (at least one) into *entries and
// *count; false, logged, with null and 0, when memory runs out.
bool buildRemap(hxHeap* heap, const hxAnimLayersDefinition* animation, hxModel* model, uint32_t** entries,
                uint32_t* count) {
  *entries = nullptr;
  *count = 0;
  // A temporary array of pointers to the model's skeletons, in the form hxBuildJointRemap takes;
  // it is freed again below.
  auto** skeletons = static_cast<hxSkeleton**>(hxAlloc(heap, model->skeletonCount * sizeof(hxSkeleton*)));
  if (skeletons) {
    for (uint32_t s = 0; s < model->skeletonCount; ++s) skeletons[s] = &model->skeletons[s];
    hxJointRemap remap = {};
    // A build that succeeds but yields no entries is also counted as a failure.
    if (hxBuildJointRemap(&remap, heap, animation, skeletons, model->skeletonCount) && remap.entries) {
      *entries = remap.entries;
      *count = remap.count;
    }
    hxFree(heap, skeletons);
  }
  // Every failure path, including a failed allocation of the pointer array, ends up in this one
  // message.
  if (!*entries) hxLogStub("effect: out of memory for a joint remap\n");
  return *entries != nullptr;
}

// The instance block comes from the animation engine's heap and is destroyed through its layers
// cache. destroyInstance accepts null, so arrays that were only partly filled can be passed over
// in full.
hxAnimLayersInstance* createInstance(hxAnimEngine* anim, const hxAnimLayersDefinition* definition) {
  auto* instance = static_cast<hxAnimLayersInstance*>(hxAlloc(&anim->heap, sizeof(hxAnimLayersInstance)));
  if (!instance) return nullptr;
  if (!hxAnimLayersInstance::create(&anim->layersCache, definition, instance)) {
    hxFree(&anim->heap, instance);
    return nullptr;
  }
  return instance;
}

void destroyInstance(hxAnimEngine* anim, hxAnimLayersInstance* instance) {
  if (!instance) return;
  hxAnimLayersInstance::destroy(&anim->layersCache, instance);
  hxFree(&anim->heap, instance);
}

// Allocates count elements of T into *out; false when memory runs out.
template <typename T>
bool allocArray(hxHeap* heap, T** out, uint64_t count) {
  *out = static_cast<T*>(hxAlloc(heap, count * sizeof(T)));
  return *out != nullptr;
}

}  // namespace

// On a cache miss the load callback builds the resource and stamps it with the name hash.
// releaseEffect and createEffect look the cache entry up by that hash. The free callback hands the
// resource to freeEffect.
hxParticleEffectManager::hxParticleEffectManager()
    : resources(nullptr,
                [](const char* name, uint32_t hash, void* context) -> hxParticleEffectResource* {
                  hxParticleEffectResource* resource = managerOf(context)->loadEffect(name);
                  if (resource) resource->nameHash = hash;
                  return resource;
                },
                [](hxParticleEffectResource* resource, void* context) { managerOf(context)->freeEffect(resource); },
                this) {}

bool hxParticleEffectManager::createHeap(void* base, uint64_t bytes) {
  hxHeap::create(&heap, base, bytes);
  // A null mspace shows that creation failed; heapBytes stays 0 in that case.
  if (!heap.mspace) {
    hxLogStub("particles: the effects heap could not be made\n");
    return false;
  }
  // loadEffect passes heapBytes to the parser as the upper bound on an opacity grid's bytes.
  heapBytes = bytes;
  // The cache map allocates from this heap, so it must be set before any acquireEffect.
  resources.map.setHeap(&heap);
  return true;
}

// Any held resources are reported. The map is cleared before the heap it lives on is destroyed.
void hxParticleEffectManager::destroyHeap() {
  if (resources.map.count) hxLogStub("particles: %llu effect resources were still held\n",
                                     static_cast<unsigned long long>(resources.map.count));
  resources.map.clear();
  if (heap.mspace) hxHeap::destroy(&heap);
  heap = {nullptr};
  heapBytes = 0;
}

void hxParticleEffectManager::init() {
  // Each shader index gets its own layout, vertex shader and program, and all programs share the
  // one pixel shader.
  for (uint32_t i = 0; i < hxParticleShaderCount; ++i) layouts[i] = hxCreateInputLayout(gfx->device, kLayouts[i]);
  for (uint32_t i = 0; i < hxParticleShaderCount; ++i)
    vertexShaders[i] = gfx->shaderCache.loadVertexShader(kVertexShaders[i]);
  pixelShader = gfx->shaderCache.loadPixelShader(kPixelShader);
  for (uint32_t i = 0; i < hxParticleShaderCount; ++i)
    programs[i] = hxCreateShaderProgram(&gfx->heapA, vertexShaders[i], pixelShader);
}

void hxParticleEffectManager::shutdown() {
  for (uint32_t i = 0; i < hxParticleShaderCount; ++i) {
    // Programs are freed before the shaders they were built from are released.
    hxFree(&gfx->heapA, programs[i]);
    programs[i] = nullptr;
  }
  for (uint32_t i = 0; i < hxParticleShaderCount; ++i) {
    if (vertexShaders[i]) gfx->shaderCache.release(vertexShaders[i]);
    vertexShaders[i] = nullptr;
  }
  if (pixelShader) gfx->shaderCache.release(pixelShader);
  pixelShader = nullptr;
  for (uint32_t i = 0; i < hxParticleShaderCount; ++i) {
    hxReleaseInputLayout(gfx->device, layouts[i]);
    layouts[i] = nullptr;
  }
}

hxParticleEffectResource* hxParticleEffectManager::acquireEffect(const char* fileName) {
  // The cache may call the load callback here when the name is not yet held.
  hxParticleEffectResource* resource = resources.acquire(fileName);
  if (!resource) hxLogStub("effect '%s': no resource\n", fileName);
  return resource;
}

void hxParticleEffectManager::releaseEffect(hxParticleEffectResource* resource) {
  if (!resource) return;
  // The entry is found by the hash stamped at load. A resource missing from the cache is logged
  // and left untouched rather than released.
  if (resources.find(resource->nameHash)) {
    resources.release(resource->nameHash);
  } else {
    hxLogStub("effect: release of a resource that is not cached (%08x)\n", resource->nameHash);
  }
}

hxParticleEffectResource* hxParticleEffectManager::loadEffect(const char* fileName) {
  return hxUseAssetFile<hxParticleEffectResource*>(
      fileSystem, &heap, fileName, "effect", [&](const uint8_t* bytes, uint64_t size) -> hxParticleEffectResource* {
        hxParticleEffectFile file;
        // The file's emitters and names are allocated on this manager's heap.
        if (!hxParseParticleEffectFile(&heap, bytes, size, fileName, heapBytes, &file)) return nullptr;
        // The names point into the file's bytes: everything they name is fetched before the
        // block goes.
        hxParticleEffectResource* resource = resolveEffect(&file, fileName);
        // The names are freed on every path, since each one has been used or copied by now. On
        // success the emitters array belongs to the resource. On failure, resolveEffect has either
        // freed it through freeEffect and nulled file.emitters, or returned before taking it, so
        // it is freed here.
        hxFree(&heap, file.names);
        if (!resource) hxFree(&heap, file.emitters);
        return resource;
      });
}

// Builds a resource from a parsed file in two passes: first it fetches everything the names refer
// to, then it binds attach joints and builds the mesh remaps. Any fatal failure frees the resource
// and returns null.
hxParticleEffectResource* hxParticleEffectManager::resolveEffect(hxParticleEffectFile* file, const char* fileName) {
  auto* resource = static_cast<hxParticleEffectResource*>(hxAlloc(&heap, sizeof(hxParticleEffectResource)));
  if (!resource) {
    hxLogStub("effect '%s': out of memory for its resource\n", fileName);
    return nullptr;
  }
  std::memset(static_cast<void*>(resource), 0, sizeof(*resource));
  resource->prewarmTime = file->prewarmTime;
  // An empty model name means the effect has no model. A model that cannot be found is logged but
  // does not fail the load; hasModel stays 0.
  if (file->modelName[0]) {
    resource->hasModel = gfx->models.get(&resource->model, file->modelName) ? 1 : 0;
    if (!resource->hasModel) hxLogStub("effect '%s': its model '%s' is missing\n", fileName, file->modelName);
  }
  if (file->animationName[0]) resource->animation = getLayers(file->animationName);
  // A remap is built only when there is an animation, a model and at least one skeleton. At this
  // point resource->emitters is still null, so freeEffect releases only the model and the
  // animation.
  if (resource->animation && resource->hasModel && resource->model.skeletonCount &&
      !buildRemap(&heap, resource->animation, &resource->model, &resource->jointRemap, &resource->jointRemapCount)) {
    freeEffect(resource);  // the definitions stay the caller's
    return nullptr;
  }
  hxTextureCache& textures = gfx->textureCache;
  bool ok = true;
  uint32_t fetched = 0;
  // The loop stops after the first emitter that fails, but that emitter is still counted in
  // fetched. freeEffect then releases exactly the emitters that were touched, since the rest are
  // still zeroed from the parser.
  for (; fetched < file->emitterCount && ok; ++fetched) {
    hxParticleEmitterDef& def = file->emitters[fetched];
    const hxParticleEmitterNames& names = file->names[fetched];
    def.texture = textures.get(names.texture);
    if (names.attachJoint[0]) {
      def.attachJointName = hxCopyString(&heap, names.attachJoint, std::strlen(names.attachJoint));
      if (!def.attachJointName) {
        hxLogStub("effect '%s': out of memory for a joint name\n", fileName);
        ok = false;
      }
    }
    if (def.type != EmitterMesh) continue;
    hxParticleMeshDef& mesh = def.mesh;
    // A missing mesh model is not fatal: the model is zeroed, so its skeletonCount is 0 and
    // buildEmitter allocates no skeleton sets for it.
    mesh.modelHeld = gfx->models.get(&mesh.model, names.meshModel) ? 1 : 0;
    if (!mesh.modelHeld) {
      hxLogStub("effect '%s': the model '%s' of emitter %u is missing; it draws nothing\n", fileName,
                names.meshModel, fetched);
      mesh.model = {};
    } else if (mesh.model.skeletonCount > kMaxMeshSkeletons) {
      hxLogStub("effect '%s': the model of emitter %u has %u skeletons (at most %u)\n", fileName, fetched,
                mesh.model.skeletonCount, kMaxMeshSkeletons);
      ok = false;
    }
    if (names.meshAnimation[0]) mesh.animation = getLayers(names.meshAnimation);
  }
  resource->emitters = file->emitters;
  resource->emitterCount = fetched;  // what freeEffect gives back
  // file->emitters is nulled so that loadEffect does not free the array again after freeEffect has
  // freed it.
  if (!ok) {
    file->emitters = nullptr;
    freeEffect(resource);
    return nullptr;
  }
  // The second pass runs only once every fetch has succeeded.
  for (uint32_t i = 0; i < resource->emitterCount; ++i) {
    hxParticleEmitterDef& def = resource->emitters[i];
    if (def.attachJointName && resource->hasModel) {
      // The first skeleton holding a joint of that name wins. A name that matches nothing leaves
      // hxParticleNoJoint, so buildEmitter sets no joint and the emitter spawns at the effect
      // transform.
      for (uint32_t s = 0; s < resource->model.skeletonCount && def.attachSkeleton == hxParticleNoJoint; ++s) {
        const hxSkeleton& skeleton = resource->model.skeletons[s];
        for (uint32_t j = 0; j < skeleton.jointCount; ++j) {
          if (std::strcmp(skeleton.jointNames[j], def.attachJointName) != 0) continue;
          def.attachSkeleton = uint16_t(s);
          def.attachJoint = uint16_t(j);
          break;
        }
      }
    }
    // A failed mesh remap frees the whole resource, including the remaps already built for earlier
    // emitters.
    if (def.type == EmitterMesh && def.mesh.animation && def.mesh.model.skeletonCount &&
        !buildRemap(&heap, def.mesh.animation, &def.mesh.model, &def.mesh.jointRemap, &def.mesh.jointRemapCount)) {
      file->emitters = nullptr;  // the resource frees them
      freeEffect(resource);
      return nullptr;
    }
  }
  return resource;
}

hxAnimLayersDefinition* hxParticleEffectManager::getLayers(const char* name) {
  // Without an animation engine every animation name resolves to null. This is why freeEffect can
  // use animEngine whenever it finds an animation.
  if (!animEngine) {
    hxLogStub("effect: no animation engine for '%s'\n", name);
    return nullptr;
  }
  return hxAnimEngine::getAnimLayers(&animEngine->layersCache, name);
}

// Undoes resolveEffect. It relies on emitterCount being the fetched count and on the remaining
// fields being zeroed, so it also frees resources that were only half built.
void hxParticleEffectManager::freeEffect(hxParticleEffectResource* resource) {
  if (!resource) return;
  hxTextureCache& textures = gfx->textureCache;
  for (uint32_t i = 0; i < resource->emitterCount; ++i) {
    hxParticleEmitterDef& def = resource->emitters[i];
    if (def.texture) textures.release(def.texture);
    hxFree(&heap, def.attachJointName);
    if (def.type == EmitterMesh) {
      // Only models that were actually fetched are released. A missing mesh model has modelHeld
      // set to 0.
      if (def.mesh.modelHeld) gfx->models.release(&def.mesh.model);
      if (def.mesh.animation) hxAnimEngine::releaseAnimLayers(&animEngine->layersCache, def.mesh.animation);
      hxFree(&heap, def.mesh.jointRemap);
    }
  }
  if (resource->hasModel) gfx->models.release(&resource->model);
  if (resource->animation) hxAnimEngine::releaseAnimLayers(&animEngine->layersCache, resource->animation);
  hxFree(&heap, resource->jointRemap);
  // The resource owns the emitter array from resolveEffect onward.
  hxFree(&heap, resource->emitters);
  hxFree(&heap, resource);
}

namespace {

// Frees the per-type arrays of an emitter; null arrays are skipped, so a half-built emitter
// (zeroed first) is freed the same way.
void freeEmitterArrays(hxParticleEffectManager* manager, hxParticleEmitter* emitter) {
  hxHeap* heap = &manager->heap;
  const hxParticleEmitterDef* def = emitter->def;
  if (def->type == EmitterBillboard) {
    hxParticleBillboardState& b = emitter->billboard;
    hxFree(heap, b.opacityGrid);
    hxFree(heap, b.life);
    hxFree(heap, b.motion);
    hxFree(heap, b.particles);
  } else if (def->type == EmitterTrail) {
    hxParticleTrailState& t = emitter->trail;
    hxFree(heap, t.ages);
    hxFree(heap, t.positions);
    hxFree(heap, t.axisY);
    hxFree(heap, t.axisX);
  } else if (def->type == EmitterMesh) {
    hxParticleMeshState& m = emitter->mesh;
    // Every per-particle array has maxParticles slots. Each slot is destroyed, and null slots are
    // passed over by destroyInstance and freeSkeletons.
    const uint32_t slots = def->maxParticles;
    if (m.animations) {
      for (uint32_t i = 0; i < slots; ++i) destroyInstance(manager->animEngine, m.animations[i]);
      hxFree(heap, m.animations);
    }
    if (m.skeletonSets) {
      // Uses the same skeleton count that copySkeletons used when building each set.
      for (uint32_t i = 0; i < slots; ++i) freeSkeletons(heap, m.skeletonSets[i], def->mesh.model.skeletonCount);
      hxFree(heap, m.skeletonSets);
    }
    hxFree(heap, m.life);
    hxFree(heap, m.motion);
    hxFree(heap, m.particles);
  }
}

// Frees the emitters' arrays, the emitter array, the private skeletons and the animation.
void freeLiveEffect(hxParticleEffectManager* manager, hxParticleEffect* effect) {
  hxHeap* heap = &manager->heap;
  // Walks only effect->emitterCount emitters, so createEffect sets that count to the number
  // actually built before calling this.
  for (uint32_t i = 0; i < effect->emitterCount; ++i) freeEmitterArrays(manager, &effect->emitters[i]);
  hxFree(heap, effect->emitters);
  effect->emitters = nullptr;
  effect->emitterCount = 0;
  // Skeleton copies are freed only when a resource is set, since their count comes from the
  // resource's model.
  if (effect->resource) freeSkeletons(heap, effect->skeletons, effect->resource->model.skeletonCount);
  effect->skeletons = nullptr;
  destroyInstance(manager->animEngine, effect->animation);
  effect->animation = nullptr;
}

bool buildEmitter(hxParticleEffectManager* manager, hxParticleEffect* effect, const hxParticleEmitterDef* def,
                  hxParticleEmitter* emitter) {
  hxHeap* heap = &manager->heap;
  // Zeroing first lets freeEmitterArrays run safely on an emitter whose arrays were only partly
  // allocated.
  std::memset(static_cast<void*>(emitter), 0, sizeof(*emitter));
  emitter->spawnTransform = {{0, 0, 0, 1}, {0, 0, 0, 0}};
  emitter->def = def;
  // The joint points into the effect's private model-pose copy, checked against both the skeleton
  // count and that skeleton's joint count. If any check fails, the emitter has no joint.
  if (effect->skeletons && def->attachSkeleton != hxParticleNoJoint && def->attachJoint != hxParticleNoJoint &&
      def->attachSkeleton < effect->resource->model.skeletonCount &&
      def->attachJoint < effect->skeletons[def->attachSkeleton].jointCount)
    emitter->joint = &effect->skeletons[def->attachSkeleton].modelPose[def->attachJoint];
  const uint64_t n = def->maxParticles;
  bool ok = true;
  if (def->type == EmitterBillboard) {
    hxParticleBillboardState& b = emitter->billboard;
    const uint64_t grid = def->billboard.opacityGridSize;
    // An opacity grid is made only when its size and density are both positive; it holds grid x
    // grid cells, for example 64 x 64 = 4,096.
    if (grid > 0 && def->billboard.opacityDensity > 0) ok = allocArray(heap, &b.opacityGrid, grid * grid);
    ok = ok && allocArray(heap, &b.life, n) && allocArray(heap, &b.motion, n) && allocArray(heap, &b.particles, n);
    b.spawnAccumulator = 0;
    b.delay = def->billboard.startDelay;
  } else if (def->type == EmitterTrail) {
    hxParticleTrailState& t = emitter->trail;
    // Each trail point takes three floats for its position and for each axis: n = 8 points gives
    // 24 floats per array.
    ok = allocArray(heap, &t.ages, n) && allocArray(heap, &t.positions, 3 * n) && allocArray(heap, &t.axisY, 3 * n) &&
         allocArray(heap, &t.axisX, 3 * n);
  } else if (def->type == EmitterMesh) {
    hxParticleMeshState& m = emitter->mesh;
    const hxParticleMeshDef& mesh = def->mesh;
    // Animation instances are made only when an engine exists. The array is zeroed first, so if a
    // createInstance fails, the later slots stay null for the cleanup.
    if (mesh.animation && manager->animEngine) {
      ok = allocArray(heap, &m.animations, n);
      if (ok) std::memset(m.animations, 0, n * sizeof(*m.animations));
      // A null instance sets ok to false and stops the loop.
      for (uint64_t i = 0; ok && i < n; ++i) ok = (m.animations[i] = createInstance(manager->animEngine, mesh.animation));
    }
    if (ok && mesh.model.skeletonCount) {
      ok = allocArray(heap, &m.skeletonSets, n);
      if (ok) std::memset(m.skeletonSets, 0, n * sizeof(*m.skeletonSets));
      // copySkeletons sets ok to false when it fails, which ends the loop with the remaining slots
      // still null.
      for (uint64_t i = 0; ok && i < n; ++i)
        m.skeletonSets[i] = copySkeletons(heap, mesh.model.skeletons, mesh.model.skeletonCount, &ok);
    }
    ok = ok && allocArray(heap, &m.life, n) && allocArray(heap, &m.motion, n) && allocArray(heap, &m.particles, n);
    m.spawnAccumulator = 0;
    m.delay = mesh.startDelay;
  }
  emitter->curves = def->curves;
  emitter->count = 0;
  // A failed emitter frees its own arrays here, so its caller must not free them again.
  if (!ok) freeEmitterArrays(manager, emitter);
  return ok;
}

}  // namespace

bool hxParticleEffectManager::createEffect(hxParticleEffectResource* resource, hxParticleEffect* effect) {
  std::memset(static_cast<void*>(effect), 0, sizeof(*effect));
  effect->transform = {{0, 0, 0, 1}, {0, 0, 0, 0}};
  effect->resource = resource;
  bool ok = true;
  // Skeletons are copied only when the resource has a model; zero skeletons gives null with ok
  // still true.
  if (resource->hasModel) effect->skeletons = copySkeletons(&heap, resource->model.skeletons, resource->model.skeletonCount, &ok);
  if (ok && resource->animation && animEngine) ok = (effect->animation = createInstance(animEngine, resource->animation));
  // With no emitters the array stays null and the loop below does nothing.
  if (ok && resource->emitterCount) ok = allocArray(&heap, &effect->emitters, resource->emitterCount);
  effect->prewarmTime = resource->prewarmTime;
  uint32_t built = 0;
  for (; ok && built < resource->emitterCount; ++built)
    ok = buildEmitter(this, effect, &resource->emitters[built], &effect->emitters[built]);
  // Every failure is reported as out of memory, since allocation is the only thing that fails
  // here.
  if (!ok) {
    hxLogStub("effect: out of memory for a live effect\n");
    if (built) --built;  // the emitter that failed freed its own arrays
    effect->emitterCount = built;
    freeLiveEffect(this, effect);
    return false;
  }
  effect->emitterCount = resource->emitterCount;
  effect->flags = 0;
  // The effect holds the resource alive whoever else lets it go.
  if (auto* entry = resources.find(resource->nameHash)) ++entry->referenceCount;
  // The effect is registered only once it is fully built; destroyEffect removes it before freeing
  // anything.
  hxScriptRegistry::add(effect, hxScriptKindParticleEffect);
  return true;
}

void hxParticleEffectManager::destroyEffect(hxParticleEffect* effect) {
  hxScriptRegistry::remove(effect, hxScriptKindParticleEffect);
  freeLiveEffect(this, effect);
  // Drops the reference that createEffect added to the cache entry.
  releaseEffect(effect->resource);
  effect->resource = nullptr;
}

// Sets the effect transform and each emitter's spawn transform. Trails, and billboards and meshes
// that are not in local space, spawn at the world transform, or at the world transform times their
// joint's model pose when they have a joint. Local-space emitters get the identity.
void hxParticlePlaceEmitters(hxParticleEffect* effect, const hxDualQuat& world) {
  effect->transform = world;
  for (uint32_t i = 0; i < effect->emitterCount; ++i) {
    hxParticleEmitter& emitter = effect->emitters[i];
    const hxParticleEmitterDef* def = emitter.def;
    const bool placed = (def->type == EmitterBillboard && !def->billboard.localSpace) || def->type == EmitterTrail ||
                        (def->type == EmitterMesh && !def->mesh.localSpace);
    if (!placed) {
      emitter.spawnTransform = {{0, 0, 0, 1}, {0, 0, 0, 0}};
    } else {
      // The joint's pose comes from the effect's own skeleton copy, so it must be up to date
      // before this is called.
      emitter.spawnTransform = emitter.joint ? hxDualQuat::multiply(world, *emitter.joint) : world;
    }
  }
}

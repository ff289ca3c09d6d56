// Particle effects: the records of an effect file (curves, the curve block, emitter definitions,
// the shared resource), the live effects made from a resource and the engine-wide effect manager
// that owns the particle shaders, caches the resources and builds and frees live effects. Effect
// files are untrusted content: a file that breaks any rule gives no resource, logged, and is not
// cached. Resources, effects and their arrays live on the effects heap; animation instances on
// the animation engine's heap. The thread that runs the world update; no lock.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/core/asset_cache.h"
#include "engine/core/heap.h"
#include "engine/core/math.h"
#include "engine/render/model.h"

struct hxAnimEngine;
struct hxAnimLayersDefinition;
struct hxAnimLayersInstance;
struct hxFileSystem;
struct hxGfxEngine;
struct hxInputLayout;
struct hxJobSystem;
struct hxParticleEffectFile;
struct hxShaderProgram;
struct hxTexture;
class hxGpuPixelShader;
class hxGpuVertexShader;

// A three-key curve of N components over normalised age; the reciprocals are used as stored.
template <uint32_t N>
struct hxParticleCurve {
  float k0[N];
  float k1[N];
  float k2[N];
  float mid;
  float invMid;
  float invRest;

  // Component c at normalised age t.
  float value(float t, uint32_t c) const {
    return t <= mid ? k0[c] + (k1[c] - k0[c]) * t * invMid : k1[c] + (k2[c] - k1[c]) * (t - mid) * invRest;
  }
};
typedef hxParticleCurve<1> hxParticleCurve1;
typedef hxParticleCurve<2> hxParticleCurve2;
typedef hxParticleCurve<3> hxParticleCurve3;

// The common head of every emitter type's curve block.
struct hxParticleCurveHead {
  float duration;  // seconds of emission; FLT_MAX: endless (the live copy counts down)
  hxParticleCurve3 colour;
  hxParticleCurve1 alpha;
  hxParticleCurve1 param0;
  hxParticleCurve1 param1;
  float frameMin;
  float frameMax;
};

struct hxParticleBillboardCurves {
  hxParticleCurveHead head;
  float gravity[3];
  float boxExtent[3];
  float rate;        // particles per second; 0 or less: one burst
  float loopPeriod;  // above 0: emission restarts after this long (the live copy counts down)
  float lifeMin, lifeMax;
  float rotationMin, rotationMax;
  float spinMin, spinMax;
  float speedMin, speedMax;
  float dragMin, dragMax;
  float coneMin, coneMax;
  hxParticleCurve2 size;
  hxParticleCurve1 spinCurve;
  float reserved[11];
};

struct hxParticleTrailCurves {
  hxParticleCurveHead head;
  float pointLife;
  hxParticleCurve1 width;
  float reserved[39];
};

struct hxParticleMeshCurves {
  hxParticleCurveHead head;
  float gravity[3];
  float boxExtent[3];
  float rate;
  float loopPeriod;
  float lifeMin, lifeMax;
  float rotationMin[3];
  float rotationMax[3];
  float coneMin, coneMax;
  float speedMin, speedMax;
  float dragMin, dragMax;
  float angularMin[3];
  float angularMax[3];
  hxParticleCurve3 scale;
  hxParticleCurve1 spinCurve;
};

// 316 bytes copied as they stand from the file; the tail's meaning follows the emitter type.
union hxParticleCurveBlock {
  hxParticleCurveHead head;
  hxParticleBillboardCurves billboard;
  hxParticleTrailCurves trail;
  hxParticleMeshCurves mesh;
};
static_assert(sizeof(hxParticleCurveBlock) == 316, "the curve block is stored as is");
static_assert(offsetof(hxParticleCurveHead, colour) == 4 && offsetof(hxParticleCurveHead, alpha) == 52 &&
                  offsetof(hxParticleCurveHead, param0) == 76 && offsetof(hxParticleCurveHead, param1) == 100 &&
                  offsetof(hxParticleCurveHead, frameMin) == 124 && offsetof(hxParticleCurveHead, frameMax) == 128,
              "the common head");
static_assert(offsetof(hxParticleBillboardCurves, gravity) == 132 &&
                  offsetof(hxParticleBillboardCurves, boxExtent) == 144 &&
                  offsetof(hxParticleBillboardCurves, rate) == 156 &&
                  offsetof(hxParticleBillboardCurves, loopPeriod) == 160 &&
                  offsetof(hxParticleBillboardCurves, lifeMin) == 164 &&
                  offsetof(hxParticleBillboardCurves, rotationMin) == 172 &&
                  offsetof(hxParticleBillboardCurves, spinMin) == 180 &&
                  offsetof(hxParticleBillboardCurves, speedMin) == 188 &&
                  offsetof(hxParticleBillboardCurves, dragMin) == 196 &&
                  offsetof(hxParticleBillboardCurves, coneMin) == 204 &&
                  offsetof(hxParticleBillboardCurves, size) == 212 &&
                  offsetof(hxParticleBillboardCurves, spinCurve) == 248 &&
                  offsetof(hxParticleBillboardCurves, reserved) == 272 && sizeof(hxParticleBillboardCurves) == 316,
              "the billboard tail");
static_assert(offsetof(hxParticleTrailCurves, pointLife) == 132 && offsetof(hxParticleTrailCurves, width) == 136 &&
                  offsetof(hxParticleTrailCurves, reserved) == 160 && sizeof(hxParticleTrailCurves) == 316,
              "the trail tail");
static_assert(offsetof(hxParticleMeshCurves, gravity) == 132 && offsetof(hxParticleMeshCurves, boxExtent) == 144 &&
                  offsetof(hxParticleMeshCurves, rate) == 156 && offsetof(hxParticleMeshCurves, loopPeriod) == 160 &&
                  offsetof(hxParticleMeshCurves, lifeMin) == 164 &&
                  offsetof(hxParticleMeshCurves, rotationMin) == 172 &&
                  offsetof(hxParticleMeshCurves, rotationMax) == 184 &&
                  offsetof(hxParticleMeshCurves, coneMin) == 196 && offsetof(hxParticleMeshCurves, speedMin) == 204 &&
                  offsetof(hxParticleMeshCurves, dragMin) == 212 &&
                  offsetof(hxParticleMeshCurves, angularMin) == 220 &&
                  offsetof(hxParticleMeshCurves, angularMax) == 232 && offsetof(hxParticleMeshCurves, scale) == 244 &&
                  offsetof(hxParticleMeshCurves, spinCurve) == 292 && sizeof(hxParticleMeshCurves) == 316,
              "the mesh tail");

enum hxParticleEmitterType : uint32_t { EmitterBillboard = 0, EmitterTrail = 1, EmitterMesh = 2 };
enum hxParticleAlignmentMode : uint32_t {
  AlignCameraVertical = 0,
  AlignCamera = 1,
  AlignVelocity = 2,
  AlignFixed = 3
};
enum hxParticleLightingLevel : uint32_t {
  ParticleLightingUnlit = 0,
  ParticleLightingAmbient = 1,
  ParticleLightingDirectional = 2,
  ParticleLightingBentNormals = 3
};
constexpr uint8_t hxParticleDepthSort = 2;     // definition flag
constexpr uint16_t hxParticleNoJoint = 0xFFFF;  // attachSkeleton / attachJoint when not attached

struct hxParticleBillboardDef {
  float sizeBySpeedX;
  float sizeBySpeedY;
  float startDelay;
  float opacityDensity;  // above 0 (with a grid size): the emitter has an opacity map
  float translucency;
  float reserved;
  uint32_t converge;
  uint32_t localSpace;       // 0 or 1
  uint32_t opacityGridSize;  // N of the N x N opacity map
};

struct hxParticleTrailDef {
  float minDistance;
  float uvRepeat;
  float maxWidth;  // the largest width key, not read from the file
  float translucency;
};

struct hxParticleMeshDef {
  hxModel model;                        // the cached model's head; all zero when it was missing
  hxAnimLayersDefinition* animation;    // or null
  uint32_t* jointRemap;                 // or null
  uint32_t jointRemapCount;
  float startDelay;
  uint32_t converge;
  uint32_t localSpace;
  uint32_t modelHeld;  // 1 when model holds a cache reference
};

struct hxParticleEmitterDef {
  hxDualQuat localTransform;
  hxParticleCurveBlock curves;
  hxTexture* texture;
  char* attachJointName;  // or null
  uint16_t attachSkeleton;
  uint16_t attachJoint;
  float frameRate;
  float normalBend;
  float reserved1;
  uint32_t lightingLevel;  // hxParticleLightingLevel
  uint32_t type;           // hxParticleEmitterType, or another value that reads no tail
  uint32_t alignment;      // hxParticleAlignmentMode
  uint16_t atlasRows;
  uint16_t atlasColumns;
  uint16_t maxParticles;
  uint8_t flags;  // hxParticleDepthSort
  uint8_t layer;  // low byte of the draw sort key
  union {
    hxParticleBillboardDef billboard;
    hxParticleTrailDef trail;
    hxParticleMeshDef mesh;
  };
};

struct hxParticleEffectResource {
  hxParticleEmitterDef* emitters;
  uint32_t emitterCount;
  float prewarmTime;
  uint32_t hasModel;
  hxModel model;
  hxAnimLayersDefinition* animation;  // or null
  uint32_t* jointRemap;               // or null
  uint32_t jointRemapCount;
  uint32_t nameHash;  // FNV-1a of the file name
};

// Per-particle records of the live emitters.
struct hxParticleLife {
  float age;
  float lifetime;
};
struct hxParticleBillboardMotion {
  float spin;
  float drag;
};
struct hxParticleBillboard {
  float position[3];
  float rotation;
  float velocity[3];
  float frame;
};
struct hxParticleOpacityCell {
  float values[5];
};
struct hxParticleMeshMotion {
  float velocity[3];
  float angular[3];
  float drag;
};
struct hxParticleMesh {
  float position[3];
  float frame;
  float orientation[4];
};

// The light-aligned cube the opacity map spans, written by each build: a world point P lies at
// column (columnAxis . (P - origin)) x invDiameter, row (rowAxis . ...) and depth (depthAxis .
// ...) in 0..1 inside the cube; the grid coordinates are the first two times N.
struct hxParticleOpacityFrame {
  float origin[3];      // the cube's corner: centre - radius x (X + Y + Z)
  float depthAxis[3];   // the direction the light travels (its matrix's third row)
  float rowAxis[3];     // its second row
  float columnAxis[3];  // its first row
  float invDiameter;    // 1 / (2 x radius); 0 while the map is empty
};

struct hxParticleBillboardState {
  hxParticleOpacityCell* opacityGrid;  // or null
  hxParticleOpacityFrame opacityFrame;
  hxParticleLife* life;
  hxParticleBillboardMotion* motion;
  hxParticleBillboard* particles;
  float spawnAccumulator;
  float delay;
};
struct hxParticleTrailState {
  float* ages;
  float* positions;  // 3 per point
  float* axisY;      // 3 per point
  float* axisX;      // 3 per point
  uint32_t first;
  uint32_t added;
  float frame;
};
struct hxParticleMeshState {
  hxAnimLayersInstance** animations;  // one per slot, or null
  hxSkeleton** skeletonSets;          // one copy of the model's skeletons per slot, or null
  hxParticleLife* life;
  hxParticleMeshMotion* motion;
  hxParticleMesh* particles;
  float spawnAccumulator;
  float delay;
};

struct hxParticleEmitter {
  hxDualQuat spawnTransform;
  float bounds[4];        // centre, radius
  const hxDualQuat* joint;  // the attach joint's model pose in the effect's skeletons, or null
  const hxParticleEmitterDef* def;
  union {
    hxParticleBillboardState billboard;
    hxParticleTrailState trail;
    hxParticleMeshState mesh;
  };
  hxParticleCurveBlock curves;  // live copy
  uint32_t count;
};

struct hxParticleEffect {
  hxDualQuat transform;
  hxParticleEmitter* emitters;
  hxSkeleton* skeletons;           // private copies of the resource model's, or null
  hxAnimLayersInstance* animation;  // or null
  uint32_t emitterCount;
  float prewarmTime;
  uint32_t flags;
  hxParticleEffectResource* resource;
};

constexpr uint32_t hxParticleShaderCount = 5;

struct hxParticleEffectManager {
  hxAssetCache<1, hxParticleEffectResource> resources;
  hxHeap heap = {nullptr};
  hxInputLayout* layouts[hxParticleShaderCount] = {};
  hxGpuVertexShader* vertexShaders[hxParticleShaderCount] = {};
  hxGpuPixelShader* pixelShader = nullptr;
  hxShaderProgram* programs[hxParticleShaderCount] = {};
  hxGfxEngine* gfx = nullptr;
  hxAnimEngine* animEngine = nullptr;
  hxFileSystem* fileSystem = nullptr;
  hxJobSystem* jobSystem = nullptr;
  uint64_t heapBytes = 0;  // the effects heap's region: no opacity grid may exceed it

  hxParticleEffectManager();
  hxParticleEffectManager(const hxParticleEffectManager&) = delete;
  hxParticleEffectManager& operator=(const hxParticleEffectManager&) = delete;

  // Lays the effects heap over the region; false (logged) when it cannot be made.
  bool createHeap(void* base, uint64_t bytes);
  // Forgets every cached resource and destroys the heap.
  void destroyHeap();
  // Builds the input layouts, loads the shaders and makes the programs. Missing shaders leave
  // null stages (the shader cache logs them); nothing fails.
  void init();
  // Frees the programs and releases the shaders and layouts.
  void shutdown();

  // The cached resource of the file with one more reference, loading it on the first request;
  // null, logged, when the file is missing or refused (nothing is cached).
  hxParticleEffectResource* acquireEffect(const char* fileName);
  // One reference less; the last frees the resource. A resource not in the cache is refused,
  // logged.
  void releaseEffect(hxParticleEffectResource* resource);
  // Reads and resolves the file into a resource on the heap; null, logged, when refused.
  hxParticleEffectResource* loadEffect(const char* fileName);
  // Fetches what a parsed file names into a new resource that takes over its definitions; null,
  // logged, with everything fetched released, when the file is refused or memory runs out.
  hxParticleEffectResource* resolveEffect(hxParticleEffectFile* file, const char* fileName);
  // Releases what loadEffect acquired and frees the resource.
  void freeEffect(hxParticleEffectResource* resource);
  // The layer set of a file from the animation engine's cache; null, logged, when missing.
  hxAnimLayersDefinition* getLayers(const char* name);

  // Builds a live effect of resource in effect (a record the caller owns), taking one reference
  // of its own on the resource. False, logged, with nothing left allocated, when memory runs
  // out.
  bool createEffect(hxParticleEffectResource* resource, hxParticleEffect* effect);
  // Frees what createEffect built and drops the effect's reference on its resource.
  void destroyEffect(hxParticleEffect* effect);
};

// Sets the effect's transform and every world-placed emitter's spawn transform: W x joint (or
// W) for billboards and meshes outside local space and every trail, the identity otherwise.
void hxParticlePlaceEmitters(hxParticleEffect* effect, const hxDualQuat& world);

// What a parsed effect file names, pointing into the file's bytes.
struct hxParticleEmitterNames {
  const char* texture;
  const char* attachJoint;     // empty: not attached
  const char* meshModel;       // mesh emitters
  const char* meshAnimation;   // mesh emitters; empty: none
};

struct hxParticleEffectFile {
  uint32_t version;
  float prewarmTime;
  const char* modelName;      // empty: no model
  const char* animationName;  // empty: none
  uint32_t emitterCount;
  hxParticleEmitterDef* emitters;  // on the heap; textures, models and animations not yet fetched
  hxParticleEmitterNames* names;   // on the heap, one per emitter
};

// Parses the effect file's bytes into out, the definitions and names on heap. False, logged with
// path, when a read runs past the end, a string is empty, longer than 256 bytes or holds no NUL,
// the emitters cannot fit, a lighting level, alignment or local-space value is out of range, a
// trail holds no points, or a billboard's opacity grid would exceed maxGridBytes; nothing is
// left allocated then. An atlas dimension of 0 is read as 1 (logged).
bool hxParseParticleEffectFile(hxHeap* heap, const uint8_t* bytes, uint64_t size, const char* path,
                               uint64_t maxGridBytes, hxParticleEffectFile* out);
void hxFreeParticleEffectFile(hxHeap* heap, hxParticleEffectFile* file);

// The particle system of a world and the per-type emitter steps: ageing, moving, removing and
// spawning particles and trail points, with one random generator per system so a world replays
// the same particles. The system holds the world's live effects: it adds (placing and
// prewarming), steps once per frame, resets and removes them, and frees the effects that asked
// to go once they end. It lives on the effect manager's heap, as do its two lists. A frame
// without releases allocates nothing but the growth of the world's animation list when a mesh
// particle's animation joins it; everything runs on the thread that runs the world update.
#pragma once
#include <cstdint>

#include "engine/core/geometry.h"
#include "engine/core/inline_array.h"
#include "engine/particles/particle_effect.h"
#include "platform/gfx/gpu.h"

struct hxAnimInstanceList;
struct hxAnimLayersInstance;
struct hxGfxCamera;
struct hxDynamicBuffer;
struct hxRenderScene;
struct hxMesh;

// One batch of the frame's particle draw: kind 0 draws count 16-bit indices from the dynamic
// buffers, kind 1 draws count instances of one mesh node. The builders fill it in.
struct hxParticleDrawCommand {
  hxInputLayout* inputLayout;
  hxShaderProgram* program;
  hxGpuShaderResourceView* texture;
  union {
    uint64_t indexOffset;  // kind 0: bytes into the dynamic index buffer, in the low half
    const hxMesh* mesh;    // kind 1
  };
  uint32_t kind;
  uint32_t vertexOffset;  // bytes into the dynamic vertex buffer: first vertex or instance record
  uint32_t count;         // indices (kind 0) or instances (kind 1)
  uint32_t sortKey;       // depth in bits 16-31, the definition's layer in bits 0-7
  uint32_t stride;        // bytes per vertex or instance record
};
static_assert(sizeof(hxParticleDrawCommand) == 56, "draw commands are 56 bytes");

// The vertex of billboards and trails as it lies in the dynamic vertex buffer.
struct hxParticleVertex {
  float position[3];  // world space
  float uv[2];
  float value1;       // the param0 curve at the particle's normalised age
  float value2;       // the param1 curve
  float rgb[3];
  float alpha;
};
static_assert(sizeof(hxParticleVertex) == 44, "particle vertices are 44 bytes");

// The instance records of mesh particles, one per live particle and mesh node. rows hold the
// instance's 3x4 affine transform (the columns of C with T's component last); lighting the
// twelve coefficients of the lighting sample; atlas the frame's cell scale and offset; palette
// the skin palette slot / 512.
struct hxParticleMeshInstance {
  float rows[3][4];
  float atlas[4];
  float values[2];
  float colour[4];
};
struct hxParticleMeshInstanceSkinned {
  float rows[3][4];
  float atlas[4];
  float values[2];
  float palette;
  float colour[4];
};
struct hxParticleMeshInstanceLit {
  float rows[3][4];
  float lighting[12];
  float atlas[4];
  float values[2];
  float probe;
  float colour[4];
};
struct hxParticleMeshInstanceLitSkinned {
  float rows[3][4];
  float lighting[12];
  float atlas[4];
  float values[2];
  float probe;
  float palette;
  float colour[4];
};
static_assert(sizeof(hxParticleMeshInstance) == 88 && sizeof(hxParticleMeshInstanceSkinned) == 92 &&
                  sizeof(hxParticleMeshInstanceLit) == 140 && sizeof(hxParticleMeshInstanceLitSkinned) == 144,
              "mesh instance records");

// The particle shader set's variants (hxParticleEffectManager::layouts and programs).
enum hxParticleShaderVariant : uint32_t {
  ParticleShaderEmissive = 0,
  ParticleShaderEmissiveMesh = 1,
  ParticleShaderEmissiveMeshSkinned = 2,
  ParticleShaderLitMesh = 3,
  ParticleShaderLitMeshSkinned = 4,
};

// {depth key, particle slot} of the depth-sorted builders.
struct hxParticleSortPair {
  uint32_t key;
  uint32_t index;
};

struct hxParticleSystem;
// A geometry builder: the emitter under a copy of its effect's world transform, seen by camera.
// Mesh builders take the definition's mesh localSpace flag as well.
typedef void (*hxParticleBuilder)(hxParticleSystem* system, hxParticleEmitter* emitter,
                                  const hxDualQuat* effectTransform, const hxGfxCamera* camera);
typedef void (*hxParticleMeshBuilder)(hxParticleSystem* system, hxParticleEmitter* emitter,
                                      const hxDualQuat* effectTransform, const hxGfxCamera* camera,
                                      uint32_t localSpace);
// Indexed by sort + 2 x density + 4 x localSpace + 8 x alignment + 32 x lightingLevel; every row
// is a builder (levels 0 and 1 hold the same one at i and i + 2).
extern const hxParticleBuilder hxParticleBillboardBuilders[128];
// Indexed by lightingLevel.
extern const hxParticleBuilder hxParticleTrailBuilders[4];

// The five properties a billboard row is built for, read from its index bits. Levels 0 and 1
// have no shadowed writer: their dense is 0 whatever the density bit.
struct hxParticleBillboardRow {
  uint32_t lightingLevel;
  uint32_t alignment;
  uint32_t localSpace;
  uint32_t dense;
  uint32_t sorted;
};
constexpr hxParticleBillboardRow hxParticleBillboardRowOf(uint32_t index) {
  const uint32_t level = (index >> 5) & 3;
  return {level, (index >> 3) & 3, (index >> 2) & 1, level >= 2 ? (index >> 1) & 1 : 0, index & 1};
}
// Indexed by sort + 2 x lightingLevel; levels 1 and 2 have no builder.
extern const hxParticleMeshBuilder hxParticleMeshBuilders[8];

// The draw sort key of a batch: depth16 of origin under viewProj in bits 16-31, layer in 0-7.
uint32_t hxParticleDrawSortKey(const Matrix4x4& viewProj, const float origin[3], uint8_t layer);
// The depth key of a particle at position: (z / w) x 2^32, truncated, low 32 bits.
uint32_t hxParticleDepthKey(const Matrix4x4& viewProj, const float position[3]);
// age / lifetime, or 1 where that is not a number (a particle not yet aged, of lifetime 0).
inline float hxParticleNormalisedAge(float age, float lifetime) {
  const float t = age / lifetime;
  return t == t ? t : 1.0f;
}

// Flags of a live effect (hxParticleEffect::flags).
enum hxParticleEffectFlags : uint32_t {
  ParticleEffectAutoRelease = 1,       // freed by the system once every emitter has ended
  ParticleEffectEmissionDisabled = 2,  // emitters spawn nothing
  ParticleEffectEnded = 4,             // set the first time a step found every emitter ended; never cleared
};

// Simulated seconds of one prewarm step, and the longest prewarm: content may ask for any time.
constexpr float hxParticlePrewarmStep = 0.33333334f;
constexpr float hxParticleMaxPrewarm = 3600.0f;

struct hxParticleSystem {
  hxInlineArray<hxParticleEffect*, 1> effects;  // the live effects, in no order
  hxInlineArray<hxParticleDrawCommand, 1> commands;  // the frame's draw commands
  hxHeap* heap = nullptr;
  hxParticleEffectManager* manager = nullptr;
  hxGfxEngine* gfx = nullptr;
  hxRenderScene* scene = nullptr;
  hxAnimInstanceList* animations = nullptr;
  hxParticleEffectManager* drawResources = nullptr;
  uint32_t seed = 1;  // the random generator's state
  uint32_t roomLogged = 0;  // 1 once this frame's dispatch logged a batch cut short by buffer room

  // A draw in 0..1 (both reachable) from the system's generator.
  float random();
  // a + r x (b - a) for one draw r.
  float random(float a, float b) { return a + random() * (b - a); }

  // One step of a billboard or trail emitter under the effect's transform. Non-zero when the
  // emitter has finished: nothing live and no further emission in this step. The bounds hold
  // the live particles until the last one dies, emission over or not (a trail's points never
  // move, and its bounds grow with each point laid).
  uint32_t updateBillboardEmitter(hxParticleEmitter* emitter, const hxDualQuat& effectTransform, float dt,
                                  uint32_t spawning);
  uint32_t updateTrailEmitter(hxParticleEmitter* emitter, const hxDualQuat& effectTransform, float dt,
                              uint32_t spawning);
  // One step of a mesh emitter: every particle ages, moves and spins, poses its own skeleton
  // copies from its own animation and encloses its model's nodes in the bounds; then new
  // particles spawn (they move and enter the bounds from the next step). A dead particle's
  // animation leaves the world's list, a new one's is started on it. Same result as above.
  uint32_t updateMeshEmitter(hxParticleEmitter* emitter, const hxDualQuat& effectTransform, float dt,
                             uint32_t spawning);

  // Starts every layer of instance in its state 0 lead seconds before the animation list's clock
  // and appends it to the list. False, logged, without a list or when the list cannot grow (the
  // instance then does not run).
  bool registerAnimation(hxAnimLayersInstance* instance, float lead);
  // Takes instance off the world's animation list; one not listed is ignored.
  void removeAnimation(hxAnimLayersInstance* instance);
  // Takes the animations of a mesh emitter's live particles off the world's list (nothing for
  // other emitters or meshes without animation).
  void removeParticleAnimations(hxParticleEmitter* emitter);

  // A particle system on manager's heap with both lists empty and seed 1, wired to the manager,
  // the graphics engine, the world's render scene and its animation list; null, logged, when the
  // heap is exhausted.
  static hxParticleSystem* create(hxParticleEffectManager* manager, hxGfxEngine* gfx, hxRenderScene* scene,
                                  hxAnimInstanceList* animations);
  // Destroys and frees every live effect, then the system. The animation list is not touched:
  // the world may already have let it go.
  static void destroy(hxParticleSystem* system);

  // Places effect at world, marks it auto-release when autoRelease is non-zero, starts its
  // animation prewarmTime seconds ahead, prewarms it and appends it to the live list. True while
  // the effect lives; false when it was freed here (an auto-release effect that ended in its
  // prewarm, or one the list could not take): the caller's pointer is then dead. A
  // non-auto-release effect the list cannot take stays the caller's (logged).
  bool addEffect(hxParticleEffect* effect, const hxDualQuat& world, uint8_t autoRelease);
  // Takes effect (and its animations) out of the world without freeing it; an effect not in
  // the world changes nothing.
  void removeEffect(hxParticleEffect* effect);
  // One frame of every live effect: drives each effect's skeletons from its animation when its
  // resource maps them, steps it, marks it ended, and frees the ended auto-release effects.
  void update(float dt);
  // One step of every billboard, trail and mesh emitter of effect (others are skipped and do
  // not count). Non-zero when every stepped emitter finished.
  uint32_t stepEffect(hxParticleEffect* effect, float dt);
  // Steps effect ahead by seconds in steps of hxParticlePrewarmStep and one remainder step,
  // stopping once it finished; then zeroes its prewarmTime. A negative or NaN time counts as 0
  // and +inf does no step; a finite time above hxParticleMaxPrewarm is cut to it (logged).
  // Non-zero when it finished.
  uint32_t prewarmEffect(hxParticleEffect* effect, float seconds);
  // The frame's particle geometry: every emitter of every live effect offered to its builder,
  // then the whole command list sorted farthest first. Commands a pass has not drawn yet stay.
  void buildDrawCommands(const hxGfxCamera& camera);
  // One kind-0 batch of particleCount billboards (12 indices each) in the emissive variant.
  void pushBillboardCommand(const Matrix4x4& viewProj, const float origin[3], const hxParticleEffectManager* shaders,
                            const hxParticleEmitterDef* def, uint32_t particleCount, uint32_t vertexStart,
                            uint32_t indexStart);
  // One kind-1 batch of count instances of node from byte start of the vertex buffer; level 3
  // takes the lit variants, skinned nodes the skinned ones.
  void pushMeshCommand(const Matrix4x4& viewProj, const float origin[3], uint32_t lightingLevel,
                       const hxParticleEffectManager* shaders, const hxParticleEmitterDef* def, const hxMesh* node,
                       uint32_t count, uint32_t start);
  // Commands first..last (inclusive; first > last sorts nothing) by sortKey, largest first.
  static void sortDrawCommands(hxInlineArray<hxParticleDrawCommand, 1>* list, int64_t first, int64_t last);
  // Pairs first..last by key, largest first.
  static void sortParticlesByDepth(hxParticleSortPair* pairs, int64_t first, int64_t last);
  // Records every command into the graphics engine's recording list, then empties the list.
  void recordDrawPass();

  // The billboard builders, one per table row: five vertices and twelve indices per live
  // particle, one command per visible emitter with particles. A batch is cut to what the dynamic
  // buffers hold (logged once a frame) and to 13,107 particles (logged); a sorted batch then
  // keeps the nearest. A quad whose axes degenerate lies in the camera's plane.
  template <uint32_t Level, uint32_t Alignment, uint32_t LocalSpace, uint32_t Dense, uint32_t Sorted>
  static void buildBillboards(hxParticleSystem* system, hxParticleEmitter* emitter,
                              const hxDualQuat* effectTransform, const hxGfxCamera* camera);
  // The trail builders, one per lighting level: three vertices and twelve indices per live point
  // and one command drawing the count - 1 segments. A point's running texture number
  // added - count + k is taken as a signed 32-bit value, so a fresh trail's oldest point (which
  // the simulation did not count) gets -1. A batch is cut as above, to 21,845 points.
  template <uint32_t Level>
  static void buildTrails(hxParticleSystem* system, hxParticleEmitter* emitter, const hxDualQuat* effectTransform,
                          const hxGfxCamera* camera);

  // The mesh builders: one instance record per live particle and mesh node into the dynamic
  // vertex buffer and one instanced command per node. Unlit records carry no lighting, lit ones
  // the lighting sampled at the instance; sorted builders write each node's records farthest
  // first. A batch the buffer cannot hold whole is cut to the records that fit (logged once a
  // frame); a skinned instance without a palette row is left out.
  static void buildMeshesUnlit(hxParticleSystem* system, hxParticleEmitter* emitter, const hxDualQuat* effectTransform,
                               const hxGfxCamera* camera, uint32_t localSpace);
  static void buildMeshesUnlitSorted(hxParticleSystem* system, hxParticleEmitter* emitter,
                                     const hxDualQuat* effectTransform, const hxGfxCamera* camera,
                                     uint32_t localSpace);
  static void buildMeshesLit(hxParticleSystem* system, hxParticleEmitter* emitter, const hxDualQuat* effectTransform,
                             const hxGfxCamera* camera, uint32_t localSpace);
  static void buildMeshesLitSorted(hxParticleSystem* system, hxParticleEmitter* emitter,
                                   const hxDualQuat* effectTransform, const hxGfxCamera* camera,
                                   uint32_t localSpace);

  // Frees every auto-release effect; re-arms and prewarms again every emission-disabled effect
  // with emitters (its animation restarted prewarmTime seconds ahead). Others stay as they are.
  void resetEffects();

  // Lighting. Colours are evaluated from the scene light manager's sample at a point: twelve
  // spherical-harmonics coefficients of bands 0 and 1 (red, green, blue, four each) and the
  // directional light's visibility V. lightColour and toLight (unit, toward the light) describe
  // the directional light; the builders fetch them.

  // The level-1 colour of a whole emitter, seen from reference (the eye) at point (its origin):
  // the ambient evaluated toward point - reference, not clamped, plus the directional light
  // where that direction faces it. A point at the reference looks toward the light. Returns out.
  float* evalLighting(float out[3], const float point[3], const float reference[3], const float lightColour[3],
                      const float toLight[3]);
  // The symmetric 4 x 4 matrix (row after row) that multiplies a band-0/1 spherical-harmonics
  // function by the light's transmittance T along toLight: the identity (to the last bit) at
  // T = 1, half the ambient and the toward-light lobe removed at T = 0.
  static void buildShadowShMatrix(float out[16], float transmittance, const float toLight[3]);
  // Rebuilds a billboard emitter's opacity map from its live particles as the directional light
  // sees them, and its opacityFrame. A local-space emitter's particles and bounds are carried
  // into the world by its emitter transform (effectTransform x joint x local transform), the one
  // they are drawn with; a world-space emitter's are used as stored. Footprints are clipped to
  // the grid. With no grid nothing is done; with bounds of radius 0 or not finite, no render
  // scene or no registered light the map is left empty (every sample gives 1).
  void buildOpacityMap(hxParticleEmitter* emitter, const hxDualQuat* effectTransform);
  // The factor the opacity map leaves of the directional light at position:
  // 1 - strength x (1 - transmittance). The four cells read are clamped to the n x n grid (nf
  // is n as f32).
  static float sampleOpacityMap(const float position[3], const hxParticleOpacityCell* grid, uint32_t n, float nf,
                                const float origin[3], const float depthAxis[3], const float rowAxis[3],
                                const float columnAxis[3], float invDiameter, float strength);

  // The vertex writers of billboards (5 vertices, the centre at 2) and trail points (3, the
  // centre at 1). Each appends one hxParticleVertex per vertex at the vertex buffer's write cursor
  // and advances it; positions hold 3 floats per vertex, uvs 2. The colour written is the curve
  // colour, times (level 1) the emitter's lit colour, or (levels 2 and 3) the light sampled at
  // the particle or at each vertex: the ambient seen along normal (and, weighted by the back-light
  // weight t = (1 - alpha) x translucency, from behind), clamped at 0, plus the directional light
  // from the front or, weighted by t, from behind. The room is the caller's to check.
  static void writeUnlitVertices(hxDynamicBuffer* buffer, const float* positions, const float* uvs, uint32_t count,
                                 const float colour[3], float alpha, float value1, float value2);
  static void writeVertices(hxDynamicBuffer* buffer, const float* positions, const float* uvs, uint32_t count,
                            const float colour[3], float alpha, float value1, float value2,
                            const float litColour[3]);
  // One light sample at centre, one colour for every vertex.
  void writeLitVertices(hxDynamicBuffer* buffer, const float* positions, const float* uvs, uint32_t count,
                        const float colour[3], float alpha, float value1, float value2, float translucency,
                        const float centre[3], const float normal[3], const float lightColour[3],
                        const float toLight[3]);
  // One light sample per vertex; a vertex's normal leans by bend from normal toward the direction
  // away from the centre (vertex count / 2). A vertex at the centre, or a lean that cancels out,
  // keeps normal.
  void writeLitVerticesBent(hxDynamicBuffer* buffer, const float* positions, const float* uvs, uint32_t count,
                            const float colour[3], float alpha, float value1, float value2, float bend,
                            float translucency, const float normal[3], const float lightColour[3],
                            const float toLight[3]);
  // The two above for a billboard (5 vertices) under the emitter's opacity map: the directional
  // term and the ambient (through buildShadowShMatrix) dimmed by the map's factor at the centre,
  // or at each vertex, with opacityDensity as its strength. A null grid dims nothing.
  void writeLitVerticesShadowed(hxDynamicBuffer* buffer, const float* positions, const float* uvs,
                                const float colour[3], float alpha, float value1, float value2, float translucency,
                                const float centre[3], const float normal[3], const float lightColour[3],
                                const float toLight[3], const hxParticleOpacityCell* grid, uint32_t gridSize,
                                const hxParticleOpacityFrame* frame, float opacityDensity);
  void writeLitVerticesBentShadowed(hxDynamicBuffer* buffer, const float* positions, const float* uvs,
                                    const float colour[3], float alpha, float value1, float value2, float bend,
                                    float translucency, const float normal[3], const float lightColour[3],
                                    const float toLight[3], const hxParticleOpacityCell* grid, uint32_t gridSize,
                                    const hxParticleOpacityFrame* frame, float opacityDensity);
};


// The emitter's world transform: effect x attach joint (when attached) x local transform.
hxDualQuat hxParticleEmitterTransform(const hxParticleEmitter& emitter, const hxDualQuat& effectTransform);

/*
 * Turns one render scene into the frame's render-queue items. addScene refreshes the scene's
 * ambient and makes it the engine's current scene. With a frame view open, it runs collect on
 * frame-allocator scratch that is released as soon as collect returns. collect gathers per-view
 * cameras into a hxSceneCollection, fits each view's shadow range to the main light, takes static
 * objects from the visibility cells holding the eyes (or every shown one) and gives dynamic
 * objects view masks. It hands each object to addVisibleObject and, when shadows are cast, to
 * addShadowCaster, which choose LODs, cull each mesh per view and queue its parts. cullCaster
 * grows each view's caster rectangle, which fitShadowCamera uses, so the cameras are fitted last.
 */
#include "engine/render/scene/scene_preparation.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/core/log.h"
#include "engine/render/frustum.h"
#include "engine/render/gfx_engine.h"
#include "engine/render/model.h"
#include "engine/render/renderable.h"
#include "engine/render/scene/render_queue.h"
#include "engine/render/scene/render_scene.h"
#include "engine/render/scene/render_view.h"

namespace {

// Views past this count are not collected.
constexpr uint32_t kMaxViews = 32;  // masks are u32
constexpr uint32_t kAllViews = 0xFFFF;
// Without a main light cullPart compares this with a sphere's nearest distance along the view, so
// only a sphere reaching more than 9999 units behind the eye would get the shadow-range flag.
constexpr float kNoShadowDistance = -9999.0f;
// shadowLod selectors: 5 picks by distance like the drawn LOD, -1 casts nothing, 0-3 name a fixed
// slot; anything else is logged and treated as -1.
constexpr int32_t kShadowLodByDistance = 5;
constexpr int32_t kNoShadowLod = -1;
constexpr uint32_t kShadowLodReported = 1u << 0;  // hxMeshLods::reported: a bad selector was logged

Vector3 row(const Matrix4x4& m, int r) { return {m.m[4 * r], m.m[4 * r + 1], m.m[4 * r + 2]}; }

float distanceSquared(const Vector3& a, const Vector3& b) {
  const Vector3 d = a - b;
  return hxDot(d, d);
}

// The point through the matrix, divided by its w.
Vector3 projectPoint(float x, float y, float z, const Matrix4x4& m) {
  const float* e = m.m;
  // Row-vector convention: e[3], e[7], e[11], e[15] give w and e[12..14] the translation.
  const float w = x * e[3] + y * e[7] + z * e[11] + e[15];
  return {(x * e[0] + y * e[4] + z * e[8] + e[12]) / w, (x * e[1] + y * e[5] + z * e[9] + e[13]) / w,
          (x * e[2] + y * e[6] + z * e[10] + e[14]) / w};
}

// The index of the group's first cell whose box holds p (bounds included), or -1.
int32_t findCell(const hxVisibilityCellGroup& group, const Vector3& p) {
  for (uint32_t i = 0; i < group.cellCount; ++i) {
    // Each cell's matrix takes p into the cell box's local space, where the box spans plus or
    // minus halfExtents per axis.
    const Vector3 q = hxTransformPoint(p, group.boxMatrices[i]);
    const float* h = group.halfExtents + 3 * i;
    if (std::fabs(q.x) <= h[0] && std::fabs(q.y) <= h[1] && std::fabs(q.z) <= h[2]) return int32_t(i);
  }
  return -1;
}

bool listHas(const uint16_t* list, uint32_t count, int32_t value) {
  for (uint32_t i = 0; i < count; ++i)
    if (list[i] == value) return true;
  return false;
}

// A static object with the views that take it.
struct Entry {
  // Index into the scene's static objects.
  uint32_t index;
  // Bit v set for each view v that takes the object.
  uint32_t mask;
};

// Scratch from the frame allocator: after the first failed take every later one returns null at
// once, so collect can test failed once after a run of takes.
struct Scratch {
  hxFrameAllocator* frame;
  bool failed;

  template <typename T>
  T* take(uint64_t count) {
    if (failed) return nullptr;
    void* p = frame->allocate16(count * sizeof(T) + 16);
    if (!p) {
      failed = true;
      hxLogStub("scene: the frame allocator cannot hold this frame's scene scratch; the rest is not collected\n");
    }
    return static_cast<T*>(p);
  }
};

// Step 4: the light basis and, per view, the shadow range in light space.
void fitShadowRanges(hxSceneCollection* c, const hxLight* light) {
  // Row 2 is the light's direction; the basis rows become right, direction and up.
  const Vector3 d = row(light->world, 2);
  const float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
  Vector3 axis = {0.0f, 0.0f, 1.0f};
  // Crosses d with the world axis it is least aligned with, so the cross product cannot vanish.
  // Example d = (0, -1, 0): the ties leave axis z, right (-1, 0, 0), up (0, 0, 1).
  if (ax < ay && ax < az) {
    axis = {1.0f, 0.0f, 0.0f};
  } else if (ay < az) {
    axis = {0.0f, 1.0f, 0.0f};
  }
  const Vector3 right = hxNormalised(hxCross(d, axis));
  const Vector3 up = hxCross(right, d);
  c->lightBasis = hxMatrix4x4Identity();
  const Vector3 rows[3] = {right, d, up};
  for (int r = 0; r < 3; ++r) {
    c->lightBasis.m[4 * r] = rows[r].x;
    c->lightBasis.m[4 * r + 1] = rows[r].y;
    c->lightBasis.m[4 * r + 2] = rows[r].z;
  }
  for (uint32_t v = 0; v < c->viewCount; ++v) {
    hxShadowSplit& split = c->splits[v];
    const hxGfxCamera& cull = c->views[v]->cullCamera;
    split.rangeCamera = cull;
    hxGfxCamera& range = split.rangeCamera;
    // The range ends at the shadow distance or the cull camera's far plane, whichever is nearer.
    const float far = c->shadowDistance < cull.far ? c->shadowDistance : cull.far;
    // A zero field of view marks an orthographic cull camera.
    if (cull.fov == 0.0f) {
      range.setOrthographicProjection(cull.left, cull.right, cull.bottom, cull.top, cull.near, far);
    } else {
      range.setPerspectiveProjection(cull.fov, cull.aspect, cull.near, far);
    }
    Matrix4x4 inverse = hxMatrix4x4Inverse(hxMatrix4x4Multiply(range.view, range.proj));
    // A camera that cannot be inverted (never set, or flat) covers the unit cube instead, so the
    // fit stays finite.
    if (!hxMatrix4x4IsFinite(inverse)) inverse = hxMatrix4x4Identity();
    Vector3 corners[8];
    Vector3 centre = {0.0f, 0.0f, 0.0f};
    for (int k = 0; k < 8; ++k) {
      // The eight corners of the range frustum: clip x and y at plus or minus 1, depth 0 and 1,
      // taken back to world space.
      corners[k] = projectPoint((k & 1) ? -1.0f : 1.0f, (k & 2) ? -1.0f : 1.0f, (k & 4) ? 1.0f : 0.0f, inverse);
      centre = centre + corners[k];
    }
    centre = centre * 0.125f;
    hxGfxCamera lightCamera;
    // A light camera at the frustum's centre looking along d; the corners' box in its view space
    // is the range that casters are tested against.
    lightCamera.setLookAt(centre, centre + d, up);
    split.lightView = lightCamera.view;
    for (int a = 0; a < 3; ++a) {
      split.boundsMin[a] = FLT_MAX;
      split.boundsMax[a] = -FLT_MAX;
    }
    for (const Vector3& corner : corners) {
      const Vector3 p = hxTransformPoint(corner, split.lightView);
      const float xyz[3] = {p.x, p.y, p.z};
      for (int a = 0; a < 3; ++a) {
        if (xyz[a] < split.boundsMin[a]) split.boundsMin[a] = xyz[a];
        if (xyz[a] > split.boundsMax[a]) split.boundsMax[a] = xyz[a];
      }
    }
    // Kept per view: fitShadowCamera anchors texels with the centre, and shadow items are queued
    // with the light view.
    c->centres[v] = centre;
    c->lightViews[v] = split.lightView;
  }
}

// Without a main light: nothing casts and nothing receives; the records stay finite.
void clearShadowRanges(hxSceneCollection* c) {
  c->lightBasis = hxMatrix4x4Identity();
  for (uint32_t v = 0; v < c->viewCount; ++v) {
    hxShadowSplit& split = c->splits[v];
    split.lightView = hxMatrix4x4Identity();
    for (int a = 0; a < 3; ++a) split.boundsMin[a] = split.boundsMax[a] = 0.0f;
    split.rangeCamera = hxGfxCamera();
    split.rangeCamera.setView(hxMatrix4x4Identity());
    split.rangeCamera.setOrthographicProjection(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    c->centres[v] = {0.0f, 0.0f, 0.0f};
    c->lightViews[v] = split.lightView;
  }
}

// A range of no extent becomes one unit, so texel sizes and depth spans are never 0.
void widen(float* lo, float* hi) {
  // Also catches not-a-number, since the comparison then fails: lo 3, hi 3 gives hi 4.
  if (!(*hi > *lo)) *hi = *lo + 1.0f;
}

// Step 11: the shadow view's orthographic camera, on world-anchored texel boundaries. A view
// without casters (or a frame without a main light) is fitted to the frustum bounds alone.
void fitShadowCamera(hxGfxEngine* engine, const hxSceneCollection* c, uint32_t v) {
  const hxShadowSplit& split = c->splits[v];
  // collect starts casterRect inverted (min FLT_MAX, max -FLT_MAX), so min <= max only once
  // cullCaster has added a caster.
  const bool casters = split.casterRect[0] <= split.casterRect[2];
  float lo[2], hi[2];
  for (int a = 0; a < 2; ++a) {
    // With casters, the rectangle is the overlap of the caster box and the frustum's bounds, then
    // widened to whole units.
    const float minimum = casters && split.casterRect[a] > split.boundsMin[a] ? split.casterRect[a] : split.boundsMin[a];
    const float maximum =
        casters && split.casterRect[a + 2] < split.boundsMax[a] ? split.casterRect[a + 2] : split.boundsMax[a];
    lo[a] = std::floor(minimum);
    hi[a] = std::ceil(maximum);
    widen(&lo[a], &hi[a]);
  }
  // Texel size follows the map resolution: 512 texels when the shadow filter is on, 1024
  // otherwise.
  const float resolution = engine->shadowFilter.enabled != 0 ? 512.0f : 1024.0f;
  const float tx = (hi[0] - lo[0]) / resolution;
  const float ty = (hi[1] - lo[1]) / resolution;
  const Vector3 right = row(c->lightBasis, 0);
  const Vector3 up = row(c->lightBasis, 2);
  const float ax = c->mainLight ? hxDot(c->centres[v], right) : 0.0f;
  const float ay = c->mainLight ? hxDot(c->centres[v], up) : 0.0f;
  // Edges are snapped in world-anchored coordinates (the centre's offset along right and up added,
  // snapped, then taken off), so the texel grid stays put as the centre moves. Example ax 10.3, lo
  // -4, tx 8/1024: 6.3 snaps down to 6.296875, giving left -4.003125.
  const float left = std::floor((ax + lo[0]) / tx) * tx - ax;
  const float rightEdge = std::ceil((ax + hi[0]) / tx) * tx - ax;
  const float bottom = std::floor((ay + lo[1]) / ty) * ty - ay;
  const float top = std::ceil((ay + hi[1]) / ty) * ty - ay;
  // Depth runs over negated light-view z: with casters the near plane comes from the largest
  // caster z, otherwise from the frustum box; the far plane always comes from the box's smallest
  // z.
  float near = casters ? -split.casterDepth : -split.boundsMax[2];
  float far = -split.boundsMin[2];
  widen(&near, &far);
  hxGfxCamera camera;
  camera.setView(split.lightView);
  camera.setOrthographicProjection(left, rightEdge, bottom, top, near, far);
  // Render and cull cameras are the same for a shadow view.
  setRenderView(engine, c->shadowViews[v], camera, camera);
}

// The visible or caster list of the found cells of one view, groups in order.
Entry* cellList(Scratch* s, const hxRenderScene* scene, const int32_t* viewCells, bool casters, uint32_t* count) {
  // The first pass sizes one allocation for all groups' lists.
  uint64_t total = 0;
  for (uint32_t g = 0; g < scene->cellGroups.size; ++g) {
    const hxVisibilityCell& cell = scene->cellGroups[g].cells[viewCells[g]];
    total += casters ? cell.visibleCasterCount : cell.visibleObjectCount;
  }
  Entry* list = s->take<Entry>(total);
  if (!list) return nullptr;
  uint32_t n = 0;
  for (uint32_t g = 0; g < scene->cellGroups.size; ++g) {
    const hxVisibilityCell& cell = scene->cellGroups[g].cells[viewCells[g]];
    const uint16_t* indices = casters ? cell.visibleCasters : cell.visibleObjects;
    const uint32_t length = casters ? cell.visibleCasterCount : cell.visibleObjectCount;
    // Mask 1 is view 0's bit; with several views mergeLists builds masks of its own.
    for (uint32_t i = 0; i < length; ++i) list[n++] = {indices[i], 1};
  }
  *count = n;
  return list;
}

// Several views' lists into one ascending list, each entry with the views that list it.
Entry* mergeLists(Scratch* s, Entry** lists, const uint32_t* counts, uint32_t viewCount, uint32_t* count) {
  uint64_t total = 0;
  for (uint32_t v = 0; v < viewCount; ++v) total += counts[v];
  Entry* merged = s->take<Entry>(total);
  if (!merged) return nullptr;
  uint32_t at[kMaxViews] = {};
  uint32_t n = 0;
  // A k-way merge: each round takes the smallest head index, sets bit v for every view whose head
  // matches and advances those heads. Example view 0 [2, 5], view 1 [2, 7]: {2, 0b11}, {5, 0b01},
  // {7, 0b10}.
  for (;;) {
    uint32_t smallest = UINT32_MAX;
    for (uint32_t v = 0; v < viewCount; ++v)
      if (at[v] < counts[v] && lists[v][at[v]].index < smallest) smallest = lists[v][at[v]].index;
    // UINT32_MAX is left only when every list is used up.
    if (smallest == UINT32_MAX) break;
    uint32_t mask = 0;
    for (uint32_t v = 0; v < viewCount; ++v) {
      if (at[v] < counts[v] && lists[v][at[v]].index == smallest) {
        mask |= 1u << v;
        ++at[v];
      }
    }
    merged[n++] = {smallest, mask};
  }
  *count = n;
  return merged;
}

// The static objects of the listed entries: an index a cell names past the scene's list is
// skipped (logged once).
hxSceneNode* staticNode(const hxRenderScene* scene, uint32_t index, bool* reported) {
  if (index < scene->staticObjects.size) return scene->staticObjects[index];
  if (!*reported) hxLogStub("scene: a visibility cell names mesh %u of %llu; skipped\n", index,
                            static_cast<unsigned long long>(scene->staticObjects.size));
  *reported = true;
  return nullptr;
}

void collect(hxGfxEngine* engine, hxRenderScene* scene, Scratch* s) {
  hxSceneCollection* c = s->take<hxSceneCollection>(1);
  if (!c) return;
  uint32_t viewCount = engine->frameViewCount;
  if (viewCount > kMaxViews) viewCount = kMaxViews;
  c->viewCount = viewCount;
  c->views = engine->frameViews;
  c->shadowViews = s->take<hxRenderView*>(viewCount);
  c->viewProjections = s->take<Matrix4x4>(viewCount);
  c->lightViews = s->take<Matrix4x4>(viewCount);
  c->eyes = s->take<Vector3>(viewCount);
  c->centres = s->take<Vector3>(viewCount);
  c->splits = s->take<hxShadowSplit>(viewCount);
  // One check covers all six takes, since a take after a failure returns null.
  if (s->failed) return;
  for (uint32_t v = 0; v < viewCount; ++v) {
    // Scratch memory is raw, so each range camera is constructed in place before it is assigned or
    // fitted.
    new (&c->splits[v].rangeCamera) hxGfxCamera();
    // Shadow view v is the v-th view in the block beginAdd allocated.
    c->shadowViews[v] = &engine->shadowViews[v];
    c->viewProjections[v] = hxMatrix4x4Multiply(c->views[v]->renderCamera.view, c->views[v]->renderCamera.proj);
    c->eyes[v] = c->views[v]->cullCamera.eye;
  }

  const hxSceneLightManager& lights = scene->lightManager;
  // Only entry 0 is tried: sortLights puts casters first, and a non-casting entry 0 leaves the
  // frame without a main light.
  const hxLight* light = lights.lights.size && (lights.lights[0]->flags & hxLightCastsShadow) ? lights.lights[0] : nullptr;
  c->mainLight = light != nullptr;
  c->shadowDistance = light ? light->shadowDistance : kNoShadowDistance;
  if (light) {
    fitShadowRanges(c, light);
  } else {
    clearShadowRanges(c);
  }
  // Every caster rectangle and depth starts empty; cullCaster grows them.
  for (uint32_t v = 0; v < viewCount; ++v) {
    hxShadowSplit& split = c->splits[v];
    split.casterRect[0] = split.casterRect[1] = FLT_MAX;
    split.casterRect[2] = split.casterRect[3] = -FLT_MAX;
    split.casterDepth = -FLT_MAX;
  }
  c->shadowsOn = (engine->mode0Flag & GfxMode0NoShadows) == 0;
  // Without a main light nothing casts: there is no light to cast from.
  const bool casting = c->shadowsOn && c->mainLight;
  const uint32_t groupCount = static_cast<uint32_t>(scene->cellGroups.size);
  const bool cellsOff = (engine->mode0Flag & GfxMode0NoVisibilityCells) != 0 || groupCount == 0;

  // The cell of each group that holds each view's eye (-1: none).
  int32_t* viewCells = nullptr;
  // One view eye outside every cell of some group turns cells off for the static objects; dynamic
  // objects still use the cells that were found.
  bool cellsUsed = !cellsOff;
  if (!cellsOff) {
    viewCells = s->take<int32_t>(uint64_t(viewCount) * groupCount);
    if (!viewCells) return;
    for (uint32_t v = 0; v < viewCount; ++v) {
      for (uint32_t g = 0; g < groupCount; ++g) {
        viewCells[v * groupCount + g] = findCell(scene->cellGroups[g], c->eyes[v]);
        if (viewCells[v * groupCount + g] < 0) cellsUsed = false;
      }
    }
  }

  // The static objects to draw and to cast.
  Entry* visible = nullptr;
  Entry* casters = nullptr;
  uint32_t visibleCount = 0, casterCount = 0;
  if (!cellsUsed) {
    visible = s->take<Entry>(scene->staticObjects.size);
    if (!visible) return;
    for (uint32_t i = 0; i < scene->staticObjects.size; ++i)
      if (scene->staticObjects[i]->flags & hxSceneNodeShown) visible[visibleCount++] = {i, kAllViews};
    // Every shown static object is both drawn and tried as a caster, with the mask kAllViews.
    casters = visible;
    casterCount = visibleCount;
  } else {
    Entry* lists[2][kMaxViews];
    uint32_t counts[2][kMaxViews];
    for (uint32_t v = 0; v < viewCount; ++v) {
      for (int k = 0; k < 2; ++k) {
        lists[k][v] = cellList(s, scene, viewCells + v * groupCount, k == 1, &counts[k][v]);
        if (!lists[k][v]) return;
      }
    }
    // One view needs no merge: cellList's mask 1 is already view 0.
    if (viewCount == 1) {
      visible = lists[0][0];
      visibleCount = counts[0][0];
      casters = lists[1][0];
      casterCount = counts[1][0];
    } else {
      visible = mergeLists(s, lists[0], counts[0], viewCount, &visibleCount);
      casters = mergeLists(s, lists[1], counts[1], viewCount, &casterCount);
      if (!visible || !casters) return;
    }
  }

  // Shared by both loops, so a bad cell index is logged once per collect.
  bool reported = false;
  for (uint32_t i = 0; i < visibleCount; ++i)
    if (hxSceneNode* node = staticNode(scene, visible[i].index, &reported))
      addVisibleObject(engine, c, visible[i].mask, node);
  if (casting) {
    for (uint32_t i = 0; i < casterCount; ++i)
      if (hxSceneNode* node = staticNode(scene, casters[i].index, &reported))
        addShadowCaster(engine, c, casters[i].mask, node);
  }

  for (hxSceneNode* node : scene->dynamicObjects) {
    if (!(node->flags & hxSceneNodeShown)) continue;
    uint32_t mask = kAllViews, shadowMask = kAllViews;
    // With cells on, each group adds views: a view whose eye, or the object's position, lies
    // outside that group's cells takes the object; otherwise the view cell's visible and shadow
    // cell lists decide. The groups' answers are ORed.
    if (!cellsOff) {
      mask = shadowMask = 0;
      const Vector3 position = row(node->world, 3);
      for (uint32_t g = 0; g < groupCount; ++g) {
        const hxVisibilityCellGroup& group = scene->cellGroups[g];
        const int32_t objectCell = findCell(group, position);
        for (uint32_t v = 0; v < viewCount; ++v) {
          const int32_t viewCell = viewCells[v * groupCount + g];
          if (viewCell < 0 || objectCell < 0) {
            mask |= 1u << v;
            shadowMask |= 1u << v;
            continue;
          }
          const hxVisibilityCell& cell = group.cells[viewCell];
          if (listHas(cell.visibleCells, cell.visibleCellCount, objectCell)) mask |= 1u << v;
          if (listHas(cell.shadowCells, cell.shadowCellCount, objectCell)) shadowMask |= 1u << v;
        }
      }
    }
    addVisibleObject(engine, c, mask, node);
    if (casting) addShadowCaster(engine, c, shadowMask, node);
  }

  // Last, after every caster has grown its view's caster rectangle and depth.
  for (uint32_t v = 0; v < viewCount; ++v) fitShadowCamera(engine, c, v);
}

// The views of mask sorted by the LOD they choose at the node's position: lodViews[k] lists
// lodCounts[k] views.
void chooseLods(const hxSceneCollection* c, uint32_t mask, const hxSceneNode* node, uint32_t lodViews[][kMaxViews],
                uint32_t* lodCounts) {
  const Vector3 position = row(node->world, 3);
  for (uint32_t v = 0; v < c->viewCount; ++v) {
    if (!(mask & (1u << v))) continue;
    const float d2 = distanceSquared(c->eyes[v], position);
    for (uint32_t k = 0; k < hxMeshLodSlots; ++k) {
      // The first slot whose threshold reaches the squared distance wins, even when that slot is
      // empty; past the last threshold the view takes no LOD. Example thresholds 100, 400 at
      // distance 15: 225 picks slot 1.
      if (node->lods->thresholds[k] >= d2) {
        if (node->lods->lods[k]) lodViews[k][lodCounts[k]++] = v;
        break;
      }
    }
  }
}

hxRenderQueueItem makeItem(const Matrix4x4& world, const hxMesh* mesh, const hxSkeleton* skeleton,
                           const hxRenderableLod* lod) {
  hxRenderQueueItem item;
  // Zeroed whole, padding included, so casters keep all-zero lighting and the bytes compared later
  // are defined.
  std::memset(&item, 0, sizeof(item));
  item.world = world;
  item.mesh = mesh;
  item.skeleton = skeleton;
  item.lightMap = lod->lightMapIndex;
  std::memcpy(item.lightMapValues, lod->lightMapCoords, sizeof(item.lightMapValues));
  return item;
}

}  // namespace

void addScene(hxGfxEngine* engine, hxRenderScene* scene) {
  // Refreshed on every call, before the early return, so the ambient follows the lights even in a
  // frame with no views.
  scene->lightManager.computeAmbientSh();
  // Set before collect: addVisibleObject reads its light manager through engine->currentScene.
  engine->currentScene = scene;
  hxFrameAllocator* frame = engine->recordingAllocator;
  if (!frame || engine->frameViewCount == 0) return;
  // All collect scratch, the collection itself included, is released when collect returns, on
  // success or failure.
  frame->pushMark();
  Scratch scratch = {frame, false};
  collect(engine, scene, &scratch);
  frame->popMark();
}

uint32_t cullPart(const hxSceneCollection* c, const Matrix4x4& world, const hxSphere& worldSphere,
                  const hxSkeleton* skeleton, const uint32_t* views, uint32_t count, uint32_t* passed, uint32_t* flags) {
  uint32_t n = 0;
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t v = views[k];
    const hxGfxCamera& camera = c->views[v]->cullCamera;
    // Frustum sphere test first; skinned meshes then also test their joint spheres in the model
    // pose.
    uint32_t seen = camera.frustum.intersectsSphere(worldSphere);
    if (seen && skeleton)
      seen = camera.isSphereListVisible(world, {skeleton->jointCount, skeleton->jointSpheres, skeleton->modelPose});
    if (!seen) continue;
    const Vector3 forward = hxNormalised(camera.lookAt - camera.eye);
    const float along = hxDot(worldSphere.center - camera.eye, forward);
    passed[n] = v;
    // Flag 1 when shadows are on and the sphere's near point along the view direction lies before
    // the shadow distance. Example distance 50, centre 55 along, radius 8: 47 < 50 gives 1.
    flags[n] = c->shadowsOn && c->shadowDistance > along - worldSphere.radius ? 1u : 0u;
    ++n;
  }
  return n;
}

uint32_t cullCaster(hxSceneCollection* c, const hxSphere& worldSphere, const uint32_t* views, uint32_t count,
                    uint32_t* passed, uint32_t* flags) {
  const Vector3 d = row(c->lightBasis, 1);
  const float r = worldSphere.radius;
  uint32_t n = 0;
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t v = views[k];
    hxShadowSplit& split = c->splits[v];
    const Vector3 p = hxTransformPoint(worldSphere.center, split.lightView);
    const float extent = r + p.z - split.boundsMin[2];
    if (extent <= 0.0f) continue;  // wholly beyond the frustum's far side along the light
    hxCapsule capsule;
    capsule.transform = c->lightBasis;
    // A capsule of radius r and half height extent/2, its centre moved extent/2 - r along the
    // light direction. Example r 1, z 5, bound -10: extent 16, half height 8, centre moved 7.
    const Vector3 centre = worldSphere.center + d * (extent / 2.0f - r);
    capsule.transform.m[12] = centre.x;
    capsule.transform.m[13] = centre.y;
    capsule.transform.m[14] = centre.z;
    capsule.radius = r;
    capsule.halfHeight = extent / 2.0f;
    if (!split.rangeCamera.frustum.intersectsCapsule(capsule)) continue;
    // A passing caster grows the view's light-space caster rectangle and its largest z, used by
    // fitShadowCamera.
    if (p.x - r < split.casterRect[0]) split.casterRect[0] = p.x - r;
    if (p.y - r < split.casterRect[1]) split.casterRect[1] = p.y - r;
    if (p.x + r > split.casterRect[2]) split.casterRect[2] = p.x + r;
    if (p.y + r > split.casterRect[3]) split.casterRect[3] = p.y + r;
    if (p.z + r > split.casterDepth) split.casterDepth = p.z + r;
    passed[n] = v;
    flags[n] = 1;
    ++n;
  }
  return n;
}

void addVisibleObject(hxGfxEngine* engine, const hxSceneCollection* c, uint32_t viewMask, const hxSceneNode* node) {
  if (!node->lods) return;
  uint32_t lodViews[hxMeshLodSlots][kMaxViews];
  uint32_t lodCounts[hxMeshLodSlots] = {};
  chooseLods(c, viewMask, node, lodViews, lodCounts);
  hxSceneLightManager& lights = engine->currentScene->lightManager;
  uint32_t passed[kMaxViews], flags[kMaxViews];
  for (uint32_t k = 0; k < hxMeshLodSlots; ++k) {
    if (!lodCounts[k]) continue;
    const hxRenderableLod* lod = node->lods->lods[k];
    for (uint32_t m = 0; m < lod->model.meshCount; ++m) {
      const hxMesh* mesh = lod->model.meshes[m];
      Matrix4x4 world;
      hxSphere sphere;
      hxSkeleton* skeleton = nullptr;
      hxModel::computeNodeTransform(&lod->model, mesh, node->world, &world, &sphere, &skeleton);
      const uint32_t count = cullPart(c, world, sphere, skeleton, lodViews[k], lodCounts[k], passed, flags);
      if (!count) continue;
      hxRenderQueueItem item = makeItem(world, mesh, skeleton, lod);
      // Without a light map (-1) the probe volumes add ambient and a shadow term; with one, only
      // the selected lights and the lights' ambient are used.
      if (lod->lightMapIndex == -1) {
        lights.sampleLighting(&item.lighting, sphere);
      } else {
        lights.selectLights(&item.lighting, sphere);
      }
      bool reported = false;
      for (uint16_t part = 0; part < mesh->partCount; ++part) {
        const hxShaderSet* set = mesh->parts()[part].shaderSet;
        if (!set) {
          // Logged once per mesh; the other parts are still drawn.
          if (!reported) hxLogStub("scene: a mesh part without a shader set is not drawn\n");
          reported = true;
          continue;
        }
        item.subMesh = part;
        // The key is taken from the filled lighting, so the lighting is set before the parts loop.
        const uint64_t key = hxRenderQueueKey(item.lighting, mesh, set, item.lightMap, part);
        // Visible items go to the frame views with each view's view-projection.
        queueItem(engine, item, set->flags, key, c->views, passed, flags, count, c->viewProjections);
      }
    }
  }
}

void addShadowCaster(hxGfxEngine* engine, hxSceneCollection* c, uint32_t viewMask, hxSceneNode* node) {
  hxMeshLods* table = node->lods;
  if (!table) return;
  int32_t selector = static_cast<int32_t>(table->shadowLod);
  if (selector != kShadowLodByDistance && selector != kNoShadowLod && (selector < 0 || selector > 3)) {
    // The reported bit lives on the table, so each bad table is logged once.
    if (!(table->reported & kShadowLodReported))
      hxLogStub("scene: mesh table %08x has shadow LOD selector %d; it casts no shadow\n", table->key, selector);
    table->reported |= kShadowLodReported;
    selector = kNoShadowLod;
  }
  if (selector == kNoShadowLod) return;
  uint32_t lodViews[hxMeshLodSlots][kMaxViews];
  uint32_t lodCounts[hxMeshLodSlots] = {};
  if (selector == kShadowLodByDistance) {
    chooseLods(c, viewMask, node, lodViews, lodCounts);
  } else if (table->lods[selector]) {
    for (uint32_t v = 0; v < c->viewCount; ++v)
      if (viewMask & (1u << v)) lodViews[selector][lodCounts[selector]++] = v;
  }
  uint32_t passed[kMaxViews], flags[kMaxViews];
  for (uint32_t k = 0; k < hxMeshLodSlots; ++k) {
    if (!lodCounts[k]) continue;
    const hxRenderableLod* lod = table->lods[k];
    for (uint32_t m = 0; m < lod->model.meshCount; ++m) {
      const hxMesh* mesh = lod->model.meshes[m];
      bool casts = false;
      // A mesh with no casting part is skipped before its transform and cull are computed.
      for (uint16_t part = 0; part < mesh->partCount && !casts; ++part) {
        const hxShaderSet* set = mesh->parts()[part].shaderSet;
        casts = set && (set->flags & hxShaderSetCastsShadow);
      }
      if (!casts) continue;
      Matrix4x4 world;
      hxSphere sphere;
      hxSkeleton* skeleton = nullptr;
      hxModel::computeNodeTransform(&lod->model, mesh, node->world, &world, &sphere, &skeleton);
      const uint32_t count = cullCaster(c, sphere, lodViews[k], lodCounts[k], passed, flags);
      if (!count) continue;
      hxRenderQueueItem item = makeItem(world, mesh, skeleton, lod);
      for (uint16_t part = 0; part < mesh->partCount; ++part) {
        const hxShaderSet* set = mesh->parts()[part].shaderSet;
        if (!set || !(set->flags & hxShaderSetCastsShadow)) continue;
        item.subMesh = part;
        const uint64_t key = hxRenderQueueKey(item.lighting, mesh, set, item.lightMap, part);
        // Only casting parts go to the shadow views, with the light views; their lighting stays
        // zero.
        queueItem(engine, item, set->flags, key, c->shadowViews, passed, flags, count, c->lightViews);
      }
    }
  }
}

/*
 * Puts a loaded renderable into the world's render scene and answers picking, culling and export
 * queries for it. The component owns a LOD table from the LOD loader's heap and a scene node from
 * heap A that points at the table. addToWorld pushes the node into the scene's static or dynamic
 * object list and sets its in-scene flag; removeFromWorld takes it out and clears the flag, and
 * release frees the node and table only while that flag is clear. The node's world matrix follows
 * the entity through setWorldTransform, addToWorld and postUpdate, and OffsetedMesh puts a fixed
 * offset matrix before the entity's in each of those places.
 */
#include "engine/render/scene/components/mesh_component.h"

#include <cstdio>
#include <cstring>

#include "engine/core/engine_systems.h"
#include "engine/core/geometry_collector.h"
#include "engine/core/log.h"
#include "engine/framework/entity.h"
#include "engine/framework/entity_manager.h"
#include "engine/framework/world.h"
#include "engine/framework/world_manager.h"
#include "engine/render/camera.h"
#include "engine/render/frustum.h"
#include "engine/render/gfx_engine.h"
#include "engine/render/mesh_corners.h"
#include "engine/render/renderable.h"
#include "engine/render/scene/render_scene.h"

namespace {

void emptyTable(hxMeshLods* table) {
  std::memset(table, 0, sizeof(*table));
  // A squared distance is at least 0, so a slot whose threshold is still -1 can never be chosen.
  for (float& threshold : table->thresholds) threshold = -1.0f;
}

// The list a node of table belongs to: the dynamic one when the description's flag bit 1 is set.
hxInlineArray<hxSceneNode*, 128>& listOf(hxRenderScene* scene, const hxMeshLods* table) {
  return (table->flags & 2u) ? scene->dynamicObjects : scene->staticObjects;
}

// The first present LOD, or null.
const hxRenderableLod* firstPresent(const hxMeshLods* table) {
  for (const hxRenderableLod* lod : table->lods)
    if (lod) return lod;
  return nullptr;
}

// Three dot products of (n, 1) with rows 0-2 of inverse: the normal through the inverse
// transpose, not renormalised.
Vector3 normalThrough(const Vector3& n, const float* m) {
  return {n.x * m[0] + n.y * m[1] + n.z * m[2] + m[3], n.x * m[4] + n.y * m[5] + n.z * m[6] + m[7],
          n.x * m[8] + n.y * m[9] + n.z * m[10] + m[11]};
}

// Writes the three corners as nine consecutive floats, x, y, z per corner.
void putCorners(float* out, const Vector3* v) {
  for (int c = 0; c < 3; ++c) {
    out[3 * c] = v[c].x;
    out[3 * c + 1] = v[c].y;
    out[3 * c + 2] = v[c].z;
  }
}

}  // namespace

// ---- Mesh ----

void hxGameEntityComponentMesh::init(hxGameEngineSystems* systems, hxHeap*, const uint64_t* values,
                                     const uint32_t* kinds, uint32_t count) {
  priority = PriorityLow;
  gfxEngine = systems ? systems->gfxEngine : nullptr;
  if (!gfxEngine) {
    hxLogStub("mesh component: no graphics engine; the component stays inert\n");
    return;
  }
  hxLodTableLoader* loader = &gfxEngine->lodTables;
  // A loader without a heap leaves lods null, the same as a failed allocation.
  lods = loader->heap ? static_cast<hxMeshLods*>(hxAlloc(loader->heap, sizeof(hxMeshLods))) : nullptr;
  if (!lods) {
    hxLogStub("mesh component: no room for a LOD table; the component stays inert\n");
    return;
  }
  // The table is emptied before the load, so that without a description name no slot is
  // selectable.
  emptyTable(lods);
  const char* name = stringProperty(values, kinds, count, 0);
  if (name) {
    hxRenderable::load(loader, name, lods);
  } else {
    hxLogStub("mesh component: no description name; the mesh draws nothing\n");
  }
  // If this allocation fails, the table stays allocated; release still frees it, because release
  // only stops early for a node that is in the scene.
  sceneNode = static_cast<hxSceneNode*>(hxAlloc(&gfxEngine->heapA, sizeof(hxSceneNode)));
  if (!sceneNode) {
    hxLogStub("mesh component: no room for a scene node; the component stays inert\n");
    return;
  }
  sceneNode->world = hxMatrix4x4Identity();
  sceneNode->lods = lods;
  // A new node is shown but not in the scene, so release may free it until enterScene succeeds.
  sceneNode->flags = hxSceneNodeShown;
}

void hxGameEntityComponentMesh::release(hxGameEngineSystems*, hxHeap*) {
  // While the scene lists the node, nothing is freed, not even the table the node points at, so
  // removeFromWorld must run first.
  if (sceneNode && (sceneNode->flags & hxSceneNodeInScene)) return;  // the scene still points at it
  if (sceneNode) {
    // The node is freed before the table it points at.
    sceneNode->lods = nullptr;
    hxFree(&gfxEngine->heapA, sceneNode);
    sceneNode = nullptr;
  }
  if (lods) {
    // Gives the table's renderables back to the loader, then returns the table's memory to the
    // loader's heap.
    hxReleaseMeshLods(gfxEngine->lodTables.renderables, lods);
    hxFree(gfxEngine->lodTables.heap, lods);
    lods = nullptr;
  }
}

void hxGameEntityComponentMesh::setWorldTransform(const Matrix4x4& world) {
  if (sceneNode) sceneNode->world = world;
}

void hxGameEntityComponentMesh::addToWorld(hxGameWorld* world, const Matrix4x4& transform) {
  if (inert()) return;
  // The node is placed before it enters, so the scene never holds it at a stale matrix.
  sceneNode->world = transform;
  enterScene(world);
}

void hxGameEntityComponentMesh::enterScene(hxGameWorld* world) {
  hxRenderScene* scene = world ? world->renderScene : nullptr;
  // Without a render scene the in-scene flag stays clear, so release can still free the node.
  if (!scene) {
    hxLogStub("mesh component: the world has no render scene; the mesh is not registered\n");
    return;
  }
  scene->stampMeshLods(sceneNode);
  // The in-scene flag is set only after the push succeeds, and release and removeFromWorld both
  // depend on that flag.
  if (!listOf(scene, lods).pushBack(sceneNode)) {
    hxLogStub("mesh component: the scene's object list cannot grow; the mesh is not registered\n");
    return;
  }
  sceneNode->flags |= hxSceneNodeInScene;
}

void hxGameEntityComponentMesh::removeFromWorld(hxGameWorld* world) {
  if (inert()) return;
  hxRenderScene* scene = world ? world->renderScene : nullptr;
  if (scene) {
    auto& list = listOf(scene, lods);
    // A node that is missing from its list is still marked as out of the scene below.
    for (uint64_t i = 0; i < list.size; ++i) {
      if (list[i] != sceneNode) continue;
      // The level cells index staticObjects, so only the dynamic list may reorder.
      if (&list == &scene->dynamicObjects) {
        list.removeSwap(i);
      } else {
        list.removeAt(i);
      }
      break;
    }
  }
  sceneNode->flags &= ~uint32_t(hxSceneNodeInScene);
}

void hxGameEntityComponentMesh::postUpdate(hxTimer*, hxGfxCamera*) {
  const Matrix4x4* xfm = ownerTransform();
  // Without an owner transform, the node keeps its last matrix.
  if (sceneNode && xfm) sceneNode->world = *xfm;
}

uint32_t hxGameEntityComponentMesh::getQueryCategory() { return 1; }

// ---- queries ----

uint32_t hxGameEntityComponentMesh::chooseLodSlot(const hxGfxCamera* camera) const {
  if (inert() || !camera) return hxMeshNoLodSlot;
  const float* w = sceneNode->world.m;
  const Vector3 toNode = {camera->eye.x - w[12], camera->eye.y - w[13], camera->eye.z - w[14]};
  // Thresholds are compared against squared distances. For example, an eye 10 units away gives
  // 100, and with thresholds {25, 400, -1, -1} slot 1 is chosen. Past every threshold no LOD is
  // chosen, and the ray test and point collection see nothing.
  const float distance2 = hxDot(toNode, toNode);
  for (uint32_t i = 0; i < hxMeshLodSlots; ++i)
    if (distance2 <= lods->thresholds[i]) return i;
  return hxMeshNoLodSlot;
}

const hxRenderableLod* hxGameEntityComponentMesh::chooseLod(const hxGfxCamera* camera) const {
  const uint32_t slot = chooseLodSlot(camera);
  return slot == hxMeshNoLodSlot ? nullptr : lods->lods[slot];
}

uint32_t hxGameEntityComponentMesh::rayTest(hxGfxCamera* camera, const hxRay* ray, float* outDistance) {
  // Only the LOD chosen for this camera is tested. A missing camera, ray or output pointer means
  // no hit.
  const hxRenderableLod* lod = ray && outDistance ? chooseLod(camera) : nullptr;
  if (!lod) return 0;
  const hxModel& model = lod->model;
  float best = 3.4028235e38f;
  bool hit = false;
  for (uint32_t i = 0; i < model.meshCount; ++i) {
    const hxMesh* mesh = model.meshes[i];
    // Each mesh is tested in its own space: the ray goes through the inverse of the mesh's part
    // matrix, which places the mesh relative to the node's world matrix and any joint.
    const Matrix4x4 inverse = hxMatrix4x4Inverse(hxMeshPartMatrix(&model, mesh, sceneNode->world));
    if (!hxMatrix4x4IsFinite(inverse)) continue;  // a collapsed mesh has no surface to hit
    const hxRay local = {hxTransformPoint(ray->origin, inverse), hxRotateVector(ray->direction, inverse),
                         ray->maxDistance};
    float t;
    // The mesh's bounding sphere rejects a miss cheaply before its triangles are walked.
    if (!local.intersectSphere(mesh->sphere, &t)) continue;
    if (!hxMesh::rayTestTriangles(mesh, hxMeshSkinSkeleton(&model, mesh), local, &t)) continue;
    hit = true;
    // The nearest hit over all meshes wins, and outDistance is left untouched when nothing is hit.
    best = t < best ? t : best;
  }
  if (!hit) return 0;
  *outDistance = best;
  return 1;
}

uint32_t hxGameEntityComponentMesh::frustumTest(const hxFrustum* frustum) {
  if (inert() || !frustum) return 0;
  const Matrix4x4& world = sceneNode->world;
  // The node's longest row, once: a mesh on no joint is placed by the node alone.
  hxSphere unit;
  hxTransformSphere(&unit, {{0, 0, 0}, 1}, world);
  // Every present LOD is tested, not the one a camera would choose, so the node counts as visible
  // when any LOD's sphere touches the frustum.
  for (const hxRenderableLod* lod : lods->lods) {
    if (!lod) continue;
    for (uint32_t i = 0; i < lod->model.meshCount; ++i) {
      const hxMesh* mesh = lod->model.meshes[i];
      hxSphere sphere;
      if (mesh->attachSkeleton < 0) {
        // Scaling the radius by the node's longest row keeps the sphere around the mesh when the
        // scale differs per axis.
        sphere = {hxTransformPoint(mesh->sphere.center, world), mesh->sphere.radius * unit.radius};
      } else {
        hxTransformSphere(&sphere, mesh->sphere, hxMeshPartMatrix(&lod->model, mesh, world));
      }
      if (frustum->intersectsSphere(sphere)) return 1;
    }
  }
  return 0;
}

uint32_t hxGameEntityComponentMesh::getBoundingSphere(float* outSphere) {
  if (inert() || !outSphere) return 0;
  // Over the identity matrix the sphere is in the node's own space, without its world matrix.
  const Matrix4x4 identity = hxMatrix4x4Identity();
  hxSphere overall = {{0, 0, 0}, 0};
  for (const hxRenderableLod* lod : lods->lods) {
    if (!lod) continue;
    hxSphere running = {{0, 0, 0}, 0};
    for (uint32_t i = 0; i < lod->model.meshCount; ++i) {
      const hxMesh* mesh = lod->model.meshes[i];
      // Over the identity a mesh on no joint stays where it is.
      const bool hung = mesh->attachSkeleton >= 0;
      const Matrix4x4 part = hung ? hxMeshPartMatrix(&lod->model, mesh, identity) : identity;
      // A skinned mesh is bounded by its joint spheres at the model pose instead of by its own
      // sphere.
      const hxSkeleton* skin = hxMeshSkinSkeleton(&lod->model, mesh);
      if (!skin) {
        const Vector3& c = mesh->sphere.center;
        running = hxMergeSphere(running, {hung ? hxTransformPoint(c, part) : c, mesh->sphere.radius});
        continue;
      }
      for (uint32_t j = 0; j < skin->jointCount; ++j) {
        const hxSphere& joint = skin->jointSpheres[j];
        const Vector3 placed = hxTransformPoint(joint.center, hxDualQuat::toMatrix(skin->modelPose[j]));
        running = hxMergeSphere(running, {hung ? hxTransformPoint(placed, part) : placed, joint.radius});
      }
    }
    // Each LOD's spheres are merged first, then the LODs are merged into one sphere.
    overall = hxMergeSphere(overall, running);
  }
  // No LOD, or only zero-radius spheres, leaves radius 0 and reports no sphere. The negated test
  // also refuses a NaN radius.
  if (!(overall.radius > 0.0f)) return 0;
  outSphere[0] = overall.center.x;
  outSphere[1] = overall.center.y;
  outSphere[2] = overall.center.z;
  outSphere[3] = overall.radius;
  return 1;
}

// Counts the triangles of every LOD in the table; a component without a table has none.
uint32_t hxGameEntityComponentMesh::getTriangleCount() { return lods ? hxMeshLods::countTriangles(lods) : 0; }

void hxGameEntityComponentMesh::collectLodPoints(const hxGfxCamera* camera, hxInlineArray<Vector3, 1>* points) {
  // Uses the camera's LOD and appends world-space corners, three per triangle, after whatever
  // points already holds.
  const hxRenderableLod* lod = points ? chooseLod(camera) : nullptr;
  if (!lod) return;
  hxMeshCornerReader reader;
  hxMeshTriangle triangle;
  for (uint32_t i = 0; i < lod->model.meshCount; ++i) {
    const hxMesh* mesh = lod->model.meshes[i];
    const Matrix4x4 part = hxMeshPartMatrix(&lod->model, mesh, sceneNode->world);
    reader.begin(mesh, hxMeshSkinSkeleton(&lod->model, mesh), false);
    for (uint32_t p = 0; p < mesh->partCount; ++p) {
      const uint32_t count = reader.triangleCount(p);
      for (uint32_t t = 0; t < count; ++t) {
        // A triangle the reader cannot read is skipped, and the loop goes on to the next one.
        if (!reader.read(p, t, &triangle)) continue;
        for (const Vector3& corner : triangle.corners)
          if (!points->pushBack(hxTransformPoint(corner, part))) {
            hxLogStub("mesh component: the LOD point array cannot grow; the rest is dropped\n");
            return;
          }
      }
    }
  }
}

void hxGameEntityComponentMesh::collectGeometry(hxGeometryCollector* collector) {
  // Export uses the first present LOD, whatever any camera would choose.
  const hxRenderableLod* lod = !inert() && collector ? firstPresent(lods) : nullptr;
  if (!lod) return;
  const Matrix4x4* xfm = owner ? owner->getWorldTransform() : nullptr;
  Matrix4x4 toEntity = xfm ? hxMatrix4x4Inverse(*xfm) : hxMatrix4x4Identity();
  if (!hxMatrix4x4IsFinite(toEntity)) {
    // A collapsed entity has no space to express the mesh in; world space stays finite.
    hxLogStub("mesh component: the entity's matrix has no finite inverse; geometry is collected in world space\n");
    toEntity = hxMatrix4x4Identity();
  }
  // The node's matrix times the entity's inverse is the mesh's placement relative to the entity.
  // For a plain Mesh that has followed its entity this is the identity; for an OffsetedMesh it is
  // the offset.
  const Matrix4x4 relative = hxMatrix4x4Multiply(sceneNode->world, toEntity);
  // The tag's four bytes, highest first, become a printable part of the batch name.
  const char tagText[5] = {char(tag >> 24), char(tag >> 16), char(tag >> 8), char(tag), '\0'};
  const char* entityName = owner ? owner->getName() : "";
  hxMeshCornerReader reader;
  hxMeshTriangle triangle;
  for (uint32_t i = 0; i < lod->model.meshCount; ++i) {
    const hxMesh* mesh = lod->model.meshes[i];
    const Matrix4x4 part = hxMeshPartMatrix(&lod->model, mesh, relative);
    const Matrix4x4 inverse = hxMatrix4x4Inverse(part);
    const bool normals = hxMatrix4x4IsFinite(inverse);  // else written as (0, 0, 0)
    char name[256];
    // Batches are named entity_tag_meshIndex, and snprintf cuts any name past 255 characters.
    std::snprintf(name, sizeof(name), "%s_%s_%i", entityName, tagText, int(i));
    hxGeometryBatch* batch = collector->createBatch(name);
    // A mesh the collector gives no batch for is skipped, and the other meshes are still
    // collected.
    if (!batch) continue;
    reader.begin(mesh, hxMeshSkinSkeleton(&lod->model, mesh), normals);
    for (uint32_t p = 0; p < mesh->partCount; ++p) {
      const uint32_t count = reader.triangleCount(p);
      for (uint32_t t = 0; t < count; ++t) {
        if (!reader.read(p, t, &triangle)) continue;
        Vector3 placed[3], turned[3] = {};
        for (int c = 0; c < 3; ++c) {
          placed[c] = hxTransformPoint(triangle.corners[c], part);
          if (normals) turned[c] = normalThrough(triangle.normals[c], inverse.m);
        }
        hxGeometryTriangle positionRecord, normalRecord;
        putCorners(positionRecord.v, placed);
        putCorners(normalRecord.v, turned);
        // A refused triangle ends only this part; later parts and meshes still try to add theirs.
        if (!batch->addTriangle(positionRecord, normalRecord)) break;
      }
    }
  }
}

// ---- OffsetedMesh ----

void hxGameEntityComponentOffsetedMesh::init(hxGameEngineSystems* systems, hxHeap* heap, const uint64_t* values,
                                             const uint32_t* kinds, uint32_t count) {
  // The base init runs first, and the offset is read even when the base init left the component
  // inert.
  hxGameEntityComponentMesh::init(systems, heap, values, kinds, count);
  const Matrix4x4 identity = hxMatrix4x4Identity();
  bool missing = false;
  for (uint32_t e = 0; e < 16; ++e) {
    const uint32_t index = 1 + e;
    // A string in a number's place counts as missing: its value is a pointer, not f32 bits.
    if (index >= count || !values || (kinds && kinds[index] == PropertyString)) {
      offset.m[e] = identity.m[e];
      missing = true;
      continue;
    }
    // Only the low 32 bits carry the float. For example, with count 10, properties 1-9 fill
    // elements 0-8 and elements 9-15 take the identity's values.
    const uint32_t bits = static_cast<uint32_t>(values[index]);
    std::memcpy(&offset.m[e], &bits, sizeof(float));
  }
  if (missing)
    hxLogStub("offseted mesh component: %u properties, not 17 numbers; the offset takes the identity's elements\n",
              count);
  // The entity's matrix is not known until addToWorld, so the node starts at the offset alone.
  if (sceneNode) sceneNode->world = offset;
}

void hxGameEntityComponentOffsetedMesh::setWorldTransform(const Matrix4x4& world) {
  // This is the same product as in addToWorld and postUpdate, so the node's matrix does not depend
  // on which of them ran last.
  if (sceneNode) sceneNode->world = hxMatrix4x4Multiply(offset, world);
}

void hxGameEntityComponentOffsetedMesh::addToWorld(hxGameWorld* world, const Matrix4x4& transform) {
  if (inert()) return;
  sceneNode->world = hxMatrix4x4Multiply(offset, transform);
  enterScene(world);
}

void hxGameEntityComponentOffsetedMesh::postUpdate(hxTimer*, hxGfxCamera*) {
  const Matrix4x4* xfm = ownerTransform();
  if (sceneNode && xfm) sceneNode->world = hxMatrix4x4Multiply(offset, *xfm);
}

uint32_t hxGameEntityComponentOffsetedMesh::getBoundingSphere(float* outSphere) {
  float local[4];
  // The base sphere is in node space without the offset; moving it by the offset expresses it in
  // entity space.
  if (!outSphere || !hxGameEntityComponentMesh::getBoundingSphere(local)) return 0;
  hxSphere moved;
  hxTransformSphere(&moved, {{local[0], local[1], local[2]}, local[3]}, offset);
  outSphere[0] = moved.center.x;
  outSphere[1] = moved.center.y;
  outSphere[2] = moved.center.z;
  outSphere[3] = moved.radius;
  return 1;
}

void hxGameEntityComponentOffsetedMesh::setOffset(const Matrix4x4& newOffset) {
  if (sceneNode) {
    const Matrix4x4 inverse = hxMatrix4x4Inverse(offset);
    if (hxMatrix4x4IsFinite(inverse)) {
      // The old offset's inverse strips that offset from the node's matrix, leaving the entity's,
      // so the new offset takes effect before the next postUpdate. For example, replacing a +2 x
      // translation with a +5 x one shifts the node by +3 on x.
      sceneNode->world = hxMatrix4x4Multiply(newOffset, hxMatrix4x4Multiply(inverse, sceneNode->world));
    } else {
      // The node cannot be taken back to entity space: place it from the entity instead.
      const Matrix4x4* xfm = ownerTransform();
      sceneNode->world = xfm ? hxMatrix4x4Multiply(newOffset, *xfm) : newOffset;
      hxLogStub("offseted mesh component: the old offset has no finite inverse; the node is placed from the entity\n");
    }
  }
  // The offset is stored even when there is no node.
  offset = newOffset;
}

// ---- override and registration ----

void hxApplyMeshLightMapOverride(hxGameEngineSystems*, hxGameEntityComponent* component,
                                 const hxComponentOverride* override) {
  // The cast holds because the override is registered for TypeMesh only.
  auto* mesh = static_cast<hxGameEntityComponentMesh*>(component);
  if (mesh->inert()) {
    hxLogStub("mesh light-map override: the component is inert; skipped\n");
    return;
  }
  // Payload words: 0 is the LOD slot, 1 the light-map index, and 2-5 the light-map coordinates as
  // floats.
  const uint32_t slot = override->value.words[0];
  if (slot >= hxMeshLodSlots || !mesh->lods->lods[slot]) {
    hxLogStub("mesh light-map override: LOD slot %u holds no LOD; skipped\n", slot);
    return;
  }
  hxRenderableLod* lod = mesh->lods->lods[slot];
  lod->lightMapIndex = override->value.ints[1];
  for (int i = 0; i < 4; ++i) lod->lightMapCoords[i] = override->value.floats[2 + i];
}

void hxRenderSceneRegisterComponentTypes(hxGameEntityManager* manager) {
  manager->registerComponentType(TypeMesh, hxConstructComponent<hxGameEntityComponentMesh>);
  manager->registerComponentType(TypeOffsetedMesh, hxConstructComponent<hxGameEntityComponentOffsetedMesh>);
  hxGameWorldManager* worlds = manager->engineSystems ? manager->engineSystems->worldManager : nullptr;
  // The light-map override is registered for TypeMesh only, so OffsetedMesh components do not
  // receive it.
  if (worlds) worlds->registerComponentOverride(OverrideMeshLightMap, TypeMesh, hxApplyMeshLightMapOverride);
}

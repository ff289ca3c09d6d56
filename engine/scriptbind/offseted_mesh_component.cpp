// GameEntityComponentOffsetedMesh: the offset of an OffsetedMesh component. Every setter builds a
// whole new offset (translation, rotation in degrees about x, then y, then z, or scale alone)
// and hands it to the component's setOffset, which moves the node at once. A null component or
// one of another type gives the fallbacks, logged.
#include "engine/render/scene/components/mesh_component.h"
#include "engine/scriptbind/binding.h"
#include "engine/scriptbind/class_fallbacks.h"
#include "engine/scriptbind/value_classes.h"

namespace {

constexpr uint32_t kTypes[] = {TypeOffsetedMesh};

// Only TypeOffsetedMesh passes (count 1 matches kTypes). The function name is handed on so that
// any log line names the script call that was refused.
hxGameEntityComponentOffsetedMesh* meshOf(hxGameEntityComponent* c, const char* function) {
  return static_cast<hxGameEntityComponentOffsetedMesh*>(hxScriptComponent(c, kTypes, 1, function));
}

Matrix4x4 getOffset(hxGameEntityComponent* c) {
  const hxGameEntityComponentOffsetedMesh* mesh = meshOf(c, "GameEntityComponentOffsetedMesh.getOffset");
  return mesh ? mesh->offset : hxMatrix4x4Identity();
}

// The translation is read from elements 12, 13 and 14, the same slots setOffsetTranslation fills.
// When no component is found, the zero vector comes back instead.
Vector3 getOffsetTranslation(hxGameEntityComponent* c) {
  const hxGameEntityComponentOffsetedMesh* mesh = meshOf(c, "GameEntityComponentOffsetedMesh.getOffsetTranslation");
  if (!mesh) return {0.0f, 0.0f, 0.0f};
  return {mesh->offset.m[12], mesh->offset.m[13], mesh->offset.m[14]};
}

void setOffset(hxGameEntityComponent* c, const Matrix4x4* offset) {
  if (auto* mesh = meshOf(c, "GameEntityComponentOffsetedMesh.setOffset")) mesh->setOffset(*offset);
}

// Builds an identity matrix with t in elements 12 to 14. For example, t = (1, 2, 3) gives the last
// four elements 1, 2, 3, 1, so any rotation or scale held before is dropped.
void setOffsetTranslation(hxGameEntityComponent* c, const Vector3* t) {
  if (auto* mesh = meshOf(c, "GameEntityComponentOffsetedMesh.setOffsetTranslation"))
    mesh->setOffset({{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, t->x, t->y, t->z, 1}});
}

// The degrees go to hxScriptRotationXYZ as they are. This file does no conversion or wrapping of
// the angles.
void setOffsetRotation(hxGameEntityComponent* c, const Vector3* degrees) {
  if (auto* mesh = meshOf(c, "GameEntityComponentOffsetedMesh.setOffsetRotation"))
    mesh->setOffset(hxScriptRotationXYZ(degrees->x, degrees->y, degrees->z));
}

// Puts s.x, s.y and s.z on the diagonal (elements 0, 5, 10) and leaves the translation at zero. A
// component of 0 flattens the mesh along that axis.
void setOffsetScale(hxGameEntityComponent* c, const Vector3* s) {
  if (auto* mesh = meshOf(c, "GameEntityComponentOffsetedMesh.setOffsetScale"))
    mesh->setOffset({{s->x, 0, 0, 0, 0, s->y, 0, 0, 0, 0, s->z, 0, 0, 0, 0, 1}});
}

// Script names, paired by position with kFallbacks below. The static_assert checks only that the
// counts agree, not that the names line up.
const hxScriptFunction kFunctions[] = {
    {"getOffset", hxScriptFn<getOffset>},
    {"getOffsetTranslation", hxScriptFn<getOffsetTranslation>},
    {"setOffset", hxScriptFn<setOffset>},
    {"setOffsetTranslation", hxScriptFn<setOffsetTranslation>},
    {"setOffsetRotation", hxScriptFn<setOffsetRotation>},
    {"setOffsetScale", hxScriptFn<setOffsetScale>},
};
const hxScriptClassDesc kOffsetedMesh = hxScriptClassOf("GameEntityComponentOffsetedMesh", kFunctions);

const hxScriptFallback kFallbacks[] = {
    {"getOffset", "identity"},
    {"getOffsetTranslation", "(0, 0, 0)"},
    {"setOffset", "none"},
    {"setOffsetTranslation", "none"},
    {"setOffsetRotation", "none"},
    {"setOffsetScale", "none"},
};
static_assert(sizeof kFallbacks / sizeof kFallbacks[0] == sizeof kFunctions / sizeof kFunctions[0]);

}  // namespace

// count is written without a null check, so callers must pass a valid pointer.
const hxScriptFallback* hxScriptOffsetedMeshFallbacks(uint32_t* count) {
  *count = sizeof kFallbacks / sizeof kFallbacks[0];
  return kFallbacks;
}

// Each call builds a new binder over the one shared descriptor kOffsetedMesh.
hxScriptClass* hxScriptBindGameEntityComponentOffsetedMeshCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<hxScriptTableClass>(host, &kOffsetedMesh);
}

// The main-menu level's rows: a camera named "Camera_1" whose Camera component is tagged "_cam"
// (the menu state looks it up by both), a floor and three blocks drawn with one box model, one
// renderable and one shader set, a shadow-casting sun and a sky light for the ambient.
#include "tools/sample/sample_level.h"

#include <cstring>

#include "engine/framework/component.h"
#include "tools/content/framework_files.h"
#include "tools/content/render_files.h"
#include "tools/content/shader_files.h"
#include "tools/sample/sample_names.h"

namespace {

EntFile::Property word(uint32_t value) { return hxSampleWord(value); }
EntFile::Property real(float value) { return hxSampleReal(value); }

// A placement scaled by (sx, sy, sz) and moved to (x, y, z), rows the axes (row-vector layout).
Matrix4x4 placed(float sx, float sy, float sz, float x, float y, float z) {
  return {{sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, x, y, z, 1}};
}

// A light's frame: row 2 its direction; rows 0-2 right-handed and orthonormal.
Matrix4x4 lightFrame(Vector3 x, Vector3 y, Vector3 direction, Vector3 at) {
  return {{x.x, x.y, x.z, 0, y.x, y.y, y.z, 0, direction.x, direction.y, direction.z, 0, at.x, at.y, at.z, 1}};
}

std::vector<uint8_t> level() { return hxSampleLevelBytes(hxSampleMenuLevelEntries()); }

std::vector<uint8_t> cameraTemplate() {
  EntFile f;
  f.components.push_back(
      {TypeCamera, tag("_cam"), {real(hxSampleCameraFov), real(hxSampleCameraNear), real(hxSampleCameraFar)}});
  return f.bytes();
}

std::vector<uint8_t> blockTemplate() {
  EntFile f;
  f.dynamic = 0;
  f.components.push_back({TypeMesh, tag("mesh"), {EntFile::text(hxSampleBlockLods)}});
  return f.bytes();
}

// A directional light (kind 0): colour, shadow casting, shadow distance and fade-out, shadow
// alpha, the described flag, shadow back-off and the scene's value.
std::vector<uint8_t> lightTemplate(Vector3 colour, bool castsShadow) {
  EntFile f;
  f.dynamic = 0;
  f.components.push_back({TypeLight,
                          tag("lght"),
                          {word(0), real(colour.x), real(colour.y), real(colour.z), word(castsShadow ? 1 : 0),
                           real(60.0f), real(10.0f), real(1.0f), word(0), real(20.0f), real(0.0f)}});
  return f.bytes();
}
std::vector<uint8_t> sunTemplate() { return lightTemplate({1.0f, 0.95f, 0.85f}, true); }
std::vector<uint8_t> skyTemplate() { return lightTemplate({0.25f, 0.3f, 0.4f}, false); }

std::vector<uint8_t> blockModel() {
  ModelFile f;
  f.meshes = {boxMesh()};
  return f.bytes();
}

std::vector<uint8_t> blockRenderable() {
  RenderableFile f;
  f.model = hxSampleBlockModel;
  f.entries = {{0, 0, hxSampleBlockMaterial}};
  return f.bytes();
}

// One LOD for every distance (thresholds are squared distances); the shadow LOD by distance.
std::vector<uint8_t> blockLods() {
  MeshLodFile f;
  f.flags = 0;  // static
  f.entries = {{0, 1.0e8f, hxSampleBlockRenderable}};
  return f.bytes();
}

// An opaque, shadow-casting set without textures or parameters over the sample's shaders.
std::vector<uint8_t> blockMaterial() {
  SetDescription f;
  f.flags = 0x1;
  f.baseName = hxSampleShaderBase;
  return f.bytes();
}

}  // namespace

// Component property kinds: every number is an 8-byte slot whose low word the component reads.
constexpr uint32_t kNumberKind = 1;

EntFile::Property hxSampleWord(uint32_t value) { return EntFile::number(kNumberKind, value); }
EntFile::Property hxSampleReal(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return EntFile::number(kNumberKind, bits);
}

std::vector<uint8_t> hxSampleLevelBytes(const std::vector<hxSampleLevelEntry>& entries,
                                        const std::vector<std::string>& lightMapTextures) {
  LvlFile f;
  for (const hxSampleLevelEntry& e : entries) {
    LvlFile::Entry entry;
    entry.path = e.templatePath;
    entry.name = e.name;
    entry.matrix = e.matrix;
    entry.components = e.overrides;
    f.entries.push_back(entry);
  }
  f.lightMapTextures = lightMapTextures;
  return f.bytes();
}

const std::vector<hxSampleLevelEntry>& hxSampleMenuLevelEntries() {
  static const std::vector<hxSampleLevelEntry> entries = {
      {"Camera_1", hxSampleCameraTemplate, placed(1, 1, 1, 0, 2.5f, 12)},
      {"Floor", hxSampleBlockTemplate, placed(24, 0.2f, 24, 0, -0.1f, 0)},
      {"Block_1", hxSampleBlockTemplate, placed(2, 2, 2, -4, 1, -2)},
      {"Block_2", hxSampleBlockTemplate, placed(1.5f, 3, 1.5f, 0, 1.5f, -5)},
      {"Block_3", hxSampleBlockTemplate, placed(1, 1, 1, 3.5f, 0.5f, 0)},
      {"Sun", hxSampleSunTemplate, lightFrame({1, 0, 0}, {0, -0.6f, 0.8f}, {0, -0.8f, -0.6f}, {0, 10, 0})},
      {"Sky", hxSampleSkyTemplate, lightFrame({1, 0, 0}, {0, 0, 1}, {0, -1, 0}, {0, 20, 0})},
  };
  return entries;
}

std::vector<hxSampleRow> hxSampleLevelRows() {
  std::vector<hxSampleFieldName> levelNames;
  for (const hxSampleLevelEntry& e : hxSampleMenuLevelEntries()) {
    levelNames.push_back({"entity name", e.name, hxSampleEntityNameMax});
    levelNames.push_back({"template path", e.templatePath, hxSampleContentStringMax});
  }
  const hxSampleFieldName lodPath = {"mesh LOD description path", hxSampleBlockLods, hxSampleContentStringMax};
  return {
      {hxSampleMenuLevelPath, "main-menu state (world manager's level cache)", "LvlFile",
       "version 3: Camera_1, Floor, Block_1-3, Sun, Sky at their matrices; no groups, sequences, light maps or cells",
       hxSampleNameFree, level, levelNames},
      {hxSampleCameraTemplate, "entity manager (template cache)", "EntFile",
       "one Camera component tagged _cam: fov 1.0 rad, near 0.5, far 500", hxSampleNameFree, cameraTemplate},
      {hxSampleBlockTemplate, "entity manager (template cache)", "EntFile",
       "static; one Mesh component tagged mesh naming the block's LOD description", hxSampleNameFree, blockTemplate,
       {lodPath}},
      {hxSampleSunTemplate, "entity manager (template cache)", "EntFile",
       "static; one directional Light tagged lght, warm white, casting shadows to 60 (fade 10)", hxSampleNameFree,
       sunTemplate},
      {hxSampleSkyTemplate, "entity manager (template cache)", "EntFile",
       "static; one directional Light tagged lght, dim blue, no shadow: the ambient's coefficients",
       hxSampleNameFree, skyTemplate},
      {hxSampleBlockModel, "model cache", "ModelFile", "version 2, one unit box mesh: 24 vertices, 36 indices",
       hxSampleNameFree, blockModel},
      {hxSampleBlockRenderable, "renderable loader", "RenderableFile",
       "version 2: the box model, part 0 drawn with the block material", hxSampleNameFree, blockRenderable},
      {hxSampleBlockLods, "mesh component (LOD table loader)", "MeshLodFile",
       "version 1, static, shadow LOD by distance; LOD 0 the block renderable at every distance", hxSampleNameFree,
       blockLods},
      {hxSampleBlockMaterial, "shader-set cache", "SetDescription",
       "version 6, opaque and casting, no textures or parameters, base name the sample's lit shader set",
       hxSampleNameFree, blockMaterial, {{"shader-set base name", hxSampleShaderBase, 202}}},
  };
}

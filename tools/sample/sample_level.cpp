// The main-menu level's rows: a camera named "Camera_1" whose Camera component is tagged "_cam"
// (the menu state looks it up by both) with its bloom overridden, a floor and three blocks (box
// surfaces of their own sizes with textured materials), a shadow-casting sun and a sky light for
// the ambient, a pane of tinted glass in front of Block_2 (drawn in the transparent pass), three
// figures of the enemy's model, coat and idle state beside the blocks, and the untextured block
// material the combat area's drops are drawn with.
#include "tools/sample/sample_level.h"

#include <cstring>

#include "engine/framework/component.h"
#include "engine/framework/level.h"
#include "engine/render/camera.h"
#include "engine/render/constant_buffer.h"
#include "tools/content/framework_files.h"
#include "tools/content/image.h"
#include "tools/content/render_files.h"
#include "tools/content/shader_files.h"
#include "tools/sample/sample_boxes.h"
#include "tools/sample/sample_combat.h"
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

hxSampleFacts cameraFacts() {
  hxSampleFacts facts;
  facts.components = {{tag("_cam"), TypeCamera, {}}};
  return facts;
}

// The floor and the blocks: per-face uvs tiled to each face's size, so the floor's checker has
// 1 m cells (the texture's 8 cells three times over 24 m) and the blocks' slate repeats once a
// metre (Block_2's tiling fits its faces across z, the ones the camera sees). Their tints keep
// the sunlit tops (sun at 0.8 plus the sky's ambient) below 1, so lit faces, sides and shadows
// read apart.
constexpr hxSampleBoxModel kMenuBoxes[] = {
    {"menu_floor", {24, 0.2f, 24}, BoxUvs::PerFace, hxSampleFloorTexture, {0.8f, 0.8f, 0.8f, 1}, {3, 3, 0, 0}, false},
    {"menu_block_1", {2, 2, 2}, BoxUvs::PerFace, hxSampleWallTexture, {0.9f, 0.9f, 0.9f, 1}, {2, 2, 0, 0}, false},
    {"menu_block_2", {1.5f, 3, 1.5f}, BoxUvs::PerFace, hxSampleWallTexture, {0.9f, 0.9f, 0.9f, 1}, {1.5f, 3, 0, 0},
     false},
    {"menu_block_3", {1, 1, 1}, BoxUvs::PerFace, hxSampleWallTexture, {0.9f, 0.9f, 0.9f, 1}, {1, 1, 0, 0}, false},
};
constexpr size_t kMenuBoxCount = sizeof(kMenuBoxes) / sizeof(kMenuBoxes[0]);
static_assert(kMenuBoxCount == sizeof(hxSampleMenuBoxTemplates) / sizeof(hxSampleMenuBoxTemplates[0]));

// A box's template: static, one Mesh component naming its LOD description.
template <size_t B>
std::vector<uint8_t> boxTemplate() {
  EntFile f;
  f.dynamic = 0;
  f.components.push_back({TypeMesh, tag("mesh"), {EntFile::text(hxSampleBoxPath(kMenuBoxes[B], ".lod"))}});
  return f.bytes();
}

template <size_t B>
void addBoxRows(std::vector<hxSampleRow>* rows, const char* what) {
  const hxSampleFieldName lods = {"mesh LOD description path", hxSampleBoxPath(kMenuBoxes[B], ".lod"),
                                  hxSampleContentStringMax};
  rows->push_back({hxSampleMenuBoxTemplates[B], "entity manager (template cache)", "EntFile",
                   "static; one Mesh component tagged mesh naming the box's LOD description", hxSampleNameFree,
                   boxTemplate<B>, {lods}});
  hxSampleAddBox<kMenuBoxes, B>(rows, what);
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

// A renderable drawing part 0 of the model with the material.
std::vector<uint8_t> renderableOf(const char* model, const char* material) {
  RenderableFile f;
  f.model = model;
  f.entries = {{0, 0, material}};
  return f.bytes();
}

// A static LOD description: the renderable as LOD 0 at every distance (thresholds are squared
// distances); the shadow LOD by distance.
std::vector<uint8_t> staticLodsOf(const char* renderable) {
  MeshLodFile f;
  f.flags = 0;  // static
  f.entries = {{0, 1.0e8f, renderable}};
  return f.bytes();
}

// A figure: the character's layers (idle, its default state) on joint LOD 0 and the skinned
// figure in the enemy's coat, posed from the animation only. Dynamic, so its pose runs.
std::vector<uint8_t> figureTemplate() {
  EntFile f;
  f.components.push_back({TypeAnimLayers, tag("anim"), {EntFile::text(hxSampleCharacterLayers), word(0)}});
  f.components.push_back({TypeSkeletalMesh, tag("mesh"), {EntFile::text(hxSampleEnemyFigureLods), word(1), word(0)}});
  return f.bytes();
}

// ---- the glass pane

std::vector<uint8_t> glassTemplate() {
  EntFile f;
  f.dynamic = 0;
  f.components.push_back({TypeMesh, tag("mesh"), {EntFile::text(hxSampleGlassLods)}});
  return f.bytes();
}

// A thin box of the pane's size about its own origin (the level moves it), with per-face uvs.
std::vector<uint8_t> glassModel() {
  ModelFile f;
  f.meshes = {boxMesh({0, 0, 0}, hxSampleGlassSize, BoxUvs::PerFace)};
  return f.bytes();
}

std::vector<uint8_t> glassRenderable() { return renderableOf(hxSampleGlassModel, hxSampleGlassMaterial); }
std::vector<uint8_t> glassLods() { return staticLodsOf(hxSampleGlassRenderable); }

// Depth-sorted (drawn in the transparent pass), casting no shadow: a white tint at the pane's
// opacity over its texture, the texture once across each face.
std::vector<uint8_t> glassMaterial() {
  SetDescription f;
  f.flags = hxShaderSetDepthSorted;
  f.baseName = hxSampleTranslucentBase;
  f.textures = {hxSampleGlassTexture};
  f.parameters = {{"materialColor", hxConstantFloat4, 1, 0}, {"uvScaleOffset", hxConstantFloat4, 1, 16}};
  const float block[8] = {1, 1, 1, hxSampleGlassOpacity, 1, 1, 0, 0};
  f.defaults.resize(sizeof(block));
  std::memcpy(f.defaults.data(), block, sizeof(block));
  return f.bytes();
}

// The pane's colour: a pale blue-green with a lighter frame of 4 texels and a faint diagonal
// streak, in sRGB (format and view 29) with mips averaged in linear light, as colour textures are.
std::vector<uint8_t> glassTexture() {
  constexpr uint32_t kSide = 64;
  Image image(kSide, kSide);
  image.fill({150, 205, 215, 255});
  for (uint32_t k = 0; k < kSide; ++k) image.rect(k, k, k + 6 < kSide ? k + 6 : kSide, k + 1, {190, 230, 235, 255});
  image.border(0, 0, kSide, kSide, {225, 245, 250, 255});
  image.border(1, 1, kSide - 1, kSide - 1, {225, 245, 250, 255});
  image.border(2, 2, kSide - 2, kSide - 2, {210, 238, 244, 255});
  image.border(3, 3, kSide - 3, kSide - 3, {210, 238, 244, 255});
  return mippedTexture(image, hxGpuFormatR8G8B8A8UnormSrgb).bytes();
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
    entry.flags = e.flags;
    f.entries.push_back(entry);
  }
  f.lightMapTextures = lightMapTextures;
  return f.bytes();
}

// The camera's tone map: its defaults with the bloom's threshold and scale of the menu.
LvlFile::ComponentOverride menuToneMap() {
  float values[hxToneMapParamCount];
  std::memcpy(values, hxGfxCamera{}.toneMap, sizeof(values));
  values[hxToneMapBloomThreshold] = hxSampleMenuBloomThreshold;
  values[hxToneMapBloomScale] = hxSampleMenuBloomScale;
  std::vector<uint32_t> words(hxToneMapParamCount);
  std::memcpy(words.data(), values, sizeof(values));
  return LvlFile::words(tag("_cam"), TypeCamera, OverrideCameraToneMap, words);
}

const std::vector<hxSampleLevelEntry>& hxSampleMenuLevelEntries() {
  const Vector3 g = hxSampleGlassCentre;
  static const std::vector<hxSampleLevelEntry> entries = {
      {"Camera_1", hxSampleCameraTemplate, placed(1, 1, 1, 0, 2.5f, 12), {menuToneMap()}},
      {"Floor", hxSampleMenuBoxTemplates[0], placed(1, 1, 1, 0, -0.1f, 0)},
      {"Block_1", hxSampleMenuBoxTemplates[1], placed(1, 1, 1, -4, 1, -2)},
      {"Block_2", hxSampleMenuBoxTemplates[2], placed(1, 1, 1, 0, 1.5f, -5)},
      {"Block_3", hxSampleMenuBoxTemplates[3], placed(1, 1, 1, 3.5f, 0.5f, 0)},
      {"Sun", hxSampleSunTemplate, lightFrame({1, 0, 0}, {0, -0.6f, 0.8f}, {0, -0.8f, -0.6f}, {0, 10, 0})},
      {"Sky", hxSampleSkyTemplate, lightFrame({1, 0, 0}, {0, 0, 1}, {0, -1, 0}, {0, 20, 0})},
      {"Glass", hxSampleGlassTemplate, placed(1, 1, 1, g.x, g.y, g.z)},
      // Standing on the floor (the figure's centre hxSampleCharacterCentre above its feet).
      {"Figure_1", hxSampleFigureTemplate, placed(1, 1, 1, -1.9f, hxSampleCharacterCentre, -1.5f)},
      {"Figure_2", hxSampleFigureTemplate, placed(1, 1, 1, 1.9f, hxSampleCharacterCentre, -4)},
      {"Figure_3", hxSampleFigureTemplate, placed(1, 1, 1, 3.0f, hxSampleCharacterCentre, -2.5f)},
  };
  return entries;
}

std::vector<hxSampleRow> hxSampleLevelRows() {
  std::vector<hxSampleFieldName> levelNames;
  for (const hxSampleLevelEntry& e : hxSampleMenuLevelEntries()) {
    levelNames.push_back({"entity name", e.name, hxSampleEntityNameMax});
    levelNames.push_back({"template path", e.templatePath, hxSampleContentStringMax});
  }
  const hxSampleFieldName glassLodPath = {"mesh LOD description path", hxSampleGlassLods, hxSampleContentStringMax};
  std::vector<hxSampleRow> rows = {
      {hxSampleMenuLevelPath, "main-menu state (world manager's level cache)", "LvlFile",
       "version 3: Camera_1 (a kind-7 override: bloom threshold 1.0, scale 0.5), Floor, Block_1-3, Sun, Sky, Glass, "
       "Figure_1-3 at their matrices; no groups, sequences, light maps or cells",
       hxSampleNameFree, level, levelNames},
      {hxSampleCameraTemplate, "entity manager (template cache)", "EntFile",
       "one Camera component tagged _cam: fov 1.0 rad, near 0.5, far 500", hxSampleNameFree, cameraTemplate, {},
       hxSampleContentPlain, {}, {}, nullptr, cameraFacts},
      {hxSampleSunTemplate, "entity manager (template cache)", "EntFile",
       "static; one directional Light tagged lght, warm white, casting shadows to 60 (fade 10)", hxSampleNameFree,
       sunTemplate},
      {hxSampleSkyTemplate, "entity manager (template cache)", "EntFile",
       "static; one directional Light tagged lght, dim blue, no shadow: the ambient's coefficients",
       hxSampleNameFree, skyTemplate},
      {hxSampleBlockMaterial, "shader-set cache", "SetDescription",
       "version 6, opaque and casting, no textures or parameters, base name the sample's lit shader set: the "
       "combat area's drops",
       hxSampleNameFree, blockMaterial, {{"shader-set base name", hxSampleShaderBase, 202}}},
      {hxSampleFigureTemplate, "entity manager (template cache)", "EntFile",
       "AnimLayers tagged anim (the character's layers, joint LOD 0), SkeletalMesh tagged mesh (the enemy's coat, "
       "update mode 1, no reset)",
       hxSampleNameFree, figureTemplate,
       {{"path", hxSampleCharacterLayers, hxSampleContentStringMax},
        {"mesh LOD description path", hxSampleEnemyFigureLods, hxSampleContentStringMax}}},
      {hxSampleGlassTemplate, "entity manager (template cache)", "EntFile",
       "static; one Mesh component tagged mesh naming the glass pane's LOD description", hxSampleNameFree,
       glassTemplate, {glassLodPath}},
      {hxSampleGlassModel, "model cache", "ModelFile",
       "version 2, one thin box mesh 2.4 x 2.6 x 0.05 with HX_UV0 per face: 24 vertices, 36 indices", hxSampleNameFree,
       glassModel},
      {hxSampleGlassRenderable, "renderable loader", "RenderableFile",
       "version 2: the pane's model, part 0 drawn with the glass material", hxSampleNameFree, glassRenderable},
      {hxSampleGlassLods, "mesh component (LOD table loader)", "MeshLodFile",
       "version 1, static; LOD 0 the pane's renderable at every distance", hxSampleNameFree, glassLods},
      {hxSampleGlassMaterial, "shader-set cache", "SetDescription",
       "version 6, depth-sorted (0x20), no shadow; materialColor (1, 1, 1, 0.35) @0, uvScaleOffset (1, 1, 0, 0) @16, "
       "the pane's texture; base name the sample's translucent set",
       hxSampleNameFree, glassMaterial,
       {{"shader-set base name", hxSampleTranslucentBase, 202}, {"texture name", hxSampleGlassTexture, hxSampleContentStringMax}}},
      {std::string(hxSampleGlassTexture) + "_win_d3d", "texture cache (shader set)", "Image",
       "R8G8B8A8_UNORM_SRGB (29) 64 x 64: pale blue-green, a lighter 4-texel frame and a diagonal streak",
       hxSampleNameFree, glassTexture},
  };
  addBoxRows<0>(&rows, "version 2, one 24 x 0.2 x 24 box mesh with per-face uvs: the floor");
  addBoxRows<1>(&rows, "version 2, one 2 m box mesh with per-face uvs: Block_1");
  addBoxRows<2>(&rows, "version 2, one 1.5 x 3 x 1.5 box mesh with per-face uvs: Block_2");
  addBoxRows<3>(&rows, "version 2, one 1 m box mesh with per-face uvs: Block_3");
  return rows;
}

// The main-menu level of the sample package: the level file, its entity templates, the box
// surfaces of its floor and blocks, the glass pane, and the untextured block material. The names
// and values are here so that the tests read the files back against them.
#pragma once
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "tools/content/framework_files.h"
#include "tools/sample/generator.h"

constexpr const char* hxSampleMenuLevelPath = "action/level/main/main_menu/main_menu.lvl";
constexpr const char* hxSampleCameraTemplate = "action/level/main/main_menu/camera.ent";
// The floor's and the blocks' templates, each naming its own box surface
// (action/model/menu_floor/, menu_block_1/ to menu_block_3/).
constexpr const char* hxSampleMenuBoxTemplates[4] = {
    "action/level/main/main_menu/floor.ent", "action/level/main/main_menu/block_1.ent",
    "action/level/main/main_menu/block_2.ent", "action/level/main/main_menu/block_3.ent"};
constexpr const char* hxSampleSunTemplate = "action/level/main/main_menu/sun.ent";
constexpr const char* hxSampleSkyTemplate = "action/level/main/main_menu/sky.ent";
// The untextured material of the sample's plain boxes (the drops).
constexpr const char* hxSampleBlockMaterial = "action/model/menu_block/menu_block.shs";
constexpr const char* hxSampleFigureTemplate = "action/level/main/main_menu/figure.ent";
constexpr const char* hxSampleGlassTemplate = "action/level/main/main_menu/glass.ent";
constexpr const char* hxSampleGlassModel = "action/model/sample_glass/sample_glass.mdl";
constexpr const char* hxSampleGlassRenderable = "action/model/sample_glass/sample_glass.rnd";
constexpr const char* hxSampleGlassLods = "action/model/sample_glass/sample_glass.lod";
constexpr const char* hxSampleGlassMaterial = "action/model/sample_glass/sample_glass.shs";
constexpr const char* hxSampleGlassTexture = "action/model/sample_glass/sample_glass.tex";

// The camera's template properties: horizontal field of view in radians, near and far.
constexpr float hxSampleCameraFov = 1.0f;
constexpr float hxSampleCameraNear = 0.5f;
constexpr float hxSampleCameraFar = 500.0f;
// The camera's bloom as the level overrides it: the threshold above which a pixel glows and the
// glow's scale (the camera's defaults are 2.0 and 0.1, under which nothing the sun lights glows).
constexpr float hxSampleMenuBloomThreshold = 1.0f;
constexpr float hxSampleMenuBloomScale = 0.5f;
// The glass pane between the camera and Block_2: its size, its centre and its opacity.
constexpr Vector3 hxSampleGlassSize = {2.4f, 2.6f, 0.05f};
constexpr Vector3 hxSampleGlassCentre = {0.0f, 1.5f, 3.0f};
constexpr float hxSampleGlassOpacity = 0.35f;

// One entry of the level: its entity name, its template, its matrix and the overrides of its
// components.
struct hxSampleLevelEntry {
  const char* name;
  const char* templatePath;
  Matrix4x4 matrix;
  std::vector<LvlFile::ComponentOverride> overrides = {};
  uint32_t flags = 1;  // bit 0: the world adds the entity with the level
};

// A level file of the entries in order: version 3 without groups, sequences or cells, with the
// light maps' texture names (two per map: irradiance, then mask).
std::vector<uint8_t> hxSampleLevelBytes(const std::vector<hxSampleLevelEntry>& entries,
                                        const std::vector<std::string>& lightMapTextures = {});
// A component's number property: a word, or a float's bits.
EntFile::Property hxSampleWord(uint32_t value);
EntFile::Property hxSampleReal(float value);

// The level's entries in file order: the camera (its tone map overridden for a visible bloom),
// the floor and the blocks (a template each), the sun that lights and shadows them, the sky light
// the light manager folds into the ambient, the glass pane, and three idle figures in the
// enemy's coat beside the blocks (one template: one instanced skinned run).
const std::vector<hxSampleLevelEntry>& hxSampleMenuLevelEntries();

// The level's rows of the manifest: the level, its templates, the boxes' and the pane's render
// content, and the block material.
std::vector<hxSampleRow> hxSampleLevelRows();

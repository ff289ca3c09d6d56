// The main-menu level of the sample package: the level file, its entity templates and the one
// model, renderable, LOD description and shader set its blocks are drawn with. The names and
// values are here so that the tests read the files back against them.
#pragma once
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "tools/content/framework_files.h"
#include "tools/sample/generator.h"

constexpr const char* hxSampleMenuLevelPath = "action/level/main/main_menu/main_menu.lvl";
constexpr const char* hxSampleCameraTemplate = "action/level/main/main_menu/camera.ent";
constexpr const char* hxSampleBlockTemplate = "action/level/main/main_menu/block.ent";
constexpr const char* hxSampleSunTemplate = "action/level/main/main_menu/sun.ent";
constexpr const char* hxSampleSkyTemplate = "action/level/main/main_menu/sky.ent";
constexpr const char* hxSampleBlockModel = "action/model/menu_block/menu_block.mdl";
constexpr const char* hxSampleBlockRenderable = "action/model/menu_block/menu_block.rnd";
constexpr const char* hxSampleBlockLods = "action/model/menu_block/menu_block.lod";
constexpr const char* hxSampleBlockMaterial = "action/model/menu_block/menu_block.shs";

// The camera's template properties: horizontal field of view in radians, near and far.
constexpr float hxSampleCameraFov = 1.0f;
constexpr float hxSampleCameraNear = 0.5f;
constexpr float hxSampleCameraFar = 500.0f;

// One entry of the level: its entity name, its template, its matrix and its component
// overrides.
struct hxSampleLevelEntry {
  const char* name;
  const char* templatePath;
  Matrix4x4 matrix;
  std::vector<LvlFile::ComponentOverride> overrides = {};
};

// A level file of the entries in order: version 3 without groups, sequences or cells, with the
// light maps' texture names (two per map: irradiance, then mask).
std::vector<uint8_t> hxSampleLevelBytes(const std::vector<hxSampleLevelEntry>& entries,
                                        const std::vector<std::string>& lightMapTextures = {});
// A component's number property: a word, or a float's bits.
EntFile::Property hxSampleWord(uint32_t value);
EntFile::Property hxSampleReal(float value);

// The level's entries in file order: the camera, the floor and the blocks (one template), the
// sun that lights and shadows them, and the sky light the light manager folds into the ambient.
const std::vector<hxSampleLevelEntry>& hxSampleMenuLevelEntries();

// The level's rows of the manifest: the level, its templates and the blocks' render content.
std::vector<hxSampleRow> hxSampleLevelRows();

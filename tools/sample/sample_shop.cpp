// The upgrade shop's preview level and its templates (see sample_shop.h).
#include "tools/sample/sample_shop.h"

#include <cmath>
#include <string>

#include "engine/core/fourcc.h"
#include "engine/framework/component.h"
#include "engine/framework/entity.h"
#include "tools/content/framework_files.h"
#include "tools/sample/sample_combat.h"

namespace {

// A frame of three rows and a translation.
Matrix4x4 frame(Vector3 r0, Vector3 r1, Vector3 r2, Vector3 t) {
  return {{r0.x, r0.y, r0.z, 0, r1.x, r1.y, r1.z, 0, r2.x, r2.y, r2.z, 0, t.x, t.y, t.z, 1}};
}
Vector3 normalised(Vector3 v) {
  const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return {v.x / l, v.y / l, v.z / l};
}
Vector3 cross(Vector3 a, Vector3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// The camera stands on the line from the figure's place through the costume's place, 7 m beyond
// the latter, so both lie on one line of sight: the figure 23 m away, the costume close up. Its
// view is turned left of that line so the figure stands in the screen's open upper right, and
// tilted down so its feet are above the screen's middle.
Matrix4x4 cameraFrame() {
  const float figureX = hxSampleShopFigureAt[0], figureZ = hxSampleShopFigureAt[1];
  const float costumeX = figureX + 7.4f, costumeZ = figureZ + 14.0f;
  const Vector3 along = normalised({costumeX - figureX, 0, costumeZ - figureZ});
  const Vector3 eye = {costumeX + 7 * along.x, 1.5f, costumeZ + 7 * along.z};
  const Vector3 target = {figureX, 0.57f, figureZ};
  Vector3 forward = normalised({target.x - eye.x, target.y - eye.y, target.z - eye.z});
  const float turn = 0.115f, c = std::cos(turn), s = std::sin(turn);
  forward = normalised({c * forward.x + s * forward.z, forward.y, -s * forward.x + c * forward.z});
  const Vector3 right = normalised(cross(forward, {0, 1, 0}));
  const Vector3 up = cross(right, forward);
  return frame(right, up, {-forward.x, -forward.y, -forward.z}, eye);
}

std::vector<uint8_t> shopLevel() { return hxSampleLevelBytes(hxSampleShopLevelEntries()); }

std::vector<uint8_t> shopCameraTemplate() {
  EntFile f;
  f.components.push_back({TypeCamera, tag("_cam"),
                          {hxSampleReal(hxSampleShopCameraFov), hxSampleReal(hxSampleCameraNear),
                           hxSampleReal(hxSampleCameraFar)}});
  return f.bytes();
}

// An item: the drops' box with the hit effect's sparks, which the shop restarts as it shows it.
std::vector<uint8_t> itemTemplate() {
  EntFile f;
  f.components.push_back({TypeMesh, tag("mesh"), {EntFile::text(hxSampleDropLods())}});
  f.components.push_back(hxSampleEffectComponent("fx", hxSampleHitEffect, true));
  return f.bytes();
}

// A locator: a place with its own transform block (the shop reads its world transform), no
// components.
std::vector<uint8_t> locatorTemplate() {
  EntFile f;
  f.blocks.push_back(hxSampleTransformBlock());
  return f.bytes();
}

std::vector<uint8_t> previewScript() {
  return hxSampleTextBytes(hxSampleScriptSource(hxSampleCharacter("preview").script));
}
std::vector<uint8_t> minionScript() { return hxSampleTextBytes(hxSampleScriptSource(hxSampleCharacter("minion").script)); }

}  // namespace

const std::vector<hxSampleLevelEntry>& hxSampleShopLevelEntries() {
  static const std::vector<hxSampleLevelEntry> entries = [] {
    const float h = hxSampleArenaHalf + hxSampleWallThickness / 2, y = hxSampleWallHeight / 2;
    const float c = hxSampleCharacterCentre;
    const float fx = hxSampleShopFigureAt[0], fz = hxSampleShopFigureAt[1];
    // The item rises from the floor (its third axis up) and comes down (the target's third axis
    // down) halfway along the camera's line of sight to the figure, so it shows larger than the
    // figure does.
    const Matrix4x4 appear = frame({1, 0, 0}, {0, 0, -1}, {0, 1, 0}, {fx + 6.0f, 0.3f, fz + 9.0f});
    const Matrix4x4 target = frame({1, 0, 0}, {0, 0, 1}, {0, -1, 0}, {fx + 3.7f, 1.1f, fz + 7.0f});
    std::vector<hxSampleLevelEntry> list = {
        {"Camera_1", hxSampleShopCameraTemplate, cameraFrame()},
        {"Floor", hxSampleFloorTemplate, translation(0, -0.25f, 0)},
        {"Floor_2", hxSampleFloorTemplate, translation(0, -0.25f, 2 * hxSampleArenaHalf)},
        {"Wall_S", hxSampleWallTemplate, translation(0, y, -h)},
        {"Wall_W", hxSampleWallTemplate, frame({0, 0, 1}, {0, 1, 0}, {-1, 0, 0}, {-h, y, 0})},
        {"Sun", hxSampleSunTemplate, {{1, 0, 0, 0, 0, -0.6f, 0.8f, 0, 0, -0.8f, -0.6f, 0, 0, 10, 0, 1}}},
        {"Sky", hxSampleSkyTemplate, {{1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 20, 0, 1}}},
        {"chr01", hxSampleCharacter("preview").templatePath, translation(fx, c, fz)},
        {"minion_01", hxSampleCharacter("minion").templatePath,
         {{-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, hxSampleShopMinionAt[0], c, hxSampleShopMinionAt[1], 1}}, {}, 0},
        {"item_appear_locator", hxSampleShopLocatorTemplate, appear},
        {"item_target_locator", hxSampleShopLocatorTemplate, target},
    };
    for (const char* name : hxSampleShopItemNames) list.push_back({name, hxSampleShopItemTemplate, appear, {}, 0});
    return list;
  }();
  return entries;
}

std::vector<hxSampleRow> hxSampleShopRows() {
  std::vector<hxSampleFieldName> levelNames;
  for (const hxSampleLevelEntry& e : hxSampleShopLevelEntries()) {
    levelNames.push_back({"entity name", e.name, hxSampleEntityNameMax});
    levelNames.push_back({"template path", e.templatePath, hxSampleContentStringMax});
  }
  const auto path = [](const char* p) { return hxSampleFieldName{"path", p, hxSampleContentStringMax}; };
  const char* const templates = "entity manager (template cache)";
  return {
      {hxSampleShopLevelPath, "upgrade state (world manager's level cache)", "LvlFile",
       "version 3: Camera_1, two floors and two walls, Sun, Sky, chr01, minion_01 and the eight items (not added "
       "with the level), item_appear_locator, item_target_locator",
       hxSampleNameFree, shopLevel, levelNames},
      {hxSampleShopCameraTemplate, templates, "EntFile", "one Camera component tagged _cam: fov 0.5 rad, near, far",
       hxSampleNameFree, shopCameraTemplate},
      {hxSampleShopItemTemplate, templates, "EntFile", "Mesh (the drops' box), ParticleEffect fx (the hit effect, on)",
       hxSampleNameFree, itemTemplate, {path(hxSampleHitEffect)}},
      {hxSampleShopLocatorTemplate, templates, "EntFile", "a transform block, no components: a place",
       hxSampleNameFree, locatorTemplate},
      {hxSampleCharacter("preview").script, "script host (script component)", "Lua source",
       "class SamplePreview: attack, jump, dodge, moveRun, activateSuperMode, deactivateSuperMode, "
       "changeWeapon_internal, changeMesh",
       hxSampleNameFree, previewScript},
      {hxSampleCharacter("minion").script, "script host (script component)", "Lua source", "class SampleMinion: appear",
       hxSampleNameFree, minionScript},
  };
}

// The forward programs' skinned variants on the engine's drawing path (forward_pixels.h): a bar
// of three joints (skinnedBarMesh, barSkeleton) bent at its middle joint by a static pose read
// from a clip file, drawn singly, as one instanced run and into the shadow map. Expected places
// are worked out here from the pose: the upper two joints turn the arm rigidly about the elbow
// (0, 1, 0); the elbow's ring, half on the lower joint and half on the middle one, turns by half
// the bend (the blend of the identity and a turn about one line is a turn about that line; at
// equal weights, by half the angle), so it keeps its radius where a linear blend of the two
// placed points would pull it in to r cos(angle / 2).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tests/pixels/skinned_bar.h"

namespace {

constexpr float kRadius = kBarRadius;
constexpr Vector3 kAxis = kBendAxis;

// p turned by angle about the line through centre along z.
Vector3 turnedAbout(Vector3 p, Vector3 centre, float angle) {
  const float x = p.x - centre.x, y = p.y - centre.y;
  return {centre.x + x * std::cos(angle) - y * std::sin(angle), centre.y + x * std::sin(angle) + y * std::cos(angle), p.z};
}

class SkinningPixels : public SkinnedBarPixels {
 protected:
  void sunAndSky() {
    light(kSunDirection, kSun);
    light(kSkyDirection, kSky);
  }

  // The stored bytes of a surface of normal n under sunAndSky.
  static std::vector<int> shaded(Vector3 n) {
    const double sun = std::fmax(0.0, -(n.x * kSunDirection.x + n.y * kSunDirection.y + n.z * kSunDirection.z));
    const double sky = std::fmax(0.0, 0.25 + 0.5 * n.y);
    return stored(sun * kSun.x + sky * kSky.x, sun * kSun.y + sky * kSky.y, sun * kSun.z + sky * kSky.z);
  }
};

TEST_F(SkinningPixels, BendKeepsTheElbowRoundAndTurnsTheNormals) {
  camera.setLookAt({0.4f, 1.5f, 7.2f}, {0.4f, 1.5f, 0}, {0, 1, 0});
  // Three models of one bar, so that each is drawn singly (one model would make an instanced run).
  const std::string lit = plainSet("lit");
  struct Bend {
    float degrees;
    float x;
  };
  const Bend bends[] = {{0, -2.4f}, {45, 0.6f}, {90, 3.2f}};
  for (const Bend& b : bends) {
    const std::string name = "bar" + std::to_string(int(b.degrees));
    writeBar(name, lit);
    node(bent(name, radians(b.degrees)), b.x, 0, 0);
  }
  sunAndSky();
  const std::string calls = loggedFrame();
  EXPECT_EQ(countOf(calls, "drawIndexed(" + std::to_string(kBarIndices) + ","), 3u) << calls;
  const Image out = offScreenScene();
  const float side = std::sqrt(0.5f);
  for (const Bend& b : bends) {
    const float angle = radians(b.degrees);
    const Vector3 elbow = {b.x, 1, 0};
    // The elbow ring's outer vertex (r, 1, 0) turns by half the bend and stays r from the elbow.
    const Vector3 outward = {std::cos(angle / 2), std::sin(angle / 2), 0};
    for (const auto& [share, covered] : {std::pair{0.85f, true}, std::pair{1.25f, false}}) {
      const Vector3 p = plus(elbow, {outward.x * share * kRadius, outward.y * share * kRadius, 0});
      EXPECT_EQ(isBackground(texelAt(out, p)), !covered) << b.degrees << " degrees, " << share << " r from the elbow";
    }
    // The arm 1.4 above the elbow, turned with it: its front (n = +z: a quarter of the sky, no
    // sun) and its side 45 degrees around, whose normal (s, 0, s) turns to (s cos a, s sin a, s).
    // Tolerance 4: across a turned arm half a texel moves the point around the bar by 2.5
    // degrees, which tilts the normal.
    const Vector3 front = turnedAbout({b.x, 2.4f, kRadius}, elbow, angle);
    EXPECT_TRUE(near(texelAt(out, front), shaded({0, 0, 1}), 4)) << b.degrees << " degrees, front";
    const Vector3 around = turnedAbout({b.x + kRadius * side, 2.4f, kRadius * side}, elbow, angle);
    EXPECT_TRUE(near(texelAt(out, around), shaded({side * std::cos(angle), side * std::sin(angle), side}), 4))
        << b.degrees << " degrees, side";
    // The bar's far end: 2 above the elbow, and nothing past it.
    EXPECT_FALSE(isBackground(texelAt(out, turnedAbout({b.x, 2.9f, kRadius}, elbow, angle)))) << b.degrees;
    EXPECT_TRUE(isBackground(texelAt(out, turnedAbout({b.x, 3.15f, 0}, elbow, angle)))) << b.degrees;
  }
  // The front by hand: 0.25 x (0.2, 0.3, 0.6) -> bytes 63, 77, 108.
  EXPECT_EQ(shaded({0, 0, 1}), (std::vector<int>{63, 77, 108, 255}));
  EXPECT_TRUE(matchesGolden("skin_bend", out));
}

TEST_F(SkinningPixels, InstancedRunGivesEachCopyItsOwnPaletteRow) {
  camera.setLookAt({0, 1.5f, 9.4f}, {0, 1.5f, 0}, {0, 1, 0});
  writeBar("bar", plainSet("lit"));
  const float degrees[] = {0, 30, 60, 90};
  auto xOf = [](uint32_t i) { return -3.9f + 2.6f * float(i); };
  for (uint32_t i = 0; i < 4; ++i) node(bent("bar", radians(degrees[i])), xOf(i), 0, 0);
  sunAndSky();
  const std::string calls = loggedFrame();
  // The four copies share mesh, part, set and lighting: one run of four, nothing drawn singly.
  EXPECT_EQ(countOf(calls, "drawIndexedInstanced(" + std::to_string(kBarIndices) + ",4,"), 1u) << calls;
  EXPECT_EQ(countOf(calls, "drawIndexedInstanced("), 1u);
  EXPECT_EQ(countOf(calls, "drawIndexed("), 0u);
  const Image out = offScreenScene();
  // 1.6 up each copy's arm lies its front; where the other poses would put it, nothing (the
  // arms of poses 30 degrees apart are 0.83 apart there).
  for (uint32_t i = 0; i < 4; ++i) {
    const Vector3 elbow = {xOf(i), 1, 0};
    for (uint32_t k = 0; k < 4; ++k) {
      const Vector3 arm = turnedAbout({xOf(i), 2.6f, kRadius}, elbow, radians(degrees[k]));
      const auto [px, py] = pixelOf(arm);
      if (px < 0 || py < 0 || px >= int32_t(kGoldenSide) || py >= int32_t(kGoldenSide)) continue;
      if (k == i) {
        EXPECT_TRUE(near(texelAt(out, arm), shaded({0, 0, 1}), 4)) << "copy " << i;
      } else {
        EXPECT_TRUE(isBackground(texelAt(out, arm))) << "copy " << i << " shows pose " << degrees[k];
      }
    }
  }
  EXPECT_TRUE(matchesGolden("skin_instanced", out));
}

TEST_F(SkinningPixels, BentBarCastsABentShadowThroughTheSkinnedDepthProgram) {
  // The bar bent 90 degrees: its arm lies along -x at height 1 over a floor that does not cast,
  // under a sun from behind (travelling (0, -0.8, 0.6)) with the ESM filter on. A point at
  // height h shadows the floor 0.75 h toward the camera: the upright part a strip forward from
  // the foot, the arm a strip across at z 0.75, an L. Unskinned, the caster would be the upright
  // bar, whose shadow runs on forward to z 2.25.
  camera.setLookAt({-1, 5, 6}, {-1, 0, 0}, {0, 1, 0});
  node(box("floor", {0, -0.05f, 0}, {8, 0.1f, 8}, plainSet("ground")), 0, 0, 0);
  writeBar("bar", plainSet("casts", 0x1));
  node(bent("bar", radians(90)), 1, 0, 0);
  const Vector3 toSun = {0, 0.8f, -0.6f};
  hxLight* sun = light({-toSun.x, -toSun.y, -toSun.z}, {0.8f, 0.8f, 0.8f}, hxLightCastsShadow);
  sun->shadowFadeOutDistance = 10;
  sun->shadowDistance = 20;
  light(kSkyDirection, kSky);
  hxGfxCamera shadowCamera;
  const std::string calls = loggedFrame(keepingShadowCamera(&shadowCamera));
  EXPECT_EQ(countOf(calls, "drawIndexed(" + std::to_string(kBarIndices) + ","), 2u) << "shadow pass and scene";
  const Image out = offScreenScene();
  // The floor gets 0.75 of the sky and 0.8 x N.L 0.8 of the sun. In the arm's shadow, 1.5 from
  // the elbow: toward the sun the ray meets the arm's axis at (-0.5, 1, 0) and enters it 0.3
  // nearer the sun, where the map holds the arm; the floor gets 2^(110 (map - z)) of the sun, no
  // fade this near the camera.
  const double lit = 0.8 * 0.8;
  auto floor = [](double sun) { return stored(sun + 0.75 * kSky.x, sun + 0.75 * kSky.y, sun + 0.75 * kSky.z); };
  const Vector3 under = {-0.5f, 0, 0.75f};
  const Vector3 entry = {-0.5f, 1 + kRadius * toSun.y, kRadius * toSun.z};
  const double term =
      saturate(std::exp2(110 * (lightTexture(shadowCamera, entry)[2] - lightTexture(shadowCamera, under)[2])));
  EXPECT_LT(term, 0.05);
  EXPECT_TRUE(near(texelAt(out, under), floor(lit * term), 3)) << "term " << term;
  // Lit: in front of the arm's shadow, past the arm's end, beside the foot, and where the
  // upright bar's shadow would run on.
  for (const Vector3& p : {Vector3{-0.5f, 0, 1.6f}, Vector3{-1.6f, 0, 0.75f}, Vector3{2, 0, 0.75f}, Vector3{1, 0, 1.6f}})
    EXPECT_TRUE(near(texelAt(out, p), floor(lit), 2)) << p.x << ", " << p.z;
  EXPECT_TRUE(matchesGolden("skin_depth", out));
}

TEST_F(SkinningPixels, InstancedSkinnedCastersEachCastTheirOwnPose) {
  // The four copies of the instanced case cast under the sun straight down: one run in the
  // shadow pass as in the scene, and the map holds each copy's arm where its own pose puts it.
  camera.setLookAt({0, 1.5f, 9.4f}, {0, 1.5f, 0}, {0, 1, 0});
  writeBar("bar", plainSet("casts", 0x1));
  const float degrees[] = {0, 30, 60, 90};
  auto xOf = [](uint32_t i) { return -3.9f + 2.6f * float(i); };
  for (uint32_t i = 0; i < 4; ++i) node(bent("bar", radians(degrees[i])), xOf(i), 0, 0);
  light({0, -1, 0}, {0.8f, 0.8f, 0.8f}, hxLightCastsShadow);
  hxGfxCamera shadowCamera;
  const std::string calls = loggedFrame(keepingShadowCamera(&shadowCamera));
  EXPECT_EQ(countOf(calls, "drawIndexedInstanced(" + std::to_string(kBarIndices) + ",4,"), 2u) << calls;
  const DepthMap map = shadowDepthMap();
  ASSERT_GT(map.side, 0u);
  // Seen from above, 1.2 up a copy's arm turned by a, the bar's top lies r / sin(a) above the
  // axis, r / tan(a) further along it (within the arm's 2; the upright copy: its cap at 3).
  // There the top falls 1 / tan(a) per unit of x along the bar and tan(pi / 16) / sin(a) per
  // unit of z across its top facets; the casters' state adds up to 1 step plus 4 x the steeper
  // of the two per texel (GL leaves the slope's estimate to the driver). Tolerance beyond that:
  // the slope over one texel, and 2 steps. The other poses put other heights there (0.3 and more
  // apart), or nothing.
  for (uint32_t i = 0; i < 4; ++i) {
    const float angle = radians(degrees[i]);
    const Vector3 axis = turnedAbout({xOf(i), 2.2f, 0}, {xOf(i), 1, 0}, angle);
    const Vector3 top = i == 0 ? Vector3{axis.x, 3, 0} : Vector3{axis.x, axis.y + kRadius / std::sin(angle), 0};
    const auto [u, v, z] = lightTexture(shadowCamera, top);
    ASSERT_TRUE(u >= 0 && v >= 0 && u < 1 && v < 1) << "copy " << i;
    const float texel = 1.0f / (float(map.side) * std::fabs(lightTexture(shadowCamera, plus(top, {1, 0, 0}))[0] - u));
    const float along = i == 0 ? 0.0f : texel / std::tan(angle);
    const float across = i == 0 ? 0.0f : texel * std::tan(kPi / 16) / std::sin(angle);
    const double slope =
        std::fabs(lightTexture(shadowCamera, plus(top, {0, -std::fmax(along, across), 0}))[2] - z);
    const double depth = map.at(uint32_t(u * float(map.side)), uint32_t(v * float(map.side))) / 65535.0;
    EXPECT_GE(depth, z - slope - 2 / 65535.0) << "copy " << i;
    EXPECT_LE(depth, z + 3 / 65535.0 + 5 * slope) << "copy " << i;
  }
}

// A square of side 0.4 facing +z at centre whose four vertices all carry joints and weights.
void addSquare(std::vector<MeshVertex>& vertices, std::vector<uint32_t>& indices, Vector3 centre,
               std::array<uint8_t, 4> joints, std::array<float, 4> weights) {
  const uint32_t base = uint32_t(vertices.size());
  for (const auto& [dx, dy] : {std::pair{-0.2f, -0.2f}, std::pair{0.2f, -0.2f}, std::pair{0.2f, 0.2f}, std::pair{-0.2f, 0.2f}}) {
    MeshVertex v{{centre.x + dx, centre.y + dy, centre.z}, {0, 0, 1}};
    std::memcpy(v.joints, joints.data(), 4);
    std::memcpy(v.weights, weights.data(), 16);
    vertices.push_back(v);
  }
  indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

TEST_F(SkinningPixels, BadJointsAndWeightsStayFiniteAndNormalise) {
  // Squares on the bar's skeleton bent 90 degrees, joint 1's turn stored as -q (the same turn;
  // clips may hold either sign): joint 1 turns a point by 90 degrees about (0, 1), the root
  // leaves it in place, and half of each turns it by 45 degrees the short way, once joint 1 is
  // aligned to the root's sign (unaligned, the blend would turn it 135 degrees the other way).
  // Each square must show whole at its one place.
  camera.setLookAt({0, 2, 7}, {0, 2, 0}, {0, 1, 0});
  struct Case {
    const char* name;
    Vector3 bind;
    std::array<uint8_t, 4> joints;
    std::array<float, 4> weights;
    float turn;  // degrees about (0, 1) where it shows
  };
  const Case cases[] = {
      {"joint 255 alone: outside the palette, identity", {-2, 2.5f, 0}, {255, 0, 0, 0}, {1, 0, 0, 0}, 0},
      {"all weights 0: identity", {2, 2.5f, 0}, {1, 2, 0, 0}, {0, 0, 0, 0}, 0},
      {"joint 1 weighted 0.3 + 0.3: normalised", {0.6f, 2.6f, 0}, {1, 1, 0, 0}, {0.3f, 0.3f, 0, 0}, 90},
      {"joint 1 weighted 1", {1.4f, 1.8f, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}, 90},
      {"joint 1 and joint 255 halved: 255 adds nothing", {0.6f, 3.4f, 0}, {1, 255, 0, 0}, {0.5f, 0.5f, 0, 0}, 90},
      {"root and joint 1 halved: half the turn", {1.6f, 2.2f, 0}, {0, 1, 0, 0}, {0.5f, 0.5f, 0, 0}, 45},
  };
  std::vector<MeshVertex> vertices;
  std::vector<uint32_t> indices;
  for (const Case& c : cases) addSquare(vertices, indices, c.bind, c.joints, c.weights);
  ModelFile model;
  model.skeletons = {barSkeleton(kRadius)};
  model.meshes = {triangleMesh(vertices, indices, uint8_t(kSkinnedAttributes | 1u << hxVertexAttributeNormal))};
  model.meshes[0].flags = 0x10;
  writeContent("squares", model, {{0, 0, plainSet("lit")}});
  hxMeshLods* squares = table("squares");
  pose(squares, ClipWriter::staticPose({{"bar1", jointTurned(kAxis, radians(90) + 2 * kPi, {0, 1, 0})}}));
  ASSERT_LT(squares->lods[0]->model.skeletons[0].modelPose[1].real.w, 0) << "joint 1 is stored as -q";
  node(squares, 0, 0, 0);
  sunAndSky();
  frames(1);
  const Image out = offScreenScene();
  const std::vector<int> front = shaded({0, 0, 1});
  const Vector3 pivot = {0, 1, 0};
  for (const Case& c : cases) {
    const float turn = radians(c.turn);
    // Its centre and four points 0.15 from it along the turned square's diagonals, in the
    // front's colour; the bind place empty when it turned, the fully turned one when it did not.
    for (const auto& [dx, dy] : {std::pair{0.0f, 0.0f}, std::pair{-0.15f, -0.15f}, std::pair{0.15f, 0.15f},
                                 std::pair{0.15f, -0.15f}, std::pair{-0.15f, 0.15f}}) {
      const Vector3 p = turnedAbout(plus(c.bind, {dx, dy, 0}), pivot, turn);
      EXPECT_TRUE(near(texelAt(out, p), front, 2)) << c.name << " at " << dx << ", " << dy;
    }
    EXPECT_TRUE(isBackground(texelAt(out, c.turn != 0 ? c.bind : turnedAbout(c.bind, pivot, radians(90))))) << c.name;
  }
}

}  // namespace

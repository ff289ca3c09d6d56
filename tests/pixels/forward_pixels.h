// The fixture of the forward programs' picture cases (forward_test.cpp, skinning_test.cpp): the
// engine's drawing path (engine_pixels.h) with a camera, set descriptions of the sample's base
// names, box models, lights, where a world point lands on the picture and the stored bytes of
// linear light. The pictures are the off-screen scene (an sRGB target the programs write linear
// light into).
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/render/constant_buffer.h"
#include "engine/render/light.h"
#include "engine/render/model.h"
#include "engine/render/shader_set.h"
#include "engine/render/shadow_filter_esm.h"
#include "tests/pixels/colour_checks.h"
#include "tests/pixels/engine_pixels.h"

constexpr const char* kLitBase = "action/shaders/sample/sampleLit";
constexpr const char* kTexturedBase = "action/shaders/sample/sampleLitTextured";
constexpr const char* kTranslucentBase = "action/shaders/sample/sampleLitTranslucent";
constexpr uint8_t kUvAttributes = kPositionOnly | 1u << hxVertexAttributeNormal | 1u << hxVertexAttributeUv;

class ForwardPixels : public EnginePixels {
 protected:
  explicit ForwardPixels(Graph graph = Graph::Empty) : EnginePixels(graph) {}

  void SetUp() override {
    EnginePixels::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    camera.setLookAt({4, 5, 7}, {0, 0, 0}, {0, 1, 0});
    camera.setPerspectiveProjection(0.9f, 1.0f, 0.5f, 100.0f);
  }

  // A set description of the base name with flags, at engine/s/<name>.shs.
  std::string set(const std::string& name, const SetDescription& description) {
    write("engine/s/" + name + ".shs", description.bytes());
    return "engine/s/" + name + ".shs";
  }
  std::string plainSet(const std::string& name, uint32_t flags = 0) {
    SetDescription d;
    d.flags = flags;
    d.baseName = kLitBase;
    return set(name, d);
  }

  // A set of a base name with a material block: materialColor @0, uvScaleOffset @16, one texture.
  std::string materialSet(const std::string& name, const char* base, const std::string& texture, const float colour[4],
                          const float uvScaleOffset[4], uint32_t flags = 0) {
    SetDescription d;
    d.flags = flags;
    d.baseName = base;
    d.textures = {texture};
    d.parameters = {{"materialColor", hxConstantFloat4, 1, 0}, {"uvScaleOffset", hxConstantFloat4, 1, 16}};
    d.defaults.resize(32);
    std::memcpy(d.defaults.data(), colour, 16);
    std::memcpy(d.defaults.data() + 16, uvScaleOffset, 16);
    return set(name, d);
  }

  // A one-box model (centre, size) named name with the set, and its table.
  hxMeshLods* box(const std::string& name, Vector3 centre, Vector3 size, const std::string& setPath) {
    ModelFile model;
    model.meshes = {boxMesh(centre, size)};
    writeContent(name, model, {{0, 0, setPath}});
    return table(name);
  }

  // A registered light along direction (unit) of colour; the first one registered without the
  // caster flag stays the main light, the others are folded into the SH ambient.
  hxLight* light(Vector3 direction, Vector3 colour, uint16_t flags = 0) {
    hxLight* l = mainLight(direction, 50.0f, flags);
    l->color[0] = colour.x, l->color[1] = colour.y, l->color[2] = colour.z;
    return l;
  }

  // Where the world point p lands on the 256 x 256 picture, in pixels from its top left corner
  // (pixel (x, y) spans [x, x + 1] x [y, y + 1]).
  std::pair<float, float> screenOf(Vector3 p) const {
    const Matrix4x4 vp = hxMatrix4x4Multiply(camera.view, camera.proj);
    const float x = p.x * vp.m[0] + p.y * vp.m[4] + p.z * vp.m[8] + vp.m[12];
    const float y = p.x * vp.m[1] + p.y * vp.m[5] + p.z * vp.m[9] + vp.m[13];
    const float w = p.x * vp.m[3] + p.y * vp.m[7] + p.z * vp.m[11] + vp.m[15];
    return {(x / w * 0.5f + 0.5f) * kGoldenSide, (0.5f - y / w * 0.5f) * kGoldenSide};
  }
  // The pixel it lands on; outside the picture for a point the camera does not see (negative or
  // past the side).
  std::pair<int32_t, int32_t> pixelOf(Vector3 p) const {
    const auto [x, y] = screenOf(p);
    return {int32_t(std::floor(x)), int32_t(std::floor(y))};
  }
  // The texel a world point lands on; a point off the picture fails the case (and reads black)
  // rather than reading outside the image.
  Rgba texelAt(const Image& image, Vector3 p) const {
    const auto [x, y] = pixelOf(p);
    if (x < 0 || y < 0 || uint32_t(x) >= image.width() || uint32_t(y) >= image.height()) {
      ADD_FAILURE() << "(" << p.x << ", " << p.y << ", " << p.z << ") lands off the picture at " << x << ", " << y;
      return Rgba{};
    }
    return image.at(uint32_t(x), uint32_t(y));
  }

  // The stored bytes of linear rgb, opaque.
  static std::vector<int> stored(double r, double g, double b) {
    return {byteOf(linearToSrgb(r)), byteOf(linearToSrgb(g)), byteOf(linearToSrgb(b)), 255};
  }

  Image offScreenScene() { return result(layer->offScreen.texture); }

  // The shadow pass's D16 depth map, read back: its side and its depths (0 near, 65535 far).
  struct DepthMap {
    uint32_t side = 0;
    std::vector<uint16_t> depths;
    uint16_t at(uint32_t x, uint32_t y) const { return depths[size_t(y) * side + x]; }
  };
  DepthMap shadowDepthMap() {
    DepthMap out;
    hxGpuTexture2D* map = engine->shadowFilter.depthTexture;
    if (!map) return out;
    gpu()->readBack(map, 0);
    out.side = map->mipWidth(0);
    out.depths.resize(size_t(out.side) * out.side);
    for (uint32_t y = 0; y < out.side; ++y)
      std::memcpy(&out.depths[size_t(y) * out.side], map->subresourceData(0) + size_t(y) * map->subresourceRowPitch(0),
                  out.side * 2);
    return out;
  }

  // Hooks that keep the shadow view's camera in *light while the frame is recorded.
  Hooks keepingShadowCamera(hxGfxCamera* light) {
    Hooks hooks;
    hooks.beforeTransparency = [this, light] {
      if (shadow()) *light = shadow()->renderCamera;
    };
    return hooks;
  }

  // One frame with the device's call log on; the calls it made.
  std::string loggedFrame(const Hooks& hooks = Hooks()) {
    gpu()->clearCallLog();
    gpu()->setCallLog(true);
    frames(1, hooks);
    const std::string calls = gpu()->callLog();
    gpu()->setCallLog(false);
    return calls;
  }
};

// The sun shines from (0.6, 0.8, 0) at (0.6, 0.6, 0.5); the sky light (0.2, 0.3, 0.6) comes
// straight down and is folded into the SH: tops get 0.75 of it, sides 0.25, bottoms none.
constexpr Vector3 kSunDirection = {-0.6f, -0.8f, 0.0f};
constexpr Vector3 kSun = {0.6f, 0.6f, 0.5f};
constexpr Vector3 kSkyDirection = {0.0f, -1.0f, 0.0f};
constexpr Vector3 kSky = {0.2f, 0.3f, 0.6f};

constexpr float kPi = 3.14159265358979f;
// The index count of skinnedBarGeometry's default bar: 24 spans of 16 quads, two caps of 16
// triangles.
constexpr uint32_t kBarIndices = 24 * 16 * 6 + 2 * 16 * 3;

inline Vector3 plus(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

// Nothing drawn there over the black clear.
inline bool isBackground(const Rgba& texel) { return texel.r < 4 && texel.g < 4 && texel.b < 4; }

inline size_t countOf(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Light-space texture coordinates and depth of a world point under a shadow view's camera.
inline std::array<float, 3> lightTexture(const hxGfxCamera& light, Vector3 p) {
  const Matrix4x4 vp = hxMatrix4x4Multiply(light.view, light.proj);
  const float x = p.x * vp.m[0] + p.y * vp.m[4] + p.z * vp.m[8] + vp.m[12];
  const float y = p.x * vp.m[1] + p.y * vp.m[5] + p.z * vp.m[9] + vp.m[13];
  const float z = p.x * vp.m[2] + p.y * vp.m[6] + p.z * vp.m[10] + vp.m[14];
  const float w = p.x * vp.m[3] + p.y * vp.m[7] + p.z * vp.m[11] + vp.m[15];
  return {x / w * 0.5f + 0.5f, 0.5f - y / w * 0.5f, z / w};
}

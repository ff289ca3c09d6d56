// Fabricated effect files for the particle tests and the fuzz seeds: an effect described as plain
// fields and written with the shared byte writer. A test changes the fields it is about and
// keeps the rest valid.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/particles/particle_effect.h"
#include "tools/content/byte_writer.h"

struct EffectFile {
  struct Emitter {
    hxDualQuat localTransform = {{0, 0, 0, 1}, {0, 0, 0, 0}};
    hxParticleCurveBlock curves = defaultCurves();
    std::string texture = "engine/t/spark";
    std::string attachJoint;
    float frameRate = 10, normalBend = 0.5f, reserved1 = 7;
    uint32_t lightingLevel = 0, type = EmitterBillboard, alignment = AlignCamera;
    uint16_t atlasRows = 2, atlasColumns = 2, maxParticles = 16;
    uint8_t flags = hxParticleDepthSort, layer = 3;
    // Billboard tail.
    float sizeBySpeedX = 0.1f, sizeBySpeedY = 0.2f, startDelay = 0.25f, opacityDensity = 0, translucency = 0.5f;
    uint32_t converge = 0, localSpace = 0, opacityGridSize = 0;
    // Trail tail (its third word is not read).
    float minDistance = 0.1f, uvRepeat = 2, trailWord = 99;
    // Mesh tail.
    std::string meshModel = "engine/m/mesh.mdl", meshAnimation;
    // The texture string's bytes as written and its length word (-1: the bytes' count); both
    // unset: the name and its NUL.
    std::vector<uint8_t> rawTexture;
    int64_t textureLength = -1;

    static hxParticleCurveBlock defaultCurves() {
      hxParticleCurveBlock c = {};
      c.head.duration = 2;
      c.head.alpha = {{0}, {1}, {0}, 0.5f, 2, 2};
      return c;
    }
    // The trail's width keys share their bytes with a billboard's gravity, so only a trail gets them.
    static Emitter trail() {
      Emitter e;
      e.type = EmitterTrail;
      e.curves.trail.width = {{1}, {3}, {2}, 0.5f, 2, 2};
      return e;
    }
    static Emitter mesh() {
      Emitter e;
      e.type = EmitterMesh;
      return e;
    }
  };

  uint32_t version = 2;
  float prewarmTime = 0.5f;
  std::string model, animation;
  std::vector<Emitter> emitters = {Emitter{}};
  int64_t storedEmitterCount = -1;  // overrides emitters.size()

  std::vector<uint8_t> bytes() const {
    ByteWriter w;
    w.u32(0xEFFEC7u).u32(version).f32(prewarmTime).str(model).str(animation).u32(storedEmitterCount >= 0 ? uint32_t(storedEmitterCount) : uint32_t(emitters.size()));
    for (const Emitter& e : emitters) {
      if (version >= 2) w.raw(&e.localTransform, 32);
      w.raw(&e.curves, sizeof(e.curves));
      if (e.rawTexture.empty() && e.textureLength < 0) {
        w.str(e.texture);
      } else {
        w.u32(e.textureLength >= 0 ? uint32_t(e.textureLength) : uint32_t(e.rawTexture.size()));
        w.raw(e.rawTexture.data(), e.rawTexture.size());
      }
      w.str(e.attachJoint);
      w.f32(e.frameRate).f32(e.normalBend).f32(e.reserved1).u32(e.lightingLevel).u32(e.type).u32(e.alignment);
      w.u16(e.atlasRows).u16(e.atlasColumns).u16(e.maxParticles).u8(e.flags).u8(e.layer);
      if (e.type == EmitterBillboard) {
        w.f32(e.sizeBySpeedX).f32(e.sizeBySpeedY).f32(e.startDelay).f32(e.opacityDensity).f32(e.translucency).f32(0);
        w.u32(e.converge).u32(e.localSpace).u32(e.opacityGridSize);
      } else if (e.type == EmitterTrail) {
        w.f32(e.minDistance).f32(e.uvRepeat).f32(e.trailWord).f32(e.translucency);
      } else if (e.type == EmitterMesh) {
        w.str(e.meshModel).str(e.meshAnimation).f32(e.startDelay).u32(e.converge).u32(e.localSpace);
      }
    }
    return w.take();
  }
};

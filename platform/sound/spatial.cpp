// The 3D calculation: distance gain, emitter cone, constant-power stereo pan and Doppler factor.
#include <cmath>

#include "platform/sound/internal.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 6.2831855f;

hxSndVector sub(hxSndVector a, hxSndVector b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float dot(hxSndVector a, hxSndVector b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
hxSndVector cross(hxSndVector a, hxSndVector b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float length(hxSndVector a) { return std::sqrt(dot(a, a)); }
bool finite(hxSndVector a) { return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z); }
bool finite(float a) { return std::isfinite(a); }
float clampUnit(float v) { return v > 1.0f ? 1.0f : (v < -1.0f ? -1.0f : v); }

bool validEmitter(const hxSndEmitter* e) {
  if (e->channelCount < 1 || e->channelCount > 2) return false;
  if (!finite(e->front) || !finite(e->top) || !finite(e->position) || !finite(e->velocity)) return false;
  if (!finite(e->curveDistanceScaler) || e->curveDistanceScaler <= 0.0f) return false;
  if (!finite(e->dopplerScaler) || e->dopplerScaler < 0.0f) return false;
  if (e->channelCount > 1) {
    if (!e->channelAzimuths) return false;
    for (uint32_t c = 0; c < e->channelCount; ++c)
      if (!finite(e->channelAzimuths[c])) return false;
  }
  if (const hxSndCone* cone = e->cone) {
    if (!(cone->innerAngle >= 0.0f && cone->innerAngle <= cone->outerAngle && cone->outerAngle <= kTwoPi))
      return false;
    if (!finite(cone->innerVolume) || !finite(cone->outerVolume)) return false;
  }
  return true;
}

// The cone's gain for a listener in direction toListener (unit) from the emitter.
float coneGain(const hxSndCone& cone, hxSndVector front, hxSndVector toListener) {
  const float frontLength = length(front);
  if (!(frontLength > 0.0f)) return 1.0f;
  const float angle = std::acos(clampUnit(dot(front, toListener) / frontLength));
  const float inner = cone.innerAngle * 0.5f, outer = cone.outerAngle * 0.5f;
  if (angle <= inner) return cone.innerVolume;
  if (angle >= outer) return cone.outerVolume;
  const float t = (angle - inner) / (outer - inner);
  return cone.innerVolume + (cone.outerVolume - cone.innerVolume) * t;
}

// Left-right position in [-1, 1] of offset: the sine of its azimuth in the listener's frame, so
// a source above or below the listener pans as far as one level with it in the same direction.
// 0 straight above or below, and when the listener's orientation is not a frame.
float panPosition(const hxSndListener& l, hxSndVector offset) {
  const float frontLength = length(l.front);
  if (!(frontLength > 0.0f)) return 0.0f;
  const hxSndVector front = {l.front.x / frontLength, l.front.y / frontLength, l.front.z / frontLength};
  const hxSndVector right = cross(l.top, front);
  const float rightLength = length(right);
  if (!(rightLength > 1e-6f)) return 0.0f;
  const float across = dot(offset, right) / rightLength, ahead = dot(offset, front);
  const float level = std::sqrt(across * across + ahead * ahead);
  return level > 0.0f ? clampUnit(across / level) : 0.0f;
}

hxSndResult calculate(const hxSnd3D* instance, const hxSndListener* listener, const hxSndEmitter* emitter,
                      uint32_t flags, hxSndDspSettings* dsp) {
  const uint32_t known = hxSnd3DCalculateMatrix | hxSnd3DCalculateDoppler;
  if (!instance || !listener || !emitter || !dsp || !flags || (flags & ~known)) return hxSndErrorInvalidArg;
  if (instance->channelMask != hxSndChannelMaskStereo || !(instance->speedOfSound > 0.0f)) return hxSndErrorInvalidArg;
  if (!validEmitter(emitter) || dsp->srcChannelCount != emitter->channelCount || dsp->dstChannelCount != 2)
    return hxSndErrorInvalidArg;
  if ((flags & hxSnd3DCalculateMatrix) && !dsp->matrix) return hxSndErrorInvalidArg;
  const hxSndListener& l = *listener;
  if (!finite(l.front) || !finite(l.top) || !finite(l.position) || !finite(l.velocity)) return hxSndErrorInvalidArg;

  const hxSndVector offset = sub(emitter->position, l.position);
  const float distance = length(offset);
  if (!finite(distance)) return hxSndErrorInvalidArg;
  const hxSndVector toListener =
      distance > 0.0f ? hxSndVector{-offset.x / distance, -offset.y / distance, -offset.z / distance}
                      : hxSndVector{0.0f, 0.0f, 0.0f};

  if (flags & hxSnd3DCalculateMatrix) {
    const float scaler = emitter->curveDistanceScaler;
    float gain = distance <= scaler ? 1.0f : scaler / distance;
    if (emitter->cone && emitter->channelCount == 1 && distance > 0.0f)
      gain *= coneGain(*emitter->cone, emitter->front, toListener);
    const float p = distance > 0.0f ? panPosition(l, offset) : 0.0f;
    // cos((1 - p) pi/4) is sin((1 + p) pi/4) written so that mirrored positions swap exactly.
    const float left = std::cos((1.0f + p) * (kPi / 4.0f)), right = std::cos((1.0f - p) * (kPi / 4.0f));
    const uint32_t n = emitter->channelCount;
    for (uint32_t s = 0; s < n; ++s) {
      dsp->matrix[s] = gain * left;
      dsp->matrix[n + s] = gain * right;
    }
  }
  if (flags & hxSnd3DCalculateDoppler) {
    const float s = emitter->dopplerScaler, c = instance->speedOfSound;
    if (s == 0.0f || distance == 0.0f) {
      dsp->dopplerFactor = 1.0f;
    } else {
      // An emitter approaching at the speed of sound or faster would divide by zero or flip the
      // sign: the denominator stays at least c / 1024, the widest ratio a voice takes. The
      // numerator is left alone (a voice takes a ratio below its minimum as that minimum).
      const float listenerSpeed = s * dot(l.velocity, toListener);
      const float emitterSpeed = s * dot(emitter->velocity, toListener);
      const float approach = c - emitterSpeed;
      const float least = c / hxSndMaxFrequencyRatio;
      dsp->dopplerFactor = (c - listenerSpeed) / (approach > least ? approach : least);
    }
  }
  return hxSndOk;
}

}  // namespace

hxSndResult hxSnd3DInitialize(uint32_t channelMask, float speedOfSound, hxSnd3D* out) {
  hxSndResult r = hxSndOk;
  if (!out || channelMask != hxSndChannelMaskStereo || !finite(speedOfSound) || speedOfSound <= 0.0f)
    r = hxSndErrorInvalidArg;
  else if (!hxSndShouldFail(hxSndFault3DInitialize, &r))
    *out = hxSnd3D{channelMask, speedOfSound};
  hxSndLogCall("initialize3D(0x%x,%g) = %d\n", channelMask, double(speedOfSound), r);
  return r;
}

hxSndResult hxSnd3DCalculate(const hxSnd3D* instance, const hxSndListener* listener, const hxSndEmitter* emitter,
                             uint32_t flags, hxSndDspSettings* dsp) {
  const hxSndResult r = calculate(instance, listener, emitter, flags, dsp);
  hxSndLogCall("calculate3D(ch=%u,flags=0x%x) = %d\n", emitter ? emitter->channelCount : 0, flags, r);
  return r;
}

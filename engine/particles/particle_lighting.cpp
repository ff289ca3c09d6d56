// Particle lighting: the level-1 emitter colour, the shadow matrix of the shadowed writers, and the
// Fourier opacity map (build and sample). The constants are kept exactly as the shaders and the
// lit builders use them: the shadow matrix's 0.2820948 differs in the last digit from the
// evaluation's 0.28209478 on purpose.
#include <cmath>
#include <cstring>

#include "engine/particles/particle_builders.h"
#include "engine/particles/particle_system.h"
#include "engine/render/dynamic_buffer.h"
#include "engine/render/scene/render_scene.h"

namespace {

// kSh0 weights each channel's first coefficient and kSh1 its three linear ones. kTwoPi turns a
// depth measured in sphere diameters into the opacity map's phase.
constexpr float kSh0 = 0.28209478f;
constexpr float kSh1 = 0.32573497f;
constexpr float kTwoPi = 6.2831855f;

inline float dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The light manager's sample at p: coefficients and the directional light's visibility. A
// system without a render scene has no light: zero coefficients, visibility 1.
void sampleAt(hxParticleSystem* system, const float p[3], float sh[12], float* visibility) {
  if (!system->scene) {
    std::memset(sh, 0, 12 * sizeof(float));
    *visibility = 1.0f;
    return;
  }
  hxObjectLighting lighting;
  // The manager fills an hxObjectLighting for the queried position. Only its coefficients and its
  // shadowTerm are kept here.
  system->scene->lightManager.sampleLighting(&lighting, {{p[0], p[1], p[2]}, 0.0f});
  // sizeof(lighting.sh) bytes land in the caller's 12-float array. Every caller reads that array
  // as four coefficients per colour channel: red at sh[0..3], green at sh[4..7], blue at
  // sh[8..11].
  std::memcpy(sh, lighting.sh, sizeof(lighting.sh));
  *visibility = lighting.shadowTerm;
}

// v scaled to unit length into out; false (out untouched) when v has no finite, non-zero length.
inline bool unit(float out[3], const Vector3& v) {
  const Vector3 u = hxNormalised(v);
  // A zero result from hxNormalised is treated as failure. The caller's out then keeps whatever it
  // already held, which bentNormal and evalLighting use as their fallback.
  if (u.x == 0.0f && u.y == 0.0f && u.z == 0.0f) return false;
  out[0] = u.x;
  out[1] = u.y;
  out[2] = u.z;
  return true;
}

// v truncated toward zero, held inside +-2^40 so the conversion is defined for any float (NaN
// gives 0).
inline int64_t truncated(float v) {
  constexpr float kLimit = 1099511627776.0f;
  // The negated comparison catches both NaN and values at or below the lower limit. For example,
  // -5e12 gives -2^40, while NaN fails v < 0 and gives 0.
  if (!(v > -kLimit)) return v < 0.0f ? -int64_t(kLimit) : 0;
  if (v > kLimit) return int64_t(kLimit);
  return int64_t(v);
}

}  // namespace

// The lighting sample is taken at point. The normal is the unit direction from reference to point.
// Each channel is its ambient term plus the clamped facing term times the light colour and the
// sample's visibility. Returning out lets callers use the result inline.
float* hxParticleSystem::evalLighting(float out[3], const float point[3], const float reference[3],
                                      const float lightColour[3], const float toLight[3]) {
  float sh[12];
  float visibility;
  sampleAt(this, point, sh, &visibility);
  // n starts as toLight, so a point that coincides with reference (or gives a non-finite
  // difference) faces the light head on. Its facing is then toLight's squared length.
  float n[3] = {toLight[0], toLight[1], toLight[2]};
  unit(n, {point[0] - reference[0], point[1] - reference[1], point[2] - reference[2]});
  const float facing = dot3(n, toLight);
  // Points on the far side get ambient only. For example, n = (0,1,0) with toLight = (0,-1,0)
  // gives facing -1 and d = 0.
  const float d = facing > 0.0f ? facing : 0.0f;
  for (int c = 0; c < 3; ++c) {
    const float* l = sh + 4 * c;
    // The linear coefficients pair with -z, +y and -x of n, in that order. For example, n =
    // (0,0,1) with l = (1, 0.5, 0, 0) gives 0.28209 - 0.16287 = 0.11923.
    const float ambient = kSh0 * l[0] - kSh1 * n[2] * l[1] + kSh1 * n[1] * l[2] - kSh1 * n[0] * l[3];
    out[c] = ambient + d * lightColour[c] * visibility;
  }
  return out;
}

// Builds a symmetric 4x4 matrix. Row i dotted with a channel's four coefficients gives that
// channel's new coefficient i (see shadowCoefficients). Only the diagonal and the first row and
// column are non-zero.
void hxParticleSystem::buildShadowShMatrix(float out[16], float transmittance, const float toLight[3]) {
  const float t = transmittance;
  // At transmittance 1, a is 0, so every off-diagonal term vanishes. The matrix is then d times
  // the identity with d = 3.5449078 x 0.2820948 ≈ 1.0, which leaves the coefficients unchanged.
  const float a = t * 1.0233268f - 1.0233268f;
  const float d = (t * 1.7724539f + 1.7724539f) * 0.2820948f;
  const float az = -(a * toLight[2]) * 0.2820948f;
  const float ay = (a * toLight[1]) * 0.2820948f;
  const float ax = -(a * toLight[0]) * 0.2820948f;
  // At transmittance 0, d ≈ 0.5 and the first row and column become 0.288675 times (toLight z, -y,
  // x) with the signs applied above. Light then moves between the constant and linear terms.
  const float m[16] = {d, az, ay, ax,  //
                       az, d, 0.0f, 0.0f,  //
                       ay, 0.0f, d, 0.0f,  //
                       ax, 0.0f, 0.0f, d};
  std::memcpy(out, m, sizeof(m));
}

// Lays an n x n grid across the emitter's bounding sphere, oriented by the first light's matrix.
// Each particle adds a disc of absorption, stored as five Fourier terms along the light's depth
// axis. opacityGrid must hold n x n cells. Every call rebuilds the grid from scratch.
void hxParticleSystem::buildOpacityMap(hxParticleEmitter* emitter, const hxDualQuat* effectTransform) {
  hxParticleBillboardState& st = emitter->billboard;
  hxParticleOpacityCell* grid = st.opacityGrid;
  if (!grid) return;
  const hxParticleEmitterDef* def = emitter->def;
  const uint32_t n = def->billboard.opacityGridSize;
  // The grid is cleared before any early return. A skipped build therefore leaves all-zero cells,
  // which sampleOpacityMap turns into transmittance 1.
  std::memset(static_cast<void*>(grid), 0, uint64_t(n) * n * sizeof(*grid));
  hxParticleOpacityFrame& frame = st.opacityFrame;
  frame = {};

  // Without a light or with a sphere that has no finite extent there is nothing to shadow: the
  // zeroed frame maps every point onto the empty cell 0.
  const hxLight* light = scene && scene->lightManager.lights.size ? scene->lightManager.lights[0] : nullptr;
  const float radius = emitter->bounds[3];
  // The reciprocal is taken before the check. A denormal radius such as 1e-39 overflows it to
  // infinity, and the finite test then refuses the build.
  const float invDiameter = 1.0f / (2.0f * radius);
  if (!light || !(radius > 0.0f) || !std::isfinite(radius) || !std::isfinite(invDiameter) || n == 0) return;

  // A local-space emitter's sphere and particles are carried as its builders carry them.
  const bool local = def->billboard.localSpace != 0 && effectTransform;
  // The builders' placement is used only when the definition asks for local space and a transform
  // is given. Otherwise positions are read as stored.
  const hxParticleBuild::EmitterPlace place = local ? hxParticleBuild::emitterPlace(*emitter, *effectTransform)
                                                    : hxParticleBuild::EmitterPlace{};
  const hxParticleBuild::Space<true> space(place);
  auto carried = [&](const float* p) {
    return local ? space.position(p) : hxParticleBuild::Space<false>::position(p);
  };
  // Rows 0, 1 and 2 of the light's world matrix serve as the column, row and depth axes. Dot
  // products with them give grid coordinates, so their lengths scale the grid.
  const float* x = light->world.m;
  const float* y = light->world.m + 4;
  const float* z = light->world.m + 8;
  const Vector3 centre = carried(emitter->bounds);
  const float c[3] = {centre.x, centre.y, centre.z};
  for (int i = 0; i < 3; ++i) {
    // The origin is the centre moved back by radius along all three axes. With orthonormal axes
    // and n = 64, the centre lands at column 32, row 32 and depth 0.5 diameters.
    frame.origin[i] = c[i] - radius * (x[i] + y[i] + z[i]);
    frame.depthAxis[i] = z[i];
    frame.rowAxis[i] = y[i];
    frame.columnAxis[i] = x[i];
  }
  frame.invDiameter = invDiameter;

  const float nf = float(n);
  // Signed 64-bit cell arithmetic lets footprints start left of or above the grid and be clipped
  // without unsigned wraparound.
  const int64_t cells = n;
  const hxParticleBillboardCurves& curves = emitter->curves.billboard;
  for (uint32_t i = 0; i < emitter->count; ++i) {
    const hxParticleLife& life = st.life[i];
    const float t = hxParticleNormalisedAge(life.age, life.lifetime);
    // The disc radius is the mean of the size curve's two components at the particle's normalised
    // age. Its peak opacity is the alpha curve's value.
    const float r = (curves.size.value(t, 0) + curves.size.value(t, 1)) * 0.5f;
    const float opacity = curves.head.alpha.value(t, 0);
    // kf is the disc's half-width in cells. For example, r = 0.5, a sphere radius of 4
    // (invDiameter 0.125) and n = 64 give kf = 4, so k = 4 and the disc spans 8 x 8 cells. NaN
    // fails the test below.
    const float kf = r * invDiameter * nf;
    if (!(kf >= 1.0f)) continue;  // less than half a cell (or no size): no footprint
    const int64_t k = truncated(kf);
    const float invR2 = 1.0f / (r * r);

    const float* stored = st.particles[i].position;
    const Vector3 placed = carried(stored);
    const float d[3] = {placed.x - frame.origin[0], placed.y - frame.origin[1], placed.z - frame.origin[2]};
    // phi is the particle's depth in diameters times 2π. Its cos, sin, cos 2φ (cos2) and sin 2φ
    // (2·cs·sn) weight the absorption into the five terms.
    const float phi = dot3(z, d) * invDiameter * kTwoPi;
    const float cs = std::cos(phi);
    const float sn = std::sin(phi);
    const float cos2 = cs * cs - sn * sn;
    const float column = dot3(x, d) * invDiameter * nf;
    const float row = dot3(y, d) * invDiameter * nf;
    // Non-finite coordinates skip the particle before they reach truncation or the cell loops.
    if (!std::isfinite(column) || !std::isfinite(row) || !std::isfinite(phi)) continue;
    const int64_t cc = truncated(column);
    const int64_t cw = truncated(row);

    // The footprint clipped to the grid. Offsets run from -r in steps of one cell; a clipped
    // footprint starts its offsets at the first cell inside.
    const float step = (r + r) / float(2 * k);
    const int64_t rowFirst = cw - k, rowEnd = cw + k;
    const int64_t colFirst = cc - k, colEnd = cc + k;
    const int64_t rowStart = rowFirst < 0 ? 0 : rowFirst, rowStop = rowEnd > cells ? cells : rowEnd;
    const int64_t colStart = colFirst < 0 ? 0 : colFirst, colStop = colEnd > cells ? cells : colEnd;
    if (rowStart >= rowStop || colStart >= colStop) continue;
    // The step is 2r / 2k = r/k, so the 2k offsets run from -r up to r - step. For example, with r
    // = 0.5 and k = 4, step = 0.125. If cc = 2, colFirst = -2 clips to 0, and xStart = -0.5 + 2 x
    // 0.125 = -0.25.
    const float xStart = colStart == colFirst ? -r : -r + float(colStart - colFirst) * step;
    float offsetY = rowStart == rowFirst ? -r : -r + float(rowStart - rowFirst) * step;
    for (int64_t gy = rowStart; gy < rowStop; ++gy, offsetY += step) {
      hxParticleOpacityCell* line = grid + gy * cells;
      float offsetX = xStart;
      for (int64_t gx = colStart; gx < colStop; ++gx, offsetX += step) {
        // q is the squared distance from the disc centre over r², capped at 1. Coverage therefore
        // falls from the full opacity at the centre to 0 at the rim and beyond.
        const float q0 = (offsetX * offsetX + offsetY * offsetY) * invR2;
        const float q = q0 < 1.0f ? q0 : 1.0f;
        const float covered = (1.0f - q) * opacity;
        const float coverage = covered < 0.9999f ? covered : 0.9999f;
        // The cap at 0.9999 keeps the log finite. A centre cell at opacity 1 adds about 18.42, and
        // one at opacity 0.5 adds -2 ln 0.5 ≈ 1.386.
        const float a = -2.0f * std::log(1.0f - coverage);
        float* cell = line[gx].values;
        // The cell stores five terms in this order: constant, cos φ, cos 2φ, sin φ, sin 2φ.
        // sampleOpacityMap reads them in the same order.
        cell[0] += a;
        cell[1] += a * cs;
        cell[2] += a * cos2;
        cell[3] += a * sn;
        cell[4] += a * 2.0f * cs * sn;
      }
    }
  }
}

// Interpolates the five terms bilinearly at the position's column and row. It then accumulates
// them from depth 0 to the position's depth into an optical depth tau. The result blends 1 toward
// exp(-tau) by strength.
float hxParticleSystem::sampleOpacityMap(const float position[3], const hxParticleOpacityCell* grid, uint32_t n,
                                         float nf, const float origin[3], const float depthAxis[3],
                                         const float rowAxis[3], const float columnAxis[3], float invDiameter,
                                         float strength) {
  if (!grid || n == 0) return 1.0f;
  const float d[3] = {position[0] - origin[0], position[1] - origin[1], position[2] - origin[2]};
  // s is the depth from the origin in sphere diameters. At s = 0, phi is 0 and every term of tau
  // is 0, so the near face always reads transmittance 1.
  const float s = dot3(depthAxis, d) * invDiameter;
  const float phi = s * kTwoPi;
  // Points off the grid read its edge cells: u and v are held inside 0 .. N - 1 (NaN to 0).
  const float last = float(n - 1);
  float u = dot3(columnAxis, d) * invDiameter * nf;
  float v = dot3(rowAxis, d) * invDiameter * nf;
  // The clamps keep coordinates inside 0..N-1; NaN fails u > 0 and reads 0. For example, with n =
  // 64, u = 70.2 becomes 63 and u = -3 becomes 0.
  u = u > 0.0f ? (u < last ? u : last) : 0.0f;
  v = v > 0.0f ? (v < last ? v : last) : 0.0f;
  const uint32_t iu = uint32_t(u), iv = uint32_t(v);
  const float fu = u - float(iu), fv = v - float(iv);
  // At the last index the neighbour is the cell itself, so its zero difference cancels whatever
  // fraction remains.
  const uint32_t iu1 = iu + 1 < n ? iu + 1 : iu;
  const uint32_t iv1 = iv + 1 < n ? iv + 1 : iv;
  const float* c00 = grid[uint64_t(iv) * n + iu].values;
  const float* c01 = grid[uint64_t(iv) * n + iu1].values;
  const float* c10 = grid[uint64_t(iv1) * n + iu].values;
  const float* c11 = grid[uint64_t(iv1) * n + iu1].values;
  float A[5];
  for (int k = 0; k < 5; ++k) {
    const float top = c00[k] + (c01[k] - c00[k]) * fu;
    const float bottom = c10[k] + (c11[k] - c10[k]) * fu;
    A[k] = top + (bottom - top) * fv;
  }
  const float cs = std::cos(phi);
  const float sn = std::sin(phi);
  // The constant term grows linearly with s. The first harmonics enter through sin φ and 1 - cos
  // φ, the second through sin 2φ and 1 - cos 2φ. An all-zero grid therefore gives tau = 0.
  const float tau = 0.5f * s * A[0] + 0.15915494f * (A[1] * sn + A[3] * (1.0f - cs)) +
                    0.07957747f * (A[2] * 2.0f * sn * cs + A[4] * (1.0f - (cs * cs - sn * sn)));
  // With strength 0 the result is 1 whatever tau is. For example, tau = ln 2 and strength 0.5 give
  // (0.5 - 1) x 0.5 + 1 = 0.75.
  return (std::exp(-tau) - 1.0f) * strength + 1.0f;
}

namespace {

// Appends one vertex at the buffer's write cursor.
inline void put(hxDynamicBuffer* buffer, const float* position, const float* uv, float value1, float value2,
                float r, float g, float b, float alpha) {
  // Each call writes one vertex at cpuCopy + writeCursor and advances the cursor by its size.
  // Callers must leave room for every vertex they put.
  const hxParticleVertex v = {{position[0], position[1], position[2]}, {uv[0], uv[1]}, value1, value2, {r, g, b}, alpha};
  std::memcpy(buffer->cpuCopy + buffer->writeCursor, &v, sizeof(v));
  buffer->writeCursor += uint32_t(sizeof(v));
}

// Each channel's four coefficients multiplied by the shadow matrix of transmittance.
void shadowCoefficients(float sh[12], float transmittance, const float toLight[3]) {
  float m[16];
  hxParticleSystem::buildShadowShMatrix(m, transmittance, toLight);
  for (int c = 0; c < 3; ++c) {
    // Each channel's inputs are copied first, because the four outputs overwrite the same sh
    // entries they are computed from.
    const float l[4] = {sh[4 * c], sh[4 * c + 1], sh[4 * c + 2], sh[4 * c + 3]};
    for (int i = 0; i < 4; ++i)
      sh[4 * c + i] = m[4 * i] * l[0] + m[4 * i + 1] * l[1] + m[4 * i + 2] * l[2] + m[4 * i + 3] * l[3];
  }
}

// Level 2's colour: the ambient toward n and, by t, from behind, clamped; the directional term
// from the front and, by t, from behind, times the transmittance.
void litColour(float out[3], const float sh[12], float visibility, float transmittance, float t, const float n[3],
               const float colour[3], const float lightColour[3], const float toLight[3]) {
  // The facing is split into a front part and a back part, so a back-lit particle gets t times the
  // light instead of nothing.
  const float facing = dot3(n, toLight);
  const float front = facing > 0.0f ? facing : 0.0f;
  const float back = -facing > 0.0f ? -facing : 0.0f;
  const float direct = visibility * (front + t * back);
  const float even = kSh0 * (1.0f + t);
  // As t rises the constant term doubles and the linear terms fade. At t = 1 the ambient is
  // 2·kSh0·l[0] and no longer depends on n.
  const float odd = kSh1 * (1.0f - t);
  for (int c = 0; c < 3; ++c) {
    const float* l = sh + 4 * c;
    const float ambient = even * l[0] - odd * n[2] * l[1] + odd * n[1] * l[2] - odd * n[0] * l[3];
    const float clamped = ambient > 0.0f ? ambient : 0.0f;
    // The base colour is applied here, so the write functions pass out straight to put.
    out[c] = (clamped + direct * lightColour[c] * transmittance) * colour[c];
  }
}

// Level 3's colour of one vertex: front from its bent normal n, back from the centre normal m.
void bentColour(float out[3], const float sh[12], float visibility, float transmittance, float t, float back,
                const float n[3], const float m[3], const float colour[3], const float lightColour[3],
                const float toLight[3]) {
  // The front facing uses the bent normal n. The back amount is computed once by the caller from
  // the unbent normal.
  const float facing = dot3(n, toLight);
  const float front = facing > 0.0f ? facing : 0.0f;
  const float direct = visibility * (front + t * back);
  const float even = kSh0 * (1.0f + t);
  const float tk = kSh1 * t;
  // The linear weights combine the bent normal's front term with the centre normal's back term
  // scaled by t. With t = 0 they match litColour's weights for n.
  const float cz = -kSh1 * n[2] + tk * m[2];
  const float cy = kSh1 * n[1] - tk * m[1];
  const float cx = -kSh1 * n[0] + tk * m[0];
  for (int c = 0; c < 3; ++c) {
    const float* l = sh + 4 * c;
    const float ambient = even * l[0] + cz * l[1] + cy * l[2] + cx * l[3];
    const float clamped = ambient > 0.0f ? ambient : 0.0f;
    out[c] = (clamped + direct * lightColour[c] * transmittance) * colour[c];
  }
}

// Vertex j's bent normal: normal leaning by bend toward the direction from the centre to it.
void bentNormal(float out[3], const float* position, const float* centre, const float normal[3], float bend) {
  for (int i = 0; i < 3; ++i) out[i] = normal[i];
  float u[3];
  // A vertex at the centre has no direction to lean toward and keeps the normal unchanged.
  if (!unit(u, {position[0] - centre[0], position[1] - centre[1], position[2] - centre[2]})) return;
  // With bend 0 the result is the normal renormalised, and with bend 1 it is u. If the blend is
  // zero, for example bend 0.5 with u = -normal, out keeps normal.
  unit(out, {normal[0] + bend * (u[0] - normal[0]), normal[1] + bend * (u[1] - normal[1]),
             normal[2] + bend * (u[2] - normal[2])});
}

float opacityAt(const float* p, const hxParticleOpacityCell* grid, uint32_t n, const hxParticleOpacityFrame* f,
                float strength) {
  // Without a grid or a frame, the transmittance is 1 and shadowing has no effect.
  if (!grid || !f) return 1.0f;
  return hxParticleSystem::sampleOpacityMap(p, grid, n, float(n), f->origin, f->depthAxis, f->rowAxis, f->columnAxis,
                                            f->invDiameter, strength);
}

}  // namespace

// count vertices of one colour at the buffer's write cursor. The cursor is read and advanced
// once: the bytes written cannot change it.
void hxParticleSystem::writeUnlitVertices(hxDynamicBuffer* buffer, const float* positions, const float* uvs,
                                          uint32_t count, const float colour[3], float alpha, float value1,
                                          float value2) {
  hxParticleBuild::putAll(buffer, positions, uvs, count, value1, value2, colour[0], colour[1], colour[2], alpha);
}

void hxParticleSystem::writeVertices(hxDynamicBuffer* buffer, const float* positions, const float* uvs,
                                     uint32_t count, const float colour[3], float alpha, float value1, float value2,
                                     const float litColour[3]) {
  // Every vertex shares one colour: the base colour tinted channel by channel by the caller's
  // litColour.
  const float r = colour[0] * litColour[0], g = colour[1] * litColour[1], b = colour[2] * litColour[2];
  hxParticleBuild::putAll(buffer, positions, uvs, count, value1, value2, r, g, b, alpha);
}

void hxParticleSystem::writeLitVertices(hxDynamicBuffer* buffer, const float* positions, const float* uvs,
                                        uint32_t count, const float colour[3], float alpha, float value1,
                                        float value2, float translucency, const float centre[3],
                                        const float normal[3], const float lightColour[3], const float toLight[3]) {
  // One sample at the centre lights all count vertices. t = (1 - alpha) x translucency; for
  // example, alpha 0.25 and translucency 0.8 give 0.6, and an opaque particle gets t = 0.
  float sh[12], visibility, out[3];
  sampleAt(this, centre, sh, &visibility);
  litColour(out, sh, visibility, 1.0f, (1.0f - alpha) * translucency, normal, colour, lightColour, toLight);
  for (uint32_t i = 0; i < count; ++i)
    put(buffer, positions + 3 * i, uvs + 2 * i, value1, value2, out[0], out[1], out[2], alpha);
}

void hxParticleSystem::writeLitVerticesShadowed(hxDynamicBuffer* buffer, const float* positions, const float* uvs,
                                                const float colour[3], float alpha, float value1, float value2,
                                                float translucency, const float centre[3], const float normal[3],
                                                const float lightColour[3], const float toLight[3],
                                                const hxParticleOpacityCell* grid, uint32_t gridSize,
                                                const hxParticleOpacityFrame* frame, float opacityDensity) {
  float sh[12], visibility, out[3];
  sampleAt(this, centre, sh, &visibility);
  // The transmittance at the centre darkens both the coefficients (through the shadow matrix) and
  // the direct term inside litColour.
  const float transmittance = opacityAt(centre, grid, gridSize, frame, opacityDensity);
  // The coefficients must be shadowed before litColour reads them.
  shadowCoefficients(sh, transmittance, toLight);
  litColour(out, sh, visibility, transmittance, (1.0f - alpha) * translucency, normal, colour, lightColour, toLight);
  // This writer has no count parameter and always puts exactly five vertices.
  for (uint32_t i = 0; i < 5; ++i)
    put(buffer, positions + 3 * i, uvs + 2 * i, value1, value2, out[0], out[1], out[2], alpha);
}

void hxParticleSystem::writeLitVerticesBent(hxDynamicBuffer* buffer, const float* positions, const float* uvs,
                                            uint32_t count, const float colour[3], float alpha, float value1,
                                            float value2, float bend, float translucency, const float normal[3],
                                            const float lightColour[3], const float toLight[3]) {
  // The middle vertex is the centre. For example, count 5 gives k = 2 and positions + 6, and that
  // vertex keeps the unbent normal.
  const uint32_t k = count / 2;
  const float* centre = positions + 3 * k;
  const float t = (1.0f - alpha) * translucency;
  // The back amount comes from the unbent normal and is shared by every vertex.
  const float facing = -dot3(normal, toLight);
  const float back = facing > 0.0f ? facing : 0.0f;
  for (uint32_t j = 0; j < count; ++j) {
    const float* p = positions + 3 * j;
    float n[3], sh[12], visibility, out[3];
    if (j == k) {
      for (int i = 0; i < 3; ++i) n[i] = normal[i];
    } else {
      bentNormal(n, p, centre, normal, bend);
    }
    // Each vertex gets its own lighting sample, so this writer samples count times where
    // writeLitVertices samples once.
    sampleAt(this, p, sh, &visibility);
    bentColour(out, sh, visibility, 1.0f, t, back, n, normal, colour, lightColour, toLight);
    put(buffer, p, uvs + 2 * j, value1, value2, out[0], out[1], out[2], alpha);
  }
}

void hxParticleSystem::writeLitVerticesBentShadowed(hxDynamicBuffer* buffer, const float* positions,
                                                    const float* uvs, const float colour[3], float alpha,
                                                    float value1, float value2, float bend, float translucency,
                                                    const float normal[3], const float lightColour[3],
                                                    const float toLight[3], const hxParticleOpacityCell* grid,
                                                    uint32_t gridSize, const hxParticleOpacityFrame* frame,
                                                    float opacityDensity) {
  // Index 2 of the five vertices is the centre, the same vertex count / 2 picks for five in the
  // unshadowed bent writer.
  const float* centre = positions + 3 * 2;
  const float t = (1.0f - alpha) * translucency;
  const float facing = -dot3(normal, toLight);
  const float back = facing > 0.0f ? facing : 0.0f;
  for (uint32_t j = 0; j < 5; ++j) {
    const float* p = positions + 3 * j;
    float n[3], sh[12], visibility, out[3];
    if (j == 2) {
      for (int i = 0; i < 3; ++i) n[i] = normal[i];
    } else {
      bentNormal(n, p, centre, normal, bend);
    }
    sampleAt(this, p, sh, &visibility);
    // Each vertex reads its own transmittance and shadows its own copy of the coefficients before
    // colouring.
    const float transmittance = opacityAt(p, grid, gridSize, frame, opacityDensity);
    shadowCoefficients(sh, transmittance, toLight);
    bentColour(out, sh, visibility, transmittance, t, back, n, normal, colour, lightColour, toLight);
    put(buffer, p, uvs + 2 * j, value1, value2, out[0], out[1], out[2], alpha);
  }
}

// Blend, depth-stencil and rasterizer states in GL. Each state object is translated once, at its
// first draw, into the GL values of its description (kept in its slot); a draw applies only the
// fields that differ from what the context last applied. The device checked every enum of a
// description at creation, so the tables below are indexed by checked values only. What GL
// cannot do on the single-sample targets that exist is logged once per state.
#include <array>
#include <iterator>

#include "platform/gfx/gl/gl_executor.h"

namespace {

// Indexed by the device's blend factor (12 and 13 do not exist).
constexpr GLenum kBlendFactors[] = {
    0,
    GL_ZERO,
    GL_ONE,
    GL_SRC_COLOR,
    GL_ONE_MINUS_SRC_COLOR,
    GL_SRC_ALPHA,
    GL_ONE_MINUS_SRC_ALPHA,
    GL_DST_ALPHA,
    GL_ONE_MINUS_DST_ALPHA,
    GL_DST_COLOR,
    GL_ONE_MINUS_DST_COLOR,
    GL_SRC_ALPHA_SATURATE,
    0,
    0,
    GL_CONSTANT_COLOR,
    GL_ONE_MINUS_CONSTANT_COLOR,
    GL_SRC1_COLOR,
    GL_ONE_MINUS_SRC1_COLOR,
    GL_SRC1_ALPHA,
    GL_ONE_MINUS_SRC1_ALPHA,
};
// Each table is sized to the highest valid enum plus one, so any value the device checked indexes
// inside it; the 0 entries are never read for checked values.
static_assert(std::size(kBlendFactors) == hxGpuBlendInvSrc1Alpha + 1);

// Index 0 is a placeholder; the device's operations start at 1, so hxGpuBlendOpAdd reads
// GL_FUNC_ADD at index 1.
constexpr GLenum kBlendOps[] = {0, GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX};
static_assert(std::size(kBlendOps) == hxGpuBlendOpMax + 1);

// Shared by depth and stencil: the device's comparisons run 1 to 8 in the same order as the GL
// functions, with 0 as a placeholder.
constexpr GLenum kCompare[] = {0, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
static_assert(std::size(kCompare) == hxGpuCompareAlways + 1);

// Direct3D's saturating pair is GL's plain INCR and DECR; its plain INCR and DECR wrap.
constexpr GLenum kStencilOps[] = {0, GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
// Eight entries past the placeholder; the device's 1 to 3 (keep, zero, replace) map directly, and
// the table ends at hxGpuStencilDecr.
static_assert(std::size(kStencilOps) == hxGpuStencilDecr + 1);

// Only indices 2 and 3 hold GL modes; 0 and 1 are placeholders, so the last valid fill mode,
// hxGpuFillSolid, reads GL_FILL.
constexpr GLenum kFillModes[] = {0, 0, GL_LINE, GL_FILL};
static_assert(std::size(kFillModes) == hxGpuFillSolid + 1);

// rasterizerOf reads this table only when the cull mode is not hxGpuCullNone, so its zero entries
// never reach CullFace.
constexpr GLenum kCullFaces[] = {0, 0, GL_FRONT, GL_BACK};
static_assert(std::size(kCullFaces) == hxGpuCullBack + 1);

// Direct3D's default descriptions.
constexpr hxGpuRenderTargetBlendDesc kDefaultTarget = {0, hxGpuBlendOne, hxGpuBlendZero, hxGpuBlendOpAdd,
                                                       hxGpuBlendOne, hxGpuBlendZero, hxGpuBlendOpAdd, hxGpuColorWriteAll};
// Both faces keep the stencil on every outcome and always pass, so a default state never changes
// stencil contents even with the test on.
constexpr hxGpuStencilOpDesc kDefaultFace = {hxGpuStencilKeep, hxGpuStencilKeep, hxGpuStencilKeep, hxGpuCompareAlways};
// Depth test on with full writes and a less-than comparison; stencil off with both masks at 0xFF.
constexpr hxGpuDepthStencilDesc kDefaultDepthStencil = {1, hxGpuDepthWriteAll, hxGpuCompareLess, 0, 0xFF, 0xFF,
                                                        kDefaultFace, kDefaultFace};
// Solid fill, back faces culled, no bias, and the fields after the biases set depth clipping on
// and everything else off.
constexpr hxGpuRasterizerDesc kDefaultRasterizer = {hxGpuFillSolid, hxGpuCullBack, 0, 0, 0.0f, 0.0f, 1, 0, 0, 0};

// Makes the GL call and records the value when it differs from what was applied, or when forced.
template <class T, class Call>
void change(bool force, T& applied, const T& value, Call call) {
  // force skips the comparison so the call is made even when the record already agrees; the
  // applied value is recorded either way after the call.
  if (!force && applied == value) return;
  call();
  applied = value;
}

void toggle(const hxGlFunctions& gl, GLenum cap, bool on) {
  if (on) {
    gl.Enable(cap);
  } else {
    gl.Disable(cap);
  }
}

// The write mask is passed through unchanged as four bits, red in bit 0 through alpha in bit 3;
// applyBlend splits it for ColorMask.
hxGlBlendTarget blendTarget(const hxGpuRenderTargetBlendDesc& d) {
  return {d.blendEnable != 0,        d.renderTargetWriteMask,  kBlendFactors[d.srcBlend], kBlendFactors[d.destBlend],
          kBlendFactors[d.srcBlendAlpha], kBlendFactors[d.destBlendAlpha], kBlendOps[d.blendOp], kBlendOps[d.blendOpAlpha]};
}

hxGlBlendValues blendOf(const hxGpuBlendDesc& d) {
  hxGlBlendValues v = {};
  // Without independent blending target 0's row holds for all eight (the others were not checked).
  for (uint32_t i = 0; i < 8; ++i) v.targets[i] = blendTarget(d.renderTarget[d.independentBlendEnable ? i : 0]);
  v.uniform = true;
  // uniform stays true only if targets 1 to 7 each equal target 0, which lets applyBlend use the
  // global calls instead of eight indexed ones.
  for (uint32_t i = 1; i < 8; ++i) v.uniform = v.uniform && v.targets[i] == v.targets[0];
  return v;
}

hxGlStencilFace faceOf(const hxGpuStencilOpDesc& f) {
  return {kCompare[f.stencilFunc], kStencilOps[f.stencilFailOp], kStencilOps[f.stencilDepthFailOp],
          kStencilOps[f.stencilPassOp]};
}

// depthWrite is true only for hxGpuDepthWriteAll; any other mask turns depth writes off.
hxGlDepthStencilValues depthStencilOf(const hxGpuDepthStencilDesc& d) {
  return {d.depthEnable != 0, d.depthWriteMask == hxGpuDepthWriteAll, kCompare[d.depthFunc], d.stencilEnable != 0,
          d.stencilReadMask,  d.stencilWriteMask,                      {faceOf(d.frontFace), faceOf(d.backFace)}};
}

hxGlRasterizerValues rasterizerOf(const hxGpuRasterizerDesc& d) {
  hxGlRasterizerValues v = {};
  v.polygonMode = kFillModes[d.fillMode];
  v.cull = d.cullMode != hxGpuCullNone;
  // An uncull state records GL_BACK, the default face, so switching between culling and
  // non-culling states does not issue needless CullFace calls.
  v.cullFace = v.cull ? kCullFaces[d.cullMode] : GL_BACK;
  v.frontFace = d.frontCounterClockwise ? GL_CCW : GL_CW;
  // Polygon offset is enabled only for a nonzero constant or slope bias; a clamp alone leaves it
  // off.
  v.offset = d.depthBias != 0 || d.slopeScaledDepthBias != 0.0f;
  v.offsetFactor = d.slopeScaledDepthBias;
  // Direct3D's integer bias becomes GL's units directly: a depthBias of 100 gives offsetUnits
  // 100.0.
  v.offsetUnits = float(d.depthBias);
  v.offsetClamp = d.depthBiasClamp;
  // Clipping switched off in the description means GL's depth clamp switched on, and the reverse.
  v.depthClamp = d.depthClipEnable == 0;
  v.scissor = d.scissorEnable != 0;
  return v;
}

}  // namespace

template <class Values, class State, class Translate>
const Values& hxGlExecutor::stateValues(State* state, Translate translate, bool* made) {
  // The translated values hang off the state object itself, so each state is translated once and
  // the record lives as long as the adoption keeps it.
  auto* record = static_cast<hxGlState<Values>*>(backend(state));
  *made = record == nullptr;
  if (!record) {
    record = new hxGlState<Values>();
    record->values = translate(state->desc());
    adopt(state, record);
  }
  return record->values;
}

const hxGlBlendValues& hxGlExecutor::blendValues(hxGpuBlendState* state) {
  // Built once on first use; all eight targets carry the default row, so these values are uniform.
  static const hxGlBlendValues kDefault = [] {
    hxGpuBlendDesc d = {};
    for (hxGpuRenderTargetBlendDesc& t : d.renderTarget) t = kDefaultTarget;
    return blendOf(d);
  }();
  // A null state means Direct3D's default description.
  if (!state) return kDefault;
  bool made = false;
  const hxGlBlendValues& values = stateValues<hxGlBlendValues>(state, blendOf, &made);
  if (made && state->desc().alphaToCoverageEnable) {
    hxGpuLog("graphics: %s: alpha to coverage does nothing in OpenGL without sample buffers (single-sample targets "
             "only); ignored\n", state->name());
  }
  return values;
}

const hxGlDepthStencilValues& hxGlExecutor::depthStencilValues(hxGpuDepthStencilState* state) {
  static const hxGlDepthStencilValues kDefault = depthStencilOf(kDefaultDepthStencil);
  if (!state) return kDefault;
  bool made = false;
  return stateValues<hxGlDepthStencilValues>(state, depthStencilOf, &made);
}

const hxGlRasterizerValues& hxGlExecutor::rasterizerValues(hxGpuRasterizerState* state) {
  static const hxGlRasterizerValues kDefault = rasterizerOf(kDefaultRasterizer);
  if (!state) return kDefault;
  bool made = false;
  const hxGlRasterizerValues& values = stateValues<hxGlRasterizerValues>(state, rasterizerOf, &made);
  // A state seen before was already checked and logged.
  if (!made) return values;
  const hxGpuRasterizerDesc& d = state->desc();
  // applyDefaultStates sets a 0 x 0 scissor rectangle and nothing sets another, so every draw
  // under this state is clipped away.
  if (d.scissorEnable) {
    hxGpuLog("graphics: %s enables the scissor test, but no scissor rectangle can be set: its draws are clipped to "
             "an empty rectangle, as in Direct3D\n", state->name());
  }
  if (d.multisampleEnable || d.antialiasedLineEnable) {
    hxGpuLog("graphics: %s: multisampling and antialiased lines do nothing on single-sample targets; ignored\n",
             state->name());
  }
  // PolygonOffsetClamp is null when the driver lacks it; applyRasterizer then falls back to
  // PolygonOffset.
  if (d.depthBiasClamp != 0.0f && !gl_.PolygonOffsetClamp) {
    hxGpuLog("graphics: %s: this OpenGL has no polygon offset clamp; the depth bias is not clamped\n", state->name());
  }
  return values;
}

void hxGlExecutor::applyBlend(const hxGlBlendValues& v, const float color[4], bool force) {
  // appliedStates_ mirrors what GL currently holds; every call below compares against it and
  // updates it after sending a value.
  hxGlBlendValues& a = appliedStates_.blend;
  // Whether the field differs on any target.
  auto differs = [&](auto field) {
    for (uint32_t i = 0; i < 8; ++i) {
      if (field(a.targets[i]) != field(v.targets[i])) return true;
    }
    return false;
  };
  auto enable = [](const hxGlBlendTarget& t) { return t.enable; };
  auto mask = [](const hxGlBlendTarget& t) { return t.mask; };
  auto funcs = [](const hxGlBlendTarget& t) { return std::array<GLenum, 4>{t.src, t.dst, t.srcAlpha, t.dstAlpha}; };
  auto ops = [](const hxGlBlendTarget& t) { return std::array<GLenum, 2>{t.op, t.opAlpha}; };
  if (v.uniform) {
    // One call sets every draw buffer.
    const hxGlBlendTarget& t = v.targets[0];
    if (force || differs(enable)) toggle(gl_, GL_BLEND, t.enable);
    if (force || differs(mask)) gl_.ColorMask(t.mask & 1, (t.mask >> 1) & 1, (t.mask >> 2) & 1, (t.mask >> 3) & 1);
    // With blending off everywhere the factors and operations wait.
    const bool blends = force || t.enable;
    if (blends && (force || differs(funcs))) gl_.BlendFuncSeparate(t.src, t.dst, t.srcAlpha, t.dstAlpha);
    if (blends && (force || differs(ops))) gl_.BlendEquationSeparate(t.op, t.opAlpha);
    for (uint32_t i = 0; i < 8; ++i) {
      hxGlBlendTarget& was = a.targets[i];
      was.enable = t.enable;
      was.mask = t.mask;
      if (blends) {
        was.src = t.src, was.dst = t.dst, was.srcAlpha = t.srcAlpha, was.dstAlpha = t.dstAlpha;
        was.op = t.op, was.opAlpha = t.opAlpha;
      }
    }
  } else {
    for (uint32_t i = 0; i < 8; ++i) {
      const hxGlBlendTarget& t = v.targets[i];
      hxGlBlendTarget& was = a.targets[i];
      change(force, was.enable, t.enable, [&] {
        if (t.enable) {
          gl_.Enablei(GL_BLEND, i);
        } else {
          gl_.Disablei(GL_BLEND, i);
        }
      });
      change(force, was.mask, t.mask,
             [&] { gl_.ColorMaski(i, t.mask & 1, (t.mask >> 1) & 1, (t.mask >> 2) & 1, (t.mask >> 3) & 1); });
      // A disabled target leaves its factors and equations untouched, both in GL and in the
      // record, for the same reason as the uniform path.
      if (!force && !t.enable) continue;
      if (force || funcs(was) != funcs(t)) {
        gl_.BlendFuncSeparatei(i, t.src, t.dst, t.srcAlpha, t.dstAlpha);
        was.src = t.src, was.dst = t.dst, was.srcAlpha = t.srcAlpha, was.dstAlpha = t.dstAlpha;
      }
      if (force || ops(was) != ops(t)) {
        gl_.BlendEquationSeparatei(i, t.op, t.opAlpha);
        was.op = t.op, was.opAlpha = t.opAlpha;
      }
    }
  }
  const std::array<float, 4> factor = {color[0], color[1], color[2], color[3]};
  // The constant colour is compared as four floats, so a changed factor alone triggers BlendColor.
  change(force, appliedStates_.blendColor, factor, [&] { gl_.BlendColor(color[0], color[1], color[2], color[3]); });
}

void hxGlExecutor::applyDepthStencil(const hxGlDepthStencilValues& v, uint32_t stencilRef, bool force) {
  hxGlDepthStencilValues& a = appliedStates_.depthStencil;
  change(force, a.depthTest, v.depthTest, [&] { toggle(gl_, GL_DEPTH_TEST, v.depthTest); });
  // With the test off GL neither compares nor writes depth, as Direct3D.
  if (force || v.depthTest) {
    change(force, a.depthWrite, v.depthWrite, [&] { gl_.DepthMask(v.depthWrite ? GL_TRUE : GL_FALSE); });
    change(force, a.depthFunc, v.depthFunc, [&] { gl_.DepthFunc(v.depthFunc); });
  }
  change(force, a.stencilTest, v.stencilTest, [&] { toggle(gl_, GL_STENCIL_TEST, v.stencilTest); });
  // With the stencil test off, no stencil mask, function, reference or operation is sent or
  // recorded.
  if (!force && !v.stencilTest) return;
  change(force, a.writeMask, v.writeMask, [&] { gl_.StencilMaskSeparate(GL_FRONT_AND_BACK, v.writeMask); });
  // Only eight stencil bits exist: a reference of 0x1FF goes to GL as 0xFF.
  const uint32_t ref = stencilRef & 0xFF;
  // Reference and read mask are arguments of StencilFunc, so a change in either resends the
  // function even when the comparison is the same.
  const bool funcArguments = force || a.readMask != v.readMask || appliedStates_.stencilRef != ref;
  auto opsOf = [](const hxGlStencilFace& f) { return std::array<GLenum, 3>{f.fail, f.depthFail, f.pass}; };
  // Equal faces use one GL_FRONT_AND_BACK call, which is needed if either recorded face differs,
  // since a two-sided state may have split them.
  if (v.faces[0] == v.faces[1]) {
    // Faces alike: one call sets both.
    const hxGlStencilFace& f = v.faces[0];
    if (funcArguments || a.faces[0].func != f.func || a.faces[1].func != f.func) {
      gl_.StencilFuncSeparate(GL_FRONT_AND_BACK, f.func, GLint(ref), v.readMask);
    }
    if (force || opsOf(a.faces[0]) != opsOf(f) || opsOf(a.faces[1]) != opsOf(f)) {
      gl_.StencilOpSeparate(GL_FRONT_AND_BACK, f.fail, f.depthFail, f.pass);
    }
    a.faces[0] = a.faces[1] = f;
  } else {
    for (uint32_t face = 0; face < 2; ++face) {
      const GLenum which = face == 0 ? GL_FRONT : GL_BACK;
      const hxGlStencilFace& f = v.faces[face];
      hxGlStencilFace& was = a.faces[face];
      if (funcArguments || was.func != f.func) gl_.StencilFuncSeparate(which, f.func, GLint(ref), v.readMask);
      if (force || opsOf(was) != opsOf(f)) gl_.StencilOpSeparate(which, f.fail, f.depthFail, f.pass);
      was = f;
    }
  }
  a.readMask = v.readMask;
  // Recorded only here, after the function calls above have used the new reference and read mask.
  appliedStates_.stencilRef = ref;
}

void hxGlExecutor::applyRasterizer(const hxGlRasterizerValues& v, bool force) {
  hxGlRasterizerValues& a = appliedStates_.rasterizer;
  change(force, a.polygonMode, v.polygonMode, [&] { gl_.PolygonMode(GL_FRONT_AND_BACK, v.polygonMode); });
  change(force, a.cull, v.cull, [&] { toggle(gl_, GL_CULL_FACE, v.cull); });
  // The face is sent only while culling; otherwise the recorded face stays what GL holds.
  if (force || v.cull) change(force, a.cullFace, v.cullFace, [&] { gl_.CullFace(v.cullFace); });
  change(force, a.frontFace, v.frontFace, [&] { gl_.FrontFace(v.frontFace); });
  // Direct3D's bias applies to every fill mode, so the fill, line and point offsets are switched
  // together.
  change(force, a.offset, v.offset, [&] {
    toggle(gl_, GL_POLYGON_OFFSET_FILL, v.offset);
    toggle(gl_, GL_POLYGON_OFFSET_LINE, v.offset);
    toggle(gl_, GL_POLYGON_OFFSET_POINT, v.offset);
  });
  // Factor, units and clamp are sent together, in one call, only while offset is on or when
  // forced.
  if ((force || v.offset) &&
      (force || a.offsetFactor != v.offsetFactor || a.offsetUnits != v.offsetUnits || a.offsetClamp != v.offsetClamp)) {
    if (gl_.PolygonOffsetClamp) {
      gl_.PolygonOffsetClamp(v.offsetFactor, v.offsetUnits, v.offsetClamp);
    } else {
      gl_.PolygonOffset(v.offsetFactor, v.offsetUnits);
    }
    a.offsetFactor = v.offsetFactor;
    a.offsetUnits = v.offsetUnits;
    a.offsetClamp = v.offsetClamp;
  }
  change(force, a.depthClamp, v.depthClamp, [&] { toggle(gl_, GL_DEPTH_CLAMP, v.depthClamp); });
  change(force, a.scissor, v.scissor, [&] { toggle(gl_, GL_SCISSOR_TEST, v.scissor); });
}

// Every call is forced, so afterwards the record matches GL whatever the context held before.
void hxGlExecutor::applyDefaultStates() {
  // The blend factor is white and the stencil reference is 0.
  static const float kWhite[4] = {1, 1, 1, 1};
  applyBlend(blendValues(nullptr), kWhite, true);
  applyDepthStencil(depthStencilValues(nullptr), 0, true);
  applyRasterizer(rasterizerValues(nullptr), true);
  // The only rectangle a scissor test ever uses: the device sets none.
  gl_.Scissor(0, 0, 0, 0);
}

void hxGlExecutor::applyStates(const hxGpuPipelineState& state) {
  applyBlend(blendValues(state.blendState), state.blendFactor, false);
  const hxGlDepthStencilValues* depth = &depthStencilValues(state.depthStencilState);
  // A read-only view must not change the cached translation shared by every draw of the state, so
  // the masks are changed in this local copy.
  hxGlDepthStencilValues readOnly;
  if (state.depthStencilView) {
    const uint32_t flags = state.depthStencilView->desc().flags;
    if (flags & (hxGpuDsvReadOnlyDepth | hxGpuDsvReadOnlyStencil)) {
      readOnly = *depth;
      // A read-only depth view turns depth writes off, and a read-only stencil view clears the
      // stencil write mask, while the tests still run.
      if (flags & hxGpuDsvReadOnlyDepth) readOnly.depthWrite = false;
      if (flags & hxGpuDsvReadOnlyStencil) readOnly.writeMask = 0;
      depth = &readOnly;
    }
  }
  applyDepthStencil(*depth, state.stencilRef, false);
  applyRasterizer(rasterizerValues(state.rasterizerState), false);
}

// Records depth writes on, all stencil bits writable and scissor off, as GL holds them once the
// masks are opened; the next apply compares against these values and sends each state's own masks
// again.
void hxGlExecutor::clearOpenedMasks() {
  appliedStates_.depthStencil.depthWrite = true;
  appliedStates_.depthStencil.writeMask = 0xFF;
  appliedStates_.rasterizer.scissor = false;
}

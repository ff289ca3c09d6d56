// Blend, depth-stencil and rasterizer states in GL, applied by difference: a wrapper over the
// loader's table writes down every state call the back end makes, so a test sees exactly which
// calls a change of one field costs (none for the same state again); GL's own state, read back,
// shows each state object's translation. Expected calls and values are written by hand from the
// descriptions.
#include <SDL.h>

#include <cstdio>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "tests/platform/gl/gl_draw_fixture.h"

namespace {

// The state calls made while recording, as "Name arg, arg, ..." (integers in decimal).
std::vector<std::string>* gCalls = nullptr;
// Holds the loader's table as it was before any entry was replaced, so each wrapper can pass its
// call on to the real GL function.
hxGlFunctions gReal;

// Appends one argument as a space and a number: floating values through %g, so 0.5f prints " 0.5"
// and 1.0f prints " 1"; everything else widened to long long, so GLenum, GLboolean and negative
// values all print as plain decimals.
template <class T>
void put(std::string& text, T value) {
  // Big enough for a space, a sign and the twenty digits a long long can take; snprintf cuts
  // anything longer rather than overrunning.
  char item[48];
  if constexpr (std::is_floating_point_v<T>) {
    std::snprintf(item, sizeof(item), " %g", double(value));
  } else {
    std::snprintf(item, sizeof(item), " %lld", static_cast<long long>(value));
  }
  text += item;
}

// Builds the same text for the calls a test expects and for the calls the wrappers record, so the
// two compare equal only when the name and every argument match. The fold appends the arguments
// left to right: call("ColorMask", 1, 0, 1, 0) gives "ColorMask 1 0 1 0".
template <class... Args>
std::string call(const char* name, Args... args) {
  std::string text = name;
  (put(text, args), ...);
  return text;
}

// Declared only: any member pointer that is not a hxGlFunctions function-pointer field matches no
// definition and fails to compile.
template <auto Member>
struct Counted;
// The specialization deduces the entry's argument list from the member's type, so each wrapped
// entry gets its own forward with that exact signature, fit to be stored back into the same field.
template <class... Args, void (*hxGlFunctions::*Member)(Args...)>
struct Counted<Member> {
  // One name per instantiation, set by HX_COUNT before the entry is swapped.
  static inline const char* name = nullptr;
  // Records only while gCalls points at a vector, which is only inside recorded. It then always
  // calls the real entry, so GL's state still changes as it would without the wrapper.
  static void forward(Args... args) {
    if (gCalls) gCalls->push_back(call(name, args...));
    (gReal.*Member)(args...);
  }
};

// A null entry stays null, so code that checks whether the loader found a function
// (PolygonOffsetClamp at the first table test) still sees it missing. The stringized entry becomes
// the recorded call's name.
#define HX_COUNT(entry)                                            \
  do {                                                             \
    Counted<&hxGlFunctions::entry>::name = #entry;                 \
    if (table.entry) table.entry = Counted<&hxGlFunctions::entry>::forward; \
  } while (0)

// The calls a state change can make.
void countStateCalls(hxGlFunctions& table) {
  // Must come before any entry is replaced; copied afterwards, gReal would hold the wrappers and
  // forward would call itself.
  gReal = table;
  // Only these entries are wrapped. Calls through any other entry, such as draws and queries, are
  // never recorded, which is why a draw with unchanged states records an empty list.
  HX_COUNT(Enable);
  HX_COUNT(Disable);
  HX_COUNT(Enablei);
  HX_COUNT(Disablei);
  HX_COUNT(BlendFuncSeparate);
  HX_COUNT(BlendFuncSeparatei);
  HX_COUNT(BlendEquationSeparate);
  HX_COUNT(BlendEquationSeparatei);
  HX_COUNT(ColorMask);
  HX_COUNT(ColorMaski);
  HX_COUNT(BlendColor);
  HX_COUNT(DepthMask);
  HX_COUNT(DepthFunc);
  HX_COUNT(StencilFuncSeparate);
  HX_COUNT(StencilOpSeparate);
  HX_COUNT(StencilMaskSeparate);
  HX_COUNT(PolygonMode);
  HX_COUNT(CullFace);
  HX_COUNT(FrontFace);
  HX_COUNT(PolygonOffset);
  HX_COUNT(PolygonOffsetClamp);
  HX_COUNT(Scissor);
}

// The states a case binds, as descriptions.
struct States {
  hxGpuBlendDesc blend;
  // The blend factor, passed with the blend state when it is bound.
  float factor[4];
  hxGpuDepthStencilDesc depth;
  // Passed with the depth-stencil state. Only its low byte reaches GL: 0x102 is recorded as 2.
  uint32_t stencilRef;
  hxGpuRasterizerDesc rasterizer;
};

// Alpha blending on every target; depth test and writes, LESS_EQUAL; stencil writing the
// reference 1; solid, back faces culled, counter-clockwise front, no bias, depth clip on.
States baseStates() {
  // Zero-filled first, so every field the lines below leave alone is off: independent blending,
  // alpha to coverage, scissor, multisampling, antialiased lines.
  States s = {};
  // Every target gets the same description, so with independent blending off the back end can use
  // GL's calls for all draw buffers.
  for (hxGpuRenderTargetBlendDesc& t : s.blend.renderTarget) {
    t = {1, hxGpuBlendSrcAlpha, hxGpuBlendInvSrcAlpha, hxGpuBlendOpAdd, hxGpuBlendSrcAlpha, hxGpuBlendInvSrcAlpha,
         hxGpuBlendOpAdd, hxGpuColorWriteAll};
  }
  for (float& f : s.factor) f = 1;
  // In order: stencil fail, depth fail, pass, and the comparison. That is keep, keep, replace,
  // always, so a passing fragment writes the reference.
  const hxGpuStencilOpDesc face = {hxGpuStencilKeep, hxGpuStencilKeep, hxGpuStencilReplace, hxGpuCompareAlways};
  s.depth = {1, hxGpuDepthWriteAll, hxGpuCompareLessEqual, 1, 0xFF, 0xFF, face, face};
  s.stencilRef = 1;
  // In order: fill, cull, counter-clockwise front, depth bias, bias clamp, slope-scaled bias,
  // depth clip, scissor, multisample, antialiased lines.
  s.rasterizer = {hxGpuFillSolid, hxGpuCullBack, 1, 0, 0, 0, 1, 0, 0, 0};
  return s;
}

class GlStateTest : public GlDrawTest {
 protected:
  // gCalls is cleared before the base teardown, so no state call made while the fixture tears down
  // is pushed into a vector of a finished test.
  void TearDown() override {
    gCalls = nullptr;
    GlDrawTest::TearDown();
  }
  // The target, the programs and the left quad, with the state calls counted from here on.
  void startCounting() {
    // The target, programs and quad are set up before the wrappers go in. countStateCalls then
    // rewrites the device's own table in place, so every later back-end state call goes through a
    // wrapper.
    start();
    vertices(kLeftQuad, 4);
    countStateCalls(gl()->functions());
  }
  // Makes new state objects on every call, even for equal descriptions. keep holds them for the
  // test, and the tests rely on fresh objects: equal descriptions must still cost no calls, and
  // logging counts per object.
  void bind(const States& s) {
    hxGpuBlendState* blend = nullptr;
    hxGpuDepthStencilState* depth = nullptr;
    hxGpuRasterizerState* rasterizer = nullptr;
    ASSERT_EQ(device->createBlendState(&s.blend, &blend), hxGpuOk);
    ASSERT_EQ(device->createDepthStencilState(&s.depth, &depth), hxGpuOk);
    ASSERT_EQ(device->createRasterizerState(&s.rasterizer, &rasterizer), hxGpuOk);
    context->setBlendState(keep(blend), s.factor, 0xFFFFFFFF);
    context->setDepthStencilState(keep(depth), s.stencilRef);
    context->setRasterizerState(keep(rasterizer));
  }
  // The state calls `work` makes.
  std::vector<std::string> recorded(const std::function<void()>& work) {
    // A local vector lent to the wrappers through gCalls. The pointer is taken back before
    // returning, so it never outlives the vector.
    std::vector<std::string> calls;
    gCalls = &calls;
    work();
    gCalls = nullptr;
    return calls;
  }
};

// A first draw settles GL on the base states; after that, neither a repeated draw nor a rebinding
// may cost a state call.
TEST_F(GlStateTest, TheSameStatesAgainMakeNoCall) {
  HX_GL_DEVICE();
  startCounting();
  bind(baseStates());
  // The bound states reach GL only at this draw, since no calls are recorded at bind time in these
  // tests. Everything recorded later is measured against what this draw set.
  draw(4);
  EXPECT_EQ(recorded([&] { draw(4); }), std::vector<std::string>());
  // Bound again, and other objects of the same descriptions: their GL values are the same.
  EXPECT_EQ(recorded([&] {
              // Binds the very objects already bound; the depth-stencil state is bound again only
              // by the bind below, with new objects.
              const hxGpuPipelineState was = context->pipelineState();
              context->setBlendState(was.blendState, was.blendFactor, was.sampleMask);
              context->setRasterizerState(was.rasterizerState);
              draw(4);
              bind(baseStates());
              draw(4);
            }),
            std::vector<std::string>());
}

// Each row starts from the base states, already drawn, and changes one field. Exactly the listed
// calls must follow, in that order.
TEST_F(GlStateTest, OneChangedFieldMakesOnlyItsCalls) {
  HX_GL_DEVICE();
  startCounting();
  // Whether the loader found the clamped offset call; the bias row expects whichever of the two
  // calls the back end can make.
  const bool clamp = gl()->functions().PolygonOffsetClamp != nullptr;
  struct Row {
    const char* name;
    std::function<void(States&)> change;
    std::vector<std::string> calls;
  };
  // Changes every target alike. With independent blending off the expected calls are then the
  // non-indexed ones, such as BlendFuncSeparate rather than BlendFuncSeparatei.
  auto allTargets = [](States& s, const std::function<void(hxGpuRenderTargetBlendDesc&)>& f) {
    for (hxGpuRenderTargetBlendDesc& t : s.blend.renderTarget) f(t);
  };
  // A changed field resends its whole call with the unchanged arguments. For example, a new source
  // factor resends all four factors, and reference 0x102 resends the comparison, low byte 2 and
  // read mask 0xFF together. Faces that agree go as GL_FRONT_AND_BACK, while a back face alone
  // goes as GL_BACK. Mask bits 1, 2, 4 and 8 stand for red, green, blue and alpha, so 1 | 4 gives
  // ColorMask 1 0 1 0.
  const Row rows[] = {
      {"blending off", [&](States& s) { allTargets(s, [](auto& t) { t.blendEnable = 0; }); },
       {call("Disable", GL_BLEND)}},
      {"source factor", [&](States& s) { allTargets(s, [](auto& t) { t.srcBlend = hxGpuBlendOne; }); },
       {call("BlendFuncSeparate", GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA)}},
      {"alpha operation", [&](States& s) { allTargets(s, [](auto& t) { t.blendOpAlpha = hxGpuBlendOpMax; }); },
       {call("BlendEquationSeparate", GL_FUNC_ADD, GL_MAX)}},
      {"write mask red and blue", [&](States& s) { allTargets(s, [](auto& t) { t.renderTargetWriteMask = 1 | 4; }); },
       {call("ColorMask", 1, 0, 1, 0)}},
      {"independent, target 3 writes alpha only",
       [](States& s) {
         // Only target 3 differs from the base, so only its indexed mask call is expected; the
         // other targets keep what GL already has.
         s.blend.independentBlendEnable = 1;
         s.blend.renderTarget[3].renderTargetWriteMask = 8;
       },
       {call("ColorMaski", 3, 0, 0, 0, 1)}},
      {"blend factor", [](States& s) { s.factor[0] = 0.5f, s.factor[1] = 0.25f, s.factor[2] = 0; },
       {call("BlendColor", 0.5f, 0.25f, 0.0f, 1.0f)}},
      {"depth test off", [](States& s) { s.depth.depthEnable = 0; }, {call("Disable", GL_DEPTH_TEST)}},
      {"depth writes off", [](States& s) { s.depth.depthWriteMask = hxGpuDepthWriteZero; }, {call("DepthMask", 0)}},
      {"depth function", [](States& s) { s.depth.depthFunc = hxGpuCompareGreater; }, {call("DepthFunc", GL_GREATER)}},
      {"stencil off", [](States& s) { s.depth.stencilEnable = 0; }, {call("Disable", GL_STENCIL_TEST)}},
      {"stencil read mask", [](States& s) { s.depth.stencilReadMask = 0x0F; },
       {call("StencilFuncSeparate", GL_FRONT_AND_BACK, GL_ALWAYS, 1, 0x0F)}},
      {"stencil write mask", [](States& s) { s.depth.stencilWriteMask = 0x0F; },
       {call("StencilMaskSeparate", GL_FRONT_AND_BACK, 0x0F)}},
      // Direct3D's saturating increment is GL's INCR, its plain one GL's INCR_WRAP.
      {"saturating increment on both faces",
       [](States& s) { s.depth.frontFace.stencilPassOp = s.depth.backFace.stencilPassOp = hxGpuStencilIncrSat; },
       {call("StencilOpSeparate", GL_FRONT_AND_BACK, GL_KEEP, GL_KEEP, GL_INCR)}},
      {"wrapping increment on the back face", [](States& s) { s.depth.backFace.stencilPassOp = hxGpuStencilIncr; },
       {call("StencilOpSeparate", GL_BACK, GL_KEEP, GL_KEEP, GL_INCR_WRAP)}},
      {"stencil reference, low byte kept", [](States& s) { s.stencilRef = 0x102; },
       {call("StencilFuncSeparate", GL_FRONT_AND_BACK, GL_ALWAYS, 2, 0xFF)}},
      {"wireframe", [](States& s) { s.rasterizer.fillMode = hxGpuFillWireframe; },
       {call("PolygonMode", GL_FRONT_AND_BACK, GL_LINE)}},
      {"no culling", [](States& s) { s.rasterizer.cullMode = hxGpuCullNone; }, {call("Disable", GL_CULL_FACE)}},
      {"front faces culled", [](States& s) { s.rasterizer.cullMode = hxGpuCullFront; }, {call("CullFace", GL_FRONT)}},
      {"clockwise front", [](States& s) { s.rasterizer.frontCounterClockwise = 0; }, {call("FrontFace", GL_CW)}},
      {"depth bias 1, clamp 1, slope 4",
       [](States& s) {
         // Expected as factor 4 and units 1, plus clamp 1 when the clamped call exists. All three
         // offset modes are enabled, so the bias holds for fill, line and point.
         s.rasterizer.depthBias = 1;
         s.rasterizer.depthBiasClamp = 1;
         s.rasterizer.slopeScaledDepthBias = 4;
       },
       {call("Enable", GL_POLYGON_OFFSET_FILL), call("Enable", GL_POLYGON_OFFSET_LINE),
        call("Enable", GL_POLYGON_OFFSET_POINT),
        clamp ? call("PolygonOffsetClamp", 4.0f, 1.0f, 1.0f) : call("PolygonOffset", 4.0f, 1.0f)}},
      {"depth clip off", [](States& s) { s.rasterizer.depthClipEnable = 0; }, {call("Enable", GL_DEPTH_CLAMP)}},
      {"scissor on", [](States& s) { s.rasterizer.scissorEnable = 1; }, {call("Enable", GL_SCISSOR_TEST)}},
  };
  // Binding and drawing the base first, unrecorded, makes each row's calls the difference from the
  // base alone, whatever the previous row left bound.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    bind(baseStates());
    draw(4);
    States changed = baseStates();
    row.change(changed);
    EXPECT_EQ(recorded([&] {
                bind(changed);
                draw(4);
              }),
              row.calls);
  }
}

// A clear opens the depth and stencil write masks and turns the scissor test off; the next draw
// closes what its state closes. A read-only depth-stencil view closes them while it is bound.
TEST_F(GlStateTest, ClearsAndReadOnlyViewsOverrideTheWriteMasks) {
  HX_GL_DEVICE();
  startCounting();
  // A depth-stencil texture with two views on it: views[0] writable, views[1] read-only for depth
  // and stencil.
  hxGpuTexture2D* depth = texture(kSize, kSize, hxGpuFormatD24UnormS8Uint, 1, hxGpuUsageDefault, hxGpuBindDepthStencil);
  hxGpuDepthStencilView* views[2] = {};
  for (uint32_t i = 0; i < 2; ++i) {
    const hxGpuDepthStencilViewDesc desc = {hxGpuFormatD24UnormS8Uint, hxGpuDsvDimensionTexture2D,
                                            i ? hxGpuDsvReadOnlyDepth | hxGpuDsvReadOnlyStencil : 0u, 0};
    ASSERT_EQ(device->createDepthStencilView(depth, &desc, &views[i]), hxGpuOk);
    keep(views[i]);
  }
  // Depth writes off and stencil mask 0x0F, so the clear has masks to open and the next draw has
  // masks to close.
  States closed = baseStates();
  closed.depth.depthWriteMask = hxGpuDepthWriteZero;
  closed.depth.stencilWriteMask = 0x0F;
  context->setRenderTargets(1, &view, views[0]);
  bind(closed);
  draw(4);
  // The clear opens the masks to 1 and 0xFF before clearing, whatever the bound state says.
  EXPECT_EQ(recorded([&] { context->clearDepthStencilView(views[0], hxGpuClearDepth | hxGpuClearStencil, 1, 0); }),
            std::vector<std::string>({call("DepthMask", 1), call("StencilMaskSeparate", GL_FRONT_AND_BACK, 0xFF),
                                      call("Disable", GL_SCISSOR_TEST)}));
  // Only the masks are restored. No scissor call follows, since the bound rasterizer state also
  // has the scissor test off.
  EXPECT_EQ(recorded([&] { draw(4); }),
            std::vector<std::string>({call("DepthMask", 0), call("StencilMaskSeparate", GL_FRONT_AND_BACK, 0x0F)}));

  // Back to the base masks (depth writes on, stencil 0xFF), so switching views shows only the
  // read-only view's effect.
  bind(baseStates());
  draw(4);
  // With the read-only view bound, the draw closes both masks fully (DepthMask 0, stencil 0),
  // although the state allows writes.
  EXPECT_EQ(recorded([&] {
              context->setRenderTargets(1, &view, views[1]);
              draw(4);
            }),
            std::vector<std::string>({call("DepthMask", 0), call("StencilMaskSeparate", GL_FRONT_AND_BACK, 0)}));
  // Binding the writable view again brings the state's own masks back.
  EXPECT_EQ(recorded([&] {
              context->setRenderTargets(1, &view, views[0]);
              draw(4);
            }),
            std::vector<std::string>({call("DepthMask", 1), call("StencilMaskSeparate", GL_FRONT_AND_BACK, 0xFF)}));
}

// GL's own state after a draw with each row's states, read back through GL's queries. Fields of a
// feature that is off are not compared: the back end leaves them as they were.
TEST_F(GlStateTest, GlHoldsEachRowsTranslation) {
  HX_GL_DEVICE();
  // No wrappers in this test: it reads GL's state instead of recording calls.
  start();
  vertices(kLeftQuad, 4);
  // GL reads the stencil reference back clamped to the bound stencil buffer's bits: one is bound.
  hxGpuTexture2D* depth = texture(kSize, kSize, hxGpuFormatD24UnormS8Uint, 1, hxGpuUsageDefault, hxGpuBindDepthStencil);
  const hxGpuDepthStencilViewDesc depthDesc = {hxGpuFormatD24UnormS8Uint, hxGpuDsvDimensionTexture2D, 0, 0};
  hxGpuDepthStencilView* depthView = nullptr;
  ASSERT_EQ(device->createDepthStencilView(depth, &depthDesc, &depthView), hxGpuOk);
  keep(depthView);
  context->setRenderTargets(1, &view, depthView);
  // Indexed queries and glGetFloatv are loaded through SDL, outside the back end's table; the rest
  // go through the table f.
  auto getIntegeri = reinterpret_cast<PFNGLGETINTEGERI_VPROC>(SDL_GL_GetProcAddress("glGetIntegeri_v"));
  auto getBooleani = reinterpret_cast<PFNGLGETBOOLEANI_VPROC>(SDL_GL_GetProcAddress("glGetBooleani_v"));
  auto getFloat = reinterpret_cast<PFNGLGETFLOATVPROC>(SDL_GL_GetProcAddress("glGetFloatv"));
  auto isEnabledi = reinterpret_cast<PFNGLISENABLEDIPROC>(SDL_GL_GetProcAddress("glIsEnabledi"));
  ASSERT_TRUE(getIntegeri && getBooleani && getFloat && isEnabledi);
  // The back end's table, not wrapped here, used for the non-indexed queries.
  const hxGlFunctions& f = gl()->functions();
  auto integer = [&](GLenum name) {
    GLint v = 0;
    f.GetIntegerv(name, &v);
    return v;
  };

  struct Expected {
    bool blend[2];           // draw buffers 0 and 1
    GLint factors[2][4];     // src rgb, dst rgb, src alpha, dst alpha
    GLint equations[2][2];   // rgb, alpha
    GLboolean masks[2][4];
    float color[4];
    bool depthTest, depthWrite;
    GLint depthFunc;
    bool stencil;
    // ref, readMask and writeMask are each checked on both faces.
    GLint func[2], ref, readMask, writeMask;  // front, back
    GLint pass[2], depthFail[2];
    GLint polygonMode;
    bool cull;
    GLint cullFace, frontFace;
    bool offset;
    float factor, units;
    bool depthClamp, scissor;
  };
  struct Row {
    const char* name;
    std::function<void(States&)> change;  // null: every state null
    Expected expected;
  };
  // Row 0 expects Direct3D's defaults with null objects: no blending, all channels written, depth
  // LESS with writes, stencil off, back faces culled with a clockwise front, no bias, depth clip
  // on (so no clamp), scissor off.
  const Row rows[] = {
      {"null states: Direct3D's defaults",
       nullptr,
       {{false, false}, {}, {}, {{1, 1, 1, 1}, {1, 1, 1, 1}}, {1, 1, 1, 1}, true, true, GL_LESS, false, {}, 0, 0, 0,
        {}, {}, GL_FILL, true, GL_BACK, GL_CW, false, 0, 0, false, false}},
      {"independent targets, faces apart, wireframe with bias, no depth clip",
       [](States& s) {
         // Target 1 alone differs; target 0 keeps the base alpha blending. The inverse blend
         // factor maps to GL_ONE_MINUS_CONSTANT_COLOR, and mask 2 | 8 leaves green and alpha.
         s.blend.independentBlendEnable = 1;
         s.blend.renderTarget[1] = {1, hxGpuBlendDestColor, hxGpuBlendZero, hxGpuBlendOpRevSubtract, hxGpuBlendOne,
                                    hxGpuBlendInvFactor, hxGpuBlendOpMin, 2 | 8};
         // Only the alpha of the blend color changes: GL reads {1, 1, 1, 0.5}.
         s.factor[3] = 0.5f;
         s.depth.depthFunc = hxGpuCompareGreaterEqual;
         // Saturating decrement maps to GL_DECR; on the back face the plain decrement and
         // increment map to GL_DECR_WRAP and GL_INCR_WRAP.
         s.depth.frontFace = {hxGpuStencilZero, hxGpuStencilDecrSat, hxGpuStencilInvert, hxGpuCompareNotEqual};
         s.depth.backFace = {hxGpuStencilKeep, hxGpuStencilDecr, hxGpuStencilIncr, hxGpuCompareLess};
         s.depth.stencilReadMask = 0x3C;
         s.depth.stencilWriteMask = 0xC3;
         s.stencilRef = 0x17;
         // Bias -2 becomes units -2, slope 1.5 becomes factor 1.5, and depth clip off turns depth
         // clamp on. A zero counter-clockwise flag gives GL_CW.
         s.rasterizer = {hxGpuFillWireframe, hxGpuCullFront, 0, -2, 0, 1.5f, 0, 0, 0, 0};
       },
       {{true, true},
        {{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
         {GL_DST_COLOR, GL_ZERO, GL_ONE, GL_ONE_MINUS_CONSTANT_COLOR}},
        {{GL_FUNC_ADD, GL_FUNC_ADD}, {GL_FUNC_REVERSE_SUBTRACT, GL_MIN}},
        {{1, 1, 1, 1}, {0, 1, 0, 1}},
        {1, 1, 1, 0.5f},
        true, true, GL_GEQUAL, true,
        {GL_NOTEQUAL, GL_LESS}, 0x17, 0x3C, 0xC3,
        {GL_INVERT, GL_INCR_WRAP}, {GL_DECR, GL_DECR_WRAP},
        GL_LINE, true, GL_FRONT, GL_CW, true, 1.5f, -2, true, false}},
      {"the engine's opaque row, no depth test, stencil equal, nothing culled, scissor",
       [](States& s) {
         for (hxGpuRenderTargetBlendDesc& t : s.blend.renderTarget) t.blendEnable = 0;
         // Stencil test on with read mask 0xFF and write mask 0, and depth off: depthFunc 0 in the
         // expectations is never compared.
         s.depth = {0, hxGpuDepthWriteZero, hxGpuCompareLessEqual, 1, 0xFF, 0x00,
                    {hxGpuStencilKeep, hxGpuStencilKeep, hxGpuStencilKeep, hxGpuCompareEqual},
                    {hxGpuStencilKeep, hxGpuStencilKeep, hxGpuStencilKeep, hxGpuCompareEqual}};
         // Read back as 0xFF on both faces.
         s.stencilRef = 0xFFFFFFFF;
         // Scissor on without a rectangle: GL's box must read all zeros, and the log names it.
         s.rasterizer = {hxGpuFillSolid, hxGpuCullNone, 1, 0, 0, 0, 1, 1, 0, 0};
       },
       {{false, false}, {}, {}, {{1, 1, 1, 1}, {1, 1, 1, 1}}, {1, 1, 1, 1}, false, false, 0, true,
        {GL_EQUAL, GL_EQUAL}, 0xFF, 0xFF, 0x00, {GL_KEEP, GL_KEEP}, {GL_KEEP, GL_KEEP},
        GL_FILL, false, 0, GL_CCW, false, 0, 0, false, true}},
  };
  // Each row after every other, so no row starts from the state it sets.
  for (const Row* order : {&rows[1], &rows[2], &rows[0], &rows[2], &rows[1], &rows[0]}) {
    const Row& row = *order;
    const Expected& e = row.expected;
    SCOPED_TRACE(row.name);
    // A null change binds null objects, which must give Direct3D's defaults.
    if (row.change) {
      States s = baseStates();
      row.change(s);
      bind(s);
    } else {
      context->setBlendState(nullptr, nullptr, 0xFFFFFFFF);
      context->setDepthStencilState(nullptr, 0);
      context->setRasterizerState(nullptr);
    }
    draw(4);
    // Only draw buffers 0 and 1 are read; the rows differ only on target 1.
    for (GLuint i = 0; i < 2; ++i) {
      EXPECT_EQ(isEnabledi(GL_BLEND, i) == GL_TRUE, e.blend[i]) << "target " << i;
      GLboolean mask[4] = {};
      getBooleani(GL_COLOR_WRITEMASK, i, mask);
      EXPECT_EQ(std::vector<GLboolean>(mask, mask + 4), std::vector<GLboolean>(e.masks[i], e.masks[i] + 4)) << i;
      // Factors and equations are compared only where blending is on.
      if (!e.blend[i]) continue;
      const GLenum factorNames[4] = {GL_BLEND_SRC_RGB, GL_BLEND_DST_RGB, GL_BLEND_SRC_ALPHA, GL_BLEND_DST_ALPHA};
      for (int k = 0; k < 4; ++k) {
        GLint v = 0;
        getIntegeri(factorNames[k], i, &v);
        EXPECT_EQ(v, e.factors[i][k]) << "target " << i << " factor " << k;
      }
      GLint rgb = 0, alpha = 0;
      getIntegeri(GL_BLEND_EQUATION_RGB, i, &rgb);
      getIntegeri(GL_BLEND_EQUATION_ALPHA, i, &alpha);
      EXPECT_EQ(rgb, e.equations[i][0]) << i;
      EXPECT_EQ(alpha, e.equations[i][1]) << i;
    }
    float color[4] = {};
    getFloat(GL_BLEND_COLOR, color);
    EXPECT_EQ(std::vector<float>(color, color + 4), std::vector<float>(e.color, e.color + 4));
    EXPECT_EQ(f.IsEnabled(GL_DEPTH_TEST) == GL_TRUE, e.depthTest);
    if (e.depthTest) {
      GLboolean write = GL_FALSE;
      f.GetBooleanv(GL_DEPTH_WRITEMASK, &write);
      EXPECT_EQ(write == GL_TRUE, e.depthWrite);
      EXPECT_EQ(integer(GL_DEPTH_FUNC), e.depthFunc);
    }
    EXPECT_EQ(f.IsEnabled(GL_STENCIL_TEST) == GL_TRUE, e.stencil);
    if (e.stencil) {
      EXPECT_EQ(integer(GL_STENCIL_FUNC), e.func[0]);
      EXPECT_EQ(integer(GL_STENCIL_BACK_FUNC), e.func[1]);
      EXPECT_EQ(integer(GL_STENCIL_REF), e.ref);
      EXPECT_EQ(integer(GL_STENCIL_BACK_REF), e.ref);
      EXPECT_EQ(integer(GL_STENCIL_VALUE_MASK), e.readMask);
      EXPECT_EQ(integer(GL_STENCIL_BACK_VALUE_MASK), e.readMask);
      EXPECT_EQ(integer(GL_STENCIL_WRITEMASK), e.writeMask);
      EXPECT_EQ(integer(GL_STENCIL_BACK_WRITEMASK), e.writeMask);
      EXPECT_EQ(integer(GL_STENCIL_PASS_DEPTH_PASS), e.pass[0]);
      EXPECT_EQ(integer(GL_STENCIL_BACK_PASS_DEPTH_PASS), e.pass[1]);
      EXPECT_EQ(integer(GL_STENCIL_PASS_DEPTH_FAIL), e.depthFail[0]);
      EXPECT_EQ(integer(GL_STENCIL_BACK_PASS_DEPTH_FAIL), e.depthFail[1]);
    }
    // Sized for two values, so the query has room whether it writes one or two; only the first is
    // compared.
    GLint modes[2] = {};
    f.GetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(modes[0], e.polygonMode);
    EXPECT_EQ(f.IsEnabled(GL_CULL_FACE) == GL_TRUE, e.cull);
    if (e.cull) {
      EXPECT_EQ(integer(GL_CULL_FACE_MODE), e.cullFace);
    }
    EXPECT_EQ(integer(GL_FRONT_FACE), e.frontFace);
    // Each of the three offset modes must match the single expectation.
    for (GLenum cap : {GL_POLYGON_OFFSET_FILL, GL_POLYGON_OFFSET_LINE, GL_POLYGON_OFFSET_POINT}) {
      EXPECT_EQ(f.IsEnabled(cap) == GL_TRUE, e.offset) << cap;
    }
    if (e.offset) {
      float factor = 0, units = 0;
      getFloat(GL_POLYGON_OFFSET_FACTOR, &factor);
      getFloat(GL_POLYGON_OFFSET_UNITS, &units);
      EXPECT_EQ(factor, e.factor);
      EXPECT_EQ(units, e.units);
    }
    EXPECT_EQ(f.IsEnabled(GL_DEPTH_CLAMP) == GL_TRUE, e.depthClamp);
    EXPECT_EQ(f.IsEnabled(GL_SCISSOR_TEST) == GL_TRUE, e.scissor);
    if (e.scissor) {
      GLint box[4] = {-1, -1, -1, -1};
      f.GetIntegerv(GL_SCISSOR_BOX, box);
      EXPECT_EQ(std::vector<GLint>(box, box + 4), std::vector<GLint>({0, 0, 0, 0}));
    }
  }
  // Over all six visits, no GL error may be logged.
  EXPECT_TRUE(linesWith("GL error").empty()) << log();
  // The scissor row's state objects (made at each of its two visits) each say once that their
  // draws are clipped away.
  EXPECT_EQ(linesWith("no scissor rectangle can be set").size(), 2u) << log();
}

// Fields GL cannot carry out on single-sample targets draw as if off, and each state object that
// sets one says so once, however often it is drawn.
TEST_F(GlStateTest, FieldsWithoutGlEffectAreLoggedOncePerState) {
  HX_GL_DEVICE();
  startCounting();
  struct Row {
    const char* name;
    std::function<void(States&)> change;
    const char* logged;
  };
  const Row rows[] = {
      {"alpha to coverage", [](States& s) { s.blend.alphaToCoverageEnable = 1; }, "alpha to coverage does nothing"},
      {"multisampling", [](States& s) { s.rasterizer.multisampleEnable = 1; }, "multisampling and antialiased lines"},
      {"antialiased lines", [](States& s) { s.rasterizer.antialiasedLineEnable = 1; },
       "multisampling and antialiased lines"},
  };
  // The log is cleared per row, so each row counts only its own lines.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    clearLog();
    States s = baseStates();
    row.change(s);
    bind(s);
    draw(4);
    // Two draws of one object must still log only once.
    draw(4);
    // Drawn as the same states without the field: red from the quad, alpha-blended at alpha 1.
    EXPECT_EQ(pixel(16, 32), std::vector<uint8_t>({255, 0, 0, 255}));
    EXPECT_EQ(linesWith(row.logged).size(), 1u) << log();
    bind(s);  // a second object of the same description says it once more
    draw(4);
    EXPECT_EQ(linesWith(row.logged).size(), 2u) << log();
  }
}

}  // namespace

// The OpenGL back end's executor: one per device and context, made by the factory of
// gl_backend.cpp on the thread that creates the device, which is the only thread its GL context is
// current on. It executes what the stand-in validated (executor.h) on GL objects it makes at
// first use, from the object's bytes, and keeps one record per object in the object's slot.
// Internal to the back end, its tests and benchmarks; the program sees only gl_backend.h.
//
// Records: every record derives from hxGlRecord and sits in a list of the executor, so close
// deletes the GL names of objects still alive; an object's last release queues its record and
// destroy frees it on the device's thread. One source file per concern adds its records and the
// operations on them (gl_texture.cpp: textures; gl_buffer.cpp: buffers and draws' uses of them;
// gl_depth.cpp: depth and stencil clears through a framebuffer per view; gl_draw.cpp: programs,
// samplers, layouts and draws; gl_state.cpp: blend, depth-stencil and rasterizer states). An
// object the back end cannot make (no GL form of its format, or the driver refused) gets no
// record: the stand-in keeps doing its own work on its bytes, and the refusal is logged once per
// object.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/gfx/executor.h"
#include "platform/gfx/shader_container.h"
#include "platform/gfx/gl/gl_debug.h"
#include "platform/gfx/gl/gl_format.h"
#include "platform/gfx/gl/gl_functions.h"

// A GL object made for a device object. The context is current whenever free runs.
struct hxGlRecord {
  virtual ~hxGlRecord() = default;
  // Deletes the record's GL names.
  virtual void free(const hxGlFunctions& gl) = 0;
  hxGlRecord* prev = nullptr;  // the executor's list of live records
  hxGlRecord* next = nullptr;
};

// A texture's immutable storage: every mip and slice of the device's texture.
struct hxGlTexture final : hxGlRecord {
  GLuint name = 0;
  GLenum target = 0;                   // GL_TEXTURE_2D, or GL_TEXTURE_2D_ARRAY for arrays and cubes
  const hxGlFormat* format = nullptr;  // the storage's row
  // A colour clear not carried out yet (gl_texture.cpp): it waits for the next draw into the view
  // it was given for, to join that draw's framebuffer, or for any other use of the texture.
  struct PendingClear {
    bool pending = false;
    const hxGpuRenderTargetView* view = nullptr;  // compared only, with the format and mip below
    uint32_t viewFormat = 0;
    uint32_t subresource = 0;
    GLint mip = 0, layer = 0;
    GLsizei width = 0, height = 0;    // the mip's
    const hxGlFormat* row = nullptr;  // the view's row
    uint8_t texel[16] = {};
  };
  mutable PendingClear clear;
  void free(const hxGlFunctions& gl) override { gl.DeleteTextures(1, &name); }
};

// The GL texture a view reads or draws into: a texture view of its texture's storage, or the
// storage itself when the view would only repeat it.
struct hxGlView final : hxGlRecord {
  GLuint name = 0;
  bool owned = false;       // a texture view of its own (deleted with the record)
  GLint level = 0;          // render-target and depth-stencil views: the level of `name` to attach
  GLuint framebuffer = 0;   // depth-stencil views: the framebuffer with the view alone, made at first clear
  // What `name` is, for the sRGB twin: its target, internal format, levels and layers.
  GLenum target = 0;
  GLenum internalFormat = 0;
  uint32_t levels = 0, layers = 0;
  // A texture view of `name` as GL_SRGB8_ALPHA8 (same bytes, decoded when read, encoded when
  // drawn into), made at the first program that asks for sRGB through an RGBA8 view; 0 till then.
  GLuint srgb = 0;
  void free(const hxGlFunctions& gl) override {
    if (framebuffer) gl.DeleteFramebuffers(1, &framebuffer);
    if (owned) gl.DeleteTextures(1, &name);
    if (srgb) gl.DeleteTextures(1, &srgb);
  }
};

// A buffer's GL copy. The device's bytes stay the truth (nothing on the GPU writes a buffer):
// what the CPU wrote since the last upload is one union range, uploaded when the context's thread
// next uses the buffer (a draw that reads it, a copy).
struct hxGlBuffer final : hxGlRecord {
  GLuint name = 0;
  uint32_t size = 0;        // of the GL storage: the buffer's, or the largest block it was bound for
  uint32_t dirtyBegin = 0;  // bytes dirtyBegin..dirtyEnd - 1 changed; empty when equal
  uint32_t dirtyEnd = 0;
  bool orphan = false;      // a discard map: the old contents are invalidated before the upload
  void free(const hxGlFunctions& gl) override { gl.DeleteBuffers(1, &name); }
};

// A shader's separable program (gl_draw.cpp), made from the container its bytes hold when the
// shader is created on the device's thread, else at its first draw. name 0: not drawable (bytes
// that are no container, a container the reader refused, GLSL the driver refused, a linked
// program whose active resources disagree with the tables); logged once, its draws are skipped.
// A linked program belongs to the executor's kept programs, which outlive the shader.
struct hxGlProgram final : hxGlRecord {
  GLuint name = 0;
  uint64_t id = 0;  // never reused: the key of the attribute tables made for it
  hxGpuShaderContainer tables;  // the container's tables (its GLSL pointer is not kept valid)
  void free(const hxGlFunctions&) override {}
};

// A sampler state's sampler object (gl_draw.cpp), made at first use.
struct hxGlSampler final : hxGlRecord {
  GLuint name = 0;
  void free(const hxGlFunctions& gl) override { gl.DeleteSamplers(1, &name); }
};

// One vertex attribute as an input layout feeds a vertex program's input.
struct hxGlAttribute {
  uint8_t location;
  uint8_t slot;      // the layout element's input slot: the vertex-buffer binding
  uint8_t size;      // 1..4, or GL_BGRA
  uint8_t integer;   // read with the I format (integer classes)
  GLenum type;
  GLboolean normalized;
  uint32_t offset;   // relative to the vertex record
  uint32_t divisor;  // of the binding: 0 per vertex, n per instance, 0xFFFFFFFF never advancing
};

// The attribute table of an input layout for one vertex program, made at the pair's first draw.
struct hxGlAttributeTable {
  uint64_t programId = 0;
  bool usable = false;  // every input found an element GL can feed
  uint32_t count = 0;
  hxGlAttribute attributes[hxGpuShaderMaxInputs] = {};
};

// An input layout's tables, one per vertex program it was drawn with.
struct hxGlLayout final : hxGlRecord {
  std::vector<hxGlAttributeTable> tables;
  void free(const hxGlFunctions&) override {}
};

// The GL form of the state objects (gl_state.cpp): made from a state's description at its first
// draw and kept in its slot; a null state is Direct3D's default description. Fields of a feature
// the record turns off (blend factors with blending off, cull face with culling off, stencil
// functions with the stencil test off, offsets with no bias) are not applied while it is off.
struct hxGlBlendTarget {
  bool enable;
  uint8_t mask;  // red 1, green 2, blue 4, alpha 8
  GLenum src, dst, srcAlpha, dstAlpha;
  GLenum op, opAlpha;
  bool operator==(const hxGlBlendTarget&) const = default;
};
struct hxGlBlendValues {
  hxGlBlendTarget targets[8];
  bool uniform;  // the eight alike: GL's calls for all draw buffers at once set them
};
struct hxGlStencilFace {
  GLenum func, fail, depthFail, pass;
  bool operator==(const hxGlStencilFace&) const = default;
};
struct hxGlDepthStencilValues {
  bool depthTest, depthWrite;
  GLenum depthFunc;
  bool stencilTest;
  uint8_t readMask, writeMask;
  hxGlStencilFace faces[2];  // front, back
};
struct hxGlRasterizerValues {
  GLenum polygonMode;
  bool cull;
  GLenum cullFace;
  GLenum frontFace;
  bool offset;  // a depth bias or a slope-scaled one
  float offsetFactor, offsetUnits, offsetClamp;
  bool depthClamp;
  bool scissor;  // on with the empty rectangle: the device sets none
};
template <class Values>
struct hxGlState final : hxGlRecord {
  Values values;
  void free(const hxGlFunctions&) override {}
};

// Where a render-target or depth-stencil view draws: name 0 when the back end holds nothing.
struct hxGlAttachment {
  GLuint name;
  GLint level;
  uint32_t readOnly;  // depth-stencil views: hxGpuDsvReadOnlyDepth | hxGpuDsvReadOnlyStencil (write masks)
};

class hxGlExecutor final : public hxGpuExecutor {
 public:
  // Takes over the hidden window and the context (current on this thread) and the table filled
  // for it; name as name() gives it.
  hxGlExecutor(void* window, void* context, const hxGlFunctions& gl, const char* name);
  // Context-wide state set once, and debug output into the log (synchronous when asked; low
  // severities when verbose).
  void start(bool synchronousDebug, bool verboseDebug);

  // The executor of an object's device when it is this back end's, else null.
  static hxGlExecutor* of(const hxGpuObject* object);

  const char* name() const override { return name_; }
  void updated(hxGpuResource* resource, uint32_t subresource, const hxGpuBox* box) override;
  void unmapped(hxGpuResource* resource, uint32_t subresource, uint32_t mapType) override;
  void copied(hxGpuResource* dst, hxGpuResource* src) override;
  void clearedTarget(hxGpuRenderTargetView* view, const float color[4]) override;
  void clearedDepth(hxGpuDepthStencilView* view, uint32_t clearFlags, float depth, uint8_t stencil) override;
  // Makes the shader's program at once (on the device's thread), so that its first frame does not.
  void shaderCreated(hxGpuShader* shader) override;
  void drawn(const hxGpuPipelineState& state, const hxGpuDrawArgs& args) override;
  void stateCleared() override;
  void readBack(hxGpuResource* resource, uint32_t subresource) override;
  bool shownInWindow(hxGpuSwapChain* swapChain) override;
  void presented(hxGpuSwapChain* swapChain) override;
  // Presents go by a swap on the game's window (gl_present.cpp) rather than the read-back.
  void setPresentBySwap(bool bySwap) { presentBySwap_ = bySwap; }

  // Views (gl_texture.cpp), for the operations that bind them (draws, the framebuffer cache);
  // made at first use on the device's thread with the context current, as operations run. A
  // view the back end cannot make gives 0 and is logged once: it samples black, draws nowhere.
  // The GL texture a shader-resource view samples: its mips, layer 0 as GL_TEXTURE_2D or six
  // layers as GL_TEXTURE_CUBE_MAP, in the view format's internal format and swizzle.
  // decoded: a program's pair asks for sRGB decoding (hxGpuShaderSrgbDecode): an RGBA8 view is
  // read through its sRGB twin.
  GLuint shaderView(hxGpuShaderResourceView* view, bool decoded = false);
  // The texture (or a view of it) and level a render-target or depth-stencil view draws into:
  // its mip slice of layer 0. encoded: the program writes the target encoded (its sRGB twin).
  hxGlAttachment renderTarget(hxGpuRenderTargetView* view, bool encoded = false);
  hxGlAttachment depthStencil(hxGpuDepthStencilView* view);
  // The GL buffer holding a buffer (gl_buffer.cpp), made at first use from its bytes, with what
  // the CPU changed since uploaded: what a draw binds. Its storage is at least blockSize bytes,
  // zero past the buffer's own (GL needs a bound range to cover the block a program declares,
  // where Direct3D reads zeros past a short constant buffer); it grows to the largest block seen.
  // 0 for a staging buffer, or one the driver refused (logged once): what reads it draws nothing.
  GLuint buffer(hxGpuBuffer* buffer, uint32_t blockSize = 0);
  // The framebuffer with a depth-stencil view alone (gl_depth.cpp), made at first use and kept
  // with the view; 0 when the back end cannot hold it (logged once).
  GLuint depthFramebuffer(hxGpuDepthStencilView* view);

  // The shader's program (gl_draw.cpp), made at creation or first use; null when not drawable
  // (logged once).
  const hxGlProgram* program(hxGpuShader* shader);
  // The sampler object of a sampler state, made at first use; null: Direct3D's default sampler.
  GLuint sampler(hxGpuSamplerState* state);

  // For tests and benchmarks ----------------------------------------------------------------------
  // The loader's table this executor calls through: a test may wrap an entry.
  hxGlFunctions& functions() { return gl_; }
  // While set, draws that passed validation draw nothing and still upload what they read (as a
  // draw GL cannot make does); clears and copies run. A test that checks the pictures of some
  // frames only spends no rasterising on the others.
  void setDrawsSkipped(bool skipped) { drawsSkipped_ = skipped; }
  // Operations that arrived from a thread other than the device's and were not executed.
  uint64_t foreignCalls() const { return __atomic_load_n(&foreignCalls_, __ATOMIC_RELAXED); }
  // GL records alive (made and not yet destroyed).
  uint32_t recordCount() const { return recordCount_; }
  // The GL texture holding a texture, 0 when the back end holds none. A clear waiting for the
  // texture's next use is carried out first: the caller reads GL directly.
  GLuint textureName(const hxGpuTexture2D* texture) {
    const hxGlTexture* record = held(texture);
    settleClear(record);
    return record ? record->name : 0;
  }
  // The GL buffer holding a buffer as it stands (nothing made or uploaded), 0 when none.
  GLuint bufferName(const hxGpuBuffer* buffer) const {
    const hxGlBuffer* record = heldBuffer(buffer);
    return record ? record->name : 0;
  }

 protected:
  void destroy(hxGpuObjectKind kind, void* backend) override;
  void close() override;

 private:
  ~hxGlExecutor() override = default;
  // Whether an operation may run: on the device's thread (else counted, logged once) with the
  // context current (made current again when the presenter or anyone else changed it).
  bool ready();
  // After the game's window refused the context: the context back on its own hidden window.
  void backToHiddenWindow();
  // The first half of ready, for operations that only keep records and make no GL call.
  bool onDeviceThread();
  bool makeCurrent();
  // Puts a new record in the object's slot and the list.
  void adopt(hxGpuObject* object, hxGlRecord* record);
  // Logs once per object that the back end does not hold it, and why.
  void refuse(const hxGpuObject* object, const char* format, ...) __attribute__((format(printf, 3, 4)));
  // Reads and forgets GL's error flags; the first one found, GL_NO_ERROR when none was set.
  GLenum takeError();

  // Textures (gl_texture.cpp).
  // The record of a texture the back end holds, else null.
  static hxGlTexture* held(const hxGpuResource* resource);
  // The texture's record, made with storage and filled from the bytes (all but the subresource
  // `overwritten`, which the caller writes whole next) when it has none. Null when the back end
  // cannot hold it.
  hxGlTexture* take(hxGpuTexture2D* texture, uint32_t overwritten);
  static constexpr uint32_t kAllSubresources = ~0u;  // take: none overwritten, every one filled
  static constexpr uint32_t kNoSubresources = ~1u;   // take: every one overwritten, none filled
  // Uploads a box of a subresource (null: all of it) from the texture's bytes.
  void upload(const hxGlTexture* record, const hxGpuTexture2D* texture, uint32_t subresource, const hxGpuBox* box);
  // Writes a subresource's bytes from GL and clears its stale mark; or, given `into`, writes
  // those bytes there (a staging twin's subresource) and leaves the texture as it is.
  void download(const hxGlTexture* record, hxGpuTexture2D* texture, uint32_t subresource, uint8_t* into = nullptr);
  // A copy where GL holds either side: into a staging texture, the source's current bytes; between
  // storages of one GL view class, on the GPU (the destination's bytes then stale); otherwise
  // through the bytes, uploaded into a held destination.
  void copyTextures(hxGpuTexture2D* dst, hxGpuTexture2D* src);

  // Buffers (gl_buffer.cpp).
  static hxGlBuffer* heldBuffer(const hxGpuResource* resource);
  // Adds bytes begin..end - 1 (clamped to the buffer) to what the next use uploads.
  static void markDirty(hxGlBuffer* record, const hxGpuBuffer* buffer, uint32_t begin, uint32_t end);
  // New storage of `size` bytes (at least the buffer's) holding the buffer's bytes, zero past them.
  GLuint makeBuffer(const hxGpuBuffer* buffer, uint32_t size);
  void copyBuffers(hxGpuBuffer* dst, hxGpuBuffer* src);
  // Uploads what a draw may read, whether or not GL draws it: the layout's input slots, the
  // indices, every constant buffer of the vertex and pixel stages.
  void uploadReads(const hxGpuPipelineState& state, const hxGpuDrawArgs& args);
  // The view's record, made at first use over mips firstMip.. (count mips) and layers 0..layers - 1
  // as target, in viewFormat's form. Null when the back end cannot hold it.
  hxGlView* view(hxGpuView* view, uint32_t viewFormat, GLenum target, uint32_t firstMip, uint32_t mips,
                 uint32_t layers);
  hxGlAttachment attachment(hxGpuView* view, uint32_t viewFormat, uint32_t mipSlice, uint32_t readOnly);
  // The GL texture that reads or draws a view's texels as sRGB: the view's own for an sRGB view,
  // its sRGB twin (made at first use) for an RGBA8 one; for any other form the view's own,
  // logged once per view format (the texels go as stored).
  GLuint srgbName(hxGlView* record, const hxGpuView* view, uint32_t viewFormat);

  // Draws (gl_draw.cpp).
  // The GL calls of a draw; false when it is skipped (logged once per cause where GL cannot draw
  // it as Direct3D would).
  bool issue(const hxGpuPipelineState& state, const hxGpuDrawArgs& args);
  // Context-wide objects of the draw path, made by start: the program pipeline, the vertex array,
  // a zero-filled constant buffer, 1 x 1 zero textures per pair kind, Direct3D's default sampler.
  void startDraws();
  // Direct3D's default blend, depth-stencil and rasterizer descriptions (and blend factor 1, stencil
  // reference 0), applied whole.
  void applyDefaultStates();

  // State objects (gl_state.cpp): the GL values of a state, made at first use; null gives the
  // default description's.
  const hxGlBlendValues& blendValues(hxGpuBlendState* state);
  const hxGlDepthStencilValues& depthStencilValues(hxGpuDepthStencilState* state);
  const hxGlRasterizerValues& rasterizerValues(hxGpuRasterizerState* state);
  // The GL values in a state's slot, translated at the state's first use (*made then set).
  template <class Values, class State, class Translate>
  const Values& stateValues(State* state, Translate translate, bool* made);
  // The fields that differ from what was applied (all of them when force), and the record of it.
  void applyBlend(const hxGlBlendValues& values, const float color[4], bool force);
  void applyDepthStencil(const hxGlDepthStencilValues& values, uint32_t stencilRef, bool force);
  void applyRasterizer(const hxGlRasterizerValues& values, bool force);
  // The draw's states, a read-only depth-stencil view's masks forced off.
  void applyStates(const hxGpuPipelineState& state);
  // A clear opened the depth and stencil write masks and turned the scissor test off.
  void clearOpenedMasks();
  // Logs a message once per key (a cause and the objects it names).
  void once(const std::string& key, const char* format, ...) __attribute__((format(printf, 3, 4)));
  // The layout's attribute table for a vertex program: null when the draw cannot feed it (logged
  // once per pair).
  const hxGlAttributeTable* attributes(hxGpuInputLayout* layout, const hxGlProgram* program);
  // The framebuffer of the bound targets from the cache; 0 when incomplete (logged once per key).
  // *depth: its depth attachment (GL texture << 32 | level), 0 when none.
  // encoded: bit i, target i is drawn through its sRGB twin (the pixel program's encoded outputs).
  GLuint framebuffer(const hxGpuPipelineState& state, uint8_t encoded, uint64_t* depth);
  GLuint lookUpFramebuffer(const hxGpuPipelineState& state, uint8_t encoded, uint64_t* depth);
  // The cached framebuffer of a key (colour attachments 0-7, then depth, each GL texture << 32 |
  // level; 0 for none), made at first use; 0 when incomplete (logged once per key).
  GLuint framebufferFor(const std::array<uint64_t, 9>& key, uint32_t depthFormat);
  // Clears a colour view through a framebuffer, where llvmpipe bins the clear with the draws that
  // follow; false when the format's texel cannot be given to GL's clear exactly (the caller clears
  // the storage instead).
  bool clearThroughFramebuffer(hxGpuRenderTargetView* view, const uint8_t* texel, const hxGlFormat* row);
  // The texture's waiting clear, carried out on its storage now (before any other use of it).
  void settleClear(const hxGlTexture* record);
  // Before a draw into the bound framebuffer: a waiting clear of a bound view goes through it.
  void settleTargetClears(const hxGpuPipelineState& state);
  // Forgets what was applied: everything is applied again at the next draw (a record whose GL
  // names may be reused was freed, or clearState ran).
  void forgetApplied();
  // Deletes the framebuffers that hold a GL texture name.
  void dropFramebuffers(GLuint texture);
  // Logs once per pair when a comparison sampler reads a view of colour storage, which GL does
  // not compare.
  void comparesColour(const hxGpuSamplerState* sampler, hxGpuShaderResourceView* view);

  bool drawsSkipped_ = false;
  GLuint pipeline_ = 0;
  GLuint vertexArray_ = 0;
  GLuint zeroBuffer_ = 0;
  GLuint emptyTextures_[3] = {};  // by pair kind: 2D, cube, 2D array
  GLuint defaultSampler_ = 0;
  uint64_t nextProgramId_ = 1;
  // Every program linked, by stage and container bytes, deleted at close: a shader made again
  // from the same bytes (a level loading what the one before released) takes its program back,
  // and with it the machine code a software rasteriser such as llvmpipe compiled for each set of
  // states the program was drawn with; a new program would compile all of it again at its draws.
  struct KeptProgram {
    GLuint name;
    hxGpuShaderContainer tables;
  };
  std::map<std::string, KeptProgram> keptPrograms_;
  std::map<std::array<uint64_t, 9>, GLuint> framebuffers_;  // (GL texture << 32 | level) per target, then depth
  std::set<std::string> logged_;
  // What the context last applied; valid false: nothing known.
  struct Applied {
    bool valid = false;
    GLuint vertexProgram = 0, pixelProgram = 0, framebuffer = 0, indexBuffer = 0;
    uint64_t framebufferDepth = 0;  // the bound framebuffer's depth attachment (GL texture << 32 | level)
    // The views framebuffer() last looked up (8 targets, then depth), and what it found.
    bool targetsKnown = false;
    const void* targetViews[9] = {};
    uint8_t targetEncoded = 0;
    GLuint targetFramebuffer = 0;
    uint64_t targetDepth = 0;
    // The state objects (null: the default) and values applyStates last applied: the same again
    // needs no comparison of their fields. Forgotten with the rest, and when a clear opens masks.
    bool statesKnown = false;
    const void* blendState = nullptr;
    const void* depthStencilState = nullptr;
    const void* rasterizerState = nullptr;
    float blendFactor[4] = {};
    uint32_t stencilRef = 0, readOnlyFlags = 0;
    uint32_t enabledAttributes = 0;
    hxGlAttribute attributes[16] = {};
    GLuint vertexBuffers[16] = {};
    uint32_t vertexOffsets[16] = {}, vertexStrides[16] = {};
    uint32_t divisors[16] = {};
    GLuint blocks[28] = {};
    GLuint units[32] = {}, samplers[32] = {};
    bool restart = false;
    uint32_t viewportCount = 0;
    hxGpuViewport viewports[hxGpuViewportSlots] = {};
  } applied_;
  // The state objects' GL values as the context holds them: they name no GL object, so they stay
  // known when records are freed; start and clearState apply the defaults whole.
  struct AppliedStates {
    hxGlBlendValues blend;
    std::array<float, 4> blendColor;
    hxGlDepthStencilValues depthStencil;
    uint32_t stencilRef;
    hxGlRasterizerValues rasterizer;
  } appliedStates_ = {};

  void* window_;   // SDL_Window*: hidden, 1 x 1, only there to hold the context
  void* context_;  // SDL_GLContext
  hxGlFunctions gl_;
  hxGlDebugLog debug_;
  char name_[192];
  hxGlRecord* records_ = nullptr;
  uint32_t recordCount_ = 0;
  std::unordered_set<const hxGpuObject*> refused_;  // logged once each
  std::set<std::pair<const void*, const void*>> copiesThroughBytes_;  // (source, destination) pairs logged
  uint64_t foreignCalls_ = 0;
  bool lostContext_ = false;  // the context could not be made current: logged once
  bool presentBySwap_ = false;
  bool swapRefused_ = false;         // a window refused the context: logged once
  uint32_t swapIntervalWindow_ = 0;  // SDL's id of the window whose swap interval was set to 0
  uint32_t refusedWindow_ = 0;       // SDL's id of the window that last refused the context: not asked again
  GLuint presentFramebuffer_ = 0;    // reads the back buffer for the blit into the window
};

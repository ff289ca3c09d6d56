/*
 * Drives the graphics device through a pluggable back end (an hxGpuExecutor) that executes nothing
 * and journals every operation with its thread. The factory makeRecording is installed with
 * hxGpuSetExecutorFactory and hands a new RecordingExecutor to each device created with its
 * context, and gRecording keeps a pointer to it so that tests and captureless presenter lambdas
 * can read the journal. The tests compare the device's own results with and without a back end,
 * check that refused calls and injected faults never reach it, and check that releases from worker
 * threads are destroyed on the device's thread. Others check that bytes the back end marked stale
 * are read back before use, and that a declining factory leaves the device without one. TearDown
 * undoes every global setting and requires that no object is still live.
 */
#include "platform/gfx/context.h"
#include "platform/gfx/executor.h"
#include "platform/gfx/gpu.h"
#include "platform/os/thread.h"
#include "tests/platform/swap_chain_helper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// The printf format attribute lets the compiler check every call's arguments against its pattern,
// which matters because the journal lines are built from names and unsigned counts.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
// Formats into a 256-byte stack buffer: vsnprintf cuts a longer result to 255 characters, so
// journal lines and labels have to stay short.
std::string format(const char* pattern, ...) {
  char text[256];
  va_list args;
  va_start(args, pattern);
  std::vsnprintf(text, sizeof(text), pattern, args);
  va_end(args);
  return text;
}

// A back end that executes nothing and writes one journal line per operation, with the thread
// it ran on. Like a real one it takes an object at its first use on the device's thread (clear,
// copy it does, draw), marks what the GPU would have written stale, clears the mark at a
// read-back, and frees its records at destroy or close.
class RecordingExecutor final : public hxGpuExecutor {
 public:
  // One journal entry: the operation's text and the id of the thread that reported it, which the
  // threading tests compare with the main thread's id.
  struct Line {
    std::string text;
    uint32_t thread;
  };

  // Copies only the texts, under the lock, so tests can compare with plain string vectors while
  // worker threads may still be noting.
  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> l(lock_);
    std::vector<std::string> texts;
    for (const Line& line : journal_) texts.push_back(line.text);
    return texts;
  }
  std::vector<Line> journal() {
    std::lock_guard<std::mutex> l(lock_);
    return journal_;
  }
  // Clears the journal but keeps the records, so a test can check only the operations after this
  // point and later destroys still find their objects held.
  void forget() {
    std::lock_guard<std::mutex> l(lock_);
    journal_.clear();
  }
  // Counts close calls; the release test expects exactly one, and only after both device and
  // context are gone.
  int closes() const { return closes_; }

  const char* name() const override { return "recording"; }
  // The box is written as left, top, front, right, bottom, back, or as "-" when the whole
  // subresource was updated; the inner string lives until the end of the full expression.
  void updated(hxGpuResource* resource, uint32_t subresource, const hxGpuBox* box) override {
    note(format("updated %s %u %s", resource->name(), subresource,
                box ? format("[%u,%u,%u,%u,%u,%u]", box->left, box->top, box->front, box->right, box->bottom,
                             box->back).c_str()
                    : "-"));
  }
  void unmapped(hxGpuResource* resource, uint32_t subresource, uint32_t mapType) override {
    note(format("unmapped %s %u %u", resource->name(), subresource, mapType));
  }
  void copied(hxGpuResource* dst, hxGpuResource* src) override {
    note(format("copied %s %s", dst->name(), src->name()));
    // A texture copy is done here (bytes left by the device) when either side is held: a staging
    // destination would get its bytes written now, any other one is marked stale.
    if (foreign() || dst->kind() == hxGpuKindBuffer || !(backend(dst) || backend(src)) ||
        dst->usage() == hxGpuUsageStaging) {
      // Buffers, staging destinations, foreign calls and copies between two objects the back end
      // never took leave the destination untaken and unmarked.
      return;
    }
    // Reached only for a texture copy made on the device's thread with a non-staging destination
    // and at least one side held. In the first test, copying the held target into copy takes copy
    // and marks both of its mips stale, which is why "copy 0" and "copy 1" appear in the stale
    // list.
    take(dst);
    for (uint32_t s = 0; s < dst->subresourceCount(); ++s) setBytesStale(dst, s, true);
  }
  void clearedTarget(hxGpuRenderTargetView* view, const float color[4]) override {
    // The colour is printed with %g, so {1,0,0,1} gives "[1,0,0,1]", the form the expected
    // journals use.
    note(format("clearedTarget %s [%g,%g,%g,%g]", view->name(), color[0], color[1], color[2], color[3]));
    // Takes the view and its texture and marks the viewed mip stale, standing in for a write the
    // GPU would make.
    written(view);
  }
  void clearedDepth(hxGpuDepthStencilView* view, uint32_t flags, float depth, uint8_t stencil) override {
    // Depth clears mark their texture stale the same way, which is where "depth 0" in the first
    // test's stale list comes from.
    note(format("clearedDepth %s %u %g %u", view->name(), flags, depth, stencil));
    written(view);
  }
  void drawn(const hxGpuPipelineState& state, const hxGpuDrawArgs& a) override {
    static const char* const kCalls[] = {"draw", "drawIndexed", "drawIndexedInstanced"};
    // The arguments in the call's own order.
    std::string call = format("drawn %s(%u", kCalls[a.call], a.count);
    // The instance count appears only for the instanced call, so drawIndexedInstanced(6,2,0,0,0)
    // is journaled with five numbers in call order, while draw(4,0) has only count and start.
    if (a.call == hxGpuCallDrawIndexedInstanced) call += format(",%u", a.instanceCount);
    call += format(",%u", a.start);
    if (a.call != hxGpuCallDraw) call += format(",%d", a.baseVertex);
    if (a.call == hxGpuCallDrawIndexedInstanced) call += format(",%u", a.startInstance);
    call += ")";
    // A draw that reads no vertex, such as draw(0,100), has reads false. Otherwise
    // firstVertex..lastVertex is the inclusive range validation found: indices 3, cut, 4 with base
    // vertex -1 read vertices 2..3.
    if (!a.reads) {
      call += " reads nothing";
    } else {
      call += format(" vertices %llu..%llu", (unsigned long long)a.firstVertex, (unsigned long long)a.lastVertex);
      if (a.call == hxGpuCallDrawIndexedInstanced) {
        call += format(" instances %u..%llu", a.startInstance, (unsigned long long)a.lastInstance);
      }
    }
    note(call);
    // Foreign draws are journaled but take nothing, so objects used only off the device's thread
    // get no record.
    if (foreign()) return;
    // Each bound input object is taken once (take ignores null slots and objects already held), so
    // their later release reaches destroy.
    for (hxGpuBuffer* b : state.vertexBuffers) take(b);
    take(state.indexBuffer);
    take(state.inputLayout);
    take(state.vertexShader);
    for (hxGpuRenderTargetView* v : state.renderTargets) {
      if (v) written(v);
    }
  }
  // Only a read-back on the device's thread clears the mark; a foreign one is journaled and leaves
  // the stale state as it was.
  void readBack(hxGpuResource* resource, uint32_t subresource) override {
    note(format("readBack %s %u", resource->name(), subresource));
    if (!foreign()) setBytesStale(resource, subresource, false);
  }
  void presented(hxGpuSwapChain* chain) override { note(format("presented %s", chain->name())); }
  void resized(hxGpuSwapChain* chain) override { note(format("resized %s", chain->name())); }
  void stateCleared() override { note("stateCleared"); }

 protected:
  // The backend pointer is the Record that take attached, so its name can still be journaled even
  // though the device object is on its way out.
  void destroy(hxGpuObjectKind, void* backend) override {
    Record* record = static_cast<Record*>(backend);
    note("destroyed " + record->name);
    records_.erase(record);
    delete record;
  }
  // Deletes every record still held. The release test shows that a release after close is only
  // counted by the base class (retiredAfterClose) and never journaled.
  void close() override {
    note("close");
    ++closes_;
    for (Record* record : records_) delete record;
    records_.clear();
  }

 private:
  // Holds the object's name as it was when taken; destroy journals this copy rather than asking
  // the object.
  struct Record {
    std::string name;
  };
  // Null objects and objects already held are skipped, so each object gets at most one record and
  // at most one "destroyed" line.
  void take(hxGpuObject* object) {
    if (!object || backend(object)) return;
    Record* record = new Record{object->name()};
    records_.insert(record);
    setBackend(object, record);
  }
  // A view the GPU wrote through: view and texture taken, the view's mip stale.
  template <class View>
  void written(View* view) {
    if (foreign()) return;
    take(view);
    take(view->texture());
    // Only the viewed mip turns stale: the first test's rtv views mip 0, so "target 0" is stale
    // and "target 1" is not.
    setBytesStale(view->texture(), view->desc().mipSlice, true);
  }
  // Operations reported off the device's thread are prefixed "foreign ". The lock is needed
  // because worker threads and the main thread can both note.
  void note(const std::string& text) {
    std::lock_guard<std::mutex> l(lock_);
    journal_.push_back({(foreign() ? "foreign " : "") + text, hxOsCurrentThreadId()});
  }

  // Guards journal_ only; records_ and closes_ are touched from the device's thread.
  std::mutex lock_;
  std::vector<Line> journal_;
  // Every Record currently attached to an object, so close can free the ones no destroy reached.
  std::set<Record*> records_;
  int closes_ = 0;
};

// Set by the factory and reset in TearDown. Presenter lambdas cannot capture, so they read the
// journal through it.
RecordingExecutor* gRecording;

// Ignores its arguments and makes a fresh executor for each device that asks.
hxGpuExecutor* makeRecording(hxGpuDevice*, hxGpuContext*) { return gRecording = new RecordingExecutor; }

// Compiled as vs_5_0 in the first test only for its input signature, HX_POSITION0 as float3 and
// HX_TANGENT_FRAME2 as float4, which the input layout's two elements must match.
const char kSignature[] =
    "struct VS_IN{\nfloat3 P0:HX_POSITION0;\nfloat4 T2:HX_TANGENT_FRAME2;\n};"
    "float4 main(VS_IN i):SV_POSITION0{return float4(i.P0, 1.0);}";

// Every test ends without a live object and without a factory.
class GpuExecutor : public ::testing::Test {
 protected:
  // Fails at once if an earlier test left an object alive, so that the live counts checked below
  // start from zero.
  void SetUp() override { ASSERT_EQ(hxGpuLiveObjectTotal(), 0u); }
  void TearDown() override {
    // Device and context are released before the factory and presenter are cleared, so their close
    // still reaches the back end that was installed.
    shut();
    hxGpuSetExecutorFactory(nullptr);
    hxGpuSetPresenter(nullptr);
    hxGpuClearFaults();
    gRecording = nullptr;
    EXPECT_EQ(hxGpuLiveObjectTotal(), 0u);
  }
  // A device and context, on the recording back end when asked.
  void open(bool recording) {
    // A null factory leaves the new device without a back end.
    hxGpuSetExecutorFactory(recording ? makeRecording : nullptr);
    ASSERT_EQ(hxGpuCreateDevice(hxGpuDriverHardware, 0, nullptr, 0, hxGpuSdkVersion, &device, nullptr, &context),
              hxGpuOk);
  }
  void shut() {
    // Releases the context first, then the device. It tolerates nulls, so TearDown can call it
    // again after a test has already shut.
    if (context) context->release();
    if (device) device->release();
    context = nullptr;
    device = nullptr;
  }

  // Sets the name that every journal line and byte label uses; a null object is reported and
  // passed through.
  template <class T>
  T* named(T* object, const char* name) {
    EXPECT_NE(object, nullptr) << name;
    if (object) object->setName(name);
    return object;
  }
  hxGpuBuffer* buffer(const char* name, uint32_t bytes, uint32_t bind, uint32_t usage = hxGpuUsageDefault,
                      uint32_t cpu = 0, const void* init = nullptr) {
    hxGpuBufferDesc desc = {bytes, usage, bind, cpu, 0, 0};
    // Initial data is passed only when init is given, so buffers created without it start with no
    // data supplied.
    hxGpuSubresourceData data = {init, bytes, 0, 0};
    hxGpuBuffer* b = nullptr;
    device->createBuffer(&desc, init ? &data : nullptr, &b);
    return named(b, name);
  }
  hxGpuTexture2D* texture(const char* name, uint32_t width, uint32_t height, uint32_t format, uint32_t bind,
                          uint32_t mips = 1, uint32_t usage = hxGpuUsageDefault, uint32_t cpu = 0) {
    hxGpuTexture2DDesc desc = {width, height, mips, 1, format, {1, 0}, usage, bind, cpu, 0};
    hxGpuTexture2D* t = nullptr;
    device->createTexture2D(&desc, nullptr, &t);
    return named(t, name);
  }
  hxGpuRenderTargetView* target(const char* name, hxGpuTexture2D* texture, uint32_t mip = 0) {
    // The view takes the texture's own format and a 2D dimension, so it matches whatever texture
    // it is made for.
    hxGpuRenderTargetViewDesc desc = {texture->desc().format, hxGpuRtvDimensionTexture2D, mip};
    hxGpuRenderTargetView* view = nullptr;
    device->createRenderTargetView(texture, &desc, &view);
    return named(view, name);
  }
  // A swap chain of 2 x 2 RGBA8 with a window, so that present reaches the presenter.
  hxGpuSwapChain* chain(const char* name) {
    // The window field points at the fixture's int, which gives the chain a window so that present
    // reaches the presenter; format 28 is the same one the tests use for 2 x 2 RGBA8 textures.
    hxGpuSwapChainDesc desc = {{2, 2, {60, 1}, 28, 0, 0}, {1, 0}, 0x20, 1, &window, 1, 0, 0};
    hxGpuSwapChain* swapChain = nullptr;
    hxTestCreateSwapChain(device, desc, &swapChain);
    if (swapChain) swapChain->setName(name);
    return swapChain;
  }
  static std::vector<uint8_t> bytes(const hxGpuResource* r) { return {r->data(), r->data() + r->dataSize()}; }
  // Builds a whole 2 x 2 picture from one texel: repeated({0xFF, 0, 0, 0xFF}, 4) gives the 16
  // bytes of an all-red RGBA8 texture.
  static std::vector<uint8_t> repeated(std::vector<uint8_t> texel, int count) {
    std::vector<uint8_t> all;
    for (int i = 0; i < count; ++i) all.insert(all.end(), texel.begin(), texel.end());
    return all;
  }

  hxGpuDevice* device = nullptr;
  hxGpuContext* context = nullptr;
  int window = 0;
};

const float kRed[4] = {1, 0, 0, 1};
const float kBlue[4] = {0, 0, 1, 1};
const float kGreen[4] = {0, 1, 0, 1};

// The objects of one scripted frame: a quad of 4 vertices (stride 20) with 2 instances of 16
// bytes and 8 indices (and a buffer to copy them into), a target with two mips and its copy, a
// depth buffer, a dynamic buffer and a staging buffer.
struct Frame {
  // vb holds 80 bytes at stride 20, which is 4 vertices; inst holds 32 bytes at stride 16, which
  // is 2 instances.
  hxGpuBuffer *vb, *inst, *ib, *ib2, *dyn, *stage;
  hxGpuTexture2D *target, *copy, *depth;
  hxGpuRenderTargetView* rtv;
  hxGpuDepthStencilView* dsv;
  hxGpuInputLayout* layout;
  hxGpuVertexShader* vs;

  // All thirteen objects, in the order they are released at the end of a run.
  std::vector<hxGpuObject*> objects() const {
    return {vb, inst, ib, ib2, dyn, stage, target, copy, depth, rtv, dsv, layout, vs};
  }
  // The nine resources whose bytes are compared. A buffer counts as one subresource, target and
  // copy have two mips each and depth has one, so there are 6 + 2 + 2 + 1 = 11 labels.
  std::vector<hxGpuResource*> resources() const { return {vb, inst, ib, ib2, dyn, stage, target, copy, depth}; }
};

}  // namespace

// ---------------------------------------------------------------------------------------------

// One frame of every context call kind, refused ones included, runs on the stand-in alone and
// with the recording back end: the device's own results are the same, and the back end sees
// exactly the calls that passed, in order, with the ranges validation found.
TEST_F(GpuExecutor, AFrameGivesTheSameResultsWithAndWithoutABackEnd) {
  struct Row {
    const char* what;
    std::function<void(hxGpuContext*, Frame&)> call;
  };
  // The bytes written into vb at byte offsets 4 to 24, which is exactly 20 bytes.
  const uint8_t twenty[20] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
  const Row script[] = {
      {"targets", [](hxGpuContext* c, Frame& f) {
         // The viewport covers the whole 4 x 2 target.
         hxGpuViewport viewport = {0, 0, 4, 2, 0, 1};
         c->setRenderTargets(1, &f.rtv, f.dsv);
         c->setViewports(1, &viewport);
       }},
      {"clear target", [](hxGpuContext* c, Frame& f) { c->clearRenderTargetView(f.rtv, kRed); }},
      {"clear depth", [](hxGpuContext* c, Frame& f) { c->clearDepthStencilView(f.dsv, 3, 0.5f, 7); }},
      {"clear without colour", [](hxGpuContext* c, Frame& f) { c->clearRenderTargetView(f.rtv, nullptr); }},
      {"update a box", [&](hxGpuContext* c, Frame& f) {
         hxGpuBox box = {4, 0, 0, 24, 1, 1};
         c->updateSubresource(f.vb, 0, &box, twenty, 0, 0);
       }},
      {"update an empty box", [&](hxGpuContext* c, Frame& f) {
         // Left equals right, so the box is empty; the expected journal has one "updated" line,
         // the one from the previous row.
         hxGpuBox box = {8, 0, 0, 8, 1, 1};
         c->updateSubresource(f.vb, 0, &box, twenty, 0, 0);
       }},
      {"update an immutable buffer", [&](hxGpuContext* c, Frame& f) { c->updateSubresource(f.ib, 0, nullptr, twenty, 0, 0); }},
      {"map and unmap", [](hxGpuContext* c, Frame& f) {
         hxGpuMappedSubresource mapped;
         // Writes only when the map succeeded, so a refused map cannot write through an unset
         // pointer.
         if (c->map(f.dyn, 0, hxGpuMapWriteDiscard, 0, &mapped) == hxGpuOk) std::memset(mapped.data, 0x33, 16);
         c->unmap(f.dyn, 0);
       }},
      {"map refused, unmap of nothing", [](hxGpuContext* c, Frame& f) {
         hxGpuMappedSubresource mapped;
         // A read map of a buffer with write-only CPU access is refused, and the unmap that
         // follows has nothing mapped; neither reaches the journal.
         c->map(f.dyn, 0, hxGpuMapRead, 0, &mapped);
         c->unmap(f.dyn, 0);
       }},
      {"copy into staging", [](hxGpuContext* c, Frame& f) { c->copyResource(f.stage, f.vb); }},
      {"copy between unlike buffers", [](hxGpuContext* c, Frame& f) { c->copyResource(f.stage, f.ib); }},
      {"input assembler", [](hxGpuContext* c, Frame& f) {
         hxGpuBuffer* streams[2] = {f.vb, f.inst};
         // With these strides vb gives 4 vertices and inst gives 2 instances. So draw(5,0) needs a
         // fifth vertex and the instanced draw starting at instance 1 needs a third instance,
         // which makes the script's two failed draws.
         uint32_t strides[2] = {20, 16}, offsets[2] = {0, 0};
         c->setVertexBuffers(0, 2, streams, strides, offsets);
         c->setIndexBuffer(f.ib, hxGpuFormatR16Uint, 0);
         c->setInputLayout(f.layout);
         c->setVertexShader(f.vs);
         c->setPrimitiveTopology(hxGpuTopologyTriangleList);
       }},
      {"draw", [](hxGpuContext* c, Frame&) { c->draw(4, 0); }},
      {"draw indexed", [](hxGpuContext* c, Frame&) { c->drawIndexed(6, 0, 0); }},
      {"draw instanced", [](hxGpuContext* c, Frame&) { c->drawIndexedInstanced(6, 2, 0, 0, 0); }},
      {"draw nothing", [](hxGpuContext* c, Frame&) { c->draw(0, 100); }},
      {"draw past the buffer", [](hxGpuContext* c, Frame&) { c->draw(5, 0); }},
      {"third instance", [](hxGpuContext* c, Frame&) { c->drawIndexedInstanced(6, 2, 0, 0, 1); }},
      {"strip with a cut", [](hxGpuContext* c, Frame&) {
         c->setPrimitiveTopology(hxGpuTopologyTriangleStrip);
         // The indices at positions 5, 6 and 7 of quad are 3, 0xFFFF and 4. The cut is skipped and
         // base -1 turns 3 and 4 into vertices 2 and 3, which the journal shows as "vertices
         // 2..3".
         c->drawIndexed(3, 5, -1);  // indices 3, cut, 4
       }},
      {"copy drawn buffers", [](hxGpuContext* c, Frame& f) {
         c->copyResource(f.stage, f.vb);
         c->copyResource(f.ib2, f.ib);
         c->setIndexBuffer(f.ib2, hxGpuFormatR16Uint, 0);
         // Validating from ib2 gives the same "vertices 2..3" as from ib, which shows the copy
         // carried the indices into the device's bytes.
         c->drawIndexed(3, 5, -1);  // validated from the copied indices
       }},
      {"clear the drawn target", [](hxGpuContext* c, Frame& f) { c->clearRenderTargetView(f.rtv, kBlue); }},
      {"copy the target", [](hxGpuContext* c, Frame& f) { c->copyResource(f.copy, f.target); }},
      {"read back current bytes", [](hxGpuContext* c, Frame& f) { c->readBack(f.vb, 0); }},
      {"read back nothing", [](hxGpuContext* c, Frame&) { c->readBack(nullptr, 0); }},
      {"clear state", [](hxGpuContext* c, Frame&) { c->clearState(); }},
  };

  struct Outcome {
    std::string log, lastError;
    uint64_t draws, failedDraws, failedCalls;
    // Each label, "name subresource", with a copy of that subresource's bytes, in resources()
    // order.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> bytes;  // per "resource subresource"
    std::vector<std::string> stale;
  };
  // Index 0 is the run without a back end and index 1 the recording run, since the bool converts
  // to that index.
  Outcome outcomes[2];
  for (bool recording : {false, true}) {
    SCOPED_TRACE(recording ? "recording back end" : "stand-in");
    open(recording);
    Frame f;
    uint8_t vertices[80];
    for (int i = 0; i < 80; ++i) vertices[i] = uint8_t(i);
    const uint16_t quad[8] = {0, 1, 2, 2, 1, 3, 0xFFFF, 4};
    f.vb = buffer("vb", 80, hxGpuBindVertexBuffer, hxGpuUsageDefault, 0, vertices);
    f.inst = buffer("inst", 32, hxGpuBindVertexBuffer);
    f.ib = buffer("ib", 16, hxGpuBindIndexBuffer, hxGpuUsageImmutable, 0, quad);
    f.ib2 = buffer("ib2", 16, hxGpuBindIndexBuffer);
    f.dyn = buffer("dyn", 16, hxGpuBindVertexBuffer, hxGpuUsageDynamic, hxGpuCpuAccessWrite);
    // A staging buffer with bind 0 and CPU read access: a copy destination that the back end never
    // takes.
    f.stage = buffer("stage", 80, 0, hxGpuUsageStaging, hxGpuCpuAccessRead);
    const uint32_t targetBind = hxGpuBindRenderTarget | hxGpuBindShaderResource;
    // The target has two mips, while the rtv views only mip 0.
    f.target = texture("target", 4, 2, 28, targetBind, 2);
    f.copy = texture("copy", 4, 2, 28, targetBind, 2);
    f.depth = texture("depth", 4, 2, 44, hxGpuBindDepthStencil);
    f.rtv = target("rtv", f.target);
    hxGpuDepthStencilViewDesc dd = {45, hxGpuDsvDimensionTexture2D, 0, 0};
    device->createDepthStencilView(f.depth, &dd, &f.dsv);
    named(f.dsv, "dsv");
    hxGpuBlob* signature = nullptr;
    ASSERT_EQ(hxGpuCompile(kSignature, sizeof(kSignature) - 1, nullptr, "main", "vs_5_0", 0, 0, &signature, nullptr),
              hxGpuOk);
    // A per-vertex position from slot 0 and a per-instance HX_TANGENT_FRAME (index 2) from slot 1,
    // matching the two streams the input assembler row binds.
    const hxGpuInputElementDesc elements[] = {
        {"HX_POSITION", 0, 6, 0, 8, hxGpuInputPerVertex, 0},
        {"HX_TANGENT_FRAME", 2, 2, 1, 0, hxGpuInputPerInstance, 1},
    };
    device->createInputLayout(elements, 2, signature->bufferPointer(), signature->bufferSize(), &f.layout);
    signature->release();
    const uint8_t code[4] = {1, 2, 3, 4};
    device->createVertexShader(code, 4, &f.vs);
    named(f.layout, "layout");
    named(f.vs, "vs");

    // The device's own call log is kept in both runs so the two can be compared as text.
    context->setCallLog(true);
    for (const Row& row : script) {
      SCOPED_TRACE(row.what);
      row.call(context, f);
    }
    Outcome& o = outcomes[recording];
    o = {context->callLog(), context->lastError(), context->drawCount(), context->failedDrawCount(),
         context->failedCallCount(), {}, {}};
    for (hxGpuResource* r : f.resources()) {
      for (uint32_t s = 0; s < r->subresourceCount(); ++s) {
        // Buffers are read as one block; textures are read mip by mip through the subresource
        // accessors.
        const uint8_t* at = r->kind() == hxGpuKindBuffer ? r->data() : static_cast<hxGpuTexture2D*>(r)->subresourceData(s);
        const uint64_t size = r->kind() == hxGpuKindBuffer ? r->dataSize() : static_cast<hxGpuTexture2D*>(r)->subresourceSize(s);
        const std::string label = format("%s %u", r->name(), s);
        o.bytes.push_back({label, std::vector<uint8_t>(at, at + size)});
        if (r->bytesStale(s)) o.stale.push_back(label);
      }
    }
    if (recording) {
      // Only calls that passed validation appear, in script order. The read-back of vb is missing
      // because vb was never stale, so the device had nothing to read back.
      EXPECT_EQ(gRecording->lines(), (std::vector<std::string>{
                                         "clearedTarget rtv [1,0,0,1]",
                                         "clearedDepth dsv 3 0.5 7",
                                         "updated vb 0 [4,0,0,24,1,1]",
                                         "unmapped dyn 0 4",
                                         "copied stage vb",
                                         "drawn draw(4,0) vertices 0..3",
                                         "drawn drawIndexed(6,0,0) vertices 0..3",
                                         "drawn drawIndexedInstanced(6,2,0,0,0) vertices 0..3 instances 0..1",
                                         "drawn draw(0,100) reads nothing",
                                         "drawn drawIndexed(3,5,-1) vertices 2..3",
                                         "copied stage vb",
                                         "copied ib2 ib",
                                         "drawn drawIndexed(3,5,-1) vertices 2..3",
                                         "clearedTarget rtv [0,0,1,1]",
                                         "copied copy target",
                                         "stateCleared",
                                     }));
    }
    // Every object is released before shut, so TearDown's live count can reach zero.
    for (hxGpuObject* o : f.objects()) o->release();
    shut();
  }

  const Outcome &plain = outcomes[0], &backed = outcomes[1];
  // The back end does not change validation: the call log and the last error are the same in both
  // runs.
  EXPECT_EQ(plain.log, backed.log);
  EXPECT_EQ(plain.lastError, backed.lastError);
  // Six draws pass (draw, indexed, instanced, the empty one, and the two strip draws), and the
  // draw past the buffer and the third-instance draw fail.
  EXPECT_EQ(plain.draws, 6u);
  EXPECT_EQ(plain.failedDraws, 2u);
  EXPECT_EQ(plain.failedCalls, 6u);
  EXPECT_EQ(backed.draws, plain.draws);
  EXPECT_EQ(backed.failedDraws, plain.failedDraws);
  EXPECT_EQ(backed.failedCalls, plain.failedCalls);
  // What the GPU wrote (cleared or drawn targets, the copy of a held target) waits for a
  // read-back; every other subresource holds the same bytes.
  EXPECT_TRUE(plain.stale.empty());
  // target 0 is stale from the clears and draws through rtv, copy 0 and copy 1 from the copy of
  // the held target, and depth 0 from the depth clear; target 1 was never written.
  EXPECT_EQ(backed.stale, (std::vector<std::string>{"target 0", "copy 0", "copy 1", "depth 0"}));
  ASSERT_EQ(plain.bytes.size(), 11u);
  ASSERT_EQ(backed.bytes.size(), plain.bytes.size());
  for (size_t i = 0; i < plain.bytes.size(); ++i) {
    const std::string& label = plain.bytes[i].first;
    // The device did not write bytes that are stale in the recording run, so only the other eight
    // labels have to match.
    if (std::find(backed.stale.begin(), backed.stale.end(), label) != backed.stale.end()) continue;
    EXPECT_EQ(plain.bytes[i].second, backed.bytes[i].second) << label;
  }
}

// Refused creations, calls and draws and injected failures reach no operation, and a refused
// creation takes no reference on the back end.
TEST_F(GpuExecutor, RefusalsAndInjectedFailuresNeverReachTheBackEnd) {
  // The objects below are set up first; the journal is cleared before the cases run, so each
  // case's check starts empty.
  open(true);
  hxGpuTexture2D* plain = texture("plain", 2, 2, 28, hxGpuBindShaderResource);
  hxGpuBuffer* immutable = buffer("immutable", 16, hxGpuBindIndexBuffer, hxGpuUsageImmutable, 0, "0123456789abcdef");
  hxGpuBuffer* dyn = buffer("dyn", 16, hxGpuBindVertexBuffer, hxGpuUsageDynamic, hxGpuCpuAccessWrite);
  hxGpuTexture2D* back = texture("back", 2, 2, 28, hxGpuBindRenderTarget);
  hxGpuRenderTargetView* rtv = target("rtv", back);
  hxGpuSwapChain* swapChain = chain("chain");
  hxGpuTexture2D* chainBuffer = nullptr;
  swapChain->getBuffer(0, &chainBuffer);
  hxGpuRenderTargetView* chainView = target("chainView", chainBuffer);
  // A presenter that accepts every frame, so that only the injected fault can make present fail.
  hxGpuSetPresenter([](void*, const void*, uint32_t, uint32_t, uint32_t, uint32_t, uint64_t) { return true; });
  context->clearRenderTargetView(rtv, kRed);  // held and stale from here
  context->clearRenderTargetView(chainView, kRed);

  struct Case {
    const char* what;
    std::function<hxGpuObject*()> call;  // returns what a creation made (null when refused)
  };
  const uint8_t code[1] = {0};
  const Case cases[] = {
      {"buffer of no bytes", [&]() -> hxGpuObject* {
         hxGpuBufferDesc d = {0, hxGpuUsageDefault, hxGpuBindVertexBuffer, 0, 0, 0};
         hxGpuBuffer* b = nullptr;
         device->createBuffer(&d, nullptr, &b);
         return b;
       }},
      {"texture of format 0", [&]() -> hxGpuObject* {
         hxGpuTexture2DDesc d = {2, 2, 1, 1, 0, {1, 0}, hxGpuUsageDefault, hxGpuBindShaderResource, 0, 0};
         hxGpuTexture2D* t = nullptr;
         device->createTexture2D(&d, nullptr, &t);
         return t;
       }},
      {"target view of a texture without the bind", [&]() -> hxGpuObject* {
         hxGpuRenderTargetViewDesc d = {28, hxGpuRtvDimensionTexture2D, 0};
         hxGpuRenderTargetView* v = nullptr;
         device->createRenderTargetView(plain, &d, &v);
         return v;
       }},
      {"blend state with factor 0", [&]() -> hxGpuObject* {
         hxGpuBlendDesc d = {};
         hxGpuBlendState* s = nullptr;
         device->createBlendState(&d, &s);
         return s;
       }},
      {"shader of no bytes", [&]() -> hxGpuObject* {
         hxGpuVertexShader* s = nullptr;
         device->createVertexShader(code, 0, &s);
         return s;
       }},
      {"injected texture failure", [&]() -> hxGpuObject* {
         hxGpuInjectFault(hxGpuFaultCreateTexture2D, 1);
         hxGpuTexture2DDesc d = {2, 2, 1, 1, 28, {1, 0}, hxGpuUsageDefault, hxGpuBindShaderResource, 0, 0};
         hxGpuTexture2D* t = nullptr;
         device->createTexture2D(&d, nullptr, &t);
         return t;
       }},
      {"injected view failure", [&]() -> hxGpuObject* {
         hxGpuInjectFault(hxGpuFaultCreateRenderTargetView, 1);
         hxGpuRenderTargetViewDesc d = {28, hxGpuRtvDimensionTexture2D, 0};
         hxGpuRenderTargetView* v = nullptr;
         device->createRenderTargetView(back, &d, &v);
         return v;
       }},
      {"injected swap chain failure", [&]() -> hxGpuObject* {
         hxGpuInjectFault(hxGpuFaultCreateSwapChain, 1);
         return chain("refused");
       }},
      {"update of an immutable buffer",
       [&]() -> hxGpuObject* { context->updateSubresource(immutable, 0, nullptr, code, 0, 0); return nullptr; }},
      {"update past the end", [&]() -> hxGpuObject* {
         // Bytes 8 to 24 of a 16-byte buffer run past its end.
         hxGpuBox box = {8, 0, 0, 24, 1, 1};
         context->updateSubresource(dyn, 0, &box, code, 0, 0);
         return nullptr;
       }},
      {"injected map failure, then an unmap of nothing", [&]() -> hxGpuObject* {
         hxGpuInjectFault(hxGpuFaultMap, 1);
         hxGpuMappedSubresource mapped;
         context->map(dyn, 0, hxGpuMapWriteDiscard, 0, &mapped);
         context->unmap(dyn, 0);
         return nullptr;
       }},
      {"copy between unlike resources", [&]() -> hxGpuObject* { context->copyResource(back, dyn); return nullptr; }},
      {"copy into an immutable buffer", [&]() -> hxGpuObject* { context->copyResource(immutable, dyn); return nullptr; }},
      {"clear without colour", [&]() -> hxGpuObject* { context->clearRenderTargetView(rtv, nullptr); return nullptr; }},
      {"depth clear without view",
       [&]() -> hxGpuObject* { context->clearDepthStencilView(nullptr, 3, 1, 0); return nullptr; }},
      {"draw without shader", [&]() -> hxGpuObject* { context->draw(3, 0); return nullptr; }},
      {"indexed draw without index buffer", [&]() -> hxGpuObject* {
         context->drawIndexedInstanced(3, 1, 0, 0, 0);
         return nullptr;
       }},
      {"read-back of a missing subresource", [&]() -> hxGpuObject* { context->readBack(back, 1); return nullptr; }},
      {"injected present failure with a stale back buffer", [&]() -> hxGpuObject* {
         // The back buffer is stale from the clear above. With present failing, neither the
         // read-back nor "presented" may reach the back end, and the check after the loop shows
         // the buffer still stale.
         hxGpuInjectFault(hxGpuFaultPresent, 1);
         swapChain->present(0, 0);
         return nullptr;
       }},
  };
  gRecording->forget();
  // The baseline: a refused creation must neither add a reference to the executor nor leave a live
  // object.
  const uint32_t references = gRecording->refCount();
  const uint32_t live = hxGpuLiveObjectTotal();
  for (const Case& c : cases) {
    hxGpuObject* made = c.call();
    EXPECT_EQ(made, nullptr) << c.what;
    EXPECT_EQ(gRecording->lines(), std::vector<std::string>{}) << c.what;
    EXPECT_EQ(gRecording->refCount(), references) << c.what;
    EXPECT_EQ(hxGpuLiveObjectTotal(), live) << c.what;
    // Anything a case did make is released, so the live count stays comparable for the next case.
    if (made) made->release();
    gRecording->forget();
  }
  EXPECT_TRUE(chainBuffer->bytesStale(0));  // the failed present read nothing back
  for (hxGpuObject* o : std::initializer_list<hxGpuObject*>{plain, immutable, dyn, rtv, back, chainView, chainBuffer, swapChain}) {
    o->release();
  }
}

// Objects made and released on worker threads: the releases queue what the back end made for
// them; the next operation on the device's thread destroys each once, in each worker's order;
// once device and context are gone the back end closes, and a later release is only counted.
TEST_F(GpuExecutor, ReleasesOnOtherThreadsAreDestroyedOnTheDevicesThread) {
  open(true);
  const uint32_t main = hxOsCurrentThreadId();
  struct Worker {
    std::vector<hxGpuRenderTargetView*> views;
    hxGpuBuffer* unused = nullptr;
  };
  Worker workers[2];
  // Each worker makes four textures with views, plus a buffer, on its own thread. The texture is
  // released at once because the view keeps it alive.
  auto make = [&](int w) {
    for (int k = 0; k < 4; ++k) {
      hxGpuTexture2D* t = texture(format("w%dtex%d", w, k).c_str(), 2, 2, 28, hxGpuBindRenderTarget);
      workers[w].views.push_back(target(format("w%dview%d", w, k).c_str(), t));
      t->release();  // the view holds it
    }
    workers[w].unused = buffer(format("w%dunused", w).c_str(), 16, hxGpuBindVertexBuffer);
  };
  std::thread a(make, 0), b(make, 1);
  a.join();
  b.join();
  for (Worker& w : workers) {
    // Clearing on the main thread makes the back end take every view and its texture; the buffers
    // are never used and get no record.
    for (hxGpuRenderTargetView* v : w.views) context->clearRenderTargetView(v, kRed);  // the back end takes both
  }
  gRecording->forget();

  auto letGo = [&](int w) {
    for (hxGpuRenderTargetView* v : workers[w].views) v->release();
    workers[w].unused->release();  // never used: nothing to destroy
  };
  std::thread c(letGo, 0), d(letGo, 1);
  c.join();
  d.join();
  // Releases off the device's thread only queue the back end's records, so nothing is journaled
  // yet.
  EXPECT_EQ(gRecording->lines(), std::vector<std::string>{});  // queued, not destroyed off the thread
  // The next operation on the device's thread destroys everything queued first and then journals
  // its own line.
  context->clearState();

  std::vector<RecordingExecutor::Line> journal = gRecording->journal();
  // 2 workers times 4 views and 4 textures give 16 destroyed lines, and stateCleared brings it to
  // 17.
  ASSERT_EQ(journal.size(), 17u);
  EXPECT_EQ(journal.back().text, "stateCleared");
  std::vector<std::string> perWorker[2];
  for (const RecordingExecutor::Line& line : journal) {
    EXPECT_EQ(line.thread, main) << line.text;
    // "destroyed w" is 11 characters, so character 11 is the worker's digit. Only the order within
    // each worker is compared, since the two workers' queues may interleave.
    if (line.text.rfind("destroyed w", 0) == 0) perWorker[line.text[11] - '0'].push_back(line.text);
  }
  for (int w = 0; w < 2; ++w) {
    std::vector<std::string> expected;
    for (int k = 0; k < 4; ++k) {  // a view lets go of its texture before it goes itself
      expected.push_back(format("destroyed w%dtex%d", w, k));
      expected.push_back(format("destroyed w%dview%d", w, k));
    }
    EXPECT_EQ(perWorker[w], expected);
  }

  // The context, released last, holds the last reference of a view: unbinding destroys it before
  // the back end closes. Its texture outlives both (a leak the live count shows).
  hxGpuTexture2D* kept = texture("kept", 2, 2, 28, hxGpuBindRenderTarget);
  hxGpuRenderTargetView* view = target("keptView", kept);
  // The clear makes the back end take the view and its texture; binding then gives the context its
  // own reference to the view.
  context->clearRenderTargetView(view, kRed);
  context->setRenderTargets(1, &view, nullptr);
  view->release();
  RecordingExecutor* recording = gRecording;
  // An extra reference keeps the executor alive after device and context are gone, so that its
  // journal and counters can still be read.
  recording->addRef();
  recording->forget();
  device->release();
  device = nullptr;
  // The context is still alive, so releasing the device alone does not close the back end.
  EXPECT_EQ(recording->closes(), 0);
  // Releasing the context unbinds the view and drops its last reference. The view is destroyed
  // while the back end is still open, and only then does it close.
  shut();
  EXPECT_EQ(recording->closes(), 1);
  EXPECT_EQ(recording->lines(), (std::vector<std::string>{"destroyed keptView", "close"}));
  EXPECT_EQ(hxGpuLiveObjectCount(hxGpuKindTexture2D), 1u);
  kept->release();
  // A release after close goes to the base class's count and adds no journal line.
  EXPECT_EQ(recording->retiredAfterClose(), 1u);
  EXPECT_EQ(recording->lines(), (std::vector<std::string>{"destroyed keptView", "close"}));
  EXPECT_EQ(recording->closes(), 1);
  // The extra reference taken above is the last one.
  EXPECT_EQ(recording->release(), 0u);
}

// With a back end, a clear of a held target leaves the bytes and marks them stale; present and
// readBack call the back end's read-back before the bytes are used, a staging map none. On the
// stand-in alone a clear writes the bytes.
TEST_F(GpuExecutor, BytesTheBackEndWroteAreReadBackBeforeUse) {
  const std::vector<uint8_t> red = repeated({0xFF, 0, 0, 0xFF}, 4);
  for (bool recording : {false, true}) {
    SCOPED_TRACE(recording ? "recording back end" : "stand-in");
    open(recording);
    hxGpuSwapChain* swapChain = chain("chain");
    hxGpuTexture2D* back = nullptr;
    swapChain->getBuffer(0, &back);
    back->setName("back");
    hxGpuRenderTargetView* rtv = target("rtv", back);
    hxGpuTexture2D* staging = texture("staging", 2, 2, 28, 0, 1, hxGpuUsageStaging, hxGpuCpuAccessRead);

    context->clearRenderTargetView(rtv, kRed);
    context->clearRenderTargetView(rtv, kBlue);
    // The first clear found the texture not yet held, so the device wrote red itself; that clear
    // made the back end take it. The blue clear then only marked the bytes stale.
    EXPECT_EQ(bytes(back), recording ? red : repeated({0, 0, 0xFF, 0xFF}, 4));
    EXPECT_EQ(back->bytesStale(0), recording);

    // The presenter sees the frame after the read-back.
    static std::vector<std::string> seen;
    seen.clear();
    hxGpuSetPresenter([](void*, const void*, uint32_t, uint32_t, uint32_t, uint32_t, uint64_t) {
      // The presenter copies the journal at the moment it runs, so seen shows the read-back
      // already made before "presented".
      seen = gRecording ? gRecording->lines() : std::vector<std::string>{"presenter"};
      return true;
    });
    EXPECT_EQ(swapChain->present(0, 0), hxGpuOk);
    // No read-back line is expected between the present and the green clear: the present left the
    // back buffer current.
    context->readBack(back, 0);  // current after the present: nothing to do
    context->clearRenderTargetView(rtv, kGreen);
    context->readBack(back, 0);

    hxGpuMappedSubresource mapped;
    // Journaled as "copied staging back", but a staging destination is neither taken nor marked,
    // so the map below adds no read-back.
    context->copyResource(staging, back);
    ASSERT_EQ(context->map(staging, 0, hxGpuMapRead, 0, &mapped), hxGpuOk);
    context->unmap(staging, 0);
    if (recording) {
      EXPECT_EQ(seen, (std::vector<std::string>{"clearedTarget rtv [1,0,0,1]", "clearedTarget rtv [0,0,1,1]",
                                                "readBack back 0"}));
      EXPECT_EQ(gRecording->lines(), (std::vector<std::string>{
                                         "clearedTarget rtv [1,0,0,1]",
                                         "clearedTarget rtv [0,0,1,1]",
                                         "readBack back 0",
                                         "presented chain",
                                         "clearedTarget rtv [0,1,0,1]",
                                         "readBack back 0",
                                         "copied staging back",
                                         "unmapped staging 0 1",
                                     }));
      // The copy was the back end's alone: the staging bytes are not the device's copy.
      EXPECT_EQ(bytes(staging), std::vector<uint8_t>(16, 0));
    } else {
      EXPECT_EQ(bytes(back), repeated({0, 0xFF, 0, 0xFF}, 4));
      EXPECT_EQ(bytes(staging), bytes(back));
    }
    EXPECT_FALSE(back->bytesStale(0));
    EXPECT_FALSE(staging->bytesStale(0));
    for (hxGpuObject* o : std::initializer_list<hxGpuObject*>{rtv, back, staging, swapChain}) o->release();
    shut();
    // Reset for each run, since the next run opens a new device with the same static presenter
    // slot.
    hxGpuSetPresenter(nullptr);
  }
}

// An operation from another thread than the device's reaches the back end marked foreign, the
// device's own work is done all the same, and the deletion queue waits for the device's thread.
TEST_F(GpuExecutor, OperationsFromAnotherThreadAreMarkedForeign) {
  open(true);
  hxGpuTexture2D* t = texture("t", 2, 2, 28, hxGpuBindRenderTarget);
  hxGpuRenderTargetView* rtv = target("rtv", t);
  hxGpuTexture2D* other = texture("other", 2, 2, 28, hxGpuBindRenderTarget);
  hxGpuRenderTargetView* otherView = target("otherView", other);
  context->clearRenderTargetView(rtv, kRed);
  context->clearRenderTargetView(otherView, kRed);
  otherView->release();
  // Queued even though it is released on the device's thread: the destroyed lines appear only at
  // the next operation there.
  other->release();  // queued
  gRecording->forget();

  std::thread second([&] {
    // A foreign clear: the device writes the blue bytes itself, and the back end journals the
    // clear but takes and marks nothing.
    context->clearRenderTargetView(rtv, kBlue);
    context->readBack(t, 0);
  });
  second.join();
  EXPECT_EQ(gRecording->lines(), (std::vector<std::string>{"foreign clearedTarget rtv [0,0,1,1]", "foreign readBack t 0"}));
  EXPECT_EQ(bytes(t), repeated({0, 0, 0xFF, 0xFF}, 4));  // the device cleared it itself
  // The first operation on the device's thread since the releases: it destroys the queued view,
  // then its texture, then journals its own line.
  context->clearState();
  EXPECT_EQ(gRecording->lines(), (std::vector<std::string>{"foreign clearedTarget rtv [0,0,1,1]", "foreign readBack t 0",
                                                           "destroyed otherView", "destroyed other", "stateCleared"}));
  rtv->release();
  t->release();
}

// The factory is asked on the creating thread for a device made with its context; one that
// declines leaves the stand-in, whose name the device gives, and its message reaches the log.
TEST_F(GpuExecutor, AFactoryThatDeclinesLeavesTheStandIn) {
  // Static so the captureless log and factory lambdas can reach them.
  static std::vector<std::string> messages;
  static int asked;
  messages.clear();
  asked = 0;
  hxGpuSetLog([](void*, const char* message) { messages.push_back(message); }, nullptr);
  hxGpuSetExecutorFactory([](hxGpuDevice* device, hxGpuContext* context) -> hxGpuExecutor* {
    ++asked;
    hxGpuLog("graphics: no back end for %s and %s\n", device->name(), context->name());
    return nullptr;
  });
  ASSERT_EQ(hxGpuCreateDevice(hxGpuDriverHardware, 0, nullptr, 0, hxGpuSdkVersion, &device, nullptr, &context), hxGpuOk);
  EXPECT_STREQ(device->backendName(), "stand-in");
  EXPECT_EQ(context->executor(), nullptr);
  EXPECT_EQ(asked, 1);
  ASSERT_EQ(messages.size(), 1u);
  // The message carries both names, which shows the factory was given the device together with its
  // context.
  EXPECT_EQ(messages[0], format("graphics: no back end for %s and %s\n", device->name(), context->name()));
  shut();

  hxGpuDevice* alone = nullptr;  // a device without its context gets no back end
  ASSERT_EQ(hxGpuCreateDevice(hxGpuDriverHardware, 0, nullptr, 0, hxGpuSdkVersion, &alone, nullptr, nullptr), hxGpuOk);
  // A device created without its context is never offered to the factory.
  EXPECT_EQ(asked, 1);
  alone->release();
  hxGpuSetLog(nullptr, nullptr);

  open(true);
  EXPECT_STREQ(device->backendName(), "recording");
  // With a back end, the context and the device share one executor.
  EXPECT_EQ(context->executor(), device->executor());
  shut();
  // open(false) installs a null factory, so this device again reports the name it has without a
  // back end.
  open(false);
  EXPECT_STREQ(device->backendName(), "stand-in");
}

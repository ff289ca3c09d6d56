// The executor seam: a back end behind the graphics stand-in. The stand-in stays the device: it
// validates, counts, logs, injects failures and keeps every object's bytes; an executor only
// carries out what passed, after the stand-in's own work (a refused creation, call or draw and
// an injected failure never reach it). Objects are made and released on any thread, and the back
// end makes its copy of one the first time the context's thread needs it, from the object's bytes,
// keeping its record in the object's slot (setBackend); shaders alone are announced as they are
// made (shaderCreated), since their programs are the costly ones to make.
//
// Threads: the operations run on the thread that uses the context; the executor records the
// thread that created the device (the factory runs there) and foreign() tells an operation from
// another one, which a back end tied to that thread skips. The deletion queue is the one thing
// any thread touches: an object's last release retires its slot, and the next operation on the
// device's thread destroys it there. An executor is reference-counted (device, context and each
// object with it hold one); when the device and the context are both released, close runs on
// that thread, and an object released after that only drops its reference.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/gfx/context.h"
#include "platform/gfx/gpu.h"
#include "platform/os/thread.h"

enum hxGpuDrawCall : uint32_t {
  hxGpuCallDraw,
  hxGpuCallDrawIndexed,
  hxGpuCallDrawIndexedInstanced,
};

// A draw that passed validation: its call and arguments, and the records validation found it
// reads. When reads is set, every per-vertex slot is read at records firstVertex..lastVertex
// (base vertex applied, strip cuts skipped), and a per-instance slot of step rate n at records
// startInstance + 0..(instanceCount - 1) / n (startInstance alone at rate 0); lastInstance is
// the last instance drawn, startInstance + instanceCount - 1. Clear: nothing is read.
struct hxGpuDrawArgs {
  hxGpuDrawCall call;
  uint32_t count;          // vertices, or indices per instance
  uint32_t start;          // first vertex, or first index
  int32_t baseVertex;      // 0 for draw
  uint32_t instanceCount;  // 1 unless instanced
  uint32_t startInstance;  // 0 unless instanced
  bool reads;
  uint64_t firstVertex;
  uint64_t lastVertex;
  uint64_t lastInstance;
};

class hxGpuExecutor {
 public:
  hxGpuExecutor(const hxGpuExecutor&) = delete;
  hxGpuExecutor& operator=(const hxGpuExecutor&) = delete;

  uint32_t addRef() { return __atomic_add_fetch(&refs_, 1, __ATOMIC_RELAXED); }
  // Deletes the executor with the last reference (close has run by then); any thread.
  uint32_t release();
  uint32_t refCount() const { return __atomic_load_n(&refs_, __ATOMIC_RELAXED); }

  // For logs and test messages, e.g. "OpenGL 4.5 (llvmpipe ...)".
  virtual const char* name() const = 0;

  // Any thread, from the last release of an object whose slot is set: queues the slot for
  // destroy on the device's thread. After close it frees nothing and is only counted.
  void retire(hxGpuObjectKind kind, void* backend);
  uint64_t retiredAfterClose() const { return __atomic_load_n(&retiredAfterClose_, __ATOMIC_RELAXED); }

  // Whether the operation in progress runs on a thread other than the device's.
  bool foreign() const;

  // Operations, each after the stand-in's own work succeeded. Default: nothing to do.
  // A box that covers nothing changes nothing and reaches no operation; box null = all.
  virtual void updated(hxGpuResource* resource, uint32_t subresource, const hxGpuBox* box);
  // After every unmap; mapType is what map was given (the bytes hold what the CPU wrote).
  virtual void unmapped(hxGpuResource* resource, uint32_t subresource, uint32_t mapType);
  // After copyResource. Buffers: the stand-in has copied the bytes (nothing on the GPU writes
  // a buffer, so they stay current). Textures: when the back end holds either one (its slot is
  // set) the stand-in has not copied: the back end copies, marks the destination's bytes stale,
  // or writes them itself for a staging destination (staging bytes are never stale).
  virtual void copied(hxGpuResource* dst, hxGpuResource* src);
  // After a clear. When the back end holds the view's texture the stand-in has not written the
  // bytes: the back end clears its copy and marks the subresource stale.
  virtual void clearedTarget(hxGpuRenderTargetView* view, const float color[4]);
  virtual void clearedDepth(hxGpuDepthStencilView* view, uint32_t clearFlags, float depth, uint8_t stencil);
  // After a vertex or pixel shader was made (any thread): a back end may get its own form of
  // the program ready now, at load, rather than at the shader's first draw.
  virtual void shaderCreated(hxGpuShader* shader);
  // After a draw passed validation and was counted, with the context's state at the draw.
  virtual void drawn(const hxGpuPipelineState& state, const hxGpuDrawArgs& args);
  // The subresource is marked stale and its bytes are about to be read: write them and clear
  // the mark (a present's back buffer, hxGpuContext::readBack).
  virtual void readBack(hxGpuResource* resource, uint32_t subresource);
  // A present with a presenter and a window to show, after the display wait: shows the back
  // buffer in the window itself (a GL swap) and returns true, or returns false and the frame is
  // read back into the presenter. Default: false.
  virtual bool shownInWindow(hxGpuSwapChain* swapChain);
  // After a present counted and handed its frame to the presenter (or had no window to show).
  virtual void presented(hxGpuSwapChain* swapChain);
  // After resizeBuffers replaced the back buffer (the new one has no slot yet).
  virtual void resized(hxGpuSwapChain* swapChain);
  virtual void stateCleared();

  // The back end's record of an object: only the back end that set it reads it.
  static void* backend(const hxGpuObject* object) { return object->backend_; }
  static void setBackend(hxGpuObject* object, void* record) { object->backend_ = record; }
  // Stale marks are the back end's: set when its copy becomes newer than the bytes, cleared
  // when it writes them back.
  static void setBytesStale(hxGpuResource* resource, uint32_t subresource, bool stale);
  // True when the subresource holds zeros that its bytes do not hold yet (a texture made without
  // data whose bytes nobody has looked at): the back end may zero its own copy instead of
  // uploading bytes, which would have to be written first.
  static bool zeroedUnwritten(const hxGpuTexture2D* texture, uint32_t subresource);

 protected:
  // Records the calling thread as the device's.
  hxGpuExecutor();
  // Any thread; after close.
  virtual ~hxGpuExecutor();
  // Device's thread, before an operation: frees what the back end made for an object that
  // was retired (kind and slot as retire got them; the object itself is gone).
  virtual void destroy(hxGpuObjectKind kind, void* backend);
  // Once, on the thread that released the last of device and context, after the queue was
  // destroyed: tears the back end down. Slots of objects still alive are not used again.
  virtual void close();

 private:
  friend struct hxGpuBuilder;
  struct Retired {
    hxGpuObjectKind kind;
    void* backend;
  };
  // Before an operation: destroys what was retired when on the device's thread. False once
  // closed (a swap chain may outlive its device).
  bool enter() {
    if (__atomic_load_n(&closed_, __ATOMIC_ACQUIRE)) return false;
    if (__atomic_load_n(&queued_, __ATOMIC_RELAXED) != 0 && !foreign()) drain();
    return true;
  }
  void drain();
  void hold() {
    addRef();
    __atomic_add_fetch(&holders_, 1, __ATOMIC_RELAXED);
  }
  void letGo();

  uint32_t refs_ = 1;
  uint32_t holders_ = 0;  // of device and context, those alive
  uint32_t thread_;
  bool closed_ = false;
  uint32_t queued_ = 0;  // entries in queue_, read without the lock to skip an empty drain
  uint64_t retiredAfterClose_ = 0;
  hxOsCriticalSection lock_;
  std::vector<Retired> queue_;     // under lock_
  std::vector<Retired> draining_;  // the thread that drains (the device's, or the closing one)
};

// Makes the executor for a new device and its context, on the thread that creates them, and
// hands over its one reference; null leaves the stand-in alone (the factory logs why).
typedef hxGpuExecutor* (*hxGpuExecutorFactory)(hxGpuDevice* device, hxGpuContext* context);
// Process-wide; null (the default) keeps every device on the stand-in alone.
void hxGpuSetExecutorFactory(hxGpuExecutorFactory factory);

// Sends a message (printf format, ending in a newline) to the function of hxGpuSetLog.
void hxGpuLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

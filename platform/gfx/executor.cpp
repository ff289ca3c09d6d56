// The seam's own work: the deletion queue, the close when device and context are gone, the
// thread check, the factory's registration and the device's log.
#include "platform/gfx/internal.h"
#include "platform/os/message_log.h"

#include <cstdarg>

namespace {

hxGpuExecutorFactory gFactory;
hxOsMessageLog gLog;

// The calling thread's id, asked of the system once per thread.
uint32_t currentThread() {
  // A value of 0 means the system has not been asked yet, so the system call runs once per thread.
  thread_local uint32_t id = 0;
  if (id == 0) id = hxOsCurrentThreadId();
  return id;
}

}  // namespace

// The factory runs here, on the thread that creates the device, so thread_ records the device's
// thread.
hxGpuExecutor::hxGpuExecutor() : thread_(currentThread()) { hxOsInitCriticalSection(&lock_); }

hxGpuExecutor::~hxGpuExecutor() { hxOsDeleteCriticalSection(&lock_); }

uint32_t hxGpuExecutor::release() {
  // The acquire-release order makes the thread that deletes the executor see every write that
  // other threads made before their own release.
  uint32_t left = __atomic_sub_fetch(&refs_, 1, __ATOMIC_ACQ_REL);
  if (left == 0) delete this;
  return left;
}

bool hxGpuExecutor::foreign() const { return currentThread() != thread_; }

void hxGpuExecutor::retire(hxGpuObjectKind kind, void* backend) {
  hxOsEnterCriticalSection(&lock_);
  // closed_ is set under this same lock, so a retire either lands in the queue before the final
  // drain or is only counted. It is never left in a queue that no one will drain.
  if (closed_) {
    __atomic_add_fetch(&retiredAfterClose_, 1, __ATOMIC_RELAXED);
  } else {
    queue_.push_back({kind, backend});
    // queued_ mirrors the queue's size, so enter can skip the drain without taking the lock.
    __atomic_store_n(&queued_, uint32_t(queue_.size()), __ATOMIC_RELAXED);
  }
  hxOsLeaveCriticalSection(&lock_);
}

// Takes the queue whole under the lock and destroys it outside, so releases on other threads
// wait only for the swap (and may queue again meanwhile).
void hxGpuExecutor::drain() {
  hxOsEnterCriticalSection(&lock_);
  draining_.swap(queue_);
  __atomic_store_n(&queued_, 0u, __ATOMIC_RELAXED);
  hxOsLeaveCriticalSection(&lock_);
  for (const Retired& r : draining_) destroy(r.kind, r.backend);
  draining_.clear();
}

void hxGpuExecutor::letGo() {
  // Only the last of device and context to let go closes. If the device goes first, holders_ drops
  // from 2 to 1 and it only releases; the context then takes it from 1 to 0 and closes.
  if (__atomic_sub_fetch(&holders_, 1, __ATOMIC_ACQ_REL) == 0) {
    hxOsEnterCriticalSection(&lock_);
    __atomic_store_n(&closed_, true, __ATOMIC_RELEASE);  // later retires are only counted
    hxOsLeaveCriticalSection(&lock_);
    // Since closed_ is already set, the queue can no longer grow, so this drain empties it for
    // good before close.
    drain();
    close();
  }
  // This drops the reference that hold added and may delete the executor, so nothing after it may
  // touch this object.
  release();
}

bool hxGpuExecutor::zeroedUnwritten(const hxGpuTexture2D* texture, uint32_t subresource) {
  const hxGpuResource* resource = texture;
  // The check applies only while pendingFills_ is kFillsUnseen and the subresource is in range.
  if (resource->pendingFills_ != hxGpuResource::kFillsUnseen || subresource >= resource->subresourceCount_) return false;
  const hxGpuResource::Fill& f = resource->fills_[subresource];
  if (!f.pending || f.bytes == 0) return false;
  // Every pattern byte must be zero: for example, a 4-byte pattern of all zeros returns true.
  for (uint32_t i = 0; i < f.bytes; ++i)
    if (f.pattern[i] != 0) return false;
  return true;
}

void hxGpuExecutor::setBytesStale(hxGpuResource* resource, uint32_t subresource, bool stale) {
  if (subresource >= resource->subresourceCount_) return;
  uint8_t& flags = resource->mapped_[subresource];
  // Only the kBytesStale bit changes; the other flags in the byte are kept.
  flags = stale ? uint8_t(flags | hxGpuResource::kBytesStale) : uint8_t(flags & ~hxGpuResource::kBytesStale);
}

void hxGpuExecutor::updated(hxGpuResource*, uint32_t, const hxGpuBox*) {}
void hxGpuExecutor::unmapped(hxGpuResource*, uint32_t, uint32_t) {}
void hxGpuExecutor::copied(hxGpuResource*, hxGpuResource*) {}
void hxGpuExecutor::clearedTarget(hxGpuRenderTargetView*, const float*) {}
void hxGpuExecutor::clearedDepth(hxGpuDepthStencilView*, uint32_t, float, uint8_t) {}
void hxGpuExecutor::shaderCreated(hxGpuShader*) {}
void hxGpuExecutor::drawn(const hxGpuPipelineState&, const hxGpuDrawArgs&) {}
void hxGpuExecutor::readBack(hxGpuResource*, uint32_t) {}
bool hxGpuExecutor::shownInWindow(hxGpuSwapChain*) { return false; }
void hxGpuExecutor::presented(hxGpuSwapChain*) {}
void hxGpuExecutor::resized(hxGpuSwapChain*) {}
void hxGpuExecutor::stateCleared() {}
void hxGpuExecutor::destroy(hxGpuObjectKind, void*) {}
void hxGpuExecutor::close() {}

// ---------------------------------------------------------------------------------------------

void hxGpuSetExecutorFactory(hxGpuExecutorFactory factory) { __atomic_store_n(&gFactory, factory, __ATOMIC_RELEASE); }

void hxGpuBuilder::attachBackEnd(hxGpuDevice* device, hxGpuContext* context) {
  hxGpuExecutorFactory factory = __atomic_load_n(&gFactory, __ATOMIC_ACQUIRE);
  // A missing factory, or a factory that returns null, leaves device and context without an
  // executor.
  hxGpuExecutor* executor = factory ? factory(device, context) : nullptr;
  if (!executor) return;
  // The factory hands over refs_ = 1. The two holds raise it to 3 and holders_ to 2, and the
  // release below leaves 2, one per holder.
  executor->hold();
  device->executor_ = executor;
  executor->hold();
  context->executor_ = executor;
  executor->release();  // the factory's
}

void hxGpuBuilder::letGo(hxGpuObject* holder) {
  hxGpuExecutor* executor = holder->executor_;
  // The slot is cleared before letting go, so the holder never points at an executor that the call
  // may delete.
  holder->executor_ = nullptr;
  if (executor) executor->letGo();
}

// name() is asked only of an executor that is present.
const char* hxGpuDevice::backendName() const { return executor() ? executor()->name() : "stand-in"; }

// ---------------------------------------------------------------------------------------------

void hxGpuSetLog(hxGpuLogFunction function, void* user) { hxOsSetMessageLog(&gLog, function, user); }

void hxGpuLog(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The argument list is passed on whole, and va_end runs only after the message has been sent.
  hxOsSendMessage(&gLog, format, args);
  va_end(args);
}

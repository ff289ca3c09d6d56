/*
 * Keeps the step's events in fixed arrays. createEvent claims the next slot and records where its
 * values will start. Each addEventValue call writes one value into the shared data buffer and the
 * values array through addValue, and the getters find a value by a linear search of that event's
 * slice. An event's values start at the running value count, so only the newest event can take
 * values. flush runs the deferred calls and then resets all three counters, so the next step
 * reuses the store from the start.
 */
#include "engine/framework/event_manager.h"

#include "engine/core/log.h"

#include <cstring>

hxGameEventManager::hxGameEventManager(hxHeap* heap) : eventCount(0), valueCount(0), dataUsed(0), deferred(heap) {}

uint32_t hxGameEventManager::createEvent(const char* name) {
  if (eventCount == hxGameEventMaxEvents) {
    hxLogStub("event '%s' refused: the step already has %u events\n", name, hxGameEventMaxEvents);
    return hxGameEventRefused;
  }
  // strnlen reads at most 16 characters, so a name that is too long is found without scanning it
  // to its end; a length of at most 15 leaves room for the terminator in name[16].
  const size_t length = strnlen(name, hxGameEventMaxNameLength + 1);
  if (length > hxGameEventMaxNameLength) {
    hxLogStub("event '%s' refused: names have at most %u characters\n", name, hxGameEventMaxNameLength);
    return hxGameEventRefused;
  }
  hxGameEvent& event = events[eventCount];
  std::memcpy(event.name, name, length);
  event.name[length] = '\0';
  event.valueCount = 0;
  // The event's values will be appended at the current value count; addValue keeps them contiguous
  // by refusing any event but this newest one.
  event.firstValue = valueCount;
  return eventCount++;
}

bool hxGameEventManager::addValue(uint32_t event, uint32_t key, const void* bytes, uint32_t size, uint32_t offset) {
  if (event == hxGameEventRefused) return false;  // refused when it was created, logged then
  if (eventCount == 0 || event != eventCount - 1) {
    hxLogStub("event value refused: event %u is not the most recent one of the step\n", event);
    return false;
  }
  if (valueCount == hxGameEventMaxValues) {
    hxLogStub("event value refused: the step already has %u values\n", hxGameEventMaxValues);
    return false;
  }
  // Checking offset first keeps hxGameEventDataSize - offset from wrapping; e.g. offset 524,280
  // with size 12 is refused because 12 > 8.
  if (offset > hxGameEventDataSize || size > hxGameEventDataSize - offset) {
    hxLogStub("event value refused: the step's %u bytes of value data are full\n", hxGameEventDataSize);
    return false;
  }
  hxGameEvent& e = events[event];
  values[e.firstValue + e.valueCount] = hxGameEventValue{key, offset};
  std::memcpy(data + offset, bytes, size);
  // The cursor moves to the end of this value, so padding skipped for an aligned kind is never
  // used by later values.
  dataUsed = offset + size;
  ++e.valueCount;
  ++valueCount;
  return true;
}

bool hxGameEventManager::addEventValueBoolean(uint32_t event, uint32_t key, bool value) {
  const uint32_t word = value ? 1 : 0;
  return addValue(event, key, &word, 4, dataUsed);
}

bool hxGameEventManager::addEventValueS32(uint32_t event, uint32_t key, int32_t value) {
  return addValue(event, key, &value, 4, dataUsed);
}

bool hxGameEventManager::addEventValueF32(uint32_t event, uint32_t key, float value) {
  return addValue(event, key, &value, 4, dataUsed);
}

bool hxGameEventManager::addEventValueVector3(uint32_t event, uint32_t key, const Vector3& value) {
  return addValue(event, key, &value, 12, dataUsed);
}

bool hxGameEventManager::addEventValueMatrix4x4(uint32_t event, uint32_t key, const Matrix4x4& value) {
  // e.g. cursor 20 gives offset 32, and cursor 32 gives 48, so the matrix always starts on a
  // 16-byte boundary past the cursor.
  return addValue(event, key, &value, 64, (dataUsed & ~15u) + 16);
}

// The pointer's slot always moves past the cursor's 8-byte word, even when the cursor is
// already aligned: scripts read event pointers at these places.
bool hxGameEventManager::addEventValuePointer(uint32_t event, uint32_t key, void* value) {
  return addValue(event, key, &value, 8, (dataUsed & ~7u) + 8);
}

const uint8_t* hxGameEventManager::findValue(uint32_t event, uint32_t key) const {
  if (event >= eventCount) return nullptr;
  const hxGameEvent& e = events[event];
  // The first value with a matching key wins, so a key added twice answers with its first value.
  for (uint32_t i = e.firstValue; i < e.firstValue + e.valueCount; ++i)
    if (values[i].key == key) return data + values[i].offset;
  return nullptr;
}

const char* hxGameEventManager::getEventName(uint32_t event) const { return event < eventCount ? events[event].name : ""; }

namespace {
template <typename T>
T read(const uint8_t* bytes) {
  T value{};
  // A missing value leaves the zero-initialised T, which gives the documented defaults; memcpy
  // does not depend on the offset being aligned for T.
  if (bytes) std::memcpy(&value, bytes, sizeof(T));
  return value;
}
}  // namespace

bool hxGameEventManager::getEventValueBoolean(uint32_t event, uint32_t key) const {
  return read<uint32_t>(findValue(event, key)) != 0;
}

int32_t hxGameEventManager::getEventValueS32(uint32_t event, uint32_t key) const {
  return read<int32_t>(findValue(event, key));
}

float hxGameEventManager::getEventValueF32(uint32_t event, uint32_t key) const {
  return read<float>(findValue(event, key));
}

Vector3 hxGameEventManager::getEventValueVector3(uint32_t event, uint32_t key) const {
  return read<Vector3>(findValue(event, key));
}

Matrix4x4 hxGameEventManager::getEventValueMatrix4x4(uint32_t event, uint32_t key) const {
  return read<Matrix4x4>(findValue(event, key));
}

void* hxGameEventManager::getEventValuePointer(uint32_t event, uint32_t key) const {
  return read<void*>(findValue(event, key));
}

bool hxGameEventManager::queueNativeCall(hxDeferredFunction function, void* user, uint64_t a, uint32_t b) {
  if (deferred.pushBack(hxDeferredCall{function, user, a, b})) return true;
  hxLogStub("deferred call dropped: the queue could not grow\n");
  return false;
}

void hxGameEventManager::flush() {
  // size is read again on each pass, so calls queued by a running call run in this same flush.
  for (uint64_t i = 0; i < deferred.size; ++i) {
    const hxDeferredCall call = deferred[i];  // a running call may grow and move the queue
    call.function(this, call.b, call.user, call.a);
  }
  deferred.clear();
  // Indices handed out this step go stale: once the next step creates events, an old index names a
  // new event.
  eventCount = 0;
  valueCount = 0;
  dataUsed = 0;
}

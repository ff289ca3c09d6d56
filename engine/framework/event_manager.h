// hxGameEventManager: the named events of one world step, each with a few typed values keyed
// by four-character codes, and the queue of deferred calls that run at the end of the step.
// Part of its world (the world begins with it) and used only by the thread that updates the
// world. The store is fixed; only the queue grows, on the world's heap. What does not fit the
// store is refused and logged: a refused event gets hxGameEventRefused, an index every add and
// get function and the event dispatch accept, answering with the missing-key defaults.
#pragma once
#include "engine/core/inline_array.h"
#include "engine/core/math.h"

#include <cstdint>

struct hxGameEventManager;

// Called as function(manager, b, user, a).
typedef void (*hxDeferredFunction)(hxGameEventManager* manager, uint32_t b, void* user, uint64_t a);

// A queued call. A script call keeps its function and object references in user and runs
// through a trampoline, so native and script calls share this record.
struct hxDeferredCall {
  hxDeferredFunction function;
  void* user;
  uint64_t a;  // only the low 32 bits carry the integer of the script binding
  uint32_t b;
};

struct hxGameEvent {
  char name[16];
  uint32_t valueCount;
  uint32_t firstValue;  // the event's values are values[firstValue .. firstValue + valueCount - 1]
};

struct hxGameEventValue {
  uint32_t key;     // hxFourCC of the value's name
  uint32_t offset;  // into the value data
};

constexpr uint32_t hxGameEventMaxEvents = 128;
constexpr uint32_t hxGameEventMaxValues = 512;
constexpr uint32_t hxGameEventDataSize = 512 * 1024;
constexpr uint32_t hxGameEventMaxNameLength = 15;
constexpr uint32_t hxGameEventRefused = 0xFFFFFFFFu;

struct hxGameEventManager {
  uint8_t data[hxGameEventDataSize];  // values of all events of the step, appended
  hxGameEvent events[hxGameEventMaxEvents];
  hxGameEventValue values[hxGameEventMaxValues];
  uint32_t eventCount;
  uint32_t valueCount;
  uint32_t dataUsed;
  hxInlineArray<hxDeferredCall, 1> deferred;

  explicit hxGameEventManager(hxHeap* heap = nullptr);

  // The next event's index, with no values yet; hxGameEventRefused when the step already has
  // its 128 events or the name is longer than 15 characters.
  uint32_t createEvent(const char* name);

  // Each appends one value to event, which must be the most recently created one (its values
  // follow it directly). False, with nothing stored, for another event, a refused one, or when
  // the values or the value data are full. Booleans, integers and floats take 4 bytes and
  // vectors 12 at the data cursor; pointers take 8 at the cursor with its low 3 bits cleared,
  // plus 8; matrices take 64 at the next multiple of 16 strictly above the cursor.
  bool addEventValueBoolean(uint32_t event, uint32_t key, bool value);
  bool addEventValueS32(uint32_t event, uint32_t key, int32_t value);
  bool addEventValueF32(uint32_t event, uint32_t key, float value);
  bool addEventValueVector3(uint32_t event, uint32_t key, const Vector3& value);
  bool addEventValueMatrix4x4(uint32_t event, uint32_t key, const Matrix4x4& value);
  bool addEventValuePointer(uint32_t event, uint32_t key, void* value);

  // The event's name; "" for an index that is not an event of this step.
  const char* getEventName(uint32_t event) const;
  // The first value of event with key; false, 0, a zero vector or matrix, or null when the
  // event has no such key or is not an event of this step.
  bool getEventValueBoolean(uint32_t event, uint32_t key) const;
  int32_t getEventValueS32(uint32_t event, uint32_t key) const;
  float getEventValueF32(uint32_t event, uint32_t key) const;
  Vector3 getEventValueVector3(uint32_t event, uint32_t key) const;
  Matrix4x4 getEventValueMatrix4x4(uint32_t event, uint32_t key) const;
  void* getEventValuePointer(uint32_t event, uint32_t key) const;

  // Queues function(manager, b, user, a) for the next flush. False when the queue could not
  // grow (logged).
  bool queueNativeCall(hxDeferredFunction function, void* user, uint64_t a, uint32_t b);

  // Runs the queued calls in order, including calls queued by running ones, then returns the
  // queue to its inline entry and empties the events, values and value data.
  void flush();

 private:
  bool addValue(uint32_t event, uint32_t key, const void* bytes, uint32_t size, uint32_t offset);
  // The bytes of the first value of event with key, or null.
  const uint8_t* findValue(uint32_t event, uint32_t key) const;
};

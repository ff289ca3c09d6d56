// hxGameWorldSaveLoader: named records of typed values kept in memory, into which components
// save their state and from which they load it back, and in which the game keeps its
// checkpoint. Records are only appended: a second record under a name is kept but never read,
// since every lookup takes the first. Names, records and string values come from the store's
// heap; clear frees them all. Used by the thread that updates the world.
#pragma once
#include "engine/core/inline_array.h"

#include <cstdint>

enum hxSaveValueType : uint32_t {
  hxSaveValueS32 = 0,  // bool, u32 and s32: the low 32 bits of the slot
  hxSaveValueSigned = 1,  // an s32 written by a script: the low 32 bits of the slot
  hxSaveValueF32 = 2,  // the float's bits in the low 32 bits
  hxSaveValueF64 = 3,  // the whole slot
  hxSaveValueStr = 4,  // the slot holds a pointer to the record's own copy
};

// One record: three parallel arrays, one element per value in the order added. Keys may repeat;
// getters read the first value with the key and give false, 0, 0.0 or null when there is none.
struct hxGameWorldSaveLoaderEntry {
  hxInlineArray<uint32_t, 1> keys;  // hxFourCC of each value's name
  hxInlineArray<uint64_t, 1> values;
  hxInlineArray<uint32_t, 1> types;  // hxSaveValueType
  hxHeap* heap;

  // A record is registered with scripts while it exists.
  explicit hxGameWorldSaveLoaderEntry(hxHeap* storeHeap);
  ~hxGameWorldSaveLoaderEntry();
  hxGameWorldSaveLoaderEntry(const hxGameWorldSaveLoaderEntry&) = delete;
  hxGameWorldSaveLoaderEntry& operator=(const hxGameWorldSaveLoaderEntry&) = delete;

  // Each appends one value; false (nothing added, logged) when the heap is exhausted.
  bool addS32(uint32_t key, int32_t value);
  bool addF32(uint32_t key, float value);
  bool addF64(uint32_t key, double value);
  bool addStr(uint32_t key, const char* value);  // the string is copied
  // Appends a 32-bit value under a number type of the caller's choice (scripts mark their
  // signed values); a string type is refused (logged): its slot must hold the record's own copy.
  bool addWord(uint32_t key, uint32_t value, hxSaveValueType type);

  // The getters read the slot in the form they ask for, whatever its type.
  bool getBool(uint32_t key) const;
  uint32_t getU32(uint32_t key) const;
  int32_t getS32(uint32_t key) const;
  float getF32(uint32_t key) const;
  double getF64(uint32_t key) const;
  // Null unless the first value with key is a string: the slot of a number is no address.
  const char* getStr(uint32_t key) const;
  // Whether the record holds a value with key.
  bool has(uint32_t key) const { return find(key) >= 0; }

 private:
  bool append(uint32_t key, uint64_t value, hxSaveValueType type);
  // Index of the first value with key, or -1.
  int64_t find(uint32_t key) const;
};

struct hxGameWorldSaveLoader {
  hxInlineArray<char*, 1> names;  // heap copies
  hxInlineArray<hxGameWorldSaveLoaderEntry*, 1> entries;  // parallel to names
  hxHeap* heap;

  // The store is registered with scripts while it exists.
  explicit hxGameWorldSaveLoader(hxHeap* storeHeap = nullptr);
  ~hxGameWorldSaveLoader();
  hxGameWorldSaveLoader(const hxGameWorldSaveLoader&) = delete;
  hxGameWorldSaveLoader& operator=(const hxGameWorldSaveLoader&) = delete;

  // Names the heap of an empty store (the store is built before the engine heaps exist).
  void setHeap(hxHeap* storeHeap);

  // Appends an empty record under a copy of name, even when one of that name exists. Null when
  // the heap is exhausted (logged).
  hxGameWorldSaveLoaderEntry* createEntry(const char* name);
  // The first record named name, or null.
  hxGameWorldSaveLoaderEntry* findEntry(const char* name) const;
  // Frees every record with its name and string values; the store starts again at index 0.
  void clear();

  // Writes the record name of an entity's component, "_<entity>:<tag as four characters>", into
  // out. False when it does not fit in size bytes (logged; out holds nothing).
  static bool formatRecordName(char* out, uint64_t size, const char* entityName, uint32_t tag);
};

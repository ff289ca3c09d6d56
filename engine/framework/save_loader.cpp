/*
 * Keeps named save records in memory. The store holds parallel arrays of name copies and record
 * pointers; each record holds parallel arrays of keys, 64-bit value slots and type tags. Numbers
 * live as bits in the slot and are read back in whatever form the getter asks. Strings live as
 * pointers to heap copies, which the store frees in clear because a record's destructor only
 * empties its arrays. Records and the store stay registered with scripts while they exist.
 */
#include "engine/framework/save_loader.h"

#include "engine/core/log.h"
#include "engine/core/script_registry.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

char* copyString(hxHeap* heap, const char* text) { return hxCopyString(heap, text, std::strlen(text)); }

}  // namespace

hxGameWorldSaveLoaderEntry::hxGameWorldSaveLoaderEntry(hxHeap* storeHeap)
    : keys(storeHeap), values(storeHeap), types(storeHeap), heap(storeHeap) {
  hxScriptRegistry::add(this, hxScriptKindSaveRecord);
}

hxGameWorldSaveLoaderEntry::~hxGameWorldSaveLoaderEntry() { hxScriptRegistry::remove(this, hxScriptKindSaveRecord); }

bool hxGameWorldSaveLoaderEntry::append(uint32_t key, uint64_t value, hxSaveValueType type) {
  // The three arrays stay parallel: a failed append takes back what the others gained.
  if (!keys.pushBack(key)) return false;
  if (!values.pushBack(value)) {
    keys.removeAt(keys.size - 1);
    return false;
  }
  if (!types.pushBack(type)) {
    keys.removeAt(keys.size - 1);
    values.removeAt(values.size - 1);
    return false;
  }
  return true;
}

bool hxGameWorldSaveLoaderEntry::addS32(uint32_t key, int32_t value) {
  // The signed value is narrowed to 32 bits before widening, so -1 is stored as 0xFFFFFFFF in the
  // low half with a zero high half, and getS32 recovers -1 from it.
  return append(key, static_cast<uint32_t>(value), hxSaveValueS32);
}

bool hxGameWorldSaveLoaderEntry::addWord(uint32_t key, uint32_t value, hxSaveValueType type) {
  if (type == hxSaveValueStr) {
    hxLogStub("save record: a string value needs its own copy, not a word\n");
    return false;
  }
  return append(key, value, type);
}

bool hxGameWorldSaveLoaderEntry::addF32(uint32_t key, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return append(key, bits, hxSaveValueF32);
}

bool hxGameWorldSaveLoaderEntry::addF64(uint32_t key, double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, 8);
  return append(key, bits, hxSaveValueF64);
}

bool hxGameWorldSaveLoaderEntry::addStr(uint32_t key, const char* value) {
  char* copy = copyString(heap, value);
  // When the append fails the copy is freed, so nothing leaks; both failures log the same message.
  if (copy && append(key, reinterpret_cast<uintptr_t>(copy), hxSaveValueStr)) return true;
  if (copy) hxFree(heap, copy);
  hxLogStub("save record: out of memory for string value '%s'\n", value);
  return false;
}

int64_t hxGameWorldSaveLoaderEntry::find(uint32_t key) const {
  for (uint64_t i = 0; i < keys.size; ++i)
    if (keys[i] == key) return static_cast<int64_t>(i);
  return -1;
}

bool hxGameWorldSaveLoaderEntry::getBool(uint32_t key) const { return getU32(key) != 0; }

// Only the low 32 bits of the slot are read, so an F64 slot yields the low half of its bit
// pattern.
uint32_t hxGameWorldSaveLoaderEntry::getU32(uint32_t key) const {
  const int64_t i = find(key);
  return i < 0 ? 0 : static_cast<uint32_t>(values[i]);
}

int32_t hxGameWorldSaveLoaderEntry::getS32(uint32_t key) const { return static_cast<int32_t>(getU32(key)); }

float hxGameWorldSaveLoaderEntry::getF32(uint32_t key) const {
  const uint32_t bits = getU32(key);
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

// The whole slot is reinterpreted, so a value stored by addS32 reads as a denormal or zero double
// rather than its number.
double hxGameWorldSaveLoaderEntry::getF64(uint32_t key) const {
  const int64_t i = find(key);
  if (i < 0) return 0.0;
  double value;
  std::memcpy(&value, &values[i], 8);
  return value;
}

const char* hxGameWorldSaveLoaderEntry::getStr(uint32_t key) const {
  const int64_t i = find(key);
  if (i < 0 || types[i] != hxSaveValueStr) return nullptr;
  return reinterpret_cast<const char*>(static_cast<uintptr_t>(values[i]));
}

hxGameWorldSaveLoader::hxGameWorldSaveLoader(hxHeap* storeHeap) : names(storeHeap), entries(storeHeap), heap(storeHeap) {
  hxScriptRegistry::add(this, hxScriptKindSaveLoader);
}

// clear runs first, so every record is destroyed, and with it its own registration, before the
// store leaves the registry.
hxGameWorldSaveLoader::~hxGameWorldSaveLoader() {
  clear();
  hxScriptRegistry::remove(this, hxScriptKindSaveLoader);
}

void hxGameWorldSaveLoader::setHeap(hxHeap* storeHeap) {
  heap = storeHeap;
  names.heap = storeHeap;
  entries.heap = storeHeap;
}

// The name copy and the block are both made before either array grows. If the entries push fails,
// the record is destroyed and its name taken back, and the shared path below then frees both
// allocations.
hxGameWorldSaveLoaderEntry* hxGameWorldSaveLoader::createEntry(const char* name) {
  char* copy = copyString(heap, name);
  void* block = hxAlloc(heap, sizeof(hxGameWorldSaveLoaderEntry));
  if (copy && block && names.pushBack(copy)) {
    hxGameWorldSaveLoaderEntry* entry = new (block) hxGameWorldSaveLoaderEntry(heap);
    if (entries.pushBack(entry)) return entry;
    entry->~hxGameWorldSaveLoaderEntry();
    names.removeAt(names.size - 1);
  }
  if (copy) hxFree(heap, copy);
  if (block) hxFree(heap, block);
  hxLogStub("save record '%s' not created: out of memory\n", name);
  return nullptr;
}

hxGameWorldSaveLoaderEntry* hxGameWorldSaveLoader::findEntry(const char* name) const {
  for (uint64_t i = 0; i < names.size; ++i)
    if (strcmp(names[i], name) == 0) return entries[i];
  return nullptr;
}

// Names and records are freed by the same index, which relies on names and entries staying
// parallel.
void hxGameWorldSaveLoader::clear() {
  for (uint64_t i = 0; i < entries.size; ++i) {
    hxGameWorldSaveLoaderEntry* entry = entries[i];
    hxFree(heap, names[i]);
    for (uint64_t v = 0; v < entry->values.size; ++v)
      if (entry->types[v] == hxSaveValueStr) hxFree(heap, reinterpret_cast<void*>(static_cast<uintptr_t>(entry->values[v])));
    entry->~hxGameWorldSaveLoaderEntry();  // clears its three arrays
    hxFree(heap, entry);
  }
  names.clear();
  entries.clear();
}

// The tag is written high byte first: tag 0x41424344 with entity door gives "_door:ABCD", 10
// characters needing 11 bytes. With a size of 10 the output is truncated, snprintf reports 10, and
// the call returns false with out emptied.
bool hxGameWorldSaveLoader::formatRecordName(char* out, uint64_t size, const char* entityName, uint32_t tag) {
  const int written = snprintf(out, size, "_%s:%c%c%c%c", entityName, static_cast<char>(tag >> 24),
                               static_cast<char>(tag >> 16), static_cast<char>(tag >> 8), static_cast<char>(tag));
  if (written >= 0 && static_cast<uint64_t>(written) < size) return true;
  if (size) out[0] = '\0';
  hxLogStub("save record name for '%s' does not fit in %llu bytes\n", entityName, static_cast<unsigned long long>(size));
  return false;
}

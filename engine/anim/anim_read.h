// What the animation file readers share: a name of a file (its length word, its characters and
// a NUL that must be there). Readers of the animation library only.
#pragma once
#include <cstdint>

#include "engine/core/byte_reader.h"

// The characters of the next string and their count; null, with the reader failed, when the
// string passes the file or its last byte is not a NUL.
inline const char* hxAnimReadName(hxByteReader& in, uint32_t* characters, const char* what) {
  const char* name = in.string(characters, what);
  if (name && name[*characters] != 0) {
    in.fail(what);
    return nullptr;
  }
  return name;
}

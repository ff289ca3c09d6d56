/*
 * Fixes the values of FNV-1a over a C string, over a byte buffer and over a string given by
 * length, of the four-character packing, and of the code built from a path's extension. The rows
 * with byte 0xE9 show that the string forms widen each char with its sign while the buffer form
 * reads bytes unsigned, so the two agree only when every byte is below 0x80.
 */
#include "engine/core/fourcc.h"
#include "engine/core/hash.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(HashFnv1a, StringsWidenSignedAndBuffersUnsigned) {
  struct Case {
    const char* text;
    uint32_t string;  // hxHashFnv1a(text)
    uint32_t bytes;   // hxHashFnv1a over the same bytes, unsigned
  };
  const Case cases[] = {
      {"", 0x811c9dc5u, 0x811c9dc5u},
      {"a", 0xe40c292cu, 0xe40c292cu},
      {"foobar", 0xbf9cf968u, 0xbf9cf968u},
      {"\xE9", 0xebf38b44u, 0x6c0b6c44u},  // the string form xors 0xFFFFFFE9
      {"textures/rock\xE9.tex", 0x4667985du, 0x559b415du},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(hxHashFnv1a(c.text), c.string);
    EXPECT_EQ(hxHashFnv1a(static_cast<const void*>(c.text), strlen(c.text)), c.bytes);
    // A stored name given by its length hashes as the string does, bytes >= 0x80 included.
    EXPECT_EQ(hxHashFnv1aString(c.text, strlen(c.text)), c.string);
  }
  // Only the first 9 bytes, up to the end of ".tex", are hashed, so the rest of the buffer has no
  // effect.
  EXPECT_EQ(hxHashFnv1aString("rock\xE9.tex-and-more", 9), hxHashFnv1a("rock\xE9.tex"));
  const uint8_t embeddedNul[] = {'a', 0, 'b'};
  // The buffer form hashes past the NUL, so the trailing 'b' changes the result.
  EXPECT_NE(hxHashFnv1a(embeddedNul, 3), hxHashFnv1a("a"));
}

TEST(FourCC, PacksFirstCharacterHighWithSignedWidening) {
  struct Case {
    const char* text;
    uint32_t code;
  };
  // Bytes fill from the top down, and missing ones stay zero. In the first place 0xE9 shifted by
  // 24 loses its sign bits, which gives 0xE9610000.
  const Case cases[] = {
      {"", 0u},
      {"ab", 0x61620000u},
      {"_xfm", 0x5F78666Du},
      {"abcdef", 0x61626364u},  // only the first four count
      {"a\xE9", 0xFFE90000u},   // sign bits cover the 'a'
      {"\xE9" "a", 0xE9610000u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(hxFourCC(c.text), c.code);
  }
}

TEST(ExtensionCode, KeepsTheDotAndThreeCharactersOfTheLastExtension) {
  struct Case {
    const char* path;
    uint32_t code;
  };
  // Takes the last dot and at most three characters after it, so ".texture" packs as ".tex", and a
  // path without a dot gives 0.
  const Case cases[] = {
      {"textures/rock.tex", 0x2E746578u},
      {"textures/rock.texture", 0x2E746578u},
      {"scripts/a.b/main.lua", 0x2E6C7561u},
      {"level.v2.lvl", hxFourCC(".lvl")},
      {"file.", hxFourCC(".")},
      {"noextension", 0u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(hxExtensionCode(c.path), c.code);
  }
}

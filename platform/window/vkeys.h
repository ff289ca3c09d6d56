// Virtual-key numbers carried by the key messages. Keys are named after their place on a US
// keyboard; both Shift keys report hxVkShift, both Ctrl keys hxVkControl, both Alt keys hxVkMenu.
#pragma once
#include <cstdint>

enum hxVirtualKey : uint32_t {
  hxVkBack = 0x08,
  hxVkTab = 0x09,
  hxVkReturn = 0x0D,  // both Enter keys
  hxVkShift = 0x10,
  hxVkControl = 0x11,
  hxVkMenu = 0x12,    // Alt
  hxVkPause = 0x13,
  hxVkCapital = 0x14,
  hxVkEscape = 0x1B,
  hxVkSpace = 0x20,
  hxVkPrior = 0x21,
  hxVkNext = 0x22,
  hxVkEnd = 0x23,
  hxVkHome = 0x24,
  hxVkLeft = 0x25,
  hxVkUp = 0x26,
  hxVkRight = 0x27,
  hxVkDown = 0x28,
  hxVkSnapshot = 0x2C,
  hxVkInsert = 0x2D,
  hxVkDelete = 0x2E,
  hxVk0 = 0x30,       // '0'..'9' are 0x30..0x39
  hxVkA = 0x41,       // 'A'..'Z' are 0x41..0x5A
  hxVkLWin = 0x5B,
  hxVkRWin = 0x5C,
  hxVkApps = 0x5D,
  hxVkNumpad0 = 0x60, // numpad 0..9 are 0x60..0x69
  hxVkMultiply = 0x6A,
  hxVkAdd = 0x6B,
  hxVkSubtract = 0x6D,
  hxVkDecimal = 0x6E,
  hxVkDivide = 0x6F,
  hxVkF1 = 0x70,      // F1..F24 are 0x70..0x87
  hxVkF10 = 0x79,
  hxVkNumLock = 0x90,
  hxVkScroll = 0x91,
  hxVkOem1 = 0xBA,    // ;
  hxVkOemPlus = 0xBB, // =
  hxVkOemComma = 0xBC,
  hxVkOemMinus = 0xBD,
  hxVkOemPeriod = 0xBE,
  hxVkOem2 = 0xBF,    // /
  hxVkOem3 = 0xC0,    // `
  hxVkOem4 = 0xDB,    // [
  hxVkOem5 = 0xDC,    // backslash
  hxVkOem6 = 0xDD,    // ]
  hxVkOem7 = 0xDE,    // '
  hxVkOem102 = 0xE2,  // the extra key beside left Shift on ISO keyboards
};

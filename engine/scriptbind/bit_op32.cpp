// BitOp32: bitwise operations on 32-bit words. Operands read by the script integer rule
// (4294967295 and -1 are the same word); results are signed (the all-ones word is -1).
#include "engine/scriptbind/binding.h"

namespace {

int32_t bitAnd(int32_t a, int32_t b) { return a & b; }
int32_t bitOr(int32_t a, int32_t b) { return a | b; }
int32_t bitXor(int32_t a, int32_t b) { return a ^ b; }
int32_t bitNot(int32_t a) { return ~a; }

const hxScriptFunction kBitOp32Functions[] = {
    {"bitAnd", hxScriptFn<bitAnd>},
    {"bitOr", hxScriptFn<bitOr>},
    {"bitXor", hxScriptFn<bitXor>},
    {"bitNot", hxScriptFn<bitNot>},
};
constexpr hxScriptConstant kBitOp32Constants[] = {hxScriptConstantInt("xffffffff", -1)};
const hxScriptClassDesc kBitOp32 =
    hxScriptClassOf("BitOp32", kBitOp32Functions, kBitOp32Constants, hxScriptClassDesc::ConstantsFirst);

}  // namespace

hxScriptClass* hxScriptBindBitOp32Create(hxScriptEngine* host) {
  return hxScriptNewBinder<hxScriptTableClass>(host, &kBitOp32);
}

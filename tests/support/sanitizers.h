#pragma once
// Which sanitizer the tests were built with, the same way for GCC (which defines __SANITIZE_*__)
// and clang (which answers __has_feature): HX_TEST_ASAN, HX_TEST_TSAN.

#if defined(__SANITIZE_ADDRESS__)
#define HX_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HX_TEST_ASAN 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define HX_TEST_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define HX_TEST_TSAN 1
#endif
#endif

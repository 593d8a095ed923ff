#pragma once
// Objects that live until the process ends. Static objects of a library are destroyed
// in the reverse order of their creation when it is unloaded or the process exits;
// an object that others may still reach then (a list that devices left open point
// into) is made once on the heap and never destroyed.

#if defined(__SANITIZE_ADDRESS__)
#define CORVANTA_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define CORVANTA_LEAK_CHECK 1
#endif
#endif
#ifdef CORVANTA_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace corvanta {

// Object, kept on purpose: once its library is unloaded nothing points to it, so the
// leak checker is told (it and what it holds are never reported).
template <class T>
T* KeepForProcess(T* Object) {
#ifdef CORVANTA_LEAK_CHECK
  __lsan_ignore_object(Object);
#endif
  return Object;
}

}  // namespace corvanta

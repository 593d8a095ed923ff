#pragma once
// Marks a function exported with C linkage from a deliverable library; everything
// else in a library is hidden (see the root CMakeLists.txt).
#define CORVANTA_EXPORT extern "C" __attribute__((visibility("default")))

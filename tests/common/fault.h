// SPDX-License-Identifier: GPL-3.0-or-later
// Failing one system call of a save in this very process, through the fault
// shim that CTest preloads into the test (see tests/reliability/fault_shim.cpp):
// "dirsync:1:eio", "readback:1:eio", "write:1:short", ...
#pragma once

#include <dlfcn.h>

// False when the shim is not loaded (the test was run without CTest's
// LD_PRELOAD) or spec is malformed.
inline bool inject_fault(const char* spec)
{
    using Set = int (*)(const char*);
    const auto set = reinterpret_cast<Set>(::dlsym(RTLD_DEFAULT, "kuku_fault_set"));
    return set && set(spec) == 0;
}

#define KUKU_INJECT_FAULT(spec)                                                                                        \
    QVERIFY2(inject_fault(spec), "the fault shim is not preloaded: run this test through ctest")

// SPDX-License-Identifier: GPL-3.0-or-later
// Failing one system call of a save in this very process, through the fault
// shim that CTest preloads into the test (see tests/reliability/fault_shim.cpp):
// "dirsync:1:eio", "readback:1:eio", "write:1:short", ...
#pragma once

#include <dlfcn.h>

// False when the shim is not loaded (the test was run without CTest's
// LD_PRELOAD) or the fault is not of the form "call:n:how".
inline bool inject_fault(const char* fault)
{
    using Set = int (*)(const char*);
    const auto set = reinterpret_cast<Set>(::dlsym(RTLD_DEFAULT, "kuku_fault_set"));
    return set && set(fault) == 0;
}

#define KUKU_INJECT_FAULT(fault)                                                                                       \
    QVERIFY2(inject_fault(fault), "the fault shim is not preloaded: run this test through ctest")

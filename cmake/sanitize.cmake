# Sanitized builds.
#   KUKU_SANITIZE=ON     the whole program and suite with AddressSanitizer and
#                        UndefinedBehaviorSanitizer (see README, Reliability)
#   KUKU_FUZZ_BUILD=ON   the inner clang build that makes the libFuzzer target
#                        (set by tests/fuzz, not by hand)
option(KUKU_SANITIZE "Build everything with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(KUKU_FUZZ_BUILD "Inner build of the libFuzzer target (clang only)" OFF)

if(KUKU_SANITIZE OR KUKU_FUZZ_BUILD)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(KUKU_FUZZ_BUILD)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

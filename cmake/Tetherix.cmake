# One place for the compile options every target of the project gets.

# Results must be bit-identical on every machine (random and trig tables,
# object motion over the network), so no contraction into FMA and no
# fast-math anywhere.
set(TETHERIX_COMMON_OPTIONS -Wall -Wextra -ffp-contract=off -fno-fast-math)

if(TETHERIX_SANITIZE)
    set(TETHERIX_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer
        -fno-sanitize-recover=undefined)
endif()

if(TETHERIX_SANITIZE_THREAD)
    set(TETHERIX_SANITIZER_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
endif()

# In the fuzz build every library carries coverage for libFuzzer.
if(TETHERIX_FUZZ)
    list(APPEND TETHERIX_SANITIZER_FLAGS -fsanitize=fuzzer-no-link)
endif()

# Applies the project's warnings, floating-point rules and sanitizers.
function(tetherix_target target)
    target_compile_options(${target} PRIVATE ${TETHERIX_COMMON_OPTIONS} ${TETHERIX_SANITIZER_FLAGS})
    if(TETHERIX_SANITIZER_FLAGS)
        target_link_options(${target} PRIVATE ${TETHERIX_SANITIZER_FLAGS})
    endif()
endfunction()

# A static library named after its folder, with the folder's parent on the
# include path so that code includes "core/log.h", "platform/files/files.h".
function(tetherix_library name)
    add_library(${name} STATIC ${ARGN})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    tetherix_target(${name})
endfunction()

function(tetherix_executable name)
    add_executable(${name} ${ARGN})
    tetherix_target(${name})
endfunction()

// What the display tests share beside tests/support: the log capture, a restore counter and
// hexadecimal colours.
#pragma once

#include "core/log.h"
#include "display/d3d_display.h"
#include "platform/gfx/gfx.h"
#include "platform/window/window.h"
#include "tests/support/log_capture.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>

// Counts the restore notifications.
class CountingListener : public RestoreListener {
public:
    void OnRestore() override { count++; }
    int count = 0;
};

inline std::string Hex(std::uint32_t v)
{
    char b[16];
    std::snprintf(b, sizeof b, "%08X", v);
    return b;
}

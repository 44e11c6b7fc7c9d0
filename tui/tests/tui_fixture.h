// A booted headless machine with the program state reset and the video
// segment known, plus readers for screen cells.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "pc/test_support.h"
#include "tui/state.h"
#include "tui/video.h"

namespace tuitest {

class Screen : public ::testing::Test {
protected:
    explicit Screen(pc::BootOptions options = {}) : t(options) {
        VideoInit();
    }

    // Fill the whole screen with a known pattern so that writes show.
    void Pattern() {
        for (int i = 0; i < 2000; ++i) {
            uint8_t* c = const_cast<uint8_t*>(t.CellAt(0, 0)) + i * 2;
            c[0] = static_cast<uint8_t>('a' + i % 26);
            c[1] = static_cast<uint8_t>(0x10 + i % 7);
        }
    }
    std::string VideoBytes() const {   // the 4000 bytes of the page
        return std::string(reinterpret_cast<const char*>(t.CellAt(0, 0)), 4000);
    }
    void Keys(std::initializer_list<uint16_t> words) { t.Keys(words); }
    void Type(const std::string& s) { t.Type(s); }

    pc::testing::TestMachine t;
};

}  // namespace tuitest

// A booted headless machine with the grid's colours set, an empty report and
// helpers that speak in grid positions.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "form/field_table.h"
#include "grid/arithmetic.h"
#include "grid/grid_screen.h"
#include "pc/test_support.h"
#include "store/addendum_record.h"
#include "tui/state.h"

namespace grid_test {

constexpr uint16_t Field = 0x1F, Warn = 0x4E, Screen = 0x07, Prompt = 0x70;

class GridTest : public ::testing::Test {
protected:
    void SetUp() override {
        Settings().FieldAttr = Field;
        Settings().WarnAttr = Warn;
        Settings().ScreenAttr = Screen;
        Settings().PromptAttr = Prompt;
        Settings().MarkChar = 'X';
        Settings().FieldFill = '_';
        Settings().CheckConsistency = 1;
        Session().ScreenNo = 2;
        std::memset(&RecordBuffer(), 0, sizeof(AddendumRecord));
    }

    static void Set(int screen, int p, const char* text) { SetFieldText(ScreenField(screen, p), text, 2000); }
    static std::string Get(int screen, int p) { return FieldText(ScreenField(screen, p)); }
    // Comparable k's monthly rent (grid screen 1) and its results (frame).
    static void SetRent(int k, const char* text) { Set(1, 16 + 12 * k, text); }
    static std::string Result(int k, int i) { return FieldText(FieldTable[4 + 8 * k + i]); }
    // What the screen shows of a field, and its colour.
    std::string Shown(const FieldDef& f) const { return tm.Row(f.row, f.col, f.length); }
    uint8_t AttrOf(const FieldDef& f) const { return tm.Attr(f.row, f.col); }
    uint8_t AttrAt(int screen, int p) const { return AttrOf(ScreenField(screen, p)); }
    // Opens grid screen `screen` at position p, as the session would; the
    // keys queued end it.
    static void Run(int screen, int p) {
        Session().ScreenNo = static_cast<int16_t>(screen);
        Session().StartField = static_cast<int16_t>(p);
        Session().NextField = 0;
        if (screen == 1) RunGridScreen1();
        else RunGridScreen2();
    }

    pc::testing::TestMachine tm;
};

// Result fields of a comparable, in frame order.
enum { Plus = 0, Minus = 1, NetAmount = 2, GrossPct = 3, NetPct = 4, AdjustedRent = 5 };

}  // namespace grid_test

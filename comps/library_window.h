// The comparables library's window (F4 on a grid screen): one line per
// entry, newest first, filtered as the user types address words in any
// order, with a preview of the fields as they would fill the column. The
// window only chooses; the grid fills the column.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "store/comp_library.h"

// Who is filled: the subject's column takes the address and the
// description rows, cut to its narrower fields; a comparable takes every
// descriptive field.
struct LibraryTarget {
    bool subject = false;
    int comp = 0;   // 0 to 2, for a comparable
};

// Opens the window and lets the user choose: true with the entry in out
// (Enter), false for Esc, an empty library (said in the window) or a
// library that cannot be opened (said on row 24). The screen is as it was
// afterwards.
bool ChooseFromLibrary(const LibraryTarget& target, CompEntry& out);

// The words typed, as they are matched: each must begin a word of the
// entry's normalised address (or of that word's long form, so "stre"
// finds ST), in any order.
class AddressFilter {
public:
    explicit AddressFilter(std::string_view typed);
    bool Empty() const { return words_.empty(); }
    bool Matches(const char* addressKey) const;

private:
    std::vector<std::string> words_;
};

// The text one field takes in the target column: the entry's text cut to
// the target's field, or nullptr when the target has no such field.
std::string TargetText(const CompEntry& e, const CompField& f, const LibraryTarget& target);

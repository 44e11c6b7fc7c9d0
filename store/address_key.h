// The comparable form of a rental's address, so that one property typed
// two ways ("12 Main Street Apt 2" and "12 MAIN ST. #2") is one property:
// the comparables library keys its entries by it, and a report's check for
// two comparables at one address compares with it.
//
// Rules, applied to address lines 1 and 2 taken together as one run of
// words (CP437 text in, plain ASCII out):
//   - letters are upper case; the accented Latin letters of the code page
//     are their plain letter (é is E, ñ is N);
//   - a word is a run of letters and digits; everything else (blanks,
//     punctuation) only separates words, except '#', a word of its own;
//   - street types, directions and unit designators take one standard
//     short form each (AddressWordForms: STREET, STR and ST are ST;
//     AVENUE and AV are AVE; NORTH is N; APT, APARTMENT, UNIT, SUITE, STE
//     and # are #);
//   - a unit designator is joined to the word after it ("#2"), so the unit
//     number is kept and its spelling does not matter; one with nothing
//     after it is dropped;
//   - the four digits of a ZIP+4 right after a five-digit ZIP are dropped;
//   - the words are joined by one blank.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// Room for a normalised address in a fixed slot, its NUL included: two
// address lines of 20 characters never need more.
constexpr size_t AddressKeySize = 44;

// Both lines as one normalised text, at most AddressKeySize - 1 characters
// (a longer one is cut at a word's end or, for one very long word, inside
// it). Empty when neither line holds a letter or a digit.
std::string NormalizeAddress(std::string_view line1, std::string_view line2);

// True when NormalizeAddress(line, "") is not empty, found without making
// it: the line holds a word that is no unit designator (those alone, with
// nothing after them, are dropped).
bool AddressLineHoldsAddress(std::string_view line);

// True when the two addresses are one property by the rules above.
bool SameAddress(std::string_view line1a, std::string_view line2a, std::string_view line1b,
                 std::string_view line2b);

// One word as the rules give it (upper case, its standard short form); a
// text with several words gives their forms joined by blanks.
std::string NormalizeAddressWords(std::string_view text);

// The long form of a standard short form ("ST" gives "STREET"), or the word
// itself when it has none: a word typed half-way ("STRE") can then be
// matched against the stored short form.
std::string_view AddressWordLongForm(std::string_view word);

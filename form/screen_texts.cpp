// The fixed texts of the five edit screens with their places, as CP437
// bytes. Hex escapes stay in their own literal piece when a hex digit follows.
#include "form/screen_texts.h"

namespace {
// Screens 3, 4 and 5 each show this rule on row 1, so entries 37, 40 and 43 point at the one
// array. It needs static storage, because the table keeps its address and not the characters. The
// two adjacent literals are joined into a single NUL-terminated string, so the line runs on
// without a break between them; a change in the length of either piece changes the rule on all
// three screens.
constexpr char Rule80[] =
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4";
}  // namespace

// The header's runs pick entries by index: grid screen 2 starts at 21 and its 15 rows end at 35,
// so an inserted entry shifts the runs behind it. In the body rows the main dividers stand at
// columns 4, 17, 38 and 59, leaving 12 columns for the subject and 20 for each rental, the third
// from column 60. The rule on row 18 has its junctions at the same four columns, so both must move
// together. "\xB3" "Bed" is split because B, e and d would be read as part of the escape;
// "\xB3Tot" needs no split.
const ScreenText ScreenTexts[ScreenTextCount] = {
    // Frame of both grid screens, at their own rows.
    {0, 0, "ITEM\xB3   SUBJECT  \xB3     RENTAL #1      \xB3     RENTAL #2      \xB3     RENTAL #3"},  // 0
    {1, 0, "_________________\xB3____________________\xB3____________________\xB3"},  // 1
    {2, 0, "_________________\xB3____________________\xB3____________________\xB3"},  // 2
    {18, 0,
     "\xC4\xC4\xC4\xC4\xC1\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC5\xC4\xC4"
     "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC5\xC4"
     "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC5"
     "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"},  // 3
    {19, 0, "Net Adj. (total) \xB3_(+) _(-) $ ________\xB3_(+) _(-) $ ________\xB3_(+) _(-) $"},  // 4
    {20, 0, "Gro% Net% & Rent \xB3__%  __% $  ________\xB3__%  __% $  ________\xB3__%  __% $"},  // 5
    // Body of grid screen 1, rows 3 to 17 (composed at image row - 3).
    {3, 0, "Prox\xB3\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB3____________________\xB3____________________\xB3"},  // 6
    {4, 0, "    \xB3\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB3____________________\xB3____________________\xB3"},  // 7
    {5, 0, "DtLB\xB3____________\xB3____________________\xB3____________________\xB3"},  // 8
    {6, 0, "DtLE\xB3____________\xB3____________________\xB3____________________\xB3"},  // 9
    {7, 0, "M Rt\xB3$           \xB3$                   \xB3$_________          \xB3$"},  // 10
    {8, 0, "-Utl\xB3$           \xB3$_________          \xB3$_________          \xB3$"},  // 11
    {9, 0, "-Frn\xB3$           \xB3$_________          \xB3$_________          \xB3$"},  // 12
    {10, 0, "Cnsn\xB3$           \xB3$_________          \xB3$_________          \xB3$"},  // 13
    {11, 0, "Sorc\xB3____________\xB3____________________\xB3____________________\xB3"},  // 14
    {12, 0, "    \xB3____________\xB3____________________\xB3____________________\xB3"},  // 15
    {13, 0, "    \xB3            \xB3                    \xB3                    \xB3"},  // 16
    {14, 0, "    \xB3            \xB3                    \xB3                    \xB3"},  // 17
    {15, 0, "    \xB3            \xB3                    \xB3                    \xB3"},  // 18
    {16, 0, "    \xB3            \xB3                    \xB3                    \xB3"},  // 19
    {17, 0, "    \xB3            \xB3                    \xB3                    \xB3"},  // 20
    // Body of grid screen 2, rows 3 to 17 (composed at image row - 3).
    {3, 0, "Rnt/\xB3\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB3____________ _______\xB3____________ _______\xB3"},  // 21
    {4, 0, "Conc\xB3\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB3____________ _______\xB3____________ _______\xB3"},  // 22
    {5, 0, "Loc/\xB3____________\xB3____________ _______\xB3____________ _______\xB3"},  // 23
    {6, 0, "View\xB3____________\xB3____________ _______\xB3____________ _______\xB3"},  // 24
    {7, 0, "Dsn/\xB3____________\xB3____________ _______\xB3____________ _______\xB3"},  // 25
    {8, 0, "Appl\xB3____________\xB3____________ _______\xB3____________ _______\xB3"},  // 26
    {9, 0, "Age/\xB3____________\xB3____________ _______\xB3____________ _______\xB3"},  // 27
    {10, 0, "Cond\xB3____________\xB3____________ _______\xB3____________ _______\xB3"},  // 28
    {11, 0, "    \xB3Tot\xB3" "Bed\xB3" "Bath\xB3Tot\xB3" "Bed\xB3" "Bath _______\xB3Tot\xB3" "Bed\xB3" "Bath _______\xB3Tot\xB3" "Bed\xB3" "Bath"},  // 29
    {12, 0, "RmCt\xB3   \xB3   \xB3    \xB3   \xB3   \xB3            \xB3   \xB3   \xB3            \xB3   \xB3   \xB3"},  // 30
    {13, 0, "GLA \xB3       SqFt \xB3       SqFt  _______\xB3       SqFt  _______\xB3       SqFt"},  // 31
    {14, 0, "Othr\xB3____________\xB3____________ _______\xB3____________ _______\xB3"},  // 32
    {15, 0, "____\xB3____________\xB3____________ _______\xB3____________ _______\xB3"},  // 33
    {16, 0, "____\xB3____________\xB3____________ _______\xB3____________ _______\xB3"},  // 34
    {17, 0, "____\xB3____________\xB3____________ _______\xB3____________ _______\xB3"},  // 35
    // Screen 3: comments on market data.
    {0, 0, "Screen - 3"},  // 36
    {1, 0, Rule80},  // 37
    {2, 0, "Comments on market data:"},  // 38
    // Screen 4: final reconciliation; its heading reads "Screen - 3" as well.
    {0, 0, "Screen - 3"},  // 39
    {1, 0, Rule80},  // 40
    {2, 0, "Final Reconciliation:"},  // 41
    // Screen 5: the estimate and the signatures.
    {0, 0, "Screen - 5"},  // 42
    {1, 0, Rule80},  // 43
    // The century is this one: the record keeps only the year's two digits.
    {2, 0, "I ESTIMATE MONTHLY RENT OF SUBJECT AS OF _________________ 20__ TO BE $_________"},  // 44
    {3, 0, " Appraiser                             Review Appraiser"},  // 45
};

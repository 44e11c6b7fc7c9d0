// Keys as xterm sends them, for the program tests to type.
#pragma once

namespace rstest::xterm {

inline constexpr const char* Enter = "\r";
inline constexpr const char* Esc = "\x1b";
inline constexpr const char* CtrlY = "\x19";
inline constexpr const char* CtrlZ = "\x1a";
// Split in two because a hex escape takes in every hex digit that follows, and c is one. The s of
// AltS is not, so that literal can stay whole.
inline constexpr const char* AltC = "\x1b" "c";
inline constexpr const char* AltS = "\x1bs";

inline constexpr const char* Up = "\x1b[A";
inline constexpr const char* Down = "\x1b[B";
inline constexpr const char* Right = "\x1b[C";
inline constexpr const char* Left = "\x1b[D";
inline constexpr const char* Home = "\x1b[H";
inline constexpr const char* End = "\x1b[F";
inline constexpr const char* PgUp = "\x1b[5~";
inline constexpr const char* PgDn = "\x1b[6~";
inline constexpr const char* Ins = "\x1b[2~";
// The number after the semicolon is 1 plus the modifiers: Shift 1, Alt 2, Ctrl 4. Ctrl alone is 5,
// and Ctrl+Alt is 1 + 2 + 4 = 7.
inline constexpr const char* CtrlRight = "\x1b[1;5C";
inline constexpr const char* CtrlEnd = "\x1b[1;5F";
inline constexpr const char* CtrlAltIns = "\x1b[2;7~";

inline constexpr const char* F1 = "\x1bOP";
inline constexpr const char* F2 = "\x1bOQ";
inline constexpr const char* F3 = "\x1bOR";
inline constexpr const char* F5 = "\x1b[15~";
inline constexpr const char* F6 = "\x1b[17~";
inline constexpr const char* F9 = "\x1b[20~";
inline constexpr const char* F10 = "\x1b[21~";
// With a modifier, F1 to F3 change from the ESC O form to ESC [ 1 ; modifier, keeping their last
// letter; the keys ending in ~ just gain the second number.
inline constexpr const char* ShiftF1 = "\x1b[1;2P";
inline constexpr const char* ShiftF2 = "\x1b[1;2Q";
inline constexpr const char* ShiftF3 = "\x1b[1;2R";
inline constexpr const char* CtrlF7 = "\x1b[18;5~";
inline constexpr const char* CtrlF9 = "\x1b[20;5~";
inline constexpr const char* AltF10 = "\x1b[21;3~";

}  // namespace rstest::xterm

// KeyCode values: ASCII in the low byte, or a PC scan code in the high byte.
#pragma once
#include <cstdint>

using KeyCode = uint16_t;

namespace key {
// Keys up to CtrlZ are single bytes below 0x20, so ReadKey returns them as read and EditText never
// stores one as a typed character.
constexpr KeyCode Backspace = 0x0008;
constexpr KeyCode Tab = 0x0009;
constexpr KeyCode Enter = 0x000D;
constexpr KeyCode Esc = 0x001B;
constexpr KeyCode CtrlY = 0x0019;   // redo
constexpr KeyCode CtrlZ = 0x001A;   // undo
// From here on the low byte is zero: ReadKey gets a 0 byte first, then shifts the second byte up,
// so 0x0F becomes 0x0F00. EditText relies on a non-zero high byte to hand unknown keys back.
constexpr KeyCode ShiftTab = 0x0F00;
constexpr KeyCode AltS = 0x1F00;
constexpr KeyCode AltC = 0x2E00;
constexpr KeyCode F1 = 0x3B00, F2 = 0x3C00, F3 = 0x3D00, F4 = 0x3E00, F5 = 0x3F00;
constexpr KeyCode F6 = 0x4000, F7 = 0x4100, F8 = 0x4200, F9 = 0x4300, F10 = 0x4400;
constexpr KeyCode Home = 0x4700;
constexpr KeyCode Up = 0x4800;
constexpr KeyCode PgUp = 0x4900;
constexpr KeyCode Left = 0x4B00;
constexpr KeyCode Right = 0x4D00;
constexpr KeyCode End = 0x4F00;
constexpr KeyCode Down = 0x5000;
constexpr KeyCode PgDn = 0x5100;
constexpr KeyCode Ins = 0x5200;
constexpr KeyCode Del = 0x5300;
constexpr KeyCode ShiftF1 = 0x5400;   // to ShiftF10 = 0x5D00
constexpr KeyCode CtrlF1 = 0x5E00, CtrlF2 = 0x5F00;
constexpr KeyCode CtrlF7 = 0x6400, CtrlF9 = 0x6600;
constexpr KeyCode AltF1 = 0x6800;
constexpr KeyCode AltF10 = 0x7100;
constexpr KeyCode CtrlLeft = 0x7300;
constexpr KeyCode CtrlRight = 0x7400;
constexpr KeyCode CtrlEnd = 0x7500;
}  // namespace key

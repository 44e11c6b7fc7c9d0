// The load map of the modelled PC: where DOS, the program and its blocks
// live in the 1 MiB real-mode address space. Fixed here, once.
#pragma once
#include <cstdint>

namespace pc::map {

constexpr uint32_t MemorySize = 0x100000;

// Interrupt vector table and BIOS data area.
constexpr uint16_t IvtSeg = 0x0000;
constexpr uint16_t BdaSeg = 0x0040;
constexpr uint16_t BdaShiftFlags = 0x17;    // keyboard flags byte
constexpr uint16_t BdaKbdHead = 0x1A;
constexpr uint16_t BdaKbdTail = 0x1C;
constexpr uint16_t BdaKbdBuffer = 0x1E;     // 16 words, to 0x3E
constexpr uint16_t BdaKbdBufferEnd = 0x3E;
constexpr uint16_t BdaVideoMode = 0x49;
constexpr uint16_t BdaColumns = 0x4A;
constexpr uint16_t BdaCursorPos = 0x50;     // page 0: col, row
constexpr uint16_t BdaCursorShape = 0x60;   // end line, start line
constexpr uint16_t BdaActivePage = 0x62;

// DOS: its data (InDOS flag, lists) and its handler code, below the arena.
constexpr uint16_t DosDataSeg = 0x0070;
constexpr uint16_t DosInDosOff = 0x0010;    // the InDOS byte
constexpr uint16_t DosCodeSeg = 0x00A0;     // INT 20h-2Fh handlers live here
constexpr uint16_t DosCodeParas = 0x0060;

// The DOS memory arena: a chain of 16-byte block headers (M or Z, owner,
// size in paragraphs) from FirstMcb up to the end of conventional memory.
constexpr uint16_t FirstMcb = 0x0200;
constexpr uint16_t ArenaEnd = 0xA000;       // first paragraph past the arena

// A resident loaded before the program (the record manager when it is
// resident from the start) lies below it, so it is never part of the
// program's memory image. One block is kept for it; until a resident takes
// it, it belongs to DOS.
constexpr uint16_t EarlyResidentMcb = FirstMcb;
constexpr uint16_t EarlyResidentSeg = EarlyResidentMcb + 1;
constexpr uint16_t EarlyResidentParas = 0x0040;
constexpr uint16_t DosOwner = 0x0008;       // owner word of DOS's own blocks

// The environment block (owned by the program), then the program block.
constexpr uint16_t EnvMcb = EarlyResidentSeg + EarlyResidentParas;
constexpr uint16_t EnvSeg = EnvMcb + 1;
constexpr uint16_t EnvParas = 0x0040;       // 1 KiB of environment
constexpr uint16_t ProgMcb = EnvSeg + EnvParas;
constexpr uint16_t PspSeg = ProgMcb + 1;    // program block starts with the PSP
constexpr uint16_t ProgParas = 0x3000;      // 192 KiB program block

// PSP fields (offsets from PspSeg:0).
constexpr uint16_t PspTerminate = 0x0A;
constexpr uint16_t PspEnvSeg = 0x2C;
constexpr uint16_t PspDword2E = 0x2E;
constexpr uint16_t PspHandleCount = 0x32;
constexpr uint16_t PspHandleTable = 0x34;
constexpr uint16_t PspFcb1 = 0x5C;
constexpr uint16_t PspFcb2 = 0x6C;
constexpr uint16_t PspTail = 0x80;
constexpr uint16_t PspJft = 0x18;           // the 20-entry job file table
constexpr uint16_t PspSize = 0x100;

// The load image follows the PSP. First the swap kernel's resident data
// area and resident code, at full size (zero until the kernel fills them).
constexpr uint16_t ImageSeg = PspSeg + PspSize / 16;
constexpr uint16_t KernelDataOff = 0x0000;
constexpr uint16_t KernelDataSize = 0x0E40;  // 3648 bytes, the documented fields
constexpr uint16_t KernelCodeOff = KernelDataOff + KernelDataSize;
constexpr uint16_t KernelCodeSize = 0x09C0;  // resident code bytes
constexpr uint16_t ResidentEnd = KernelCodeOff + KernelCodeSize;  // 0x1800

// Then the program's own data, at fixed offsets in the image segment.
constexpr uint16_t RecordBufferOff = ResidentEnd;                 // 5088 bytes
constexpr uint16_t RecordBufferSize = 5088;
constexpr uint16_t ScreenImageOff = RecordBufferOff + RecordBufferSize;  // 4000 bytes
constexpr uint16_t ScreenImageSize = 4000;
constexpr uint16_t ProgDataOff = ScreenImageOff + ScreenImageSize;  // the rest, 3B80h
// The program's data area, in this order: the record manager call's scratch
// area (store/recmgr_call.h), then the program's state blocks, each on a
// paragraph and checked against its size where its layout is defined.
constexpr uint16_t RecmgrScratchOff = ProgDataOff;
constexpr uint16_t RecmgrScratchSize = 0x15A0;                      // to 511Fh
constexpr uint16_t SettingsOff = RecmgrScratchOff + RecmgrScratchSize;   // the init record's settings
constexpr uint16_t SettingsSize = 0x0100;
constexpr uint16_t SessionOff = SettingsOff + SettingsSize;        // start-up and screen loop
constexpr uint16_t SessionSize = 0x0280;
constexpr uint16_t EntryOff = SessionOff + SessionSize;            // text entry
constexpr uint16_t EntrySize = 0x0010;
constexpr uint16_t PrinterDataOff = EntryOff + EntrySize;          // printer state, line buffer
constexpr uint16_t PrinterDataSize = 0x0240;
constexpr uint16_t ClipDataOff = PrinterDataOff + PrinterDataSize;  // the clipboard's last-used names
constexpr uint16_t ClipDataSize = 0x05A0;
constexpr uint16_t StoreDataOff = ClipDataOff + ClipDataSize;      // the report file's position block and base
constexpr uint16_t StoreDataSize = 0x1490;
constexpr uint16_t GridDataOff = StoreDataOff + StoreDataSize;     // the comparable grid's flags
constexpr uint16_t GridDataSize = 0x0010;
constexpr uint16_t StartUpDataOff = GridDataOff + GridDataSize;    // start-up's own flags
constexpr uint16_t StartUpDataSize = 0x0010;
constexpr uint16_t VideoDataOff = StartUpDataOff + StartUpDataSize;  // the video segment in use
constexpr uint16_t VideoDataSize = 0x0010;
constexpr uint16_t RecmgrCallDataOff = VideoDataOff + VideoDataSize;  // the call's interface check
constexpr uint16_t RecmgrCallDataSize = 0x0010;
constexpr uint16_t ToolkitDataOff = RecmgrCallDataOff + RecmgrCallDataSize;  // the toolkit's results, 7160h
constexpr uint16_t ToolkitDataSize = 0x1A00;
constexpr uint16_t ClipWorkOff = ToolkitDataOff + ToolkitDataSize;  // the clipboard dialog's working state
constexpr uint16_t ClipWorkSize = 0x0090;
constexpr uint16_t StoreResultsOff = ClipWorkOff + ClipWorkSize;   // the data file's name, a cleaned number
constexpr uint16_t StoreResultsSize = 0x0060;
constexpr uint16_t PrintLayoutOff = StoreResultsOff + StoreResultsSize;   // what the last print left over
constexpr uint16_t PrintLayoutSize = 0x0080;
constexpr uint16_t ProgDataEnd = PrintLayoutOff + PrintLayoutSize;   // first free byte
// The run-time library's own interrupt hooks (divide error, Ctrl-Break,
// Ctrl-C, critical error, the emulator vectors 34h-3Dh) point here; its
// data (name and transfer buffers, the stream table, errno) follows them
// (pc/process.h, pc/crt.cpp).
constexpr uint16_t CrtCodeSeg = ImageSeg + 0x1000;
// Video memory.
constexpr uint16_t ColourVideoSeg = 0xB800;
constexpr uint16_t MonoVideoSeg = 0xB000;
// BIOS handlers live in the ROM segment.
constexpr uint16_t BiosSeg = 0xF000;

// Linear address of seg:off.
constexpr uint32_t Linear(uint16_t seg, uint16_t off) {
    return (static_cast<uint32_t>(seg) << 4) + off;
}

}  // namespace pc::map

// The record manager made resident in the PC model: its handler on INT 7Bh,
// reached with DS:DX pointing at a parameter block in model memory, and the
// built-in btrieve.exe that installs it.
//
// Parameter block (28 bytes, the classic layout):
//   0  far pointer to the data buffer     4  data buffer length (in/out)
//   6  far pointer to position block + 38 10 far pointer to the position block
//   14 operation                          16 far pointer to the key buffer
//   20 key buffer length (byte)           21 key number (signed byte)
//   22 far pointer to the status word     26 interface id 6176h
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pc/machine.h"

namespace recmgr {

namespace param {
constexpr uint16_t Data = 0;
constexpr uint16_t DataLength = 4;
constexpr uint16_t Cur = 6;
constexpr uint16_t Fcb = 10;
constexpr uint16_t Function = 14;
constexpr uint16_t Key = 16;
constexpr uint16_t KeyLength = 20;
constexpr uint16_t KeyNumber = 21;
constexpr uint16_t Status = 22;
constexpr uint16_t InterfaceId = 26;
constexpr uint16_t Size = 28;
constexpr uint16_t Id = 0x6176;
constexpr uint16_t CurOffset = 38;   // Cur points this far into the position block
}  // namespace param

constexpr uint8_t Vector = 0x7B;
// A resident record manager's handler sits at this offset of its segment;
// callers check the vector's offset before they call.
constexpr uint16_t HandlerOffset = 0x33;
constexpr uint16_t ResidentParas = 0x40;   // the resident's own DOS block

// What Version answers: version, revision, and the platform letter.
constexpr uint16_t VersionMajor = 6;
constexpr uint16_t VersionMinor = 15;
constexpr char VersionPlatform = 'D';

enum class Presence { Present, Absent, Missing };

// From the settings: RENTSCHED_RECMGR_ABSENT=1 gives Absent, =missing gives
// Missing; RENTSCHED_RECMGR names the engine.
Presence PresenceFromSettings();

// Before anything is drawn: why the engine the settings name cannot be had
// at all (its module or client library is not installed), or "" when it can.
// A program stops on it, as on an unknown terminal type.
std::string EngineUnavailable();

// The resident engine's own words for its last failure (a server's
// message), kept until a call succeeds; "" when it gave none.
std::string LastEngineFailure(pc::Machine& m);

// Program start: registers the built-in btrieve.exe (unless Missing) and,
// when Present, makes the record manager resident as if it had been loaded
// before the program: in the block kept for it below the program's block.
void InstallRecordManager(pc::Machine& m);
void InstallRecordManager(pc::Machine& m, Presence presence, const std::string& engine);

// The built-in program: allocates its DOS block (above the program's, as
// the program started it), places the handler in it and points INT 7Bh at
// it. Exit code 0, or 8 when there was no memory.
int BtrieveMain(pc::Machine& m, const std::vector<std::string>& argv);

// True while the record manager is resident (its handler is installed).
bool RecordManagerResident(pc::Machine& m);
// Close every open file and forget the resident's state (the end of a
// program; a machine that goes does this too).
void CloseRecordManager(pc::Machine& m);

// What a status the record manager answered was about, in words, for the
// lines that name their cause (the tools' messages, the editor's row 23 and
// its closing lines): the file as the engine names it (the host path of an
// embedded file, the DOS name on a server; RENTSCHED_RECMGR when no engine
// could be had), and the cause: the engine's own for its last answer when
// it gave one ("permission denied", the server's message), the status's
// phrase otherwise. Printable text, never a control character. Our
// addition: the classic interface answers numbers only.
struct Explanation {
    std::string name, cause;
    std::string Line() const { return name.empty() ? cause : name + ": " + cause; }
};
Explanation Explain(pc::Machine& m, uint16_t status);

}  // namespace recmgr

// The report desk: the parent program's part, played by a program of our
// own on the PC model beside the editor. It draws with the editor's own
// toolkit (video memory, windows, prompts, the init file's colours and box
// characters), so the two read as one program, and it starts the editor
// exactly as a parent program does.
#pragma once
#include <string>
#include <vector>

#include "desk/list.h"
#include "desk/setup.h"
#include "pc/machine.h"

namespace desk {

// One line of the message rows: what the last action came to.
struct Message {
    std::string text;   // CP437
    bool error = false;
    bool first = true;   // the row a message starts on (its further rows follow)
};

// Everything the desk keeps while it runs; one instance, owned by main.
struct Desk {
    pc::Machine& machine;
    Setup setup;
    ReportList list;
    uint16_t listStatus = 0;         // why the list could not be read, or 0
    std::vector<Message> messages;   // shown on the message rows
    std::string lastTrash;           // the export of the last delete, for Undo
    bool leave = false;
};

// One action of the key bar and the help screen. New actions are one line
// of the table in actions.cpp.
struct Action {
    uint16_t key;            // KeyCode
    const char* keyName;     // CP437, as the bar shows it
    const char* label;       // on the key bar
    const char* help;        // on the help screen
    int barRow;              // 23 or 24; 0: not on the bar
    void (*run)(Desk& d);
};
const Action* Actions(size_t& count);

// Reads the list again (keeping the selection); a failure is a message.
void ListAgain(Desk& d);
// The whole screen from the desk's state.
void Draw(const Desk& d);
// The rents of the lines on the screen read, then Draw.
void ShowDesk(Desk& d);
// The key loop, until the user leaves.
void RunDesk(Desk& d);

// Message helpers. The message rows hold MessageRowCount rows; a longer
// message runs on. Every message shown keeps its start, the part read
// first: older ones give way whole, or keep their first rows, and one longer
// than the rows ends in "...", shown whole in a window first (Say waits for
// a key then).
constexpr size_t MessageRowCount = 2;
std::vector<std::string> MessageRows(const std::string& text);   // the rows a message takes
// The message rows once text is said after the rows shown.
std::vector<Message> MessageRowsAfter(const std::vector<Message>& shown, const std::string& text, bool error);
void Say(Desk& d, const std::string& text, bool error = false);   // text in CP437
void SayUtf8(Desk& d, const std::string& utf8, bool error = false);
std::string ToCp437(const std::string& utf8);
std::string ToUtf8(const std::string& cp437);

// A one-line prompt in a window: caption, then an entry field holding text
// at first, for at most `most` characters; a longer text than the field's
// PromptWidth cells scrolls in it. True when ended with Enter.
constexpr size_t PromptWidth = 72;   // inside the window's frame
constexpr size_t PathMost = 255;     // a folder or file name typed
bool AskText(const Desk& d, const char* caption, std::string& text, size_t most);
// A yes/no question on row 24, its last character the default answer.
bool AskYes(const Desk& d, const std::string& question);
// The F1 help screen.
void ShowDeskHelp(const Desk& d);
// More than the message rows hold, in a window until a key is pressed.
void ShowMessages(const Desk& d, const std::string& title, const std::vector<Message>& lines);

}  // namespace desk

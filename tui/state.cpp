#include "tui/state.h"

#include <cstring>

#include "tui/format.h"

InitSettings Settings;
SessionState Session;
EntryState Entry;

void SetFileId(const char* text) {
    std::memcpy(Session.FileId, FormatImported(text, 9), 9);
    Session.FileId[9] = '\0';
}

void ResetProgramState() {
    Settings = InitSettings{};
    Session = SessionState{};
    Entry = EntryState{};
}

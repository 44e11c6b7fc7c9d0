#include "tui/state.h"

InitSettings Settings;
SessionState Session;
EntryState Entry;

void ResetProgramState() {
    Settings = InitSettings{};
    Session = SessionState{};
    Entry = EntryState{};
}

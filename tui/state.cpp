/*
 * Keeps the shared state in model memory: default-built structs supply the start bytes for each
 * load map offset, and the accessors return views at those same offsets.
 */
#include "tui/state.h"

#include <cstring>

#include "pc/image_data.h"
#include "tui/format.h"

namespace {

constexpr InitSettings StartSettings{};
constexpr SessionState StartSession{};
constexpr EntryState StartEntry{};
const pc::ImageData SettingsStartValues(pc::map::SettingsOff, &StartSettings, sizeof StartSettings);
const pc::ImageData SessionStartValues(pc::map::SessionOff, &StartSession, sizeof StartSession);
const pc::ImageData EntryStartValues(pc::map::EntryOff, &StartEntry, sizeof StartEntry);

}  // namespace

InitSettings& Settings() { return pc::ImageView<InitSettings>(pc::map::SettingsOff); }
SessionState& Session() { return pc::ImageView<SessionState>(pc::map::SessionOff); }
EntryState& Entry() { return pc::ImageView<EntryState>(pc::map::EntryOff); }

void SetFileId(const char* text) {
    // FormatImported pads or cuts to 9 characters, so 9 bytes can be copied: "1200" gets five
    // leading blanks.
    std::memcpy(Session().FileId, FormatImported(text, 9), 9);
    Session().FileId[9] = '\0';
}

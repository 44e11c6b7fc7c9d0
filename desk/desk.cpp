/*
 * Runs the desk's key loop and reads the report list for it. Each pass brings the screen up to
 * date, waits for one key and lets the first taker have it: Esc on a filled filter, then the
 * action table, then list moves and filter typing. All of it works on the one Desk passed in, and
 * the loop ends once its leave flag is set.
 */
#include "desk/desk.h"

#include "pc/crt.h"
#include "tui/keys.h"
#include "tui/state.h"
#include "tui/video.h"

namespace desk {

void ListAgain(Desk& d) {
    std::vector<Listed> reports;
    d.listStatus = ReadReports(reports);
    if (d.listStatus != 0) {
        Say(d, "The reports cannot be read: " + ToCp437(StoreFailure(d.listStatus)), true);
        // Entries read before the failure are dropped, so a partial list is not shown as the
        // whole.
        reports.clear();
    }
    d.list.Take(std::move(reports));
}

void ShowDesk(Desk& d) {
    ReadDetails(d.list.OnScreenWithoutDetails());
    Draw(d);
}

namespace {

// As much as the filter row shows beside the count.
constexpr size_t FilterMost = 40;
constexpr const char* FilterFull = "The filter holds at most 40 characters.";

bool FilterCharacter(KeyCode k) {
    unsigned low = k & 0xFF;
    // Codes 0x80 to 0xFF pass too, so CP437 letters beyond ASCII can be typed into the filter.
    return (k >> 8) == 0 && low >= 0x20 && low != 0x7F;
}

}  // namespace

void RunDesk(Desk& d) {
    size_t count = 0;
    const Action* actions = Actions(count);
    while (!d.leave) {
        ShowDesk(d);
        KeyCode k = GetKey();
        const Action* chosen = nullptr;
        // The search runs to the end, so of two entries with the same key the later one is taken.
        for (size_t i = 0; i < count; ++i)
            if (actions[i].key == k) chosen = &actions[i];
        // Esc empties the filter first; only then does it leave.
        if (k == key::Esc && !d.list.Filter().empty()) {
            d.list.SetFilter("");
            continue;
        }
        if (chosen) {
            // Cleared before the action runs, so what it says replaces the old messages; list
            // moves leave them standing.
            d.messages.clear();
            chosen->run(d);
            continue;
        }
        switch (k) {
            case key::Up: d.list.Move(-1); break;
            case key::Down: d.list.Move(1); break;
            case key::PgUp: d.list.Move(-ReportList::Rows); break;
            case key::PgDn: d.list.Move(ReportList::Rows); break;
            case key::Home: d.list.Home(); break;
            case key::End: d.list.End(); break;
            case key::Backspace: {
                std::string f = d.list.Filter();
                if (!f.empty()) f.pop_back();
                d.list.SetFilter(f);
                break;
            }
            default:
                if (!FilterCharacter(k)) break;
                if (d.list.Filter().size() < FilterMost) {
                    d.list.SetFilter(d.list.Filter() + static_cast<char>(k & 0xFF));
                    break;
                }
                // A key past the limit is not taken silently.
                pc::CrtPutc(0x07, pc::CrtStdout());
                if (d.messages.empty() || d.messages.back().text != FilterFull) Say(d, FilterFull);
                break;
        }
    }
}

}  // namespace desk

#include "host/headless.h"

#include <unistd.h>

#include "host/cp437.h"

namespace host {

void HeadlessConsole::Render(const ScreenView& screen) {
    ++renders;
    if (!echoMessageLine || !screen.cells) return;
    std::string line;
    for (int c = 0; c < 80; ++c) line += static_cast<char>(screen.cells[(24 * 80 + c) * 2]);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    line.erase(0, line.find_first_not_of(' ') == std::string::npos ? line.size() : line.find_first_not_of(' '));
    // A message that comes back after the line was cleared (the closing
    // screen shows a failed print's message again) is not written twice.
    if (!line.empty() && line != lastMessageLine_) {
        // As a terminal would show the cells: a control code in the line
        // (from a setting or a file name) goes out as its glyph, never raw.
        std::string out = Cp437Shown(line) + "\n";
        ssize_t ignored = ::write(2, out.data(), out.size());
        (void)ignored;
        lastMessageLine_ = line;
    }
}

bool HeadlessConsole::ReadKey(KeyEvent& key) {
    if (keys_.empty() && refill && !refill(*this)) return false;
    if (keys_.empty()) return false;
    key = keys_.front();
    keys_.pop_front();
    return true;
}

bool HeadlessConsole::PollKey(KeyEvent& key) {
    if (keys_.empty() && poll && suspends == resumes) poll(*this);
    if (keys_.empty()) return false;
    key = keys_.front();
    keys_.pop_front();
    return true;
}

bool HeadlessConsole::InputEnded() {
    if (keys_.empty() && poll && suspends == resumes) poll(*this);
    if (!keys_.empty()) return false;
    return ended ? ended() : !refill;
}

void HeadlessConsole::WriteStream(int fd, const char* bytes, size_t n) {
    (fd == 2 ? stderrText : stdoutText).append(bytes, n);
    if (passThrough) {
        ssize_t ignored = ::write(fd, bytes, n);
        (void)ignored;
    }
}

}  // namespace host

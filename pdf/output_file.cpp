// The temporary file and its rename, through a descriptor of the
// destination's folder so that the folder is looked up once.
#include "pdf/output_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pdf {

namespace {

// Twelve characters from the kernel's random source: 72 bits nobody can
// guess ahead, unlike a process ID.
std::string RandomSuffix() {
    static const char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    unsigned char bytes[12];
    size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    std::string out;
    for (unsigned char b : bytes) out += Alphabet[b & 63];
    return out;
}

std::string Reason(int err) { return std::strerror(err); }

}  // namespace

OutputFile::~OutputFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_.empty()) ::unlinkat(dir_, temp_.c_str(), 0);
    if (dir_ >= 0) ::close(dir_);
}

bool OutputFile::Create(const std::string& path, std::string& error) {
    path_ = path;
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    base_ = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base_.empty()) {
        error = "cannot write " + path + ": no file name";
        return false;
    }
    dir_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_ < 0) {
        error = "cannot write " + path + ": " + Reason(errno);
        return false;
    }
    // Mode 0666 less the umask, as the PDF would have been made directly.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = "." + base_ + "." + RandomSuffix();
        fd_ = ::openat(dir_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd_ >= 0) {
            temp_ = name;
            return true;
        }
        if (errno != EEXIST) break;
    }
    error = "cannot write " + path + ": " + Reason(errno);
    return false;
}

bool OutputFile::Write(const unsigned char* data, size_t n) {
    buffer_.append(reinterpret_cast<const char*>(data), n);
    return buffer_.size() < 65536 || Drain();
}

bool OutputFile::Drain() {
    const char* data = buffer_.data();
    size_t n = buffer_.size();
    while (n > 0 && writeErrno_ == 0) {
        const ssize_t w = ::write(fd_, data, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            writeErrno_ = w < 0 ? errno : EIO;
            break;
        }
        data += w;
        n -= static_cast<size_t>(w);
    }
    buffer_.clear();
    return writeErrno_ == 0;
}

bool OutputFile::Commit(std::string& error) {
    // Not synced: like a print to a file, a PDF lost in a crash is printed
    // again, and a sync would take longer than the conversion.
    Drain();
    int err = writeErrno_;
    if (::close(fd_) != 0 && err == 0) err = errno;
    fd_ = -1;
    if (err == 0 && ::renameat(dir_, temp_.c_str(), dir_, base_.c_str()) != 0) err = errno;
    if (err != 0) {
        error = "cannot write " + path_ + ": " + Reason(err);
        return false;
    }
    temp_.clear();
    return true;
}

}  // namespace pdf

/*
 * Opens or creates a private directory, then checks owner and mode on the descriptor, so what was
 * checked is what the caller gets and must close.
 */
#include "host/private_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace host {

int OpenPrivateFolder(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {   // made on first use
        // Starting at 1 skips a leading slash: "/a/b" makes "/a", then, with no slash left,
        // "/a/b".
        for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
            std::string part = path.substr(0, slash);
            // EEXIST is normal for the parents already there.
            if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return -1;
            if (slash == std::string::npos) break;
        }
        fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0) return -1;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) {
        ::close(fd);
        return -1;
    }
    if ((st.st_mode & 07777) != 0700) ::fchmod(fd, 0700);
    return fd;
}

}  // namespace host

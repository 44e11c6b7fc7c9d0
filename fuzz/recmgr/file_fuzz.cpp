// Open whatever lies at a path: it is refused as not ours, or it opens and
// every operation answers a status without harm.
#include <fcntl.h>
#include <unistd.h>

#include "fuzz/recmgr/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    using namespace recmgr;
    std::string path = fuzz::ScratchDir() + "/file.dat";
    ::unlink((path + "-journal").c_str());
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return 0;
    if (::write(fd, bytes, size) != static_cast<ssize_t>(size)) {}
    ::close(fd);

    auto engine = MakeEngine("sqlite");
    fuzz::Call c{*engine};
    uint16_t st = c.Run(op::Open, 0, 0, path);
    fuzz::CheckStatus(st);
    if (st != status::Ok) return 0;
    fuzz::WalkAll(c);
    std::memset(c.data, 0x41, 64);
    fuzz::CheckStatus(c.Run(op::Insert, 64, 0));
    fuzz::CheckStatus(c.Run(op::GetFirst, sizeof c.data, 0));
    fuzz::CheckStatus(c.Run(op::Update, 64, 0));
    fuzz::CheckStatus(c.Run(op::Delete, 0, 0));
    c.Run(op::Close, 0, 0);
    return 0;
}

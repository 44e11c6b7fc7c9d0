// The shell escape's memory file as the host sees it: what tells that the
// file opened again is the one written (its identity and a digest of its
// bytes, both kept outside the file and outside the model's memory), and
// the records that let a later run recognise and remove the memory files of
// an editor that was killed while its shell ran. The file's own bytes stay
// the image as the kernel lays it out.
//
// Records live in the user's state folder (HostSettings::imagesDir, mode
// 0700): one small text file per editor process, kept open while it runs,
// listing the memory files it has now (path, device and inode) and which
// process it is (process ID with its start time, the boot and the host
// name). A record's memory files are stale once that process no longer
// runs on this host; they are then removed, but each only while it is still
// that very file (same device and inode, the user's own, one link).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint32_t owner = 0;
    uint64_t size = 0;
    bool operator==(const FileIdentity&) const = default;
};
// False when the descriptor cannot be looked at, or is no regular file.
bool IdentityOf(int fd, FileIdentity& out);

// A 64-bit digest of a stream of bytes, keyed with a random key of this
// process's own (so what it is cannot be worked out from outside), fed in
// pieces of any size. It tells an intact file from a changed one; it is
// not a signature.
class ImageDigest {
public:
    ImageDigest();
    void Add(const void* bytes, size_t n);
    uint64_t Value() const;

private:
    uint64_t lane_[4];
    unsigned char tail_[32];
    size_t tailSize_ = 0;
    uint64_t total_ = 0;
};

// Adds the memory file just created at path to this process's record;
// false when none can be kept (no state folder).
bool RecordImage(const std::string& path, const FileIdentity& id);
// The memory file is gone: it leaves the record.
void DropImageRecord(const FileIdentity& id);
// Removes the memory files of this user's editors that no longer run, and
// their records; the number of memory files their records named. Another
// user's records are never in the folder, a running editor's are left, and
// one of another host is left for that host to judge.
int RemoveStaleImages();

}  // namespace host

// The file a PDF is written to: made beside its destination under a name
// nobody can guess, created new (never through a link, never over a file)
// and renamed into place only when it is whole. Another user who can write
// the destination's folder can neither make the print write through a link
// nor see a half-written PDF under the destination's name.
#pragma once
#include <cstddef>
#include <string>

namespace pdf {

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();   // a file not committed is removed

    // Creates the temporary file for path. False with a one-line reason.
    bool Create(const std::string& path, std::string& error);
    // Appends bytes; false (and the reason kept for Commit) when the write fails.
    bool Write(const unsigned char* data, size_t n);
    // Renames the whole file over the destination (a link there is
    // replaced, never followed). False with a reason.
    bool Commit(std::string& error);

private:
    bool Drain();

    std::string path_, base_, temp_;
    std::string buffer_;   // cairo writes in small pieces
    int dir_ = -1, fd_ = -1;
    int writeErrno_ = 0;
};

}  // namespace pdf

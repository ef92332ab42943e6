// A source that can be read only once (a named pipe, a process's output, standard input) copied
// into a temporary file, so that the conversion's passes can each read it from the beginning.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "base/File.h"

namespace hxw {

class SourceCopy {
  public:
    SourceCopy() = default;
    SourceCopy(const SourceCopy&) = delete;
    SourceCopy& operator=(const SourceCopy&) = delete;

    // Copies what path names, opening it once. The result code: 0x7000 when it cannot be opened
    // or no temporary file can be made, 0x7005 when reading fails, 0x7004 when writing the copy
    // fails (Problem then says which), 0 when the copy is complete.
    uint32_t CopyFrom(const std::string& path);
    // Copies the rest of an open stream (standard input), read as bytes.
    uint32_t CopyFrom(std::FILE* stream);

    // The copy; "" before a successful CopyFrom.
    const std::string& Path() const { return complete_ ? copy_.Path() : none_; }
    const std::string& Problem() const { return problem_; }

  private:
    uint32_t Copy(std::FILE* in, const std::string& name);
    uint32_t Fail(uint32_t code, std::string problem);

    // Where the copy is kept: a file that goes with this object (unnamed on Linux, so that not
    // even a killed run leaves it in the temporary folder).
    ScratchFile copy_;
    bool complete_ = false;
    std::string none_;
    std::string problem_;
};

}  // namespace hxw

#pragma once
// Writing to the write end of a pipe whose reader may be gone (the host's message pipe):
// the process gets no SIGPIPE for it, whatever its handler of that signal.

#include <string_view>

namespace corvanta {

// Writes all of S to Fd, stopping at the first error. A write of at most PIPE_BUF bytes
// reaches the reader whole, never mixed with another thread's.
void WriteToPipe(int Fd, std::string_view S);

}  // namespace corvanta

#pragma once

#include <string>

namespace orvalen {

// Makes sure descriptors 0, 1 and 2 are open before anything else is, so that no file the
// program opens later takes the place of a closed standard stream. A closed standard output
// is held by a descriptor that refuses writes, so writing to it is an error, not a success.
void hold_standard_streams();

// Writes one line to standard output and flushes it; a failed write (a full disk, a closed
// stream, a broken pipe) is a Failure naming standard output and the reason.
void print_line(const std::string& line);

// Flushes standard output once more at the end; a Failure if that fails.
void finish_standard_output();

}  // namespace orvalen

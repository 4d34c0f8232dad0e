#pragma once
// The standard streams of a program started by a careless parent.

namespace kx {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that
// no file the program opens later can receive one of them (and a message meant
// for stderr can never land in a patient file). Call first thing in main.
// Returns false when /dev/null cannot be opened; the caller must then end.
bool open_missing_standard_streams();

}  // namespace kx

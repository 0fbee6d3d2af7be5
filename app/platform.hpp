// What differs between the systems normlist runs on, and nothing else.
#pragma once

namespace platform {

// Called first: sets what the process needs from the system before it reads
// or writes anything.
void prepare_process();

// Whether a write to standard output that failed with this errno failed
// because the reader has gone away.
bool reader_gone(int error);

} // namespace platform

#pragma once

namespace vel {

// The cores this process may run on: those its affinity allows (a container
// or taskset may give it fewer than the machine has), else the machine's.
// At least 1.
unsigned usable_cores();

} // namespace vel

// The sanitizers' defaults of every fuzz target (ASAN_OPTIONS in the environment still overrides
// them, e.g. malloc_context_size=30 to see whole allocation stacks when reproducing a finding).
//
// malloc_context_size=2: AddressSanitizer records a stack at every allocation and release, and
// unwound through Qt's libraries (built without frame pointers) those stacks come out ever
// different: with the default 30 frames, storing them took up to half of an execution and the
// process's memory kept growing. Two frames still name the allocating code; the report of the
// faulty access itself keeps its whole stack.

extern "C" const char *__asan_default_options() { return "malloc_context_size=2"; }

// Preloaded into a timed process (LD_PRELOAD) to make its syncs free: fsync, fdatasync and
// sync_file_range return at once. The difference to a normal run is what the syncs cost.
// Never for real use: nothing written under it is durable.
#include <fcntl.h>
#include <unistd.h>

extern "C" {
int fsync(int) { return 0; }
int fdatasync(int) { return 0; }
int sync_file_range(int, off64_t, off64_t, unsigned int) { return 0; }
}

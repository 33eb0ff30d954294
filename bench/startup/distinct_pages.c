/* Counts the distinct physical pages that a set of processes has in memory:
 * a page shared by several of them (a library, shared memory between the
 * program and its web process) counts once, a page of one process's own
 * once. That is the memory the processes take from the machine together.
 *
 * Usage: startup_distinct_pages PID [PID ...]
 * Prints the number of pages and their size in KiB. Reads /proc/PID/maps and
 * /proc/PID/pagemap, whose page frame numbers only root can read; it fails
 * rather than print a count without them. Pages swapped out are not counted
 * (the benchmark's machine does not swap its programs out). */

#include <inttypes.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { chunk_entries = 65536 };

static uint64_t* frames;
static size_t frame_count, frame_room;
static int saw_present_without_frame;

static void keep(uint64_t frame) {
    if (frame_count == frame_room) {
        frame_room = frame_room ? frame_room * 2 : 1 << 16;
        frames = realloc(frames, frame_room * sizeof *frames);
        if (frames == NULL) {
            fprintf(stderr, "out of memory\n");
            exit(1);
        }
    }
    frames[frame_count++] = frame;
}

static int compare(const void* a, const void* b) {
    uint64_t x = *(const uint64_t*)a, y = *(const uint64_t*)b;
    return x < y ? -1 : x > y;
}

/* Adds the present pages of one process. A process that is gone meanwhile
 * adds nothing. */
static void read_process(const char* pid, long page_size) {
    char path[64];
    snprintf(path, sizeof path, "/proc/%s/maps", pid);
    FILE* maps = fopen(path, "r");
    snprintf(path, sizeof path, "/proc/%s/pagemap", pid);
    FILE* pagemap = fopen(path, "rb");
    if (maps == NULL || pagemap == NULL) {
        if (maps)
            fclose(maps);
        if (pagemap)
            fclose(pagemap);
        return;
    }
    static uint64_t entries[chunk_entries];
    char line[4096];
    while (fgets(line, sizeof line, maps)) {
        uintptr_t start, end;
        char perms[8];
        if (sscanf(line, "%" SCNxPTR "-%" SCNxPTR " %7s", &start, &end, perms) != 3)
            continue;
        /* Reserved address space without access holds no pages: the engine
         * reserves gigabytes of it. */
        if (strncmp(perms, "---", 3) == 0)
            continue;
        for (uintptr_t page = start / page_size; page < end / page_size;) {
            size_t wanted = end / page_size - page;
            if (wanted > chunk_entries)
                wanted = chunk_entries;
            if (fseeko(pagemap, (off_t)(page * sizeof(uint64_t)), SEEK_SET) != 0)
                break;
            size_t got = fread(entries, sizeof(uint64_t), wanted, pagemap);
            for (size_t i = 0; i < got; ++i) {
                /* Bit 63: present; bits 0-54: the page frame number. */
                if (!(entries[i] >> 63))
                    continue;
                uint64_t frame = entries[i] & ((UINT64_C(1) << 55) - 1);
                if (frame == 0)
                    saw_present_without_frame = 1;
                else
                    keep(frame);
            }
            if (got < wanted)
                break;
            page += wanted;
        }
    }
    fclose(maps);
    fclose(pagemap);
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s PID [PID ...]\n", argv[0]);
        return 2;
    }
    long page_size = sysconf(_SC_PAGESIZE);
    for (int i = 1; i < argc; ++i)
        read_process(argv[i], page_size);
    if (saw_present_without_frame) {
        fprintf(stderr, "page frame numbers are hidden: run as root\n");
        return 1;
    }
    qsort(frames, frame_count, sizeof *frames, compare);
    size_t distinct = 0;
    for (size_t i = 0; i < frame_count; ++i)
        if (i == 0 || frames[i] != frames[i - 1])
            ++distinct;
    printf("%zu %zu\n", distinct, distinct * (size_t)page_size / 1024);
    free(frames);
    return 0;
}

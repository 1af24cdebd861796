/* Preloaded into a run, makes fsync and fdatasync return at once without
   writing anything through: what an in-place rewrite costs without the
   writes-through that make it survive a power cut. For bench/in_place.sh
   only; never for real files. */
int fsync(int fd) {
    (void)fd;
    return 0;
}

int fdatasync(int fd) {
    (void)fd;
    return 0;
}

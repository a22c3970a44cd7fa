#pragma once

// quovanta-cli copy-db: a whole database into an empty one, any engine to any.
int runCopyDb(int argc, char *argv[]);

#pragma once

// quovanta-cli backup and restore: a copy of the database in a file, and back into an
// empty database.
int runBackup(int argc, char *argv[]);
int runRestore(int argc, char *argv[]);

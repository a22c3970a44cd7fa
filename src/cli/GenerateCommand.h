#pragma once

// quovanta-cli generate: a believable database of a chosen size, the same for the same seed.
int runGenerate(int argc, char *argv[]);

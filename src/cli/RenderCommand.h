#pragma once

// The render command of quovanta-cli; needs a GUI application object, so it runs before
// the administration commands create theirs.
int runRender(int argc, char *argv[]);

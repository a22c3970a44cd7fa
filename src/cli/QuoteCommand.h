#pragma once

// The quote-pdf command of quovanta-cli: one quote composed with one of its layouts into a
// PDF. Lays out pages, so like render it needs a GUI application object of its own.
int runQuotePdf(int argc, char *argv[]);

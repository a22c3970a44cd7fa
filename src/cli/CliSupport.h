#pragma once

// What the commands of quovanta-cli share about their output: the option parser's
// messages in Italian like the rest, and a standard error that carries only the tool's
// own messages.

class QCoreApplication;

namespace qv::cli {

// Gives QCommandLineParser's error texts in Italian; app owns the translator.
void installParserTexts(QCoreApplication &app);
// Call first in main: keeps Qt's notes about a missing desktop session off the standard
// error (the tool is meant for scripts, cron and ssh sessions); other messages pass.
void quietDesktopSessionNotes();

} // namespace qv::cli

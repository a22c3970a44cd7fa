#pragma once

// The composition root of the desktop program: the one place that knows every window and
// wires the pieces that must not know each other (the frame and the function windows, the
// grid and the report engine).

namespace qv {

class Session;

// Registers the factory of every function window with the main window (each window gets
// session in its constructor) and installs the grid's print entry. Called once by main()
// before the main window starts; a window test calls it only when it needs that wiring.
void RegisterWindows(Session &session);

} // namespace qv

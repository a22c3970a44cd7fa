/*
 * One process-wide ShellState, built on the first call to Shell().
 */
#include "ShellState.h"

namespace qv {

ShellState &Shell()
{
    static ShellState state;
    return state;
}

} // namespace qv

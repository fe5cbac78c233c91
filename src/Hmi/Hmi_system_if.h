// The one way the core library runs shell command lines, and the quoting that every value
// from outside goes through before it is placed into one.
#pragma once

#include <string>
#include <string_view>

#include "Basetypes_if.h"

// Runs command with "/bin/sh -c" in a fixed environment and waits for it. Returns the exit
// status 0..255, 128 + the signal number when a signal ended the shell (logged), or -32768
// when the shell could not be started or waited for (logged; errno tells why). Under a board
// root the root's bin comes first on PATH and CORVANTA_ROOT is passed on, so the board's
// programs are answered by stand-ins. The command starts with no signal blocked and SIGPIPE
// at its default, whatever the controller's threads have. Any thread; it does not take the global lock, and a
// slow command blocks the caller for as long as it runs.
s16_t system_run_command(const c8_t* command);

// Runs command as system_run_command does and keeps the first limit bytes of its standard
// output in *p_output (the rest is read and dropped). A command still running after
// timeout_ms is killed with every process it started and counts as ended by SIGKILL
// (logged). Any thread; the runner seam does not apply.
s16_t system_run_command_output(const c8_t* command, std::string* p_output, size_t limit, u32_t timeout_ms);

// value as one shell word: in single quotes, a quote inside written as '\''. The value ends
// at its first NUL, which no argument can carry. Any thread.
std::string system_quote(std::string_view value);

// An absolute board path (a program or file of the board) mapped through the board root
// and quoted, ready to stand in a command line. Any thread.
std::string system_quote_path(std::string_view path);

// Seams for tests. A runner replaces the spawning (null restores it); the shell path
// replaces "/bin/sh" (null restores it). Set them before any thread runs commands.
typedef s16_t (*T_system_runner)(const c8_t* command);
void system_set_runner(T_system_runner runner);
void system_set_shell(const c8_t* shell_path);

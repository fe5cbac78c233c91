/*
 * Runs real shell commands inside a throwaway board root and checks their status, environment,
 * signal state, captured output and quoting. SetUp builds the root, points CORVANTA_ROOT at it and
 * collects log messages in a vector; TearDown undoes this before the folder is deleted. Where a
 * status is not enough, a command writes to a file under the root and the test reads it back.
 * Environment, shell and signal settings outlast a single test, so whatever a test changes has to
 * be restored.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Hmi_Log_if.h"
#include "Hmi_system_if.h"
#include "onoff_if.h"

namespace fs = std::filesystem;

namespace {

// A board root laid out by the project's own script, so the stand-ins are the real ones.
class SystemTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // string literal.
        char tmpl[] = "/tmp/systest.XXXXXX";
        root = mkdtemp(tmpl);
        std::string cmd = std::string(CORVANTA_SOURCE_DIR "/scripts/mkroot ") + root.string() + " >/dev/null";
        // If the script fails, SetUp ends here and the test body is skipped, but TearDown still
        // runs and removes the folder.
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        setenv("CORVANTA_ROOT", root.c_str(), 1);
        Hmi_log_set_sink([this](int, std::string_view m) { log.emplace_back(m); });
    }
    void TearDown() override {
        // The sink refers to this fixture through its captured this, so it has to go before the
        // object does.
        Hmi_log_set_sink(nullptr);
        system_set_shell(nullptr);
        unsetenv("CORVANTA_ROOT");
        fs::remove_all(root);
    }
    // A file that cannot be opened reads as an empty string; a test that needs the file has to
    // check for that.
    std::string read(const fs::path& p) const {
        std::ifstream f(p);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    std::set<std::string> env_of_commands() {
        const fs::path out = root / "env.txt";
        std::string cmd = "env > " + system_quote(out.string());
        EXPECT_EQ(system_run_command(cmd.c_str()), 0);
        // A set, because the order in which env prints the variables carries no meaning.
        std::set<std::string> lines;
        std::istringstream in(read(out));
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("PWD=", 0) != 0) { // the shell exports its working folder itself
                lines.insert(line);
            }
        }
        return lines;
    }
    fs::path root;
    std::vector<std::string> log;
};

TEST_F(SystemTest, ExitStatusesAndKilledCommands) {
    // In the kill rows $$ is the shell's own process id, so the started shell itself dies. The
    // result is then 128 plus the signal: 137 for signal 9 and 143 for 15. 127 is the shell's own
    // answer for an unknown program.
    const struct {
        const char* command;
        s16_t expected;
    } rows[] = {
        {"true", 0},
        {"exit 3", 3},
        {"exit 255", 255},
        {"kill -9 $$", 128 + SIGKILL}, // a killed command is no success
        {"kill -TERM $$", 128 + SIGTERM},
        {"no-such-program-here 2>/dev/null", 127},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(system_run_command(row.command), row.expected) << row.command;
    }
    // The two killed commands alone are logged. Ordinary exits, even 127 and 255, are left to the
    // caller to judge.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "ERROR: command ended by signal 9 (system_run_command)\n");  // no command line: it may hold secrets
}

TEST_F(SystemTest, AbsentShellDidNotRun) {
    system_set_shell("/nonexistent/sh");
    // -32768 lies outside 0 to 255, so a shell that never started cannot be mistaken for a
    // command's exit status.
    EXPECT_EQ(system_run_command("true"), -32768);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rfind("ERROR posix_spawn: No such file or directory", 0), 0u) << log[0];
}

TEST_F(SystemTest, ExactlyTheFixedEnvironment) {
    const std::string fixed_path = "/bin:/sbin:/usr/bin:/usr/sbin:/usr/local/bin:/usr/local/sbin";
    // Set in this process but absent from both expected sets, so inheriting the caller's
    // environment would fail the comparison.
    setenv("CORVANTA_LEAK_CHECK", "1", 1);
    // The quotes around the library path and the terminal are part of the values. The root's bin
    // folder comes first in PATH, ahead of the fixed folders.
    const std::set<std::string> under_root = {"HOME=/home/root",
                                              "LD_LIBRARY_PATH='/usr/local/lib'",
                                              "TERM='xterm'",
                                              "LOGNAME=root",
                                              "PATH=" + root.string() + "/bin:" + fixed_path,
                                              "CORVANTA_ROOT=" + root.string()};
    EXPECT_EQ(env_of_commands(), under_root);

    // Without a root (the board): the five variables alone.
    const fs::path keep = root;
    // Only the variable goes; the member root keeps its path, so env.txt is still written to and
    // read from the same folder.
    unsetenv("CORVANTA_ROOT");
    const std::set<std::string> board = {"HOME=/home/root", "LD_LIBRARY_PATH='/usr/local/lib'",
                                         "TERM='xterm'", "LOGNAME=root", "PATH=" + fixed_path};
    EXPECT_EQ(env_of_commands(), board);
    setenv("CORVANTA_ROOT", keep.c_str(), 1);
    unsetenv("CORVANTA_LEAK_CHECK");
}

TEST_F(SystemTest, CommandsRunWithDefaultSignals) {
    onoff_init_signals();  // what every controller thread has: SIGIO blocked, SIGPIPE ignored
    const fs::path out = root / "sig.txt";
    // /proc/self is grep's own process, which has inherited its signal state from the shell that
    // was started.
    std::string cmd = "grep -E '^Sig(Blk|Ign)' /proc/self/status > " + system_quote(out.string());
    ASSERT_EQ(system_run_command(cmd.c_str()), 0);
    std::istringstream in(read(out));
    for (std::string name, mask; in >> name >> mask;) {
        unsigned long long bits = std::stoull(mask, nullptr, 16);
        // The masks are hexadecimal with signal n at bit n - 1: SIGPIPE, number 13, is bit 12 or
        // 0x1000. SIGIO is looked for among the blocked signals and SIGPIPE among the ignored
        // ones.
        unsigned long long bit = 1ull << ((name == "SigBlk:" ? SIGIO : SIGPIPE) - 1);
        EXPECT_EQ(bits & bit, 0u) << name << " " << mask;
    }
    // onoff_init_signals changed the test's own thread and process, so the mask and the SIGPIPE
    // handling are set back for later tests.
    sigset_t none;
    sigemptyset(&none);
    pthread_sigmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_DFL);
}

TEST_F(SystemTest, StandInsAnswerBeforeHostPrograms) {
    const fs::path out = root / "which.txt";
    for (const char* program : {"reboot", "mount", "killall", "fuser", "ntpclient"}) {
        // command -v prints the path the shell would use without starting the program, so even
        // reboot can be asked about.
        std::string cmd = std::string("command -v ") + program + " > " + system_quote(out.string());
        ASSERT_EQ(system_run_command(cmd.c_str()), 0) << program;
        EXPECT_EQ(read(out), (root / "bin" / program).string() + "\n");
    }
}

TEST_F(SystemTest, BackgroundCommandReturnsWhileItStillRuns) {
    const fs::path pid_file = root / "bg.pid";
    // The output is redirected so that the sleeper holds no descriptor of the caller, and $! gives
    // its process id for the probe below.
    std::string cmd = "sleep 30 >/dev/null 2>&1 & echo $! > " + system_quote(pid_file.string());
    ASSERT_EQ(system_run_command(cmd.c_str()), 0);
    pid_t pid = std::stoi(read(pid_file));
    // Signal 0 delivers nothing and only tells whether the process exists.
    EXPECT_EQ(kill(pid, 0), 0) << "the background command had already ended";
    kill(pid, SIGKILL);
}

TEST_F(SystemTest, OutputIsCollectedWithinItsLimitAndTime) {
    // At the limit of 4 the rest is still read and dropped, so the writer can finish with status
    // 0. In the last two rows the shell ends at once: a child that keeps the output open runs into
    // the 300 ms and gives 137, while one that sent its output elsewhere does not count and the
    // status stays 0.
    const struct {
        const char* label;
        const char* command;
        size_t limit;
        u32_t timeout_ms;
        s16_t status;
        const char* output;
    } rows[] = {
        {"plain", "echo 1 2 3; echo four", 100, 5000, 0, "1 2 3\nfour\n"},
        {"status kept", "echo no; exit 3", 100, 5000, 3, "no\n"},
        {"cut at the limit, read to the end", "echo abcdefgh; yes | head -c 100000", 4, 5000, 0, "abcd"},
        {"stand-ins on the path", "ntpclient -h x -c 1 | cut -d' ' -f1", 100, 5000, 0, "41000\n"},
        {"still running", "echo early; exec sleep 20", 100, 300, 128 + SIGKILL, "early\n"},
        {"its child holds on", "(sleep 20; echo late) & echo early", 100, 300, 128 + SIGKILL, "early\n"},
        {"ended but left a child", "(exec sleep 2) >/dev/null & echo early", 100, 300, 0, "early\n"},
    };
    for (const auto& row : rows) {
        // Old content must be replaced and not appended to.
        std::string out = "stale";
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(system_run_command_output(row.command, &out, row.limit, row.timeout_ms), row.status)
            << row.label;
        EXPECT_EQ(out, row.output) << row.label;
        // Far below the 20 seconds of the sleepers, so waiting for one of them to end would be
        // noticed.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << row.label;
    }
}

// The call log holds tab-separated arguments with \\, \t and \n escaped.
std::vector<std::string> decode_call(const std::string& line) {
    // The list starts with one empty argument and each tab opens another, so a line that ends in a
    // tab yields an empty last argument. The empty value in the test below depends on this.
    std::vector<std::string> args(1);
    for (size_t i = 0; i < line.size(); i++) {
        char c = line[i];
        if (c == '\t') {
            args.emplace_back();
        } else if (c == '\\' && i + 1 < line.size()) {
            // The character after a backslash is consumed with it. Backslash, backslash, n
            // therefore decodes to a backslash and an n, not to a newline.
            char n = line[++i];
            args.back() += n == 't' ? '\t' : n == 'n' ? '\n' : n;
        } else {
            args.back() += c;
        }
    }
    return args;
}

TEST_F(SystemTest, QuotedValueReachesTheScriptUnchanged) {
    const std::string pwned = (root / "pwned").string();
    const std::string values[] = {
        "plain",
        "two words  and\ttab",
        "it's 'quoted' \"twice\"",
        "a; touch " + pwned,
        "$(touch " + pwned + ")",
        "`touch " + pwned + "`",
        "first line\nsecond line\n",
        "back\\slash \\n not a newline",
        "",
        "-k",
        "*",
        "ünïcode",
    };
    for (const std::string& value : values) {
        // The log is removed before each call, so what is read back belongs to this value alone.
        fs::remove(root / "var/log/calls.log");
        std::string cmd = system_quote_path("/usr/local/sbin/ssv_tscalib") + " " + system_quote(value);
        ASSERT_EQ(system_run_command(cmd.c_str()), 0) << value;
        std::string calls = read(root / "var/log/calls.log");
        ASSERT_FALSE(calls.empty());
        ASSERT_EQ(calls.back(), '\n');
        calls.pop_back();
        // After the final newline is taken off, another one would mean that a newline in the value
        // was logged unescaped or that the script ran twice.
        EXPECT_EQ(calls.find('\n'), std::string::npos) << "one line per call";
        EXPECT_EQ(decode_call(calls), (std::vector<std::string>{"ssv_tscalib", value}));
    }
    // Three of the values would create this file if the shell executed any part of them.
    EXPECT_FALSE(fs::exists(pwned));
    // A value cannot carry a NUL: it ends there.
    EXPECT_EQ(system_quote(std::string_view("ab\0cd", 5)), "'ab'");
}

} // namespace

// Runs one measured piece of work in a fresh process of this benchmark, so that its peak memory
// is its own and nothing it leaves behind reaches the next run.
#pragma once
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

// Starts this program again as name with args and, last, the number of a pipe the child writes
// its one-line report to; the child's own output goes to logPath when one is given. The report,
// empty when the child wrote none.
inline std::string runSelfInChild(const char* name, const std::vector<std::string>& args,
                                  const char* logPath = nullptr) {
    int p[2];
    if (pipe(p) != 0) abort();
    pid_t pid = fork();
    if (pid == 0) {
        close(p[0]);
        if (logPath) {
            int log = open(logPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(log, 1);
            dup2(log, 2);
        }
        std::string fd = std::to_string(p[1]);
        std::vector<char*> argv{const_cast<char*>(name)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(const_cast<char*>(fd.c_str()));
        argv.push_back(nullptr);
        execv("/proc/self/exe", argv.data());
        _exit(127);
    }
    close(p[1]);
    char out[128] = {0};
    ssize_t got = read(p[0], out, sizeof out - 1);
    close(p[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return got > 0 ? std::string(out, (size_t)got) : std::string();
}

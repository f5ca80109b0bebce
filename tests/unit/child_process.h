// Runs a piece of a test in a forked child: for code that ends the process.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

struct ChildResult {
    int status;       // exit status, 42 when fn returned, -1 after a signal
    std::string out;  // what the child wrote to standard output
    std::string err;  // and to standard error
};

inline std::string drain_fd(int fd) {
    std::string s;
    char buf[256];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
    close(fd);
    return s;
}

template <typename Fn>
ChildResult run_in_child(Fn fn) {
    int out[2], err[2];
    EXPECT_EQ(pipe(out), 0);
    EXPECT_EQ(pipe(err), 0);
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]);
        close(err[0]);
        fn();
        std::fflush(stdout);
        _exit(42);
    }
    close(out[1]);
    close(err[1]);
    ChildResult r;
    r.out = drain_fd(out[0]);
    r.err = drain_fd(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Built only for tests, loaded with LD_PRELOAD into the program: makes the moment a
// finished file is moved into the processed folder exact. Every rename or link whose
// target lies in $QUILLON_TEST_MOVE_INTO (a folder, with its trailing '/') is
//   - with QUILLON_TEST_MOVE=kill: answered by SIGKILL before it happens (a crash after
//     the file's commit and before its move);
//   - with QUILLON_TEST_MOVE=refuse: refused with EACCES while the file named by
//     $QUILLON_TEST_MOVE_REFUSED_WHILE exists (a processed folder that refuses the move
//     until the test mends it); each refusal adds a byte to that file, so that the test
//     can wait for the program's tries.
// Any other call goes through unchanged.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

// -1 to refuse the call (errno set); 0 to let it go.
namespace {

int Intercept(const char* target) {
    const char* folder = getenv("QUILLON_TEST_MOVE_INTO");
    const char* mode = getenv("QUILLON_TEST_MOVE");
    if (folder == nullptr || mode == nullptr || target == nullptr || strncmp(target, folder, strlen(folder)) != 0) return 0;
    if (strcmp(mode, "kill") == 0) {
        kill(getpid(), SIGKILL);
        pause();
    }
    const char* flag = getenv("QUILLON_TEST_MOVE_REFUSED_WHILE");
    if (strcmp(mode, "refuse") == 0 && flag != nullptr && access(flag, F_OK) == 0) {
        const int tries = open(flag, O_WRONLY | O_APPEND | O_CLOEXEC);
        if (tries >= 0) {
            (void)!write(tries, "x", 1);
            close(tries);
        }
        errno = EACCES;
        return -1;
    }
    return 0;
}

template <typename F>
F Next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int rename(const char* from, const char* to) {
    static const auto next = Next<int (*)(const char*, const char*)>("rename");
    return Intercept(to) != 0 ? -1 : next(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
    static const auto next = Next<int (*)(int, const char*, int, const char*)>("renameat");
    return Intercept(to) != 0 ? -1 : next(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
    static const auto next = Next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    return Intercept(to) != 0 ? -1 : next(fromDir, from, toDir, to, flags);
}

int link(const char* from, const char* to) {
    static const auto next = Next<int (*)(const char*, const char*)>("link");
    return Intercept(to) != 0 ? -1 : next(from, to);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
    static const auto next = Next<int (*)(int, const char*, int, const char*, int)>("linkat");
    return Intercept(to) != 0 ? -1 : next(fromDir, from, toDir, to, flags);
}

}  // extern "C"

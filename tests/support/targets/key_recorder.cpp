// korval_key_recorder: records what is typed into the terminal it runs in, for the tests
// that type into a terminal program (xterm -e korval_key_recorder FILE).
//
//   korval_key_recorder FILE
//
// Puts the terminal in raw mode (no echo, no line editing, no signals: Enter arrives as "\r",
// Tab as "\t") and appends every byte read to FILE as it arrives (FILE may be a named pipe).
// FILE is created empty at start. Once the terminal is in raw mode it creates FILE.ready, the
// mark that it is ready for keys (FILE itself may be a pipe that exists before). It ends when
// the terminal closes.
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: korval_key_recorder FILE\n");
        return 2;
    }
    termios raw{};
    if (tcgetattr(STDIN_FILENO, &raw) == 0) {
        cfmakeraw(&raw);
        tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }
    char mark[4096];
    if (std::snprintf(mark, sizeof mark, "%s.ready", argv[1]) >= static_cast<int>(sizeof mark))
        return 2;
    const int ready = open(mark, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (ready < 0) {
        std::perror("korval_key_recorder");
        return 1;
    }
    close(ready);
    const int out = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
    if (out < 0) {
        std::perror("korval_key_recorder");
        return 1;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = write(out, buffer + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return 1;
            done += w;
        }
    }
    close(out);
    return 0;
}

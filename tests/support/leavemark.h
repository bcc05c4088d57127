#pragma once

// Shared by the tests' libraries that must never be loaded: as they load, each appends its name
// and a line break to the file that TAVRIN_TEST_MARK names, so that a test sees it was.

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

inline void leaveMark(const char* name)
{
    const char* path = std::getenv("TAVRIN_TEST_MARK");
    if (!path)
        return;
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    [[maybe_unused]] const ssize_t a = ::write(fd, name, std::strlen(name));
    [[maybe_unused]] const ssize_t b = ::write(fd, "\n", 1);
    ::close(fd);
}

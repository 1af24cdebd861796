// The POSIX host's character set as a program started under a locale reads
// it; at the end of the scope the tests' own state (nothing converted) and
// the environment come back.
#pragma once

#include <stdlib.h>

#include <string>

#include "dos/posix/charset.h"

class SystemLocale {
public:
    explicit SystemLocale(const char* name) {
        const char* before = ::getenv("LC_ALL");
        had_before_ = before != nullptr;
        if (had_before_) before_ = before;
        ::setenv("LC_ALL", name, 1);
        dos::posix::read_system_charset();
    }
    ~SystemLocale() {
        ::setenv("LC_ALL", "C", 1);
        dos::posix::read_system_charset();
        if (had_before_) {
            ::setenv("LC_ALL", before_.c_str(), 1);
        } else {
            ::unsetenv("LC_ALL");
        }
    }
    SystemLocale(const SystemLocale&) = delete;
    SystemLocale& operator=(const SystemLocale&) = delete;

private:
    bool had_before_ = false;
    std::string before_;
};

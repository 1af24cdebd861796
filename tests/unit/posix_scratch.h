// Tests of the POSIX host on real files: each test works in a fresh
// temporary directory, with the host's directory tables forgotten as for a
// new run of a program.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "dos/layer/layer.h"
#include "dos/layer/walk.h"
#include "dos/posix/posix.h"

namespace posix_scratch {

// The DOS path the tail gives a command-line word (see the layer's walk).
inline std::string dos_word(const std::string& word) {
    dos::layer::HostPath out;
    dos::layer::dos_path_of_word({word.data(), static_cast<uint32_t>(word.size())}, out);
    return std::string(out.data, out.size);
}

inline void make_file(const std::string& name, const std::string& bytes = "") {
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << name;
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

class ScratchDirectory : public testing::Test {
protected:
    void SetUp() override {
        old_dir_ = std::filesystem::current_path();
        std::string pattern = testing::TempDir() + "posix_host_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        std::filesystem::current_path(dir_);
        dos::layer::forget_run();
    }
    void TearDown() override {
        std::filesystem::current_path(old_dir_);
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path old_dir_, dir_;
};

}  // namespace posix_scratch

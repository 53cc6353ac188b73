#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

// A fresh directory under /tmp for each test, removed with what it holds
// afterwards. Fixtures that need their own set-up or tear-down call these
// first and last.
class TempDirTest : public testing::Test {
  public:
    std::string At(const std::string& name) const { return dir_ + "/" + name; }

  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/corvel_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string dir_;
};

#include "inifile.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "record.h"

namespace {

struct Scratch : testing::Test {
  std::string dir;
  std::string path;
  void SetUp() override {
    char tmpl[] = "/tmp/inifile_test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    path = dir + "/roll.ini";
  }
  void TearDown() override {
    for (const std::string &f : files()) {
      unlink((dir + "/" + f).c_str());
    }
    rmdir((dir + "/sub").c_str());
    rmdir(dir.c_str());
  }
  void put(const std::vector<unsigned char> &bytes) {
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!bytes.empty()) {
      fwrite(bytes.data(), 1, bytes.size(), f);
    }
    fclose(f);
  }
  std::vector<unsigned char> get() {
    std::vector<unsigned char> bytes;
    FILE *f = fopen(path.c_str(), "rb");
    if (f != nullptr) {
      int c;
      while ((c = getc(f)) != EOF) {
        bytes.push_back(static_cast<unsigned char>(c));
      }
      fclose(f);
    }
    return bytes;
  }
  std::vector<std::string> files() {
    std::vector<std::string> names;
    DIR *d = opendir(dir.c_str());
    if (d == nullptr) {
      return names;
    }
    while (dirent *e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != ".." && n != "sub") {
        names.push_back(n);
      }
    }
    closedir(d);
    return names;
  }
};

std::vector<unsigned char> pattern(size_t n) {
  std::vector<unsigned char> v(n);
  for (size_t i = 0; i < n; i++) {
    v[i] = static_cast<unsigned char>(i * 7 + 3);
  }
  return v;
}

TEST_F(Scratch, LoadAcceptsExactly670Bytes) {
  struct {
    size_t size;
    loadresult result;
  } cases[] = {
      {0, loadshort}, {1, loadshort},  {669, loadshort},
      {670, loadok},  {671, loadlong}, {2000, loadlong},
  };
  for (const auto &c : cases) {
    put(pattern(c.size));
    unsigned char rec[recordsize];
    memset(rec, 0xEE, sizeof rec);
    EXPECT_EQ(loadrecord(path.c_str(), rec), c.result) << c.size;
    if (c.result == loadok) {
      EXPECT_EQ(std::vector<unsigned char>(rec, rec + recordsize), pattern(670));
    } else {
      EXPECT_EQ(rec[0], 0xEE) << "a refused file must not change the record";
    }
  }
}

TEST_F(Scratch, LoadOfMissingFileOrDirectoryIsUnreadable) {
  unsigned char rec[recordsize];
  EXPECT_EQ(loadrecord(path.c_str(), rec), loadunreadable);
  ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
  EXPECT_EQ(loadrecord(path.c_str(), rec), loadunreadable);
  rmdir(path.c_str());
}

TEST_F(Scratch, SaveReplacesWholeFileAndKeepsPermissions) {
  put(pattern(670));
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  unsigned char rec[recordsize];
  memset(rec, 0x42, sizeof rec);
  ASSERT_TRUE(saverecord(path.c_str(), rec));
  EXPECT_EQ(get(), std::vector<unsigned char>(recordsize, 0x42));
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(files(), std::vector<std::string>{"roll.ini"}) << "no temporary left";
}

TEST_F(Scratch, SaveThroughSymbolicLinkReplacesItsTarget) {
  put(pattern(670));
  ASSERT_EQ(rename(path.c_str(), (dir + "/real.ini").c_str()), 0);
  ASSERT_EQ(symlink("real.ini", path.c_str()), 0);
  unsigned char rec[recordsize];
  memset(rec, 0x24, sizeof rec);
  ASSERT_TRUE(saverecord(path.c_str(), rec));
  struct stat st;
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(get(), std::vector<unsigned char>(recordsize, 0x24));
  EXPECT_EQ(files().size(), 2u);
}

TEST_F(Scratch, FailedSaveLeavesNothingBehind) {
  unsigned char rec[recordsize] = {};
  std::string nowhere = dir + "/sub/roll.ini";  // its folder does not exist
  EXPECT_FALSE(saverecord(nowhere.c_str(), rec));
  EXPECT_EQ(errno, ENOENT);

  // A directory in the way: the temporary is written, the rename fails.
  ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
  EXPECT_FALSE(saverecord(path.c_str(), rec));
  rmdir(path.c_str());
  EXPECT_TRUE(files().empty());
}

TEST_F(Scratch, CreateRefusesToReplace) {
  unsigned char rec[recordsize];
  memset(rec, 0x01, sizeof rec);
  ASSERT_TRUE(createrecord(path.c_str(), rec));
  EXPECT_EQ(get(), std::vector<unsigned char>(recordsize, 0x01));
  memset(rec, 0x02, sizeof rec);
  EXPECT_FALSE(createrecord(path.c_str(), rec));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(get(), std::vector<unsigned char>(recordsize, 0x01));
  EXPECT_EQ(files(), std::vector<std::string>{"roll.ini"});
}

}  // namespace

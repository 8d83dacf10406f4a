// The step times of a setup record for --record: microseconds to ticks,
// and the records refused.
#include "recordtimes.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "record.h"
#include "settings.h"

namespace {

std::string writerecord(const unsigned char *data, size_t size) {
  char path[] = "/tmp/recordtimes-XXXXXX";
  int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, data, size), static_cast<ssize_t>(size));
  close(fd);
  return path;
}

// A record with the two step times (as shown, in us) and everything else 0.
std::string recordwith(int64_t carriage, int64_t roller) {
  unsigned char rec[recordsize] = {};
  setshown(settingat(carriagesteptime), 0, carriage, rec);
  setshown(settingat(rollersteptime), 0, roller, rec);
  return writerecord(rec, sizeof rec);
}

TEST(RecordTimes, MicrosecondsToTicks) {
  const struct {
    int64_t us, ticks;
  } cases[] = {{1, 1},
               {2000, 2386},
               {3000, 3580},
               {1000000, 1193182},
               {1000000000, 1193182000},
               {419, 500},
               {420, 501}};
  for (const auto &c : cases) {
    EXPECT_EQ(ustoticks(c.us), c.ticks) << c.us;
  }
}

TEST(RecordTimes, Read) {
  std::string path = recordwith(2000, 3000);
  recordtimes t;
  std::string why;
  ASSERT_TRUE(readrecordtimes(path.c_str(), &t, &why)) << why;
  EXPECT_EQ(t.carriageus, 2000);
  EXPECT_EQ(t.rollerus, 3000);
  EXPECT_EQ(t.carriageticks, 2386);
  EXPECT_EQ(t.rollerticks, 3580);
  unlink(path.c_str());
}

// What the editor would not accept, not a record, not there: refused with
// one line naming the file.
TEST(RecordTimes, Refused) {
  std::string zero = recordwith(0, 3000), high = recordwith(2000, 1000000001);
  unsigned char shorter[recordsize - 1] = {};
  std::string tooshort = writerecord(shorter, sizeof shorter);
  std::string fifo = writerecord(shorter, 0);
  unlink(fifo.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);  // never opened: the test would wait
  const struct {
    std::string path, why;
  } cases[] = {
      {zero, zero + ": its Carriage Step Time (us), 0, is outside 1 to 1,000,000,000 "
                    "(rollsetup sets it)"},
      {high, high + ": its Roller Step Time (us), 1000000001, is outside 1 to "
                    "1,000,000,000 (rollsetup sets it)"},
      {tooshort, tooshort + " is not a setup record: it is not 670 bytes long"},
      {"/nonexistent/roll.ini",
       "cannot read the record /nonexistent/roll.ini: No such file or directory"},
      {fifo, "cannot read the record " + fifo + ": not a regular file"},
  };
  for (const auto &c : cases) {
    recordtimes t;
    std::string why;
    EXPECT_FALSE(readrecordtimes(c.path.c_str(), &t, &why));
    EXPECT_EQ(why, c.why);
    unlink(c.path.c_str());
  }
}

}  // namespace

/*
 * Sends bytes to the data or control register by a route held in three shared statics: nowhere is
 * tested first, then ppdevfd, and raw access at rawaddr remains. Each setter also resets what is
 * tested ahead of its own route, so the latest call wins.
 */
#include "dataout.h"

#include <linux/ppdev.h>
#include <sys/ioctl.h>

#include "hardware.h"
#include "ports.h"

static uint16_t rawaddr = dataport;
static int ppdevfd = -1;      // >= 0: the data register through this ppdev file
static bool nowhere = false;  // no data register

bool dataaddrread(const char *s, uint16_t *addr) {
  int base = 10;
  if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s += 2;
  }
  // Refuses an empty string and a bare "0x".
  if (*s == '\0') {
    return false;
  }
  unsigned long v = 0;
  for (; *s != '\0'; s++) {
    int d;
    if (*s >= '0' && *s <= '9') {
      d = *s - '0';
    } else if (base == 16 && *s >= 'a' && *s <= 'f') {
      d = *s - 'a' + 10;
    } else if (base == 16 && *s >= 'A' && *s <= 'F') {
      d = *s - 'A' + 10;
    } else {
      return false;
    }
    v = v * base + d;
    // Tested after each digit, so v * base + d stays within 0xFFFFF however long the string is.
    if (v > 0xFFFF) {
      return false;
    }
  }
  if (v == 0) {
    return false;
  }
  *addr = static_cast<uint16_t>(v);
  return true;
}

void dataoutraw(uint16_t addr) {
  rawaddr = addr;
  ppdevfd = -1;
  nowhere = false;
}

void dataoutppdev(int fd) {
  ppdevfd = fd;
  nowhere = false;
}

void dataoutnone() {
  ppdevfd = -1;
  nowhere = true;
}

void dataout(unsigned char value) {
  if (nowhere) {
    return;
  }
  if (ppdevfd >= 0) {
    ioctl(ppdevfd, PPWDATA, &value);
  } else {
    portout(rawaddr, value);
  }
}

void controlout(unsigned char value) {
  if (nowhere) {
    return;
  }
  if (ppdevfd >= 0) {
    ioctl(ppdevfd, PPWCONTROL, &value);
  } else {
    // With rawaddr 0x378 this is 0x37A.
    portout(static_cast<uint16_t>(rawaddr + controloffset), value);
  }
}
